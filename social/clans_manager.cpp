/*
 * Keeps the server's cache of clans, keyed by name, and gives online players their clan from it.
 * LoadClan serves one player and goes to the database only when the name is not cached. A
 * repeating poll reads the CLAN_UPDATES queue past LastID, reloads each named clan and pushes it
 * to its online members. Current finds or creates the manager and starts that poll once the server
 * is active.
 */
#include "social/clans_manager.h"

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "social/guild.h"

namespace {

std::vector<GuildMember> ReadMembers(const std::string& clanName) {
    std::vector<GuildMember> out;
    for (const sql::Row& r : Database::ExecuteReader(
             "SELECT name, clanRank FROM characters_new WHERE clan = @clan AND deleted = 0 ORDER BY id",
             {{"@clan", clanName}})) {
        int32_t rank = r[1].IsNull() ? 0 : r[1].AsInt32();
        // Values outside 0 to 2 become 0 before the cast, so a stored 5 reads as rank 0 and not as
        // an unknown GuildRank.
        if (rank < 0 || rank > 2) rank = 0;
        out.push_back({r[0].AsText(), static_cast<GuildRank>(rank)});
    }
    return out;
}

// Expects the columns id, name, notice in that order, as both guild_info queries select them. It
// always fills members, which Push relies on when it dereferences them.
Guild FromRow(const sql::Row& r) {
    Guild g;
    g.GuildID = r[0].AsInt32();
    g.clanName = r[1].AsText();
    g.notice = r[2].IsNull() ? std::string() : r[2].AsText();
    g.members = ReadMembers(g.clanName);
    return g;
}

void Push(const Guild& g) {
    for (const GuildMember& m : *g.members) {
        Player* p = Player::FindOnline(m.name);
        if (!p) continue;
        p->guildName = g.clanName;
        p->guild = g;
        GuildOps::TargetGuildSync(*p, g);
    }
}

}  // namespace

ClansManager& ClansManager::Current() {
    ClansManager* m = Scene::FindComponent<ClansManager>();
    if (!m) m = &SceneObject::Create("ClansManager").AddComponent<ClansManager>();
    // The server may become active after the manager was made, so this is tested on every call;
    // polling_ prevents a second timer.
    if (NetSide::serverActive && !m->polling_) m->StartPolling();
    return *m;
}

void ClansManager::StartPolling() {
    polling_ = true;
    try {
        // Starts behind the newest queued update, since clans are read fresh anyway. If this query
        // fails, polling still begins from the present LastID.
        LastID = std::max(LastID, Database::LastClanUpdateID());
    } catch (const std::exception& e) {
        Log::Warning(std::string("clan updates: ") + e.what());
    }
    // A fault ends one poll, never the polling.
    Repeat(PollSeconds, PollSeconds, [this] {
        try {
            GetClansWhichUpdated();
        } catch (const std::exception& e) {
            Log::Error(std::string("clan update poll failed: ") + e.what());
        }
    }, "GetClansWhichUpdated");
}

// The result tells whether exactly one row matched, not whether the cache changed: an entry
// already there is kept.
bool ClansManager::GetClan(const std::string& clanName) {
    Log::Info("CLAN LOADED FIST TIME");
    sql::Rows rows = Database::ExecuteReader("SELECT id, name, notice FROM guild_info WHERE name = @name",
                                             {{"@name", clanName}});
    for (const sql::Row& r : rows) {
        Guild g = FromRow(r);
        if (!g.clanName.empty() && !ClanList.contains(g.clanName)) ClanList[g.clanName] = std::move(g);
    }
    return rows.size() == 1;
}

void ClansManager::GetClansWhichUpdated() {
    // LastID does not move on this path, so updates queued meanwhile are still read once a clan is
    // cached.
    if (ClanList.empty()) return;
    sql::Rows queued = Database::ExecuteReader("SELECT id, clanID FROM CLAN_UPDATES WHERE id > @last ORDER BY id",
                                               {{"@last", LastID}});
    for (const sql::Row& q : queued) {
        // Moved on before the clan is loaded, so a row that throws is not tried again. If 8 fails
        // among 7, 8 and 9, the next poll resumes with 9.
        LastID = std::max(LastID, q[0].AsInt32());
        const int32_t clanID = q[1].AsInt32();
        sql::Rows rows = Database::ExecuteReader("SELECT id, name, notice FROM guild_info WHERE id = @id",
                                                 {{"@id", clanID}});
        if (rows.empty()) {
            // Dissolved: its members online here lose the clan.
            for (auto it = ClanList.begin(); it != ClanList.end(); ++it) {
                if (it->second.GuildID != clanID) continue;
                if (it->second.members)
                    for (const GuildMember& m : *it->second.members)
                        if (Player* p = Player::FindOnline(m.name)) {
                            p->guild = Guild{};
                            p->guildName = "";
                        }
                ClanList.erase(it);
                // The erase invalidates the iterator, so the loop must end here.
                break;
            }
            continue;
        }
        for (const sql::Row& r : rows) {
            Guild g = FromRow(r);
            // A renamed clan leaves its old name behind (only then is the whole cache walked).
            auto same = ClanList.find(g.clanName);
            // If clan 5 was cached as "A" and is now "B", "B" is not found and the entry "A" is
            // erased before "B" is stored.
            if (same == ClanList.end() || same->second.GuildID != g.GuildID)
                std::erase_if(ClanList, [&](const auto& e) { return e.second.GuildID == g.GuildID && e.first != g.clanName; });
            if (!g.clanName.empty()) ClanList[g.clanName] = g;
            Push(g);
            Log::Info("//////////////" + g.clanName + "LOADED AGAIN");
        }
    }
}

void ClansManager::LoadClan(Player& p) {
    try {
        const std::string name = p.guildName.Get();
        if (name.empty()) return;
        auto it = ClanList.find(name);
        if (it == ClanList.end()) {
            // Only a lookup that finds no single clan clears the player's clan name; a database
            // fault throws past this and leaves it alone.
            if (!GetClan(name)) {
                p.guildName = "";
                return;
            }
            it = ClanList.find(name);
            // The cache key is the name read from the row, so a match spelled differently would
            // still not be found here.
            if (it == ClanList.end()) return;
        }
        p.guild = it->second;
        GuildOps::TargetGuildSync(p, p.guild);
        // Membership is tested first because the member index is used directly as a subscript.
        if (GuildOps::InGuild(p) &&
            (*p.guild.members)[GuildRules::GetMemberIndex(p.guild, p.entityName())].rank == GuildRank::Master)
            p.isGuildLeader = true;
    } catch (const std::exception& e) {
        Log::Warning("clan of " + p.entityName() + " not loaded: " + e.what());
    }
}
