/*
 * Builds and drives three client panels: the auction house, the search over market stalls, and the
 * picker that chooses an item for a buy stall. Create makes a panel's widgets in code and binds
 * their events to the panel's own methods. In the auction and stall panels those methods check the
 * input, send a command to the server and leave the panel waiting. Replies for these two panels
 * come back to free functions bound by name in Register, which find the panel in the scene again
 * and do nothing if it is gone. Typed item names pass through a drop-down whose rows store the
 * chosen key, and a search sends that key, not the text.
 */
#include "trade/auction_panels.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts_client.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "trade/goods_transfer.h"
#include "trade/pazar_panels.h"

using nlohmann::json;

namespace {

// Seconds between auction searches. SearchItem stores the next allowed time, so a search sent at
// 20 blocks others up to and including 25.
constexpr float kShackSearchPause = 5.0f;
// Seconds between stall searches. Here the time of the last search is stored, so after one sent at
// 20 the next is accepted at exactly 30. MerchantScroll::Update counts down with the same
// constant, which keeps the display and the check in step.
constexpr float kStallSearchPause = 10.0f;
constexpr float kWalkPause = 3.0f;
// Exclusive bound: 9,999,999,999 is the highest price that gets sent, as the message in
// ListOnTradingShack says. The value does not fit in 32 bits, so prices are parsed and multiplied
// as int64_t.
constexpr int64_t kMaxListingPrice = 10000000000LL;

// nlohmann::json reads a braced list of string-keyed pairs as an object and a pair of numbers as
// an array, so the position becomes [x, y] inside the component object.
json Rect(Vector2 pos, Vector2 size) {
    return {{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}};
}
SceneObject& Box(Transform& parent, const std::string& name, Vector2 pos, Vector2 size = {200, 50}) {
    return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, size), {{"type", "Image"}}})}}, &parent);
}
// A container: a rectangle that catches no pointer.
SceneObject& Group(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
    // json::array is spelled out because a braced list holding a single json value may be taken as
    // a copy of that value instead of an array of one.
    return Scene::CreateFromJson({{"name", name}, {"components", json::array({Rect(pos, size)})}}, &parent);
}
UIText& Label(Transform& parent, const std::string& name, Vector2 pos) {
    // With raycastTarget off, the text does not take the click, so a label laid over a button
    // leaves the button usable.
    return *Scene::CreateFromJson(
                {{"name", name}, {"components", json::array({Rect(pos, {200, 50}), {{"type", "Text"}, {"raycastTarget", false}}})}},
                &parent)
                .GetComponent<UIText>();
}
InputField& Field(Transform& parent, const std::string& name, Vector2 pos) {
    SceneObject& o = Box(parent, name, pos);
    return o.AddComponent<InputField>();
}
Button& Press(Transform& parent, const std::string& name, Vector2 pos, std::function<void()> fn,
              Vector2 size = {200, 50}) {
    SceneObject& o = Box(parent, name, pos, size);
    Button& b = o.AddComponent<Button>();
    b.onClick.AddListener(std::move(fn));
    return b;
}
void Clear(SceneObject& o) {
    // Works on its own copy of the child list, since destroying a child takes it out of the parent
    // while the loop is still running. Pointers to components on those children dangle afterwards,
    // so callers reset their row lists as well.
    std::vector<Transform*> kids = o.transform().children();
    for (Transform* c : kids) Scene::DestroyImmediate(c->sceneObject());
}
// The client's popup, the way the server's popup message is shown.
void Popup(const std::string& key) {
    // An installed hook wins. Otherwise the manager is asked for only once the scene is known to
    // hold one, and with neither the key ends up in the log.
    if (auto& show = PlayerClientHooks::Current().ShowPopup) show(key);
    else if (!Scene::FindComponents<PopupManager>(true).empty() && PopupManager::Instance()) PopupManager::Instance()->ShowPopup(key);
    else Log::Info("popup: " + key);
}
std::string Lower(std::string s) {
    // The cast to unsigned char matters: passing a negative char to std::tolower is undefined, and
    // bytes of UTF-8 text above 127 are negative where char is signed. Folding goes byte by byte,
    // so multi-byte letters are not case-folded as characters.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool Contains(const std::string& hay, const std::string& needle) { return Lower(hay).find(Lower(needle)) != std::string::npos; }
bool IsEquipment(const Item& i) { return dynamic_cast<const EquipmentItem*>(&i.data()) != nullptr; }
// Turns a code that makes the parser throw into an empty result, so one bad row from the server
// cannot abort the building of a whole list.
std::optional<ItemSlot> Decode(const std::string& code) {
    try {
        return Utils::GetItemFromItemCode(code);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
int64_t LocalGold() {
    // Without a local player or its owner-only data the balance counts as 0, which greys out the
    // buy button of any row with a positive price.
    Player* p = Utils::ClientLocalPlayer();
    return p && p->onlyOwnerSync ? p->onlyOwnerSync->gold.Get() : 0;
}
std::map<std::string, std::string> NamesOfAll() {
    std::map<std::string, std::string> names;
    // Keyed by definition name, the same key Suggestions looks up. The panels fill this map once
    // in Start, so it holds the texts as they were at that moment.
    for (const ScriptableItem* d : ScriptableItem::BuiltIn()) names[d->name] = Dil::Get(d->name, "");
    return names;
}
void Send(const char* name, auto... args) {
    // Without a local player nothing is sent and the caller is not told. The arguments are passed
    // on in the order given, so a call here has to follow the parameter order of the command it
    // names.
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, name, args...);
}

// One suggestion row under a drop-down.
MerchantScrollSlot1& SuggestionRow(SceneObject& bar, const ScriptableItem& d, size_t i, const std::string& code,
                                   const std::string& text) {
    SceneObject& o = Box(bar.transform(), "Suggestion" + std::to_string(i), {0, -50.0f * static_cast<float>(i)});
    auto& row = o.AddComponent<MerchantScrollSlot1>();
    row.ItemCode = code;
    row.text = text;
    row.image = d.image;
    row.searchBar = &bar;
    // The reference names the component itself, not a local copy, and that component sits on the
    // same scene object as the button, so the handler can use it after this function has returned.
    o.AddComponent<Button>().onClick.AddListener([&row] { row.SelectItem(); });
    return row;
}

// Shows the drop-down with one row per suggestion for the typed text.
std::vector<MerchantScrollSlot1*> FillSuggestions(SceneObject& bar, const std::string& typed,
                                                  const std::map<std::string, std::string>& names, bool byItemId) {
    // The bar is shown and emptied before the text is looked at, so one or two typed characters
    // leave it open without rows.
    bar.SetActive(true);
    Clear(bar);
    std::vector<MerchantScrollSlot1*> rows;
    // rows.size() is read before the new row is appended, so it doubles as the row's index: the
    // first suggestion sits at y 0, the third at -100. byItemId picks the key that the row will
    // hand to its panel.
    for (const ScriptableItem* d : AuctionPanels::Suggestions(typed, names))
        rows.push_back(&SuggestionRow(bar, *d, rows.size(), byItemId ? d->ItemID : d->name, Dil::Get(d->name)));
    return rows;
}

}  // namespace

namespace AuctionPanels {
// A definition matches if its own name or its translated name contains the typed text, ignoring
// case as Lower does. A name absent from the map just leaves the first test to decide. Items that
// are not sellable are left out even when they match.
std::vector<const ScriptableItem*> Suggestions(const std::string& typed, const std::map<std::string, std::string>& names) {
    std::vector<const ScriptableItem*> out;
    // The length is counted in UTF-16 units, not bytes, so a two-letter text with accented letters
    // is still too short although it takes more than two bytes.
    if (Text::Utf16Length(typed) < 3) return out;
    for (const ScriptableItem* d : ScriptableItem::BuiltIn()) {
        auto n = names.find(d->name);
        bool match = Contains(d->itemName, typed) || (n != names.end() && Contains(n->second, typed));
        if (match && d->sellable) out.push_back(d);
    }
    return out;
}
}  // namespace AuctionPanels

// Stores the key in whichever panel the row was given. Rows made by BuyPazarKur are given neither,
// so for them this just hides the bar and a second click listener does the selecting.
void MerchantScrollSlot1::SelectItem() {
    if (merchantScroll) {
        merchantScroll->selectedItemID = ItemCode;
        if (merchantScroll->selectedItemName) merchantScroll->selectedItemName->SetText(text);
        // Setting the text silently is essential: a change event would run SearchItemName, which
        // clears the bar and would destroy this row while its own click is being handled.
        if (merchantScroll->itemName) merchantScroll->itemName->SetTextWithoutNotify(text);
    }
    if (tradingShack) {
        tradingShack->selectedItemID = ItemCode;
        if (tradingShack->selectedItemName) tradingShack->selectedItemName->SetText(text);
    }
    // Hides the bar instead of clearing it, so the row survives its click. The next typed text
    // removes the old rows.
    if (searchBar) searchBar->SetActive(false);
}

// ----------------------------------------------------------------- auction house panel

TradingShackUI* TradingShackUI::Find() {
    // Looked up afresh on each call and never cached, so a reply that arrives after the panel was
    // destroyed gets null here instead of a stale pointer.
    auto all = Scene::FindComponents<TradingShackUI>(true);
    return all.empty() ? nullptr : all.front();
}

TradingShackUI& TradingShackUI::Create(Transform& canvas) {
    SceneObject& root = Scene::CreateFromJson({{"name", "TradingShackUI"}, {"components", json::array({Rect({0, 0}, {1600, 900})})}}, &canvas);
    auto& u = root.AddComponent<TradingShackUI>();
    Transform& t = root.transform();
    // The handlers below capture this bare pointer. They belong to widgets under the same root
    // object as the component, so both go away together.
    TradingShackUI* self = &u;
    u.ItemName = &Field(t, "ItemName", {-600, 400});
    u.ItemName->onValueChanged.AddListener([self](const std::string&) { self->SearchItemName(); });
    u.ItemArti = &Field(t, "ItemArti", {-380, 400});
    u.isArtiExactOrBigger = &Box(t, "isArtiExactOrBigger", {-200, 400}).AddComponent<Toggle>();
    u.searchBar = &Group(t, "searchBar", {-600, 350}, {200, 400});
    u.searchBar->SetActive(false);
    u.selectedItemName = &Label(t, "selectedItemName", {-600, 450});
    Press(t, "SearchItem", {-50, 400}, [self] { self->SearchItem(); });
    u.loading = &Box(t, "loading", {0, 0});
    u.loading->SetActive(false);
    u.BuyItemContent = &Group(t, "BuyItemContent", {-300, 0}, {600, 600});
    u.BuyItemPanel = &Box(t, "BuyItemPanel", {300, 0}, {400, 400});
    Transform& bp = u.BuyItemPanel->transform();
    u.BuyItemPanelAmount = &Field(bp, "BuyItemPanelAmount", {0, 100});
    u.BuyItemPanelAmount->onValueChanged.AddListener([self](const std::string&) { self->UpdatePriceDueAmount(); });
    u.BuyItemPanelPrice = &Label(bp, "BuyItemPanelPrice", {0, 50});
    u.ButItemPanelButton = &Press(bp, "ButItemPanelButton", {0, 0}, [self] { self->BuyItem(); });
    u.BuyItemPanelHata = &Box(bp, "BuyItemPanelHata", {0, -100});
    u.BuyItemPanelHataText = &Label(u.BuyItemPanelHata->transform(), "Text", {0, 0});
    u.CloseTabButton = &Press(u.BuyItemPanelHata->transform(), "CloseTab", {0, -50}, [self] { self->CloseTab(); });
    u.BuyItemPanelHata->SetActive(false);
    u.BuyItemPanel->SetActive(false);
    // sell form
    SceneObject& inv = Group(t, "InventoryParent", {500, 300}, {600, 320});
    for (int32_t i = 0; i < GoodsTransfer::kBagSlots; ++i) {
        // The index is captured by value because the loop variable is gone when the click comes.
        // Cells run seven to a row: cell 8 is column 1 of row 1, at x -240 + 80 = -160 and y 120 -
        // 80 = 40.
        Button& b = Press(inv.transform(), "Cell" + std::to_string(i),
                          {-240.0f + 80.0f * static_cast<float>(i % 7), 120.0f - 80.0f * static_cast<float>(i / 7)},
                          [self, i] { self->ShowSellPanel(i); }, {70, 70});
        u.inventoryCells.push_back(&b);
    }
    u.SellPanelItemName = &Label(t, "SellPanelItemName", {500, 100});
    u.SellPanelPrice = &Field(t, "SellPanelPrice", {500, 50});
    u.ListButton = &Press(t, "ListOnTradingShack", {500, 0}, [self] { self->ListOnTradingShack(); });
    u.SellPanelResponse = &Box(t, "SellPanelResponse", {500, -50});
    u.SellPanelResponseText = &Label(u.SellPanelResponse->transform(), "Text", {0, 0});
    u.SellPanelResponseButton = &Press(u.SellPanelResponse->transform(), "Close", {0, -50}, [self] { self->SellPanelResponse->SetActive(false); });
    u.SellPanelResponse->SetActive(false);
    // own rows
    Press(t, "RefreshMyListings", {-600, -350}, [self] { self->RefreshMyListingsUI(); });
    u.MyItemsContent = &Group(t, "MyItemsContent", {-300, -350}, {600, 300});
    u.loadingMyItems = &Box(t, "loadingMyItems", {0, -350});
    u.loadingMyItems->SetActive(false);
    u.Response = &Box(t, "Response", {300, -350});
    u.responseText = &Label(u.Response->transform(), "Text", {0, 0});
    u.responseButton = &Press(u.Response->transform(), "Close", {0, -50}, [self] { self->Response->SetActive(false); });
    u.Response->SetActive(false);
    return u;
}

void TradingShackUI::Start() {
    ItemNames = NamesOfAll();
    refreshSellingInventory();
}

void TradingShackUI::Update() {
    const float now = Time::time();
    // The bag is polled about every 0.3 seconds instead of each frame. After a refresh at 10.0 the
    // next one comes on the first frame at or past 10.3.
    if (now < sayac) return;
    sayac = now + 0.3f;
    refreshSellingInventory();
}

// Cell i mirrors bag slot i, the same index ShowSellPanel receives on a click. With no local
// player the slots count as empty and the cells are disabled.
void TradingShackUI::refreshSellingInventory() {
    Player* p = Utils::ClientLocalPlayer();
    for (int32_t i = 0; i < static_cast<int32_t>(inventoryCells.size()); ++i) {
        const ItemSlot* s = p ? GoodsTransfer::BagSlot(*p, i) : nullptr;
        Button* b = inventoryCells[static_cast<size_t>(i)];
        if (!s || s->amount <= 0) {
            b->SetInteractable(false);
            continue;
        }
        b->SetInteractable(s->item.sellable());
        if (auto* img = b->GetComponent<Image>()) img->SetSprite(s->item.image());
    }
}

void TradingShackUI::SearchItemName() {
    // The auction house keys a choice by the definition's name.
    suggestions = FillSuggestions(*searchBar, ItemName->text(), ItemNames, false);
    // Tells the fresh rows which panel to write to; until this is set, SelectItem would close the
    // bar without storing a choice.
    for (MerchantScrollSlot1* row : suggestions) row->tradingShack = this;
}

void TradingShackUI::SearchItem() {
    // Needs a choice from the drop-down, not just typed text, and a non-empty level field. Text
    // that is not a number is sent as level 0.
    if (selectedItemID.empty() || ItemArti->text().empty()) return;
    const float now = Time::time();
    if (now <= nextSearchTime) return Popup("offline_merchant_search_every_5_sec");
    // The cover stays up until an answer arrives: ShowSearchResults takes it down when there are
    // rows to draw, TargetTradingShackCloseLoading when there is a message instead.
    loading->SetActive(true);
    Send("CmdTradingShackSearchItems", selectedItemID, isArtiExactOrBigger->isOn(), Numbers::TryParseInt(ItemArti->text()).value_or(0));
    nextSearchTime = now + kShackSearchPause;
}

// Rebuilds the list from scratch. The balance is read once before the loop, so the buy buttons
// reflect the gold held when the answer arrived and do not follow later changes.
void TradingShackUI::ShowSearchResults(const std::vector<TradingShackItem>& items) {
    Clear(*BuyItemContent);
    results.clear();
    const int64_t gold = LocalGold();
    size_t i = 0;
    for (const TradingShackItem& r : items) {
        std::optional<ItemSlot> item = Decode(r.itemCode);
        // A row that cannot be decoded is skipped before the index moves on, so the visible rows
        // close up without a gap: index 2 lies at 250 - 120 = 130.
        if (!item) continue;
        SceneObject& o = Box(BuyItemContent->transform(), "Result" + std::to_string(i), {0, 250.0f - 60.0f * static_cast<float>(i)});
        ++i;
        auto& row = o.AddComponent<TradingShackItemSlot>();
        row.itemOwner = &Label(o.transform(), "itemOwner", {-200, 0});
        row.itemOwner->SetText(r.OwnerName);
        row.ItemID = r.itemID;
        row.itemPrice = &Label(o.transform(), "itemPrice", {0, 0});
        row.itemPrice->SetText(PazarPanels::Price(r.price));
        row.itemPricet = r.price;
        row.item = *item;
        row.itemName = &Label(o.transform(), "itemName", {-100, 0});
        row.itemName->SetText(Dil::Get(item->item.name()));
        row.itemArtiOrAmount = &Label(o.transform(), "itemArtiOrAmount", {100, 0});
        // The level is stored from zero and shown from one, so equipment with arti 0 reads "+1".
        // Other items show their amount in the same place.
        row.itemArtiOrAmount->SetText(IsEquipment(item->item) ? "+" + std::to_string(item->item.arti + 1) : std::to_string(item->amount));
        row.TradingShack = this;
        row.buyButton = &Press(o.transform(), "buyButton", {250, 0}, [&row] { row.BuyItemShow(); });
        row.buyButton->SetInteractable(gold >= r.price);
        results.push_back(&row);
    }
    loading->SetActive(false);
}

void TradingShackItemSlot::BuyItemShow() {
    if (TradingShack) TradingShack->BuyItemShow(*this);
}
void TradingShackItemSlot::TakeBack() {
    if (TradingShack) TradingShack->TakeBackGiftRevenueOrETC(ItemID);
}

// Copies price, item and listing id into the panel, so the purchase no longer depends on the row,
// which a new search destroys.
void TradingShackUI::BuyItemShow(TradingShackItemSlot& row) {
    BuyItemPanelAmount->SetTextWithoutNotify("1");
    // Equipment is bought one at a time: the field is locked at the "1" just set. That text was
    // set without a change event, so the price for one piece has to be written by hand below.
    BuyItemPanelAmount->SetReadOnly(IsEquipment(row.item.item));
    BuyPanelPrice = row.itemPricet;
    BuyItemPanelPrice->SetText(PazarPanels::Price(row.itemPricet));
    BuyPanelSelecteditem = row.item;
    BuyPanelSelectedItemID = row.ItemID;
    BuyItemPanel->SetActive(true);
}

void TradingShackUI::UpdatePriceDueAmount() {
    int64_t n = Numbers::TryParseInt(BuyItemPanelAmount->text()).value_or(0), total = 0;
    // A product beyond int64_t is shown as the largest value instead of wrapping round to a small
    // or negative price. In the normal case a price of 500 and an amount of 3 show 1500;
    // unreadable text counts as 0.
    if (__builtin_mul_overflow(BuyPanelPrice, n, &total)) total = INT64_MAX;
    BuyItemPanelPrice->SetText(PazarPanels::Price(total));
}

void TradingShackUI::BuyItem() {
    const int32_t n = Numbers::TryParseInt(BuyItemPanelAmount->text()).value_or(0);
    int64_t total = 0;
    // The overflow is noted here and tested before total is compared with the balance, because a
    // wrapped total could look affordable.
    const bool overflow = __builtin_mul_overflow(BuyPanelPrice, static_cast<int64_t>(n), &total);
    // The amount is checked first: with 5 on offer, 6 and 0 are both refused as invalid, whatever
    // the balance. All three outcomes end by showing the message box.
    if (n > BuyPanelSelecteditem.amount || n < 1) BuyItemPanelHataText->SetText(Dil::Get("invalid_amount"));
    else if (overflow || LocalGold() < total) BuyItemPanelHataText->SetText(Dil::Get("dont_have_enought_coins"));
    else {
        // Blocks a second order while the first is pending. TargetItemBoughtSuccesfully enables
        // the button again, whether or not the purchase went through.
        ButItemPanelButton->SetInteractable(false);
        BuyItemPanelHataText->SetText(Dil::Get("please_wait"));
        Send("CmdBuyTradingShackItem", BuyPanelSelectedItemID, n);
    }
    BuyItemPanelHata->SetActive(true);
}

// Closing a message after a refusal leaves the purchase panel open for another try. After a
// success the flag is used up first, so it takes effect once, and then the panel closes.
void TradingShackUI::CloseTab() {
    BuyItemPanelHata->SetActive(false);
    if (buySuccesfully == 1) {
        buySuccesfully = -1;
        BuyItemPanel->SetActive(false);
        // Fetches the list anew, since the bought listing may have changed. This goes through the
        // normal search, with its pause and with whatever item is chosen by now.
        SearchItem();
    }
}

void TradingShackUI::ShowSellPanel(int32_t inventoryID) {
    Player* p = Utils::ClientLocalPlayer();
    const ItemSlot* s = p ? GoodsTransfer::BagSlot(*p, inventoryID) : nullptr;
    // A click on an empty slot or on an item that may not be traded changes nothing, so an earlier
    // selection stays in place.
    if (!s || s->amount <= 0 || !s->item.tradable() || s->item.cantTradable != 0) return;
    SellPanelItemName->SetText(Dil::Get(s->item.name()));
    SellPanelSelectedInventoryID = inventoryID;
}

void TradingShackUI::ListOnTradingShack() {
    SellPanelResponseButton->SetInteractable(false);
    const int64_t price = Numbers::TryParseInt64(SellPanelPrice->text()).value_or(0);
    if (price <= 0) return;
    // 10,000,000,000 is refused here and 9,999,999,999 goes through. The refusal is final, so its
    // close button is enabled at once; a sent listing keeps the button disabled until
    // SellPanelAnswer runs.
    if (price >= kMaxListingPrice) {
        SellPanelResponseText->SetText("The maximum price can be 9.999.999.999 coins.");
        SellPanelResponseButton->SetInteractable(true);
    } else {
        Send("CmdListItemOnTradingShack", SellPanelSelectedInventoryID, price);
        SellPanelResponseText->SetText("Please wait.");
    }
    SellPanelResponse->SetActive(true);
}

// Ends the wait begun by ListOnTradingShack. The form is emptied for refusals as well as
// successes, because the message does not say here which of the two it is.
void TradingShackUI::SellPanelAnswer(const std::string& message) {
    SellPanelResponseText->SetText(Dil::Get(message));
    SellPanelResponseButton->SetInteractable(true);
    SellPanelResponse->SetActive(true);
    SellPanelItemName->SetText("");
    // -1 stands for no selection, so the listed slot is not offered again by accident.
    SellPanelSelectedInventoryID = -1;
    SellPanelPrice->SetTextWithoutNotify("0");
    refreshSellingInventory();
}

// Starts a round trip: the cover shown here is removed by RefreshMyListing once the rows are in
// place.
void TradingShackUI::RefreshMyListingsUI() {
    loadingMyItems->SetActive(true);
    Send("CmdGetMyListings");
}

// Builds rows of three kinds from one list: own listings, gifts and sales revenue. They share one
// button, whose caption differs while the action is the same request with the row's id.
void TradingShackUI::RefreshMyListing(const std::vector<TradingShackItem>& items) {
    Clear(*MyItemsContent);
    myRows.clear();
    size_t i = 0;
    for (const TradingShackItem& r : items) {
        SceneObject& o = Box(MyItemsContent->transform(), "Mine" + std::to_string(i), {0, 120.0f - 60.0f * static_cast<float>(i)});
        ++i;
        auto& row = o.AddComponent<TradingShackItemSlot>();
        row.ItemID = r.itemID;
        row.itemPricet = r.price;
        row.TradingShack = this;
        row.itemPrice = &Label(o.transform(), "itemPrice", {0, 0});
        row.itemPrice->SetText(PazarPanels::Price(r.price));
        row.itemOwner = &Label(o.transform(), "itemOwner", {-200, 0});
        row.itemName = &Label(o.transform(), "itemName", {-100, 0});
        row.itemArtiOrAmount = &Label(o.transform(), "itemArtiOrAmount", {100, 0});
        std::string label;
        // A row of gold (revenue, or a gift of coins) shows the gold; any other decodes its item.
        std::optional<ItemSlot> item = r.itemCode == "COINS" ? std::nullopt : Decode(r.itemCode);
        // Gold rows have no item to show. A gift with code "COINS" reads gift_from_gm, coins and
        // take_gift; a REVENUE row reads sales_revenue, coins and take_income, even if its code
        // decodes. The amount label stays unset, as the price label already carries the sum.
        if (r.OwnerAccount == "REVENUE" || !item) {
            row.itemOwner->SetText(Dil::Get(r.OwnerAccount == "GIFT" ? "gift_from_gm" : "sales_revenue"));
            row.itemName->SetText(Dil::Get("coins"));
            label = Dil::Get(r.OwnerAccount == "GIFT" ? "take_gift" : "take_income");
        } else {
            row.item = *item;
            row.itemOwner->SetText(Dil::Get(r.OwnerAccount == "GIFT" ? "gift_from_gm" : "item_on_listing"));
            row.itemName->SetText(Dil::Get(item->item.name()));
            row.itemArtiOrAmount->SetText(IsEquipment(item->item) ? "+" + std::to_string(item->item.arti + 1)
                                                                   : std::to_string(item->amount));
            label = Dil::Get(r.OwnerAccount == "GIFT" ? "take_gift" : "cancel_listing");
        }
        row.buyButton = &Press(o.transform(), "buyButton", {250, 0}, [&row] { row.TakeBack(); });
        Label(row.buyButton->sceneObject().transform(), "Text", {0, 0}).SetText(label);
        myRows.push_back(&row);
    }
    loadingMyItems->SetActive(false);
}

// Puts up a message that cannot be closed until TargetItemListResponse replaces the text and
// enables the button. One command serves cancelling a listing, taking a gift and taking revenue,
// told apart by the id alone.
void TradingShackUI::TakeBackGiftRevenueOrETC(const std::string& id) {
    Response->SetActive(true);
    responseText->SetText("Please wait..");
    responseButton->SetInteractable(false);
    Send("CmdTakeBackMyItem", id);
}

// ----------------------------------------------------------------- stall search panel

namespace {
MerchantScroll*& CurrentScroll() {
    // Remembers the panel that searched last. The pointer may outlive its panel, so it is compared
    // in MerchantScroll::Current but not followed.
    static MerchantScroll* m = nullptr;
    return m;
}
}  // namespace

MerchantScroll* MerchantScroll::Current() {
    // Returns the remembered panel only if it is still among the scene's components. A destroyed
    // panel or a reply without an earlier search gives null.
    for (MerchantScroll* m : Scene::FindComponents<MerchantScroll>(true))
        if (m == CurrentScroll()) return m;
    return nullptr;
}

MerchantScroll& MerchantScroll::Create(Transform& canvas) {
    SceneObject& root = Scene::CreateFromJson({{"name", "MerchantScroll"}, {"components", json::array({Rect({0, 0}, {1200, 800})})}}, &canvas);
    auto& m = root.AddComponent<MerchantScroll>();
    Transform& t = root.transform();
    MerchantScroll* self = &m;
    m.itemName = &Field(t, "itemName", {-400, 350});
    m.itemName->onValueChanged.AddListener([self](const std::string&) { self->SearchItemName(); });
    m.itemArti = &Field(t, "itemArti", {-180, 350});
    m.isArtiExactOrBigger = &Box(t, "isArtiExactOrBigger", {0, 350}).AddComponent<Toggle>();
    m.searchButton = &Press(t, "SearchItems", {200, 350}, [self] { self->SearchItems(); });
    Press(t, "ShortByPrice", {200, 300}, [self] { self->ShortByPrice(); });
    Press(t, "ShortByName", {0, 300}, [self] { self->ShortByName(); });
    m.selectedItemName = &Label(t, "selectedItemName", {-400, 400});
    m.searchBar = &Group(t, "searchBar", {-650, 300}, {200, 400});
    m.searchBar->SetActive(false);
    m.content = &Group(t, "content", {0, -50}, {800, 600});
    m.SearchTimeObj = &Box(t, "SearchTimeObj", {400, 350});
    m.SearchTimeTxt = &Label(m.SearchTimeObj->transform(), "SearchTimeTxt", {0, 0});
    return m;
}

void MerchantScroll::Start() { ItemNames = NamesOfAll(); }

void MerchantScroll::SearchItems() {
    if (selectedItemID.empty()) return Popup("select_item_for_search");
    const float now = Time::time();
    if (now - lastSearch < kStallSearchPause) return Popup("you_can_use_every_10_sec");
    // The pause starts when the checks pass, before anything is sent, so an attempt without a
    // local player uses it up too.
    lastSearch = now;
    const int32_t arti = Numbers::TryParseInt(itemArti->text()).value_or(0);
    // Marks this panel as the one to receive the hits; TargetPazarSearchResponse finds it through
    // Current. It has to be set before the command goes out.
    CurrentScroll() = this;
    if (Player* p = Utils::ClientLocalPlayer())
        PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdSearchPazar", arti, isArtiExactOrBigger->isOn(), selectedItemID);
}

// Keeps the rows in line with listedItems on every frame. Code that changes the hits therefore
// needs to touch the list alone, and the rows follow on the next update.
void MerchantScroll::Update() {
    const float now = Time::time();
    const float left = lastSearch - now + kStallSearchPause;
    const bool counting = now - lastSearch < kStallSearchPause;
    SearchTimeObj->SetActive(counting);
    // The cast drops the fraction: for a search at 100, the time 103.5 leaves 6.5 seconds and
    // shows 6. During the last second it shows 0.
    if (counting) SearchTimeTxt->SetText(std::to_string(static_cast<int>(left)));
    // One row per hit.
    while (rows.size() > listedItems.size()) {
        Scene::DestroyImmediate(rows.back()->sceneObject());
        rows.pop_back();
    }
    while (rows.size() < listedItems.size()) {
        size_t i = rows.size();
        SceneObject& o = Box(content->transform(), "Hit" + std::to_string(i), {0, 280.0f - 50.0f * static_cast<float>(i)});
        auto& row = o.AddComponent<MerchantScrollSlot>();
        row.itemName = &Label(o.transform(), "itemName", {-200, 0});
        row.itemPrice = &Label(o.transform(), "itemPrice", {100, 0});
        o.AddComponent<Button>().onClick.AddListener([&row] { row.GoToitemLocation(); });
        rows.push_back(&row);
    }
    // Rows are reused and the hits may have been sorted, so text and position are written again
    // each time. A position left from an earlier order would lead the player to the wrong stall.
    for (size_t i = 0; i < rows.size(); ++i) {
        const MerchantScrollItems& h = listedItems[i];
        std::string name = Dil::Get(h.itemSlot.item.name());
        if (h.itemSlot.item.data().IsUpgradable) name += " (+" + std::to_string(h.arti + 1) + ")";
        rows[i]->itemName->SetText(name);
        rows[i]->itemPrice->SetText(PazarPanels::Price(static_cast<int64_t>(h.price)));
        rows[i]->itemLocation = h.position;
        rows[i]->MerchantScroll = &sceneObject();
    }
}

void MerchantScroll::SearchItemName() {
    // The stall search keys a choice by the definition's ItemID.
    suggestions = FillSuggestions(*searchBar, itemName->text(), ItemNames, true);
    for (MerchantScrollSlot1* row : suggestions) row->merchantScroll = this;
}

void MerchantScroll::ShortByPrice() {
    // The direction is copied before the flag flips, so this sort uses the old value and the next
    // press the opposite one. Prices 300, 100, 200 become 100, 200, 300 and then 300, 200, 100.
    const bool descending = desc;
    desc = !desc;
    // A stable sort keeps hits of equal price in their previous order, so sorting by name and then
    // by price leaves the names ordered within each price.
    std::stable_sort(listedItems.begin(), listedItems.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.price > b.price : a.price < b.price;
    });
}

