/*
 * Checks input, screen and vibration through their public calls, with FrameLoop::Step standing for
 * one frame. Each input test injects first, steps, and then reads, since queued input shows up
 * only after a step. The state is static and shared, so the fixture resets it before each test.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
    }
};

TEST_F(InputTest, KeyAndButtonEdgesLastOneFrame) {
    Input::PressKey("R");
    Input::PressMouseButton(0);
    Input::SetMousePosition({10, 20});
    // The press is still queued; reading it here shows that injection alone doesn't change the key
    // state.
    EXPECT_FALSE(Input::GetKey("R"));  // not before the frame starts
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Input::GetKeyDown("R"));
    EXPECT_TRUE(Input::GetKey("R"));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(10, 20));
    FrameLoop::Step(0.02);
    // The second step has no new events: the down edge is gone while the key stays held.
    EXPECT_FALSE(Input::GetKeyDown("R"));
    EXPECT_TRUE(Input::GetKey("R"));
    EXPECT_TRUE(Input::GetMouseButton(0));
    Input::ReleaseKey("R");
    Input::ReleaseMouseButton(0);
    // Queued beside the releases so that the anyKey check below would fail if "None" were ever
    // counted as held.
    Input::PressKey("None");
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Input::GetKeyUp("R"));
    EXPECT_FALSE(Input::GetKey("R"));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::anyKey());
    FrameLoop::Step(0.02);
    EXPECT_FALSE(Input::GetKeyUp("R"));
}

TEST_F(InputTest, TouchesEndAndRest) {
    Input::SetTouches({{0, {100, 200}, {}, TouchPhase::Began}, {1, {300, 50}, {}, TouchPhase::Ended}});
    FrameLoop::Step(0.02);
    ASSERT_EQ(Input::touchCount(), 2);
    // An ended touch stays visible for one frame, so readers get the chance to see its last phase.
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Ended);
    EXPECT_THROW(Input::GetTouch(2), std::out_of_range);
    FrameLoop::Step(0.02);  // nothing new: the ended touch is gone, the other one rests
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 200));
}

TEST_F(InputTest, TypedTextAndScreen) {
    Input::TypeText("ab\n");
    FrameLoop::Step(0.02);
    EXPECT_EQ(Input::inputString(), "ab\n");
    FrameLoop::Step(0.02);
    // Text lasts a single frame and doesn't pile up: with nothing typed, the step leaves an empty
    // string.
    EXPECT_EQ(Input::inputString(), "");
    EXPECT_EQ(Screen::safeArea(), (ScreenRect{0, 0, 1920, 1080}));
    Screen::SetSize(1280, 720);
    Screen::SetSafeArea({40, 0, 1200, 720});
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::safeArea().x, 40);
    // Zero is refused as well as negative sizes.
    EXPECT_THROW(Screen::SetSize(0, 10), std::invalid_argument);
    // The fixture doesn't reset this counter, so the test does it itself before counting.
    Handheld::ResetForTests();
    Handheld::Vibrate();
    EXPECT_EQ(Handheld::vibrationCount(), 1);
}

}  // namespace
