/*
 * Drives the camera components through whole simulated frames and checks the angles, distance and
 * materials that result. Each test builds its scene from JSON, feeds touches or mouse presses to
 * the input layer, and steps the frame loop by 0.02 s, so expected values follow from pixels,
 * speeds and frame counts. The fixture clears engine, input, screen, UI and stored settings first,
 * because the camera reads its settings when it starts. The camera is given its target directly,
 * so no player entity is needed.
 */
#include "presentation/camera_mmo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/presentation.h"
#include "platform/ui/widgets.h"

namespace {
using nlohmann::json;

// Stands in for the on-screen joystick; a test sets the two flags by hand, so touches on the pad
// do not change them.
class StubJoystick : public Component, public IOnScreenJoystick {
public:
    bool pressed = false, running = false;
    bool basti() const override { return pressed; }
    bool Kosuyor() const override { return running; }
};

class FollowCameraTest : public ::testing::Test {
protected:
    // The resets come before the registrations, so each test registers its components on a fresh
    // engine.
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        Prefs::DeleteAll();
        RegisterUIComponents();
        RegisterPresentationComponents();
        Physics::RegisterComponents();
        RegisterCameraComponents();
        Scene::RegisterComponent<StubJoystick>("StubJoystick");
    }
    // Builds a plain object at (5, 0, 5) as target and a camera pitched 30 degrees down. Settings
    // have to be stored before the next frame step, when the camera starts and reads them.
    CameraMMO& MakeCamera() {
        player_ = &Scene::CreateFromJson({{"name", "Me"}, {"transform", {{"position", {5, 0, 5}}}}});
        SceneObject& cam = Scene::CreateFromJson({{"name", "Cam"},
                                                  {"tag", "MainCamera"},
                                                  {"transform", {{"rotation", {30, 0, 0}}}},
                                                  {"components", {{{"type", "Camera"}}, {{"type", "CameraMMO"}}}}});
        CameraMMO& c = *cam.GetComponent<CameraMMO>();
        c.target = Handle<SceneObject>(player_);
        return c;
    }
    // One call is one frame: the list replaces the touches of the frame before, so a finger left
    // out is gone.
    static void Fingers(std::vector<Touch> t) {
        Input::SetTouches(std::move(t));
        FrameLoop::Step(0.02);
    }
    static Touch T(int id, float x, float y, TouchPhase ph) { return {id, {x, y}, {}, ph}; }
    SceneObject* player_ = nullptr;
};

// With minDistance 3 and the maxDistance of 16 that Start sets, a stored 30 becomes 16, 1 becomes
// 3, and 9 stays.
TEST_F(FollowCameraTest, TheSavedDistanceIsClampedAndTheCameraStandsBehindTheTarget) {
    struct Case {
        int saved;
        float expected;
    } cases[] = {{30, 16}, {1, 3}, {9, 9}};
    for (const auto& c : cases) {
        // The engine reset drops the camera of the case before, and the components are registered
        // again for the new one.
        Engine::ResetForTests();
        RegisterCameraComponents();
        Prefs::SetInt("camDistance", c.saved);
        CameraMMO& cam = MakeCamera();
        FrameLoop::Step(0.02);
        EXPECT_FLOAT_EQ(cam.distance, c.expected) << c.saved;
        // The camera's place is worked out from its own forward vector, so the check holds for any
        // rotation.
        Vector3 back = player_->transform().position() - cam.transform().forward() * c.expected;
        EXPECT_LT((cam.transform().position() - back).magnitude(), 1e-3f);
    }
    // Every 10 s the distance goes back to the store, whole.
    CameraMMO& cam = *Scene::FindComponent<CameraMMO>();
    cam.distance = 7.8f;
    // 520 frames of 0.02 s are 10.4 s, just past the first 10 s save.
    FrameLoop::StepFrames(520, 0.02);
    EXPECT_EQ(Prefs::GetInt("camDistance"), 7);
}

// Runs both ways of starting a shake, the flag and SetJitter, with the setting off and on, and
// keeps the largest roll seen.
TEST_F(FollowCameraTest, ShakingNeedsTheCameraShakeSetting) {
    for (int setting : {0, 1}) {
        Engine::ResetForTests();
        RegisterCameraComponents();
        Prefs::SetInt("CameraShake", setting);
        CameraMMO& cam = MakeCamera();
        FrameLoop::Step(0.02);
        cam.isNovaDroped = true;
        float most = 0;
        // Ten frames are 0.2 s, which lies within the 0.35 s that the flag starts.
        for (int i = 0; i < 10; ++i) {
            FrameLoop::Step(0.02);
            most = std::max(most, std::abs(cam.Angles().z));
        }
        cam.SetJitter(0.22f, 2.5f);
        for (int i = 0; i < 5; ++i) {
            FrameLoop::Step(0.02);
            most = std::max(most, std::abs(cam.Angles().z));
        }
        if (setting == 1) {
            EXPECT_GT(most, 0.2f);
            // 0.8 s more outlasts the 0.22 s shake, so the roll must be level again.
            FrameLoop::StepFrames(40, 0.02);
            EXPECT_NEAR(cam.Angles().z, 0, 1e-3f);  // the roll is reset after the shake
        } else {
            // Exactly zero, because with the setting off neither call may start a shake.
            EXPECT_EQ(most, 0.0f);
        }
    }
}

