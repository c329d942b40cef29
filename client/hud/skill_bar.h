#pragma once
// The first use of the skill bar: its slots show the player's bar entries, a tap checks the skill
// and asks the server to use it, and the cooldown the server answers is shown on the slot.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class Player;

class UISkillbar : public Component {
public:
    UISkillbar() = default;
    explicit UISkillbar(const nlohmann::json& settings);
    Handle<Player> player;
    bool setEtti = false;
    void Update() override;
    // The stored bar; a new character's empty bar takes its skills in their order.
    void SetSkillbars(Player& p);
    void Use(Player& p, int32_t slot);

private:
    std::string slots_;
    Handle<SceneObject> slotsO_;
};

void RegisterSkillBar();
