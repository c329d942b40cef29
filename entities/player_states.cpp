/*
 * Works out a player's next state on the server: UpdateServer reads the stored state from
 * fastSync, runs the handler for it and returns the state to enter, without storing it itself.
 * Many commands do not act at once but leave a named request in cmdEvents, which a handler later
 * takes out with Consume, so the order of tests inside a handler decides which request wins. A
 * skill travels as an index in fastSync->currentSkill with nextSkill queued behind it: IDLE or
 * MOVING checks it and starts the cast, and CASTING applies it and hands over to the queued one.
 * Objects must be obtained through Of, which binds the player the other methods depend on.
 */
#include "entities/player_states.h"

#include <cmath>
#include <stdexcept>

#include "entities/area_aim.h"
#include "entities/command_skills.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_death.h"
#include "entities/player_scripts.h"
#include "entities/player_skill_use.h"
#include "entities/skill_effects.h"
#include "entities/scriptable_skill.h"
#include "net/fixed_call_ids.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

// Takes the height difference off the straight-line distance. At equal heights this is the ground
// distance; an offset of 3 across and 4 up gives 5 - 4 = 1, so results over slopes come out
// smaller than the ground distance.
float PlayerMover::VerticalDistance(Vector3 a, Vector3 b) {
    return Vector3::Distance(a, b) - std::fabs(a.y - b.y);
}

// One shared table, built on first use. Its entries may be empty, so callers here test a hook
// before calling it and carry on without it when it is not set.
PlayerStateHooks& PlayerStateHooks::Current() {
    static PlayerStateHooks hooks;
    return hooks;
}

// Assigns over the existing object instead of replacing it, so references taken earlier from
// Current() stay valid and see the cleared hooks.
void PlayerStateHooks::ResetForTests() { Current() = PlayerStateHooks(); }

// The position in the array is the state number, so 2 gives CASTING. The range test keeps values
// such as -1 or 12 from reading outside the array; a new state needs both a new entry and a higher
// limit.
const char* StateName(int32_t state) {
    static const char* names[] = {"IDLE",    "MOVING", "CASTING", "TRADING", "DEAD",       "PAZAR",
                                  "MINING",  "SIT",    "SITTING", "STENDUP", "GREETINGS1", "GREETINGS2"};
    return state >= 0 && state < 12 ? names[state] : "";
}

// Adds the component on demand when the player has none yet. The back pointer is written on every
// call, because player() throws without it and nearly every other method goes through player().
PlayerStates& PlayerStates::Of(Player& player) {
    PlayerStates* s = player.statesCache.Get(player);
    if (!s) s = &player.sceneObject().AddComponent<PlayerStates>();
    s->player_ = &player;
    return *s;
}

Player& PlayerStates::player() const {
    if (!player_) throw std::logic_error("PlayerStates without a player");
    return *player_;
}

// The result can be null, and callers here check it before use; without a mover, walk orders are
// skipped.
PlayerMover* PlayerStates::mover() const { return mover_.Get(*this); }

bool PlayerStates::everyThingSetted() const { return player().everyThingSetted; }

namespace {

float Now() { return Time::time(); }

// A missing row throws rather than returning null. Inside a handler wrapped by Guarded that turns
// into the handler's fallback state, while in IDLE the exception leaves the handler.
const SkillProperty& TableRow(const Skill& s) {
    const SkillProperty* row = EntitySettings::Current().Skill(s.name());
    if (!row) throw std::out_of_range("no skill table row for " + s.name());
    return *row;
}

void ChatLog(Player& p, int32_t kind, const std::string& text) {
    if (EntityHooks::Current().ChatTargetAddLog) EntityHooks::Current().ChatTargetAddLog(p, kind, text, "");
}

bool SameVector(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }

}  // namespace

bool PlayerStates::ActiveServer(const char* method) const {
    if (NetSide::serverActive) return true;
    Log::Warning(std::string("[Server] function 'StateEnum Player::") + method + "()' called when server was not active");
    return false;
}

// Runs a handler body so that a fault ends in a known state. The result starts as onFault and is
// overwritten only when the body returns normally; changes the body made before the fault are not
// undone.
template <class Body> StateEnum PlayerStates::Guarded(StateEnum onFault, Body&& body) {
    StateEnum result = onFault;
    Fault::Guard(player().entityName(), NetSide::sceneName, [&] { result = body(); });
    return result;
}

// --- predicates ---

bool PlayerStates::EventDied() const { return player().health() == 0 && everyThingSetted(); }
bool PlayerStates::EventTargetDisappeared() const { return player().target() == nullptr; }
// No target gives false here, so a lost target and a dead one stay separate cases.
bool PlayerStates::EventTargetDied() const {
    Entity* t = player().target();
    return t && t->health() == 0;
}
// True only when currentSkill is a usable index into skills: with 5 skills, 0 to 4 pass and -1,
// meaning no request, fails. Code that indexes skills relies on this test having passed first,
// since it also covers a missing fastSync.
bool PlayerStates::EventSkillRequest() const {
    const Player& p = player();
    int32_t i = p.fastSync ? p.fastSync->currentSkill.Get() : -1;
    return i >= 0 && static_cast<size_t>(i) < p.skills.size();
}
// The request test must come first, as the short circuit is what keeps a negative index from
// reaching skills. StartCast sets the end time that this measures against.
bool PlayerStates::EventSkillDamageFinished() const {
    return EventSkillRequest() &&
           player().skills[static_cast<size_t>(player().fastSync->currentSkill.Get())].DamageTimeRemaining() == 0;
}
bool PlayerStates::EventSkillFinished() const {
    return EventSkillRequest() &&
           player().skills[static_cast<size_t>(player().fastSync->currentSkill.Get())].CastTimeRemaining() == 0;
}
// Start and end compare the stored state with the actual movement, so each holds only while the
// two disagree and goes quiet once the returned state has been stored.
bool PlayerStates::EventMoveStart() const { return player().state() != StateEnum::MOVING && player().IsMoving(); }
bool PlayerStates::EventMoveEnd() const { return player().state() == StateEnum::MOVING && !player().IsMoving(); }
// Testing a request also removes it, so each one is acted on once. Erasing by key drops equal
// entries together, which makes repeated presses between two steps count as a single one. Call it
// only where the request may really be used up.
bool PlayerStates::Consume(const char* request) {
    auto& events = player().cmdEvents;
    return !events.empty() && events.erase(request) > 0;
}

