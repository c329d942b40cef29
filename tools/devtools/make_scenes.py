#!/usr/bin/env python3
# Writes the tool scenes into data/scenes (run from anywhere after a change here).
import json, os

def obj(name, comps, children=(), tag=None, transform=None, active=True):
    o = {"name": name, "components": comps, "children": list(children)}
    if tag: o["tag"] = tag
    if transform: o["transform"] = transform
    if not active: o["active"] = False
    return o

def canvas(children):
    return obj("ToolCanvas", [{"type": "RectTransform", "sizeDelta": [1920, 1080]}, {"type": "Canvas", "sortingOrder": 0},
                              {"type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [1920, 1080],
                               "matchWidthOrHeight": 0.5}], children)

content = [
    obj("ItemManager", [{"type": "ItemManager", "jsonList": "Tables/itemsWithTaki"}], tag="ItemManager"),
    obj("DropTables", [{"type": "MobManager", "jsonList": "Tables/monsters"},
                       {"type": "DropChancesManager", "typesResource": "Tables/dropGroups"}], tag="DropChancesManager"),
]

scenes = {
    "toolExports": content + [
        obj("Tools", [{"type": "DropList"}, {"type": "WikiDatabaseCreator", "withItems": True},
                      {"type": "SaveSpritesToFile", "stage": "IconStage"}]),
        canvas([obj("IconStage", [{"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [256, 256]},
                                  {"type": "Image", "sprite": ""}])]),
    ],
    "toolWeaponIcons": [
        obj("Main Camera", [{"type": "Camera", "fieldOfView": 30, "farClipPlane": 100}], tag="MainCamera",
            transform={"position": [0, 0, -9], "rotation": [0, 0, 0]}),
        obj("Sun", [{"type": "Light", "lightType": "Directional", "intensity": 1.2}], transform={"rotation": [40, -30, 0]}),
        obj("WeaponStage", [], transform={"rotation": [0, 0, -45]}),
        obj("Tools", [{"type": "SnapshotItem", "stage": "WeaponStage", "wait": 0.2, "next": 0.1}]),
    ],
    "toolDiagnostics": content + [
        obj("Main Camera", [{"type": "Camera"}], tag="MainCamera", transform={"position": [0, 2, -6]}),
        obj("Diagnostics", [{"type": "EngineVersionCheck"}, {"type": "GetMonsterIDs"}, {"type": "QuestEditor"},
                            {"type": "FindObjectsByTag", "tags": "Monster"}, {"type": "ToolTimer", "seconds": 3}]),
        obj("Aim", [{"type": "DrawGizmoForMe", "angle": 30, "distance": 10}]),
        canvas([
            obj("Folders", [{"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [1800, 300]},
                            {"type": "Text", "text": "", "fontSize": 24}, {"type": "SPEEDTEST"}]),
            obj("Times", [{"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [1800, 120]},
                          {"type": "Text", "text": "", "fontSize": 24}, {"type": "SpeedHackTest"}]),
            obj("MonsterIds", [{"type": "RectTransform", "anchoredPosition": [0, -300], "sizeDelta": [1800, 400]},
                               {"type": "Text", "text": "", "fontSize": 14}]),
        ]),
    ],
}

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "scenes")
for name, objects in scenes.items():
    with open(os.path.join(root, name + ".json"), "w", encoding="utf-8") as f:
        json.dump({"objects": objects}, f, indent=1, ensure_ascii=False)
        f.write("\n")
