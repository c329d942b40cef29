/*
 * Holds two client windows: the one that puts an element scroll on an item, and the symbol market.
 * In the first, two slots store the chosen bag indices in the panel, `Update` previews the bonus
 * before and after, and the send button checks the choice and sends the command. The market asks
 * for its offers in `Start`, rebuilds its rows in `ShowMarketItems` and sends a purchase by offer
 * id. Both register a handle in `WorkshopState` before they send their first request.
 */
#include "items/workshop/element_panels.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/dil.h"
#include "foundation/item_manager.h"
#include "foundation/panels.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_ui.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

using namespace WorkshopUI;

namespace {
// Does nothing when no popup manager exists.
void ShowPopup(const std::string& key) {
    if (PopupManager* m = PopupManager::Instance()) m->ShowPopup(key);
}
std::string ElementName(int32_t e) { return Dil::Get("elemental_bonus_" + std::to_string(e)); }
}  // namespace

// ------------------------------------------------------------------ element change

void UIElementalBonusSlot::SetSlot(int32_t index) {
    // The panel's own player comes first, because `OpenByDrop` sets it before it fills the slots;
    // the local player is the fallback.
    Player* p = panel ? panel->player : nullptr;
    if (!p) p = Utils::ClientLocalPlayer();
    const ItemSlot* s = p ? Workshop::SlotAt(*p, index) : nullptr;
    if (!s || s->amount <= 0) return;
    // One class serves both places, and `ElementalScroll` picks the test: the scroll place takes
    // names starting with "scroll_element_", the other takes equipment. A refused item leaves the
    // earlier choice and picture as they were.
    if (ElementalScroll ? !Workshop::StartsWith(s->item.name(), "scroll_element_") : !Workshop::IsEquipment(s->item)) return;
    image->SetSprite(s->item.image());
    image->SetColor(color);
    slot = index;
    if (ElementalScroll) panel->selectedScrollSlot = index;
    else panel->selectedSlot = index;
}

// A drop may carry several indices; only the first is used.
void UIElementalBonusSlot::OnDragAndDrop_InventorySlot(const std::vector<int32_t>& indices) {
    if (!indices.empty()) SetSlot(indices[0]);
}

UIElementalBonusPanel& UIElementalBonusPanel::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "AddElementPanel", {}, {800, 600});
    auto& u = root.AddComponent<UIElementalBonusPanel>();
    // Both places are built alike and start in `colorHide`; `SetSlot` switches to the visible
    // colour once an item is accepted.
    auto slot = [&](const char* name, Vector2 pos, bool scroll) {
        Image& img = ImageNode(root.transform(), name, pos, {80, 80});
        auto& s = img.sceneObject().AddComponent<UIElementalBonusSlot>();
        s.image = &img;
        s.ElementalScroll = scroll;
        s.panel = &u;
        img.SetColor(s.colorHide);
        return &s;
    };
    u.itemSlot = slot("itemSlot", {-150, 150}, false);
    u.scrollSlot = slot("scrollSlot", {150, 150}, true);
    u.fromItem = &TextNode(root.transform(), "fromItem", {-150, 0}, {250, 80});
    u.toItem = &TextNode(root.transform(), "toItem", {150, 0}, {250, 80});
    u.sendButton = &ButtonNode(root.transform(), "send", {0, -200}, {200, 60}, "Add");
    OnClick(*u.sendButton, [&u] { u.SendAddElementalRequest(); });
    return u;
}

// Looks for the panel in three steps: through the panel loader, then in the scene, and last by
// building one on the first canvas found. With no canvas either, it gives up without a message.
void UIElementalBonusPanel::OpenByDrop(Player& p, int32_t scrollIndex, int32_t targetIndex) {
    UIElementalBonusPanel* u = nullptr;
    if (!Scene::FindComponents<LateLoadPanels>(true).empty())
        if (SceneObject* o = LateLoadPanels::Instance()->GetPanel("AddElementPanel"))
            u = o->GetComponent<UIElementalBonusPanel>();
    if (!u) u = Scene::FindComponent<UIElementalBonusPanel>(true);
    if (!u) {
        auto canvases = Scene::FindComponents<::Canvas>(true);
        if (canvases.empty()) return;
        u = &Create(canvases.front()->transform());
    }
    u->sceneObject().SetActive(true);
    // The player has to be set before `SetPanel`, since the slots read it from the panel to find
    // their items.
    u->player = &p;
    WorkshopState::Of(p).elementalBonusPanel = Handle<UIElementalBonusPanel>(u);
    u->SetPanel(scrollIndex, targetIndex);
}