// Plays three gestures in a row on one camera. The empty frame after the first finger lifts clears
// the touch counters, so the pinch starts without waiting.
TEST_F(FollowCameraTest, OneFingerTurnsThePinchZoomsAndTheNextFingerWaitsFiveFrames) {
    CameraMMO& cam = MakeCamera();
    FrameLoop::Step(0.02);
    float yaw0 = cam.Angles().y;
    // The first frame only anchors the turn; the second one measures the drag from it.
    Fingers({T(0, 1000, 500, TouchPhase::Began)});
    Fingers({T(0, 1100, 500, TouchPhase::Moved)});
    EXPECT_NEAR(cam.Angles().y, yaw0 + 30, 1e-2f);  // 100 px at 0.3 degrees a pixel
    Fingers({T(0, 1100, 500, TouchPhase::Ended)});
    Fingers({});

    float d0 = cam.distance;
    // The gap grows from 100 to 200 pixels, and (200 - 100) / 100 is one unit.
    Fingers({T(0, 900, 500, TouchPhase::Began), T(1, 1000, 500, TouchPhase::Began)});
    Fingers({T(0, 850, 500, TouchPhase::Moved), T(1, 1050, 500, TouchPhase::Moved)});
    EXPECT_NEAR(cam.distance, d0 - 1, 1e-3f);  // spread by 100 px: one unit closer
    // One finger stays: it does not turn the camera for five frames.
    float yaw1 = cam.Angles().y;
    Fingers({T(0, 850, 500, TouchPhase::Stationary)});
    // With the stationary frame before, these four moves fill the five ignored frames.
    for (int i = 0; i < 4; ++i) Fingers({T(0, 700.0f - 50.0f * static_cast<float>(i), 500, TouchPhase::Moved)});
    EXPECT_NEAR(cam.Angles().y, yaw1, 1e-3f);
}

// Covers the handover between fingers: the look starts on the finger over the pad and has to pass
// to the second one.
TEST_F(FollowCameraTest, AFingerOnTheJoystickSteersWhileASecondOneLooksAround) {
    CameraMMO& cam = MakeCamera();
    // The pad's image makes the first finger count as being over the UI, and the stub reports the
    // joystick as held.
    SceneObject& joy = Scene::CreateFromJson(
        {{"name", "Joystick"},
         {"tag", "MobilJoystick"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}, {{"type", "StubJoystick"}}}},
         {"children", {{{"name", "Pad"}, {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {-760, -340}}, {"sizeDelta", {300, 300}}}, {{"type", "Image"}}}}}}}});
    auto& stick = *joy.GetComponent<StubJoystick>();
    FrameLoop::Step(0.02);
    float yaw0 = cam.Angles().y;
    // The flag is still false in this frame, so the camera notes that the joystick was not held
    // first and will try touch 0 for looking.
    Fingers({T(0, 200, 200, TouchPhase::Began)});  // on the pad
    stick.pressed = true;
    Fingers({T(0, 260, 200, TouchPhase::Moved)});
    EXPECT_NEAR(cam.Angles().y, yaw0, 1e-3f);
    // Touch 0 is at x 260, in the joystick's part of the screen, so LookAround passes to touch 1
    // and anchors it at x 1500.
    Fingers({T(0, 260, 200, TouchPhase::Stationary), T(1, 1500, 600, TouchPhase::Began)});
    Fingers({T(0, 280, 200, TouchPhase::Moved), T(1, 1600, 600, TouchPhase::Moved)});
    // From 1500 to 1600 is 100 pixels, at 0.3 degrees each.
    EXPECT_NEAR(cam.Angles().y, yaw0 + 30, 1e-2f);
}

