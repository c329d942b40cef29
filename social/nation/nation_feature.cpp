// The nation feature's one registration: command bodies, client bodies, hooks and components.
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_states.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "social/nation/king_panels.h"
#include "social/character_return.h"
#include "social/nation/nation.h"

// Adds the component at the first call and returns that same one afterwards, so callers need no
// null check and no setup step. Even a client call that only clears a flag creates it.
PlayerNationState& PlayerNationState::Of(Player& player) {
    PlayerNationState* s = player.GetComponent<PlayerNationState>();
    return s ? *s : player.sceneObject().AddComponent<PlayerNationState>();
}

namespace {

using C = PlayerComp;

void TargetKummandOpen(Player& p) { PlayerNationState::Of(p).kummandRunning = true; }
void TargetKummandClose(Player& p) { PlayerNationState::Of(p).kummandRunning = false; }
void TargetKummandSetKummandKalan(Player& p, int32_t left) { p.kummandLeft = left; }
void TargetSyncNationalPoints(Player& p, std::vector<int64_t> points) {
    // A list too short for both values changes nothing, so the two counters are always replaced
    // together. Entries after the second are ignored.
    if (points.size() < 2) return;
    p.nationalPoint = points[0];
    p.nationalPointMounthly = points[1];
}

std::unique_ptr<Component> MakeOnlinePlayerSave(const nlohmann::json&) { return std::make_unique<OnlinePlayerSave>(); }

}  // namespace

// May be called again, as the test fixture does for each test. An empty function leaves the hook
// as it was, so a call without arguments does not wipe hooks set earlier.
void RegisterNationFeature(std::function<CharacterRecord(const Player&)> recordOf,
                           std::function<std::vector<std::string>()> playerClasses) {
    using namespace Nation;
    Hooks& h = Hooks::Current();
    if (recordOf) h.RecordOf = std::move(recordOf);
    if (playerClasses) h.PlayerClasses = std::move(playerClasses);

    // The two helpers differ only in the component a command is bound to. It has to agree with the
    // scripts flag its sender passes to Ask: false for Player, true for PlayerScripts.
    auto player = [](const char* name, auto body) { PlayerCalls::Command(C::Player, name, body); };
    auto scripts = [](const char* name, auto body) { PlayerCalls::Command(C::PlayerScripts, name, body); };
    player("CmdRequestCandidatesList", &CmdRequestCandidatesList);
    player("CmdVoteFor", &CmdVoteFor);
    player("CmdRequestKingItem", &CmdRequestKingItem);
    player("CmdNameChange", &CmdNameChange);
    player("CmdClassChange", &CmdClassChange);
    player("CmdNationChange", &CmdNationChange);
    player("CmdBuyNationalPoints", &CmdBuyNationalPoints);
    player("CmdSyncNationalPoints", &CmdSyncNationalPoints);
    player("CmdKummandSet", &CmdKummandSet);
    scripts("CmdChangeNationIfActive", &CmdChangeNationIfActive);
    scripts("CmdRequestSyncWarlords", &CmdRequestSyncWarlords);
    // Bound under a name that differs from the function's. The plus turns the lambda into a plain
    // function pointer like the other bodies.
    scripts("CmdRequestSyncRules", +[](Player& p) { RequestSyncRules(p); });
    scripts("CmdSetKingSetting", &CmdSetKingSetting);
    scripts("CmdSendKingGiftToPlayer", &CmdSendKingGiftToPlayer);
    scripts("CmdSpawnKingBoss", &CmdSpawnKingBoss);
    scripts("CmdRequestKingMessages", &CmdRequestKingMessages);
    scripts("CmdAddKingMessageToLogs", &CmdAddKingMessageToLogs);

    // The client's road back to the character selection is the one the clan changes take.
    CharacterReturn::RegisterCalls();
    PlayerCalls::Client(C::Player, "TargetKummandOpen", &TargetKummandOpen);
    PlayerCalls::Client(C::Player, "TargetKummandClose", &TargetKummandClose);
    PlayerCalls::Client(C::Player, "TargetKummandSetKummandKalan", &TargetKummandSetKummandKalan);
    PlayerCalls::Client(C::Player, "TargetSyncNationalPoints", &TargetSyncNationalPoints);
    NationPanels::Register();

    // Lets the player state code reach the hunting countdown. Resetting PlayerStateHooks drops it,
    // so a reset has to come before this registration.
    PlayerStateHooks::Current().KummandDecrase = &KummandDecrase;
    RegisterNationComponents();
}

void RegisterNationComponents() {
    // The check keeps a repeated registration from adding the type twice.
    if (!Scene::IsRegistered("OnlinePlayerSave")) Scene::RegisterComponent("OnlinePlayerSave", &MakeOnlinePlayerSave);
}