// "From" is the scroll and "to" is the item that receives it.
void UIElementalBonusPanel::SetPanel(int32_t fromSlot, int32_t toSlot) {
    scrollSlot->SetSlot(fromSlot);
    itemSlot->SetSlot(toSlot);
}

void UIElementalBonusPanel::SendAddElementalRequest() {
    if (!player) player = Utils::ClientLocalPlayer();
    if (!player) return;
    const ItemSlot* item = Workshop::SlotAt(*player, selectedSlot);
    const ItemSlot* scroll = Workshop::SlotAt(*player, selectedScrollSlot);
    if (!item || !scroll || item->amount <= 0 || scroll->amount <= 0) return;
    const EquipmentItem* def = Workshop::AsEquipment(item->item.data());
    if (!def) return;
    // 5 is the cleared value that `ElementChange` writes. An item with effects 2 and 5 passes if
    // it can hold two elements, because its second place is free.
    const bool freeSecond = def->HaveDoubleElement && item->item.effect2 == 5;
    // Repeats the server's free-place rule so that the player gets the message without a request.
    // The removal scroll is exempt, since it is what frees a place; the remaining rules are left
    // to `ElementChange::Apply`.
    if (!def->CanChangeElementWithoutDeleteElement && item->item.effect1 != 5 && !freeSecond &&
        scroll->item.name() != "scroll_element_remove") {
        ShowPopup("remove_element_before_adding_new");
        return;
    }
    ShowPopup("please_wait");
    WorkshopState::Of(*player).elementalBonusPanel = Handle<UIElementalBonusPanel>(this);
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdChangeElementOfItem", selectedSlot, selectedScrollSlot);
}

// Setting both choices to 0 also stops the preview, as `Update` returns while either is 0. The
// pictures are hidden by colour only; their sprites stay until the next `SetSlot`.
void UIElementalBonusPanel::Reset() {
    selectedSlot = selectedScrollSlot = 0;
    itemSlot->image->SetColor(itemSlot->colorHide);
    scrollSlot->image->SetColor(scrollSlot->colorHide);
    fromItem->SetText("");
    toItem->SetText("");
}

// Redraws the preview from the bag each time it runs, so a change of the chosen item shows without
// another drop.
void UIElementalBonusPanel::Update() {
    if (!player) player = Utils::ClientLocalPlayer();
    if (selectedSlot == 0 || selectedScrollSlot == 0 || !player) return;
    const ItemSlot* item = Workshop::SlotAt(*player, selectedSlot);
    const ItemSlot* scroll = Workshop::SlotAt(*player, selectedScrollSlot);
    if (!item || !scroll) return;
    const EquipmentItem* def = Workshop::AsEquipment(item->item.data());
    if (!def) return;
    const ItemManager* m = Workshop::Tables();
    // The table is read at `arti` + 1, so an item with `arti` 0 uses level 1. Without tables the
    // value shown is 0.
    const std::string v = std::to_string(m ? m->GetItemElementalDamage(def->ItemID, item->item.arti + 1) : 0);
    const auto& q = scroll->item.data().itemQualityLevels;
    // The scroll's first quality level is its element, the same value `Apply` reads; a scroll
    // without levels is treated as 5.
    const int32_t s = q.empty() ? 5 : q.front();
    const int32_t e1 = item->item.effect1, e2 = item->item.effect2;
    auto named = [&](int32_t e) { return ElementName(e) + ": " + v; };
    const std::string none = Dil::Get("no_bonus");
    // Items with a single place show one line on each side: the present element, then the
    // scroll's, both with the same value.
    if (!def->HaveDoubleElement) {
        fromItem->SetText(named(e1));
        toItem->SetText(named(s));
        return;
    }
    const bool set1 = e1 != 5, set2 = e2 != 5;
    fromItem->SetText((set1 ? named(e1) : none) + "\n" + (set2 ? named(e2) : none));
    // The new element is previewed in the second place only when the first is set and the second
    // is free. Effects 2 and 5 with a scroll of element 3 show 2 above 3; if both are free, the
    // scroll's element stands above the "no bonus" text.
    if (set1 && !set2) toItem->SetText(named(e1) + "\n" + named(s));
    else toItem->SetText(named(s) + "\n" + (set2 ? named(e2) : none));
}

