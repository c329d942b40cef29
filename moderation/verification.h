#pragma once
// The scene's verification setting (the object tagged "VerificationSystem"): how long a
// verification may take, in seconds. Game masters change it with "changeVerTime".
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class Verification : public Component {
public:
    Verification() = default;
    // Scene setting: "VerificationTime".
    explicit Verification(const nlohmann::json& settings);

    int32_t VerificationTime = 0;

    // The scene's one, or null.
    static Verification* Find();
};
