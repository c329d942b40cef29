#pragma once
// Small visuals that models and the HUD carry: the elemental effect holder of weapon models
// and the reaction to the local player's level-up.
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "platform/engine/scene_object.h"

class Effects : public Component {
public:
    std::array<Handle<SceneObject>, 4> effects;  // fire, ice, lightning, poison
    std::array<Vector3, 4> defaultSizes{};
    // Shows one effect, its start colours' alpha weakened by the item class from the alpha
    // the effect had when first shown (a refresh does not fade it further).
    void ShowEffect(int type, int itemClass, float effectScale);
    void HideEffects();

private:
    std::array<std::optional<std::pair<float, float>>, 4> firstAlpha_;
};

// Plays the level-up effect and sound when the local player's synchronized level rises.
class LevelUpEffects : public Component {
public:
    LevelUpEffects() = default;
    explicit LevelUpEffects(const nlohmann::json&) {}
    void Update() override;
    int32_t level = -1;
    int i = 0;
    int shown = 0;
};

void RegisterSmallVisualComponents();