void MerchantScroll::ShortByName() {
    const bool descending = desc2;
    desc2 = !desc2;
    std::stable_sort(listedItems.begin(), listedItems.end(), [descending](const auto& a, const auto& b) {
        // Compares the definition's own name byte by byte, not the translated name on the row, so
        // the visible order can differ from the alphabet of the player's language.
        const std::string& x = a.itemSlot.item.data().itemName;
        const std::string& y = b.itemSlot.item.data().itemName;
        return descending ? x > y : x < y;
    });
}

// Sends the position last written into this row by MerchantScroll::Update and then hides the whole
// search panel. Inside this class the name MerchantScroll means the member holding the panel's
// scene object, not the type.
void MerchantScrollSlot::GoToitemLocation() {
    const float now = Time::time();
    if (now - lastSearch < kWalkPause) return Popup("you_can_teleport_once_3_sec");
    lastSearch = now;
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdGetWeaponPos", itemLocation);
    if (MerchantScroll) MerchantScroll->SetActive(false);
}

// ----------------------------------------------------------------- buy-stall picker

BuyPazarKur& BuyPazarKur::Create(Transform& canvas) {
    SceneObject& root = Scene::CreateFromJson({{"name", "BuyPazarKur"}, {"components", json::array({Rect({0, 0}, {800, 600})})}}, &canvas);
    auto& k = root.AddComponent<BuyPazarKur>();
    Transform& t = root.transform();
    BuyPazarKur* self = &k;
    k.itemName = &Field(t, "itemName", {-200, 200});
    k.itemName->onValueChanged.AddListener([self](const std::string&) { self->SearchItemName(); });
    k.searchBar = &Group(t, "searchBar", {-200, 150}, {200, 300});
    // Level and amount fields sit in separate boxes because an item uses one or the other; Select
    // shows the one that fits.
    k.Upgradable = &Box(t, "Upgradable", {100, 0});
    k.Stackable = &Box(t, "Stackable", {100, -100});
    k.arti = &Field(k.Upgradable->transform(), "arti", {0, 0});
    k.amont = &Field(k.Stackable->transform(), "amont", {0, 0});
    k.arti->onValueChanged.AddListener([self](const std::string&) { self->UpdateArtiAmont(); });
    k.amont->onValueChanged.AddListener([self](const std::string&) { self->UpdateArtiAmont(); });
    return k;
}

