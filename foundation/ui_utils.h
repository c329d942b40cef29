#pragma once
#include <string_view>

class Component;
class SceneObject;
class Transform;

// Helpers that many panels share.
class UIUtils {
public:
    // Makes parent hold `amount` children: copies of the template are added
    // (keeping their local layout) while there are fewer; then every child
    // from the last down to index `amount` whose name lacks "Gold" is
    // destroyed at the end of the frame. A negative amount counts as 0.
    static void BalancePrefabs(const SceneObject& prefab, int amount, Transform& parent);
    // The same with an object template by name.
    static void BalancePrefabs(std::string_view templateName, int amount, Transform& parent);
    // True while an active text input field has the input focus; controls
    // ignore key presses then.
    static bool AnyInputActive();
    // Clears the UI selection unless mouse button 0, 1 or 2 is held.
    static void DeselectCarefully();
};

// A scene reference written in a component's settings: a path below the
// component's object ("Panel/Text"), else the first object of that name in
// the scene, inactive ones included; nullptr when none.
SceneObject* FindSceneReference(const Component& owner, std::string_view pathOrName);
