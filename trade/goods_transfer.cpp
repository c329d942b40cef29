/*
 * Moves items and gold by editing copies and saving them before the live players are touched. A
 * caller takes a Side from Current, changes it with helpers such as AddToBag and AddChecked, and
 * hands it to Commit or CommitOne. Both lay the Side over the full character record, save it in a
 * transaction and then apply it to the player. RecordOf must be set beforehand, or every commit
 * fails.
 */
#include "trade/goods_transfer.h"

#include <algorithm>
#include <exception>

#include "entities/entity.h"
#include "entities/player.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"

namespace GoodsTransfer {

OnlyOwnerSync* Owner(const Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>(); }

int64_t Gold(const Player& p) {
    const OnlyOwnerSync* o = Owner(p);
    return o ? o->gold.Get() : 0;
}

const ItemSlot* BagSlot(const Player& p, int32_t index) {
    const OnlyOwnerSync* o = Owner(p);
    if (!o || index < 0 || index >= kBagSlots || static_cast<size_t>(index) >= o->inventory.size()) return nullptr;
    return &o->inventory[static_cast<size_t>(index)];
}

namespace {

size_t BagSize(const OnlyOwnerSync& o) { return std::min<size_t>(o.inventory.size(), Entity::kMainInventorySlots); }

void Apply(const Side& s) {
    OnlyOwnerSync* o = Owner(*s.player);
    if (!o) return;
    // Writes only the main bag slots; inventory entries behind them keep their content.
    for (size_t i = 0; i < s.bag.size() && i < BagSize(*o); ++i) o->inventory.Set(i, s.bag[i]);
    o->gold = s.gold;
}

CharacterRecord RecordFor(const Side& s) {
    // Thrown inside the try block of Commit or CommitOne, so callers see false or the fault text,
    // not an exception.
    if (!RecordOf()) throw std::logic_error("no character record source");
    CharacterRecord r = RecordOf()(*s.player);
    for (size_t i = 0; i < s.bag.size() && i < r.inventory.size(); ++i) r.inventory[i] = s.bag[i];
    r.gold = s.gold;
    return r;
}
}  // namespace

std::function<CharacterRecord(const Player&)>& RecordOf() {
    static std::function<CharacterRecord(const Player&)> f;
    return f;
}

Side Current(Player& p) {
    Side s;
    s.player = &p;
    if (OnlyOwnerSync* o = Owner(p)) {
        for (size_t i = 0; i < BagSize(*o); ++i) s.bag.push_back(o->inventory[i]);
        s.gold = o->gold;
    }
    return s;
}

bool Commit(const Side& a, const Side& b, int32_t channel, const std::vector<AuditRow>& rows) {
    try {
        // Both records are built before the transaction opens, so a missing record source fails
        // without touching the database.
        CharacterRecord ra = RecordFor(a), rb = RecordFor(b);
        sql::Transaction t(Database::Connection());
        Database::CharacterSaveBoth(ra, rb, channel);
        for (const AuditRow& r : rows)
            Database::InsertLog(r.giver, r.receiver, r.way, r.itemIds, r.itemNames, r.money);
        t.Commit();
    } catch (const std::exception& e) {
        Log::Error("goods of " + a.player->entityName() + " and " + b.player->entityName() + " not moved: " + e.what());
        return false;
    }
    // Reached only after the commit; every failure has returned above, with both players
    // unchanged.
    Apply(a);
    Apply(b);
    return true;
}

std::string CommitOne(const Side& s, int32_t channel, const std::function<void()>& inTransaction) {
    try {
        CharacterRecord r = RecordFor(s);
        sql::Transaction t(Database::Connection());
        if (inTransaction) inTransaction();
        Database::CharacterSaveWhole(r, channel);
        t.Commit();
    } catch (const std::exception& e) {
        return e.what();
    }
    Apply(s);
    return {};
}

// The builtin reports overflow as true, hence the negation. On false, out holds the wrapped sum
// and must not be used.
bool AddChecked(int64_t a, int64_t b, int64_t& out) { return !__builtin_add_overflow(a, b, &out); }

std::string DisplayName(const Item& item) {
    const ScriptableItem& d = item.data();
    if (SceneObject* o = Scene::FindWithTag("ItemManager"))
        if (auto* m = o->GetComponent<ItemManager>()) return m->GetItemName(d.ItemID, d.name);
    return d.name;
}

bool AddToBag(std::vector<ItemSlot>& bag, const Item& item, int32_t amount) {
    if (amount <= 0) return false;
    std::vector<ItemSlot> out = bag;
    const int32_t maxStack = item.maxStack();
    // One pass in index order, so a free slot is filled before a matching stack further on. With a
    // stack limit of 10, 25 pieces fill three free slots as 10, 10 and 5; with only two free, 5
    // remain and the edited copy is discarded.
    for (ItemSlot& s : out) {
        if (s.amount > 0) {
            if (s.item.name() != item.name() || s.item.cantTradable != item.cantTradable) continue;
            amount -= s.IncreaseAmount(amount);
        } else {
            int32_t put = std::min(amount, maxStack);
            s = ItemSlot(item, put);
            amount -= put;
        }
        if (amount <= 0) {
            bag = std::move(out);
            return true;
        }
    }
    return false;
}

}  // namespace GoodsTransfer