// Does its own matching instead of calling Suggestions, since it compares with the display name
// built from the item and not with a map of names prepared in Start. The three-character minimum
// and the sellable rule are the same.
void BuyPazarKur::SearchItemName() {
    searchBar->SetActive(true);
    Clear(*searchBar);
    suggestions.clear();
    if (Text::Utf16Length(itemName->text()) < 3) return;
    size_t i = 0;
    for (const ScriptableItem* d : ScriptableItem::BuiltIn()) {
        const std::string shown = GoodsTransfer::DisplayName(Item(*d));
        if (!(Contains(d->itemName, itemName->text()) || Contains(shown, itemName->text())) || !d->sellable) continue;
        MerchantScrollSlot1& row = SuggestionRow(*searchBar, *d, i++, d->ItemID, shown);
        const ScriptableItem* def = d;
        // Added after the listener from SuggestionRow, so the button carries both. The definition
        // is captured as a pointer into the built-in list, which has to stay in place as long as
        // the row or the selection does.
        row.sceneObject().GetComponent<Button>()->onClick.AddListener([self = this, def] { self->Select(*def); });
        suggestions.push_back(&row);
    }
}

void BuyPazarKur::Select(const ScriptableItem& def) {
    selectedItemID = def.ItemID;
    selecetdItem = &def;
    // Silent on purpose: a change event would start a new search from the full name and destroy
    // the row whose click led here.
    itemName->SetTextWithoutNotify(GoodsTransfer::DisplayName(Item(def)));
    searchBar->SetActive(false);
    Upgradable->SetActive(def.IsUpgradable);
    Stackable->SetActive(!def.IsUpgradable);
}