// The 0.3 margin lets a player who has stopped just short of the destination count as arrived.
bool PlayerStates::isMovingOnServer() const {
    PlayerMover* m = mover();
    return m && PlayerMover::VerticalDistance(player().position(), m->myDestination) > 0.3f;
}

// A wider test than IsMoving alone: a destination that differs from the current position already
// counts, even before the player has started to move. The greeting states use it to break off
// early.
bool PlayerStates::IsMovingLocal() const {
    PlayerMover* m = mover();
    return player().IsMoving() || EventMoveStart() || (m && m->isMoving) ||
           (m && !SameVector(m->myDestination, player().position()));
}

// --- shared sub-steps ---

void PlayerStates::ResetSkillRequest() {
    Player& p = player();
    // Both indexes are cleared together. If nextSkill survived, the end of a later cast would move
    // it into currentSkill and start a skill that had been dropped.
    p.nextSkill = -1;
    if (p.fastSync) p.fastSync->currentSkill = -1;
}

// Runs the death handling and returns the state to enter; the caller still has to return it, as
// nothing here stores it.
StateEnum PlayerStates::Die() {
    PlayerDeath::OnDeath(player());
    ResetSkillRequest();
    return StateEnum::DEAD;
}

// Requires EventSkillRequest to have passed, because the index is used unchecked. With the clock
// at 100, a DamageTime of 0.4 and a CastTime of 1.0, the effect falls due at 100.4 and the cast
// ends at 101.0.
StateEnum PlayerStates::StartCast(bool fromIdle) {
    Player& p = player();
    size_t index = static_cast<size_t>(p.fastSync->currentSkill.Get());
    Skill s = p.skills[index];
    // Looked up before anything is changed, so a missing row throws while movement, flags and
    // timers are still as they were.
    const SkillProperty& row = TableRow(s);
    if (!s.data().CanWalk) StopCharacterMoving();
    // Re-arms the one-time effect; UpdateServer_CASTING sets this flag when it applies the skill
    // and will not apply it again until the next cast starts.
    vurdu = false;
    double now = static_cast<double>(Now());
    s.damageTimeEnd = now + static_cast<double>(row.DamageTime);
    s.castTimeEnd = now + static_cast<double>(row.CastTime);
    // s is a copy, so the new end times must be written back or the casting handler would read the
    // old ones.
    p.skills[index] = s;
    CastingFromIdle = fromIdle;
    return StateEnum::CASTING;
}

// Coordinates are sent as whole tenths, cut towards zero: 12.37 becomes 123, which is 12.3. The
// stopping distance loses its fraction and wraps above 255, so 5.7 is sent as 5 and 260 as 4.
void PlayerStates::WalkOrder(NetworkConnection* conn, Vector3 d, float stoppingDistance) {
    PlayerMover* m = mover();
    if (!m) return;
    // The stopping distance travels as the low byte of its integer value.
    auto stop = static_cast<uint8_t>(static_cast<int32_t>(stoppingDistance) & 0xFF);
    m->TargetGoToDestination(conn, static_cast<int32_t>(d.x * 10.0f), static_cast<int32_t>(d.y * 10.0f),
                             static_cast<int32_t>(d.z * 10.0f), stop);
}

void PlayerStates::WalkOrderToObservers(Vector3 destination, float stoppingDistance) {
    NetworkIdentity* id = player().GetComponent<NetworkIdentity>();
    // Without a server identity there is no observer list to walk, so a single order goes out with
    // a null connection.
    if (!id || !id->isServer()) {
        WalkOrder(nullptr, destination, stoppingDistance);
        return;
    }
    // The walk order is addressed to one connection at a time, so it is repeated for each
    // observer; an empty list sends nothing.
    for (const auto& [cid, conn] : id->observers()) WalkOrder(conn, destination, stoppingDistance);
}

// Moves the given destination, not the player's own position, 0.1 units towards the target. From
// (0,0,0) with the target at (10,0,0) the result is (0.1,0,0).
Vector3 PlayerStates::StepTowardsTarget(Vector3 destination) const {
    Entity* t = player().target();
    if (!t) return destination;
    Vector3 to = t->position();
    Vector3 d = to - destination;
    float sq = d.sqrMagnitude();
    // Within 0.1 units (squared 0.01) the target's own position is returned. This avoids
    // overshooting it and also keeps a zero length out of the division below.
    if (sq == 0.0f || sq <= 0.01f) return to;
    return destination + d / std::sqrt(sq) * 0.1f;
}

// Decides whether the player must walk closer although the skill is already in range: only for a
// monster with YakindanVurulsun set and more than 5 units away. With no target the cast yields
// null and the answer is false.
bool PlayerStates::ApproachRule() const {
    auto* m = dynamic_cast<Monster*>(player().target());
    return m && m->YakindanVurulsun && Vector3::Distance(player().position(), m->position()) > 5.0f;
}

