#pragma once
// Scene references of the HUD components: a path under the component's object or an object name
// anywhere in the scene, resolved on first use and kept while the object lives.
#include <string>

#include "foundation/ui_utils.h"
#include "platform/engine/scene_object.h"

namespace HudRefs {

inline SceneObject* Object(const Component& owner, Handle<SceneObject>& cached, const std::string& path) {
    if (!cached && !path.empty()) cached = FindSceneReference(owner, path);
    return cached.Get();
}

template <class T> T* Get(const Component& owner, Handle<SceneObject>& cached, const std::string& path) {
    SceneObject* o = Object(owner, cached, path);
    return o ? o->GetComponent<T>() : nullptr;
}

inline void Show(SceneObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}

}  // namespace HudRefs