// Limits both fields as the player types. Until an item is chosen nothing is corrected, because
// the stack limit comes from that item. Corrections are written without a change event, so the
// method does not call itself again.
void BuyPazarKur::UpdateArtiAmont() {
    if (!selecetdItem) return;
    // An empty field is left alone, so the player can delete the old number before typing a new
    // one. Otherwise the level is held between 1 and 10: "15" becomes "10", and "0" or unreadable
    // text becomes "1".
    if (!arti->text().empty()) {
        int64_t v = Numbers::TryParseInt64(arti->text()).value_or(0);
        if (v > 10) arti->SetTextWithoutNotify("10");
        else if (v <= 0) arti->SetTextWithoutNotify("1");
    }
    if (!amont->text().empty()) {
        int64_t v = Numbers::TryParseInt64(amont->text()).value_or(0);
        // With a maxStack of 20, "25" is cut to "20", while 1 to 20 pass unchanged.
        if (v > selecetdItem->maxStack) amont->SetTextWithoutNotify(std::to_string(selecetdItem->maxStack));
        else if (v <= 0) amont->SetTextWithoutNotify("1");
    }
}

// ----------------------------------------------------------------- answers of the server

namespace {
void TargetTradingShackGetItems(Player&, std::vector<TradingShackItem> items) {
    if (TradingShackUI* u = TradingShackUI::Find()) u->ShowSearchResults(items);
}
void TargetTradingShackSellPanelResponse(Player&, std::string message) {
    if (TradingShackUI* u = TradingShackUI::Find()) u->SellPanelAnswer(message);
}
// The answer to a search that brings a message instead of rows. Rows already on screen are left as
// they are.
void TargetTradingShackCloseLoading(Player&, std::string message) {
    TradingShackUI* u = TradingShackUI::Find();
    if (!u) return;
    u->loading->SetActive(false);
    Popup(message);
}
void TargetItemBoughtSuccesfully(Player&, bool ok, std::string message) {
    TradingShackUI* u = TradingShackUI::Find();
    if (!u) return;
    u->BuyItemPanelHataText->SetText(Dil::GetParcali(message));
    u->ButItemPanelButton->SetInteractable(true);
    // Only marks the success. The panel stays open so the player can read the message, and
    // CloseTab acts on the mark.
    if (ok) u->buySuccesfully = 1;
}
void TargetGetMyListings(Player&, std::vector<TradingShackItem> items) {
    if (TradingShackUI* u = TradingShackUI::Find()) u->RefreshMyListing(items);
}
void TargetItemListResponse(Player&, bool ok, std::string message) {
    TradingShackUI* u = TradingShackUI::Find();
    if (!u) return;
    u->Response->SetActive(true);
    u->responseText->SetText(Dil::Get(message));
    u->responseButton->SetInteractable(true);
    // A successful request changes the player's own rows, so the list is asked for again. After a
    // failure the old rows still hold.
    if (ok) u->RefreshMyListingsUI();
}
void TargetPazarSearchResponse(Player&, std::vector<std::optional<MerchantScrollItems>> items) {
    MerchantScroll* m = MerchantScroll::Current();
    if (!m) return;
    // Replaces the old hits completely and drops empty entries, so Update can read each remaining
    // hit without a check. A reply with no hits empties the list.
    m->listedItems.clear();
    for (auto& h : items)
        if (h) m->listedItems.push_back(*h);
}
void TargetRespondIsThereAnySlaveMerchant(Player&, bool isThere) { PazarKurUI::AnswerIsThereAnySlaveMerchant(isThere); }
}  // namespace

