#pragma once
// The overlay line of a player who seeks a party: "Level: N", placed on the
// guild line's spot when the player has no guild. Scene setting "guild": the
// overlay object of the guild name (its child "GuildOverlay" holds the text).
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class SeekingParty : public Component {
public:
    SeekingParty() = default;
    explicit SeekingParty(const nlohmann::json& settings);

    Handle<SceneObject> guild;
    int frames = 0;

    void Start() override;
    void Update() override;

private:
    std::string guildPath_;
    Vector3 ownPosition_, guildPosition_;
};
