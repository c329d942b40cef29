// The client bodies of the calls of the player core and its companion, and the companion's
// core commands, bound through the one binder.
#include <cmath>

#include "entities/command_skill_effects.h"
#include "entities/command_skills.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_scripts_client.h"
#include "entities/player_skill_use.h"
#include "foundation/popup_manager.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/nav/navmesh.h"
#include "platform/presentation/animator.h"

// One state for the whole client process, created on first use. The client bodies below write what
// they received into it, whether or not a hook is set to show it.
PlayerClientState& PlayerClientState::Current() {
    static PlayerClientState s;
    return s;
}
// Assigns over the same object instead of replacing it, so references obtained earlier stay valid
// and see the reset values.
void PlayerClientState::ResetForTests() { Current() = PlayerClientState(); }

// The hooks may be empty, which is why the bodies below test each one before calling it.
PlayerClientHooks& PlayerClientHooks::Current() {
    static PlayerClientHooks h;
    return h;
}
void PlayerClientHooks::ResetForTests() { Current() = PlayerClientHooks(); }

namespace {

using C = PlayerComp;
PlayerClientState& State() { return PlayerClientState::Current(); }
PlayerClientHooks& Hooks() { return PlayerClientHooks::Current(); }

// The companion of the object; a call can arrive before the companion's start linked it.
PlayerScripts* ScriptsOf(Player& p) { return p.scripts ? p.scripts : p.GetComponent<PlayerScripts>(); }

// Client bodies report their faults in the common form and the client goes on.
template <class Body> void Guarded(Player& p, Body&& body) { Fault::Guard(p.entityName(), Scene::activeSceneName(), body); }

// --- player core ---

void TargetSetCooldownSkill(Player& p, int32_t skillIndex, float cooldown) {
    // Writes the cooldown to three places: the client state for whatever index arrives, the
    // player's skill entry if the index exists, and the hook last, so it already sees the new end
    // time.
    Guarded(p, [&] {
        State().skillCooldowns[skillIndex] = cooldown;
        // The index comes from the server and the local skill list may be shorter or not filled
        // yet, so the range is checked before indexing. The end time uses the local clock: 5
        // seconds received at 100 ends at 105.
        if (skillIndex >= 0 && static_cast<size_t>(skillIndex) < p.skills.size())
            p.skills[static_cast<size_t>(skillIndex)].cooldownEnd = Time::timeAsDouble() + cooldown;
        if (Hooks().SetSkillCooldown) Hooks().SetSkillCooldown(p, skillIndex, cooldown);
    });
}

void TargetCooldownSetWhenPressed(Player& p, int32_t skillIndex) {
    ++State().cooldownPresses[skillIndex];
    if (Hooks().CooldownSetWhenPressed) Hooks().CooldownSetWhenPressed(p, skillIndex);
}

void TargetSyncSkillTreeToClient(Player& p, std::vector<int32_t> tree) {
    Guarded(p, [&] { p.SkillTree = std::move(tree); });
}

void TargetUpdateAttributes(Player&, std::vector<uint8_t> a) { State().attributes = std::move(a); }

// Stores server time minus local time, so adding it to the local clock gives the server's. A
// server time of 130 received at local 30 stores 100; the time the message spent travelling stays
// in the difference.
void TargetSyncTime(Player& p, float serverTime) { p.serverAndClientTimeDiff = serverTime - Time::time(); }

// The prepared mark is set outside the guard, so it holds even when a step inside fails.
void TargetPrepareClient(Player& p) {
    State().prepared = true;
    Guarded(p, [&] {
        // The stat and class tables of the map the client has loaded, for its own abilities.
        ItemStatSource::UseSceneTables();
        // Both the tables and the passive skills must be in place before SetAbility, which runs
        // last to compute from them.
        PlayerSkillUse::ResetPassiveSkills(p);
        p.SetAbility();
    });
}

void TargetDisconnectDueToAFK(Player&) {
    // Recorded before the hook, because the hook may end the client.
    State().disconnectedForAfk = true;
    if (Hooks().DisconnectAndQuit) Hooks().DisconnectAndQuit();
}

// --- companion ---

void TargetShowPopupMessage(Player&, std::string key) {
    State().popups.push_back(key);
    if (Hooks().ShowPopup) {
        Hooks().ShowPopup(key);
    } else if (!Scene::FindComponents<PopupManager>(true).empty()) {
        if (PopupManager* m = PopupManager::Instance()) m->ShowPopup(key);
    } else {
        Log::Info("popup: " + key);
    }
}

// Replaces the whole table in the shared EntitySettings, not a copy for this player, so other code
// reading the level table in this process sees the new one at once.
void TargetSyncLevelExps(Player&, std::vector<int64_t> exps) { EntitySettings::Current().ExpForLevel = std::move(exps); }

// A call for an object without a companion is dropped silently, here and in the other bodies that
// go through ScriptsOf.
void TargetSetAutoclickDetector(Player& p, bool on) {
    if (auto* s = ScriptsOf(p)) s->isMacroDetectorActive = on;
}

void TargetSyncGlobalChatActive(Player& p, bool on) {
    if (auto* s = ScriptsOf(p)) s->isNewGlobalChatActive = on;
}

void TargetChangeWeather(Player&, int32_t weather) {
    State().weather = weather;
    if (Hooks().SetWeather) Hooks().SetWeather(weather);
}

// Looks on the player's own object first and then among its children; the result may be null, so
// callers test it.
Animator* AnimatorOf(Player& p) {
    if (Animator* a = p.GetComponent<Animator>()) return a;
    return p.GetComponentInChildren<Animator>();
}

// Ends an emote: clears the flag and returns the animator parameter to 0, the value that stands
// for no emote.
void ResetEmote(Player& p) {
    if (auto* s = ScriptsOf(p)) s->EmoteNow = false;
    if (Animator* a = AnimatorOf(p)) a->SetInteger("GREETINGS", 0);
}

// The index arrives already raised by one from CmdShowEmote. It is used both as the parameter
// value and as the suffix of the state name, so index 3 sets GREETINGS to 3 and reads the length
// of Greetings3.
void RpcShowEmoteClient(Player& p, int32_t index) {
    PlayerScripts* s = ScriptsOf(p);
    if (!s) return;
    s->EmoteNow = true;
    Animator* a = AnimatorOf(p);
    if (a) a->SetInteger("GREETINGS", index);
    // Without an animator the length is 0, so the emote flag is cleared by a timer with no delay.
    float length = a ? a->StateLength("Greetings" + std::to_string(index)) : 0.0f;
    // Drops the timer of an emote still playing. Left running, it would cut the new one short: a 5
    // second emote followed by another at 2 seconds would end the second after only 3.
    s->Cancel("ResetEmote");
    Player* who = &p;
    s->After(length, [who] { ResetEmote(*who); }, "ResetEmote");
}

// The effect code works on the companion rather than the player, so these bodies only look it up
// and pass the call on.
void TargetMarkThePlayer(Player& p) {
    if (auto* s = ScriptsOf(p)) CommandSkillEffects::TargetMarkThePlayer(*s);
}
void TargetMarkThePlayerSelection(Player& p) {
    if (auto* s = ScriptsOf(p)) CommandSkillEffects::TargetMarkThePlayerSelection(*s);
}
void TargetConfuseSkills(Player& p) {
    if (auto* s = ScriptsOf(p)) CommandSkillEffects::TargetConfuseSkills(*s);
}
// Needs no companion, so unlike its neighbours it acts even before one is attached.
void TargetBlindSkill(Player&, bool blind) { CommandSkillEffects::TargetBlindSkill(blind); }
// Adds the client's active scene name, which the server does not send with the point.
void TargetCanTeleportTo(Player& p, Vector3 point) {
    if (auto* s = ScriptsOf(p)) CommandSkillEffects::TargetCanTeleportTo(*s, point, Scene::activeSceneName());
}
void RpcShowCustomEffect(Player& p, std::string effect, Vector3 start, Vector3 target, float speed,
                         std::vector<std::string> extra) {
    if (auto* s = ScriptsOf(p)) CommandSkillEffects::RpcShowCustomEffect(*s, effect, start, target, speed, extra);
}

// --- companion commands (server) ---

void CmdSyncRotation(Player& p, Vector3 euler) {
    // A rotation that is not a number would poison the object's transform.
    if (!std::isfinite(euler.x) || !std::isfinite(euler.y) || !std::isfinite(euler.z)) return;
    if (auto* s = ScriptsOf(p)) s->CmdSyncRotation(euler);
}

// The flash teleport: only a flash the server offered, to the point it kept (the reported
// point was taken only near the offered one).
void CmdTeleportMageFlash(Player& p) {
    PlayerScripts* s = ScriptsOf(p);
    // Taking the offer uses it up, so a repeated command stops here, and the offer is spent even
    // when no teleport hook is set.
    if (!s || !s->TakeMageFlash()) return;
    if (auto& teleport = CommandSkillHooks::Current().TeleportPlayer) teleport(p, s->MageFlashTempLocation);
}

// The flash teleport's road on the caster's client: the navigation queries and the two commands.
void FillFlashTeleportHooks() {
    CommandSkillEffectHooks& h = CommandSkillEffectHooks::Current();
    if (!h.SamplePosition)
        h.SamplePosition = [](Vector3 q, float within) -> std::optional<Vector3> {
            NavMeshHit hit;
            // An empty result means no navigable point lies within the given distance of the
            // wanted one.
            if (!NavMesh::SamplePosition(q, hit, within, 1)) return std::nullopt;
            return hit.position;
        };
    if (!h.CanReachPosition)
        h.CanReachPosition = [](Player& p, Vector3 q) {
            NavMeshPath path;
            // A path can be found that leads only part of the way, so the status must be complete
            // as well for the point to count as reachable.
            return NavMesh::CalculatePath(p.transform().position(), q, NavMesh::AllAreas, path) &&
                   path.status == NavMeshPathStatus::PathComplete;
        };
    if (!h.SendFlashTeleport)
        h.SendFlashTeleport = [](Player& p, Vector3 q) {
            // The point goes first, because the teleport command carries none and uses the one the
            // server holds at that moment. In the reverse order the player would land on the
            // earlier point and the sync would come too late.
            PlayerCalls::SendCommand(p, C::PlayerScripts, "CmdMTFSync", q);
            PlayerCalls::SendCommand(p, C::PlayerScripts, "CmdTeleportMageFlash");
        };
}

}  // namespace

