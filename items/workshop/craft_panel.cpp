/*
 * Builds and drives the two client craft windows. The set window asks for the list of sets in
 * `Start`, draws it in `LoadCraftSets`, asks for one set when its row is tapped and draws the
 * answer in `LoadCraftSet`; `CraftNow` then sends the name kept in `lastLoadedCraft`. The grid
 * window stores bag indices in `indices`, with -1 for a free place, and redraws bag and places
 * from the player's slots on each `Update`. Neither window changes the bag itself: both send a
 * command, and the checks made here only decide what is shown or sent.
 */
#include "items/workshop/craft_panel.h"

#include <algorithm>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/item_tooltip.h"
#include "items/npc_shop_panels.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_ui.h"
#include "net/fast_sync.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using namespace WorkshopUI;

namespace {
// Keeps empty fields: "a,,b" gives three parts and an empty string gives one empty part. The
// result therefore has at least one element, and callers check the size before they index further.
std::vector<std::string> Split(const std::string& s, char by) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at = s.find(by); at != std::string::npos; at = s.find(by, start)) {
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(s.substr(start));
    return out;
}
// `std::stoi` throws on text without a leading number and on values out of range; both become 0
// here, so a malformed line cannot throw out of the drawing code.
int32_t Whole(const std::string& s) {
    try {
        return std::stoi(s);
    } catch (...) {
        return 0;
    }
}
}  // namespace

void UICraftListButton::PressButton() {
    if (uiCraft) uiCraft->ShowCraftSet(CraftSetName);
}

// The click handler captures `u` by reference. That holds because the button and the component
// hang under the same root object.
UICraft& UICraft::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UICraft", {}, {1200, 800});
    auto& u = root.AddComponent<UICraft>();
    Transform& t = root.transform();
    u.CraftSetsParent = &Node(t, "CraftSets", {-400, 0}, {300, 700});
    u.RewardItem = &ImageNode(t, "RewardItem", {0, 300}, {80, 80});
    // The icon has to take raycasts, otherwise taps would not reach the tooltip component added to
    // it below.
    u.RewardItem->SetRaycastTarget(true);
    u.rewardTooltip = &u.RewardItem->sceneObject().AddComponent<UIGetItemTooltip>();
    u.RewarItemName = &TextNode(t, "RewarItemName", {150, 300}, {250, 30});
    u.GatherItemsParent = &Node(t, "GatherItems", {100, 50}, {500, 400});
    u.CraftFeeText = &TextNode(t, "CraftFee", {100, -200}, {250, 30});
    u.CraftButton = &ButtonNode(t, "CraftButton", {100, -300}, {200, 60}, "Craft");
    OnClick(*u.CraftButton, [&u] { u.CraftNow(); });
    return u;
}

// Without a local player nothing is requested and `player` stays null, which also turns
// `ShowCraftSet` and `CraftNow` into no-ops. The handle is stored before the command goes out, so
// it is in place by the time an answer can arrive.
void UICraft::Start() {
    player = Utils::ClientLocalPlayer();
    if (!player) return;
    WorkshopState::Of(*player).uiCraft = Handle<UICraft>(this);
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdLoadCraftSets");
}

// A destroyed object can still be reachable after `Scene::Destroy`, so rows marked for destruction
// are left out along with handles that no longer resolve.
std::vector<UICraftListButton*> UICraft::Buttons() const {
    std::vector<UICraftListButton*> out;
    for (const auto& h : uICraftListButtons)
        if (UICraftListButton* b = h.Get(); b && !b->sceneObject().IsDestroyRequested()) out.push_back(b);
    return out;
}

// Ingredient rows have no list of their own; they are found by walking the children of
// `GatherItemsParent`. The destroy check keeps rows just replaced by `LoadCraftSet` out of the
// result.
std::vector<UICraftGatherItemSlot*> UICraft::Rows() const {
    std::vector<UICraftGatherItemSlot*> out;
    for (Transform* c : GatherItemsParent->transform().children())
        if (auto* r = c->sceneObject().GetComponent<UICraftGatherItemSlot>(); r && !c->sceneObject().IsDestroyRequested())
            out.push_back(r);
    return out;
}

