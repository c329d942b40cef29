/*
 * Runs a market in which players list bag items as rows of TRADING_SHACK, search them, buy all or
 * part of a stack, and collect unsold goods, revenue and gifts. Each trade works on a Side, a copy
 * of the player's bag and gold: the row changes and the character save share one transaction, and
 * only after the commit is the copy applied to the live player. A failed trade therefore leaves
 * the live bag and gold as they were. The list selledItems refuses ids already being handled by
 * this server, while the row count of the DELETE decides between servers. Push notices to sellers
 * follow a completed sale and cannot undo it.
 */
#include "trade/trading_shack.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_connection.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"
#include "server/db/item_string.h"
#include "server/web_api/web_api.h"
#include "trade/goods_transfer.h"
#include "trade/offline_merchant.h"
#include "trade/trade_notices.h"

namespace {

using GoodsTransfer::Side;

// Thrown inside a transaction when another server took the row first.
struct AlreadySold : std::runtime_error {
    AlreadySold() : std::runtime_error("already sold") {}
};

// Checked on each call, so a changed setting takes effect without a restart. Not all the paths
// below ask it.
bool Active() { return ItemServices::Settings().TradingShackActive == 1; }

void Disconnect(Player& p) {
    if (NetworkConnectionToClient* c = p.connectionToClient()) c->Disconnect();
}

// The answers, also kept in the call trace.
void SellPanel(Player& p, const std::string& key) {
    CallTrace::Record(p.entityName(), [&] { return "TargetTradingShackSellPanelResponse(" + key + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetTradingShackSellPanelResponse", key);
}
void Bought(Player& p, bool ok, const std::string& message) {
    CallTrace::Record(p.entityName(),
                      [&] { return std::string("TargetItemBoughtSuccesfully(") + (ok ? "true," : "false,") + message + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetItemBoughtSuccesfully", ok, message);
}
void ListResponse(Player& p, bool ok, const std::string& message) {
    CallTrace::Record(p.entityName(),
                      [&] { return std::string("TargetItemListResponse(") + (ok ? "true," : "false,") + message + ")"; });
    PlayerCalls::Send(p, PlayerComp::Player, "TargetItemListResponse", ok, message);
}

// The save of one side inside the caller's transaction: refused, writing nothing, when the row
// would be skipped or a slot could not be written.
void SaveInside(const Side& s, int32_t channel) {
    // The live player still holds the old bag and gold at this point, so the record is taken from
    // the player and then overwritten with the values of the Side. Each refusal is an exception,
    // which takes the caller out of its block before Commit.
    if (!GoodsTransfer::RecordOf()) throw std::logic_error("no character record source");
    CharacterRecord r = GoodsTransfer::RecordOf()(*s.player);
    for (size_t i = 0; i < s.bag.size() && i < r.inventory.size(); ++i) r.inventory[i] = s.bag[i];
    r.gold = s.gold;
    if (r.dontSaveMe || r.isInGloryArena) throw std::runtime_error(r.name + " is not saved here");
    // With the account online twice, the other session could hold a different state of the same
    // goods, so nothing is written.
    if (Database::AccountOnlineCount(r.account) >= 2) throw std::runtime_error(r.name + ": account online twice");
    // The returned text is dropped. Both lists are written out here only so that a slot that
    // cannot be stored throws before CharacterSave runs.
    ItemString::Write(r.inventory);
    ItemString::Write(r.equipment);
    Database::CharacterSave(r, true, channel, true);
}

// Call this only after the commit: it is the step that makes a trade visible on the live player.
// Slots equal to the copy are left alone, so the sync list gets a Set only for those that changed.
void Apply(const Side& s) {
    OnlyOwnerSync* o = GoodsTransfer::Owner(*s.player);
    if (!o) return;
    for (size_t i = 0; i < s.bag.size() && i < o->inventory.size(); ++i)
        if (!(o->inventory[i] == s.bag[i])) o->inventory.Set(i, s.bag[i]);
    o->gold = s.gold;
}

// The owner argument is the account, which decides who may take the row back; ownerName is the
// character name, used for display and for the push notice. RETURNING hands back the generated id
// in the same statement.
int64_t InsertRow(const std::string& owner, const std::string& item, int64_t price, const std::string& itemName,
                  int32_t arti, const std::string& ownerName) {
    sql::Rows rows = Database::ExecuteReader(
        "INSERT INTO TRADING_SHACK (owner, item, price, itemName, itemArti, ownerName) "
        "VALUES (@owner, @item, @price, @itemName, @itemArti, @ownerName) RETURNING id",
        {{"@owner", owner}, {"@item", item}, {"@price", price}, {"@itemName", itemName}, {"@itemArti", arti},
         {"@ownerName", ownerName}});
    if (rows.empty()) throw std::runtime_error("no id for the new row");
    return rows.at(0).at(0).AsInt64();
}

// Removes the row; anything but exactly one row means another server handed it out.
void DeleteOne(int64_t id) {
    // The DELETE settles a race between servers. If two try to hand out row 41, one sees a count
    // of 1 and goes on; the other sees 0, throws, and leaves its transaction without a commit.
    if (Database::Connection().ExecuteNonQuery("DELETE FROM TRADING_SHACK WHERE id=@id", {{"@id", id}}) != 1)
        throw AlreadySold();
}

// Reads by position, so the order here must match kColumns. A column added or moved there has to
// be changed here as well.
TradingShackRow RowOf(const sql::Row& r) {
    TradingShackRow t;
    t.id = r.at(0).AsInt64();
    t.owner = r.at(1).ToText();
    t.item = r.at(2).ToText();
    t.price = r.at(3).AsInt64();
    t.itemName = r.at(4).ToText();
    t.itemArti = static_cast<int32_t>(r.at(5).AsInt64());
    t.ownerName = r.at(6).ToText();
    return t;
}

constexpr const char* kColumns = "id, owner, item, price, itemName, itemArti, ownerName";

// The first field depends on the view: searches and lookups by id put the seller's account there,
// a player's own listings put the item name.
TradingShackItem Record(const TradingShackRow& r, const std::string& first) {
    return TradingShackItem{first, r.ownerName, r.item, r.price, std::to_string(r.id)};
}

// Gives no value both for a code that cannot be parsed and for a stack of fewer than one piece, so
// callers may rely on an amount of at least 1. One bad row is logged and does not stop a search.
std::optional<ItemSlot> Decode(const std::string& code) {
    try {
        ItemSlot s = Utils::GetItemFromItemCode(code);
        if (s.amount < 1) return std::nullopt;
        return s;
    } catch (const std::exception& e) {
        Log::Warning("trading shack: item code " + code + " unreadable: " + e.what());
        return std::nullopt;
    }
}

bool IsEquipment(const Item& item) { return dynamic_cast<const EquipmentItem*>(&item.data()) != nullptr; }

bool Ended(const std::exception& e, const std::string& what) {
    Log::Error("trading shack: " + what + " not done: " + e.what());
    return false;
}

}  // namespace

// --- the service ---------------------------------------------------------------------------

TradingShack* TradingShack::Find() {
    SceneObject* o = Scene::FindWithTag("TradingShack");
    return o ? o->GetComponent<TradingShack>() : nullptr;
}

// The timer for the sold list is needed only where trades are carried out, so nothing is scheduled
// unless the server is active.
void TradingShack::Start() {
    if (!NetSide::serverActive) return;
    Repeat(kSoldWindow, kSoldWindow, [this] { ResetSoldItems(); }, "ResetSoldItems");
}

bool TradingShack::IsTradingShackActive() const { return Active(); }

// Compares text, not numbers: with "7" in the list, "07" is not found. Ids are stored in the form
// std::to_string gives, so convert an id to that form before relying on the answer.
bool TradingShack::IsSold(const std::string& id) const {
    return std::find(selledItems.begin(), selledItems.end(), id) != selledItems.end();
}

// Accepts only a whole positive decimal number: "12" gives 12, while "", "12a", " 12", "0" and
// "-3" give no value. A number too large for 64 bits is refused through ec.
std::optional<int64_t> TradingShack::ParseId(const std::string& text) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v <= 0) return std::nullopt;
    return v;
}

std::optional<TradingShackRow> TradingShack::ReadRow(int64_t id) {
    sql::Rows rows = Database::ExecuteReader(std::string("SELECT ") + kColumns + " FROM TRADING_SHACK WHERE id=@id",
                                             {{"@id", id}});
    if (rows.empty()) return std::nullopt;
    return RowOf(rows.front());
}

// For equipment the number is the shown level, for other items the size of the stack; orMore turns
// an exact match into a minimum. REVENUE and GIFT rows are money or presents waiting for their
// owner, so they are never offered for sale.
std::vector<TradingShackRow> TradingShack::Search(const std::string& itemName, int32_t number, bool orMore) {
    std::vector<TradingShackRow> out;
    if (itemName == "REVENUE" || itemName == "GIFT") return out;
    const ScriptableItem& def = ScriptableItem::GetItem(itemName);
    // The name is compared as well, so that a definition with another name than the one asked for
    // cannot switch the search to the equipment query.
    const bool equipment = def.name == itemName && dynamic_cast<const EquipmentItem*>(&def) != nullptr;
    const std::string head = std::string("SELECT ") + kColumns + " FROM TRADING_SHACK WHERE itemName=@name";
    if (equipment) {
        // The shown level is arti + 1.
        const int64_t arti = static_cast<int64_t>(number) - 1;
        for (const sql::Row& r : Database::ExecuteReader(
                 head + (orMore ? " AND itemArti >= @arti" : " AND itemArti = @arti") + " ORDER BY price, id LIMIT 50",
                 {{"@name", itemName}, {"@arti", arti}}))
            out.push_back(RowOf(r));
        return out;
    }
    // The pieces of a stack live in its code: walk the rows cheapest first, a page at a time.
    int64_t lastPrice = INT64_MIN, lastId = 0;
    constexpr int64_t kPage = 200;
    while (out.size() < kSearchRows) {
        sql::Rows rows = Database::ExecuteReader(
            head + " AND (price > @p OR (price = @p AND id > @id)) ORDER BY price, id LIMIT @n",
            {{"@name", itemName}, {"@p", lastPrice}, {"@id", lastId}, {"@n", kPage}});
        for (const sql::Row& r : rows) {
            TradingShackRow t = RowOf(r);
            // The cursor moves before the row is decoded or filtered. If skipped rows did not move
            // it, a full page of rows that do not match would be fetched again without end.
            lastPrice = t.price;
            lastId = t.id;
            std::optional<ItemSlot> s = Decode(t.item);
            if (!s) continue;
            if (orMore ? s->amount >= number : s->amount == number) out.push_back(std::move(t));
            if (out.size() >= kSearchRows) break;
        }
        // A short page is the last one. With exactly 200 matching rows, a second query runs,
        // returns nothing and ends the loop here.
        if (static_cast<int64_t>(rows.size()) < kPage) break;
    }
    return out;
}

void TradingShack::GetListedItems(const std::string& itemName, int32_t amountorarti, bool searchWithAmontArti,
                                  Player& searchingPlayer) {
    // Channel 0 is the one that passes; the answer key calls it channel 1.
    if (Active() && searchingPlayer.channel != 0) {
        SellPanel(searchingPlayer, "only_on_ch_1");
        return;
    }
    std::vector<TradingShackItem> items;
    for (const TradingShackRow& r : Search(itemName, amountorarti, searchWithAmontArti))
        items.push_back(Record(r, r.owner));
    CallTrace::Record(searchingPlayer.entityName(),
                      [&] { return "TargetTradingShackGetItems(" + std::to_string(items.size()) + ")"; });
    PlayerCalls::Send(searchingPlayer, PlayerComp::Player, "TargetTradingShackGetItems", items);
}

// Selects by account, so the listings of all characters on it appear together. No item name is
// filtered out: this is where the owner sees REVENUE and GIFT rows and gets the ids that
// TakeBackItem needs.
void TradingShack::GetListedMyListings(Player& p) {
    if (Active() && p.channel != 0) {
        ListResponse(p, false, "only_on_ch_1");
        return;
    }
    std::vector<TradingShackItem> items;
    for (const sql::Row& r : Database::ExecuteReader(
             std::string("SELECT ") + kColumns + " FROM TRADING_SHACK WHERE owner=@owner ORDER BY id",
             {{"@owner", p.account}})) {
        TradingShackRow t = RowOf(r);
        items.push_back(Record(t, t.itemName));
    }
    PlayerCalls::Send(p, PlayerComp::Player, "TargetGetMyListings", items);
}

// An id that is sold, malformed or unknown gives an empty record. Callers recognise that by the
// empty itemCode.
TradingShackItem TradingShack::GetItemByID(const std::string& ItemID) {
    if (IsSold(ItemID)) return {};
    std::optional<int64_t> id = ParseId(ItemID);
    if (!id) return {};
    std::optional<TradingShackRow> r = ReadRow(*id);
    if (!r) return {};
    return Record(*r, r->owner);
}

// Buys pieces of one row at the row's price per piece. The row is read again here, so a record the
// caller fetched earlier is not relied on. isSuccesfull is set only after the commit, and
// ITEMNEWID names the row that holds the unsold rest, if there is one.
TradingShackBuyReturn TradingShack::BuyItem(const std::string& ItemID, int32_t amount, Player& player,
                                            bool fromTradingShack) {
    TradingShackBuyReturn result;
    if (!Active()) return result;
    // A purchase made from the shack window is answered through the window's own call; other
    // callers have no such window open, so their player gets a coloured log line.
    auto refuse = [&](const std::string& key) {
        if (fromTradingShack) Bought(player, false, key);
        else TradeNotices::LogLine(player, "<color=#ff0000> " + key + " </color>");
        return result;
    };
    if (player.channel != 0) return refuse("only_on_ch_1");
    std::optional<int64_t> id = ParseId(ItemID);
    std::optional<TradingShackRow> row = id ? ReadRow(*id) : std::nullopt;
    if (!row || row->itemName == "REVENUE" || row->itemName == "GIFT") return refuse("already_sold");
    std::optional<ItemSlot> stack = Decode(row->item);
    if (!stack || amount < 1 || amount > stack->amount) return result;
    int64_t cost = 0;
    Side buyer = GoodsTransfer::Current(player);
    // Price 250 times 4 costs 1000, which a buyer with exactly 1000 gold can pay. A product that
    // overflows 64 bits is treated as too expensive instead of wrapping to a small or negative
    // cost.
    if (__builtin_mul_overflow(row->price, static_cast<int64_t>(amount), &cost) || cost < 0 || cost > buyer.gold)
        return refuse("dont_have_enought_money");
    // Fills the copy, not the live bag, so a refusal needs no undo even if some pieces had already
    // been placed.
    if (!GoodsTransfer::AddToBag(buyer.bag, stack->item, amount)) {
        Log::Info("trading shack: " + player.entityName() + " has no room for " + std::to_string(amount) + " of row " +
                  ItemID);
        return refuse("dont_have_enough_space");
    }
    buyer.gold -= cost;
    const int32_t rest = stack->amount - amount;
    const std::string key = std::to_string(row->id);
    // From here on GetItemByID and TakeBackItem refuse this id. The entry stays after a sale and
    // when another server was first, since the row is gone in both cases; other failures take it
    // out again so that the row can still be bought.
    selledItems.push_back(key);
    try {
        sql::Transaction t(Database::Connection());
        // Runs first, so that a lost race ends before anything is inserted or saved.
        DeleteOne(row->id);
        // A row is not updated in place. Buying 3 from a stack of 10 deletes the row and inserts
        // one with 7 pieces, the same price per piece and a new id, which the caller needs in
        // order to keep offering the rest.
        if (rest > 0) {
            const std::string code = Utils::GetItemCodeFromItem(ItemSlot(stack->item, rest));
            result.ITEMNEWID =
                std::to_string(InsertRow(row->owner, code, row->price, row->itemName, row->itemArti, row->ownerName));
        }
        // The seller may be offline, so the payment is stored as a row too: 3 pieces at 100 give a
        // REVENUE row with price 300, which the seller collects through TakeBackItem. It shares
        // the transaction with the buyer's save, so gold is not taken without being owed to the
        // seller.
        InsertRow(row->owner, "COINS", cost, "REVENUE", 0, "0");
        SaveInside(buyer, player.channel);
        t.Commit();
    } catch (const AlreadySold&) {
        result.ITEMNEWID.reset();
        return refuse("already_sold");
    } catch (const std::exception& e) {
        // The id may already have been set by an insert that was not committed, so it must not
        // reach the caller.
        result.ITEMNEWID.reset();
        selledItems.erase(std::remove(selledItems.begin(), selledItems.end(), key), selledItems.end());
        Ended(e, "purchase of row " + key + " by " + player.entityName());
        return result;
    }
    // The database holds the trade now, so the live player can follow it.
    Apply(buyer);
    result.isSuccesfull = true;
    if (fromTradingShack) Bought(player, true, "item_bought_succesfully");
    SendNotification("Trading Shack", "item_sold_on_trading_shack", row->ownerName, false);
    return result;
}

void TradingShack::TakeBackItem(const std::string& ItemID, Player& player) {
    if (!Active()) return;
    if (player.channel != 0) return ListResponse(player, false, "only_on_ch_1");
    // Rows made by ListForMerchant carry the same account. While a merchant is standing for it, no
    // row is handed back, so its goods cannot be taken from under it.
    if (MerchantOf(player.account)) return ListResponse(player, false, "close_afk_merchant_before");
    // Checked before anything is kept: only the number of a stored row is held, in its own
    // decimal form, so that no client text stays in memory.
    std::optional<int64_t> id = ParseId(ItemID);
    if (!id) return;
    const std::string key = std::to_string(*id);
    if (IsSold(key)) return ListResponse(player, true, "already_sold");
    std::optional<TradingShackRow> row = ReadRow(*id);
    if (!row) return;
    selledItems.push_back(key);
    if (row->owner != player.account) {
        Log::Warning("trading shack: " + player.entityName() + " asked for row " + key + " of another account");
        Disconnect(player);
        return;
    }
    Side owner = GoodsTransfer::Current(player);
    // The default name goes into the log for rows that pay out money; rows that carry an item
    // replace it with the item's name.
    std::string way, itemName = "COIN", answer;
    int64_t money = 0;
    const bool revenue = row->itemName == "REVENUE";
    const bool gift = row->itemName == "GIFT";
    // What the price means depends on the row. REVENUE, and GIFT with the code "COINS", pay it out
    // as gold. A GIFT with an item gives the item and the price as gold. An unsold listing gives
    // only the item: one offered at 500 pays 0.
    if (revenue || (gift && row->item == "COINS")) {
        way = revenue ? "REVENUE TS" : "GIFT FROM TS";
        money = row->price;
        answer = revenue ? "succesfully_take_your_revenue" : "succesfully_take_your_gift";
    } else {
        std::optional<ItemSlot> stack = Decode(row->item);
        if (!stack) {
            selledItems.erase(std::remove(selledItems.begin(), selledItems.end(), key), selledItems.end());
            return;
        }
        // The row stays in the table when the bag is full, so its id is released and the owner can
        // try again after making room.
        if (!GoodsTransfer::AddToBag(owner.bag, stack->item, stack->amount)) {
            selledItems.erase(std::remove(selledItems.begin(), selledItems.end(), key), selledItems.end());
            return ListResponse(player, true, "dont_have_enough_space");
        }
        way = gift ? "GIFT FROM TS" : "TAKE BACK FROM TS";
        money = gift ? row->price : 0;
        itemName = stack->item.name();
        answer = "you_succesfully_take_your_item";
    }
    // Adds the money to the copy's gold, and refuses a negative amount or a sum that does not fit,
    // so a row can neither take gold away nor wrap the balance.
    if (money < 0 || !GoodsTransfer::AddChecked(owner.gold, money, owner.gold)) {
        Log::Error("trading shack: row " + key + " would overflow the gold of " + player.entityName());
        return;
    }
    try {
        sql::Transaction t(Database::Connection());
        // As in a purchase, the DELETE comes before the log and the save, so only the server that
        // removed the row records and pays it.
        DeleteOne(row->id);
        // The item name first, then the row's item code, as the other auction rows.
        Database::InsertLog(row->owner, player.entityName(), way, itemName, row->item, money);
        SaveInside(owner, player.channel);
        t.Commit();
    } catch (const AlreadySold&) {
        return ListResponse(player, true, "already_sold");
    } catch (const std::exception& e) {
        Ended(e, "take-back of row " + key + " by " + player.entityName());
        return;
    }
    Apply(owner);
    ListResponse(player, true, answer);
}

// Removing the old entry first keeps at most one merchant per account, which lets MerchantOf stop
// at the first match. The list holds a handle and does not own the merchant.
void TradingShack::AddASlaveMerchant(const std::string& accountName, OfflineSlaveMerchant& merchant) {
    RemoveSlaveMerchant(accountName);
    SlaveMerchants.emplace_back(accountName, Handle<OfflineSlaveMerchant>(&merchant));
}

OfflineSlaveMerchant* TradingShack::MerchantOf(const std::string& accountName) const {
    for (const auto& [account, m] : SlaveMerchants)
        if (account == accountName) return m.Get();
    return nullptr;
}

void TradingShack::RemoveSlaveMerchant(const std::string& accountName) {
    std::erase_if(SlaveMerchants, [&](const auto& e) { return e.first == accountName; });
}

// --- push notices --------------------------------------------------------------------------

namespace PushSettings {
namespace {
// A static inside a function is built on first use, so it does not depend on the order in which
// globals are initialised.
std::optional<Values>& Stored() {
    static std::optional<Values> v;
    return v;
}
}  // namespace
// Reads server.ini once and keeps the result, even if reading threw. Values that could not be read
// stay as they were, and the file is not tried again until ResetForTests.
Values& Current() {
    if (!Stored()) {
        Values v;
        try {
            MyProg::IniFile ini(Application::dataPath() + "/server.ini");
            ini.EXE = MyProg::IniFile::kProgramSection;
            v.host = ini.Read("push_host");
            v.appId = ini.Read("push_app_id");
            v.restKey = ini.Read("push_rest_key");
            v.caFile = ini.Read("push_ca_file");
        } catch (const std::exception& e) {
            Log::Warning(std::string("push settings: ") + e.what());
        }
        v.loaded = true;
        Stored() = v;
    }
    return *Stored();
}
void ResetForTests() { Stored().reset(); }
}  // namespace PushSettings

// A notice to one player takes two requests: the web API turns the name into a push id, then
// PostPush sends to that id. A notice to everyone skips the lookup. Without host, app id and key,
// nothing is sent.
void TradingShack::SendNotification(const std::string& header, const std::string& message,
                                    const std::string& tousername, bool toEveryone) {
    const PushSettings::Values& push = PushSettings::Current();
    if (push.host.empty() || push.appId.empty() || push.restKey.empty()) return;  // no push service configured
    // Looked up once and then kept; as long as it is empty, the next notice asks the database
    // again.
    if (serverName.empty()) {
        try {
            serverName = Database::GetDinarBorsaSettingString("serverName").value_or("");
        } catch (const std::exception& e) {
            Log::Warning(std::string("push notice: no server name: ") + e.what());
        }
    }
    if (toEveryone) {
        PostPush(header, message, "");
        return;
    }
    WebForm form;
    form.AddField("username", tousername + "#" + serverName);
    // The reply comes later, when this component may already be destroyed, so the callback holds a
    // handle and checks it instead of using a bare pointer.
    Handle<TradingShack> self(this);
    ServerWebApi::Post("/zunchat/getOneSignalId.php", std::move(form),
                       [self, header, message](bool ok, const std::string& reply) {
                           if (!ok || !self) return;  // logged by the web client; the notice is dropped
                           if (reply == "no" || reply.empty()) return;
                           self->PostPush(header, message, reply);
                       });
}

void TradingShack::PostPush(const std::string& header, const std::string& message, const std::string& externalId) {
    const PushSettings::Values& push = PushSettings::Current();
    nlohmann::ordered_json j;
    j["app_id"] = push.appId;
    // A braced pair that begins with a string becomes a JSON object, here {"en": header}.
    j["headings"] = {{"en", header}};
    j["contents"] = {{"en", message}};
    j["isAndroid"] = true;
    j["isIos"] = true;
    j["app_url"] = "zun://zunchat";
    // An empty id addresses the whole subscriber segment, so a failed lookup must not get this
    // far; SendNotification drops empty replies for that reason. Both fields are arrays, even with
    // a single entry.
    if (externalId.empty()) j["included_segments"] = {"Total Subscriptions"};
    else j["include_external_user_ids"] = {externalId};
    auto request = WebRequest::PostRaw((push.plainHttp ? "http://" : "https://") + push.host + "/api/v1/notifications",
                                       j.dump(), "application/json; charset=utf-8");
    request->SetRequestHeader("Authorization", "Basic " + push.restKey);
    if (!push.caFile.empty()) request->SetCaFile(push.caFile);
    request->SetTimeout(10);
    // The result is only logged. The sale was committed before the notice went out, so there is
    // nothing to take back.
    request->Send([](WebRequest& r) {
        if (r.succeeded() && r.responseCode() >= 200 && r.responseCode() < 300) return;
        // The key travels in a header only: the URL and the reply hold none of it.
        Log::Warning("push notice to " + r.url() + " failed: " + (r.error().empty() ? "status " + std::to_string(r.responseCode()) : r.error()) +
                     " " + r.text());
    });
}

// --- commands ------------------------------------------------------------------------------

namespace TradingShackCommands {

namespace {
TradingShack* Service() { return TradingShack::Find(); }
}  // namespace

// Lists the whole stack of one bag slot for a fixed fee. The checks run on the live player; the
// slot is emptied and the fee taken on the copy, which reaches the player after the commit.
void CmdListItemOnTradingShack(Player& p, int32_t InventoryID, int64_t price) {
    TradingShack* shack = Service();
    if (!shack) return;
    if (GoodsTransfer::Gold(p) < TradingShack::kListingFee) return SellPanel(p, "offline_merchant_cost_100k");
    if (p.channel != 0) return SellPanel(p, "only_on_ch_1");
    // A price of zero or less gets no answer text: the account is banned and the connection
    // dropped.
    if (price <= 0) {
        Log::Warning("trading shack: " + p.entityName() + " listed at " + std::to_string(price) + ": banned");
        Database::BanPlayer(p.account);
        Disconnect(p);
        return;
    }
    // This also checks the index from the client. The direct access to owner.bag further down
    // relies on a slot having been found here.
    const ItemSlot* slot = GoodsTransfer::BagSlot(p, InventoryID);
    if (!slot || slot->amount <= 0) return SellPanel(p, "there_is_no_item");
    // Bound and locked items, and definitions that may not change hands, stay with their owner.
    if (!slot->item.sellable() || !slot->item.tradable() || slot->item.cantTradable != 0)
        return SellPanel(p, "this_item_not_tradeable");
    // Counted per account in the database, so characters on one account share the limit.
    if (Database::TradingShackItemCount(p.account) >= TradingShack::kMaxListings)
        return SellPanel(p, "already_listing_10_items");
    if (Active() && p.channel != 0) return SellPanel(p, "only_on_ch_1");

    const ItemSlot listed = *slot;
    const std::string code = Utils::GetItemCodeFromItem(listed);
    // The level is stored in its own column so that Search can filter equipment in SQL. Other
    // items get 0 there, since their arti takes no part in a search.
    const int32_t arti = IsEquipment(listed.item) ? listed.item.arti : 0;
    Side owner = GoodsTransfer::Current(p);
    // An amount of 0 marks the slot as empty. The entry itself stays, because slot numbers are
    // positions in the list.
    owner.bag[static_cast<size_t>(InventoryID)].amount = 0;
    owner.gold -= TradingShack::kListingFee;
    try {
        sql::Transaction t(Database::Connection());
        Database::InsertLog(p.entityName(), p.entityName(), "TO TRADING SHACK", listed.item.name(), code, price);
        InsertRow(p.account, code, price, listed.item.name(), arti, p.entityName());
        SaveInside(owner, p.channel);
        t.Commit();
    } catch (const std::exception& e) {
        Ended(e, "listing of " + p.entityName());
        return;
    }
    Apply(owner);
    SellPanel(p, "item_listed_succesfully");
}

// Lists several slots in one transaction: either all get a row or none does, and the ids come back
// in the order of slots. The caller must pass a price for each slot and have checked prices and
// items, as neither is tested here and no fee is taken.
std::optional<std::vector<int64_t>> ListForMerchant(Player& owner, const std::vector<int32_t>& slots,
                                                    const std::vector<int64_t>& prices) {
    Side s = GoodsTransfer::Current(owner);
    std::vector<int64_t> ids;
    try {
        sql::Transaction t(Database::Connection());
        for (size_t i = 0; i < slots.size(); ++i) {
            // A slot number outside the bag throws here, before the commit, so the whole listing
            // is given up.
            ItemSlot& slot = s.bag.at(static_cast<size_t>(slots[i]));
            const std::string code = Utils::GetItemCodeFromItem(slot);
            const int32_t arti = IsEquipment(slot.item) ? slot.item.arti : 0;
            Database::InsertLog(owner.entityName(), owner.entityName(), "TO TRADING SHACK", slot.item.name(), code,
                                prices[i]);
            ids.push_back(InsertRow(owner.account, code, prices[i], slot.item.name(), arti, owner.entityName()));
            slot.amount = 0;
        }
        SaveInside(s, owner.channel);
        t.Commit();
    } catch (const std::exception& e) {
        Ended(e, "merchant listing of " + owner.entityName());
        return std::nullopt;
    }
    Apply(s);
    return ids;
}

// Despite its name, isAmount becomes the orMore flag of Search: true finds stacks or levels of at
// least amount, false only exact ones.
void CmdTradingShackSearchItems(Player& p, std::string itemName, bool isAmount, int32_t amount) {
    TradingShack* shack = Service();
    if (!shack) return;
    if (p.PremiumType == 0) {
        CallTrace::Record(p.entityName(), "TargetTradingShackCloseLoading(only_for_premium_users)");
        PlayerCalls::Send(p, PlayerComp::Player, "TargetTradingShackCloseLoading", std::string("only_for_premium_users"));
        return;
    }
    shack->GetListedItems(itemName, amount, isAmount, p);
}

// Checks the request against a fresh record so that the window gets a fitting answer; BuyItem then
// reads the row again and decides. An amount outside the stack is dropped without an answer.
void CmdBuyTradingShackItem(Player& p, std::string itemID, int32_t amount) {
    TradingShack* shack = Service();
    if (!shack) return;
    TradingShackItem record = shack->GetItemByID(itemID);
    if (record.itemCode.empty()) return Bought(p, false, "already_sold");
    std::optional<ItemSlot> stack = Decode(record.itemCode);
    if (!stack || amount < 1 || amount > stack->amount) return;
    int64_t cost = 0;
    if (__builtin_mul_overflow(record.price, static_cast<int64_t>(amount), &cost) || GoodsTransfer::Gold(p) < cost)
        return Bought(p, false, "dont_have_enought_money");
    // The record carries the id in its stored form. A request for "07" passes the text comparison
    // in GetItemByID and is caught here as "7".
    if (shack->IsSold(record.itemID)) return Bought(p, false, "already_sold");
    shack->BuyItem(record.itemID, amount, p, true);
}

void CmdGetMyListings(Player& p) {
    if (TradingShack* shack = Service()) shack->GetListedMyListings(p);
}

void CmdTakeBackMyItem(Player& p, std::string itemID) {
    if (TradingShack* shack = Service()) shack->TakeBackItem(itemID, p);
}

// The component is registered only if it is not known yet, which allows a repeated call to get
// past that step. The strings are the names under which the commands are called, so they must stay
// in step with the client.
void Register() {
    if (!Scene::IsRegistered("TradingShack")) Scene::RegisterComponent<TradingShack>("TradingShack");
    PlayerCalls::Command(PlayerComp::Player, "CmdListItemOnTradingShack", &CmdListItemOnTradingShack);
    PlayerCalls::Command(PlayerComp::Player, "CmdTradingShackSearchItems", &CmdTradingShackSearchItems);
    PlayerCalls::Command(PlayerComp::Player, "CmdBuyTradingShackItem", &CmdBuyTradingShackItem);
    PlayerCalls::Command(PlayerComp::Player, "CmdGetMyListings", &CmdGetMyListings);
    PlayerCalls::Command(PlayerComp::Player, "CmdTakeBackMyItem", &CmdTakeBackMyItem);
}

}  // namespace TradingShackCommands
