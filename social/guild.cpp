/*
 * Holds the clan rules and the server commands that change a clan. The rule functions decide from
 * a Guild value who may do what and edit its member list. The commands test those rules on a
 * player's own copy, change the live players, save character rows and queue the clan, so that map
 * servers reload it. Name and rank of a member are saved with the character, so a command that
 * alters a member saves that row before it calls BroadcastGuildChanges. Copies can lag behind the
 * database, which is why accepting an invitation and dissolving a clan also count the stored
 * members.
 */
#include "social/guild.h"

#include <regex>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "social/cape_purchase.h"
#include "social/clans_manager.h"
#include "social/character_return.h"
#include "social/clan_panels.h"
#include "social/guild_rename.h"
#include "server/db/chat_revocations.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

namespace GuildRules {

namespace {
// The pointer leads into the member vector, so it holds only until that list is changed. A
// non-null result also proves that g.members is set, which CanInvite relies on.
const GuildMember* Find(const Guild& g, const std::string& name) {
    int32_t i = GetMemberIndex(g, name);
    return i < 0 ? nullptr : &(*g.members)[i];
}
int32_t RankOf(const GuildMember& m) { return static_cast<int32_t>(m.rank); }
// Reaches only a player that FindOnline returns; for others just the entry in the Guild value
// changes.
void SetOnlineRank(const std::string& name, GuildRank rank) {
    if (Player* p = Player::FindOnline(name)) p->guildRank = static_cast<int32_t>(rank);
}
}  // namespace

// Compares names exactly, including case, and returns the first match. A clan without a member
// list gives -1, like an unknown name.
int32_t GetMemberIndex(const Guild& g, const std::string& memberName) {
    if (!g.members) return -1;
    for (size_t i = 0; i < g.members->size(); ++i)
        if ((*g.members)[i].name == memberName) return static_cast<int32_t>(i);
    return -1;
}

std::string MasterName(const Guild& g) {
    if (!g.members) return {};
    for (const GuildMember& m : *g.members)
        if (m.rank == GuildRank::Master) return m.name;
    return {};
}

// Allows ASCII letters, digits and underscore, and at least one of them, so an empty name fails.
// As each allowed character is one byte, the byte length is also the character count.
bool IsValidGuildName(const std::string& guildName) {
    static const std::regex allowed("^[a-zA-Z0-9_]+$");
    return static_cast<int32_t>(guildName.size()) <= NameMaxLength && std::regex_match(guildName, allowed);
}

// Creates the list on first use and doesn't look for duplicates; callers make sure beforehand that
// the player is in no clan.
void AddMember(Guild& g, const std::string& name, GuildRank rank) {
    if (!g.members) g.members.emplace();
    g.members->push_back({name, rank});
}

void RemoveMember(Guild& g, const std::string& name) {
    if (!g.members) return;
    std::erase_if(*g.members, [&](const GuildMember& m) { return m.name == name; });
}

bool CanInvite(const Guild& g, const std::string& requester, const std::string& target) {
    const GuildMember* r = Find(g, requester);
    return r && RankOf(*r) >= InviteMinRank && requester != target &&
           static_cast<int32_t>(g.members->size()) < Capacity;
}

// The target must rank strictly below the requester, so equals can't kick each other.
bool CanKick(const Guild& g, const std::string& requester, const std::string& target) {
    const GuildMember* r = Find(g, requester);
    const GuildMember* t = Find(g, target);
    return r && t && RankOf(*r) >= KickMinRank && requester != target && RankOf(*t) < RankOf(*r) &&
           t->rank != GuildRank::Master;
}

// The rank after the promotion must still be below the requester's. Apart from the minimum rank, a
// requester at 2 may raise a target from 0 to 1 (0 + 1 < 2), but not from 1 to 2.
bool CanPromote(const Guild& g, const std::string& requester, const std::string& target) {
    const GuildMember* r = Find(g, requester);
    const GuildMember* t = Find(g, target);
    return r && t && RankOf(*r) >= PromoteMinRank && requester != target && RankOf(*t) + 1 < RankOf(*r);
}

bool CanDemote(const Guild& g, const std::string& requester, const std::string& target) {
    const GuildMember* r = Find(g, requester);
    const GuildMember* t = Find(g, target);
    return r && t && RankOf(*r) >= PromoteMinRank && requester != target && t->rank > GuildRank::Member;
}

bool CanNotify(const Guild& g, const std::string& requester) {
    const GuildMember* r = Find(g, requester);
    return r && RankOf(*r) >= NotifyMinRank;
}

bool CanTerminate(const Guild& g, const std::string& requester) {
    const GuildMember* r = Find(g, requester);
    return r && r->rank == GuildRank::Master;
}

// A master can't walk out: it has to hand over the lead or dissolve the clan.
bool CanLeave(const Guild& g, const std::string& requester) {
    const GuildMember* r = Find(g, requester);
    return r && r->rank != GuildRank::Master;
}

void PromoteMember(Guild& g, const std::string& name) {
    int32_t i = GetMemberIndex(g, name);
    if (i < 0) return;
    GuildMember& m = (*g.members)[i];
    // Promotion stops at Vice; Master is given only by MakeLeader or at creation, so a second
    // master can't arise here.
    if (m.rank < GuildRank::Vice) m.rank = static_cast<GuildRank>(RankOf(m) + 1);
    SetOnlineRank(name, m.rank);
}

void DemoteMember(Guild& g, const std::string& name) {
    int32_t i = GetMemberIndex(g, name);
    if (i < 0) return;
    GuildMember& m = (*g.members)[i];
    if (m.rank > GuildRank::Member) m.rank = static_cast<GuildRank>(RankOf(m) - 1);
    SetOnlineRank(name, m.rank);
}

// Both members are looked up before either rank changes, so an unknown name leaves the clan as it
// was. The old leader drops to Member, not to the rank just below.
void MakeLeader(Guild& g, const std::string& name, const std::string& leaderName) {
    int32_t a = GetMemberIndex(g, name), b = GetMemberIndex(g, leaderName);
    if (a < 0 || b < 0) return;
    (*g.members)[a].rank = GuildRank::Master;
    (*g.members)[b].rank = GuildRank::Member;
    SetOnlineRank(name, GuildRank::Master);
    SetOnlineRank(leaderName, GuildRank::Member);
}

}  // namespace GuildRules

