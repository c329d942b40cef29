/*
 * Lays out UI rectangles and converts points between a rectangle's local frame and the screen.
 * Sizes and pivots are worked out on demand by recursing up through the parents, with nothing
 * cached, so a changed anchor or a resized screen shows in the next call. ToParent and FromParent
 * cross one level each: LocalToScreen climbs the chain with the first, ScreenToLocal descends it
 * with the second. The canvas scale comes in once, at the top of the chain, so the levels below
 * work in canvas units.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/math/mathf.h"
#include "platform/ui/event_system.h"

namespace {

// Gives the fallback unless the key holds an array of exactly two numbers. Callers pass the
// member's current value, so a missing or malformed entry keeps the default.
Vector2 ReadVec2(const nlohmann::json& j, std::string_view key, Vector2 fallback) {
    const auto* v = Json::Find(j, key);
    if (!v || !v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number()) return fallback;
    return {(*v)[0].get<float>(), (*v)[1].get<float>()};
}

float ZAngleRadians(const Transform& t) { return t.localEulerAngles().z * Mathf::Deg2Rad; }

}  // namespace

RectTransform::RectTransform(const nlohmann::json& j) {
    anchorMin_ = ReadVec2(j, "anchorMin", anchorMin_);
    anchorMax_ = ReadVec2(j, "anchorMax", anchorMax_);
    pivot_ = ReadVec2(j, "pivot", pivot_);
    anchoredPosition_ = ReadVec2(j, "anchoredPosition", anchoredPosition_);
    sizeDelta_ = ReadVec2(j, "sizeDelta", sizeDelta_);
}

// Asks the direct parent only, so a parent object without a rectangle ends the chain.
RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->sceneObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const { return sceneObject().GetComponentInParent<Canvas>(true); }

Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    // Each hit overwrites the one before on the way up, so the outermost canvas remains.
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->sceneObject().GetComponent<Canvas>()) found = c;
    return found;
}

Vector2 RectTransform::ParentSize() const {
    if (RectTransform* p = parentRect()) return p->size();
    if (Canvas* c = sceneObject().GetComponent<Canvas>()) return c->size();
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

Vector2 RectTransform::ParentMin() const {
    if (RectTransform* p = parentRect()) return p->rectMin();
    // The screen (or the canvas area) as a parent, centred on its own origin.
    return ParentSize() * -0.5f;
}

Vector2 RectTransform::size() const {
    // A root canvas always covers the screen.
    if (!parentRect())
        if (Canvas* c = sceneObject().GetComponent<Canvas>()) return c->size();
    // Anchors 0 to 1 on a 1920 wide parent with a delta of -100 give 1 * 1920 - 100 = 1820. With
    // equal anchors the delta is the whole size.
    return Vector2::Scale(anchorMax_ - anchorMin_, ParentSize()) + sizeDelta_;
}

// Solves the formula in size() for the delta: a width of 500 between anchors 0 and 0.5 on an 800
// wide parent needs 500 - 0.5 * 800 = 100.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float s) {
    Vector2 ps = ParentSize();
    if (axis == 0) {
        sizeDelta_.x = s - (anchorMax_.x - anchorMin_.x) * ps.x;
    } else {
        sizeDelta_.y = s - (anchorMax_.y - anchorMin_.y) * ps.y;
    }
}

Vector2 RectTransform::PivotInParent() const {
    if (!parentRect() && sceneObject().GetComponent<Canvas>()) return Vector2::zero;
    Vector2 pmin = ParentMin();
    Vector2 ps = ParentSize();
    Vector2 aMin = pmin + Vector2::Scale(ps, anchorMin_);
    Vector2 aMax = pmin + Vector2::Scale(ps, anchorMax_);
    // The pivot also picks the reference point between the anchors. With anchors (0,0) to (1,0),
    // pivot (0,0) and a centred 1920 x 1080 parent it is (-960,-540); an anchored position of
    // (50,10) moves that to (-910,-530).
    Vector2 anchorPivot = aMin + Vector2::Scale(aMax - aMin, pivot_);
    return anchorPivot + anchoredPosition_;
}

// Scales, then rotates, then shifts by the pivot; FromParent undoes these steps in reverse order,
// so the two must change together.
Vector2 RectTransform::ToParent(Vector2 local) const {
    Vector3 s = transform().localScale();
    Vector2 scaled{local.x * s.x, local.y * s.y};
    float a = ZAngleRadians(transform());
    float c = std::cos(a), sn = std::sin(a);
    Vector2 rotated{scaled.x * c - scaled.y * sn, scaled.x * sn + scaled.y * c};
    return PivotInParent() + rotated;
}

std::optional<Vector2> RectTransform::FromParent(Vector2 parentLocal) const {
    Vector2 d = parentLocal - PivotInParent();
    float a = ZAngleRadians(transform());
    float c = std::cos(a), sn = std::sin(a);
    Vector2 unrotated{d.x * c + d.y * sn, -d.x * sn + d.y * c};
    Vector3 s = transform().localScale();
    // A zero scale flattens the rectangle on that axis, so no single local point can be given
    // back.
    if (s.x == 0.0f || s.y == 0.0f) return std::nullopt;
    return Vector2{unrotated.x / s.x, unrotated.y / s.y};
}

namespace {
// The root's parent frame is the screen centred on the canvas, scaled by its factor.
float RootScale(const RectTransform& top) {
    if (Canvas* c = top.sceneObject().GetComponent<Canvas>()) return c->scaleFactor();
    if (Canvas* c = top.canvas()) return c->scaleFactor();
    return 1.0f;
}
Vector2 ScreenCentre() { return {Screen::width() * 0.5f, Screen::height() * 0.5f}; }
}  // namespace

Vector2 RectTransform::LocalToScreen(Vector2 local) const {
    const RectTransform* r = this;
    Vector2 p = local;
    while (true) {
        p = r->ToParent(p);
        RectTransform* parent = r->parentRect();
        if (!parent) break;
        r = parent;
    }
    // r is now the topmost rectangle, whose parent frame has its origin at the screen centre.
    return ScreenCentre() + p * RootScale(*r);
}

std::optional<Vector2> RectTransform::ScreenToLocal(Vector2 screen) const {
    std::vector<const RectTransform*> chain;
    for (const RectTransform* r = this; r; r = r->parentRect()) chain.push_back(r);
    float scale = RootScale(*chain.back());
    if (scale == 0.0f) return std::nullopt;
    Vector2 p = (screen - ScreenCentre()) / scale;
    // Runs from the top down, because FromParent needs the point in the parent's frame already.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto next = (*it)->FromParent(p);
        if (!next) return std::nullopt;
        p = *next;
    }
    return p;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    auto local = ScreenToLocal(screen);
    if (!local) return false;
    // Comparing in the local frame lets rotation and scale count without turning the rectangle.
    // Points on the edge are inside.
    Vector2 mn = rectMin(), mx = rectMax();
    return local->x >= mn.x && local->x <= mx.x && local->y >= mn.y && local->y <= mx.y;
}

void RectTransform::SetScreenPosition(Vector2 screen) {
    RectTransform* parent = parentRect();
    if (!parent) {
        float scale = RootScale(*this);
        if (scale != 0.0f) anchoredPosition_ += (screen - screenPosition()) / scale;
        return;
    }
    auto target = parent->ScreenToLocal(screen);
    if (!target) return;
    // Both points are in the parent's frame, so their difference is the shift needed, whatever the
    // anchors are.
    anchoredPosition_ += *target - PivotInParent();
}

ScreenRect RectTransform::screenRect() const {
    Vector2 mn = rectMin(), mx = rectMax();
    // All four corners are needed: once rotated, any of them can be the outermost on an axis.
    Vector2 corners[4] = {LocalToScreen(mn), LocalToScreen({mn.x, mx.y}), LocalToScreen(mx), LocalToScreen({mx.x, mn.y})};
    Vector2 lo = corners[0], hi = corners[0];
    for (auto& c : corners) {
        lo = Vector2::Min(lo, c);
        hi = Vector2::Max(hi, c);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// ---- Canvas ----

Canvas::Canvas(const nlohmann::json& j) { sortingOrder_ = Json::GetInt(j, "sortingOrder", 0); }

void Canvas::Awake() { EventSystem::EnsureRunning(); }

bool Canvas::isRootCanvas() const {
    Transform* p = transform().parent();
    return !p || !p->sceneObject().GetComponentInParent<Canvas>(true);
}

float Canvas::scaleFactor() const {
    // A nested canvas takes its factor from the one above, so a scaler on it has no effect. Not
    // being the root also means that a parent exists.
    if (!isRootCanvas()) {
        if (Canvas* up = transform().parent()->sceneObject().GetComponentInParent<Canvas>(true)) return up->scaleFactor();
    }
    if (auto* s = GetComponent<CanvasScaler>()) return s->ComputeScaleFactor();
    return 1.0f;
}

Vector2 Canvas::size() const {
    float f = scaleFactor();
    // Keeps a zero or negative factor from dividing by zero or giving a negative size.
    if (f <= 0.0f) f = 1.0f;
    return {Screen::width() / f, Screen::height() / f};
}

CanvasScaler::CanvasScaler(const nlohmann::json& j) {
    std::string mode = Json::GetString(j, "uiScaleMode", "ConstantPixelSize");
    uiScaleMode = mode == "ScaleWithScreenSize" ? ScaleMode::ScaleWithScreenSize : ScaleMode::ConstantPixelSize;
    scaleFactor = Json::GetFloat(j, "scaleFactor", 1.0f);
    referenceResolution = ReadVec2(j, "referenceResolution", referenceResolution);
    matchWidthOrHeight = Json::GetFloat(j, "matchWidthOrHeight", 0.0f);
}

float CanvasScaler::ComputeScaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    // Logarithmic blend between the width and the height ratio.
    float lw = std::log2(Screen::width() / referenceResolution.x);
    float lh = std::log2(Screen::height() / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    return std::pow(2.0f, lw + (lh - lw) * m);
}
