#pragma once
// Shared pieces of the HUD windows: the hover tooltip, the movable window's title bar and the
// keep-in-screen rule. (The slot drag and drop is the items' `UIDragAndDropable`.)
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"

// 0.5 s after the pointer enters the element, a tooltip made from the template shows `text`.
class UIShowToolTip : public Component, public IPointerEnterHandler, public IPointerExitHandler {
public:
    UIShowToolTip() = default;
    explicit UIShowToolTip(const nlohmann::json& settings);
    std::string tooltipPrefab;  // the tooltip template's name
    std::string text;
    Handle<SceneObject> current;

    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void Update() override;
    void OnDisable() override { Remove(); }
    void OnDestroy() override { Remove(); }

private:
    void ShowNow();
    void Remove();
};

enum class CloseOption { DoNothing = 0, DeactivateWindow = 1, DestroyWindow = 2 };

// On the title bar of a HUD window: drags move the window, the close button closes it.
class UIWindow : public Component, public IBeginDragHandler, public IDragHandler {
public:
    UIWindow() = default;
    explicit UIWindow(const nlohmann::json& settings);
    CloseOption onClose = CloseOption::DeactivateWindow;
    Handle<SceneObject> window;
    bool PMWindow = false, pmSet = false;

    void Awake() override;
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData& e) override;
    void OnClose();
};

// Every frame the element is moved to lie inside the screen.
class UIKeepInScreen : public Component {
public:
    UIKeepInScreen() = default;
    explicit UIKeepInScreen(const nlohmann::json&) {}
    void Update() override;
};

void RegisterHudWindowComponents();
