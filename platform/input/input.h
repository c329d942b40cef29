#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/vector.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase = TouchPhase::Began;
};

// Touches, mouse, keys and the accelerometer as the current frame sees them. What tests
// (or the platform layer) inject between frames takes effect when the next frame starts,
// so "down this frame" holds for exactly one frame.
//
// Keys go by their names: "A" to "Z", "Alpha0" to "Alpha9", "Return", "KeypadEnter",
// "Escape", "Space", "Backspace", "Tab", "LeftShift", "UpArrow", ... "None" is never held.
// Mouse buttons: 0 left, 1 right, 2 middle.
class Input {
public:
    static int touchCount();
    static const std::vector<Touch>& touches();
    static Touch GetTouch(int index);  // throws std::out_of_range

    static Vector2 mousePosition();
    static bool mousePresent();
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    static bool GetKey(std::string_view key);
    static bool GetKeyDown(std::string_view key);
    static bool GetKeyUp(std::string_view key);
    static bool anyKey();
    static bool anyKeyDown();
    // Characters typed this frame; "\b" is a backspace, "\n" the Return key.
    static const std::string& inputString();

    static Vector3 acceleration();

    // Injection (tests, platform layer).
    static void SetTouches(std::vector<Touch> touches);  // the list the next frames see, until changed
    static void SetMousePosition(Vector2 p);
    static void PressMouseButton(int button);
    static void ReleaseMouseButton(int button);
    static void PressKey(std::string_view key);
    static void ReleaseKey(std::string_view key);
    static void TypeText(std::string_view text);
    static void SetAcceleration(Vector3 a);

    // Starts a frame's view: applies what was injected. The frame loop runs it first in
    // EarlyUpdate; tools without a frame loop may call it by hand.
    static void BeginFrame();
    static void ResetForTests();
};

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The screen in pixels, origin at the lower left. The safe area is the part not covered
// by notches and rounded corners; it is the whole screen unless set.
class Screen {
public:
    static int width();
    static int height();
    static void SetSize(int width, int height);  // throws std::invalid_argument unless both > 0
    static ScreenRect safeArea();
    static void SetSafeArea(ScreenRect area);
    static float dpi();
    static void SetDpi(float dpi);
    static bool fullScreen();
    static void SetFullScreen(bool on);
    // Seconds of idle before the screen sleeps; -1 = never.
    static int sleepTimeout();
    static void SetSleepTimeout(int seconds);
    static void ResetForTests();  // 1920 x 1080, whole-screen safe area, 160 dpi
};

// The vibration motor; the stand-in only counts.
class Handheld {
public:
    static void Vibrate();
    static int vibrationCount();
    static void ResetForTests();
};
