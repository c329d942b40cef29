#pragma once
// Tests that work the client as a person does: taps at the middle of a shown widget's rectangle
// and typed text, between real frames. Header-only, for tests.
#include <gtest/gtest.h>

#include <string>

#include "client/entry/client_web.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace ClientTest {

// An object shown on the screen by name, or by a name and a path below it ("Channel_2/Button").
inline SceneObject* Shown(const std::string& name) {
    const std::size_t slash = name.find('/');
    SceneObject* o = Scene::Find(name.substr(0, slash));
    if (!o || slash == std::string::npos) return o;
    Transform* t = o->transform().Find(name.substr(slash + 1));
    return t && t->sceneObject().activeInHierarchy() ? &t->sceneObject() : nullptr;
}

inline bool IsShown(const std::string& name) { return Shown(name) != nullptr; }

inline std::string TextIn(const std::string& name) { return TextOf(Shown(name)); }

inline bool Usable(const std::string& name) {
    SceneObject* o = Shown(name);
    auto* s = o ? o->GetComponent<Selectable>() : nullptr;
    return s && s->IsInteractable();
}

// Press in one frame, release in the next.
inline void Tap(const std::string& name) {
    SceneObject* o = Shown(name);
    ASSERT_NE(o, nullptr) << name << " is not shown (scene " << Scene::activeSceneName() << ")";
    auto* rt = o->GetComponent<RectTransform>();
    ASSERT_NE(rt, nullptr) << name;
    ScreenRect r = rt->screenRect();
    Input::SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
}

// Taps the field, wipes what it holds with backspaces and types the text.
inline void TypeInto(const std::string& name, const std::string& text) {
    Tap(name);
    Input::TypeText(std::string(TextIn(name).size(), '\b'));
    FrameLoop::RunFrame();
    Input::TypeText(text);
    FrameLoop::RunFrame();
}

}  // namespace ClientTest
