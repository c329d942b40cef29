/*
 * Performs a clan rename in steps that can be undone. The command first checks everything that can
 * refuse without a change, then uses up the scroll and alters the live player, because the save is
 * built from that live state. If the transaction throws, both changes are put back. After the
 * commit it moves the cached clan to its new key, posts the rename to the web API and starts the
 * timer that ends with SyncClanNameChangeWait.
 */
#include "social/guild_rename.h"

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "server/web_api/web_api.h"
#include "social/cape_purchase.h"
#include "social/character_return.h"
#include "social/clans_manager.h"
#include "social/guild.h"

namespace GuildRename {

namespace {

void Popup(Player& p, const std::string& key) {
    CallTrace::Record(p.entityName(), [&] { return "TargetShowPopupMessage(" + key + ")"; });
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetShowPopupMessage", key);
}

}  // namespace

void ChangeClanName(const std::string& newName, const std::string& oldName, const std::string& servername) {
    WebForm f;
    f.AddField("oldName", oldName);
    f.AddField("newName", newName);
    f.AddField("server", servername);
    // The names are captured by value because the reply may come after this function has returned.
    // A failed post is logged and changes nothing in the database.
    ServerWebApi::Post("/clanRename.php", std::move(f), [oldName, newName](bool ok, const std::string&) {
        if (!ok) Log::Error("web API did not take the rename of clan " + oldName + " to " + newName);
    });
}

void SyncClanNameChangeWait(Player& p) { CharacterReturn::SendNationChanged(p); }

void CmdClanNameChange(Player& p, std::string newName) {
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        // Copied, because p.guildName is overwritten below while the undo, the cache lookup and
        // the web call still need the old name.
        const std::string oldName = p.guildName.Get();
        OnlyOwnerSync* own = p.GetComponent<OnlyOwnerSync>();
        if (!own || oldName.empty()) return;
        // An empty or spaced name would empty every member's clan.
        if (!GuildRules::IsValidGuildName(newName)) {
            Popup(p, "Guild name invalid!");
            return;
        }
        if (Database::GuildExists(newName)) {
            Popup(p, "this_clan_name_exist");
            return;
        }
        // Both conditions share one message, so a member who is not the master sees the same popup
        // as a master whose members are online.
        if (!GuildOps::IsGuildMaster(p) || !Database::isOnlyLeaderOnline(oldName)) {
            Popup(p, "only_leader_online_others_offline");
            return;
        }
        // Without a scroll the command ends silently; up to here nothing has been changed.
        const int32_t slot = Inventory::InventorySearch(p, kScroll);
        if (slot == -1) return;

        // The whole slot is copied before the scroll is used up, so the catch block can put it
        // back as it was.
        const ItemSlot scrollBefore = own->inventory[static_cast<size_t>(slot)];
        Inventory::AmountDusur(p, slot);
        // Set before the transaction because RecordFor builds the master's row from the live
        // player; with the old name still in place the save would write the old clan back.
        p.guildName = newName;
        try {
            sql::Transaction tx(Database::Connection());
            // Checked again inside the transaction because another server may have taken the name
            // since the first check. The throw leaves before Commit and runs the undo below.
            if (Database::GuildExists(newName)) throw std::runtime_error("name taken meanwhile");
            // Looked up by the old name, so it has to come before the row is renamed.
            const int32_t id = Database::GetGuildID(oldName);
            Database::ChangeClanName(oldName, newName);
            Database::CharacterSave(GuildOps::RecordFor(p), true, p.channel, true);
            Database::InsertClanUpdate(id);
            tx.Commit();
        } catch (const std::exception& e) {
            Log::Warning("clan " + oldName + " not renamed to " + newName + ": " + e.what());
            own->inventory.Set(static_cast<size_t>(slot), scrollBefore);
            p.guildName = oldName;
            Popup(p, "this_clan_name_exist");
            return;
        }
        p.guild.clanName = newName;
        auto& cache = ClansManager::Current().ClanList;
        if (auto it = cache.find(oldName); it != cache.end()) {
            // The clan name is the map key, so the entry has to move. g is a copy because erase
            // destroys the cached one.
            Guild g = it->second;
            g.clanName = newName;
            cache.erase(it);
            cache[newName] = g;
        }
        Log::Info(p.entityName() + " renamed clan " + oldName + " to " + newName);
        std::string servername;
        try {
            // The rename is already committed, so a failed read here is logged and the web call
            // goes out with an empty server name.
            servername = Database::GetDinarBorsaSettingString("serverName").value_or("");
        } catch (const std::exception& e) {
            Log::Warning(std::string("server name for the clan rename: ") + e.what());
        }
        ChangeClanName(newName, oldName, servername);
        CallTrace::Record(p.entityName(), "TargetPleaseWaitClanChange");
        PlayerCalls::Send(p, PlayerComp::Player, "TargetPleaseWaitClanChange");
        // The player may be gone when the timer fires; the handle is resolved then, and nothing is
        // sent if it yields null.
        Handle<Player> h(p);
        p.After(kReturnSeconds, [h] {
            if (Player* x = h.Get()) SyncClanNameChangeWait(*x);
        }, "SyncClanNameChangeWait");
    });
}

void RegisterCalls() { PlayerCalls::Command(PlayerComp::Player, "CmdClanNameChange", &CmdClanNameChange); }

}  // namespace GuildRename
