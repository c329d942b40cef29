#!/usr/bin/env python3
# Adds the mods panel to the launcher scene (data/scenes/oyunGiris.json); run once, again after
# the scene was rewritten without it.
import json, os

def rt(x, y, w, h, anchor=None):
    r = {"type": "RectTransform", "anchoredPosition": [x, y], "sizeDelta": [w, h]}
    if anchor: r["anchorMin"] = anchor; r["anchorMax"] = anchor
    return r

def obj(name, comps, children=(), active=True):
    o = {"name": name, "components": comps, "children": list(children)}
    if not active: o["active"] = False
    return o

def text(name, x, y, w, h, t, size=24, alignment="MiddleCenter"):
    return obj(name, [rt(x, y, w, h), {"type": "Text", "text": t, "fontSize": size, "alignment": alignment}])

def button(name, x, y, w, h, label, anchor=None):
    return obj(name, [rt(x, y, w, h, anchor), {"type": "Image", "color": "#3d5a80"}, {"type": "Button", "interactable": True}],
               [text("Text", 0, 0, w, h, label)])

row = obj("ModSlotTemplate", [rt(0, 0, 760, 90), {"type": "Image", "color": "#2c3550"}, {"type": "ModSlotUI"}], [
    obj("modImage", [rt(-330, 0, 70, 70), {"type": "Image", "sprite": "mod_default"}]),
    text("ModName", -90, 15, 360, 40, ""),
    text("ModOwner", -90, -22, 360, 30, "", 18),
    button("DeleteButton", 290, 0, 140, 60, "Remove"),
], active=False)

panel = obj("ModsPanel", [rt(0, 0, 860, 760), {"type": "Image", "color": "#1c2230"}], [
    text("ModsTitle", 0, 330, 700, 60, "Mods", 36),
    obj("installMod", [rt(0, 240, 820, 90)], [
        obj("modLink", [rt(-120, 0, 540, 70), {"type": "Image", "color": "#f0f0f0"},
                        {"type": "InputField", "placeholder": "mod link"}]),
        button("InstallButton", 270, 0, 200, 70, "Install"),
    ]),
    obj("modLoading", [rt(0, 240, 820, 90), {"type": "Image", "color": "#2c3550"}],
        [text("downloadText", 0, 0, 780, 60, "")], active=False),
    obj("modParent", [rt(0, -60, 780, 480), {"type": "VerticalLayoutGroup", "spacing": 10}]),
    row,
    button("ModsClose", 0, -335, 200, 60, "Close"),
], active=False)

canvas = obj("ModsCanvas", [{"type": "RectTransform", "sizeDelta": [1920, 1080]}, {"type": "Canvas", "sortingOrder": 10},
                            {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                             "matchWidthOrHeight": 0.5},
                            {"type": "ModsUI", "parent": "modParent", "modSlot": "ModSlotTemplate", "modLink": "modLink",
                             "downloadText": "downloadText", "loading": "modLoading", "installMod": "installMod",
                             "installButton": "InstallButton", "panel": "ModsPanel", "openButton": "ModsButton",
                             "closeButton": "ModsClose"}],
             [button("ModsButton", 860, 490, 160, 60, "Mods"), panel])

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "scenes", "oyunGiris.json")
text = open(path, encoding="utf-8").read()
if '"name": "ModsCanvas"' not in text:
    # Inserted as text before the popup, so that the rest of the file stays as it is.
    block = "\n".join("  " + l for l in json.dumps(canvas, indent=1, ensure_ascii=False).split("\n")) + ",\n"
    at = text.index('\n  {\n   "name": "Popup"') + 1
    text = text[:at] + block + text[at:]
    json.loads(text)
    open(path, "w", encoding="utf-8").write(text)