// Binds call names to their bodies, so it must run before these calls can be handled. The names
// have to match the strings that the senders use letter for letter; changing one side alone breaks
// the call. Client entries are the bodies run on a player's client, Command entries those run on
// the server.
void RegisterPlayerScriptsCalls() {
    PlayerCalls::Client(C::Player, "TargetSetCooldownSkill", &TargetSetCooldownSkill);
    PlayerCalls::Client(C::Player, "TargetCooldownSetWhenPressed", &TargetCooldownSetWhenPressed);
    PlayerCalls::Client(C::Player, "TargetSyncSkillTreeToClient", &TargetSyncSkillTreeToClient);
    PlayerCalls::Client(C::Player, "TargetUpdateAttributes", &TargetUpdateAttributes);
    PlayerCalls::Client(C::Player, "TargetSyncTime", &TargetSyncTime);
    PlayerCalls::Client(C::Player, "TargetPrepareClient", &TargetPrepareClient);
    PlayerCalls::Client(C::Player, "TargetDisconnectDueToAFK", &TargetDisconnectDueToAFK);

    PlayerCalls::Client(C::PlayerScripts, "TargetShowPopupMessage", &TargetShowPopupMessage);
    PlayerCalls::Client(C::PlayerScripts, "TargetSyncLevelExps", &TargetSyncLevelExps);
    PlayerCalls::Client(C::PlayerScripts, "TargetSetAutoclickDetector", &TargetSetAutoclickDetector);
    PlayerCalls::Client(C::PlayerScripts, "TargetSyncGlobalChatActive", &TargetSyncGlobalChatActive);
    PlayerCalls::Client(C::PlayerScripts, "TargetChangeWeather", &TargetChangeWeather);
    PlayerCalls::Client(C::PlayerScripts, "RpcShowEmoteClient", &RpcShowEmoteClient);
    PlayerCalls::Client(C::PlayerScripts, "TargetMarkThePlayer", &TargetMarkThePlayer);
    PlayerCalls::Client(C::PlayerScripts, "TargetMarkThePlayerSelection", &TargetMarkThePlayerSelection);
    PlayerCalls::Client(C::PlayerScripts, "TargetConfuseSkills", &TargetConfuseSkills);
    PlayerCalls::Client(C::PlayerScripts, "TargetBlindSkill", &TargetBlindSkill);
    PlayerCalls::Client(C::PlayerScripts, "TargetCanTeleportTo", &TargetCanTeleportTo);
    PlayerCalls::Client(C::PlayerScripts, "RpcShowCustomEffect", &RpcShowCustomEffect);

    // The commands bound through a lambda only find the companion and forward to its method, where
    // the rules are checked, such as the premium test for this one.
    PlayerCalls::Command(C::PlayerScripts, "CmdChangeExpEarnStatus",
                         +[](Player& p, bool earn) { if (auto* s = ScriptsOf(p)) s->CmdChangeExpEarnStatus(earn); });
    PlayerCalls::Command(C::PlayerScripts, "CmdShowEmote",
                         +[](Player& p, int32_t index) { if (auto* s = ScriptsOf(p)) s->CmdShowEmote(index); });
    PlayerCalls::Command(C::PlayerScripts, "CmdSyncLevelExpsRequest",
                         +[](Player& p) { if (auto* s = ScriptsOf(p)) s->CmdSyncLevelExpsRequest(); });
    // Bound to the free function above and not straight to the companion's method, so the check
    // for finite angles runs first.
    PlayerCalls::Command(C::PlayerScripts, "CmdSyncRotation", &CmdSyncRotation);
    PlayerCalls::Command(C::PlayerScripts, "CmdMTFSync",
                         +[](Player& p, Vector3 q) { if (auto* s = ScriptsOf(p)) s->CmdMTFSync(q); });
    PlayerCalls::Command(C::PlayerScripts, "CmdTeleportMageFlash", &CmdTeleportMageFlash);
    // Done with the registration so that the default navigation queries and senders are in place
    // as soon as the calls are bound.
    FillFlashTeleportHooks();
}
