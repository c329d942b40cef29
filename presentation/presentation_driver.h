#pragma once
// Gives every player object of a client scene its presentation and binds the server's
// presentation calls to the scene's effects, sounds and weather. It lives in the
// client-only view, so a map server never builds it.
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class PresentationDriver : public Component {
public:
    PresentationDriver() = default;
    explicit PresentationDriver(const nlohmann::json&) {}
    void Update() override;
};

void RegisterPresentationVisuals();
void BindPresentationHooks();
