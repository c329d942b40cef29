#include "platform/ui/event_system.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {

struct PointerState {
    Vector2 position;
    bool placed = false;
    std::vector<Handle<SceneObject>> hovered;  // hit object first, then its ancestors
    Handle<Graphic> hit;
    bool pressed = false;
    Vector2 pressPosition;
    Handle<SceneObject> press;
    Handle<SceneObject> drag;
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
};

struct SystemState {
    std::map<int, PointerState> pointers;
    Handle<SceneObject> selected;
    float dragThreshold = EventSystem::kDefaultDragThreshold;
    std::weak_ptr<int> hookAlive;
};

SystemState& S() {
    static SystemState s;
    return s;
}

template <class I> SceneObject* FindHandler(SceneObject* start) {
    for (Transform* t = start ? &start->transform() : nullptr; t; t = t->parent()) {
        SceneObject& o = t->sceneObject();
        for (Component* c : o.components())
            if (c->isActiveAndEnabled() && !c->IsDestroyRequested() && dynamic_cast<I*>(c)) return &o;
    }
    return nullptr;
}

template <class I, class F> void Execute(SceneObject* o, F&& f) {
    if (!o) return;
    std::vector<I*> handlers;
    for (Component* c : o->components())
        if (c->isActiveAndEnabled() && !c->IsDestroyRequested())
            if (auto* i = dynamic_cast<I*>(c)) handlers.push_back(i);
    for (I* h : handlers) f(*h);
}

// Draw order: root canvases by sorting order, then by creation; inside one canvas the
// hierarchy depth-first in sibling order, a parent before its children.
struct DrawKey {
    int sortingOrder = 0;
    std::uint64_t canvasId = 0;
    std::vector<int> path;
    bool operator<(const DrawKey& o) const {
        if (sortingOrder != o.sortingOrder) return sortingOrder < o.sortingOrder;
        if (canvasId != o.canvasId) return canvasId < o.canvasId;
        return path < o.path;
    }
};

bool KeyOf(Graphic& g, DrawKey& key) {
    RectTransform* rect = g.rectTransform();
    if (!rect) return false;
    Canvas* root = rect->rootCanvas();
    if (!root || !root->isActiveAndEnabled()) return false;
    key.sortingOrder = root->sortingOrder();
    key.canvasId = root->GetInstanceID();
    for (Transform* t = &g.transform(); t && &t->sceneObject() != &root->sceneObject(); t = t->parent())
        key.path.push_back(t->GetSiblingIndex());
    std::reverse(key.path.begin(), key.path.end());
    return true;
}

PointerEventData MakeData(int id, const PointerState& p) {
    PointerEventData e;
    e.pointerId = id;
    e.position = p.position;
    e.pressPosition = p.pressPosition;
    e.dragging = p.dragging;
    e.clickCount = p.clickCount;
    e.pointerEnter = p.hovered.empty() ? nullptr : p.hovered.front().Get();
    e.pointerPress = p.press.Get();
    e.pointerDrag = p.drag.Get();
    e.raycastTarget = p.hit.Get();
    return e;
}

void UpdateHover(int id, PointerState& p, const std::vector<Handle<SceneObject>>& now) {
    PointerEventData e = MakeData(id, p);
    auto contains = [](const std::vector<Handle<SceneObject>>& v, const Handle<SceneObject>& h) {
        return std::find(v.begin(), v.end(), h) != v.end();
    };
    std::vector<Handle<SceneObject>> old = p.hovered;
    p.hovered = now;
    for (auto& h : old)
        if (!contains(now, h)) Execute<IPointerExitHandler>(h.Get(), [&](auto& i) { i.OnPointerExit(e); });
    for (auto it = now.rbegin(); it != now.rend(); ++it)
        if (!contains(old, *it)) Execute<IPointerEnterHandler>(it->Get(), [&](auto& i) { i.OnPointerEnter(e); });
}

}  // namespace

