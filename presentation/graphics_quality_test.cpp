/*
 * Drives the graphics components through a small scene file and a manually stepped frame loop, so
 * delays of seconds pass without waiting. The fixture resets engine, display and preference state,
 * writes the scene and loads it; tests then call the component methods or step frames and check
 * the stores, the display and which objects became active. Timed actions are checked just before
 * and just after they are due.
 */
#include "presentation/graphics_quality.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/quality.h"

namespace {

// Holds the temporary content folder for one test. Offer, Relog and Notice start inactive, and
// Scene::Find is expected to return null for them until a component shows them.
class GraphicsQualityTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Screen::ResetForTests();
        Display::ResetForTests();
        QualitySettings::ResetForTests();
        Prefs::DeleteAll();
        // The session flag and the disconnect hook are static, so without this reset one test's
        // offer would suppress the next one's.
        UseLowSettingsQuality::disabledForSession = false;
        UseLowSettingsQuality::DisconnectSilently() = nullptr;
        // The types must be registered and the content path set before the scene is loaded,
        // because its JSON names components by type.
        RegisterGraphicsQualityComponents();
        // The relog reloads the scene from its file.
        content_ = std::filesystem::temp_directory_path() / ("quality_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(content_ / "scenes");
        nlohmann::json scene = {{"objects",
                                           {{{"name", "Watch"}, {"components", {{{"type", "UseLowSettingsQuality"}, {"reduceLowestGO", "Offer"}, {"RelogGO", "Relog"}}}}},
                                            {{"name", "Offer"}, {"active", false}},
                                            {{"name", "Relog"}, {"active", false}},
                                            {{"name", "Reset"}, {"components", {{{"type", "LowDeviceSetting"}, {"hata", "Notice"}}}}},
                                            {{"name", "Notice"}, {"active", false}}}}};
        std::ofstream(content_ / "scenes" / "zone.json") << scene.dump();
        Application::SetContentPath(content_.string());
        Scene::LoadSceneNow("zone");
        // One frame lets Start run, which resolves the object names into handles.
        FrameLoop::Step(0.02);
    }
    void TearDown() override {
        // Undoes the process-wide frame cap that the FPSLimit test sets.
        Application::SetTargetFrameRate(0);
        Application::SetContentPath("");
        std::filesystem::remove_all(content_);
    }
    std::filesystem::path content_;
    static void RunWindow(int frames, double seconds) {
        // The frame after the window closes is the one that measures.
        FrameLoop::StepFrames(frames, seconds / frames);
        FrameLoop::Step(seconds / frames);
    }
};

// Both sides of the limit: 199 frames in 10.05 s truncate to 19 and bring the offer. With 210, ten
// seconds are passed after 209 frames, about 20.9 per second, which truncates to 20 and brings
// none.
TEST_F(GraphicsQualityTest, TheWatchdogOffersTheLowestSettingsOnceBelowTwentyFrames) {
    struct Case {
        int frames;
        bool offer;
    } cases[] = {{199, true}, {210, false}};
    for (const auto& c : cases) {
        // A fresh setup per case, since the first case sets both the session flag and the stored
        // key that would silence the second.
        SetUp();
        auto* w = Scene::FindComponent<UseLowSettingsQuality>();
        // The frame stepped in SetUp has already been counted; zeroing both counters makes the
        // window start exactly here.
        w->m_timeCounter = 0;
        w->m_frameCounter = 0;
        RunWindow(c.frames, 10.05);
        EXPECT_EQ(w->m_lastFramerate, c.offer ? 19.0f : 20.0f) << c.frames;
        EXPECT_EQ(Scene::Find("Offer") != nullptr, c.offer) << c.frames;
        EXPECT_EQ(Prefs::GetInt("disableQualityControl"), c.offer ? 1 : 0);
    }
    // Declined or not, the next start runs no watchdog.
    Prefs::SetInt("disableQualityControl", 1);
    // The last case made no offer, so the key was set by hand; the reloaded component must read it
    // in Start and disable itself.
    Scene::LoadSceneNow("zone");
    FrameLoop::Step(0.02);
    EXPECT_FALSE(Scene::FindComponent<UseLowSettingsQuality>()->enabled());
}

