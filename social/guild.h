#pragma once
// Clans: the rank rules on the Guild record and the server bodies of the clan
// commands. Members and ranks live in the character rows, the clan in its
// guild_info row; a command changes the acting player's copy, saves the rows it
// touched and queues a clan update that every map server's cache reloads.
#include <cstdint>
#include <functional>
#include <string>

#include "net/game_types.h"
#include "server/db/database_characters.h"

class Player;

namespace GuildRules {

constexpr int32_t Capacity = 50;
constexpr int32_t NoticeMaxLength = 30;
constexpr float NoticeWaitSeconds = 5;
constexpr int64_t CreationPrice = 100;
constexpr int32_t NameMaxLength = 16;
constexpr int32_t InviteMinRank = 1;
constexpr int32_t KickMinRank = 1;
constexpr int32_t PromoteMinRank = 2;
constexpr int32_t NotifyMinRank = 1;

int32_t GetMemberIndex(const Guild& g, const std::string& memberName);
std::string MasterName(const Guild& g);
bool IsValidGuildName(const std::string& guildName);
void AddMember(Guild& g, const std::string& name, GuildRank rank);
void RemoveMember(Guild& g, const std::string& name);
bool CanInvite(const Guild& g, const std::string& requester, const std::string& target);
bool CanKick(const Guild& g, const std::string& requester, const std::string& target);
bool CanPromote(const Guild& g, const std::string& requester, const std::string& target);
bool CanDemote(const Guild& g, const std::string& requester, const std::string& target);
bool CanNotify(const Guild& g, const std::string& requester);
bool CanTerminate(const Guild& g, const std::string& requester);
bool CanLeave(const Guild& g, const std::string& requester);
// One rank up (never above Vice) or down (never below Member); the online
// player of that name gets the new rank.
void PromoteMember(Guild& g, const std::string& name);
void DemoteMember(Guild& g, const std::string& name);
// The member becomes Master and the leader Member, in the copy and online.
void MakeLeader(Guild& g, const std::string& name, const std::string& leaderName);

}  // namespace GuildRules

namespace GuildOps {

// The character row of a player as saved (set by the feature's registration).
using RecordFn = std::function<CharacterRecord(const Player&)>;
void SetRecordOf(RecordFn fn);

// The player's row as saved, and its save (throws on failure).
CharacterRecord RecordFor(const Player& p);
void SavePlayer(const Player& p);

bool InGuild(const Player& p);
// The caller has a clan and is its master in the clan record.
bool IsGuildMaster(const Player& p);
bool IsGuildManagerNear(const Player& p);

// Stores the member list's clan (creating its row when missing) and the notice,
// and queues the stored row's update.
void BroadcastGuildChanges(const std::string& guildName, const Guild& guild);
void TargetGuildSync(Player& p, const Guild& guild);
void ClearGuild(Player& p);

void CmdCreateGuild(Player& p, std::string newGuildName);
void CmdTerminateGuild(Player& p);
void CmdGuildInviteTarget(Player& p);
void CmdGuildInviteAccept(Player& p);
void CmdGuildInviteDecline(Player& p);
void CmdGuildKick(Player& p, std::string memberName);
void CmdGuildPromote(Player& p, std::string memberName);
void CmdGuildDemote(Player& p, std::string memberName);
void CmdGuildMakeLeader(Player& p, std::string memberName);
void CmdSetGuildNotice(Player& p, std::string notice);
void CmdLeaveGuild(Player& p);

// Client: the local player's copy as received.
void TargetGuildSyncClient(Player& p, Guild guild);

// Binds the commands and the client call.
void RegisterGuildCalls();

}  // namespace GuildOps
