#pragma once
// The ground marker of area skills (tag "NovaArea"): placed from the aim stick's distance or from
// the finger dragging the skill slot, and held to the skill's reach by the rule the server uses.
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Player;
class JoystickManager;
class CameraMMO;

class NovaGosterge : public Component {
public:
    NovaGosterge() = default;
    explicit NovaGosterge(const nlohmann::json& settings);
    Handle<Player> player;
    float uzaklik = 20;
    float SinirMin = 0, SinirMax = 30;
    Handle<JoystickManager> manager;
    int skillIndex = -1;
    bool IsNewAoESystem = false;
    Vector3 touchPosition;
    Handle<CameraMMO> cameraMMO;
    bool dontUseSkill = false;
    float offset = 0;

    void Start() override;
    void Update() override;

    // Where the marker stands for an aim point: the point held to the reach, by the player's
    // skill when known, by SinirMax otherwise.
    Vector3 Place(Vector3 from, Vector3 point) const;
};

void RegisterAreaMarker();