// The two lists run in parallel, `rewards[i]` belonging to `names[i]`; if their lengths differ,
// the surplus entries are ignored. Rows step down by 70, so index 0 sits at y 300 and index 2 at y
// 160.
void UICraft::LoadCraftSets(const std::vector<std::string>& names, const std::vector<std::string>& rewards) {
    for (UICraftListButton* b : Buttons()) Scene::Destroy(b->sceneObject());
    uICraftListButtons.clear();
    for (size_t i = 0; i < names.size() && i < rewards.size(); ++i) {
        Button& b = ButtonNode(CraftSetsParent->transform(), names[i], {0, 300.0f - 70.0f * static_cast<float>(i)}, {280, 60});
        auto& lb = b.sceneObject().AddComponent<UICraftListButton>();
        lb.CraftSetName = names[i];
        lb.ItemName = Caption(b);
        lb.ItemName->SetText(Dil::Get(rewards[i]));
        lb.ItemImage = b.GetComponent<Image>();
        lb.ItemImage->SetSprite(ScriptableItem::GetItem(rewards[i]).image);
        lb.Seperator = &Node(b.transform(), "Seperator", {-130, 0}, {10, 50});
        // The separator marks the selected row and stays hidden until `ShowCraftSet` turns it on
        // for the matching name.
        lb.Seperator->SetActive(false);
        lb.uiCraft = this;
        OnClick(b, [&lb] { lb.PressButton(); });
        uICraftListButtons.push_back(Handle<UICraftListButton>(lb));
    }
}

// Only moves the mark and sends the request; the details on the right change when `LoadCraftSet`
// runs with the answer. `lastLoadedCraft` is set at the tap, and it is the name `CraftNow` sends.
void UICraft::ShowCraftSet(const std::string& name) {
    if (!player) return;
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdGetCraftSet", name);
    for (UICraftListButton* b : Buttons()) b->Seperator->SetActive(b->CraftSetName == name);
    lastLoadedCraft = name;
}

// Each `gathered` line has the form "name,arti,amount", as `Crafting::CmdGetCraftSet` writes it.
// The fee only colours its own text; whether the button can be pressed depends on the ingredient
// rows alone, and gold is checked on the server in `CmdCraftSet`.
void UICraft::LoadCraftSet(const std::string& reward, const std::vector<std::string>& gathered, int64_t fee) {
    RewarItemName->SetText(Dil::Get(reward));
    RewardItem->SetSprite(ScriptableItem::GetItem(reward).image);
    rewardTooltip->ITEMID = reward;
    CraftFeeText->SetText(GroupedDigits(fee));
    // Gold counts as 0 while the player or its owner-only data is not there, so a positive fee
    // then shows in the "not have" colour.
    const int64_t gold = player && player->onlyOwnerSync ? player->onlyOwnerSync->gold.Get() : 0;
    CraftFeeText->SetColor(gold >= fee ? HaveColor : NotHaveColor);
    for (UICraftGatherItemSlot* r : Rows()) Scene::Destroy(r->sceneObject());
    // Starts true and is only ever lowered by a row that is not held, so a set without ingredients
    // leaves the button enabled.
    bool all = true;
    float y = 150;
    for (const std::string& line : gathered) {
        std::vector<std::string> f = Split(line, ',');
        // A short line is skipped before `y` moves, so it leaves no gap and has no effect on
        // `all`.
        if (f.size() < 3) continue;
        const std::string& name = f[0];
        const int32_t arti = Whole(f[1]), need = Whole(f[2]);
        SceneObject& o = Node(GatherItemsParent->transform(), "row", {0, y}, {480, 60});
        y -= 70;
        auto& row = o.AddComponent<UICraftGatherItemSlot>();
        row.GatherItemText = &TextNode(o.transform(), "name", {-100, 0}, {200, 30}, Dil::Get(name));
        row.GatherItemImage = &ImageNode(o.transform(), "icon", {-220, 0}, {50, 50});
        row.GatherItemImage->SetSprite(ScriptableItem::GetItem(name).image);
        row.GatherItemImage->SetRaycastTarget(true);
        row.tooltip = &row.GatherItemImage->sceneObject().AddComponent<UIGetItemTooltip>();
        row.tooltip->ITEMID = name;
        const ScriptableItem& def = ScriptableItem::GetItem(name);
        std::string amount;
        // Equipment is matched by its exact `arti`, not by count, and is shown one higher than
        // stored: `arti` 0 reads "(+1)". The name comparison sends a definition that came back
        // under another name to the counting branch, where 3 held of 5 needed reads "3/5".
        if (Workshop::AsEquipment(def) && def.name == name) {
            amount = "(+" + std::to_string(arti + 1) + ")";
            row.had = player && Inventory::InventorySearchArraySameArti(*player, name, arti).has_value();
        } else {
            const int32_t have = player ? Inventory::InventoryCount(*player, name) : 0;
            amount = std::to_string(have) + "/" + std::to_string(need);
            row.had = have >= need;
        }
        row.GatherAmountText = &TextNode(o.transform(), "amount", {150, 0}, {150, 30}, amount);
        row.GatherAmountText->SetColor(row.had ? HaveColor : NotHaveColor);
        all = all && row.had;
    }
    CraftButton->SetInteractable(all);
}

