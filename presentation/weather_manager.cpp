/*
 * Applies a weather preset to the draw list: sky colour, light, fog and falling particles.
 * SetWeather merely stores a valid preset number; the look is produced in Apply, which a provider
 * registered in Awake calls with the list to fill. The provider must be removed again when the
 * component is destroyed.
 */
#include "presentation/weather_manager.h"

#include <cmath>

#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/render/draw_list.h"
#include "presentation/presentation_content.h"

WeatherManager::WeatherManager(const nlohmann::json& j) { sceneWeather = Json::GetInt(j, "weather", -1); }

WeatherManager* WeatherManager::Find() {
    if (SceneObject* o = Scene::FindWithTag("WeatherManager"))
        if (auto* w = o->GetComponent<WeatherManager>()) return w;
    return Scene::FindComponent<WeatherManager>();
}

void WeatherManager::Awake() {
    // A negative number means the scene names no weather, and skipping the call avoids a warning
    // for it.
    if (sceneWeather >= 0) SetWeather(sceneWeather);
    // The lambda holds a handle instead of a raw pointer, so it can tell when the component no
    // longer exists; a disabled one leaves the list untouched.
    provider_ = WorldVisuals::AddProvider([h = Handle<WeatherManager>(this)](DrawList& l) {
        if (WeatherManager* w = h.Get(); w && w->isActiveAndEnabled()) w->Apply(l);
    });
}

void WeatherManager::OnDestroy() { WorldVisuals::RemoveProvider(provider_); }

bool WeatherManager::SetWeather(int32_t weather) {
    const auto& presets = PresentationContent::Get().weather;
    if (weather < 0 || static_cast<std::size_t>(weather) >= presets.size()) {
        Log::Warning("no weather preset " + std::to_string(weather));
        return false;
    }
    current = weather;
    return true;
}

void WeatherManager::Apply(DrawList& L) const {
    const auto& presets = PresentationContent::Get().weather;
    // Until a preset has been chosen, current is -1 and the scene's own look stays.
    if (current < 0 || static_cast<std::size_t>(current) >= presets.size()) return;
    const WeatherPreset& w = presets[static_cast<std::size_t>(current)];
    L.clearColor = w.sky;
    L.ambient = w.ambient;
    L.lightColor = {L.lightColor.r * w.ambient, L.lightColor.g * w.ambient, L.lightColor.b * w.ambient, 1};
    // A density of 0.02 puts the fog end at 100 units, or at the draw distance if that is nearer.
    // The test for a positive density also prevents a division by zero.
    if (w.fogDensity > 0) L.fogEnd = std::min(L.drawDistance, 2.0f / w.fogDensity);
    if (w.particles.empty() || !L.hasCamera) return;
    // Falling particles in a box around the camera, placed by a fixed pattern (no per-frame state).
    Color c = w.particles == "rain" ? Color{0.7f, 0.75f, 0.9f, 0.6f} : w.particles == "snow" ? Color{1, 1, 1, 0.85f}
                                                                                              : Color{0.55f, 0.35f, 0.5f, 0.7f};
    float fall = w.particles == "rain" ? 9.0f : 1.2f, t = Time::time();
    Vector3 cam = L.cameraPosition;
    for (int i = 0; i < 160; ++i) {
        // The remainder spreads the particles over -12 to 12 units: for i = 5, 36.55 leaves 12.55,
        // which gives 0.55.
        float fx = std::fmod(static_cast<float>(i) * 7.31f, 24.0f) - 12.0f;
        float fz = std::fmod(static_cast<float>(i) * 3.17f, 24.0f) - 12.0f;
        // Height runs from 10 down towards -2 and wraps, so with the 6 subtracted below a particle
        // falls from 4 above the camera to 8 beneath it. Rain at speed 9 covers those 12 units in
        // about 1.3 s; the index term staggers the drops.
        float fy = 10.0f - std::fmod(t * fall + static_cast<float>(i) * 0.77f, 12.0f);
        Vector3 p = cam + Vector3(fx, fy - 6.0f, fz);
        L.particles.push_back({Mat4::TRS(p, Quaternion::identity, Vector3::one * (w.particles == "rain" ? 0.12f : 0.22f)), c, 0.2f});
    }
}

void RegisterWeatherComponents() {
    if (Scene::IsRegistered("WeatherManager")) return;
    Scene::RegisterComponent<WeatherManager>("WeatherManager");
}