// Lets an OnlyUseOwn skill start out of range when the target is a player of another nation, or
// when kummand is set. Other skills are refused whatever the target is.
bool PlayerStates::CanCastAnywayWhenFar(const Skill& s) const {
    if (!s.data().OnlyUseOwn) return false;
    auto* tp = dynamic_cast<Player*>(player().target());
    return (tp && tp->nation.Get() != player().nation.Get()) || player().kummand.Get();
}

// Stops the player by ordering a walk to the spot already occupied. The server's destination is
// set to the same point, otherwise isMovingOnServer would go on reporting a trip to the old one.
void PlayerStates::StopCharacterMoving() {
    Player& p = player();
    Vector3 here = p.position();
    WalkOrder(p.connectionToClient(), here, 5.0f);
    if (PlayerMover* m = mover()) m->myDestination = here;
}

// --- the step ---

StateEnum PlayerStates::UpdateServer() {
    if (!ActiveServer("UpdateServer")) return StateEnum::IDLE;
    if (kummandDecrase) {
        // Runs in every state, before the state's own handler. The hook fires once the sum passes
        // 1 second and the surplus is dropped: with steps of 0.4 it fires on the third, at 1.2,
        // and counting restarts from 0.
        kummandCount += Time::deltaTime();
        if (kummandCount > 1.0f) {
            kummandCount = 0;
            if (PlayerStateHooks::Current().KummandDecrase) PlayerStateHooks::Current().KummandDecrase(player());
        }
    }
    int32_t state = player().fastSync ? player().fastSync->state.Get() : 0;
    switch (static_cast<StateEnum>(state)) {
        case StateEnum::IDLE: return UpdateServer_IDLE();
        case StateEnum::MOVING: return UpdateServer_MOVING();
        case StateEnum::CASTING: return UpdateServer_CASTING();
        case StateEnum::TRADING: return UpdateServer_TRADING();
        case StateEnum::DEAD: return UpdateServer_DEAD();
        case StateEnum::PAZAR: return UpdateServer_PAZAR();
        case StateEnum::MINING: return UpdateServer_MINING();
        case StateEnum::SIT: return UpdateServer_SIT();
        case StateEnum::SITTING: return UpdateServer_SITTING();
        case StateEnum::STENDUP: return UpdateServer_SITENDUP();
        case StateEnum::GREETINGS1: return UpdateServer_GREETINGS1();
        case StateEnum::GREETINGS2: return UpdateServer_GREETINGS2();
    }
    // Reached only when the stored number matches none of the cases; returning IDLE brings the
    // player back to a state that has a handler.
    Log::Error("invalid state:" + std::to_string(state));
    return StateEnum::IDLE;
}

// IDLE catches nothing: a fault keeps the stored state for this frame.
StateEnum PlayerStates::UpdateServer_IDLE() {
    if (!ActiveServer("UpdateServer_IDLE")) return StateEnum::IDLE;
    Player& p = player();
    auto& hooks = PlayerStateHooks::Current();
    float now = Now();
    // Tested before death, so a sit request wins within this step and a dead player is then caught
    // by the SIT handler. The 8 seconds are how long SIT lasts before it turns into SITTING.
    if (Consume("SIT")) {
        sitTimeEnd = static_cast<double>(now) + 8.0;
        return StateEnum::SIT;
    }
    if (EventDied()) {
        Die();
        // Host mode: this process also runs the owner's client.
        if (NetSide::clientActive) {
            if (hooks.CmdPazarKapat) hooks.CmdPazarKapat(p);
            CmdStopMine();
        }
        return StateEnum::DEAD;
    }
    if (EventMoveStart()) return StateEnum::MOVING;
    // Unlike the requests in cmdEvents, pazar and isMining are lasting flags: testing them does
    // not clear them, and the player stays in the matching state until something else does.
    if (pazar) return StateEnum::PAZAR;
    if (p.isMining.Get()) return StateEnum::MINING;
    if (Consume("CancelAction")) {
        // CancelAction() has already cleared the target by itself; this flag carries the choice
        // made by CmdPressedJoystick.
        if (clearTargetWhenJoystickPressed) p.SetTarget(nullptr);
        return StateEnum::IDLE;
    }
    if (hooks.EventTradeStarted && hooks.EventTradeStarted(p)) {
        ResetSkillRequest();
        // If no partner is found the target becomes null, and the next TRADING step then ends the
        // trade through its cleanup.
        p.SetTarget(hooks.FindPlayerFromTradeInvitation ? hooks.FindPlayerFromTradeInvitation(p) : nullptr);
        return StateEnum::TRADING;
    }
    if (Consume("NavigateDestination")) {
        ResetSkillRequest();
        return StateEnum::MOVING;
    }
    if (!EventSkillRequest()) {
        // Discards a respawn press made while alive. Left in the set, it would revive the player
        // at once on the next death.
        Consume("Respawn");
        return StateEnum::IDLE;
    }
    // The request is kept, not reset, so the skill can still start once the block runs out.
    if (CharacterSkillsBlocked) return StateEnum::IDLE;

    const Skill s = p.skills[static_cast<size_t>(p.fastSync->currentSkill.Get())];
    const ScriptableSkill& def = s.data();
    auto* command = dynamic_cast<const CommandSkill*>(&def);
    bool area = dynamic_cast<const AreaDamageSkill*>(&def) || dynamic_cast<const AreaBuffSkill*>(&def);
    // Area skills pass without a target check. Command skills use their own pair of checks, and
    // the rest must pass both the self and the target check.
    bool pass = area || (command ? p.CanCastCommandSkill(*command) && p.CanRangeCommandSkill(*command)
                                 : p.CastCheckSelf(s, true) && p.CastCheckTarget(s));
    if (!pass) {
        ResetSkillRequest();
        return StateEnum::IDLE;
    }
    Vector3 destination;
    // CastCheckDistance stands on the left so that it is called for command skills too and can
    // fill destination. A command skill then counts as in range whatever the distance says.
    bool inRange = p.CastCheckDistance(s, destination) || command;
    float castRange = TableRow(s).CastRange;
    // The skill stays requested while the player walks in. MOVING repeats this test and starts the
    // cast once the monster is within 5 units.
    if (inRange && ApproachRule()) {
        WalkOrderToObservers(destination, castRange);
        if (PlayerMover* m = mover()) m->myDestination = destination;
        // These three fields record the order just given. MOVING compares them with the current
        // goal to decide whether a new walk order is due.
        TempCastGoSayac = 0;
        TempStoppingDistance = 2;
        TempAgentDestination = destination;
        return StateEnum::MOVING;
    }
    // Holds back a new cast for the short time after a cancelled one. The request stays pending,
    // so the cast starts by itself when the time has passed.
    if (inRange && static_cast<double>(now) < CanAttackTimeEnd) return StateEnum::IDLE;
    if (inRange) return StartCast(true);
    // Out of range but allowed to follow: the request is kept, and MOVING checks the distance
    // again on later steps.
    if (!def.DontFollowIfFar) {
        WalkOrder(p.connectionToClient(), StepTowardsTarget(destination), castRange);
        return StateEnum::MOVING;
    }
    if (CanCastAnywayWhenFar(s)) return StartCast(true);
    ResetSkillRequest();
    ChatLog(p, 9, "");
    return StateEnum::IDLE;
}

