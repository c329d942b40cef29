/*
 * Turns a drag between two client slots into a server command or a change in a client panel.
 * UIDragAndDropable gets begin, drag and end on the source handle and the drop on the target
 * handle; the drop joins the two tags into a method name, which Call looks up among the handlers
 * that Register put on "Player". The flag behind Dropped() links the two handles: begin clears it,
 * drop sets it, end reads it. OnDrop therefore has to run before OnEndDrag, or a successful drop
 * would also clear the source slot.
 */
#include "items/drag_routing.h"

#include <algorithm>
#include <charconv>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/scriptable_skill.h"
#include "entities/skill.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/bank.h"
#include "items/bank_panel.h"
#include "items/npc_shop_panels.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/json.h"
#include "platform/input/input.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include <nlohmann/json.hpp>

DragRoutingHooks& DragRoutingHooks::Current() {
    static DragRoutingHooks h;
    // The instance is built on the first call, so hooks can be bound at any point of start-up.
    return h;
}
void DragRoutingHooks::ResetForTests() { Current() = DragRoutingHooks{}; }

namespace DragRouting {
namespace {

// The drag that is running (one pointer drags at a time) and whether it found a slot.
bool& Dropped() {
    static bool d = false;
    return d;
}

bool ItemsBlocked(const Player& p) {
    const StateEnum s = p.state();
    // These states stop the drags that move items or put them on the skill bar. The rows for
    // skills, selling and crafting do not ask.
    return s == StateEnum::TRADING || s == StateEnum::PAZAR || s == StateEnum::MINING;
}

const ItemSlot* BagSlot(Player& p, int32_t i) {
    // Null stands for a missing bag and for a bad index, including the -1 of an unreadable slot
    // name. Filled and KeptOut accept null and answer false.
    if (!p.onlyOwnerSync || i < 0 || i >= static_cast<int32_t>(p.onlyOwnerSync->inventory.size())) return nullptr;
    return &p.onlyOwnerSync->inventory[static_cast<size_t>(i)];
}
const ItemSlot* EquipSlot(Player& p, int32_t i) {
    if (i < 0 || i >= static_cast<int32_t>(p.equipment.size())) return nullptr;
    return &p.equipment[static_cast<size_t>(i)];
}
// The slot of the bank on display.
const ItemSlot* ShownBankSlot(Player& p, int32_t i) {
    BankUI* ui = PlayerBankState::Of(p).bankUI;
    // Without a bank panel the player's own bank is meant. Both lists must keep the same type:
    // otherwise the conditional would build a temporary, and the address returned below would
    // dangle.
    const auto& bank = ui && ui->ClanBank ? p.clanBank : p.bank;
    if (i < 0 || i >= static_cast<int32_t>(bank.size())) return nullptr;
    return &bank[static_cast<size_t>(i)];
}
bool Filled(const ItemSlot* s) { return s && s->amount > 0; }
bool KeptOut(const ItemSlot* s) { return Filled(s) && s->item.untradableWithBank(); }

void Send(Player& p, const char* name, const auto&... args) {
    // A failed send is logged and goes no further, so the rest of the drop handler still runs.
    try {
        ItemCommands::Send(p, name, args...);
    } catch (const std::exception& e) {
        Log::Error(std::string(name) + " not sent: " + e.what());
    }
}

void SaveSkillbar(Player& p) {
    if (auto& f = DragRoutingHooks::Current().SaveSkillbar) f(p);
}
void Cooldown(int32_t slot, float seconds) {
    if (auto& f = DragRoutingHooks::Current().AddSkillbarCooldown) f(slot, seconds);
}
bool InSkillbar(const Player& p, int32_t i) { return i >= 0 && i < static_cast<int32_t>(p.skillbar.size()); }

// The player's split keys (left and right shift), unless a hook decides.
bool SplitKeyHeld() {
    if (auto& f = DragRoutingHooks::Current().SplitKeyHeld) return f();
    return Input::GetKey("LeftShift") || Input::GetKey("RightShift");
}

void BagToBag(Player& p, int32_t s, int32_t t) {
    if (ItemsBlocked(p)) return;
    const ItemSlot* a = BagSlot(p, s);
    const ItemSlot* b = BagSlot(p, t);
    if (Filled(a) && Filled(b)) {
        const ScriptableItem& def = a->item.data();
        // On a filled target such an item is never moved, even when no panel opens. On an empty
        // target this branch is not reached and the ordinary move or split follows.
        if (def.CustomDragDrop) {
            if (def.DragDropID == "ElementScroll" && dynamic_cast<const EquipmentItem*>(&b->item.data()))
                if (auto& f = DragRoutingHooks::Current().OpenElementPanel) f(p, s, t);
            return;
        }
        // Goes by the name alone and comes before the split key, so equal items merge even with
        // shift held. CmdInventoryMerge on the server also compares lock and end time and may
        // refuse.
        if (a->item.name() == b->item.name()) return Send(p, "CmdInventoryMerge", s, t);
    }
    // With the key held and a different item on the target, the split is still sent;
    // CmdInventorySplit refuses a target that is not empty, so nothing is swapped.
    if (SplitKeyHeld()) return Send(p, "CmdInventorySplit", s, t);
    Send(p, "CmdSwapInventoryInventory", s, t);
}

// A drop between bag and bank: the ordinary move, also with a split key held (no split between
// bag and bank exists, and the split command would read the bank index as a bag index).
void BagAndBank(Player& p, const char* command, int32_t s, int32_t t, const ItemSlot* bankSlot, const ItemSlot* bagSlot) {
    if (ItemsBlocked(p) || KeptOut(bankSlot) || KeptOut(bagSlot)) return;
    // Two filled slots with equal items send nothing, neither an exchange nor a merge.
    if (Filled(bankSlot) && Filled(bagSlot) && bankSlot->item == bagSlot->item) return;
    BankUI* ui = PlayerBankState::Of(p).bankUI;
    const bool clan = ui && ui->ClanBank;
    // The indices stay in drag order, source first. The flag tells the server which bank the panel
    // was showing, the same choice ShownBankSlot made for the checks.
    Send(p, command, s, t, clan);
    Send(p, "CmdBankSetRequest");
    if (ui) ui->ShowBlockPage();
}

void Drop(const char* name, std::function<void(Player&, int32_t, int32_t)> body) {
    const std::string full = std::string("OnDragAndDrop_") + name;
    // The lookup goes by prefix, so the full name is compared as well. A name already taken keeps
    // its first handler; calling Register twice therefore does not send a command twice.
    for (const Utils::HookMethod& m : Utils::GetMethodsByPrefix("Player", full))
        if (m.name == full) return;
    Utils::RegisterMethod("Player", full, [body](std::any target, Utils::HookArgs& args) {
        // any_cast gives null unless the any holds exactly a Player*, which is what Call wraps.
        // Another pointer type, even const Player*, would make the handler do nothing.
        auto* p = std::any_cast<Player*>(&target);
        const auto& v = Utils::HookArg<std::vector<int32_t>>(args, 0);
        if (p && *p && v.size() >= 2) body(**p, v[0], v[1]);
    });
}
void Clear(const char* name, std::function<void(Player&, int32_t)> body) {
    const std::string full = std::string("OnDragAndClear_") + name;
    for (const Utils::HookMethod& m : Utils::GetMethodsByPrefix("Player", full))
        if (m.name == full) return;
    Utils::RegisterMethod("Player", full, [body](std::any target, Utils::HookArgs& args) {
        auto* p = std::any_cast<Player*>(&target);
        const auto& v = Utils::HookArg<std::vector<int32_t>>(args, 0);
        if (p && *p && !v.empty()) body(**p, v[0]);
    });
}

}  // namespace

bool Call(Player& local, const std::string& name, std::vector<int32_t> indices) {
    bool found = false;
    auto methods = Utils::GetMethodsByPrefix("Player", name);
    // The handlers get a pointer to this local vector, so they must not keep it after they return.
    Utils::HookArgs args{std::any(&indices)};
    for (const Utils::HookMethod& m : methods)
        if (m.name == name) {
            // Set before the handler runs: true means that a method bears the name, not that it
            // changed something.
            found = true;
            m.fn(std::any(&local), args);
        }
    return found;
}

bool CallOn(const std::string& type, SceneObject& handle, const std::string& name, std::vector<int32_t> indices) {
    bool found = false;
    auto methods = Utils::GetMethodsByPrefix(type, name);
    // The target handed over here is a SceneObject*, not a Player*, so handlers for CustomDrop
    // have to unwrap that type.
    Utils::HookArgs args{std::any(&indices)};
    for (const Utils::HookMethod& m : methods)
        if (m.name == name) {
            found = true;
            m.fn(std::any(&handle), args);
        }
    return found;
}

int32_t SlotIndex(const SceneObject& slot) {
    int32_t v = -1;
    const std::string& n = slot.name();
    // The whole name has to be a number: "12" gives 12, while "12a", " 12" and an empty name give
    // -1. "-3" does parse, so the handlers still check for negative indices.
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    return ec == std::errc() && end == n.data() + n.size() ? v : -1;
}

void Register() {
    if (!Scene::IsRegistered("UIDragAndDropable")) Scene::RegisterComponent<UIDragAndDropable>("UIDragAndDropable");
    Drop("InventorySlot_InventorySlot", &BagToBag);
    Drop("InventorySlot_EquipmentSlot", [](Player& p, int32_t s, int32_t t) {
        if (!ItemsBlocked(p)) Send(p, "CmdSwapInventoryEquip", s, t);
    });
    Drop("EquipmentSlot_InventorySlot", [](Player& p, int32_t s, int32_t t) {
        // CmdSwapInventoryEquip takes the bag index first, so source and target change places in
        // this direction.
        if (!ItemsBlocked(p)) Send(p, "CmdSwapInventoryEquip", t, s);
    });
    Drop("InventorySlot_TrashSlot", [](Player& p, int32_t s, int32_t) {
        if (ItemsBlocked(p)) return;
        if (auto& f = DragRoutingHooks::Current().OpenDeletePanel) f(p, s);
    });
    // An empty row on purpose of the table: Call finds the name and answers true, yet nothing
    // happens.
    Drop("TrashSlot_InventorySlot", [](Player&, int32_t, int32_t) {});
    Drop("InventorySlot_BankSlot", [](Player& p, int32_t s, int32_t t) {
        BagAndBank(p, "CmdSwapInventoryBank", s, t, ShownBankSlot(p, t), BagSlot(p, s));
    });
    Drop("BankSlot_InventorySlot", [](Player& p, int32_t s, int32_t t) {
        // The indices keep drag order, but the slots are passed bank first. Dragging bank slot 20
        // to bag slot 4 sends (20, 4) and checks ShownBankSlot(20) and BagSlot(4).
        BagAndBank(p, "CmdSwapBankInventory", s, t, ShownBankSlot(p, s), BagSlot(p, t));
    });
    Drop("BankSlot_BankSlot", [](Player& p, int32_t s, int32_t t) {
        if (ItemsBlocked(p) || KeptOut(ShownBankSlot(p, s)) || KeptOut(ShownBankSlot(p, t))) return;
        BankUI* ui = PlayerBankState::Of(p).bankUI;
        Send(p, "CmdSwapBankBank", s, t, ui && ui->ClanBank);
        Send(p, "CmdBankSetRequest");
        if (ui) ui->ShowBlockPage();
    });
    Drop("InventorySlot_SkillbarSlot", [](Player& p, int32_t s, int32_t t) {
        if (ItemsBlocked(p) || !InSkillbar(p, t)) return;
        const ItemSlot* a = BagSlot(p, s);
        // The bar stores the item's name, not its bag index, so the entry stays right when the
        // item moves to another slot.
        if (Filled(a) && dynamic_cast<const UsableItem*>(&a->item.data())) p.skillbar[static_cast<size_t>(t)].reference = a->item.name();
        SaveSkillbar(p);
    });
    Drop("EquipmentSlot_SkillbarSlot", [](Player& p, int32_t s, int32_t t) {
        if (ItemsBlocked(p) || !InSkillbar(p, t)) return;
        const ItemSlot* a = EquipSlot(p, s);
        if (Filled(a)) p.skillbar[static_cast<size_t>(t)].reference = a->item.name();
        SaveSkillbar(p);
    });
    Drop("SkillsSlot_SkillbarSlot", [](Player& p, int32_t s, int32_t t) {
        if (!InSkillbar(p, t) || s < 0 || s >= static_cast<int32_t>(p.skills.size())) return;
        const Skill& skill = p.skills[static_cast<size_t>(s)];
        if (skill.data().isPassive) return;
        p.skillbar[static_cast<size_t>(t)].reference = skill.name();
        // Only the target slot is blocked; when two bar slots are swapped below, the source slot
        // stays free as well.
        Cooldown(t, 10.0f);
        SaveSkillbar(p);
    });
    Drop("SkillbarSlot_SkillbarSlot", [](Player& p, int32_t s, int32_t t) {
        if (!InSkillbar(p, s) || !InSkillbar(p, t)) return;
        std::swap(p.skillbar[static_cast<size_t>(s)], p.skillbar[static_cast<size_t>(t)]);
        Cooldown(t, 10.0f);
        SaveSkillbar(p);
    });
    Drop("InventorySlot_NpcSellSlot", [](Player& p, int32_t s, int32_t) {
        const ItemSlot* a = BagSlot(p, s);
        if (!Filled(a) || !a->item.data().sellable) return;
        // Only marks the bag index in the open sell panel; no command is sent from here.
        if (UINpcSell* sell = Scene::FindComponent<UINpcSell>()) sell->AddSellIndex(s);
    });
    Drop("InventorySlot_CraftingIngredientSlot", [](Player& p, int32_t s, int32_t t) {
        auto& f = DragRoutingHooks::Current().CraftingIndices;
        std::vector<int32_t>* c = f ? f(p) : nullptr;
        // A bag slot may stand in one ingredient slot at most. With the list {4, -1, -1}, dropping
        // bag slot 4 again is refused, while bag slot 7 on t = 1 gives {4, 7, -1}.
        if (!c || t < 0 || t >= static_cast<int32_t>(c->size()) || std::find(c->begin(), c->end(), s) != c->end()) return;
        (*c)[static_cast<size_t>(t)] = s;
    });
    Drop("CraftingIngredientSlot_CraftingIngredientSlot", [](Player& p, int32_t s, int32_t t) {
        auto& f = DragRoutingHooks::Current().CraftingIndices;
        std::vector<int32_t>* c = f ? f(p) : nullptr;
        // Without a list n is 0, so the range test below also keeps the null pointer from being
        // used.
        const int32_t n = c ? static_cast<int32_t>(c->size()) : 0;
        if (s >= 0 && t >= 0 && s < n && t < n) std::swap((*c)[static_cast<size_t>(s)], (*c)[static_cast<size_t>(t)]);
    });
    Clear("SkillbarSlot", [](Player& p, int32_t i) {
        if (!InSkillbar(p, i)) return;
        p.skillbar[static_cast<size_t>(i)].reference.clear();
        SaveSkillbar(p);
    });
    Clear("NpcSellSlot", [](Player&, int32_t i) {
        if (UINpcSell* sell = Scene::FindComponent<UINpcSell>()) sell->RemoveSellIndex(i);
    });
    Clear("CraftingIngredientSlot", [](Player& p, int32_t i) {
        auto& f = DragRoutingHooks::Current().CraftingIndices;
        std::vector<int32_t>* c = f ? f(p) : nullptr;
        if (c && i >= 0 && i < static_cast<int32_t>(c->size())) (*c)[static_cast<size_t>(i)] = -1;
    });
}

}  // namespace DragRouting

