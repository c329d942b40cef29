/*
 * Trades picture quality for speed through keys kept in two stores, Prefs and EncryptedPrefs,
 * which are written first and reach the renderer only when ApplyStoredGraphicsSettings reads them
 * back. The watchdog averages the frame rate over windows of about ten seconds and reveals an
 * offer object when it is low; accepting stores the lowest settings, and the relog then reloads
 * the active scene. The emergency reset stores the same keys, changes the resolution at once and
 * quits the game. The other components act once, in Start, on stored values.
 */
#include "presentation/graphics_quality.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/quality.h"

namespace {
// A scene object by name, switched off ones too (panels wait hidden until they are shown).
SceneObject* FindAny(const std::string& name, Transform* under = nullptr) {
    // An unset name ends the search here, so its handle stays empty and Show later does nothing.
    if (name.empty()) return nullptr;
    std::vector<Transform*> level;
    if (under) {
        level = under->children();
    } else {
        for (SceneObject* r : Scene::RootObjects()) level.push_back(&r->transform());
    }
    // Siblings are compared before any subtree is entered, so a match on this level wins over a
    // deeper one. Below that the first subtree holding a match wins, even if a later one has it
    // higher up.
    for (Transform* t : level)
        if (t->sceneObject().name() == name) return &t->sceneObject();
    for (Transform* t : level)
        if (SceneObject* o = FindAny(name, t)) return o;
    return nullptr;
}
void Show(const Handle<SceneObject>& h) {
    if (SceneObject* o = h.Get()) o->SetActive(true);
}
}  // namespace

namespace {
// The effect and texture keys of the lowest settings; shadows and visual effects follow them.
void WriteLowestEffectKeys() {
    // Nothing is saved here: callers must save both stores, since the keys are split between them.
    Prefs::SetInt("EffectDisabled", 1);
    Prefs::SetInt("AreaEffectDisabled", 1);
    Prefs::SetInt("parlamalarDisabled", 1);
    EncryptedPrefs::SetInt("rankEffectsDisabled", 1);
    EncryptedPrefs::SetInt("FreezePreview", 1);
    EncryptedPrefs::SetInt("textureQuality", 3);
}
void WriteLowestShadowKeys() {
    Prefs::SetInt("ShadowsDisabled", 1);
    Prefs::SetInt("VisualEffectsDisabled", 1);
}
}  // namespace

void WriteLowestGraphicsSettings() {
    WriteLowestEffectKeys();
    WriteLowestShadowKeys();
}

void ApplyStoredGraphicsSettings() {
    // With nothing stored the defaults give full quality: all shadows, scale 1.0 and mipmap limit
    // 0. A stored textureQuality of 3 becomes the limit unchanged.
    QualitySettings::SetShadows(Prefs::GetInt("ShadowsDisabled", 0) == 1 ? ShadowQuality::Disable : ShadowQuality::All);
    QualitySettings::SetResolutionScale(Prefs::GetFloat("ResolutionCarpan", 1.0f));
    QualitySettings::SetGlobalTextureMipmapLimit(EncryptedPrefs::GetInt("textureQuality", 0));
}

// ---- watchdog ----

bool UseLowSettingsQuality::disabledForSession = false;

// Returns a reference so that the hook can be assigned through the call. It starts empty, which is
// why Relog tests it before calling.
std::function<void()>& UseLowSettingsQuality::DisconnectSilently() {
    static std::function<void()> fn;
    return fn;
}

UseLowSettingsQuality::UseLowSettingsQuality(const nlohmann::json& j)
    : reduceName_(Json::GetString(j, "reduceLowestGO")), relogName_(Json::GetString(j, "RelogGO")) {}

void UseLowSettingsQuality::Start() {
    reduceLowestGO = Handle<SceneObject>(FindAny(reduceName_));
    RelogGO = Handle<SceneObject>(FindAny(relogName_));
    // The key is written as soon as an offer is shown, so a player who ignored it is not measured
    // again after the next load.
    if (Prefs::GetInt("disableQualityControl", 0) == 1) SetEnabled(false);
}