void EventSystem::EnsureRunning() {
    if (!S().hookAlive.expired()) return;
    auto alive = std::make_shared<int>(0);
    S().hookAlive = alive;
    // Right after Input::BeginFrame (order -1000), before network and behaviours.
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [alive] { EventSystem::ProcessFrame(); }, -900);
}

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 point) {
    std::vector<std::pair<DrawKey, Graphic*>> hits;
    for (Graphic* g : Scene::FindComponents<Graphic>()) {
        if (!g->raycastTarget() || !g->isActiveAndEnabled()) continue;
        DrawKey key;
        if (!KeyOf(*g, key)) continue;
        if (!g->rectTransform()->ContainsScreenPoint(point)) continue;
        hits.emplace_back(std::move(key), g);
    }
    std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return b.first < a.first; });
    std::vector<Graphic*> out;
    for (auto& [k, g] : hits) out.push_back(g);
    return out;
}

Graphic* EventSystem::RaycastTopmost(Vector2 point) {
    auto all = RaycastAll(point);
    return all.empty() ? nullptr : all.front();
}

bool EventSystem::IsPointerOverGameObject(int pointerId) {
    auto it = S().pointers.find(pointerId);
    return it != S().pointers.end() && it->second.placed && RaycastTopmost(it->second.position) != nullptr;
}

bool EventSystem::IsPointerOverGameObject() {
    for (auto& [id, p] : S().pointers)
        if (IsPointerOverGameObject(id)) return true;
    return false;
}

SceneObject* EventSystem::currentSelectedGameObject() { return S().selected.Get(); }

void EventSystem::SetSelectedGameObject(SceneObject* object) {
    Handle<SceneObject> next(object);
    if (next == S().selected) return;
    SceneObject* old = S().selected.Get();
    S().selected = next;
    Execute<IDeselectHandler>(old, [](auto& i) { i.OnDeselect(); });
    Execute<ISelectHandler>(object, [](auto& i) { i.OnSelect(); });
}

bool EventSystem::AnyInputFieldFocused() {
    for (InputField* f : Scene::FindComponents<InputField>())
        if (f->isFocused()) return true;
    return false;
}

float EventSystem::dragThreshold() { return S().dragThreshold; }
void EventSystem::SetDragThreshold(float px) { S().dragThreshold = px; }

void EventSystem::PointerMove(int id, Vector2 point) {
    PointerState& p = S().pointers[id];
    Vector2 delta = p.placed ? point - p.position : Vector2::zero;
    p.position = point;
    p.placed = true;
    Graphic* hit = RaycastTopmost(point);
    p.hit = Handle<Graphic>(hit);
    std::vector<Handle<SceneObject>> chain;
    for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) chain.emplace_back(&t->sceneObject());
    UpdateHover(id, p, chain);
    if (!p.pressed) return;

    bool began = false;
    if (!p.dragging && p.drag && (point - p.pressPosition).magnitude() >= S().dragThreshold) {
        p.dragging = true;
        p.eligibleForClick = false;
        began = true;
        PointerEventData e = MakeData(id, p);
        e.delta = delta;
        Execute<IBeginDragHandler>(p.drag.Get(), [&](auto& i) { i.OnBeginDrag(e); });
    }
    if (p.dragging && (began || delta != Vector2::zero)) {
        PointerEventData e = MakeData(id, p);
        e.delta = delta;
        Execute<IDragHandler>(p.drag.Get(), [&](auto& i) { i.OnDrag(e); });
    }
}

