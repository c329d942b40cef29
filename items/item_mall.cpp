/*
 * Carries a mall purchase from the player's command to an item in the bag, with the database row
 * as the source of truth. A row is inserted in state 0 before the web API is asked; a valid reply
 * moves it to 1, a refusing reply to 3, and storing the item to 2. Updates name the state they
 * expect, so repeated replies and repeated grants find no row to change. Pending rows are asked
 * again under the same id, and recorded grants are retried when the character loads. Coin balances
 * are kept separately and copied to the player after being read from the database.
 */
#include "items/item_mall.h"

#include <limits>

#include <charconv>
#include <functional>
#include <set>
#include <optional>
#include <vector>

#include "entities/player.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/bank_move.h"
#include "items/premium.h"
#include "net/fast_sync.h"
#include "platform/engine/application.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"
#include "server/web_api/web_api.h"

namespace ItemMall {
namespace {

using namespace BankMove;

// Empty until the path is first needed; BuyPath fills it once and later calls reuse it.
std::optional<std::string>& PathSetting() {
    static std::optional<std::string> s;
    return s;
}

const std::string& BuyPath() {
    auto& s = PathSetting();
    if (!s) {
        // Set before the file is read, so a missing key, a value not starting with '/' or an
        // exception leaves the default in force, and the file is not tried again.
        s = kDefaultBuyPath;
        try {
            MyProg::IniFile ini(Application::dataPath() + "/server.ini");
            ini.EXE = MyProg::IniFile::kProgramSection;
            std::string v = ini.Read("web_mall_buy_path");
            if (!v.empty() && v[0] == '/') s = v;
        } catch (const std::exception& e) {
            Log::Warning(std::string("item mall settings: ") + e.what());
        }
    }
    return *s;
}

const ScriptableItem* Definition(const std::string& name) {
    const ScriptableItem& d = ScriptableItem::GetItem(name);
    // GetItem returns a reference and cannot report a miss by null, so only a definition carrying
    // the requested name counts as found.
    return d.name == name ? &d : nullptr;
}

std::optional<int32_t> Whole(const std::string& text, int32_t lo, int32_t hi) {
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: "12" passes, while "12x", " 12", "+12", an empty
    // field and a value too large for int32 are refused.
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

std::vector<std::string> Fields(const std::string& text) {
    // Starting with one empty field keeps empty parts in place: "a||b" gives three fields, and an
    // empty text gives one.
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == '|') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Puts a recorded grant into the bag, marking it done with the character row; false when it
// stays waiting (bag full, a failed write).
bool Apply(Player& p, const std::string& purchase, const std::string& itemName, int32_t amount, int32_t days) {
    const ScriptableItem* def = Definition(itemName);
    // The row keeps state 1, so the grant can still be applied once the item is defined.
    if (!def) return false;
    Item item(*def);
    // Zero days means no expiry is set. Otherwise one day is added on top: a grant of 1 day stores
    // the local time two days from now.
    if (days != 0) item.lastTime = Dates::FormatLocal(Dates::AddDays(Dates::Now(), days + 1));
    // Stackable items share the fixed id "q", while an item that does not stack gets a random one
    // of its own.
    item.IdentifyID = item.maxStack() >= 2 ? std::string("q") : Utils::RandomIdenfier(7);
    auto slots = SlotsAfterAdd(p, item, amount);
    if (!slots) return false;
    // Start from the player's present state and replace only the bag, so the commit stores the
    // character with the item added.
    After a = Now(p);
    a.bagSlots = *slots;
    a.logWay = "ITEM_MALL";
    a.logItemId = purchase;
    a.logItemName = itemName;
    return Commit(p, a, [&] {
        const int64_t n = Database::Connection().ExecuteNonQuery(
            "UPDATE ITEM_MALL_PURCHASES SET state=2 WHERE purchase=@p AND state=1", {{"@p", purchase}});
        // Throwing leaves the commit step before it can finish, so a row already moved to state 2
        // does not yield a second item.
        if (n != 1) throw Stale{};  // granted already
    });
}

// Seconds since the epoch, on the clock tests can set.
int64_t NowTicks() { return static_cast<int64_t>(Dates::Now().time_since_epoch().count()); }

// Purchases this process has asked and not yet heard back about.
std::set<std::string>& InFlight() {
    static std::set<std::string> s;
    return s;
}

// Posts the purchase to the web API; the same id every time it is asked.
void Ask(const std::string& purchase, const std::string& account, const std::string& item,
         std::function<void()> answered) {
    // Marked before posting, so the mark is already there whenever the callback comes to erase it.
    InFlight().insert(purchase);
    WebForm form;
    form.AddField("username", account);
    form.AddField("item", item);
    form.AddField("purchase", purchase);
    // The id and the callback are captured by value because the reply may come after the caller's
    // strings are gone. The waiting mark and the player's counter are released before the reply is
    // handled, whatever its outcome.
    ServerWebApi::Post(BuyPath(), std::move(form), [purchase, answered](bool ok, const std::string& reply) {
        InFlight().erase(purchase);
        if (answered) answered();
        OnReply(purchase, ok, reply);
    });
}

}  // namespace

std::optional<Grant> ParseReply(const std::string& reply) {
    std::vector<std::string> f = Fields(reply);
    // "{ok}|5|30" grants 5 items for 30 days. "{ok}|5" is too short and "{ok}|0|30" fails the
    // minimum amount; fields after the third are ignored.
    if (f.size() < 3 || f[0] != "{ok}") return std::nullopt;
    auto amount = Whole(f[1], 1, kMaxAmount);
    auto days = Whole(f[2], 0, kMaxDays);
    if (!amount || !days) return std::nullopt;
    return Grant{*amount, *days};
}

void CmdBuyPusItem(Player& p, std::string id) {
    const StateEnum s = p.state();
    if (s == StateEnum::PAZAR || s == StateEnum::TRADING || p.account.empty()) return;
    const ScriptableItem* def = Definition(id);
    // Room is checked for a single item, as the amount is known only from the reply; a larger
    // grant that does not fit stays recorded and waits.
    if (!def || !p.InventoryCanAdd(Item(*def), 1)) return;
    PlayerMallState& mall = PlayerMallState::Of(p);
    if (mall.waitingPurchases > 0) return;  // one purchase at a time per player
    const std::string purchase = Utils::RandomIdenfier(20);
    const int64_t now = NowTicks();
    try {
        // The row must exist before the web API is asked, since OnReply changes only a stored row.
        // sentAt and askedAt start equal, so the first repeat is due 60 seconds later.
        Database::ExecuteNonQuery(
            "INSERT INTO ITEM_MALL_PURCHASES (purchase, account, charName, characterID, item, sentAt, askedAt) "
            "VALUES (@p, @a, @c, @id, @i, @t, @t)",
            {{"@p", purchase}, {"@a", p.account}, {"@c", p.entityName()}, {"@id", p.CharacterID}, {"@i", id},
             {"@t", now}});
    } catch (const std::exception& e) {
        Log::Error("item mall purchase of " + p.entityName() + " not recorded: " + e.what());
        return;
    }
    // Raised only after the insert succeeded, so a failed write does not block the player's next
    // purchase.
    ++mall.waitingPurchases;
    const std::string name = p.entityName();
    // Holds the name rather than the Player, who may have left before the answer; the check for a
    // positive count keeps a fresh state from dropping below zero.
    Ask(purchase, p.account, id, [name] {
        if (Player* q = Player::FindOnline(name))
            if (auto* m = q->GetComponent<PlayerMallState>(); m && m->waitingPurchases > 0) --m->waitingPurchases;
    });
}

void OnReply(const std::string& purchase, bool ok, const std::string& reply) {
    try {
        if (!ok) {
            // No answer (a failed transfer, a time-out, an error status): the web side may have
            // charged, so the purchase stays pending and is asked again with its id.
            Log::Warning("item mall purchase " + purchase + " got no answer; asked again later");
            return;
        }
        std::optional<Grant> g = ParseReply(reply);
        if (!g) {
            Log::Warning("item mall purchase " + purchase + " refused by the reply");
            // Limited to state 0, so a late refusal cannot undo a grant already recorded.
            Database::ExecuteNonQuery("UPDATE ITEM_MALL_PURCHASES SET state=3 WHERE purchase=@p AND state=0", {{"@p", purchase}});
            return;
        }
        // Recorded first, once: a second reply finds the row granted already.
        const int64_t n = Database::Connection().ExecuteNonQuery(
            "UPDATE ITEM_MALL_PURCHASES SET state=1, amount=@a, days=@d WHERE purchase=@p AND state=0",
            {{"@a", g->amount}, {"@d", g->days}, {"@p", purchase}});
        // Zero rows changed means another reply settled this purchase first.
        if (n != 1) return;
        auto id = Database::ExecuteScalar("SELECT characterID FROM ITEM_MALL_PURCHASES WHERE purchase=@p", {{"@p", purchase}});
        if (!id || id->IsNull()) return;
        const int64_t characterId = id->AsInt64();
        // Walks a copy of the online list, so changes to the list while grants are applied do not
        // disturb the loop.
        for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
            if (p && p->CharacterID == characterId) ApplyPendingGrants(*p);
    } catch (const std::exception& e) {
        Log::Error("item mall reply for " + purchase + " not recorded: " + e.what());
    }
}

void AskPendingAgain() {
    sql::Rows rows;
    const int64_t now = NowTicks();
    // With now at 1000 the bound is 940: a row asked at 940 is due, one asked at 941 is not.
    const int64_t before = now - kAskAgainAfterSeconds;
    try {
        rows = Database::ExecuteReader(
            "SELECT purchase, account, item, askedAt FROM ITEM_MALL_PURCHASES WHERE state=0 AND askedAt<=@before "
            "ORDER BY sentAt LIMIT 100",
            {{"@before", before}});
    } catch (const std::exception& e) {
        Log::Error(std::string("pending item mall purchases not read: ") + e.what());
        return;
    }
    for (const sql::Row& r : rows) {
        const std::string purchase = r.at(0).AsText();
        // An answer is still expected in this process, so the row is left unclaimed.
        if (InFlight().count(purchase)) continue;
        try {
            // Claimed by one statement, so that one server of those sharing the database asks.
            if (Database::Connection().ExecuteNonQuery(
                    "UPDATE ITEM_MALL_PURCHASES SET askedAt=@now WHERE purchase=@p AND state=0 AND askedAt=@was",
                    {{"@now", now}, {"@p", purchase}, {"@was", r.at(3).AsInt64()}}) != 1)
                continue;
        } catch (const std::exception& e) {
            Log::Error("item mall purchase " + purchase + " not claimed: " + e.what());
            continue;
        }
        Log::Info("item mall purchase " + purchase + " asked again");
        // No callback is passed, because the player's counter belongs to the first request only.
        Ask(purchase, r.at(1).AsText(), r.at(2).AsText(), nullptr);
    }
}

void ApplyPendingGrants(Player& p) {
    sql::Rows rows;
    try {
        rows = Database::ExecuteReader(
            "SELECT purchase, item, amount, days FROM ITEM_MALL_PURCHASES WHERE characterID=@c AND state=1 ORDER BY sentAt",
            {{"@c", p.CharacterID}});
    } catch (const std::exception& e) {
        Log::Error("item mall grants of " + p.entityName() + " not read: " + e.what());
        return;
    }
    // Each grant commits by itself in order of purchase; one that does not fit stays in state 1
    // and does not stop later ones.
    for (const sql::Row& r : rows) {
        const std::string purchase = r.at(0).AsText(), item = r.at(1).AsText();
        if (Apply(p, purchase, item, r.at(2).AsInt32(), r.at(3).AsInt32()))
            Log::Info(p.entityName() + " received item mall purchase " + purchase + ": " + item);
    }
}

void SetCoins(Player& p, int64_t coins) {
    p.coins = coins;
    if (p.onlyOwnerSync) p.onlyOwnerSync->mallCoins = coins;
}

void LoadCoins(Player& p) {
    try {
        auto v = Database::ExecuteScalar("SELECT coins FROM ITEM_MALL_COINS WHERE characterID=@id", {{"@id", p.CharacterID}});
        SetCoins(p, v && !v->IsNull() ? v->AsInt64() : 0);
    } catch (const std::exception& e) {
        // After a failed read the player keeps the previous coin value instead of dropping to 0.
        Log::Error("coins of " + p.entityName() + " not read: " + e.what());
    }
}

// Database errors are not caught here, unlike in LoadCoins, so the caller must be ready for an
// exception.
bool CreditCoins(const std::string& characterName, int64_t amount, const std::string& by) {
    if (amount < 1 || amount > kMaxCredit) return false;
    auto id = Database::ExecuteScalar("SELECT id FROM characters_new WHERE name=@n", {{"@n", characterName}});
    if (!id || id->IsNull()) return false;
    const int64_t characterId = id->AsInt64();
    {
        sql::Transaction t(Database::Connection());
        // Ensures a row exists, so an update that changes nothing can only mean the balance limit
        // was exceeded.
        Database::Connection().ExecuteNonQuery(
            "INSERT INTO ITEM_MALL_COINS (characterID, coins) VALUES (@id, 0) ON CONFLICT (characterID) DO NOTHING",
            {{"@id", characterId}});
        // The limit is tested in the same statement that adds. For an amount of 10 the balance may
        // be at most the int64 maximum minus 10, so the sum cannot overflow.
        if (Database::Connection().ExecuteNonQuery(
                "UPDATE ITEM_MALL_COINS SET coins = coins + @n WHERE characterID=@id AND coins <= @limit",
                {{"@n", amount}, {"@id", characterId}, {"@limit", std::numeric_limits<int64_t>::max() - amount}}) != 1)
            return false;
        Database::InsertLog(by, characterName, "GIVE MALL COINS", "COINS", "COINS", amount);
        t.Commit();
    }
    // Runs after the transaction's scope has closed and reads the balance back instead of adding
    // to the copy in memory.
    if (Player* p = Player::FindOnline(characterName)) LoadCoins(*p);
    return true;
}

void OnPlayerLoaded(Player& p) {
    LoadCoins(p);
    ApplyPendingGrants(p);
}

void ResetForTests() {
    PathSetting().reset();
    InFlight().clear();
}

}  // namespace ItemMall
