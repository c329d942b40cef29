/*
 * Carries a party from invitation to its last member leaving. An invitation is only a name in the
 * invitee's partyInviteFrom; accepting it looks the inviter up again and either extends that
 * player's party or founds one. Changes follow one pattern: a command edits the acting player's
 * record, then BroadcastPartyChanges writes it over the copy of each online member. Someone who
 * has been removed is no longer named in the record, so they must be cleared separately. A record
 * that shrinks to one name is cleared, not broadcast.
 */
#include "social/party.h"

#include <cstdlib>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "items/item_services.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "social/player_social.h"
#include "social/whispers.h"

namespace PartyOps {

namespace {

// Leadership is a position, not a stored right: whoever is first in the list leads. A player
// without a party gets false, which also turns them away from the leader-only commands.
bool IsLeader(const Player& p) {
    const auto& m = p.PartyMembers();
    return !m.empty() && m.front() == p.entityName();
}

bool InJail(const Player& p) { return p.scripts && p.scripts->isInJail; }

// A player without a NetworkIdentity counts as zone 0.
int32_t ZoneOf(const Player& p) {
    const NetworkIdentity* id = p.GetComponent<NetworkIdentity>();
    return id ? id->observerZone : 0;
}

// Steps shared by both ways of inviting, up to the end; false when refused.
enum class Way { ByName, ByServer };

// Most refusals are silent; only the allowParty switch and the level gap answer with a chat line.
// A refused attempt returns before the wait is set, so it costs the inviter nothing.
void Invite(Player& p, const std::string& otherName, Way way) {
    if (InJail(p)) return;
    if (otherName == p.entityName()) return;
    Player* other = Player::FindOnline(otherName);
    if (!other) return;
    // An invitation at 10 s with a wait of 3 s blocks until 13 s; at exactly 13 s the next one
    // passes.
    if (Time::time() < p.nextRiskyActionTime.Get()) return;
    if (way == Way::ByName) {
        if (p.inForgottenTemple || other->inForgottenTemple) return;
    } else {
        if (ZoneOf(p) != ZoneOf(*other)) return;
        // The inviter's PvP type decides which group the invitee must share. Without scripts it
        // counts as NOPVP, which adds no condition.
        switch (p.scripts ? p.scripts->pvpType() : PVPTYPE::NOPVP) {
            case PVPTYPE::NATION:
                if (p.nation.Get() != other->nation.Get()) return;
                break;
            case PVPTYPE::CLAN:
                if (p.guildName.Get() != other->guildName.Get()) return;
                break;
            case PVPTYPE::EVERYONE: return;
            default: break;
        }
    }
    if (!PlayerSocial::Of(*other).allowParty) {
        ChatLog(p, 8, "");
        return;
    }
    if (p.InParty() && !p.party.CanInvite(p.entityName())) return;
    if (other->InParty()) return;
    // The gap counts in both directions: levels 25 and 10 pass, 26 and 10 do not. Only the
    // inviter's inBDW lifts the limit.
    if (!p.inBDW && std::abs(p.level.Get() - other->level.Get()) > 15) {
        // Two guildless players have equal, empty guild names, so the empty test keeps them from
        // passing as guild mates.
        bool sameGuild = way == Way::ByName && !p.guildName.Get().empty() && p.guildName.Get() == other->guildName.Get();
        if (!sameGuild) {
            ChatLog(p, 7, "");
            return;
        }
    }
    // Replaces any pending invitation, so only the latest can be accepted.
    other->partyInviteFrom = p.entityName();
    p.nextRiskyActionTime = Time::time() + PlayerSocial::Of(p).partyInviteWaitSeconds;
}

void Guarded(Player& p, const char* what, const std::function<void()>& body) {
    Fault::Guard(p.entityName(), NetSide::sceneName, body);
}

}  // namespace

int32_t NewPartyCode() { return Random::Range(10000, 99999); }

void TargetPartySync(Player& p, const Party& party) {
    PlayerCalls::Send(p, PlayerComp::Player, "TargetPartySync", party);
}

void BroadcastPartyChanges(const Party& party) {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'System.Void Player::BroadcastPartyChanges(Party)' called when server was not active");
        return;
    }
    if (!party.members) return;
    // The caller may pass a member's own record, which the loop assigns to; a separate list of
    // names keeps the iteration independent of that.
    const std::vector<std::string> names = *party.members;
    Fault::Guard(names.empty() ? std::string() : names.front(), NetSide::sceneName, [&] {
        for (const std::string& name : names) {
            Player* m = Player::FindOnline(name);
            // Offline members are skipped here but stay in the record.
            if (!m) continue;
            m->party = party;
            TargetPartySync(*m, party);
        }
    });
}

void BroadcastParty(Player& p) { BroadcastPartyChanges(p.party); }

void ClearParty(Player& p) {
    if (!NetSide::serverActive) {
        Log::Warning("[Server] function 'System.Void Player::ClearParty()' called when server was not active");
        return;
    }
    // The fresh record drops the share switches along with the members.
    p.party = Party{};
    TargetPartySync(p, p.party);
}

// The leaver's own copy serves as the new record, so it is broadcast before being cleared. When A
// leaves A, B, C, the record becomes B, C and B leads, without a new party code.
void PartyLeave(Player& p) {
    Guarded(p, "PartyLeave", [&] {
        if (!p.InParty()) return;
        p.party.RemoveMember(p.entityName());
        if (p.party.Count() > 1) {
            BroadcastPartyChanges(p.party);
        } else if (p.party.Count() == 1) {
            if (Player* last = Player::FindOnline(p.party.members->front())) ClearParty(*last);
        }
        ClearParty(p);
    });
}

