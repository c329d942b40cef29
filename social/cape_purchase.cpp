/*
 * Takes payment for two clan looks, a cape and a symbol, and then tells the master's client to
 * carry out the change. Both commands check with CanPay, take with Charge and send the client call
 * once the charge is saved. The symbol is settled within one call. The cape waits for a web reply:
 * the player's name sits in PendingNames meanwhile, which refuses a further purchase of either
 * kind, and the reply repeats the checks because gold, clan or rank may have changed during the
 * wait.
 */
#include "social/cape_purchase.h"

#include <set>

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "server/web_api/web_api.h"
#include "social/cape_table.h"
#include "social/clan_manager.h"
#include "social/guild.h"
#include "social/web_identity.h"

namespace CapeShop {

namespace {

// Keyed by name and not by object, so the reply can clear the mark even when the player has left.
std::set<std::string>& PendingNames() {
    static std::set<std::string> s;
    return s;
}

// Null when the player lacks the component; CanPay tests for that, Charge relies on it.
OnlyOwnerSync* Owner(Player& p) { return p.GetComponent<OnlyOwnerSync>(); }

std::string ServerName() { return WebIdentity::Server().serverName; }


// Master of a clan with the gold (and the item, when one is named).
bool CanPay(Player& p, int64_t price, const char* item) {
    // Gold equal to the price is enough: 200000000 gold pays for a symbol of 200000000.
    OnlyOwnerSync* own = Owner(p);
    if (!own || !GuildOps::IsGuildMaster(p) || own->gold.Get() < price) return false;
    return !item || Inventory::InventorySearch(p, item) != -1;
}

// Takes gold and one item in one save of the character; false (nothing taken) when it fails.
bool Charge(Player& p, int64_t price, const char* item) {
    // Call this right after CanPay has passed with the same price and item: the owner component
    // and the slot index are used here without another test.
    OnlyOwnerSync* own = Owner(p);
    const int64_t before = own->gold.Get();
    std::optional<ItemSlot> slotBefore;
    int32_t slot = -1;
    if (item) {
        slot = Inventory::InventorySearch(p, item);
        // The whole slot is copied before the amount drops, so a failed save can put it back as it
        // was.
        slotBefore = own->inventory[static_cast<size_t>(slot)];
        Inventory::AmountDusur(p, slot);
    }
    own->gold = before - price;
    // Gold and item are changed in memory first and saved together; when the save throws, both are
    // restored, so memory does not show a payment that was not saved.
    try {
        GuildOps::SavePlayer(p);
    } catch (const std::exception& e) {
        Log::Error("clan look payment of " + p.entityName() + " not saved: " + e.what());
        own->gold = before;
        if (slotBefore) own->inventory.Set(static_cast<size_t>(slot), *slotBefore);
        return false;
    }
    return true;
}

// The web reply opens a guard of its own, since it can run after the command's guard has ended.
void Guarded(Player& p, const std::function<void()>& body) { Fault::Guard(p.entityName(), NetSide::sceneName, body); }

}  // namespace

// Splits at the first slash: "1/3" gives flag 1 and grade 3, while "1/3/2" fails because "3/2" is
// not a number. The outputs stay untouched on failure.
bool ParseGrade(const std::string& reply, int32_t& flag, int32_t& grade) {
    std::string r = reply;
    // A leading UTF-8 byte order mark would make the first number unreadable.
    if (r.rfind("\xEF\xBB\xBF", 0) == 0) r.erase(0, 3);
    const size_t slash = r.find('/');
    if (slash == std::string::npos) return false;
    auto f = ClanWeb::Decimal(r.substr(0, slash)), g = ClanWeb::Decimal(r.substr(slash + 1));
    if (!f || !g) return false;
    flag = *f;
    grade = *g;
    return true;
}

bool Pending(const std::string& playerName) { return PendingNames().count(playerName) != 0; }
void ResetForTests() { PendingNames().clear(); }

void CmdCapeBuy(Player& p, int32_t cost, int32_t textureIndex, bool firstTimeCape) {
    Guarded(p, [&] {
        const CapeEntry* cape = CapeTable::At(textureIndex);
        // The price the client showed must match the table, so a player is not charged an amount
        // other than the one seen.
        if (!cape || cost != cape->cost || Pending(p.entityName())) return;
        // An early refusal that spares a web request. The client's flag decides the item here and
        // nowhere later.
        if (!CanPay(p, cape->cost, firstTimeCape ? kCapeItem : nullptr)) return;
        // The first-cape flag and the grade are the web API's, not the client's.
        WebForm ask;
        ask.AddField("clan", p.guildName.Get());
        ask.AddField("server", ServerName());
        // The reply may come after the player has left or changed clan, so it gets a handle and
        // copies of both names instead of the reference.
        Handle<Player> h(p);
        const std::string who = p.entityName();
        const std::string clan = p.guildName.Get();
        // Marked before the request goes out, so the erase in the reply has a mark to remove
        // however soon it runs.
        PendingNames().insert(who);
        ServerWebApi::Post("/clanGrade.php", std::move(ask), [h, who, clan, textureIndex](bool ok, const std::string& reply) {
            // Cleared ahead of the early returns; otherwise a failed request would block this
            // player's later purchases.
            PendingNames().erase(who);
            Player* x = h.Get();
            const CapeEntry* e = CapeTable::At(textureIndex);
            int32_t flag = 0, grade = 0;
            if (!x || !e || !ok || !ParseGrade(reply, flag, grade) || x->guildName.Get() != clan) return;
            Guarded(*x, [&] {
                const bool first = flag != 1;
                // With maxGrade 3, a clan of grade 5 is refused and one of grade 2 passes. A clan
                // that already owns a cape skips this test.
                if (first && e->maxGrade < grade) return;
                const char* item = first ? kCapeItem : nullptr;
                // Charge needs a CanPay result from this moment; the one from before the request
                // may be out of date.
                if (!CanPay(*x, e->cost, item) || !Charge(*x, e->cost, item)) return;
                Log::Info(who + " paid cape " + std::to_string(textureIndex) + " of clan " + clan);
                // The master's client writes the cape to the web API.
                CallTrace::Record(x->entityName(), [&] { return "TargetUpdateCape(" + std::to_string(textureIndex) + ")"; });
                PlayerCalls::Send(*x, PlayerComp::Player, "TargetUpdateCape", textureIndex);
            });
        });
    });
}

void CmdUploadSymbol(Player& p) {
    Guarded(p, [&] {
        OnlyOwnerSync* own = Owner(p);
        // Shared answer for a refusal: a log entry, a trace and a popup on the client.
        auto cant = [&] {
            p.InsertLog(p.entityName(), p.entityName(), "SYMBOL", "CANT", "", 0);
            CallTrace::Record(p.entityName(), "TargetShowPopupMessage(Can't.)");
            PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetShowPopupMessage", std::string("Can't."));
        };
        // The item is searched for here because CanPay is called without one, so its absence gives
        // the same answer as too little gold.
        if (!own || !CanPay(p, SymbolPrice, nullptr) || Pending(p.entityName()) ||
            Inventory::InventorySearch(p, kSymbolItem) == -1) {
            cant();
            return;
        }
        // On a failed save Charge has already put gold and item back, and the client is not told
        // to upload.
        if (!Charge(p, SymbolPrice, kSymbolItem)) return;
        p.InsertLog(p.entityName(), p.entityName(), "SYMBOL", "SUCCESS", "", 0);
        // The master's client uploads the saved picture to the web API.
        CallTrace::Record(p.entityName(), "TargetUploadSymbol");
        PlayerCalls::Send(p, PlayerComp::Player, "TargetUploadSymbol");
    });
}

}  // namespace CapeShop
