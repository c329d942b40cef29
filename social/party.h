#pragma once
// Parties: up to 8 players of this map server, the leader first. Every member
// holds its own copy of the record; the broadcasts make the copies equal and
// send them to the members' clients. Nothing of a party is stored.
#include <cstdint>
#include <string>

#include "net/game_types.h"

class Player;

namespace PartyOps {

// A fresh party code, 10000 up to and excluding 99999.
int32_t NewPartyCode();

// For every member of the record who is online here: its copy becomes the
// record and its client gets TargetPartySync.
void BroadcastPartyChanges(const Party& party);
void BroadcastParty(Player& p);
// The player's copy becomes empty and its client is told so.
void ClearParty(Player& p);
void TargetPartySync(Player& p, const Party& party);

// Leaves the party; the first remaining member leads; a party of one is cleared.
void PartyLeave(Player& p);
void PartyDismiss(Player& p);
// The destroy step: PartyDismiss for a leader, PartyLeave for a member.
void LeaveOnDestroy(Player& p);

// Invitation by name (from the panels).
void CmdPartyInvite(Player& p, std::string otherName);
// Invitation made by the server for the whispered party code.
void ServerPartyInvite(Player& p, const std::string& otherName);
void CmdPartyInviteAccept(Player& p);
void CmdPartyInviteDecline(Player& p);
void CmdPartyKick(Player& p, int32_t memberIndex);
void CmdMakePartyLeader(Player& p, int32_t memberIndex);
void CmdPartyLeave(Player& p);
void CmdPartyDismiss(Player& p);
void CmdPartySetExperienceShare(Player& p, bool value);
void CmdPartySetGoldShare(Player& p, bool value);
void CmdChangeSeeking(Player& p, bool seeking);
void CmdChangePartyAllow(Player& p, bool allow);

// Swaps the leader with the member at index on the party's copy; the new
// leader gets a fresh code and its chat line.
void MakePartyLeader(Party& party, int32_t index);
// The online member with the highest level, the earliest on a tie.
Player* GetMostBiggerLeveledPlayer(const Party& party);

// The 2 s step: the leader flag, and a target this player no longer observes
// is dropped.
void PartyLeaderDetect(Player& p);

// Client: the local player's copy as received.
void TargetPartySyncClient(Player& p, Party party);

}  // namespace PartyOps
