/*
 * Builds and runs the two shop windows on the client: one collects bag slots to sell, the other
 * lists what the NPC offers. Each Update closes its panel once the targeted NPC is out of reach,
 * and otherwise refreshes what is shown. Sell and Buy pass the choice to a NpcShopClientCommands
 * hook if one is bound, else as a command to the server, and then reset the selection. Prices
 * shown here are for display; the server works out its own.
 */
#include "items/npc_shop_panels.h"

#include <nlohmann/json.hpp>

#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "items/npc_shop.h"
#include "net/fast_sync.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

using nlohmann::json;

NpcShopClientCommands& NpcShopClientCommands::Current() {
    static NpcShopClientCommands c;
    return c;
}
void NpcShopClientCommands::ResetForTests() { Current() = {}; }

namespace {

json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
// Creates a child object from JSON, with its RectTransform first and the extra components after
// it. The explicit json::array calls keep a one-element list an array.
SceneObject& Node(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, json extra = json::array()) {
    json comps = json::array({Rect(pos, size)});
    for (auto& c : extra) comps.push_back(c);
    return Scene::CreateFromJson({{"name", name}, {"components", comps}}, &parent);
}
Button& ButtonNode(Transform& parent, const std::string& name, Vector2 pos, Vector2 size, const std::string& label = "") {
    SceneObject& o = Node(parent, name, pos, size, json::array({{{"type", "Image"}}, {{"type", "Button"}}}));
    // The label does not take raycasts, so a click on the text reaches the button beneath it.
    Node(o.transform(), "Text", {}, size, json::array({{{"type", "Text"}, {"text", label}, {"raycastTarget", false}}}));
    return *o.GetComponent<Button>();
}

// The targeted NPC within reach, whatever the player is doing (the window's own test).
Npc* NpcAtHand(Player& p) {
    auto* npc = dynamic_cast<Npc*>(p.target());
    if (!npc || ClosestDistance(p, *npc) > p.interactionRange) return nullptr;
    return npc;
}

}  // namespace

// Puts a comma before each remaining group of three digits: 1234567 becomes "1,234,567" and -1000
// becomes "-1,000". Zero gives an empty text, so the price field is blank when nothing is chosen.
std::string GroupedDigits(int64_t value) {
    if (value == 0) return "";
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

UINpcSell& UINpcSell::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UINpcSell", {}, {600, 500});
    auto& ui = root.AddComponent<UINpcSell>();
    ui.panel = &Node(root.transform(), "panel", {}, {600, 500});
    ui.content = &Node(ui.panel->transform(), "content", {0, 50}, {560, 300});
    for (int32_t i = 0; i < NpcShop::kSellPlaces; ++i) {
        // Eight places to a row: place 9 is column 1 of row 1, at x -210 + 70 = -140 and y 60 - 70
        // = -10. The images are stored in the same order, so itemSlots and sellIndex share their
        // positions.
        Button& b = ButtonNode(ui.content->transform(), "place" + std::to_string(i),
                               {-210.0f + 70.0f * static_cast<float>(i % 8), 60.0f - 70.0f * static_cast<float>(i / 8)}, {64, 64});
        ui.itemSlots.push_back(b.GetComponent<Image>());
    }
    ui.sellCostsText = Node(ui.panel->transform(), "sellCostsText", {0, -150}, {300, 40},
                            json::array({{{"type", "Text"}, {"text", ""}}}))
                           .GetComponent<UIText>();
    ui.sellButton = &ButtonNode(ui.panel->transform(), "sellButton", {0, -210}, {200, 50}, "Sell");
    ui.sellButton->onClick.AddListener([&ui] { ui.Sell(); });
    return ui;
}

// Fills sellIndex with -1, the mark for a free place; AddSellIndex needs such entries to put
// anything in. The place numbers follow the order of the content's children, so that node should
// hold only the place buttons.
void UINpcSell::Start() {
    sellIndex.assign(NpcShop::kSellPlaces, -1);
    int32_t i = 0;
    for (Transform* c : content->transform().children()) {
        // Counted for children without a Button too, so the numbers stay in step with the child
        // order.
        const int32_t place = i++;
        // `place` is captured by value, which gives each button its own number.
        if (auto* b = c->sceneObject().GetComponent<Button>()) b->onClick.AddListener([this, place] { RemoveSellIndex(place); });
    }
}

// Puts a bag index in the first free place. An index already listed is ignored, as is a new one
// when all places are taken.
void UINpcSell::AddSellIndex(int32_t index) {
    if (std::find(sellIndex.begin(), sellIndex.end(), index) != sellIndex.end()) return;
    auto free = std::find(sellIndex.begin(), sellIndex.end(), -1);
    if (free != sellIndex.end()) *free = index;
}

// The argument is a place in the window, not a bag index as in AddSellIndex. Values outside the
// list are ignored.
void UINpcSell::RemoveSellIndex(int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(sellIndex.size())) sellIndex[static_cast<size_t>(index)] = -1;
}

