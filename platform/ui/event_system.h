#pragma once
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Graphic;

// What a pointer handler is told. The mouse is pointer -1; touches use their finger id.
struct PointerEventData {
    int pointerId = -1;
    int button = 0;
    Vector2 position;
    Vector2 delta;          // movement since the previous event of this pointer
    Vector2 pressPosition;
    bool dragging = false;
    int clickCount = 0;
    SceneObject* pointerEnter = nullptr;  // the hit object under the pointer
    SceneObject* pointerPress = nullptr;  // the object that took the press
    SceneObject* pointerDrag = nullptr;   // the object being dragged
    Graphic* raycastTarget = nullptr;     // the topmost graphic under the pointer
};

// Components implement the events they handle. Enter and exit go to every object that the
// pointer enters or leaves in the hierarchy; the others go to the first object from the hit
// object upwards that has a handler, and to every handler on that object.
struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
struct IDropHandler { virtual ~IDropHandler() = default; virtual void OnDrop(PointerEventData& e) = 0; };
// Selection: the selected object is the one last pressed that holds a selectable widget.
struct ISelectHandler { virtual ~ISelectHandler() = default; virtual void OnSelect() = 0; };
struct IDeselectHandler { virtual ~IDeselectHandler() = default; virtual void OnDeselect() = 0; };

// The pointer system. Each frame (EarlyUpdate, right after input) it reads the mouse and
// the touches from Input, hit-tests the topmost active raycast target at each pointer, and
// delivers the events; then the focused input field takes the typed text. A press and a
// release on the same clickable object is a click, unless the pointer was dragged: moving a
// pressed pointer more than dragThreshold pixels begins a drag on the nearest drag handler,
// and releasing it drops on the drop handler under the pointer.
class EventSystem {
public:
    static constexpr float kDefaultDragThreshold = 10.0f;

    // Adds the per-frame hook (Canvas::Awake calls it; again after an engine reset).
    static void EnsureRunning();
    static void ProcessFrame();

    // Graphics with raycastTarget under the point, topmost first.
    static std::vector<Graphic*> RaycastAll(Vector2 screenPoint);
    static Graphic* RaycastTopmost(Vector2 screenPoint);

    // Whether the mouse pointer or any touch is over a raycast target.
    static bool IsPointerOverGameObject();
    static bool IsPointerOverGameObject(int pointerId);

    static SceneObject* currentSelectedGameObject();
    static void SetSelectedGameObject(SceneObject* object);
    // Whether a text input field has the input focus.
    static bool AnyInputFieldFocused();

    static float dragThreshold();
    static void SetDragThreshold(float pixels);

    // Drives one pointer by hand (tools); the frame's processing does the same from Input.
    static void PointerDown(int pointerId, Vector2 screenPoint);
    static void PointerMove(int pointerId, Vector2 screenPoint);
    static void PointerUp(int pointerId, Vector2 screenPoint);
    static void PointerGone(int pointerId);

    static void ResetForTests();
};
