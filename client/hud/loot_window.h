/*
 * Declares two scene components that are built from JSON settings and refreshed in Update, and the
 * function that registers them.
 */
#pragma once
// The loot window of the dead monster the local player has targeted, and the minimap panel.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class UILoot : public Component {
public:
    UILoot() = default;
    explicit UILoot(const nlohmann::json& settings);
    void Update() override;
    void Show();
    static UILoot* Instance();

private:
    // Each string belongs to the handle of the same name with an added O. HudRefs takes the two
    // together, so a new reference needs both.
    std::string panel_, goldSlot_, goldText_, itemSlotPrefab_, content_;
    Handle<SceneObject> panelO_, goldSlotO_, goldTextO_, itemSlotPrefabO_, contentO_;
};

class UIMinimap : public Component {
public:
    UIMinimap() = default;
    explicit UIMinimap(const nlohmann::json& settings);
    float zoomMin = 5, zoomMax = 50, zoomStepSize = 5;
    void Start() override;
    void Update() override;

private:
    std::string panel_, sceneText_, plus_, minus_, camera_;
    Handle<SceneObject> panelO_, sceneTextO_, plusO_, minusO_, cameraO_;
};

void RegisterLootWindow();