TEST_F(GraphicsQualityTest, AcceptingWritesTheLowestSettingsAndTheRelogReloadsTheScene) {
    auto* w = Scene::FindComponent<UseLowSettingsQuality>();
    w->ReduceLowestQuality();
    for (const char* key : {"EffectDisabled", "AreaEffectDisabled", "parlamalarDisabled", "ShadowsDisabled", "VisualEffectsDisabled"})
        EXPECT_EQ(Prefs::GetInt(key), 1) << key;
    EXPECT_EQ(EncryptedPrefs::GetInt("textureQuality"), 3);
    EXPECT_EQ(EncryptedPrefs::GetInt("FreezePreview"), 1);
    EXPECT_NE(Scene::Find("Relog"), nullptr);
    // Accepting only fills the stores, so the renderer values can be checked only after this call.
    ApplyStoredGraphicsSettings();
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::Disable);
    EXPECT_EQ(QualitySettings::globalTextureMipmapLimit(), 3);

    int silent = 0;
    UseLowSettingsQuality::DisconnectSilently() = [&] { ++silent; };
    int loads = 0;
    // Registered after the fixture's own load, so only the reload made by Relog is counted.
    Scene::AddSceneLoadedListener([&](const std::string& n) { loads += n == "zone"; });
    w->Relog();
    EXPECT_EQ(silent, 1);
    // 190 steps of 0.02 s make 3.8 s, short of the four-second delay; the 15 further steps reach
    // 4.1 s, past it.
    FrameLoop::StepFrames(190, 0.02);
    EXPECT_EQ(loads, 0);
    FrameLoop::StepFrames(15, 0.02);
    EXPECT_EQ(loads, 1);
}

TEST_F(GraphicsQualityTest, TheEmergencyResetHalvesTheStoredScreenAndQuits) {
    // Without a stored size the reset would leave the resolution unchanged, so both values are set
    // first.
    Prefs::SetInt("screenWidth", 1920);
    Prefs::SetInt("screenHeight", 1080);
    Scene::FindComponent<LowDeviceSetting>()->ResetGraphicSettings();
    EXPECT_NE(Scene::Find("Notice"), nullptr);
    EXPECT_EQ(Display::currentResolution(), (Resolution{960, 540}));
    EXPECT_FLOAT_EQ(Prefs::GetFloat("ResolutionCarpan"), 0.5f);
    EXPECT_EQ(Prefs::GetInt("ShadowsDisabled"), 1);
    // 95 steps are 1.9 s, just before the two-second quit; ten more reach 2.1 s.
    FrameLoop::StepFrames(95, 0.02);
    EXPECT_FALSE(Application::quitRequested());
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_TRUE(Application::quitRequested());
}

// Without stored keys the cap falls back to 45 and the resolution stays 1920x1080. With them,
// index 1 picks the portrait entry 720x1600, which is applied as 1600x720.
TEST_F(GraphicsQualityTest, FrameRateCapAndStoredResolution) {
    struct Case {
        bool stored;
        int fps;
    } cases[] = {{false, 45}, {true, 30}};
    for (const auto& c : cases) {
        Prefs::DeleteAll();
        Screen::ResetForTests();
        Display::SetResolutions({{1080, 2400}, {720, 1600}});
        if (c.stored) {
            EncryptedPrefs::SetInt("targetFPS", 30);
            Prefs::SetInt("resolutionAspect", 1);
            Prefs::SetInt("resolutionIndex", 1);
        }
        // The fixture's scene has neither component, so each case creates its own object after the
        // keys are in place; the following step runs their Start.
        Scene::CreateFromJson({{"components", {{{"type", "FPSLimit"}}, {{"type", "SetResolutionOnStart"}}}}});
        FrameLoop::Step(0.02);
        EXPECT_EQ(Application::targetFrameRate(), c.fps);
        EXPECT_EQ(Display::currentResolution(), (c.stored ? Resolution{1600, 720} : Resolution{1920, 1080}));
    }
}

}  // namespace