// A key missing from the settings gets the same default as the member initialisers in the header;
// keep the two in step.
UIDragAndDropable::UIDragAndDropable(const nlohmann::json& j)
    : dragable(Json::GetBool(j, "dragable", true)),
      dropable(Json::GetBool(j, "dropable", true)),
      blockCleat(Json::GetBool(j, "blockCleat", false)),
      CustomDrop(Json::GetBool(j, "CustomDrop", false)),
      CustomDropComponent(Json::GetString(j, "CustomDropComponent")),
      ScaleCarpan(Json::GetFloat(j, "ScaleCarpan", 0)) {}

void UIDragAndDropable::OnBeginDrag(PointerEventData& e) {
    // Taken once per drag, so a change of dragable while the drag runs does not stop it.
    dragging_ = dragable;
    DragRouting::Dropped() = false;
    if (!dragging_) return;
    // The copy lies on top of the whole canvas and takes no pointer events.
    auto* rt = GetComponent<RectTransform>();
    auto* image = GetComponent<Image>();
    // A size of 50 x 50 with ScaleCarpan 1.5 gives a copy of 75 x 75. A factor of 0 means
    // unscaled, not invisible.
    const Vector2 size = rt ? rt->size() * (ScaleCarpan != 0 ? ScaleCarpan : 1.0f) : Vector2{64, 64};
    nlohmann::json copy = {{"name", "DraggedCopy"},
                           {"components",
                            {{{"type", "RectTransform"}, {"sizeDelta", {size.x, size.y}}},
                             {{"type", "Image"}, {"raycastTarget", false}, {"sprite", image ? image->sprite() : ""}}}}};
    SceneObject& o = Scene::CreateFromJson(copy, &transform().root());
    o.transform().SetAsLastSibling();
    if (auto* crt = o.GetComponent<RectTransform>()) crt->SetScreenPosition(e.position);
    if (auto* ci = o.GetComponent<Image>(); ci && image) ci->SetColor(image->color());
    copy_ = &o;
}