StateEnum PlayerStates::UpdateServer_MOVING() {
    if (!ActiveServer("UpdateServer_MOVING")) return StateEnum::IDLE;
    return Guarded(StateEnum::MOVING, [&]() -> StateEnum {
        Player& p = player();
        auto& hooks = PlayerStateHooks::Current();
        if (EventDied()) return Die();
        // The skill request is left in place on arrival, so IDLE takes it up on the next step
        // instead of it being lost.
        if (EventMoveEnd()) return StateEnum::IDLE;
        // Drops the skill but leaves the target alone, whereas the IDLE handler may clear it.
        if (Consume("CancelAction")) {
            ResetSkillRequest();
            return StateEnum::IDLE;
        }
        if (hooks.EventTradeStarted && hooks.EventTradeStarted(p)) {
            ResetSkillRequest();
            p.SetTarget(hooks.FindPlayerFromTradeInvitation ? hooks.FindPlayerFromTradeInvitation(p) : nullptr);
            return StateEnum::TRADING;
        }
        if (Consume("NavigateDestination")) {
            ResetSkillRequest();
            return StateEnum::MOVING;
        }
        if (!EventSkillRequest()) {
            Consume("Respawn");
            return StateEnum::MOVING;
        }
        if (CharacterSkillsBlocked) return StateEnum::MOVING;
        const Skill s = p.skills[static_cast<size_t>(p.fastSync->currentSkill.Get())];
        const ScriptableSkill& def = s.data();
        if (!p.CastCheckSelf(s, true) || !p.CastCheckTarget(s)) {
            ResetSkillRequest();
            return StateEnum::MOVING;
        }
        Vector3 destination;
        bool inRange = p.CastCheckDistance(s, destination);
        float castRange = TableRow(s).CastRange;
        if (inRange && ApproachRule()) {
            TempAgentDestination = destination;
            TempCastGoSayac = 0;
            TempStoppingDistance = 2;
            return StateEnum::MOVING;
        }
        // Such a skill is cast on the spot without entering CASTING, so the queue has to be moved
        // on here, as the casting handler does at the end of a cast.
        if (inRange && def.dontStopWhenUsing) {
            p.CastSkill(s, false);
            if (p.nextSkill != -1) {
                int32_t next = p.nextSkill;
                p.fastSync->currentSkill = next;
                // Tells the casting handler whether the next skill allows walking; if so, it does
                // not turn the player to face the target. The range test guards the index, since
                // nextSkill may point outside skills.
                castingNowSkill = next >= 0 && static_cast<size_t>(next) < p.skills.size() &&
                                  p.skills[static_cast<size_t>(next)].data().CanWalk;
                p.nextSkill = -1;
            } else {
                // With nothing queued, a skill may hand over to the one in slot 0; otherwise -1
                // ends the request.
                p.fastSync->currentSkill = def.followupDefaultAttack ? 0 : -1;
            }
            return StateEnum::MOVING;
        }
        if (inRange) return StartCast(false);
        if (def.DontFollowIfFar) {
            if (CanCastAnywayWhenFar(s)) return StartCast(true);
            ResetSkillRequest();
            ChatLog(p, 9, "");
            return StateEnum::MOVING;
        }
        // Limits how often the client is sent a new path. With steps of 0.2 seconds the sum
        // reaches 0.6 on the third, an order goes out and the count restarts; until then the
        // player keeps walking on the earlier order.
        TempCastGoSayac += Time::deltaTime();
        // The last order already leads to this goal with this stopping distance, so repeating it
        // would change nothing. After the approach rule the stored distance is 2, so a skill with
        // a different range still gets a fresh order.
        if (SameVector(destination, TempAgentDestination) && TempStoppingDistance == castRange)
            return StateEnum::MOVING;
        if (TempCastGoSayac > 0.5f) {
            Vector3 step = StepTowardsTarget(destination);
            WalkOrder(p.connectionToClient(), step, castRange);
            if (PlayerMover* m = mover()) m->myDestination = step;
            TempAgentDestination = step;
            TempCastGoSayac = 0;
            TempStoppingDistance = castRange;
        }
        return StateEnum::MOVING;
    });
}

