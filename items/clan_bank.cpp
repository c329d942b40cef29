/*
 * Moves items and gold between a player's bag and the clan's bank on the server. Each command
 * first checks the request against the player's own copies, then puts the character's new state
 * into an After and passes it with the new bank slots to StoreClanMove. That reads the row again
 * inside Commit, compares the slots concerned and writes on condition; a mismatch throws Stale,
 * and the player's copy is loaded and sent anew. CmdSyncClanBank has to fill the copy first, since
 * with an empty one every move is refused.
 */
#include "items/clan_bank.h"

#include <vector>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "items/bank.h"
#include "items/bank_move.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

ClanBankHooks& ClanBankHooks::Current() {
    static ClanBankHooks h;
    return h;
}
// Assigns into the one instance, so a reference taken from Current() earlier stays valid and sees
// the hook unbound.
void ClanBankHooks::ResetForTests() { Current() = ClanBankHooks{}; }

namespace ClanBankOps {
namespace {

using namespace BankMove;

bool InClanBank(const Player& p, int32_t i) { return i >= 0 && i < static_cast<int32_t>(p.clanBank.size()); }

// The master and rights gates, with their popups.
bool MayChange(Player& p) {
    auto& master = ClanBankHooks::Current().MasterName;
    // The order matters: calling an unbound std::function throws, so it is tested before master()
    // runs.
    if (p.guildName.Get().empty() || !master || master(p.guild) != p.entityName()) {
        Popup(p, "only_clan_master_do_it");
        return false;
    }
    if (!p.scripts || !p.scripts->CanClanMakeChanges()) {
        Popup(p, "can_not");
        return false;
    }
    return true;
}

void SendBank(Player& p) { PlayerCalls::Send(p, PlayerComp::Player, "TargetClanBankSync", p.clanBank); }
void SendMoney(Player& p) { PlayerCalls::Send(p, PlayerComp::Player, "TargetClanBankMoneySync", p.clanBankMoney); }

// Slots are compared through this text, so two slots count as equal when everything the stored
// format writes is equal.
std::string Entry(const ItemSlot& s) { return ItemString::Write({s}); }

// The stored clan bank as read inside the move's transaction.
struct Stored {
    std::string text;
    int64_t money = 0;
    std::vector<ItemSlot> slots;
};

Stored ReadStored(const std::string& clan) {
    Stored s;
    sql::Rows rows = Database::ExecuteReader("SELECT bank,bankMoney FROM CLAN_BANK WHERE clan=@clan", {{"@clan", clan}});
    // A clan without a row gets one here, with the same '0' and 0 that s then holds, so the
    // conditional UPDATE in WriteOver finds a row to match.
    if (rows.empty()) {
        Database::ExecuteNonQuery("INSERT INTO CLAN_BANK (bank,clan,bankMoney) values ('0',@clan,0)", {{"@clan", clan}});
        s.text = "0";
    } else {
        s.text = rows.back().at(0).IsNull() ? std::string("0") : rows.back().at(0).AsText();
        s.money = rows.back().at(1).AsInt64();
    }
    ItemString::LoadBank(s.slots, s.text);
    return s;
}

// Writes the new row only over the row that was read: a move stored meanwhile by another map
// server (or another master's copy) makes this one stale.
void WriteOver(const std::string& clan, const Stored& was, const std::vector<ItemSlot>& slots, int64_t money) {
    // Example: read with a balance of 500, a deposit of 200 writes 700 only where bankMoney is
    // still 500. If it became 450 meanwhile, no row matches, n is 0 and Stale ends the move.
    const int64_t n = Database::Connection().ExecuteNonQuery(
        "UPDATE CLAN_BANK SET bank=@bank, bankMoney=@money WHERE clan=@clan AND bank=@old AND bankMoney=@oldMoney",
        {{"@bank", ItemString::Write(slots)}, {"@money", money}, {"@clan", clan}, {"@old", was.text}, {"@oldMoney", was.money}});
    if (n != 1) throw Stale{};
}

// The player's copy becomes the stored bank and is sent again.
void Resend(Player& p) {
    try {
        p.clanBank.clear();
        p.clanBankMoney = ItemString::LoadClanBank(p.clanBank, p.guildName.Get());
    } catch (const std::exception& e) {
        Log::Error("clan bank of " + p.guildName.Get() + " not read: " + e.what());
        return;
    }
    SendBank(p);
    SendMoney(p);
}

// One clan bank change: `changes` are the bank slots after the move (by index), `moneyDelta` the
// change of the balance. Each changed slot must be stored as the player's copy shows it; a
// withdrawal must be covered by the stored balance.
bool StoreClanMove(Player& p, After a, const std::vector<std::pair<int32_t, ItemSlot>>& changes, int64_t moneyDelta) {
    const std::string clan = p.guildName.Get();
    std::vector<ItemSlot> newSlots;
    int64_t newMoney = 0;
    bool stale = false;
    a.logReceiver = clan;
    bool ok = Commit(p, a, [&] {
        Stored s = ReadStored(clan);
        for (const auto& [i, slot] : changes) {
            (void)slot;
            // The stored bank can be shorter than the copy, so the index is checked again; the
            // callers have checked it against p.clanBank only.
            if (static_cast<size_t>(i) >= s.slots.size() || Entry(s.slots[static_cast<size_t>(i)]) != Entry(p.clanBank[static_cast<size_t>(i)]))
                throw Stale{};
        }
        // The delta is applied to the stored balance, not to the copy's. With 300 stored, a delta
        // of -500 gives -200 and is refused even if the copy showed 600.
        if (__builtin_add_overflow(s.money, moneyDelta, &newMoney) || newMoney < 0) throw Stale{};
        // Starts from the stored slots, so a change someone else made to a slot outside this move
        // is kept.
        newSlots = s.slots;
        for (const auto& [i, slot] : changes) newSlots[static_cast<size_t>(i)] = slot;
        WriteOver(clan, s, newSlots, newMoney);
    }, &stale);
    if (stale) {
        Resend(p);
        return false;
    }
    if (!ok) return false;
    p.clanBank = std::move(newSlots);
    p.clanBankMoney = newMoney;
    return true;
}

}  // namespace

void CmdSyncClanBank(Player& p) {
    if (!p.clanBank.empty() || p.guildName.Get().empty()) return;
    p.clanBankMoney = ItemString::LoadClanBank(p.clanBank, p.guildName.Get());
    SendBank(p);
    SendMoney(p);
}

void SwapInventoryBank(Player& p, int32_t from, int32_t to) {
    OnlyOwnerSync* o = Owner(p);
    if (!o || !InMainPage(p, from)) return;
    const ItemSlot inv = o->inventory[static_cast<size_t>(from)];
    if (Filled(inv) && inv.item.cantTradable != 0) return Popup(p, "can_not");
    if (!MayChange(p) || !InClanBank(p, to)) return;
    const ItemSlot banked = p.clanBank[static_cast<size_t>(to)];
    if (KeptOutOfBank(banked) || KeptOutOfBank(inv) || (Filled(inv) && !inv.item.tradable())) return;
    if ((!Filled(banked) && !Filled(inv)) || !InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    // The move is an exchange. With an item in bag slot 3 and nothing in bank slot 10, bag slot 3
    // gets the empty slot and bank slot 10 gets the item.
    a.bagSlots = {{from, banked}};
    SetLog(a, "INV_TO_CLAN_BANK", inv);
    if (StoreClanMove(p, a, {{to, inv}}, 0)) SendBank(p);
}

void SwapBankBank(Player& p, int32_t from, int32_t to) {
    if (!MayChange(p) || !InClanBank(p, from) || !InClanBank(p, to) || from == to) return;
    const ItemSlot x = p.clanBank[static_cast<size_t>(from)], y = p.clanBank[static_cast<size_t>(to)];
    if (KeptOutOfBank(x) || KeptOutOfBank(y) || (!Filled(x) && !Filled(y))) return;
    if (!InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    SetLog(a, "CLAN_BANK_SWIPE", x);
    if (StoreClanMove(p, a, {{from, y}, {to, x}}, 0)) SendBank(p);
}

void SwapBankInventory(Player& p, int32_t from, int32_t to) {
    OnlyOwnerSync* o = Owner(p);
    if (!o || !MayChange(p) || !InClanBank(p, from) || !InMainPage(p, to)) return;
    const ItemSlot banked = p.clanBank[static_cast<size_t>(from)];
    const ItemSlot inv = o->inventory[static_cast<size_t>(to)];
    if (KeptOutOfBank(banked) || KeptOutOfBank(inv) || (!Filled(banked) && !Filled(inv))) return;
    if (!InItemState(p) || !NpcInReach(p)) return;
    After a = Now(p);
    a.bagSlots = {{to, banked}};
    SetLog(a, "CLAN_BANK_TO_INV", banked);
    if (StoreClanMove(p, a, {{from, inv}}, 0)) SendBank(p);
}

void MoneyIn(Player& p, int32_t amount) {
    if (!MayChange(p) || amount <= 0 || p.clanBank.empty() || !NpcInReach(p)) return;
    After a = Now(p);
    if (a.gold < amount) return;
    a.gold -= amount;
    if (StoreClanMove(p, a, {}, amount)) SendMoney(p);
}

void MoneyOut(Player& p, int32_t amount) {
    // The balance tested here is the copy's and only turns a request away early; StoreClanMove
    // decides on the stored one.
    if (!MayChange(p) || amount <= 0 || p.clanBank.empty() || p.clanBankMoney < amount || !NpcInReach(p)) return;
    After a = Now(p);
    // The builtin writes the wrapped sum into a.gold even on overflow, so a must not be used after
    // this test fails.
    if (__builtin_add_overflow(a.gold, int64_t{amount}, &a.gold)) return;
    if (StoreClanMove(p, a, {}, -int64_t{amount})) SendMoney(p);
}

}  // namespace ClanBankOps