// Reads the bag again on each pass, so slots that were emptied or changed show up without any
// event. It hides the panel but does not open it.
void UINpcSell::Update() {
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    if (!itemManager) itemManager = NpcShop::SceneItemManager();
    if (!NpcAtHand(*p) || !p->onlyOwnerSync) {
        panel->SetActive(false);
        return;
    }
    totalPrice = 0;
    const auto& bag = p->onlyOwnerSync->inventory;
    for (size_t i = 0; i < sellIndex.size() && i < itemSlots.size(); ++i) {
        const int32_t at = sellIndex[i];
        // The stored index may lie outside the bag, so it is checked here; a free place, a bad
        // index and an empty slot all end up showing the empty sprite.
        const ItemSlot* s = at >= 0 && static_cast<size_t>(at) < bag.size() ? &bag[static_cast<size_t>(at)] : nullptr;
        if (!s || s->amount <= 0) {
            itemSlots[i]->SetSprite(itemSlot);
            continue;
        }
        itemSlots[i]->SetSprite(s->item.image());
        // Counts one piece for each slot, whatever its amount. With a table price of 100, a slot
        // of 20 adds 16 to the total shown, while the server sells all 20 for 320 before tax.
        totalPrice += NpcShop::SellValue(itemManager, s->item.data(), std::min(s->amount, 1));
    }
    sellCostsText->SetText(GroupedDigits(totalPrice));
    // The button is offered only when the total is above 0, so a choice made up solely of
    // worthless items cannot be sent from here.
    sellButton->sceneObject().SetActive(totalPrice > 0);
}

void UINpcSell::Sell() {
    if (Player* p = Utils::ClientLocalPlayer()) {
        // The list goes out as it is, with -1 for free places, which CmdNpcSellItem skips.
        if (auto& f = NpcShopClientCommands::Current().NpcSellItem) f(*p, sellIndex);
        else PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdNpcSellItem", sellIndex);
    }
    // Cleared without waiting for an answer, so the same slots are not sent again by a second
    // click.
    sellIndex.assign(NpcShop::kSellPlaces, -1);
}

UINpcTrading& UINpcTrading::Create(Transform& canvas) {
    SceneObject& root = Node(canvas, "UINpcTrading", {}, {600, 600});
    auto& ui = root.AddComponent<UINpcTrading>();
    ui.panel = &Node(root.transform(), "panel", {}, {600, 600});
    ui.list = &Node(ui.panel->transform(), "list", {0, 100}, {560, 400});
    ui.amount = Node(ui.panel->transform(), "amount", {-100, -220}, {150, 50}, json::array({{{"type", "Image"}}, {{"type", "InputField"}}}))
                    .GetComponent<InputField>();
    // Starts at 1, the value that Buy also restores after each attempt.
    ui.amount->SetText("1");
    ui.buyButton = &ButtonNode(ui.panel->transform(), "buyButton", {100, -220}, {150, 50}, "Buy");
    ui.buyButton->onClick.AddListener([&ui] { ui.Buy(); });
    return ui;
}

// Follows the order of the rows, with a null pointer for a child that has no Button.
std::vector<Button*> UINpcTrading::Buttons() const {
    std::vector<Button*> out;
    for (Transform* c : list->transform().children()) out.push_back(c->sceneObject().GetComponent<Button>());
    return out;
}

void UINpcTrading::Update() {
    Player* p = Utils::ClientLocalPlayer();
    Npc* npc = p ? NpcAtHand(*p) : nullptr;
    auto& hook = NpcShopHooks::Current().SaleItems;
    const std::vector<const ScriptableItem*>* sale = npc && hook ? hook(*npc) : nullptr;
    // No player, no NPC in reach, no bound hook and an NPC without a list all lead here and close
    // the window.
    if (!sale) {
        panel->SetActive(false);
        return;
    }
    // Rows are rebuilt only when the number of items or of children differs, so the buttons and
    // their listeners are not recreated on each frame.
    if (shownCount_ == sale->size() && list->transform().children().size() == sale->size()) return;
    // Walks through a copy, because destroying a row changes the parent's own list of children.
    for (Transform* c : std::vector<Transform*>(list->transform().children())) Scene::DestroyImmediate(c->sceneObject());
    for (size_t i = 0; i < sale->size(); ++i) {
        const ScriptableItem* d = (*sale)[i];
        // Rows run downwards 60 apart, at y 170, 110, 50 and so on. A null entry still gets a row,
        // without label or image, so a row's number stays equal to the index CmdNpcBuyItem uses in
        // the sale list.
        Button& b = ButtonNode(list->transform(), "saleItem" + std::to_string(i), {0, 170.0f - 60.0f * static_cast<float>(i)},
                               {500, 50}, d ? d->name : "");
        if (d) b.GetComponent<Image>()->SetSprite(d->image);
        const int32_t index = static_cast<int32_t>(i);
        b.onClick.AddListener([this, index] { Select(index); });
    }
    shownCount_ = sale->size();
}

// Sends the selected row and the typed amount. The selection and the amount are reset even if
// nothing was sent.
void UINpcTrading::Buy() {
    Player* p = Utils::ClientLocalPlayer();
    int32_t n = 0;
    try {
        n = Numbers::ParseInt(amount->text());
    } catch (...) {
        // Text that is not a number counts as 0, which the test below refuses along with negative
        // amounts and a selection of -1.
        n = 0;
    }
    if (p && selectedIndex >= 0 && n > 0) {
        if (auto& f = NpcShopClientCommands::Current().NpcBuyItem) f(*p, selectedIndex, n);
        else PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdNpcBuyItem", selectedIndex, n);
    }
    selectedIndex = -1;
    amount->SetText("1");
}
