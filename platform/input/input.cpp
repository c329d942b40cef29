/*
 * Keeps the input, screen and vibration state behind the static classes, in function-local statics
 * and one counter. Keys, buttons, typed text and touches are queued by the injecting calls and
 * become visible when BeginFrame applies them; mouse position and acceleration are written
 * straight into the visible state. The queuing calls and SetMousePosition make sure a frame hook
 * is registered, and that hook runs BeginFrame early in the frame. The getters read what the last
 * BeginFrame left. Screen and vibration calls take effect at once and need no hook.
 */
#include "platform/input/input.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "platform/engine/frame_loop.h"

namespace {

struct InputState {
    std::vector<Touch> touches, pendingTouches;
    bool touchesPending = false;
    Vector2 mouse;
    bool mouseSeen = false;
    std::set<int> buttonsHeld, buttonsDown, buttonsUp;
    // The transparent std::less<> lets the getters look up a string_view without building a
    // std::string.
    std::set<std::string, std::less<>> keysHeld, keysDown, keysUp;
    std::vector<std::pair<std::string, bool>> pendingKeys;  // name, pressed
    std::vector<std::pair<int, bool>> pendingButtons;
    std::string typed, pendingTyped;
    Vector3 acceleration{0.0f, 0.0f, -1.0f};  // lying flat, face up
    // Tracks whether the hook still exists without keeping it alive; the hook's lambda owns the
    // int.
    std::weak_ptr<int> hookAlive;
};

// Built on first use, so it is ready even when called during static initialisation elsewhere.
InputState& S() {
    static InputState s;
    return s;
}

// Registers the hook once. The lambda holds the shared int, so the weak pointer expires when the
// frame loop drops the hook, and the next injection registers a new one.
void EnsureHook() {
    if (!S().hookAlive.expired()) return;
    auto alive = std::make_shared<int>(0);
    S().hookAlive = alive;
    // Before everything else of the frame reads input.
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [alive] { Input::BeginFrame(); }, -1000);
}

}  // namespace

int Input::touchCount() { return static_cast<int>(S().touches.size()); }
const std::vector<Touch>& Input::touches() { return S().touches; }
Touch Input::GetTouch(int index) {
    if (index < 0 || index >= touchCount()) throw std::out_of_range("Input::GetTouch: no touch " + std::to_string(index));
    return S().touches[static_cast<std::size_t>(index)];
}

Vector2 Input::mousePosition() { return S().mouse; }
bool Input::mousePresent() { return S().mouseSeen; }
bool Input::GetMouseButton(int b) { return S().buttonsHeld.count(b) > 0; }
bool Input::GetMouseButtonDown(int b) { return S().buttonsDown.count(b) > 0; }
bool Input::GetMouseButtonUp(int b) { return S().buttonsUp.count(b) > 0; }

bool Input::GetKey(std::string_view k) { return S().keysHeld.find(k) != S().keysHeld.end(); }
bool Input::GetKeyDown(std::string_view k) { return S().keysDown.find(k) != S().keysDown.end(); }
bool Input::GetKeyUp(std::string_view k) { return S().keysUp.find(k) != S().keysUp.end(); }
bool Input::anyKey() { return !S().keysHeld.empty() || !S().buttonsHeld.empty(); }
bool Input::anyKeyDown() { return !S().keysDown.empty() || !S().buttonsDown.empty(); }
const std::string& Input::inputString() { return S().typed; }
Vector3 Input::acceleration() { return S().acceleration; }

void Input::SetTouches(std::vector<Touch> touches) {
    // Replaces the whole list: of two calls before a frame, the last wins. The flag is separate so
    // that an empty list still counts as news and clears the touches.
    S().pendingTouches = std::move(touches);
    S().touchesPending = true;
    EnsureHook();
}

void Input::SetMousePosition(Vector2 p) {
    S().mouse = p;
    S().mouseSeen = true;
    EnsureHook();
}

void Input::PressMouseButton(int b) {
    S().pendingButtons.emplace_back(b, true);
    S().mouseSeen = true;
    EnsureHook();
}

void Input::ReleaseMouseButton(int b) {
    S().pendingButtons.emplace_back(b, false);
    EnsureHook();
}

