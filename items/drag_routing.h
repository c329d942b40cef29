#pragma once
// Drag and drop of the client's slots. The slot drag component reads its slot tag and index (the
// object's tag and name) and, when a drag ends, calls the local player's method
// "OnDragAndDrop_<source tag>_<target tag>" with [source index, target index], or
// "OnDragAndClear_<source tag>" with the source index when it was dropped on no slot. The item
// and skill-bar rows of that table are registered here; a name nobody bears does nothing.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "entities/call_trace.h"
#include "entities/player_calls.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"

class Player;

struct DragRoutingHooks {
    // Whether one of the split keys is held. Unbound: left or right shift.
    std::function<bool()> SplitKeyHeld;
    // The bag panel's delete confirmation for a bag slot; the element panel for scroll and target.
    std::function<void(Player&, int32_t bagIndex)> OpenDeletePanel;
    std::function<void(Player&, int32_t scrollIndex, int32_t targetIndex)> OpenElementPanel;
    // The skill bar is saved / slot t of the skill bar panel is blocked for that many seconds.
    std::function<void(Player&)> SaveSkillbar;
    std::function<void(int32_t slot, float seconds)> AddSkillbarCooldown;
    // The crafting panel's ingredient list (-1 = empty); unbound: no crafting drops.
    std::function<std::vector<int32_t>*(Player&)> CraftingIndices;

    static DragRoutingHooks& Current();
    static void ResetForTests();
};

// The slot drag component, on the drag handle of every slot (named by the slot's number, tagged by
// its kind). While `dragable` is set a drag shows a copy of the slot's picture under the pointer
// (scaled by `ScaleCarpan` unless 0). Dropped on a handle whose `dropable` is set it calls
// "OnDragAndDrop_<source tag>_<target tag>" on the local player, or, when the target has
// `CustomDrop`, "OnDragAndDrop_<source tag>" on the target's `CustomDropComponent` (the type whose
// hooks get the target handle); released over no slot it calls "OnDragAndClear_<source tag>"
// unless `blockCleat` is set.
class UIDragAndDropable : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler,
                          public IDropHandler {
public:
    UIDragAndDropable() = default;
    explicit UIDragAndDropable(const nlohmann::json& settings);
    bool dragable = true;  // an empty slot is not dragged
    bool dropable = true;
    bool blockCleat = false;
    bool CustomDrop = false;
    std::string CustomDropComponent;
    float ScaleCarpan = 0;

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnDrop(PointerEventData& e) override;
    void OnDestroy() override { DropCopy(); }
    // The copy of the picture that follows the pointer (none while no drag runs).
    SceneObject* draggedCopy() const { return copy_.Get(); }

private:
    void DropCopy();
    bool dragging_ = false;
    Handle<SceneObject> copy_;
};

namespace ItemCommands {
inline std::string ArgText(bool v) { return v ? "true" : "false"; }
inline std::string ArgText(int32_t v) { return std::to_string(v); }
inline std::string ArgText(const std::string& v) { return v; }
template <class T> std::string ArgText(T* v) { return v ? "object" : "none"; }
// A command of the local player's client to the server, written to the call trace as well
// while a test records it.
template <class... A> void Send(Player& p, const char* name, const A&... args) {
    CallTrace::Record("client", [&] {
        std::string text = std::string(name) + "(";
        std::string sep;
        ((text += sep + ArgText(args), sep = ", "), ...);
        return text + ")";
    });
    PlayerCalls::SendCommand(p, PlayerComp::Player, name, args...);
}
}  // namespace ItemCommands

namespace DragRouting {

// Calls the local player's method of that name; false when none bears it.
bool Call(Player& local, const std::string& name, std::vector<int32_t> indices);
// Calls the hooks of that name of a type on a slot handle; false when none bears it.
bool CallOn(const std::string& type, SceneObject& handle, const std::string& name, std::vector<int32_t> indices);
// The index a slot object's name carries (-1 when it is no number).
int32_t SlotIndex(const SceneObject& slot);

// Registers the table's methods on "Player" (once).
void Register();

}  // namespace DragRouting