// Carries out the effect once per cast, when the damage time is reached. Ordinary skills go
// through CastSkill, while command skills are run and charged right here.
void PlayerStates::ApplyAtDamageTime(const Skill& s) {
    Player& p = player();
    const ScriptableSkill& def = s.data();
    auto* command = dynamic_cast<const CommandSkill*>(&def);
    if (!command) {
        bool apply = true;
        // In a safe area only buffs that raise speed, by a flat amount or by percent, take effect.
        // The cast still plays to its end for other skills.
        if (p.SafeArea) {
            auto* buff = dynamic_cast<const BuffSkill*>(&def);
            apply = buff && (buff->buffsSpeed.baseValue > 0 || buff->buffsSpeedPercent.baseValue > 0);
        }
        if (apply) p.CastSkill(s, false);
        return;
    }
    // Checked again because conditions may have changed since the cast began. On failure nothing
    // is run and neither mana nor cooldown is charged.
    if (!p.CanCastCommandSkill(*command) || !p.CanRangeCommandSkill(*command)) return;
    UseSkillCommand(command->CommandID);
    const SkillProperty& row = TableRow(s);
    float manaCoef = p.scripts ? p.scripts->ManaUsageCoef : 1.0f;
    float cdCoef = p.scripts ? p.scripts->CooldownCoef : 1.0f;
    // The fraction is cut off: a cost of 50 with a coefficient of 0.75 gives 37.5 and charges 37.
    // Without scripts both coefficients are 1.
    auto used = static_cast<int32_t>(manaCoef * static_cast<float>(row.ManaCost));
    p.SetMana(p.mana() - used);
    ChatLog(p, 2, std::to_string(used));
    int32_t index = p.fastSync->currentSkill.Get();
    // Client and server receive the same scaled cooldown for the same slot, so the two countdowns
    // agree in length.
    p.TargetSetCooldownSkill(p.connectionToClient(), index, row.Cooldown * cdCoef);
    PlayerSkillUse::StartCooldown(p, index, row.Cooldown * cdCoef);
}

StateEnum PlayerStates::UpdateServer_CASTING() {
    if (!ActiveServer("UpdateServer_CASTING")) return StateEnum::IDLE;
    return Guarded(StateEnum::CASTING, [&]() -> StateEnum {
        Player& p = player();
        auto& hooks = PlayerStateHooks::Current();
        if (p.GhostMode) return StateEnum::IDLE;
        Entity* t = p.target();
        if (!castingNowSkill && t) p.LookAtY(t->position());
        if (!EventSkillRequest()) return StateEnum::IDLE;
        size_t index = static_cast<size_t>(p.fastSync->currentSkill.Get());
        // A target that dies during the cast ends it before the effect is applied, except for a
        // target buff that may be used on the dead. This must come before the damage step below.
        if (t && t->state() == StateEnum::DEAD) {
            auto* tb = dynamic_cast<const TargetBuffSkill*>(&p.skills[index].data());
            if (!(tb && tb->canUseDeaths)) {
                p.fastSync->currentSkill = -1;
                return StateEnum::IDLE;
            }
        }
        if (EventDied()) return Die();
        // A walk order breaks off the cast. The stored point is sent to the observers and set as
        // the server's destination, so both sides head for the same place.
        if (Consume("NavigateDestination")) {
            ResetSkillRequest();
            WalkOrderToObservers(navigatePosition, navigateStop);
            if (PlayerMover* m = mover()) m->myDestination = navigatePosition;
            return StateEnum::MOVING;
        }
        if (Consume("CancelAction")) {
            ResetSkillRequest();
            // Gives the IDLE handler a pause to respect: cancelled at 50, the next in-range cast
            // cannot start there before 50.25.
            CanAttackTimeEnd = static_cast<double>(Now()) + 0.25;
            return StateEnum::IDLE;
        }
        if (hooks.EventTradeStarted && hooks.EventTradeStarted(p)) {
            ResetSkillRequest();
            p.SetTarget(hooks.FindPlayerFromTradeInvitation ? hooks.FindPlayerFromTradeInvitation(p) : nullptr);
            return StateEnum::TRADING;
        }
        if (!vurdu && EventSkillDamageFinished()) {
            // Set before the effect runs. If applying it faults, Guarded returns CASTING, and a
            // flag still unset would make the next step apply the skill again.
            vurdu = true;
            ApplyAtDamageTime(p.skills[index]);
        }
        // Not an alternative to the damage step above: after a long frame both times may have
        // passed, and the skill is then applied and finished in the same step.
        if (!EventSkillFinished()) {
            Consume("Respawn");
            return StateEnum::CASTING;
        }
        if (p.nextSkill == -1) {
            p.fastSync->currentSkill = -1;
        } else {
            // Only the index moves on here. IDLE is returned even with a skill queued, so that its
            // handler runs the usual checks before the next cast begins.
            int32_t next = p.nextSkill;
            p.fastSync->currentSkill = next;
            castingNowSkill = next >= 0 && static_cast<size_t>(next) < p.skills.size() &&
                              p.skills[static_cast<size_t>(next)].data().CanWalk;
            p.nextSkill = -1;
        }
        return StateEnum::IDLE;
    });
}

StateEnum PlayerStates::UpdateServer_TRADING() {
    if (!ActiveServer("UpdateServer_TRADING")) return StateEnum::IDLE;
    return Guarded(StateEnum::TRADING, [&]() -> StateEnum {
        Player& p = player();
        auto& hooks = PlayerStateHooks::Current();
        if (EventDied()) {
            Die();
            if (hooks.TradeCleanup) hooks.TradeCleanup(p);
            return StateEnum::DEAD;
        }
        Entity* t = p.target();
        // Any one of these ends the trade: a cancel, a missing or dead partner, or the trade being
        // done. They share one cleanup, so no path back to IDLE skips it.
        if (Consume("CancelAction") || !t || t->health() == 0 || (hooks.EventTradeDone && hooks.EventTradeDone(p))) {
            if (hooks.TradeCleanup) hooks.TradeCleanup(p);
            return StateEnum::IDLE;
        }
        // Requests made during the trade are thrown away, so that they do not take effect after it
        // closes.
        Consume("Respawn");
        Consume("NavigateDestination");
        Consume("NavigateVelocity");
        return StateEnum::TRADING;
    });
}

