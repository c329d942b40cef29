#include "foundation/ui_utils.h"

#include <algorithm>

#include "foundation/extensions.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace {
template <class MakeCopy>
void Balance(int amount, Transform& parent, MakeCopy&& makeCopy) {
    amount = std::max(0, amount);
    while (parent.childCount() < amount) makeCopy();
    for (int i = parent.childCount() - 1; i >= amount; --i) {
        SceneObject& child = parent.GetChild(i).sceneObject();
        if (child.name().find("Gold") == std::string::npos) Scene::Destroy(child);
    }
}
}  // namespace

void UIUtils::BalancePrefabs(const SceneObject& prefab, int amount, Transform& parent) {
    Balance(amount, parent, [&] { Scene::Instantiate(prefab, &parent); });
}

void UIUtils::BalancePrefabs(std::string_view templateName, int amount, Transform& parent) {
    Balance(amount, parent, [&] { Scene::Instantiate(templateName, &parent); });
}

bool UIUtils::AnyInputActive() {
    for (InputField* f : Scene::FindComponents<InputField>())
        if (f->isActiveAndEnabled() && f->isFocused()) return true;
    return false;
}

void UIUtils::DeselectCarefully() {
    if (Input::GetMouseButton(0) || Input::GetMouseButton(1) || Input::GetMouseButton(2)) return;
    EventSystem::SetSelectedGameObject(nullptr);
}

SceneObject* FindSceneReference(const Component& owner, std::string_view pathOrName) {
    if (pathOrName.empty()) return nullptr;
    if (Transform* t = owner.transform().Find(pathOrName)) return &t->sceneObject();
    for (SceneObject* root : Scene::RootObjects())
        if (SceneObject* found = Extensions::FindRecursively(*root, pathOrName)) return found;
    return nullptr;
}
