/*
 * Connects the social code to the rest of the game by filling call tables and hook objects; the
 * rules themselves live in the functions it points to. RegisterSocialFeature is the entry point
 * and binds the remote calls, the hooks and the scene components. Later, the StartServer hook runs
 * for a player on the server, allows party invitations and starts the timers that look after the
 * party leader, load letters and clan, and renew the web identity.
 */
#include "social/social_feature.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/player_states.h"
#include "items/clan_bank.h"
#include "items/item_services.h"
#include "items/premium_panels.h"
#include "platform/engine/scene.h"
#include "social/clans_manager.h"
#include "social/friend_list.h"
#include "social/guild.h"
#include "social/letter_ui.h"
#include "social/party.h"
#include "social/player_social.h"
#include "social/pm_manager.h"
#include "social/seeking_party.h"
#include "social/web_identity.h"
#include "social/whispers.h"

namespace {

// Per-player timers of this feature on the server.
class SocialServerTimers : public Component {
public:
    // The timers hold a Handle and not a reference, because the player may be gone when one fires;
    // each callback resolves it again and does nothing if that fails.
    void Begin(Player& p) {
        Handle<Player> h(p);
        Repeat(2.0f, 2.0f, [h] { if (Player* x = h.Get()) PartyOps::PartyLeaderDetect(*x); }, "PartyLeaderDetect");
        // With the start data of the login (the client is ready by then).
        After(3.5f, [h] {
            if (Player* x = h.Get()) {
                Whispers::GetLetters(*x);
                ClansManager::Current().LoadClan(*x);
                WebIdentity::SendTo(*x);
            }
        }, "SocialStartData");
        // The first renewal comes one full period after the token sent at 3.5 s, so the two sends
        // do not coincide.
        Repeat(3.5f + WebIdentity::kRefreshSeconds, WebIdentity::kRefreshSeconds,
               [h] { if (Player* x = h.Get()) WebIdentity::SendTo(*x); }, "WebIdentity");
    }
};

void StartServer(Player& p) {
    PlayerSocial& s = PlayerSocial::Of(p);
    s.allowParty = true;
    SocialServerTimers* t = p.GetComponent<SocialServerTimers>();
    // The component is added on first use and reused if the object already carries one.
    if (!t) t = &p.sceneObject().AddComponent<SocialServerTimers>();
    t->Begin(p);
}

void Commands() {
    using namespace PartyOps;
    // The body parameter is generic because the handlers differ in their argument lists. The text
    // is the name under which the command is bound, so renaming a function must leave it alone.
    auto cmd = [](const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); };
    cmd("CmdPartyInvite", &CmdPartyInvite);
    cmd("CmdPartyInviteAccept", &CmdPartyInviteAccept);
    cmd("CmdPartyInviteDecline", &CmdPartyInviteDecline);
    cmd("CmdPartyKick", &CmdPartyKick);
    cmd("CmdMakePartyLeader", &CmdMakePartyLeader);
    cmd("CmdPartyLeave", &CmdPartyLeave);
    cmd("CmdPartyDismiss", &CmdPartyDismiss);
    cmd("CmdPartySetExperienceShare", &CmdPartySetExperienceShare);
    cmd("CmdPartySetGoldShare", &CmdPartySetGoldShare);
    cmd("CmdChangeSeeking", &CmdChangeSeeking);
    cmd("CmdChangePartyAllow", &CmdChangePartyAllow);
    cmd("CmdSendWhisper", &Whispers::CmdSendWhisper);
    cmd("CmdChangeWhisperAllow", &Whispers::CmdChangeWhisperAllow);
    cmd("CmdReportAPM", &Whispers::CmdReportAPM);

    // From here on the handlers run on the client, as answers the server sends to one player.
    PlayerCalls::Client(PlayerComp::Player, "TargetPartySync", &TargetPartySyncClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetPMCame", &Whispers::TargetPMCameClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetCanSendAPM", &Whispers::TargetCanSendAPMClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetSyncLetters", &Whispers::TargetSyncLettersClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetReportaPM", &Whispers::TargetReportaPMClient);
    PlayerCalls::Client(PlayerComp::Player, "TargetReportaPMNotSuccess", &Whispers::TargetReportaPMNotSuccessClient);
    RegisterWebIdentityCalls();
    GuildOps::RegisterGuildCalls();
}

void Hooks() {
    SocialHooks& h = SocialHooks::Current();
    h.PartyLeave = &PartyOps::PartyLeave;
    h.LeaveOnDestroy = &PartyOps::LeaveOnDestroy;
    h.StartServer = &StartServer;
    // The member is removed before the broadcast, so that the party sent out no longer contains
    // the name.
    ItemServices::Current().RemovePartyMemberAndBroadcast = [](Player& of, const std::string& name) {
        of.party.RemoveMember(name);
        PartyOps::BroadcastParty(of);
    };
    // This takes the value assigned just above, so it has to stay after that assignment; combat
    // and loot code then share one removal routine.
    CombatHooks::Current().RemovePartyMember = ItemServices::Current().RemovePartyMemberAndBroadcast;
    PlayerStateHooks::Current().LastPartyEnterTime = [](Player& p) { return p.lastPartyEnterTime; };
    ClanBankHooks::Current().MasterName = &GuildRules::MasterName;
    MallWebHooks::Current().Post = &WebApi::Post;
}

}  // namespace

void RegisterSocialFeature(std::function<CharacterRecord(const Player&)> recordOf) {
    GuildOps::SetRecordOf(std::move(recordOf));
    Commands();
    Hooks();
    RegisterPMComponents();
    // The check allows registration to run more than once in a process, as it does when each test
    // sets up its scene.
    if (!Scene::IsRegistered("SeekingParty")) Scene::RegisterComponent<SeekingParty>("SeekingParty");
    RegisterLetterUIComponents();
    RegisterFriendListComponents();
}
