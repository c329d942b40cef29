#pragma once
// The community chat's panels wire their buttons by name when they start.
#include "foundation/extensions.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/widgets.h"

namespace ZunChatButtons {

// A press of the button named `name` below the component runs fn(component) while the
// component lives; nothing when there is no such button.
template <class C, class Fn> void OnPress(C& c, const char* name, Fn fn) {
    SceneObject* o = Extensions::FindRecursively(c.sceneObject(), name);
    Button* b = o ? o->template GetComponent<Button>() : nullptr;
    if (!b) return;
    Handle<C> self(&c);
    b->onClick.AddListener([self, fn] {
        if (C* live = self.Get()) fn(*live);
    });
}

}  // namespace ZunChatButtons
