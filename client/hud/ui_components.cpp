/*
 * Drives the HUD's hover tooltips, window title bars and the rule that holds an element on screen.
 * Pointer events start or cancel a delayed tooltip, whose text is then refreshed each frame. Drags
 * and the close button act on the title bar's parent object, after the registered window receivers
 * have been called. Tooltip and window are kept as handles and tested at each use, so an empty
 * handle ends the call quietly.
 */
#include "client/hud/ui_components.h"

#include <algorithm>

#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace {
// Calls the operation of that name on the window's receivers ("SceneObject" hooks that check
// the window they get); a name that no receiver has is ignored.
void CallOnWindow(SceneObject& w, const std::string& name) {
    // The list is copied first, so a receiver that changes the registered hooks cannot disturb the
    // loop. The look-up goes by prefix, hence the full comparison: a hook "OnWindowCloseAll" must
    // not run for "OnWindowClose".
    for (const Utils::HookMethod& m : std::vector<Utils::HookMethod>(Utils::GetMethodsByPrefix("SceneObject", name))) {
        if (m.name != name) continue;
        Utils::HookArgs none;
        // The any holds a SceneObject*, so a receiver has to cast to exactly that type.
        m.fn(std::any(&w), none);
    }
}
}  // namespace

UIShowToolTip::UIShowToolTip(const nlohmann::json& j)
    : tooltipPrefab(Json::GetString(j, "tooltipPrefab")), text(Json::GetString(j, "text")) {}

// The timer has a name so that Remove can cancel it: a pointer that leaves within 0.5 s shows
// nothing.
void UIShowToolTip::OnPointerEnter(PointerEventData&) { After(0.5f, [this] { ShowNow(); }, "ShowToolTip"); }

void UIShowToolTip::OnPointerExit(PointerEventData&) { Remove(); }

void UIShowToolTip::ShowNow() {
    if (current || tooltipPrefab.empty() || !Scene::TemplateExists(tooltipPrefab)) return;
    Transform& root = transform().root();
    SceneObject& tip = Scene::Instantiate(tooltipPrefab, &root);
    tip.transform().SetAsLastSibling();
    if (auto* rt = tip.GetComponent<RectTransform>())
        if (auto* mine = GetComponent<RectTransform>()) rt->SetScreenPosition(mine->screenPosition());
    current = &tip;
}

// Copies the text each frame, so a change of `text` reaches a tip already on screen. The text
// component is sought on the tip, then on its direct children, no deeper.
void UIShowToolTip::Update() {
    SceneObject* tip = current.Get();
    if (!tip) return;
    UIText* t = tip->GetComponent<UIText>();
    if (!t)
        for (Transform* c : tip->transform().children())
            if ((t = c->sceneObject().GetComponent<UIText>())) break;
    if (t && t->text() != text) t->SetText(text);
}

// Cancels a tip still waiting and destroys one already shown; both cases are needed because the
// pointer may leave at either stage.
void UIShowToolTip::Remove() {
    Cancel("ShowToolTip");
    if (SceneObject* tip = current.Get()) Scene::Destroy(*tip);
    current.Reset();
}

// A missing setting gives 1, DeactivateWindow; values outside the enum are clamped, so 5 becomes
// DestroyWindow and -1 DoNothing.
UIWindow::UIWindow(const nlohmann::json& j)
    : onClose(static_cast<CloseOption>(std::clamp(Json::GetInt(j, "onClose", 1), 0, 2))),
      PMWindow(Json::GetBool(j, "PMWindow", false)) {}

void UIWindow::Awake() {
    if (Transform* parent = transform().parent()) window = &parent->sceneObject();
}

void UIWindow::OnDrag(PointerEventData& e) {
    SceneObject* w = window.Get();
    if (!w) return;
    if (PMWindow && !pmSet) {
        // A private-message window leaves its container on its first drag.
        Transform* up = w->transform().parent();
        // In Root/A/B/Window the window moves under Root, in A/B/Window under A, and in B/Window
        // it stays.
        Transform* twoUp = up ? up->parent() : nullptr;
        if (twoUp && twoUp->parent()) w->transform().SetParent(twoUp->parent());
        else if (twoUp) w->transform().SetParent(twoUp);
        pmSet = true;
    }
    CallOnWindow(*w, "OnWindowDrag");
    if (auto* rt = w->GetComponent<RectTransform>()) rt->SetScreenPosition(rt->screenPosition() + e.delta);
}

void UIWindow::OnClose() {
    SceneObject* w = window.Get();
    if (!w) return;
    // Receivers run before the window is deactivated or destroyed, while it can still be used.
    CallOnWindow(*w, "OnWindowClose");
    if (onClose == CloseOption::DeactivateWindow) w->SetActive(false);
    else if (onClose == CloseOption::DestroyWindow) Scene::Destroy(*w);
}

void UIKeepInScreen::Update() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    const ScreenRect r = rt->screenRect();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow;
    // an element wider than the screen lands at 0. On a 1920 wide screen, a 300 wide element at
    // 1700 goes to 1620.
    const float x = std::clamp(r.x, 0.0f, std::max(0.0f, w - r.width));
    const float y = std::clamp(r.y, 0.0f, std::max(0.0f, h - r.height));
    // Applied as a shift, here -80, because the element's position need not be the corner of its
    // rectangle.
    if (x != r.x || y != r.y) rt->SetScreenPosition(rt->screenPosition() + Vector2{x - r.x, y - r.y});
}

void RegisterHudWindowComponents() {
    if (!Scene::IsRegistered("UIShowToolTip")) Scene::RegisterComponent<UIShowToolTip>("UIShowToolTip");
    if (!Scene::IsRegistered("UIWindow")) Scene::RegisterComponent<UIWindow>("UIWindow");
    if (!Scene::IsRegistered("UIKeepInScreen")) Scene::RegisterComponent<UIKeepInScreen>("UIKeepInScreen");
}
