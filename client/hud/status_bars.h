#pragma once
// The local player's own state on the HUD: health and mana bars with name, level and map
// position, and the experience bar.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class Player;

class UIHealthMana : public Component {
public:
    UIHealthMana() = default;
    explicit UIHealthMana(const nlohmann::json& settings);
    Handle<Player> player;
    int32_t i = 0;
    float targetHealtPercent = 0, targetManaPercent = 0;
    float slideSpeed = 1;
    int32_t oldHealth = 0, oldMana = 0;
    void Update() override;
    // One frame of a bar's move towards p from its fill f.
    static float Slide(float f, float p, float dt, float speed);

private:
    bool first_ = true;
    std::string healthSlider_, manaSlider_, healthStatus_, manaStatus_, isim_, lvl_, location_;
    Handle<SceneObject> healthSliderO_, manaSliderO_, healthStatusO_, manaStatusO_, isimO_, lvlO_, locationO_;
};

class UIExperienceBar : public Component {
public:
    UIExperienceBar() = default;
    explicit UIExperienceBar(const nlohmann::json& settings);
    int32_t updatesayac = 0;
    void Update() override;

private:
    std::string slider_, statusText_;
    Handle<SceneObject> sliderO_, statusTextO_;
};

void RegisterStatusBars();
