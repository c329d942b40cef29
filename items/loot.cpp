/*
 * Decides who may take a dead monster's gold and items, hands them out on the server, and keeps
 * the looters' clients supplied with a copy of what is left. MonsterLootRight holds the right:
 * Grant opens it, MayLoot answers for it and Close ends it. The taking functions pass through
 * MayTake, then TakeGold splits the gold or HandOutSlot gives away one slot, both changing the
 * monster's OnlyOwnerSync. MonsterLootRight::Update notices that change by comparing digests and
 * calls Loot::SendLootView, whose client body overwrites the local loot state. RegisterLootView
 * has to run before a client can handle that call.
 */
#include "items/loot.h"

#include <algorithm>
#include <cmath>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"

// Finds the component or adds it on first use, so callers always get a reference. Code that must
// not create one, such as MayTake, uses GetComponent instead.
MonsterLootRight& MonsterLootRight::Of(Monster& monster) {
    if (auto* r = monster.GetComponent<MonsterLootRight>()) return *r;
    return monster.sceneObject().AddComponent<MonsterLootRight>();
}

// The name is stored beside the handle because the two serve different checks: the name still
// recognises the killer when the handle no longer resolves, while the party is reachable only
// through the handle.
void MonsterLootRight::Grant(Player& k) {
    killer = Handle<Player>(k);
    killerName = k.entityName();
    open = true;
}

// Forgetting shownTo_ matters as much as closing the right: an entry left from this life could
// match the next corpse's digest, and that looter would then get no copy.
void MonsterLootRight::Close() {
    shownTo_.clear();
    killer.Reset();
    killerName.clear();
    open = false;
}

namespace {
// SendLootView and RegisterLootView both use this constant, so the two ends name the call
// identically. The arguments sent and the registered handler's parameters must follow the order
// listed here.
constexpr const char* kTargetLootView = "void Monster::TargetLootView(NetworkConnection*,int64_t,std::vector<ItemSlot>)";

// What a looter's copy holds, as text: a change of any of it is sent again.
std::string LootDigest(const OnlyOwnerSync& o) {
    // Fifty gold, one Sword and three Potions give "50|Sword:1|Potion:3". Only gold, item names
    // and amounts count, so a change in another item field does not cause a new copy.
    std::string d = std::to_string(o.gold.Get());
    for (const ItemSlot& s : o.inventory) d += "|" + s.item.name() + ":" + std::to_string(s.amount);
    return d;
}
}  // namespace

// Runs on the server while the right is open and the monster's health is 0. It builds the list of
// entitled names, then sends the loot to those whose last digest differs from the current one.
void MonsterLootRight::Update() {
    if (!NetSide::serverActive || !open) return;
    auto* m = GetComponent<Monster>();
    OnlyOwnerSync* o = m ? (m->onlyOwnerSync ? m->onlyOwnerSync : m->GetComponent<OnlyOwnerSync>()) : nullptr;
    if (!o || m->health() != 0) return;
    // The killer goes in by name and is skipped in the party loop, so he is handled once. Without
    // a live handle to the killer the list holds him alone, which agrees with MayLoot.
    std::vector<std::string> names{killerName};
    if (const Player* k = killer.Get(); k && k->InParty())
        for (const std::string& n : k->PartyMembers())
            if (n != killerName) names.push_back(n);
    const std::string digest = LootDigest(*o);
    auto& observes = ItemServices::Current().Observes;
    for (const std::string& n : names) {
        Player* p = Player::FindOnline(n);
        if (!p || !p->connectionToClient() || !MayLoot(*p)) continue;
        if (observes && !observes(*m, *p)) {
            shownTo_.erase(n);  // sent again when it comes back into view
            continue;
        }
        // try_emplace leaves an existing entry untouched. A new looter is therefore sent the loot
        // because the entry is fresh, a known one only when the stored digest differs; the digest
        // is then stored so the next pass stays quiet.
        auto [at, fresh] = shownTo_.try_emplace(n, digest);
        if (!fresh && at->second == digest) continue;
        at->second = digest;
        Loot::SendLootView(*m, *p);
    }
}

