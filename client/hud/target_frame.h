#pragma once
// The target frame: the local player's current target with its name, a health bar and a trailing
// damage bar, the social buttons for another player, a close button and the drop list.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Player;
class Entity;

class UITarget : public Component {
public:
    UITarget() = default;
    explicit UITarget(const nlohmann::json& settings);
    Handle<Player> player;
    float targetHealtPercent = 0;
    float healtDecreaseSpeed = 3;
    Color normalColor{0.8f, 0.1f, 0.1f, 1}, deBuffColor{0.6f, 0.1f, 0.7f, 1};
    float LastDusmeTarihi = 0;
    Handle<Entity> TempTarget;

    void Update() override;
    void UpdateHealthBar(Entity& target);
    void ShowDropList();
    // The social rule of the four buttons.
    static bool SocialRule(const Player& local, const Entity& target);

private:
    std::string panel_, healthSlider_, healthBg_, nameText_, whisper_, trade_, guildInvite_, partyInvite_, close_,
        dropList_, dropListPanel_, dropListSlot_, dropListContent_;
    Handle<SceneObject> panelO_, healthSliderO_, healthBgO_, nameTextO_, whisperO_, tradeO_, guildInviteO_,
        partyInviteO_, closeO_, dropListO_, dropListPanelO_, dropListSlotO_, dropListContentO_;
};

void RegisterTargetFrame();