void Input::PressKey(std::string_view k) {
    // Dropped here so that "None" can't make anyKey true; releasing it needs no check, since it is
    // never in the held set.
    if (k == "None") return;
    S().pendingKeys.emplace_back(std::string(k), true);
    EnsureHook();
}

void Input::ReleaseKey(std::string_view k) {
    S().pendingKeys.emplace_back(std::string(k), false);
    EnsureHook();
}

void Input::TypeText(std::string_view text) {
    S().pendingTyped += text;
    EnsureHook();
}

void Input::SetAcceleration(Vector3 a) { S().acceleration = a; }

// The edge sets are emptied first, then the queues are replayed in order. A press and release of
// "R" queued within one frame sets both down and up and leaves it not held, so a quick tap is not
// lost.
void Input::BeginFrame() {
    InputState& s = S();
    s.keysDown.clear();
    s.keysUp.clear();
    s.buttonsDown.clear();
    s.buttonsUp.clear();
    for (auto& [key, pressed] : s.pendingKeys) {
        if (pressed) {
            // Only a real change gives an edge: pressing a held key again adds no second down, and
            // releasing one that isn't held adds no up.
            if (s.keysHeld.insert(key).second) s.keysDown.insert(key);
        } else if (s.keysHeld.erase(key) > 0) {
            s.keysUp.insert(key);
        }
    }
    s.pendingKeys.clear();
    for (auto& [b, pressed] : s.pendingButtons) {
        if (pressed) {
            if (s.buttonsHeld.insert(b).second) s.buttonsDown.insert(b);
        } else if (s.buttonsHeld.erase(b) > 0) {
            s.buttonsUp.insert(b);
        }
    }
    s.pendingButtons.clear();
    s.typed = std::move(s.pendingTyped);
    // A moved-from string has unspecified content, so it is cleared explicitly; otherwise old text
    // could show up again.
    s.pendingTyped.clear();
    if (s.touchesPending) {
        s.touches = std::move(s.pendingTouches);
        s.pendingTouches.clear();
        s.touchesPending = false;
    } else {
        // A touch that ended or was cancelled is gone the frame after; the others rest.
        std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
        for (auto& t : s.touches) {
            t.phase = TouchPhase::Stationary;
            t.deltaPosition = Vector2::zero;
        }
    }
}

void Input::ResetForTests() {
    // The marker must outlive the reset. Without it a second hook could be added beside a living
    // one, and its BeginFrame would wipe the down and up sets in the same frame.
    auto alive = S().hookAlive;
    S() = InputState{};
    S().hookAlive = alive;
}

// ---- screen ----

namespace {
struct ScreenState {
    int width = 1920, height = 1080;
    bool safeSet = false;
    ScreenRect safe;
    float dpi = 160.0f;
    bool fullScreen = true;
    int sleepTimeout = -2;  // the system's setting
};
ScreenState& Scr() {
    static ScreenState s;
    return s;
}
int vibrations = 0;
}  // namespace

int Screen::width() { return Scr().width; }
int Screen::height() { return Scr().height; }
void Screen::SetSize(int w, int h) {
    // Checked before either field is written, so a refused size leaves the old one intact.
    if (w <= 0 || h <= 0) throw std::invalid_argument("Screen::SetSize: sizes must be positive");
    Scr().width = w;
    Scr().height = h;
}
ScreenRect Screen::safeArea() {
    // Until an area is set, the result follows the current size; afterwards SetSize no longer
    // changes it.
    if (Scr().safeSet) return Scr().safe;
    return {0, 0, static_cast<float>(Scr().width), static_cast<float>(Scr().height)};
}
void Screen::SetSafeArea(ScreenRect area) {
    Scr().safe = area;
    Scr().safeSet = true;
}
float Screen::dpi() { return Scr().dpi; }
void Screen::SetDpi(float dpi) { Scr().dpi = dpi; }
bool Screen::fullScreen() { return Scr().fullScreen; }
void Screen::SetFullScreen(bool on) { Scr().fullScreen = on; }
int Screen::sleepTimeout() { return Scr().sleepTimeout; }
void Screen::SetSleepTimeout(int s) { Scr().sleepTimeout = s; }
void Screen::ResetForTests() { Scr() = ScreenState{}; }

void Handheld::Vibrate() { ++vibrations; }
int Handheld::vibrationCount() { return vibrations; }
void Handheld::ResetForTests() { vibrations = 0; }