// Binds reply names to handlers. The strings have to match the names the server calls exactly, as
// nothing here checks them. The component checks keep a type that is already registered from being
// registered twice.
void AuctionPanels::Register() {
    if (!Scene::IsRegistered("TradingShackUI")) Scene::RegisterComponent<TradingShackUI>("TradingShackUI");
    if (!Scene::IsRegistered("MerchantScroll")) Scene::RegisterComponent<MerchantScroll>("MerchantScroll");
    if (!Scene::IsRegistered("BuyPazarKur")) Scene::RegisterComponent<BuyPazarKur>("BuyPazarKur");
    PlayerCalls::Client(PlayerComp::Player, "TargetTradingShackGetItems", &TargetTradingShackGetItems);
    PlayerCalls::Client(PlayerComp::Player, "TargetTradingShackSellPanelResponse", &TargetTradingShackSellPanelResponse);
    PlayerCalls::Client(PlayerComp::Player, "TargetTradingShackCloseLoading", &TargetTradingShackCloseLoading);
    PlayerCalls::Client(PlayerComp::Player, "TargetItemBoughtSuccesfully", &TargetItemBoughtSuccesfully);
    PlayerCalls::Client(PlayerComp::Player, "TargetGetMyListings", &TargetGetMyListings);
    PlayerCalls::Client(PlayerComp::Player, "TargetItemListResponse", &TargetItemListResponse);
    PlayerCalls::Client(PlayerComp::Player, "TargetPazarSearchResponse", &TargetPazarSearchResponse);
    // This reply is bound to the PlayerScripts component, unlike the others, which belong to
    // Player; the pair of component and name identifies the call.
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetRespondIsThereAnySlaveMerchant", &TargetRespondIsThereAnySlaveMerchant);
}
