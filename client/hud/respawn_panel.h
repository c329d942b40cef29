#pragma once
// The respawn panel after the local player's death, the shortcut buttons of the HUD and the
// message popup.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class Player;

class UIRespawn : public Component {
public:
    UIRespawn() = default;
    explicit UIRespawn(const nlohmann::json& settings);
    int32_t i = 0;
    bool aciliyor = false;
    float respanwHereSayac = 0;
    void Update() override;
    void PanelAc();

private:
    std::string panel_, button_, buttonRespawnHere_, respawnHereText_;
    Handle<SceneObject> panelO_, buttonO_, buttonRespawnHereO_, respawnHereTextO_;
};

class UIShortcuts : public Component {
public:
    UIShortcuts() = default;
    explicit UIShortcuts(const nlohmann::json& settings);
    int32_t updatesayac = 0;
    Handle<Player> player;
    bool yapildi = false;
    void Update() override;
    void yap();
    void SIT();

private:
    std::string inventoryButton_, skillsButton_, characterInfoButton_, sitButton_, inventoryPanel_, skillsPanel_,
        characterInfoPanel_;
    Handle<SceneObject> inventoryButtonO_, skillsButtonO_, characterInfoButtonO_, sitButtonO_, inventoryPanelO_,
        skillsPanelO_, characterInfoPanelO_;
};

// The popup of texts the server sends (tag "Popup"): messages shown while it is open are appended.
class UIPopup : public Component {
public:
    UIPopup() = default;
    explicit UIPopup(const nlohmann::json& settings);
    void Show(const std::string& message);

private:
    std::string panel_, messageText_;
    Handle<SceneObject> panelO_, messageTextO_;
};

void RegisterRespawnPanel();