void UseLowSettingsQuality::Update() {
    // The frame that finds the window full only measures; its own time and count are dropped. For
    // example, 199 frames in 10.05 s give 19.8, truncated to 19, which is below 20 and triggers
    // the offer.
    if (m_timeCounter < 10.0f) {
        m_timeCounter += Time::deltaTime();
        ++m_frameCounter;
        return;
    }
    m_lastFramerate = std::trunc(static_cast<float>(m_frameCounter) / m_timeCounter);
    m_frameCounter = 0;
    m_timeCounter = 0;
    if (m_lastFramerate < 20 && !disabledForSession) {
        // Being static, the flag outlives this component and also blocks a second offer from later
        // windows, as Update keeps measuring.
        disabledForSession = true;
        Show(reduceLowestGO);
        Prefs::SetInt("disableQualityControl", 1);
        Prefs::Save();
    }
}

void UseLowSettingsQuality::ReduceLowestQuality() {
    WriteLowestGraphicsSettings();
    Prefs::Save();
    EncryptedPrefs::Save();
    Show(RelogGO);
}

void UseLowSettingsQuality::Relog() {
    // The connection is closed first, then the scene reloads four seconds later.
    if (auto& fn = DisconnectSilently()) fn();
    After(4.0f, [this] { Relogg(); }, "Relogg");
}

void UseLowSettingsQuality::Relogg() { Scene::LoadScene(Scene::activeSceneName()); }

// ---- emergency reset ----

LowDeviceSetting::LowDeviceSetting(const nlohmann::json& j) : hataName_(Json::GetString(j, "hata")) {}

void LowDeviceSetting::Start() { hata = Handle<SceneObject>(FindAny(hataName_)); }

void LowDeviceSetting::ResetGraphicSettings() {
    // Shown first so that the notice is visible during the two seconds before the game closes.
    Show(hata);
    WriteLowestEffectKeys();
    Prefs::SetFloat("ResolutionCarpan", 0.5f);
    // The size stored at the first start, halved; without one there is nothing to halve.
    int sw = Prefs::GetInt("screenWidth", 0), sh = Prefs::GetInt("screenHeight", 0);
    float k = Prefs::GetFloat("ResolutionCarpan", 0.5f);
    if (sw > 0 && sh > 0) {
        float h = k * static_cast<float>(sh);
        // The width follows from the halved height and the stored aspect: 1920x1080 gives h = 540
        // and a width of 960. Casting truncates, so a stored height of 1 would give 0, which the
        // check below rejects.
        int width = static_cast<int>(static_cast<float>(sw) / static_cast<float>(sh) * h);
        int height = static_cast<int>(h);
        if (width > 0 && height > 0) Display::SetResolution(width, height, true);
    } else {
        Log::Warning("no stored screen size: the resolution stays as it is");
    }
    WriteLowestShadowKeys();
    // Both stores are saved before the quit is scheduled, so the next start finds the new keys.
    Prefs::Save();
    EncryptedPrefs::Save();
    After(2.0f, [this] { CloseGame(); }, "CloseGame");
}

void LowDeviceSetting::CloseGame() { Application::Quit(0); }

// ---- frame rate and resolution ----

void FPSLimit::Start() { Application::SetTargetFrameRate(EncryptedPrefs::GetInt("targetFPS", 45)); }

void SetResolutionOnStart::Start() {
    // Only the presence of this key matters here; its value is not read.
    if (!Prefs::HasKey("resolutionAspect")) return;
    int index = Prefs::GetInt("resolutionIndex", 0);
    const auto& list = Display::resolutions();
    // The stored index may not fit the current list; the resolution is then left alone.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    const Resolution& r = list[static_cast<std::size_t>(index)];
    // Portrait entries of the device's list, turned to landscape.
    Display::SetResolution(r.height, r.width, true);
}

// ---- floating window ----

void FloatingWindowManager::Start() {}
void FloatingWindowManager::ShowFloatingWindow() { Log::Info("floating window: only on Android"); }
void FloatingWindowManager::CloseFloatingWindow() { Log::Info("floating window: only on Android"); }

void RegisterGraphicsQualityComponents() {
    // The first name stands for all five, so repeated calls register nothing twice.
    if (Scene::IsRegistered("UseLowSettingsQuality")) return;
    Scene::RegisterComponent<UseLowSettingsQuality>("UseLowSettingsQuality");
    Scene::RegisterComponent<LowDeviceSetting>("LowDeviceSetting");
    Scene::RegisterComponent<FPSLimit>("FPSLimit");
    Scene::RegisterComponent<SetResolutionOnStart>("SetResolutionOnStart");
    Scene::RegisterComponent<FloatingWindowManager>("FloatingWindowManager");
}