StateEnum PlayerStates::UpdateServer_DEAD() {
    if (!ActiveServer("UpdateServer_DEAD")) return StateEnum::IDLE;
    return Guarded(StateEnum::DEAD, [&]() -> StateEnum {
        Player& p = player();
        if (Consume("Respawn")) {
            // Three seconds of ghost mode begin here; AfterFrameServer counts them down. While it
            // lasts, the casting handler sends the player straight back to IDLE.
            p.GhostMode = true;
            p.GhostModeRemain = 3;
            p.AlreadyDead = false;
            Vector3 point = start;
            if (p.inForgottenTemple && PlayerStateHooks::Current().ForgottenTempleStartPos)
                point = PlayerStateHooks::Current().ForgottenTempleStartPos();
            // The destination moves together with the position. Left at the old place, the
            // movement tests would see a revived player who still has somewhere to go.
            if (PlayerMover* m = mover()) m->myDestination = point;
            p.transform().SetPosition(point);
            p.agent.ResetPath();
            Vector3 r = Random::insideUnitSphere();
            // Spreads the players seen at one respawn point by up to 3 units in x and z, keeping
            // the height. Point (100,5,200) with a random (0.5,0.2,-0.4) gives (101.5,5,198.8).
            // The position set above stays at the exact point; this one goes only into the two
            // calls.
            Vector3 shown{point.x + 3.0f * r.x, point.y, point.z + 3.0f * r.z};
            PlayerCalls::Send(p, PlayerComp::Player, "TargetAgentWarp", shown);
            PlayerCalls::Send(p, PlayerComp::Player, "RpcSendClient", shown);
            p.Revive(1.0f);
            return StateEnum::IDLE;
        }
        // Revives on the spot, so position and destination are left as they are. CmdRespawnHere
        // has already refused the request where this is not allowed.
        if (Consume("RespawnHere")) {
            p.GhostMode = true;
            p.GhostModeRemain = 3;
            p.AlreadyDead = false;
            p.Revive(1.0f);
            return StateEnum::IDLE;
        }
        // After 600 seconds dead, each step adds one until the counter is above 100; from then on
        // the call goes out on every step. The extra delay therefore depends on the step rate, not
        // on seconds.
        if (Now() - lastDeadTime > 600.0f) {
            if (Disconnectcounter > 100)
                PlayerCalls::Send(p, PlayerComp::Player, "TargetDisconnectDueToAFK");
            else
                ++Disconnectcounter;
        }
        Consume("CancelAction");
        Consume("NavigateDestination");
        Consume("NavigateVelocity");
        return StateEnum::DEAD;
    });
}

StateEnum PlayerStates::UpdateServer_PAZAR() {
    if (!ActiveServer("UpdateServer_PAZAR")) return StateEnum::IDLE;
    return Guarded(StateEnum::PAZAR, [&]() -> StateEnum {
        // Counts down in every PAZAR step and stops at 0 instead of going negative.
        if (pazarLastCounter > 0) pazarLastCounter = std::max(0.0f, pazarLastCounter - Time::deltaTime());
        if (EventDied()) {
            Die();
            pazar = false;
            return StateEnum::DEAD;
        }
        if (pazar) return StateEnum::PAZAR;
        // Reached only once pazar has been cleared elsewhere, so this cleanup runs on the way out
        // and not during the stay.
        if (PlayerStateHooks::Current().PazarTemizle) PlayerStateHooks::Current().PazarTemizle(player());
        return StateEnum::IDLE;
    });
}

// No death test: the damage pipeline spares a mining player.
StateEnum PlayerStates::UpdateServer_MINING() {
    return Guarded(StateEnum::MINING, [&]() -> StateEnum {
        if (player().isMining.Get()) {
            MadenKontrol();
            return StateEnum::MINING;
        }
        // Leaving the state is driven by the isMining flag: CmdStopMine clears it, and the next
        // step shows the player again and returns to IDLE.
        player().Show();
        return StateEnum::IDLE;
    });
}

void PlayerStates::MadenKontrol() {
    if (player().state() != StateEnum::MINING) return;
    time += Time::deltaTime();
    // A new waiting time between 8 and 10 seconds is drawn after each roll, so rewards do not come
    // at a fixed beat. With a threshold of 9 and steps of 0.5, the sum must exceed 9, so the roll
    // comes at 9.5.
    if (timeEsik < time) {
        time = 0;
        timeEsik = Random::Range(8.0f, 10.0f);
        if (PlayerStateHooks::Current().GiveRandomItem) PlayerStateHooks::Current().GiveRandomItem(player(), false);
    }
}

StateEnum PlayerStates::UpdateServer_SIT() {
    if (!ActiveServer("UpdateServer_SIT")) return StateEnum::IDLE;
    // A fault here leads to standing up rather than staying seated, so the player is still on the
    // way back to IDLE.
    return Guarded(StateEnum::STENDUP, [&]() -> StateEnum {
        if (EventDied()) return Die();
        double now = static_cast<double>(Now());
        // Checked before the requests; one that arrives on this very step stays in the set and is
        // handled by SITTING.
        if (sitTimeEnd <= now) return StateEnum::SITTING;
        if (Consume("FORCE_WALK")) return StateEnum::IDLE;
        // The same request toggles: pressed while sitting down, it starts an 8 second rise.
        // FORCE_WALK above skips that rise and goes straight to IDLE.
        if (Consume("SIT")) {
            stendUpTimeEnd = now + 8.0;
            return StateEnum::STENDUP;
        }
        return StateEnum::SIT;
    });
}

