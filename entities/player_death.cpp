/*
 * Applies the consequences of a player's death on the server and holds the buff operations that go
 * with it. OnDeath clears buffs and their flags, recomputes abilities and only then charges the
 * experience that ExperienceLoss works out. The self-sacrifice blast reads its buff from
 * PlayerDeathState, a component created on first use. Faults are caught and reported under the
 * player's name and the scene, so a failing step does not reach the caller.
 */
#include "entities/player_death.h"

#include <cmath>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player_calls.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/player_skill_use.h"
#include "entities/player_states.h"
#include "entities/scriptable_skill.h"
#include "net/network_reader.h"
#include "platform/engine/arith.h"
#include "platform/engine/fault.h"
#include "platform/engine/time.h"

PlayerDeathState& PlayerDeathState::Of(Player& player) {
    PlayerDeathState* s = player.GetComponent<PlayerDeathState>();
    return s ? *s : player.sceneObject().AddComponent<PlayerDeathState>();
}

namespace PlayerDeath {

namespace {

// Must be called from inside a catch block, because std::current_exception is null outside one.
void Report(const Player& p) { Fault::Report(p.entityName(), NetSide::sceneName, std::current_exception()); }

// One reason is enough: arena, versus event, a listed map, or the DontLossExp flag of the
// companion. A player without a companion simply skips the last test.
bool ExperienceSpared(const Player& p) {
    if (p.inArena.Get() || p.inVsEvent) return true;
    for (const char* scene : {"vuvoda", "cz", "event", "emc", "zerararo"})
        if (NetSide::sceneName == scene) return true;
    return p.scripts && p.scripts->DontLossExp;
}

}  // namespace

int64_t ExperienceLoss(const Player& p) {
    if (ExperienceSpared(p)) return 0;
    // A float product rounded halves-to-even, as the experience bar shows it.
    float product = static_cast<float>(p.experienceMax()) * p.deathExperienceLossPercent;
    auto loss = static_cast<int64_t>(Arith::RoundHalfEven(product));
    // Integer division after the rounding: a loss of 50000 becomes 12500, and a remainder is
    // dropped.
    if (p.PremiumType >= 1) loss /= 4;
    return loss;
}

// The order matters. All steps share one try block, so a throw in an early step also skips the
// experience loss at the end.
void OnDeath(Player& p) {
    if (!p.ServerOnly("void Player::OnDeath()")) return;
    try {
        PlayerStates::Of(p).lastDeadTime = Time::time();
        if (PlayerStateHooks::Current().PazarTemizle) PlayerStateHooks::Current().PazarTemizle(p);
        p.Entity::OnDeath();
        p.DeleteinVisibleBuff();
        p.DeleteScaleBuff();
        DeleteDeBuff(p);
        p.isInvisible = false;
        p.deleteDefenseBuff = false;
        p.deleteAtackBuff = false;
        p.deleteHealthBuff = false;
        p.SeeInvisibles = false;
        p.ScaleCof = 1;
        // DeleteDeBuff has already recomputed abilities, but the flags and ScaleCof changed after
        // that, so they are computed again.
        p.SetAbility();
        int64_t loss = ExperienceLoss(p);
        // The setter floors at 0: a death never costs a level.
        if (loss > 0) p.SetExperience(p.experience() - loss);
    } catch (...) {
        Report(p);
    }
}

void DeleteDeBuff(Player& p) {
    try {
        // The index stays put after a removal, because the next buff slides into the freed place.
        // With debuffs at 1 and 2, removing the first leaves the second at 1.
        for (size_t i = 0; i < p.buffs.size();) {
            if (p.buffs[i].deBuff())
                p.buffs.RemoveAt(i);
            else
                ++i;
        }
    } catch (...) {
        Report(p);
        return;
    }
    p.SetAbility();
}

// Acts on the first buff of that name and then stops. A debuff is left in place, so a player
// cannot cancel a harmful effect by name; abilities are recomputed in either case.
void CmdClearBuff(Player& p, const std::string& buffName) {
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        for (size_t i = 0; i < p.buffs.size(); ++i) {
            const Buff b = p.buffs[i];
            if (b.name() != buffName) continue;
            if (!b.deBuff()) {
                if (b.buffSeeinVisible()) p.SeeInvisibles = false;
                if (b.buffinVisible()) p.isInvisible = false;
                if (b.buffSize() != 0) p.ScaleCof = 1;
                p.buffs.RemoveAt(i);
            }
            p.SetAbility();
            return;
        }
    });
}

// A single invisible buff is enough to clear IsVisibleFromCitizen; an empty list sets it back to
// true.
void ControlBuffs(Player& p) {
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        bool invisible = false;
        for (const Buff& b : p.buffs)
            if (b.buffinVisible()) invisible = true;
        PlayerDeathState::Of(p).IsVisibleFromCitizen = !invisible;
    });
}

void KillMyself(Player& p) {
    if (!p.ServerOnly("void Player::KillMyself()")) return;
    // Subtracts the full maximum, so 300 of 1000 health asks the setter for -700. The log line
    // reports the maximum, not the health that was left.
    p.SetHealth(p.health() - p.healthMax.Get());
    if (EntityHooks::Current().ChatTargetAddLog)
        EntityHooks::Current().ChatTargetAddLog(p, 3, std::to_string(p.healthMax.Get()), "");
}

void Skill_Intihar(Player& p) {
    Fault::Guard(p.entityName(), NetSide::sceneName, [&] {
        // Disarmed before anything can throw, so a fault further down cannot leave the skill
        // armed.
        p.IsSkillIntiharActive = false;
        const Buff tempBuff = PlayerDeathState::Of(p).tempBuff;
        // The position is taken once, so the search and the effect share one centre even if the
        // damage moves the player.
        Vector3 here = p.position();
        std::vector<Entity*> hit;
        if (EntityHooks::Current().OverlapSphere) hit = EntityHooks::Current().OverlapSphere(here, 8.0f, "Player");
        // Whole thousands of the collected damage.
        auto katsayi = static_cast<float>(p.SkillIntiharDamageAmount / 1000);
        for (Entity* e : hit) {
            // Targets in another observer zone are skipped, as zones share the same coordinates
            // and the sphere alone would not separate them.
            if (!e || !PlayerSkillUse::CanAttack(p, *e) || e->ObserverZone() != p.ObserverZone()) continue;
            p.DealDamageAt(*e, &p, Skill(tempBuff.data()), katsayi);
        }
        if (p.scripts) p.scripts->RpcShowCustomEffect("Intihar", here, Vector3{}, 0.0f, {});
        p.RpcCastEndEffect("IntiharBombacisi", 0.0f);
    });
}

void RegisterRemoteCalls() {
    // The string is the key of the call and need not match the function's spelling, as
    // CmdKillMySelf shows. The plus sign turns the lambda into a plain function pointer.
    PlayerCalls::Command(PlayerComp::Player, "CmdClearBuff", +[](Player& p, std::string name) { CmdClearBuff(p, name); });
    PlayerCalls::Command(PlayerComp::Player, "CmdKillMySelf", &KillMyself);
}

}  // namespace PlayerDeath
