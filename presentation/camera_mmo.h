#pragma once
// The least of the local player's follow camera that the chat's GM lines set: its distances, its
// pitch and the GM's PC camera mode.
#include <nlohmann/json_fwd.hpp>

#include "chat/chat_presentation.h"
#include "platform/engine/scene_object.h"

class CameraMMO : public Component, public IFollowCamera {
public:
    CameraMMO() = default;
    explicit CameraMMO(const nlohmann::json& settings);
    float maxDistance = 13;
    float distance = 13;
    bool GMPCMODE = false;

    void SetFollow(float maxDist, float dist, float pitchDegrees) override;
    void SetGMPCMODE(bool on) override { GMPCMODE = on; }
};

void RegisterCameraComponents();