namespace GuildOps {

using namespace GuildRules;

namespace {

// After a lead hand-over or a dissolution the players reconnect there.
constexpr int32_t kReconnectZone = 4;

// The builder sits in a function-local static, so it exists whenever SetRecordOf is first called,
// even during start-up.
RecordFn& RecordOf() {
    static RecordFn f;
    return f;
}

void Guarded(Player& p, const std::function<void()>& body) { Fault::Guard(p.entityName(), NetSide::sceneName, body); }

void Popup(Player& p, const std::string& key) {
    CallTrace::Record(p.entityName(), [&] { return "TargetShowPopupMessage(" + key + ")"; });
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetShowPopupMessage", key);
}

void ClanChanged(Player& p) {
    if (p.scripts) p.scripts->ClanChanged();
}

OnlyOwnerSync* Owner(Player& p) { return p.GetComponent<OnlyOwnerSync>(); }

CharacterRecord Record(const Player& p) {
    // Without a registered builder a save throws, so no half-filled row is written.
    if (!RecordOf()) throw std::runtime_error("no character record builder is registered");
    return RecordOf()(p);
}

// The row is built from the player's fields at this moment, so clan name and rank must be set
// before the call.
void Save(const Player& p) { Database::CharacterSave(Record(p), true, p.channel, true); }

// Returns -1 for a non-member, which equals no real rank.
int32_t RankIn(const Guild& g, const std::string& name) {
    int32_t i = GetMemberIndex(g, name);
    return i < 0 ? -1 : static_cast<int32_t>((*g.members)[i].rank);
}

// The range is that of the first argument, the acting player, and the limit itself still counts as
// in reach.
bool InReach(const Player& a, const Entity& b) { return ClosestDistance(a, b) <= a.interactionRange; }

}  // namespace

void SetRecordOf(RecordFn fn) { RecordOf() = std::move(fn); }

CharacterRecord RecordFor(const Player& p) { return Record(p); }
void SavePlayer(const Player& p) { Save(p); }

bool IsGuildMaster(const Player& p) {
    return !p.guildName.Get().empty() && MasterName(p.guild) == p.entityName();
}

// Name and member list must agree: a clan name without an entry in the copy doesn't count as
// membership.
bool InGuild(const Player& p) {
    return !p.guildName.Get().empty() && GetMemberIndex(p.guild, p.entityName()) != -1;
}

// The NPC must be the player's current target; with no target, or one of another kind, the cast
// gives null and the answer is false.
bool IsGuildManagerNear(const Player& p) {
    const auto* npc = dynamic_cast<const NpcBehaviour*>(p.target());
    return npc && npc->offersGuildManagement && InReach(p, *npc);
}

// Stores only the notice, not the member list. Character changes must be saved before this call,
// or a server that reads the queue could load the old members again. A clan not yet stored gets
// its row but no queue entry.
void BroadcastGuildChanges(const std::string& guildName, const Guild& guild) {
    if (guildName.empty()) return;
    // The row and the queued update go together; the queue carries the stored row's id.
    sql::Transaction tx(Database::Connection());
    if (!Database::GuildExists(guildName)) {
        Database::SaveGuild(guildName, guild.notice);
    } else {
        int32_t id = Database::GetGuildID(guildName);
        Database::SaveGuildNotice(id, guild.notice);
        Database::InsertClanUpdate(id);
    }
    tx.Commit();
}

void TargetGuildSync(Player& p, const Guild& guild) {
    PlayerCalls::Send(p, PlayerComp::Player, "TargetGuildSync", guild);
}

// Empties name and member list and tells the client, but leaves guildRank alone; kick and leave
// set it themselves.
void ClearGuild(Player& p) {
    p.guildName = "";
    p.guild = Guild{};
    TargetGuildSync(p, p.guild);
}

void CmdCreateGuild(Player& p, std::string newGuildName) {
    Guarded(p, [&] {
        OnlyOwnerSync* own = Owner(p);
        // Gold equal to the price is enough and leaves the founder with 0.
        if (!own || p.health() <= 0 || !IsGuildManagerNear(p) || InGuild(p) || own->gold.Get() < CreationPrice) return;
        if (!IsValidGuildName(newGuildName) || Database::GuildExists(newGuildName)) {
            Popup(p, "Guild name invalid!");
            return;
        }
        Guild g;
        g.clanName = newGuildName;
        AddMember(g, p.entityName(), GuildRank::Master);
        // Fee and clan go into a separate record first. The live player stays untouched until the
        // commit, so a failure needs nothing undone in memory.
        CharacterRecord row = Record(p);
        row.gold -= CreationPrice;
        row.guildName = newGuildName;
        row.guildRank = static_cast<int32_t>(GuildRank::Master);
        // Fee, founder and clan row land together; the unique name index turns a
        // race with another server into a refusal that takes nothing.
        try {
            sql::Transaction tx(Database::Connection());
            // The name may have been taken since the first test, so it is tested again inside the
            // transaction; the throw leads to the same refusal as a database error.
            if (Database::GuildExists(newGuildName)) throw std::runtime_error("taken");
            Database::CharacterSave(row, true, p.channel, true);
            Database::SaveGuild(newGuildName, "");
            tx.Commit();
        } catch (const std::exception& e) {
            Log::Warning("guild " + newGuildName + " not created for " + p.entityName() + ": " + e.what());
            Popup(p, "Guild name invalid!");
            return;
        }
        // From here the clan is stored, and the live player follows the row that was saved.
        own->gold = own->gold.Get() - CreationPrice;
        p.guildName = newGuildName;
        p.guildRank = static_cast<int32_t>(GuildRank::Master);
        // The id can be read only after SaveGuild has stored the row. It is set before g is copied
        // to the player, the cache and the client.
        g.GuildID = Database::GetGuildID(newGuildName);
        p.guild = g;
        // Cached here from the start, so that the poll carries its changes to the members.
        ClansManager::Current().ClanList[newGuildName] = g;
        TargetGuildSync(p, g);
        ClanChanged(p);
        Log::Info(p.entityName() + " created guild: " + newGuildName);
    });
}

void CmdGuildInviteTarget(Player& p) {
    Guarded(p, [&] {
        Player* t = dynamic_cast<Player*>(p.target());
        if (!t || !InGuild(p) || InGuild(*t) || !CanInvite(p.guild, p.entityName(), t->entityName())) return;
        // The wait is shared with the clan notice. With a wait of 3, an invitation at time 100
        // blocks both until 103. It is set only after the checks pass, so a refused attempt costs
        // no time.
        if (Time::time() < p.nextRiskyActionTime.Get()) return;
        if (!InReach(p, *t)) return;
        // A player holds one invitation at a time; a newer one replaces it.
        t->guildInviteFrom = p.entityName();
        p.nextRiskyActionTime = Time::time() + p.guildInviteWaitSeconds;
    });
}

void CmdGuildInviteAccept(Player& p) {
    Guarded(p, [&] {
        const std::string from = p.guildInviteFrom.Get();
        // The invitation is used up before the checks, so it can't be accepted twice, and a failed
        // attempt needs a new one.
        p.guildInviteFrom = "";
        Player* inviter = from.empty() ? nullptr : Player::FindOnline(from);
        // The inviter must still be online here and still be allowed to invite, since rank or
        // membership may have changed after the invitation was sent.
        if (InGuild(p) || !inviter || !InGuild(*inviter) || !CanInvite(inviter->guild, from, p.entityName())) return;
        // The inviter's copy may be old: the stored rows decide whether there is room.
        if (Database::GuildMemberCount(inviter->guildName.Get()) >= Capacity) return;
        ClanChanged(p);
        AddMember(inviter->guild, p.entityName(), GuildRank::Member);
        // Only name and rank are set here; the member list reaches the new player when the queued
        // clan is reloaded.
        p.guildName = inviter->guildName.Get();
        p.guildRank = static_cast<int32_t>(GuildRank::Member);
        Save(p);
        BroadcastGuildChanges(inviter->guildName.Get(), inviter->guild);
    });
}

void CmdGuildInviteDecline(Player& p) { p.guildInviteFrom = ""; }

void CmdGuildKick(Player& p, std::string memberName) {
    Guarded(p, [&] {
        if (memberName == p.entityName() || !InGuild(p) || !CanKick(p.guild, p.entityName(), memberName)) return;
        Player* m = Player::FindOnline(memberName);
        // A member online on another map server has a live copy that can't be changed from here,
        // so the kick is refused. One who is offline has just the stored row, which is changed
        // directly further down.
        if (!m && Database::IsCharacterOnline(memberName)) {
            Popup(p, "you_must_on_same_map");
            return;
        }
        RemoveMember(p.guild, memberName);
        ChatRevocations::Tell(ChatRevocations::Kind::Clan, memberName, p.guildName.Get());
        TargetGuildSync(p, p.guild);
        if (!m) {
            Database::KickFromClanIfOffline(memberName);
        } else {
            ClanChanged(*m);
            // Clears the clan before the save, so that the stored row no longer names it.
            ClearGuild(*m);
            m->guildRank = static_cast<int32_t>(GuildRank::Member);
            Save(*m);
        }
        BroadcastGuildChanges(p.guildName.Get(), p.guild);
    });
}

void CmdGuildPromote(Player& p, std::string memberName) {
    Guarded(p, [&] {
        if (memberName == p.entityName() || !InGuild(p) || !CanPromote(p.guild, p.entityName(), memberName)) return;
        Player* m = Player::FindOnline(memberName);
        if (!m) {
            Popup(p, "you_must_on_same_map");
            return;
        }
        // Also updates the live player's guildRank through SetOnlineRank, so the save below writes
        // the new rank.
        PromoteMember(p.guild, memberName);
        ClanChanged(*m);
        Save(*m);
        BroadcastGuildChanges(p.guildName.Get(), p.guild);
    });
}

void CmdGuildDemote(Player& p, std::string memberName) {
    Guarded(p, [&] {
        // Needs no test for the player's own name here, since CanDemote refuses it.
        if (!InGuild(p) || !CanDemote(p.guild, p.entityName(), memberName)) return;
        Player* m = Player::FindOnline(memberName);
        if (!m) {
            Popup(p, "you_must_on_same_map");
            return;
        }
        DemoteMember(p.guild, memberName);
        Save(*m);
        BroadcastGuildChanges(p.guildName.Get(), p.guild);
        ClanChanged(*m);
    });
}

void CmdGuildMakeLeader(Player& p, std::string memberName) {
    Guarded(p, [&] {
        if (memberName == p.entityName() || !InGuild(p)) return;
        // Compares the rank in the clan copy, not the player's guildRank field.
        if (RankIn(p.guild, p.entityName()) != static_cast<int32_t>(GuildRank::Master)) return;
        if (GetMemberIndex(p.guild, memberName) < 0) return;
        Player* m = Player::FindOnline(memberName);
        if (!m) {
            Popup(p, "you_must_on_same_map");
            return;
        }
        ClanChanged(p);
        ClanChanged(*m);
        MakeLeader(p.guild, memberName, p.entityName());
        p.guildRank = static_cast<int32_t>(GuildRank::Member);
        m->guildRank = static_cast<int32_t>(GuildRank::Master);
        // Both rows in one go, so the clan never has two masters or none.
        {
            sql::Transaction tx(Database::Connection());
            Save(*m);
            Save(p);
            tx.Commit();
        }
        BroadcastGuildChanges(p.guildName.Get(), p.guild);
        // The reconnects come last, after the rows are committed and the clan is queued.
        Travel::TargetTeleportTo(*m, kReconnectZone);
        Travel::TargetTeleportTo(p, kReconnectZone);
    });
}

void CmdSetGuildNotice(Player& p, std::string notice) {
    Guarded(p, [&] {
        if (!InGuild(p) || !CanNotify(p.guild, p.entityName())) return;
        // The limit itself is refused, so the longest notice is one unit shorter. Length counts
        // UTF-16 units, so a character outside the basic plane, such as most emoji, counts as two.
        if (static_cast<int32_t>(Text::Utf16Length(notice)) >= NoticeMaxLength) return;
        if (Time::time() < p.nextRiskyActionTime.Get()) return;
        p.guild.notice = notice;
        p.nextRiskyActionTime = Time::time() + NoticeWaitSeconds;
        // No character save is needed, because the notice belongs to the clan row that this call
        // writes.
        BroadcastGuildChanges(p.guildName.Get(), p.guild);
        Log::Info(p.entityName() + " changed guild notice to: " + notice);
    });
}

void CmdLeaveGuild(Player& p) {
    Guarded(p, [&] {
        if (!InGuild(p) || !CanLeave(p.guild, p.entityName())) return;
        // The name is copied because the player's own is emptied before the clan is queued.
        const std::string name = p.guildName.Get();
        RemoveMember(p.guild, p.entityName());
        ChatRevocations::Tell(ChatRevocations::Kind::Clan, p.entityName(), name);
        ClanChanged(p);
        p.guildName = "";
        p.guildRank = static_cast<int32_t>(GuildRank::Member);
        Save(p);
        BroadcastGuildChanges(name, p.guild);
        // Has to follow the broadcast, which stores the notice from p.guild; clearing first would
        // overwrite the clan's notice with that of a blank Guild.
        ClearGuild(p);
    });
}

void CmdTerminateGuild(Player& p) {
    Guarded(p, [&] {
        if (!InGuild(p) || !IsGuildManagerNear(p) || !CanTerminate(p.guild, p.entityName())) return;
        // The copy can be old: the stored member rows decide.
        if (p.guild.members->size() > 1 || Database::GuildMemberCount(p.guildName.Get()) > 1) {
            Popup(p, "must_kick_every_player");
            return;
        }
        const std::string name = p.guildName.Get();
        {
            // Clan and clan bank are removed in one transaction, so neither is left without the
            // other.
            sql::Transaction tx(Database::Connection());
            Database::RemoveGuild(name);
            Database::ClearClanBank(name);
            tx.Commit();
        }
        // The master was the last member: its clan chat goes with the clan.
        ChatRevocations::Tell(ChatRevocations::Kind::Clan, p.entityName(), name);
        ClearGuild(p);
        Travel::TargetTeleportTo(p, kReconnectZone);
    });
}

// Runs on the client and replaces its whole copy, so the server sends the complete clan each time,
// not a difference.
void TargetGuildSyncClient(Player& p, Guild guild) { p.guild = std::move(guild); }

// The strings are the names used on the wire, so they must match those of the senders, as
// "TargetGuildSync" does above. The cape, rename, character return and clan panel registrations
// hang on this call too.
void RegisterGuildCalls() {
    auto cmd = [](const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); };
    cmd("CmdCreateGuild", &CmdCreateGuild);
    cmd("CmdTerminateGuild", &CmdTerminateGuild);
    cmd("CmdGuildInviteTarget", &CmdGuildInviteTarget);
    cmd("CmdGuildInviteAccept", &CmdGuildInviteAccept);
    cmd("CmdGuildInviteDecline", &CmdGuildInviteDecline);
    cmd("CmdGuildKick", &CmdGuildKick);
    cmd("CmdGuildPromote", &CmdGuildPromote);
    cmd("CmdGuildDemote", &CmdGuildDemote);
    cmd("CmdGuildMakeLeader", &CmdGuildMakeLeader);
    cmd("CmdSetGuildNotice", &CmdSetGuildNotice);
    cmd("CmdLeaveGuild", &CmdLeaveGuild);
    cmd("CmdCapeBuy", &CapeShop::CmdCapeBuy);
    cmd("CmdUploadSymbol", &CapeShop::CmdUploadSymbol);
    PlayerCalls::Client(PlayerComp::Player, "TargetGuildSync", &TargetGuildSyncClient);
    GuildRename::RegisterCalls();
    CharacterReturn::RegisterCalls();
    RegisterClanPanels();
}

}  // namespace GuildOps
