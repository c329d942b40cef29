#pragma once
// Keeping the game playable on weak devices: the frame-rate watchdog that offers the lowest
// settings once, the emergency reset to the lowest settings at half resolution, the frame-rate
// cap, the stored resolution, and the floating-window service (Android only; elsewhere it logs).
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

// Writes the lowest settings of both stores (effects, shadows, textures off or lowest).
void WriteLowestGraphicsSettings();
// Puts the stored graphics keys into effect for the renderer: "ShadowsDisabled",
// "ResolutionCarpan", "textureQuality" (the settings panel calls it when a scene starts).
void ApplyStoredGraphicsSettings();

class UseLowSettingsQuality : public Component {
public:
    UseLowSettingsQuality() = default;
    explicit UseLowSettingsQuality(const nlohmann::json& settings);
    void Start() override;
    void Update() override;
    void ReduceLowestQuality();
    void Relog();
    void Relogg();

    int m_frameCounter = 0;
    float m_timeCounter = 0;
    float m_lastFramerate = 0;
    static bool disabledForSession;
    Handle<SceneObject> reduceLowestGO, RelogGO;
    // Closes the game connection without the disconnect popup (set by the client's entry).
    static std::function<void()>& DisconnectSilently();

private:
    std::string reduceName_, relogName_;
};

class LowDeviceSetting : public Component {
public:
    LowDeviceSetting() = default;
    explicit LowDeviceSetting(const nlohmann::json& settings);
    void Start() override;
    void ResetGraphicSettings();
    void CloseGame();
    Handle<SceneObject> hata;

private:
    std::string hataName_;
};

class FPSLimit : public Component {
public:
    void Start() override;
};

class SetResolutionOnStart : public Component {
public:
    void Start() override;
};

class FloatingWindowManager : public Component {
public:
    void Start() override;
    void ShowFloatingWindow();
    void CloseFloatingWindow();
};

void RegisterGraphicsQualityComponents();
