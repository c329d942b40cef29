/*
 * Moves items and gold between a player's bag and personal bank on the server and hands the client
 * its copies. A swap or gold command checks its arguments, takes a snapshot with Now, edits that
 * snapshot and passes it to Commit, which stores it in one transaction before the live player
 * changes. BankHooks supplies the NPC check and the character row that these steps depend on.
 * Commands flagged for the clan bank branch off to ClanBankOps before the checks here run. The
 * Target bodies overwrite the client's copies, and Register ties both directions to their call
 * names.
 */
#include "items/bank.h"

#include <exception>
#include <optional>
#include <string>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "items/bank_move.h"
#include "items/clan_bank.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

BankHooks& BankHooks::Current() {
    static BankHooks h;
    return h;
}
void BankHooks::ResetForTests() { Current() = BankHooks{}; }

// Attaches the component on first use, so callers get a state with the field defaults instead of
// having to test for null.
PlayerBankState& PlayerBankState::Of(Player& player) {
    if (auto* s = player.GetComponent<PlayerBankState>()) return *s;
    return player.sceneObject().AddComponent<PlayerBankState>();
}

namespace BankMove {

// May still return null when the player has no such component; callers here test the result.
OnlyOwnerSync* Owner(Player& p) { return p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>(); }

// The limit is the smaller of the real list size and the main page, so slots behind the main page
// are refused even when they exist. Without an OnlyOwnerSync the limit is 0 and every index fails.
bool InMainPage(Player& p, int32_t i) {
    OnlyOwnerSync* o = Owner(p);
    const int32_t end = o ? std::min<int32_t>(static_cast<int32_t>(o->inventory.size()), Inventory::kMainPage) : 0;
    return i >= 0 && i < end;
}

bool Filled(const ItemSlot& s) { return s.amount > 0; }
// An empty slot passes whatever item data it still carries, because the amount is tested first.
bool KeptOutOfBank(const ItemSlot& s) { return Filled(s) && s.item.untradableWithBank(); }

void Popup(Player& p, const char* key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

bool NpcInReach(Player& p) {
    auto& f = BankHooks::Current().BankNpcInReach;
    return f && f(p);
}

// Copies the whole bank, so a caller can edit the result without touching the player. bagSlots
// starts empty because it lists changed slots alone.
After Now(Player& p) {
    After a;
    a.bank = p.bank;
    if (OnlyOwnerSync* o = Owner(p)) a.gold = o->gold;
    a.bankMoney = p.bankMoney;
    return a;
}

// The overlay goes onto a record returned by value, so a refusal before the transaction leaves the
// player and the database untouched.
bool Commit(Player& p, const After& a, const std::function<void()>& alsoStore, bool* stale) {
    if (stale) *stale = false;
    auto& recordOf = BankHooks::Current().RecordOf;
    if (!recordOf) return false;
    try {
        CharacterRecord r = recordOf(p);
        if (r.dontSaveMe || r.isInGloryArena) return false;  // this character is never stored
        for (const auto& [i, slot] : a.bagSlots) {
            // One index outside the record refuses the whole move; slots already overlaid changed
            // the local record alone.
            if (i < 0 || static_cast<size_t>(i) >= r.inventory.size()) return false;
            r.inventory[static_cast<size_t>(i)] = slot;
        }
        r.bank = a.bank;
        r.gold = a.gold;
        r.bankMoney = a.bankMoney;
        // A slot the stored layout cannot hold would be written empty: a move is stored whole or not at all.
        ItemString::Write(r.inventory);
        ItemString::Write(r.bank);
        sql::Transaction t(Database::Connection());
        // Runs ahead of the character save, so a Stale thrown here ends the move before this
        // player's row is written.
        if (alsoStore) alsoStore();
        Database::CharacterSave(r, true, p.channel, true);
        if (!a.logWay.empty())
            Database::InsertLog(p.entityName(), a.logReceiver, a.logWay, a.logItemId, a.logItemName, 0);
        t.Commit();
    } catch (const Stale&) {
        // Stale does not derive from std::exception, so it needs its own handler; the one below
        // would let it escape.
        if (stale) *stale = true;
        return false;
    } catch (const std::exception& e) {
        Log::Error("bank move of " + p.entityName() + " not stored: " + e.what());
        return false;
    }
    // From here the rows are committed. Bag slots are set one by one, but bank, gold and balance
    // are replaced by the snapshot, so a change made to them between Now and this point would be
    // lost.
    OnlyOwnerSync* o = Owner(p);
    if (o)
        for (const auto& [i, slot] : a.bagSlots) o->inventory.Set(static_cast<size_t>(i), slot);
    p.bank = a.bank;
    if (o) o->gold = a.gold;
    p.bankMoney = a.bankMoney;
    return true;
}

void SetLog(After& a, const char* way, const ItemSlot& target) {
    a.logWay = way;
    a.logItemId = target.item.IdentifyID;
    a.logItemName = target.amount > 0 ? target.item.name() : std::string();
}

// One pass from slot 0 that tops up matching stacks and fills empty slots as it meets them, with
// no preference for existing stacks. With maxStack 10, adding 12 to an empty slot 0 and an empty
// slot 1 yields 10 and 2.
std::optional<std::vector<std::pair<int32_t, ItemSlot>>> SlotsAfterAdd(Player& p, const Item& item, int32_t amount) {
    OnlyOwnerSync* o = Owner(p);
    if (!o || amount <= 0 || !p.InventoryCanAdd(item, amount)) return std::nullopt;
    std::vector<std::pair<int32_t, ItemSlot>> out;
    for (int32_t i = 0; i < Inventory::kMainPage && i < static_cast<int32_t>(o->inventory.size()) && amount > 0; ++i) {
        ItemSlot s = o->inventory[static_cast<size_t>(i)];
        if (s.amount > 0) {
            // Pieces that differ in cantTradable do not share a stack, even under the same name.
            if (s.item.name() != item.name() || s.item.cantTradable != item.cantTradable) continue;
            const int32_t added = s.IncreaseAmount(amount);
            if (added <= 0) continue;
            amount -= added;
        } else {
            const int32_t put = std::min(amount, item.maxStack());
            s = ItemSlot(item, put);
            amount -= put;
        }
        out.emplace_back(i, s);
    }
    // A remainder means the item did not fit; nothing is returned rather than a partial add.
    if (amount > 0) return std::nullopt;
    return out;
}

}  // namespace BankMove

namespace Bank {
namespace {
using namespace BankMove;
// Checks against the list's real size, not kBankSlots, so an unfilled bank refuses indexes.
bool InBank(const Player& p, int32_t i) { return i >= 0 && i < static_cast<int32_t>(p.bank.size()); }
}  // namespace

void BankSync(Player& p) {
    PlayerBankState::Of(p).BankSet = true;
    PlayerCalls::Send(p, PlayerComp::Player, "TargetBankSync", p.bank);
    PlayerCalls::Send(p, PlayerComp::Player, "TargetBankMoneySync", p.bankMoney);
}

// The item swaps below send no bank back themselves; the client asks for it with this command
// after a drop.
void CmdBankSetRequest(Player& p) { BankSync(p); }


void CmdSwapInventoryBank(Player& p, int32_t from, int32_t to, bool ClanBank) {
    if (ClanBank) return ClanBankOps::SwapInventoryBank(p, from, to);
    OnlyOwnerSync* o = Owner(p);
    if (!o || !InMainPage(p, from) || !InBank(p, to)) return;
    const ItemSlot inv = o->inventory[static_cast<size_t>(from)];
    if (Filled(inv) && inv.item.cantTradable != 0) return Popup(p, "can_not");
    const ItemSlot banked = p.bank[static_cast<size_t>(to)];
    // A swap moves both pieces, so a barred item on either side stops it. Two empty slots are
    // turned away before a transaction is spent.
    if (KeptOutOfBank(banked) || KeptOutOfBank(inv) || (!Filled(banked) && !Filled(inv))) return;
    if (!InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    // Bag slot 2 against bank slot 30: bag 2 gets what bank 30 held, and bank 30 gets the bag's
    // piece.
    a.bagSlots = {{from, banked}};
    a.bank[static_cast<size_t>(to)] = inv;
    SetLog(a, "INV_TO_BANK", inv);
    Commit(p, a);
}

void CmdSwapBankBank(Player& p, int32_t from, int32_t to, bool ClanBank) {
    if (ClanBank) return ClanBankOps::SwapBankBank(p, from, to);
    if (!InBank(p, from) || !InBank(p, to) || from == to) return;
    const ItemSlot x = p.bank[static_cast<size_t>(from)], y = p.bank[static_cast<size_t>(to)];
    if (KeptOutOfBank(x) || KeptOutOfBank(y) || (!Filled(x) && !Filled(y))) return;
    if (!InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    a.bank[static_cast<size_t>(from)] = y;
    a.bank[static_cast<size_t>(to)] = x;
    // No SetLog here, so Commit writes no log row for a move inside the bank.
    Commit(p, a);
}

void CmdSwapBankInventory(Player& p, int32_t from, int32_t to, bool ClanBank) {
    if (ClanBank) return ClanBankOps::SwapBankInventory(p, from, to);
    OnlyOwnerSync* o = Owner(p);
    if (!o || !InBank(p, from) || !InMainPage(p, to)) return;
    const ItemSlot banked = p.bank[static_cast<size_t>(from)];
    const ItemSlot inv = o->inventory[static_cast<size_t>(to)];
    if (KeptOutOfBank(banked) || KeptOutOfBank(inv) || (!Filled(banked) && !Filled(inv))) return;
    if (!InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    a.bagSlots = {{to, banked}};
    a.bank[static_cast<size_t>(from)] = inv;
    SetLog(a, "BANK_TO_INV", banked);
    Commit(p, a);
}

void CmdSwapMoneyInvToBank(Player& p, int32_t amount, bool ClanBank) {
    if (ClanBank) return ClanBankOps::MoneyIn(p, amount);
    if (amount <= 0 || !NpcInReach(p)) return;
    After a = Now(p);
    // The builtin stores the sum in the snapshot and returns true on overflow, in which case the
    // snapshot is dropped. Gold 2000, balance 500 and amount 1500 end as gold 500 and balance
    // 2000.
    if (a.gold < amount || __builtin_add_overflow(a.bankMoney, int64_t{amount}, &a.bankMoney)) return;
    a.gold -= amount;
    if (Commit(p, a)) PlayerCalls::Send(p, PlayerComp::Player, "TargetBankMoneySync", p.bankMoney);
}

void CmdSwapMoneyBankToInv(Player& p, int32_t amount, bool ClanBank) {
    if (ClanBank) return ClanBankOps::MoneyOut(p, amount);
    if (amount <= 0 || !NpcInReach(p)) return;
    After a = Now(p);
    // Mirror of the deposit: the balance must cover the amount, and the bag gold must not
    // overflow.
    if (a.bankMoney < amount || __builtin_add_overflow(a.gold, int64_t{amount}, &a.gold)) return;
    a.bankMoney -= amount;
    if (Commit(p, a)) PlayerCalls::Send(p, PlayerComp::Player, "TargetBankMoneySync", p.bankMoney);
}

// After a save at 100.0 a request at 104.0 is refused and one at 105.0 passes. A refusal leaves
// lastSaveMe alone, so repeated requests do not push the next allowed one back.
bool SaveMeAllowed(Player& p) {
    PlayerBankState& s = PlayerBankState::Of(p);
    double now = Time::timeAsDouble();
    if (now - s.lastSaveMe < kSaveMeInterval) return false;
    s.lastSaveMe = now;
    return true;
}

// The bank is taken first: a fault while recomputing the abilities is reported and does not
// leave the client without its bank.
void TargetBankSync(Player& p, std::vector<ItemSlot> bankComes) {
    p.bank = std::move(bankComes);
    PlayerBankState::Of(p).BankSet = true;
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] { p.SetAbility(); });
}
void TargetBankMoneySync(Player& p, int64_t money) { p.bankMoney = money; }
void TargetClanBankSync(Player& p, std::vector<ItemSlot> bankComes) { p.clanBank = std::move(bankComes); }
void TargetClanBankMoneySync(Player& p, int64_t money) { p.clanBankMoney = money; }

void Register() {
    // The names are the contract between the two sides: the panel and BankSync send by these
    // strings, so a rename must be made at both ends.
    auto command = [](const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); };
    command("CmdBankSetRequest", &CmdBankSetRequest);
    command("CmdSyncClanBank", &ClanBankOps::CmdSyncClanBank);
    command("CmdSwapInventoryBank", &CmdSwapInventoryBank);
    command("CmdSwapBankBank", &CmdSwapBankBank);
    command("CmdSwapBankInventory", &CmdSwapBankInventory);
    command("CmdSwapMoneyInvToBank", &CmdSwapMoneyInvToBank);
    command("CmdSwapMoneyBankToInv", &CmdSwapMoneyBankToInv);
    PlayerCalls::Client(PlayerComp::Player, "TargetBankSync", &TargetBankSync);
    PlayerCalls::Client(PlayerComp::Player, "TargetBankMoneySync", &TargetBankMoneySync);
    PlayerCalls::Client(PlayerComp::Player, "TargetClanBankSync", &TargetClanBankSync);
    PlayerCalls::Client(PlayerComp::Player, "TargetClanBankMoneySync", &TargetClanBankMoneySync);
}

}  // namespace Bank