// ------------------------------------------------------------------ symbol market

void UISymbolMarketSlot::SatinAl() {
    if (market) market->BuyItem(id);
}

UISymbolMarket& UISymbolMarket::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UISymbolMarket", {}, {800, 700});
    auto& u = root.AddComponent<UISymbolMarket>();
    u.MarketParent = &Node(root.transform(), "Market", {0, 0}, {700, 500});
    u.loading = &Node(root.transform(), "loading", {0, 320}, {50, 50});
    u.averdGahSymbolCount = &TextNode(root.transform(), "symbolCount", {250, 320}, {200, 30});
    return u;
}

void UISymbolMarket::Start() {
    // The loading mark stays on until `ShowMarketItems` or `DisableLoading` turns it off.
    loading->SetActive(true);
    player = Utils::ClientLocalPlayer();
    if (!player) return;
    WorkshopState::Of(*player).symbolMarket = Handle<UISymbolMarket>(this);
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdRequestSymbolMarketItems");
}

// Leaves out rows already marked for destruction, so rows replaced by a new list are not returned
// beside the new ones.
std::vector<UISymbolMarketSlot*> UISymbolMarket::Offers() const {
    std::vector<UISymbolMarketSlot*> out;
    for (Transform* c : MarketParent->transform().children())
        if (auto* s = c->sceneObject().GetComponent<UISymbolMarketSlot>(); s && !c->sceneObject().IsDestroyRequested())
            out.push_back(s);
    return out;
}

// Replaces the whole list. A line holds item name, price, amount, a fourth value and the offer id,
// separated by commas; lines with fewer than five fields are skipped without leaving a gap.
void UISymbolMarket::ShowMarketItems(const std::vector<std::string>& offers) {
    for (UISymbolMarketSlot* s : Offers()) Scene::Destroy(s->sceneObject());
    float y = 200;
    for (const std::string& line : offers) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t at = line.find(','); at != std::string::npos; at = line.find(',', start)) {
            f.push_back(line.substr(start, at - start));
            start = at + 1;
        }
        f.push_back(line.substr(start));
        if (f.size() < 5) continue;
        SceneObject& o = Node(MarketParent->transform(), "offer", {0, y}, {680, 60});
        y -= 70;
        auto& s = o.AddComponent<UISymbolMarketSlot>();
        s.market = this;
        s.id = f[4];
        s.itemImage = &ImageNode(o.transform(), "icon", {-300, 0}, {50, 50});
        s.itemImage->SetSprite(ScriptableItem::GetItem(f[0]).image);
        s.itemName = &TextNode(o.transform(), "name", {-150, 0}, {200, 30}, Dil::Get(f[0]));
        s.itemPrice = &TextNode(o.transform(), "price", {50, 0}, {100, 30}, f[1]);
        // The fourth field replaces the amount unless it is "0": with amount 3, a fourth field of
        // "0" shows "3" and one of "7" shows "7d".
        s.itemAmont = &TextNode(o.transform(), "amount", {150, 0}, {100, 30}, f[3] == "0" ? f[2] : f[3] + "d");
        Button& buy = ButtonNode(o.transform(), "buy", {280, 0}, {100, 50}, "Buy");
        OnClick(buy, [&s] { s.SatinAl(); });
    }
    loading->SetActive(false);
}

// Sends only the offer id; the price shown in the row is not part of the request.
void UISymbolMarket::BuyItem(const std::string& id) {
    if (!player) return;
    loading->SetActive(true);
    PlayerCalls::SendCommand(*player, PlayerComp::PlayerScripts, "CmdBuyAverdGahSymbolMarket", id);
}

// Ends the loading state that `Start` and `BuyItem` begin, for the case where no new list is
// drawn.
void UISymbolMarket::DisableLoading() { loading->SetActive(false); }

// Recounts the symbols at most once a second instead of on each frame, so the number can lag
// behind the bag by about that long.
void UISymbolMarket::Update() {
    if (Time::time() < nextUpdate) return;
    nextUpdate = Time::time() + 1.0f;
    if (player) averdGahSymbolCount->SetText(std::to_string(player->InventoryCountWithName("gorev_AverdGahSymbol")));
}