// Compares by name, so the killer passes even under a new player object. Party membership is read
// at the moment of asking: someone who joins the killer's party after the kill may loot, and
// someone who has left may not.
bool MonsterLootRight::MayLoot(const Player& looter) const {
    if (!open) return false;
    if (looter.entityName() == killerName) return true;
    const Player* k = killer.Get();
    if (!k || !k->InParty()) return false;
    const auto& m = k->PartyMembers();
    return std::find(m.begin(), m.end(), looter.entityName()) != m.end();
}

namespace Loot {
namespace {

OnlyOwnerSync* LootOf(Monster& m) { return m.onlyOwnerSync ? m.onlyOwnerSync : m.GetComponent<OnlyOwnerSync>(); }

template <class Body> void Guarded(Player& p, Body&& body) {
    Fault::Guard(p.entityName(), NetSide::sceneName, std::forward<Body>(body));
}

// With no visibility hook bound everyone counts as an observer, so take-all then pays all the
// receivers it found.
bool Observes(const Entity& x, const Player& p) {
    auto& f = ItemServices::Current().Observes;
    return f ? f(x, p) : true;
}

// Multiplier on a receiver's gold share, 1 when no hook is bound.
float CoinCarpan(const Player& p) {
    auto& f = ItemServices::Current().CoinCarpan;
    return f ? f(p) : 1.0f;
}

// The shared refusals: state, a dead monster, reach, and the loot right.
bool MayTake(Player& l, Monster* x, float range) {
    // These tests come first because the distance and the right both need an existing monster.
    if (!InItemState(l) || !x || x->health() != 0) return false;
    if (ClosestDistance(l, *x) > range) return false;
    const auto* right = x->GetComponent<MonsterLootRight>();
    // A monster that has no MonsterLootRight component is open to anyone in reach. One that has
    // the component but is closed refuses everybody.
    return !right || right->MayLoot(l);
}

// Shares of `rest` over `count` receivers that add up to it exactly: the
// first `rest % count` receivers get one more.
int64_t ShareOf(int64_t rest, size_t count, size_t position) {
    // Ten gold over three receivers gives a base of 3 and a remainder of 1, so the shares are 4, 3
    // and 3. The count must not be 0; TakeGold returns on an empty list before it calls this.
    int64_t n = static_cast<int64_t>(count);
    int64_t base = rest / n;
    return base + (static_cast<int64_t>(position) < rest % n ? 1 : 0);
}

// Stops at the largest 64-bit value, so a very rich player's gold cannot wrap round to a negative
// amount.
int64_t AddCapped(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? INT64_MAX : r;
}
// An overflowing product becomes the maximum, or 0 when the multiplier is negative. Products that
// fit are returned as they are, negative ones included.
int64_t MulCapped(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_mul_overflow(a, b, &r) ? (b < 0 ? 0 : INT64_MAX) : r;
}

// Converting a double outside the 64-bit range is undefined in C++, so such values are caught
// first: large positive ones become the maximum, large negative ones 0. NaN fails both comparisons
// and also ends as 0.
int64_t TruncToInt64(double v) {
    if (!(v > -9.2e18 && v < 9.2e18)) return v > 0 ? INT64_MAX : 0;
    return static_cast<int64_t>(v);
}

// Adds the gold to the receiver's own state and shows him the amount as a chat line.
void PayGold(Player& via, Player& to, int64_t amount) {
    OnlyOwnerSync* o = to.onlyOwnerSync ? to.onlyOwnerSync : to.GetComponent<OnlyOwnerSync>();
    if (!o) return;
    o->gold = AddCapped(o->gold.Get(), amount);
    ChatLog(to, 0, std::to_string(amount));
}

// Tax, shares and payment; `takeAll` pays only observers, with whole
// multipliers; the gold button pays every member, keeping fractions.
void TakeGold(Player& l, Monster& x, bool takeAll) {
    OnlyOwnerSync* loot = LootOf(x);
    if (!loot) return;
    int64_t g = loot->gold.Get();
    if (g <= 0) return;
    int32_t nation = l.nation.Get();
    float taxRate = ItemServices::Settings().KingTax(nation);
    // The integer division drops the part below 100, so smaller sums are untaxed. With 1234 gold
    // and a rate of 5 the tax is 12 * 5 = 60, leaving 1174; three receivers then share 392, 391
    // and 391.
    int64_t tax = TruncToInt64(static_cast<double>(taxRate * static_cast<float>(g / 100)));
    // Keeps the tax between nothing and the whole sum whatever rate is set, so the rest to be
    // shared cannot be negative.
    tax = std::clamp<int64_t>(tax, 0, g);
    int64_t rest = g - tax;

    std::vector<Player*> receivers = GetPartyMembersInProximity(l);
    if (takeAll)
        receivers.erase(std::remove_if(receivers.begin(), receivers.end(),
                                       [&](Player* p) { return !Observes(x, *p); }),
                        receivers.end());
    // Nobody to receive it: the gold stays on the corpse.
    if (receivers.empty()) return;

    for (size_t i = 0; i < receivers.size(); ++i) {
        Player& r = *receivers[i];
        int64_t share = ShareOf(rest, receivers.size(), i);
        // With a multiplier of 1.5 a share of 101 pays 101 on take-all, since the multiplier is
        // cut to 1, and 151 on the gold button, where only the product is cut. The multiplier
        // applies to each receiver's own share and takes nothing from the others.
        int64_t paid = takeAll ? MulCapped(share, static_cast<int64_t>(std::trunc(CoinCarpan(r))))
                               : TruncToInt64(static_cast<double>(static_cast<float>(share) * CoinCarpan(r)));
        PayGold(l, r, paid);
    }
    // The tax is booked and the corpse emptied only after the early returns above, so gold that
    // stays on the corpse is not taxed.
    ItemServices::Settings().AddTax(tax, nation);
    loot->gold = 0;
}

void Announce(Player& via, const std::string& receiver, const Item& item) {
    if (!item.data().isUnique) return;
    auto& f = ItemServices::Current().NoticeOnlyChat;
    if (f) f(via, receiver + " has_obtained " + item.name());
}

// Called for a party name that is not online; the hook, when bound, takes that member out of the
// party.
void DropMissingMember(Player& l, const std::string& name) {
    auto& f = ItemServices::Current().RemovePartyMemberAndBroadcast;
    if (f) f(l, name);
}

// Given: the slot was emptied. Kept: a lone looter's bag refused the item, which stays on the
// corpse. NoRoom: no party member could be chosen, and take-all stops there.
enum class HandOut { Given, Kept, NoRoom };

// Hands one loot slot out (after the shared refusals). `announceFirst`: the
// one-item command announces a unique item before the members' lines.
HandOut HandOutSlot(Player& l, Monster& x, size_t j, bool announceFirst) {
    // Takes one of three paths: a looter without a party gets the item himself, a
    // DropForAllPartyMembers item goes to each online member, and other items go to one member
    // picked by the party's turn. The caller must have checked the right, the index and that the
    // amount is above 0.
    OnlyOwnerSync* loot = LootOf(x);
    ItemSlot slot = loot->inventory[j];
    Item item = slot.item;
    const ScriptableItem& def = item.data();
    // An upgradable item always carries its own instance id: the item string stores it.
    item.IdentifyID = def.maxStack > 1 && !def.IsUpgradable ? "q" : Utils::RandomIdenfier(7);
    int32_t amount = slot.amount;
    // Sets the amount to 0 and leaves the slot in place, so the indexes of the other slots do not
    // shift. TakeLootItemTarget's loop and the index a client sends both depend on that.
    auto empty = [&] {
        ItemSlot s = loot->inventory[j];
        s.amount = 0;
        loot->inventory.Set(j, s);
    };

    if (!l.InParty()) {
        // The bag is tried before the slot is emptied, so a refused item remains on the corpse.
        if (!l.InventoryAdd(item, amount)) return HandOut::Kept;
        ChatLog(l, 0, def.name);
        empty();
        Announce(l, l.entityName(), item);
        return HandOut::Given;
    }

    // A copy of the names, because DropMissingMember may change the party while the loops below
    // are still walking through them.
    std::vector<std::string> members = l.PartyMembers();
    if (def.DropForAllPartyMembers) {
        // Emptied once, before the loop, as each member gets the full amount: a slot of 2 gives 2
        // to each. A member whose bag refuses it goes without, and the slot is not refilled.
        empty();
        for (const std::string& name : members) {
            Player* m = Player::FindOnline(name);
            if (!m) {
                DropMissingMember(l, name);
                continue;
            }
            if (m->InventoryAdd(item, amount)) ChatLog(*m, 12, def.name, m->entityName());
        }
        return HandOut::Given;
    }

    // The turn is kept in the party data of the first listed member, so that player must be
    // online. If he is not, nobody is chosen and the result is NoRoom.
    Player* leader = Player::FindOnline(members.front());
    Player* chosen = nullptr;
    // Asks for the next name up to eight times, passing over members who are offline, cannot fit
    // the item or do not observe the monster. The limit ends the search when nobody qualifies.
    for (int pick = 0; pick < 8 && !chosen; ++pick) {
        if (!leader) continue;
        std::string name = PartyLootTurn::LootSirasi(leader->party);
        Player* p = Player::FindOnline(name);
        if (p && p->InventoryCanAdd(item, amount) && Observes(x, *p)) chosen = p;
    }
    if (!chosen) {
        for (const std::string& name : members)
            if (Player* m = Player::FindOnline(name)) ChatLogOnly(*m, "cannot_collect_no_area_in_bags");
        return HandOut::NoRoom;
    }
    // The slot can be cleared before the add here, because InventoryCanAdd has just confirmed that
    // the chosen member has room.
    empty();
    chosen->InventoryAdd(item, amount);
    if (announceFirst) Announce(l, chosen->entityName(), item);
    for (const std::string& name : members) {
        if (Player* m = Player::FindOnline(name)) ChatLog(*m, 12, def.name, chosen->entityName());
        else DropMissingMember(l, name);
    }
    if (!announceFirst) Announce(l, chosen->entityName(), item);
    return HandOut::Given;
}

}  // namespace

bool HasLoot(const Monster& monster) {
    const OnlyOwnerSync* o = monster.onlyOwnerSync ? monster.onlyOwnerSync : monster.GetComponent<OnlyOwnerSync>();
    if (!o) return false;
    if (o->gold.Get() > 0) return true;
    for (const ItemSlot& s : o->inventory)
        if (s.amount > 0) return true;
    return false;
}

// Paying with takeAll set means that only party members observing the monster receive a share.
void TakeLootGoldTarget(Player& l, Monster* x) {
    Guarded(l, [&] {
        if (!MayTake(l, x, kTakeAllRange)) return;
        TakeGold(l, *x, true);
    });
}

// The corpse is the player's current target; the cast gives null for no target or a target that is
// not a monster, and MayTake refuses null. Reach is the player's own interaction range, not the
// take-all range.
void CmdTakeLootGold(Player& l) {
    Guarded(l, [&] {
        auto* x = dynamic_cast<Monster*>(l.target());
        if (!MayTake(l, x, l.interactionRange)) return;
        TakeGold(l, *x, false);
    });
}

void TakeLootItemTarget(Player& l, Monster* x, bool) {
    Guarded(l, [&] {
        if (!x) return;
        OnlyOwnerSync* loot = LootOf(*x);
        if (!loot) return;
        for (size_t j = 0; j < loot->inventory.size(); ++j) {
            // Asked again for each slot, since handing out an item can change the party or the
            // looter's state.
            if (!MayTake(l, x, kTakeAllRange)) continue;
            if (loot->inventory[j].amount <= 0) continue;
            // Take-all stops at this item and leaves it and the slots after it on the corpse.
            // CmdTakeLootItem has no such test.
            if (loot->inventory[j].item.name() == "gorev_snowmansChest") return;
            // Only NoRoom ends the loop. After Kept it goes on, as a later item may still fit, for
            // example on a stack already in the bag.
            if (HandOutSlot(l, *x, j, false) == HandOut::NoRoom) return;
        }
    });
}

// Gold and items are checked separately, so a corpse without gold still gives its items. A null
// identity leads to a null monster, which both calls refuse.
void CollectAllInLoot(Player& l, NetworkIdentity* monster) {
    Monster* x = monster ? monster->GetComponent<Monster>() : nullptr;
    TakeLootGoldTarget(l, x);
    TakeLootItemTarget(l, x, false);
}

void CmdTakeLootItem(Player& l, int32_t index) {
    Guarded(l, [&] {
        auto* x = dynamic_cast<Monster*>(l.target());
        // The state and null tests have to come before LootOf, which dereferences the monster. The
        // index comes from the client and is checked against the inventory before a slot is read.
        if (!InItemState(l) || !x || x->health() != 0) return;
        OnlyOwnerSync* loot = LootOf(*x);
        if (!loot || index < 0 || static_cast<size_t>(index) >= loot->inventory.size()) return;
        if (!MayTake(l, x, kOneItemRange)) return;
        if (loot->inventory[static_cast<size_t>(index)].amount <= 0) return;
        HandOutSlot(l, *x, static_cast<size_t>(index), true);
    });
}

void TargetRpcOnMonsterDead(Player& killer, Player& to, Monster& monster) {
    if (!killer.isServer() || !to.connectionToClient()) return;
    NetworkIdentity* id = monster.GetComponent<NetworkIdentity>();
    CallTrace::Record(killer.entityName(),
                      [&] { return "TargetRpcOnMonsterDead(" + to.entityName() + ", " + monster.entityName() + ")"; });
    PlayerCalls::SendTo(killer, to.connectionToClient(), PlayerComp::Player, "TargetRpcOnMonsterDead", id);
}

// Clears the target only if it is the monster that died; a player who has already picked another
// target keeps it. The server is told as well, so both sides agree.
void TargetRpcOnMonsterDeadClient(Player& self, NetworkIdentity* monster) {
    Guarded(self, [&] {
        if (!monster) return;
        Entity* t = self.target();
        if (t && t->GetComponent<NetworkIdentity>() == monster) {
            self.SetTarget(nullptr);
            if (self.isClient()) PlayerCalls::SendCommand(self, PlayerComp::Player, "CmdClearTarget");
        }
        auto& f = ItemServices::Current().ShowLootChest;
        if (auto* m = monster->GetComponent<Monster>(); m && f) f(*m);
        if (auto& quests = ItemServices::Current().LookupQuests) quests(self);
    });
}

// Copies the synced inventory into a plain vector, the type that the registered call takes.
void SendLootView(Monster& monster, Player& to) {
    OnlyOwnerSync* o = LootOf(monster);
    if (!o) return;
    std::vector<ItemSlot> slots(o->inventory.begin(), o->inventory.end());
    ComponentCalls::SendTarget(monster, to.connectionToClient(), kTargetLootView, "TargetLootView", o->gold.Get(), slots);
}

// Replaces the whole local state and does not merge. Slots arrive in server order, zero amounts
// included, so a position seen on the client is the index that CmdTakeLootItem expects.
void TargetLootViewClient(Monster& monster, int64_t gold, const std::vector<ItemSlot>& loot) {
    OnlyOwnerSync* o = LootOf(monster);
    if (!o) return;
    o->gold = gold;
    o->inventory.Clear();
    for (const ItemSlot& s : loot) o->inventory.Add(s);
}

void RegisterLootView() {
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kTargetLootView, "TargetLootView",
                           +[](Monster& m, int64_t gold, std::vector<ItemSlot> loot) { TargetLootViewClient(m, gold, loot); });
}

}  // namespace Loot