void EventSystem::PointerDown(int id, Vector2 point) {
    PointerState& p = S().pointers[id];
    if (!p.placed || p.position != point) PointerMove(id, point);
    if (p.pressed) return;
    SceneObject* hit = p.hovered.empty() ? nullptr : p.hovered.front().Get();

    // Pressing selects the nearest interactable widget, or clears the selection.
    SceneObject* selectable = nullptr;
    for (Transform* t = hit ? &hit->transform() : nullptr; t && !selectable; t = t->parent())
        for (Selectable* s : t->sceneObject().GetComponents<Selectable>())
            if (s->IsInteractable()) selectable = &t->sceneObject();
    SetSelectedGameObject(selectable);

    p.pressed = true;
    p.pressPosition = point;
    p.eligibleForClick = true;
    p.dragging = false;
    SceneObject* down = FindHandler<IPointerDownHandler>(hit);
    p.press = Handle<SceneObject>(down ? down : FindHandler<IPointerClickHandler>(hit));
    p.drag = Handle<SceneObject>(FindHandler<IDragHandler>(hit));
    PointerEventData e = MakeData(id, p);
    Execute<IPointerDownHandler>(down, [&](auto& i) { i.OnPointerDown(e); });
}

void EventSystem::PointerUp(int id, Vector2 point) {
    PointerState& p = S().pointers[id];
    if (!p.placed || p.position != point) PointerMove(id, point);
    if (!p.pressed) return;
    SceneObject* hit = p.hovered.empty() ? nullptr : p.hovered.front().Get();
    PointerEventData e = MakeData(id, p);
    Execute<IPointerUpHandler>(p.press.Get(), [&](auto& i) { i.OnPointerUp(e); });

    SceneObject* clickHere = FindHandler<IPointerClickHandler>(hit);
    if (p.eligibleForClick && clickHere && p.press.Get() == clickHere) {
        ++p.clickCount;
        e.clickCount = p.clickCount;
        Execute<IPointerClickHandler>(clickHere, [&](auto& i) { i.OnPointerClick(e); });
    }
    if (p.dragging) {
        Execute<IDropHandler>(FindHandler<IDropHandler>(hit), [&](auto& i) { i.OnDrop(e); });
        Execute<IEndDragHandler>(p.drag.Get(), [&](auto& i) { i.OnEndDrag(e); });
    }
    p.pressed = false;
    p.dragging = false;
    p.eligibleForClick = false;
    p.press.Reset();
    p.drag.Reset();
}

void EventSystem::PointerGone(int id) {
    auto it = S().pointers.find(id);
    if (it == S().pointers.end()) return;
    PointerState& p = it->second;
    if (p.dragging) {
        PointerEventData e = MakeData(id, p);
        Execute<IEndDragHandler>(p.drag.Get(), [&](auto& i) { i.OnEndDrag(e); });
    }
    UpdateHover(id, p, {});
    S().pointers.erase(id);
}

void EventSystem::ProcessFrame() {
    if (Input::mousePresent()) {
        Vector2 m = Input::mousePosition();
        PointerMove(-1, m);
        if (Input::GetMouseButtonDown(0)) PointerDown(-1, m);
        if (Input::GetMouseButtonUp(0)) PointerUp(-1, m);
    }
    std::set<int> live;
    for (const Touch& t : Input::touches()) {
        live.insert(t.fingerId);
        switch (t.phase) {
            case TouchPhase::Began:
                PointerDown(t.fingerId, t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                PointerMove(t.fingerId, t.position);
                break;
            case TouchPhase::Ended:
                PointerUp(t.fingerId, t.position);
                PointerGone(t.fingerId);
                break;
            case TouchPhase::Canceled:
                PointerGone(t.fingerId);
                break;
        }
    }
    std::vector<int> gone;
    for (auto& [id, p] : S().pointers)
        if (id >= 0 && !live.count(id)) gone.push_back(id);
    for (int id : gone) PointerGone(id);

    if (SceneObject* sel = S().selected.Get())
        for (InputField* f : sel->GetComponents<InputField>())
            if (f->isFocused())
                f->ProcessTyped(Input::inputString(), Input::GetKeyDown("Return") || Input::GetKeyDown("KeypadEnter"));
}

void EventSystem::ResetForTests() {
    auto alive = S().hookAlive;
    S() = SystemState{};
    S().hookAlive = alive;
}