StateEnum PlayerStates::UpdateServer_SITTING() {
    if (!ActiveServer("UpdateServer_SITTING")) return StateEnum::IDLE;
    return Guarded(StateEnum::STENDUP, [&]() -> StateEnum {
        if (EventDied()) return Die();
        if (Consume("FORCE_WALK")) return StateEnum::IDLE;
        if (Consume("SIT")) {
            stendUpTimeEnd = static_cast<double>(Now()) + 8.0;
            return StateEnum::STENDUP;
        }
        return StateEnum::SITTING;
    });
}

StateEnum PlayerStates::UpdateServer_SITENDUP() {
    if (!ActiveServer("UpdateServer_SITENDUP")) return StateEnum::IDLE;
    return Guarded(StateEnum::IDLE, [&]() -> StateEnum {
        if (EventDied()) return Die();
        double now = static_cast<double>(Now());
        if (Consume("FORCE_WALK")) return StateEnum::IDLE;
        // Tested before SIT, so a press at the very end is left in the set, and IDLE then starts a
        // full 8 second sit with it.
        if (stendUpTimeEnd <= now) return StateEnum::IDLE;
        if (Consume("SIT")) {
            // Sitting down again from halfway up takes 3 seconds instead of the 8 used from IDLE.
            sitTimeEnd = now + 3.0;
            return StateEnum::SIT;
        }
        return StateEnum::STENDUP;
    });
}

StateEnum PlayerStates::UpdateServer_GREETINGS1() {
    if (!ActiveServer("UpdateServer_GREETINGS1")) return StateEnum::IDLE;
    return Guarded(StateEnum::IDLE, [&]() -> StateEnum {
        // Movement is tested before the timer, so a player who walks off goes directly to MOVING
        // instead of passing through IDLE.
        if (IsMovingLocal()) return StateEnum::MOVING;
        if (Now() >= greetingsTimeEnd) return StateEnum::IDLE;
        return StateEnum::GREETINGS1;
    });
}

StateEnum PlayerStates::UpdateServer_GREETINGS2() {
    if (!ActiveServer("UpdateServer_GREETINGS2")) return StateEnum::IDLE;
    return Guarded(StateEnum::IDLE, [&]() -> StateEnum {
        if (IsMovingLocal()) return StateEnum::MOVING;
        if (Now() >= greetingsTimeEnd) return StateEnum::IDLE;
        return StateEnum::GREETINGS2;
    });
}

// --- commands and plain operations ---

void PlayerStates::CmdRespawn() { player().cmdEvents.insert("Respawn"); }

// The request is refused with a popup on a PvP map, in a versus event or in an arena, and is then
// not queued at all. The DEAD handler revives on this request without testing the place again.
void PlayerStates::CmdRespawnHere() {
    Player& p = player();
    bool pvp = p.scripts && p.scripts->pvpType() != PVPTYPE::NOPVP;
    if (pvp || p.inVsEvent || p.inArena.Get()) {
        if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), "cannot_respawn_here_this_map");
        return;
    }
    p.cmdEvents.insert("RespawnHere");
}

void PlayerStates::CmdSit() { player().cmdEvents.insert("SIT"); }
void PlayerStates::CmdForceWalk() { player().cmdEvents.insert("FORCE_WALK"); }
void PlayerStates::CmdCancelAction() { CancelAction(); }

// A touch of the stick stops the current action. The target stays unless the player stands idle
// and asked to drop it: walking away from a fight keeps the enemy selected.
void PlayerStates::CmdPressedJoystick(bool clearTarget) {
    Player& p = player();
    clearTargetWhenJoystickPressed = clearTarget;
    p.cmdEvents.insert("CancelAction");
    // Cleared at once, not at the next step: a running cast then finds no skill request and
    // returns to IDLE before it reaches CancelAction, which stays in the set for the following
    // handler.
    if (p.fastSync) p.fastSync->currentSkill = -1;
}

void PlayerStates::CancelAction() {
    player().SetTarget(nullptr);
    player().cmdEvents.insert("CancelAction");
}

void PlayerStates::SitWithoutCmd() { player().cmdEvents.insert("SIT"); }

void PlayerStates::CmdStartMine() {
    // Only sets a flag when all checks pass; the IDLE handler turns it into the MINING state on
    // its next step.
    Player& p = player();
    // Mining spares the player from damage and pays rolls: the client's checks are repeated here.
    if (p.state() != StateEnum::IDLE || p.level.Get() < 30) return;
    const ItemSlot* hand = p.Equipped(6);
    if (!hand || hand->item.name() != "silah_mattock") return;
    if (!p.PartyMembers().empty()) return;
    auto& hooks = PlayerStateHooks::Current();
    // Without the hook the value lies far in the past, so the 600 second wait after joining a
    // party counts as over.
    float lastEntry = hooks.LastPartyEnterTime ? hooks.LastPartyEnterTime(p) : -9999.0f;
    if (Now() - lastEntry < 600.0f) {
        if (p.scripts)
            p.scripts->TargetShowPopupMessage(p.connectionToClient(), "cannot_mining_until_exit_party_10_minute");
        return;
    }
    p.isMining = true;
}

void PlayerStates::CmdStopMine() { player().isMining = false; }
// The aim point is taken only for a pending area skill, pulled in to the skill's reach by the
// rule the client's marker uses (the ground distance counts: the client raises the point).
void PlayerStates::CmdTargetAreaSet(Vector3 position) {
    Player& p = player();
    int32_t index = p.fastSync ? p.fastSync->currentSkill.Get() : -1;
    // A negative reach means there is no area skill to aim, and the earlier TargetArea is kept.
    const float reach = AreaAim::Reach(p, index);
    if (reach < 0) return;
    p.TargetArea = AreaAim::Clamp(p.position(), position, reach);
}