// Presses go through the mouse and the event system, so the button's pointer handlers and its link
// to the controls above it are covered too.
TEST_F(FollowCameraTest, ButtonsTiltAndTurnAround) {
    CameraMMO& cam = MakeCamera();
    SceneObject& hud = Scene::CreateFromJson(
        {{"name", "CamButtons"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}, {{"type", "UICameraControls"}}}},
         {"children", {{{"name", "Up"}, {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {800, 0}}, {"sizeDelta", {100, 100}}}, {{"type", "Image"}}, {{"type", "UICameraControlButton"}, {"buttonType", 0}}}}},
                       {{"name", "Back"}, {"components", {{{"type", "RectTransform"}, {"anchoredPosition", {800, 200}}, {"sizeDelta", {100, 100}}}, {{"type", "Image"}}, {{"type", "UICameraControlButton"}, {"buttonType", 2}}}}}}}});
    (void)hud;
    FrameLoop::Step(0.02);
    float pitch0 = cam.Angles().x;
    // This point is the centre of the Up button: 800 right of the middle of a 1920 by 1080 screen.
    Input::SetMousePosition({1760, 540});
    Input::PressMouseButton(0);
    FrameLoop::StepFrames(50, 0.02);  // a second held
    Input::ReleaseMouseButton(0);
    FrameLoop::Step(0.02);
    // 50 degrees a second for one second, from 30 to the upper limit of 80; the tolerance leaves
    // room for a frame, which is worth one degree.
    EXPECT_NEAR(cam.Angles().x, pitch0 + 50, 1.5f);
    FrameLoop::StepFrames(5, 0.02);
    EXPECT_NEAR(cam.Angles().x, pitch0 + 50, 1.5f);  // stops on release

    float yaw0 = cam.Angles().y;
    Input::SetMousePosition({1760, 740});
    Input::PressMouseButton(0);
    // One frame of pressing is enough, because the turn runs on a timer and not on the button
    // being held.
    FrameLoop::Step(0.02);
    Input::ReleaseMouseButton(0);
    FrameLoop::StepFrames(30, 0.02);
    // Yaw can wrap during the turn, so the difference may be negative: -181 + 720 leaves 179 after
    // the division by 360.
    float turned = std::fmod(cam.Angles().y - yaw0 + 720.0f, 360.0f);
    // One frame turns about 8.5 degrees, so the tolerance covers one frame more or less.
    EXPECT_NEAR(turned, 180, 12);  // about half a turn over 0.42 s
}

// Puts a wall across the line of sight, then takes it away, and checks both the flag and the
// material actually on the renderer.
TEST_F(FollowCameraTest, SceneryBetweenCameraAndPlayerFadesOnceAndComesBack) {
    CameraMMO& cam = MakeCamera();
    cam.sceneObject().AddComponent<SeeTroughBase>().target = Handle<SceneObject>(player_);
    FrameLoop::Step(0.02);
    // Halfway between player and camera, so the ray has to cross the wall. This needs the step
    // before it, which puts the camera in place.
    Vector3 mid = (player_->transform().position() + cam.transform().position()) * 0.5f;
    SceneObject& wall = Scene::CreateFromJson({{"name", "Wall"},
                                               {"layer", 9},
                                               {"transform", {{"position", {mid.x, mid.y, mid.z}}}},
                                               {"components", {{{"type", "BoxCollider"}, {"size", {4, 4, 0.5}}},
                                                               {{"type", "Renderer"}, {"materials", {"wall"}}},
                                                               {{"type", "SeeTroughObject"}, {"norm", {"wall"}}, {"fade", {"wall_faded"}}}}}});
    auto& s = *wall.GetComponent<SeeTroughObject>();
    // 1.2 s at an interval of 0.5 s tests the wall more than once, and a fadeCount of 1 shows that
    // an already faded object is left alone.
    FrameLoop::StepFrames(60, 0.02);  // two tests and more
    EXPECT_TRUE(s.isFaded);
    EXPECT_EQ(s.fadeCount, 1);
    EXPECT_EQ(wall.GetComponent<Renderer>()->materials[0].name, "wall_faded");
    wall.transform().SetPosition({50, 0, 50});
    // 0.6 s is longer than one interval, so at least one test runs without the wall.
    FrameLoop::StepFrames(30, 0.02);
    EXPECT_FALSE(s.isFaded);
    EXPECT_EQ(wall.GetComponent<Renderer>()->materials[0].name, "wall");
}

}  // namespace

namespace {

// Drags the third finger far beyond the screen, so the tilt formula alone would give a pitch of
// more than a thousand degrees either way.
TEST_F(FollowCameraTest, AThreeFingerTiltKeepsToTheButtonsRange) {
    CameraMMO& cam = MakeCamera();
    FrameLoop::Step(0.02);
    std::vector<Touch> three{T(0, 400, 300, TouchPhase::Began), T(1, 500, 300, TouchPhase::Began), T(2, 600, 300, TouchPhase::Began)};
    Fingers(three);
    // The third finger begins again in the first of these frames, which records the start position
    // and pitch once more; the rest hold still.
    for (int i = 0; i < 8; ++i) Fingers({T(0, 400, 300, TouchPhase::Stationary), T(1, 500, 300, TouchPhase::Stationary),
                                         T(2, 600, 300, i == 0 ? TouchPhase::Began : TouchPhase::Stationary)});
    // Far down and far up the screen: the pitch stops at the buttons' limits.
    for (float y : {-20000.0f, 20000.0f}) {
        // Moving down raises the pitch and is stopped at 80, moving up is stopped at 1.
        Fingers({T(0, 400, 300, TouchPhase::Stationary), T(1, 500, 300, TouchPhase::Stationary), T(2, 600, y, TouchPhase::Moved)});
        float pitch = cam.Angles().x;
        EXPECT_GE(pitch, 1.0f - 1e-3f) << y;
        EXPECT_LE(pitch, 80.0f + 1e-3f) << y;
    }
    // The tilt gesture must leave the distance a usable number.
    EXPECT_TRUE(std::isfinite(cam.distance));
}

}  // namespace