// The party is not disbanded: the leader steps out and the next in line takes over.
void PartyDismiss(Player& p) { PartyLeave(p); }

void LeaveOnDestroy(Player& p) {
    if (!p.InParty()) return;
    if (IsLeader(p)) PartyDismiss(p);
    else PartyLeave(p);
}

void CmdPartyInvite(Player& p, std::string otherName) { Invite(p, otherName, Way::ByName); }

void ServerPartyInvite(Player& p, const std::string& otherName) {
    Guarded(p, "ServerPartyInvite", [&] { Invite(p, otherName, Way::ByServer); });
}

// The invitation is used up whether or not the join succeeds; only a jailed player keeps it
// pending.
void CmdPartyInviteAccept(Player& p) {
    if (InJail(p)) return;
    Player* inviter = p.partyInviteFrom.Get().empty() ? nullptr : Player::FindOnline(p.partyInviteFrom.Get());
    if (!p.InParty() && inviter && inviter != &p) {
        p.isMining = false;
        inviter->isMining = false;
        p.lastPartyEnterTime = Time::time();
        if (inviter->InParty()) {
            // Checked again because the inviter may have lost the lead or filled the party since
            // inviting. Seven members still leave room for an eighth.
            if (inviter->party.CanInvite(inviter->entityName()) && inviter->party.Count() <= 7) {
                inviter->party.AddMember(p.entityName());
                BroadcastPartyChanges(inviter->party);
            }
        } else {
            inviter->party = Party{};
            // The inviter must be added first, as the first entry leads.
            inviter->party.AddMember(inviter->entityName());
            inviter->party.AddMember(p.entityName());
            inviter->partyCode = NewPartyCode();
            std::string code = std::to_string(inviter->partyCode);
            Whispers::SendWhisperFromServer(*inviter, "party_code_is " + code, "[Party]");
            Whispers::SendWhisperFromServer(*inviter, "party_code_desc", "[Party]");
            ChatLogOnly(*inviter, "party_code_is " + code);
            BroadcastPartyChanges(inviter->party);
        }
    }
    p.partyInviteFrom = std::string();
}

void CmdPartyInviteDecline(Player& p) { p.partyInviteFrom = std::string(); }

void CmdPartyKick(Player& p, int32_t memberIndex) {
    if (!IsLeader(p)) return;
    // Index 0 is the leader and can't be chosen; with three members, 1 and 2 are valid.
    if (memberIndex < 1 || static_cast<size_t>(memberIndex) >= p.party.Count()) return;
    // Copied because RemoveMember changes the list this name comes from.
    const std::string kicked = (*p.party.members)[static_cast<size_t>(memberIndex)];
    p.party.RemoveMember(kicked);
    if (p.party.Count() > 1) BroadcastPartyChanges(p.party);
    else ClearParty(p);
    // The broadcast no longer reaches the kicked player, so their copy is emptied here.
    if (Player* k = Player::FindOnline(kicked); k && k != &p) ClearParty(*k);
}

// Edits only the record passed in; the caller has to broadcast it. The code goes to the new first
// member, if online.
void MakePartyLeader(Party& party, int32_t index) {
    party.SwapLeader(index);
    if (!party.members || party.members->empty()) return;
    if (Player* leader = Player::FindOnline(party.members->front())) {
        leader->partyCode = NewPartyCode();
        ChatLogOnly(*leader, "party_code_is " + std::to_string(leader->partyCode));
    }
}

void CmdMakePartyLeader(Player& p, int32_t memberIndex) {
    if (!IsLeader(p)) return;
    if (memberIndex < 1 || static_cast<size_t>(memberIndex) >= p.party.Count()) return;
    MakePartyLeader(p.party, memberIndex);
    // The loot turn goes on where it was.
    for (const std::string& name : p.PartyMembers())
        if (Player* m = Player::FindOnline(name)) m->partyVerilen = p.partyVerilen;
    if (p.party.Count() >= 2) BroadcastPartyChanges(p.party);
}

void CmdPartyLeave(Player& p) { PartyLeave(p); }
void CmdPartyDismiss(Player& p) { PartyDismiss(p); }

void CmdPartySetExperienceShare(Player& p, bool value) {
    if (!IsLeader(p)) return;
    p.party.shareExperience = value;
    BroadcastParty(p);
}

void CmdPartySetGoldShare(Player& p, bool value) {
    if (!IsLeader(p)) return;
    p.party.shareGold = value;
    BroadcastParty(p);
}

void CmdChangeSeeking(Player& p, bool seeking) { p.isSeekingParty = seeking; }
void CmdChangePartyAllow(Player& p, bool allow) { PlayerSocial::Of(p).allowParty = allow; }

// Null when the record has no members or none of them is online.
Player* GetMostBiggerLeveledPlayer(const Party& party) {
    Player* best = nullptr;
    if (!party.members) return nullptr;
    for (const std::string& name : *party.members) {
        Player* m = Player::FindOnline(name);
        if (m && (!best || m->level.Get() > best->level.Get())) best = m;
    }
    return best;
}

void PartyLeaderDetect(Player& p) {
    Guarded(p, "PartyLeaderDetect", [&] {
        bool leader = IsLeader(p);
        // Written only on a change, so the repeated check leaves an unchanged flag alone.
        if (p.isPartyLeader.Get() != leader) p.isPartyLeader = leader;
        if (Entity* t = p.target()) {
            // Observes is an optional hook; while it is unset, the target is kept.
            auto& observes = ItemServices::Current().Observes;
            if (observes && !observes(*t, p)) p.SetTarget(nullptr);
        }
    });
}

void TargetPartySyncClient(Player& p, Party party) {
    if (p.isLocalPlayer()) p.party = std::move(party);
}

}  // namespace PartyOps