void PlayerStates::AfterFrameServer() {
    Player& p = player();
    bool inParty = !p.PartyMembers().empty();
    // Written only when the value differs, so an unchanged party status does not touch the field
    // every frame.
    if (p.isPlayerInParty.Get() != inParty) p.isPlayerInParty = inParty;
    // The countdown runs before the end test, so ghost mode ends in the same frame in which the
    // time runs out, with the remainder set back to exactly 0.
    if (p.GhostMode && p.GhostModeRemain > 0) p.GhostModeRemain -= Time::deltaTime();
    if (p.GhostMode && p.GhostModeRemain <= 0) {
        p.GhostModeRemain = 0;
        p.GhostMode = false;
    }
    // Limits the observer update to about once every 0.3 seconds, counted from the last run.
    if (Now() >= LastObservingClearTime2 + 0.3f) {
        LastObservingClearTime2 = Now();
        if (PlayerStateHooks::Current().UpdateObserverLocation) PlayerStateHooks::Current().UpdateObserverLocation(p);
    }
}

void PlayerStates::SetupRespawnPoint() {
    Player& p = player();
    SceneObject* point = nullptr;
    if (p.scripts && p.scripts->pvpType() == PVPTYPE::NATION) {
        // Nation maps use shorter sync intervals, and the respawn point follows the player's
        // nation; elsewhere the town point serves for both.
        if (p.onlyOwnerSync) p.onlyOwnerSync->SetSyncInterval(0.2f);
        if (p.fastSync) p.fastSync->SetSyncInterval(0.1f);
        point = Scene::FindWithTag(p.nation.Get() == 2 ? "OrkTeleport" : "HumanTeleport");
    } else {
        point = Scene::FindWithTag("Town");
    }
    // If the scene has no object with the tag, the earlier start and startSet stay unchanged.
    if (!point) return;
    start = point->transform().position();
    startSet = true;
}

// A second call before the next step overwrites the point, so the latest one wins. Of the handlers
// here, only CASTING reads the stored values; IDLE and MOVING just react to the request.
void PlayerStates::CmdNavigateDestination(Vector3 position, float stoppingDistance) {
    navigatePosition = position;
    navigateStop = stoppingDistance;
    player().cmdEvents.insert("NavigateDestination");
}

void PlayerStates::BlockCharacterSkills(float duration) {
    CharacterSkillsBlocked = true;
    // Cancelling the earlier timer lets the newest call decide the end. Blocked for 5 seconds at 0
    // and again at 3, the skills come back at 8; without this line the first timer would free them
    // at 5.
    Cancel("UnBlockCharacterSkills");
    After(duration, [this] { CharacterSkillsBlocked = false; }, "UnBlockCharacterSkills");
}

// Not a plain query: each call during a block also writes a chat line to the player.
bool PlayerStates::IsCharacterSkillsBlocked() {
    if (CharacterSkillsBlocked) ChatLog(player(), 10, "skills_blocked");
    return CharacterSkillsBlocked;
}

// An unknown id does nothing. The guard keeps a fault in the effect from reaching
// ApplyAtDamageTime, which goes on to charge mana and cooldown.
void PlayerStates::UseSkillCommand(const std::string& commandId) {
    Fault::Guard(player().entityName(), NetSide::sceneName, [&] {
        Player& p = player();
        if (commandId == "ulas") CommandSkills::Skill_Ulas(p);
        else if (commandId == "tp") CommandSkills::Skill_TP(p);
        else if (commandId == "arin") CommandSkills::Skill_Debuff(p);
        else if (commandId == "partiArin") CommandSkills::Skill_PtDebuff(p);
    });
}

// --- remote calls ---

void RegisterPlayerPlayCalls() {
    PlayerStates::RegisterRemoteCalls();
    PlayerDeath::RegisterRemoteCalls();
    PlayerSkillUse::RegisterRemoteCalls();
    RegisterSkillEffects();
}

// The text is the name a call is looked up by, so it must match what the sender uses. The lambdas
// capture nothing, which lets the plus sign turn them into plain function pointers; each finds its
// object through Of when it is called.
void PlayerStates::RegisterRemoteCalls() {
    using C = PlayerComp;
    PlayerCalls::Command(C::Player, "CmdRespawn", +[](Player& p) { PlayerStates::Of(p).CmdRespawn(); });
    PlayerCalls::Command(C::Player, "CmdRespawnHere", +[](Player& p) { PlayerStates::Of(p).CmdRespawnHere(); });
    PlayerCalls::Command(C::Player, "CmdSit", +[](Player& p) { PlayerStates::Of(p).CmdSit(); });
    PlayerCalls::Command(C::Player, "CmdForceWalk", +[](Player& p) { PlayerStates::Of(p).CmdForceWalk(); });
    PlayerCalls::Command(C::Player, "CmdCancelAction", +[](Player& p) { PlayerStates::Of(p).CmdCancelAction(); });
    PlayerCalls::Command(C::Player, "CmdPressedJoystick",
                         +[](Player& p, bool clearTarget) { PlayerStates::Of(p).CmdPressedJoystick(clearTarget); });
    PlayerCalls::Command(C::Player, "CmdStartMine", +[](Player& p) { PlayerStates::Of(p).CmdStartMine(); });
    PlayerCalls::Command(C::Player, "CmdStopMine", +[](Player& p) { PlayerStates::Of(p).CmdStopMine(); });
    PlayerCalls::Command(C::Player, "CmdTargetAreaSet",
                         +[](Player& p, Vector3 at) { PlayerStates::Of(p).CmdTargetAreaSet(at); });
}
