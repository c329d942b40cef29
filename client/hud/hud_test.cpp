#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "client/hud/area_marker.h"
#include "client/hud/control.h"
#include "client/hud/hud_panels.h"
#include "client/hud/status_bars.h"
#include "client/hud/ui_components.h"
#include "entities/area_aim.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_test_support.h"

namespace {

using UiTest::Widget;

class HudPieces : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        UiTest::FreshScreen();
        RegisterHudComponents();
    }
    void TearDown() override { Scene::LoadEmptyScene(""); }
    static void Load(nlohmann::json children) {
        if (children.is_object()) children = nlohmann::json::array({children});  // one child
        nlohmann::json canvas = Widget("Canvas", {0, 0}, {1920, 1080}, {{{"type", "Canvas"}}}, children);
        Scene::LoadSceneFromJson("hudtest", {{"objects", nlohmann::json::array({canvas})}});
        FrameLoop::Step(0.02);
    }
};

// A bar snaps within 5 % of its target and otherwise moves half a bar per second.
TEST_F(HudPieces, BarsSnapNearTheTargetAndSlideOtherwise) {
    struct Case {
        float fill, target, dt, expected;
    } cases[] = {{1.0f, 0.96f, 0.1f, 0.96f}, {1.0f, 0.5f, 0.1f, 0.95f}, {0.2f, 0.9f, 0.2f, 0.3f}, {0.5f, 0.0f, 4.0f, -0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(UIHealthMana::Slide(c.fill, c.target, c.dt, 1.0f), c.expected) << c.fill << " to " << c.target;
}

// A window dragged half off the screen is moved back inside it, keeping its size.
TEST_F(HudPieces, KeepInScreenPullsTheElementBackInside) {
    Load({Widget("Tip", {900, -500}, {300, 200}, {{{"type", "UIKeepInScreen"}}})});
    FrameLoop::Step(0.02);
    const ScreenRect r = Scene::Find("Tip")->GetComponent<RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(r.x, 1920 - 300);
    EXPECT_FLOAT_EQ(r.y, 0);
    EXPECT_FLOAT_EQ(r.width, 300);
}

// The movement knob's axes follow the drag, whole pixels clamped to its range; released away from
// the run button they return to 0, released over it the stick stays held.
TEST_F(HudPieces, TheKnobsAxesAndTheRunButton) {
    Load({{{"name", "Manager"}, {"tag", "JoystickManager"}, {"components", {{{"type", "JoystickManager"}}}}},
          Widget("Area", {-600, -300}, {600, 400},
                 {{{"type", "JoystickArea"}, {"joystick", "Knob"}, {"joystickKos", "Run"}, {"joystickKos2", "Run"}}},
                 {Widget("Knob", {0, 0}, {100, 100}, {{{"type", "Joystick"}, {"joystickArea", "Area"}}}),
                  Widget("Run", {0, 150}, {80, 80})})});
    auto* knob = Scene::Find("Knob")->GetComponent<Joystick>();
    auto* manager = JoystickManager::Find();
    ASSERT_TRUE(knob && manager);
    SceneObject* runButton = Scene::Find("Run");
    ASSERT_NE(runButton, nullptr);
    knob->m_StartPos = {300, 300, 0};
    knob->Press({300, 300});
    knob->Drag({350.7f, 100});
    EXPECT_FLOAT_EQ(manager->Horizontal, 0.5f);
    EXPECT_FLOAT_EQ(manager->Vertical, -1.0f);
    knob->Release({350, 100});
    EXPECT_FALSE(knob->basti());
    EXPECT_EQ(manager->Horizontal, 0);
    runButton->SetActive(true);  // shown again by the next press on the area
    const ScreenRect run = runButton->GetComponent<RectTransform>()->screenRect();
    const Vector2 onRun{run.x + run.width / 2, run.y + run.height / 2};
    knob->Press({300, 300});
    knob->Drag(onRun);
    knob->Release(onRun);
    EXPECT_TRUE(knob->basti());
    EXPECT_TRUE(knob->Kosuyor());
}

// The marker starts the aim stick at its distance and its bound at 30, and stands where the
// server's rule puts the same point.
TEST_F(HudPieces, TheAreaMarkerPlacesByTheServersRule) {
    Load({{{"name", "Manager"}, {"tag", "JoystickManager"}, {"components", {{{"type", "JoystickManager"}}}}},
          {{"name", "Nova"}, {"tag", "NovaArea"}, {"components", {{{"type", "NovaGosterge"}, {"SinirMin", 4}}}}}});
    auto* marker = Scene::Find("Nova")->GetComponent<NovaGosterge>();
    auto* manager = JoystickManager::Find();
    ASSERT_TRUE(marker && manager);
    EXPECT_FLOAT_EQ(manager->HorizontalSkill, 20);
    EXPECT_FLOAT_EQ(marker->SinirMax, AreaAim::kMarkerReach);
    struct Case {
        Vector3 from, point, expected;
    } cases[] = {{{0, 0, 0}, {0, 5, 20}, {0, 5, 20}}, {{10, 0, 10}, {10, 3, 70}, {10, 3, 40}}, {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 0}}};
    for (const Case& c : cases) {
        const Vector3 at = marker->Place(c.from, c.point);
        EXPECT_NEAR((at - c.expected).magnitude(), 0, 1e-4f);
        EXPECT_EQ(at, AreaAim::Clamp(c.from, c.point, AreaAim::kMarkerReach));
    }
}

// What the selection and the HUD find in the shipped zone scenes: every NPC a tap can hit,
// tagged "Npc"; the ground tagged "Terrain", so taps pass through it; the client's camera as
// the main camera.
TEST(ShippedHudContent, ZoneScenesTagTheirNpcsAndGroundAndTheCameraIsMain) {
    const std::filesystem::path data = Application::contentPath();
    for (const char* zone : {"rizador", "vuvoda", "zerararo", "desert", "cz", "emc", "dungeons", "event"}) {
        const nlohmann::json scene = Json::LoadFile(data / "scenes" / (std::string(zone) + ".json"));
        bool ground = false;
        for (const nlohmann::json& o : scene["objects"]) {
            bool npc = false, collider = false;
            for (const nlohmann::json& c : o.value("components", nlohmann::json::array())) {
                const std::string type = c.value("type", "");
                npc = npc || type == "Npc";
                collider = collider || type.ends_with("Collider");
                if (type == "NavMeshGround") ground = o.value("tag", "") == "Terrain";
            }
            if (!npc) continue;
            EXPECT_EQ(o.value("tag", ""), "Npc") << zone << ": " << o.value("name", "");
            EXPECT_TRUE(collider) << zone << ": " << o.value("name", "");
        }
        EXPECT_TRUE(ground) << zone;
    }
    const nlohmann::json view = Json::LoadFile(data / "templates" / "ClientView.json");
    bool camera = false;
    for (const nlohmann::json& c : view["children"])
        for (const nlohmann::json& k : c.value("components", nlohmann::json::array()))
            if (k.value("type", "") == "Camera") camera = c.value("tag", "") == "MainCamera";
    EXPECT_TRUE(camera);
}

}  // namespace