// `lastCraftTime` holds the moment from which the next craft is allowed, not the time of the last
// one: a press at 100 blocks further presses until 105. `CmdCraftSet` keeps its own five-second
// wait on the server.
void UICraft::CraftNow() {
    if (!player) return;
    if (Time::time() < lastCraftTime) {
        if (PopupManager* m = PopupManager::Instance()) m->ShowPopup("please_wait");
        return;
    }
    lastCraftTime = Time::time() + 5.0f;
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdCraft", lastLoadedCraft);
}

// Empties the detail side and disables the button, which stays so until `LoadCraftSet` runs again.
// `lastLoadedCraft` is left as it was.
void UICraft::CraftedSuccess() {
    RewarItemName->SetText("");
    RewardItem->SetSprite(bosSlot);
    rewardTooltip->ITEMID.clear();
    CraftFeeText->SetText("");
    CraftButton->SetInteractable(false);
    for (UICraftGatherItemSlot* r : Rows()) Scene::Destroy(r->sceneObject());
}

// ------------------------------------------------------------------ the crafting grid

UICrafting& UICrafting::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UICrafting", {}, {1200, 800});
    auto& u = root.AddComponent<UICrafting>();
    u.bag = &Node(root.transform(), "bag", {0, 0}, {460, 260});
    // Cells must be created in bag order as the only children of `bag`, because `Update` takes a
    // child's position as its bag index.
    for (int32_t i = 0; i < Workshop::kBagSlots; ++i) {
        Button& b = ButtonNode(u.bag->transform(), "cell" + std::to_string(i), CellPosition(i, {-186, 93}), {60, 60});
        OnClick(b, [&u, i] { u.Lay(i); });
    }
    for (int32_t i = 0; i < kPlaces; ++i) {
        Button& b = ButtonNode(root.transform(), "place" + std::to_string(i), {-200.0f + 80.0f * static_cast<float>(i), 300}, {70, 70});
        u.places.push_back(b.GetComponent<Image>());
        OnClick(b, [&u, i] { u.TakeOut(i); });
    }
    u.craftButton = &ButtonNode(root.transform(), "craft", {0, -300}, {200, 60}, "Craft");
    OnClick(*u.craftButton, [&u] { u.Craft(); });
    return u;
}

void UICrafting::Update() {
    Player* p = Utils::ClientLocalPlayer();
    int32_t i = 0;
    for (Transform* c : bag->transform().children()) {
        const ItemSlot* s = p ? Workshop::SlotAt(*p, i) : nullptr;
        // A laid item is hidden in its bag cell, so it appears only once, in its place on the
        // grid.
        const bool laid = std::find(indices.begin(), indices.end(), i) != indices.end();
        if (auto* img = c->sceneObject().GetComponent<Image>()) img->SetSprite(s && s->amount > 0 && !laid ? s->item.image() : "");
        ++i;
    }
    for (size_t k = 0; k < places.size(); ++k) {
        // A place remembers the slot and not the item, so it shows whatever that slot holds now.
        const ItemSlot* s = p && indices[k] >= 0 ? Workshop::SlotAt(*p, indices[k]) : nullptr;
        if (s && s->amount <= 0) indices[k] = -1;  // the bag changed under the grid
        places[k]->SetSprite(s && s->amount > 0 ? s->item.image() : "");
    }
}

// Taps on an empty cell, on a cell already laid or with all places taken do nothing. The first
// free place is used: with indices {3, -1, 7, -1, -1, -1}, the next item goes to place 1.
void UICrafting::Lay(int32_t bagIndex) {
    Player* p = Utils::ClientLocalPlayer();
    if (!p || !Workshop::Filled(*p, bagIndex)) return;
    if (std::find(indices.begin(), indices.end(), bagIndex) != indices.end()) return;
    auto free = std::find(indices.begin(), indices.end(), -1);
    if (free != indices.end()) *free = bagIndex;
}

// Frees the place without shifting the others, so the gap is the first to be filled if no earlier
// place is free.
void UICrafting::TakeOut(int32_t place) {
    if (place >= 0 && place < kPlaces) indices[static_cast<size_t>(place)] = -1;
}

void UICrafting::Craft() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    std::vector<int32_t> laid;
    // The slots are tested again at the press, since the bag may have changed after the last
    // `Update`.
    for (int32_t i : indices)
        if (i >= 0 && Workshop::Filled(*p, i)) laid.push_back(i);
    if (laid.empty()) return;
    // `PlayerComp::Player` makes this the recipe craft; `UICraft::CraftNow` sends the same command
    // name to `PlayerScripts` for a craft set. The grid is cleared at once, without waiting for
    // the result.
    PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdCraft", laid);
    indices.assign(kPlaces, -1);
}
