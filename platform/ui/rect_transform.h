#pragma once
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "platform/engine/scene_object.h"
#include "platform/input/input.h"
#include "platform/math/vector.h"

class Canvas;

// The rectangle of a UI object, laid out in its parent's rectangle by anchors, pivot,
// anchored position and size delta; scale and rotation (about the screen axis) come from
// the object's Transform, sibling order from the hierarchy. Units are canvas units: screen
// pixels divided by the canvas's scale factor. Screen points have their origin at the lower
// left of the screen.
class RectTransform : public Component {
public:
    RectTransform() = default;
    explicit RectTransform(const nlohmann::json& settings);

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
    void SetAnchors(Vector2 min, Vector2 max) { anchorMin_ = min; anchorMax_ = max; }
    void SetPivot(Vector2 v) { pivot_ = v; }
    void SetAnchoredPosition(Vector2 v) { anchoredPosition_ = v; }
    void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }
    // The rectangle's own size (anchor spread over the parent plus the size delta).
    Vector2 size() const;
    float width() const { return size().x; }
    float height() const { return size().y; }
    // Changes the size delta so that the size on that axis (0 = x, 1 = y) becomes `size`.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // The nearest ancestor rectangle; nullptr at the top of a UI tree.
    RectTransform* parentRect() const;
    // The nearest Canvas on this object or above; nullptr when the tree has none.
    Canvas* canvas() const;
    Canvas* rootCanvas() const;

    // Own local frame: origin at the pivot, in own units.
    Vector2 LocalToScreen(Vector2 local) const;
    std::optional<Vector2> ScreenToLocal(Vector2 screen) const;
    bool ContainsScreenPoint(Vector2 screen) const;
    // Corners of the rectangle in own local units.
    Vector2 rectMin() const { return Vector2::Scale(-size(), pivot_); }
    Vector2 rectMax() const { return rectMin() + size(); }
    // The pivot on the screen; setting it moves the anchored position so that the pivot
    // lands on the point.
    Vector2 screenPosition() const { return LocalToScreen(Vector2::zero); }
    void SetScreenPosition(Vector2 screen);
    // The axis-aligned screen bounds of the four corners.
    ScreenRect screenRect() const;

private:
    // Maps a point of this rectangle's local frame into its parent's local frame.
    Vector2 ToParent(Vector2 local) const;
    std::optional<Vector2> FromParent(Vector2 parentLocal) const;
    Vector2 PivotInParent() const;
    Vector2 ParentSize() const;
    Vector2 ParentMin() const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_;
    Vector2 sizeDelta_{100.0f, 100.0f};
};

// The top of a UI tree: covers the screen (overlay mode). Canvases are drawn and hit by
// ascending sorting order; within one, later siblings lie on top of earlier ones.
class Canvas : public Component {
public:
    Canvas() = default;
    explicit Canvas(const nlohmann::json& settings);
    void Awake() override;

    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    // Screen pixels per canvas unit: from a CanvasScaler on the object, else 1.
    float scaleFactor() const;
    bool isRootCanvas() const;
    // The canvas area in canvas units (the screen divided by the scale factor).
    Vector2 size() const;

private:
    int sortingOrder_ = 0;
};

// Scales a canvas with the screen: constant pixel size, or scale with the screen size
// against a reference resolution, matching width (0) or height (1) or between.
class CanvasScaler : public Component {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    CanvasScaler() = default;
    explicit CanvasScaler(const nlohmann::json& settings);

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // constant pixel size
    Vector2 referenceResolution{800.0f, 600.0f};
    float matchWidthOrHeight = 0.0f;

    float ComputeScaleFactor() const;
};