void UIDragAndDropable::OnDrag(PointerEventData& e) {
    // The copy may already be gone, for instance with its canvas, so the handle is asked on each
    // move.
    if (SceneObject* o = copy_.Get())
        if (auto* rt = o->GetComponent<RectTransform>()) rt->SetScreenPosition(e.position);
}

void UIDragAndDropable::DropCopy() {
    if (SceneObject* o = copy_.Get()) Scene::Destroy(*o);
    // After the reset a second call does nothing, which matters because both OnEndDrag and
    // OnDestroy come here.
    copy_.Reset();
}

void UIDragAndDropable::OnDrop(PointerEventData& e) {
    SceneObject* from = e.pointerDrag;
    auto* source = from ? from->GetComponent<UIDragAndDropable>() : nullptr;
    // A target that is not dropable returns before the flag is set, so the release counts as one
    // over no slot and the source may be cleared.
    if (!source || !source->dragging_ || !dropable) return;
    // Set before the lookup: a pair of tags without a handler does nothing, and the source is not
    // cleared either.
    DragRouting::Dropped() = true;
    const int32_t s = DragRouting::SlotIndex(*from), t = DragRouting::SlotIndex(sceneObject());
    if (CustomDrop) {
        DragRouting::CallOn(CustomDropComponent, sceneObject(), "OnDragAndDrop_" + from->tag(), {s, t});
        return;
    }
    Player* local = Utils::ClientLocalPlayer();
    if (!local) return;
    DragRouting::Call(*local, "OnDragAndDrop_" + from->tag() + "_" + sceneObject().tag(), {s, t});
}

void UIDragAndDropable::OnEndDrag(PointerEventData&) {
    // Kept before the reset, because a handle that was never dragged must not clear its slot.
    const bool wasDragging = dragging_;
    dragging_ = false;
    DropCopy();
    if (!wasDragging || DragRouting::Dropped() || blockCleat) return;
    if (Player* local = Utils::ClientLocalPlayer())
        DragRouting::Call(*local, "OnDragAndClear_" + sceneObject().tag(), {DragRouting::SlotIndex(sceneObject())});
}
