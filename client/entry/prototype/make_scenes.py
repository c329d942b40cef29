#!/usr/bin/env python3
# Writes the kingdom prototype's scenes into data/scenes (run from the repository's root after a
# change here; the files are shipped as written).
import json, os

def rt(x, y, w, h):
    return {"type": "RectTransform", "anchoredPosition": [x, y], "sizeDelta": [w, h]}

def obj(name, comps, children=(), active=True, tag=None, transform=None):
    o = {"name": name, "components": comps, "children": list(children)}
    if not active: o["active"] = False
    if tag: o["tag"] = tag
    if transform: o["transform"] = transform
    return o

def text(name, x, y, w, h, t, size=24, alignment="MiddleCenter"):
    return obj(name, [rt(x, y, w, h), {"type": "Text", "text": t, "fontSize": size, "alignment": alignment}])

def button(name, x, y, w, h, label, extra=(), active=True):
    return obj(name, [rt(x, y, w, h), {"type": "Image", "color": "#3d5a80"}, {"type": "Button", "interactable": True}] + list(extra),
               [text("Text", 0, 0, w, h, label)], active=active)

def field(name, x, y, w, h, placeholder, password=False):
    f = {"type": "InputField", "placeholder": placeholder}
    if password: f["contentType"] = "Password"
    return obj(name, [rt(x, y, w, h), {"type": "Image", "color": "#f0f0f0"}, f])

def canvas(name, children):
    return obj(name, [{"type": "RectTransform", "sizeDelta": [1920, 1080]}, {"type": "Canvas", "sortingOrder": 0},
                      {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                       "matchWidthOrHeight": 0.5}], children)

def panel(name, w, h, children, active=True, extra=(), x=0, y=0):
    return obj(name, [rt(x, y, w, h), {"type": "Image", "color": "#2a1f14e6"}] + list(extra), children, active=active)

def notice(name, textName, message=""):
    return panel(name, 700, 240, [text(textName, 0, 40, 640, 100, message),
                                  button(name + "Close", 0, -70, 160, 50, "OK", [{"type": "HidePanelButton", "target": name}])],
                 active=False)

scenes = {}

scenes["prototypeGiris"] = [
    obj("Core", [{"type": "LoginCore", "serverAddress": "127.0.0.1", "serverPort": 32211}]),
    canvas("GirisCanvas", [
        panel("GirisPanel", 700, 480, [
            text("GirisTitle", 0, 190, 600, 60, "Kingdoms", 36),
            field("id", 0, 90, 500, 70, "account"),
            field("sifre", 0, -10, 500, 70, "password", True),
            button("girisButton", 0, -120, 300, 80, "Login"),
        ], extra=[{"type": "giris", "id": "id", "sifre": "sifre", "panel": "GirisHata", "button": "girisButton"}]),
        notice("GirisHata", "GirisHataText", "Login failed"),
    ]),
]

slots = [obj("server%d" % n, [rt(0, 300 - 110 * n, 400, 90)]) for n in range(1, 6)]
scenes["servers"] = [
    obj("Kingdoms", [{"type": "kingdomCek"}]),
    canvas("ServersCanvas", [
        panel("ServersPanel", 700, 800, [text("ServersTitle", 0, 340, 600, 60, "Servers", 36)] + slots,
              extra=[{"type": "serverList", "button": "ServerButton", "serverHata": "serverHata"}]),
        button("ServerButton", 0, 0, 400, 90, "", [{"type": "serverSec"}], active=False),
        notice("serverHata", "serverHataText", "No servers: log in again"),
    ]),
]

labels = [obj("Kingdom%d" % i, [rt(-660 + 440 * (i - 1), 420, 400, 100), {"type": "Text", "text": "", "fontSize": 22},
                                 {"type": "kingdomCek1", "kingdomId": i}]) for i in range(1, 5)]
scenes["imparatorlukYarat"] = [
    obj("Kingdoms", [{"type": "kingdomCek"}]),
    canvas("CreateCanvas", labels + [
        panel("Create", 800, 500, [
            panel("chrName", 760, 300, [text("chrNameTitle", 0, 100, 700, 50, "Character name"),
                                         field("chrNameField", 0, 20, 500, 70, "character"),
                                         button("birinciButton", 0, -90, 260, 70, "Next")]),
            panel("lordID", 760, 300, [text("lordTitle", 0, 100, 700, 50, "Lord"),
                                        obj("lordlar", [rt(0, 20, 500, 70), {"type": "Image", "color": "#f0f0f0"},
                                                        {"type": "Dropdown", "options": [], "value": 0}, {"type": "lordList", "lordlar": "lordlar"}]),
                                        button("ikinciButton", 0, -90, 260, 70, "Next")], active=False),
            panel("kingdomName", 760, 300, [text("kingdomNameTitle", 0, 100, 700, 50, "Kingdom name"),
                                             field("kingdomNameField", 0, 20, 500, 70, "kingdom"),
                                             button("olusturButton", 0, -90, 260, 70, "Create")], active=False),
        ], extra=[{"type": "kingdomCreate", "chrName": "chrName", "lordID": "lordID", "kingdomName": "kingdomName",
                   "hata": "hata", "hataTxt": "hataTxt", "birinciButton": "birinciButton", "ikinciButton": "ikinciButton",
                   "olusturButton": "olusturButton"}], y=-80),
        notice("hata", "hataTxt"),
    ]),
]

scenes["loading"] = [
    obj("Loader", [{"type": "chrOlustur"}, {"type": "kingdomCek"}]),
    canvas("LoadingCanvas", [text("LoadingText", 0, 0, 800, 80, "Loading...", 36)]),
]

def cube(name, color, pos, scale=(1, 1, 1), extra=()):
    return obj(name, [{"type": "Renderer", "mesh": "Cube", "materials": [{"name": "Shape", "color": color}]},
                      {"type": "BoxCollider"}] + list(extra),
               transform={"position": list(pos), "scale": list(scale)})

scenes["oyun"] = [
    obj("Main Camera", [{"type": "Camera", "fieldOfView": 60, "farClipPlane": 600},
                        {"type": "TouchCamera", "anaPos": "Anchor"}], tag="MainCamera",
        transform={"position": [-28, 40, -28], "rotation": [45, 45, 0]}),
    obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.0}], transform={"rotation": [50, -30, 0]}),
    obj("Anchor", []),
    cube("Ground", [0.31, 0.49, 0.23, 1], (0, -0.5, 0), (120, 1, 120)),
    obj("Looker", [{"type": "yakindakiYapilariCek", "kale": "Kale", "koy": "Koy", "yapilar": "Yapilar"}]),
    obj("Yapilar", []),
    cube("Kale", [0.54, 0.54, 0.54, 1], (0, 2, 0), (6, 4, 6), [{"type": "yapiOzellik"}]) | {"active": False},
    cube("Koy", [0.71, 0.51, 0.29, 1], (0, 1, 0), (3, 2, 3), [{"type": "yapiOzellik"}]) | {"active": False},
    cube("Marker", [0.88, 0.75, 0.13, 1], (0, 0, 0), (1, 0.2, 1)),
    obj("Tap", [{"type": "tiklananaGit", "isaretci": "Marker"}]),
]

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "scenes")
for name, objects in scenes.items():
    with open(os.path.join(root, name + ".json"), "w", encoding="utf-8") as f:
        json.dump({"objects": objects}, f, indent=1, ensure_ascii=False)
        f.write("\n")
