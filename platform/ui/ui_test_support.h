#pragma once
// Tests that work panels as a person does: widgets made from JSON and a mouse click
// between two frames.
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/frame_loop.h"
#include "platform/input/input.h"
#include "platform/math/vector.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace UiTest {

// An object with a rectangle at that position and size, the extra components and children.
inline nlohmann::json Widget(const std::string& name, Vector2 pos, Vector2 size,
                             nlohmann::json extra = nlohmann::json::array(),
                             nlohmann::json children = nlohmann::json::array()) {
    nlohmann::json comps = {{{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}}};
    for (auto& c : extra) comps.push_back(c);
    return {{"name", name}, {"components", comps}, {"children", children}};
}

// A fresh 1920 x 1080 screen with no input and the widget types registered.
inline void FreshScreen() {
    Input::ResetForTests();
    Screen::ResetForTests();
    Screen::SetSize(1920, 1080);
    EventSystem::ResetForTests();
    RegisterUIComponents();
}

// Press and release of the left button at a screen point, one frame each.
inline void Click(Vector2 at, double frame = 0.02) {
    Input::SetMousePosition(at);
    Input::PressMouseButton(0);
    FrameLoop::Step(frame);
    Input::ReleaseMouseButton(0);
    FrameLoop::Step(frame);
}

}  // namespace UiTest
