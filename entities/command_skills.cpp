/*
 * Runs server-side skill effects, called directly or picked by a text id.
 * UseCommandSkillWithTarget tries one id after another, and an unknown id does nothing. Some
 * effects act on the target argument, others on the caster's current target, and the two may
 * differ within one call. Skill_TP, Skill_Debuff and Skill_PtDebuff run under Fault::Guard, while
 * the named effects let exceptions out to their caller. Area effects collect their victims through
 * PlayerLayerScan.
 */
#include "entities/command_skills.h"

#include <stdexcept>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/player_death.h"
#include "entities/player_scripts.h"
#include "entities/player_skill_use.h"
#include "entities/player_states.h"
#include "entities/scriptable_skill.h"
#include "platform/engine/fault.h"

// One instance, built on first use and shared by the whole process, so a hook set anywhere applies
// to every later teleport.
CommandSkillHooks& CommandSkillHooks::Current() {
    static CommandSkillHooks h;
    return h;
}
void CommandSkillHooks::ResetForTests() { Current() = CommandSkillHooks(); }

namespace CommandSkills {

namespace {

void Teleport(Player& p, Vector3 to) {
    if (CommandSkillHooks::Current().TeleportPlayer) {
        CommandSkillHooks::Current().TeleportPlayer(p, to);
        return;
    }
    p.transform().SetPosition(to);
    // The mover's destination follows the jump; otherwise it would still hold the point the player
    // was heading for before.
    if (auto* m = p.GetComponent<PlayerMover>()) m->myDestination = to;
}

// The cast gives null for a missing target as well as for another kind of entity, so both end in
// the same exception.
Player& RequirePlayer(Entity* e, const char* what) {
    auto* p = dynamic_cast<Player*>(e);
    if (!p) throw std::invalid_argument(std::string(what) + ": the target is not a player");
    return *p;
}

void Guarded(Player& caster, const std::function<void()>& body) {
    Fault::Guard(caster.entityName(), NetSide::sceneName, body);
}

void CustomEffect(Player& caster, const std::string& id, Vector3 at, Vector3 second,
                  const std::vector<std::string>& extra = {}) {
    if (caster.scripts) caster.scripts->RpcShowCustomEffect(id, at, second, 0.0f, extra);
}

// The damage rules take a skill, so the buff's data is wrapped as one; c is the multiplier of the
// hit.
void DamageCall(Player& caster, Entity& receiver, const Buff& buff, float c) {
    PlayerCombatRules::DealDamageAt(caster, receiver, &caster, Skill(buff.data()), c);
}

// Sends F to the connection of every online party member, or to the caster alone.
template <class F> void PartyFanOut(Player& caster, F&& send) {
    if (caster.PartyMembers().empty()) {
        send(caster.connectionToClient());
        return;
    }
    for (const std::string& name : caster.PartyMembers())
        if (Player* m = Player::FindOnline(name)) send(m->connectionToClient());
}

}  // namespace

void Cleanse(Player& p) {
    p.deleteDefenseBuff = false;
    p.deleteAtackBuff = false;
    p.deleteHealthBuff = false;
    PlayerDeath::DeleteDeBuff(p);
}

std::vector<Entity*> PlayerLayerScan(Player& caster, Vector3 centre, float radius) {
    std::vector<Entity*> kept;
    if (!EntityHooks::Current().OverlapSphere) return kept;
    // The null test comes first because the checks after it dereference e.
    for (Entity* e : EntityHooks::Current().OverlapSphere(centre, radius, "Player"))
        if (e && PlayerSkillUse::CanAttack(caster, *e) && e->ObserverZone() == caster.ObserverZone()) kept.push_back(e);
    return kept;
}

// Moves the caster to the target. A monster, no target or a player of another nation leaves the
// caster in place.
void Skill_Ulas(Player& caster) {
    auto* t = dynamic_cast<Player*>(caster.target());
    if (t && t->nation.Get() == caster.nation.Get()) Teleport(caster, t->position());
}

// The reverse of Skill_Ulas: the target is pulled to the caster.
void Skill_TP(Player& caster) {
    Guarded(caster, [&] {
        if (caster.inVsEvent) return;
        auto* t = dynamic_cast<Player*>(caster.target());
        // Two players share a party when the first names of their lists match. The empty tests
        // must precede front(), which is undefined on an empty list.
        if (!t || caster.PartyMembers().empty() || t->PartyMembers().empty() ||
            caster.PartyMembers().front() != t->PartyMembers().front())
            return;
        if (caster.SafeArea || t->SafeArea || t->state() == StateEnum::MINING) return;
        // Only the MINING state refuses the pull. A raised isMining flag alone does not, and is
        // cleared before the move.
        caster.isMining = false;
        t->isMining = false;
        PlayerStates::Of(*t).CancelAction();
        Teleport(*t, caster.position());
    });
}

void Skill_Debuff(Player& caster) {
    Guarded(caster, [&] {
        Entity* t = caster.target();
        // Stays null when the target is not a player, so aiming at a monster cleanses nobody, not
        // even the caster.
        Player* receiver = nullptr;
        if (!t) receiver = &caster;
        else if (auto* tp = dynamic_cast<Player*>(t)) receiver = tp->nation.Get() == caster.nation.Get() ? tp : &caster;
        if (receiver) Cleanse(*receiver);
    });
}

void Skill_PtDebuff(Player& caster) {
    Guarded(caster, [&] {
        const std::vector<std::string> members = caster.PartyMembers();
        for (const std::string& name : members) {
            Player* m = Player::FindOnline(name);
            // An offline name ends the loop: members listed before it stay cleansed, those after
            // it are not reached.
            if (!m) throw std::runtime_error("party member " + name + " is not online");
            if (Vector3::Distance(m->position(), caster.position()) < 100.0f) Cleanse(*m);
        }
    });
}

void UseCommandSkillWithTarget(Player& caster, const std::string& id, Entity* target, const Buff& buff) {
    if (!caster.ServerOnly("void Player::UseCommandSkillWithTarget(std::string,Entity,Buff)")) return;
    Entity* current = caster.target();
    if (id == "Cellat") {
        if (!target) return;
        // Points from the target to the caster and is not normalised, so the limit is a distance
        // along the target's facing, not an angle: 2 units straight behind gives -2 and hits, 0.2
        // behind gives -0.2 and misses.
        Vector3 behind = caster.position() - target->position();
        if (Vector3::Dot(target->transform().forward(), behind) < -0.3f) {
            DamageCall(caster, *target, buff, 0.4f);
            CustomEffect(caster, "Cellat", target->position(), target->position());
        }
    } else if (id == "YouNeedRest") {
        PlayerStates::Of(RequirePlayer(current, id.c_str())).BlockCharacterSkills(4.0f);
    } else if (id == "MarkTheWeak") {
        Entity* weakest = nullptr;
        double lowest = 999999999.0;
        for (Entity* e : PlayerLayerScan(caster, caster.position(), 60.0f)) {
            // Multiplied as double because the product can pass the int32_t limit: 50000 x 50000
            // is 2.5 billion. On a tie the first entity found stays the weakest.
            double v = static_cast<double>(e->defense()) * static_cast<double>(e->health());
            if (v < lowest) {
                lowest = v;
                weakest = e;
            }
        }
        auto* marked = dynamic_cast<Player*>(weakest);
        if (marked && marked->scripts)
            PartyFanOut(caster, [&](NetworkConnection* c) { marked->scripts->TargetMarkThePlayer(c); });
    } else if (id == "ConfuseTheSkills") {
        Player& t = RequirePlayer(current, id.c_str());
        if (Vector3::Distance(caster.position(), t.position()) < 5.0f && t.scripts)
            t.scripts->TargetConfuseSkills(t.connectionToClient());
    } else if (id == "DostFeda") {
        if (auto* t = dynamic_cast<Player*>(target)) {
            // The fraction is cut off: 1009 health gives 807.2, so 807 moves. The amount stays
            // below the caster's own health, so a living caster survives the gift.
            auto a = static_cast<int32_t>(static_cast<float>(caster.health()) / 10.0f * 8.0f);
            t->SetHealth(t->health() + a);
            caster.SetHealth(caster.health() - a);
        }
    } else if (id == "IntiharBombacisi") {
        // Stored because buff is only a reference for this call, while Skill_Intihar runs after
        // the delay and receives just the player.
        PlayerDeathState::Of(caster).tempBuff = buff;
        caster.SkillIntiharDamageAmount = 0;
        caster.IsSkillIntiharActive = true;
        Player* self = &caster;
        PlayerDeathState::Of(caster).After(10.0f, [self] { PlayerDeath::Skill_Intihar(*self); }, "Skill_Intihar");
    } else if (id == "BuzDuvari") {
        // The second vector carries the caster's rotation here, where Cellat passes a position.
        CustomEffect(caster, "BuzDuvari", caster.position() + caster.transform().forward() * 15.0f,
                     caster.transform().eulerAngles());
    } else if (id == "BuzKupu") {
        if (auto* t = dynamic_cast<Player*>(target)) {
            t->GhostMode = true;
            // Ghost mode ends by itself once this has run down, so nothing here switches it off.
            t->GhostModeRemain = 4;
            // Sent through the target's scripts, not the caster's, which is why CustomEffect is
            // not used.
            if (t->scripts) t->scripts->RpcShowCustomEffect("BuzKupu", t->position(), Vector3{}, 0.0f, {t->entityName()});
        }
    } else if (id == "MageLightningFlash") {
        // The player is not moved here: the point is kept on the server and sent to the caster's
        // client.
        Vector3 flash = caster.position() + caster.transform().forward() * 15.0f;
        if (caster.scripts) {
            caster.scripts->MageFlashTempLocation = flash;
            caster.scripts->TargetCanTeleportTo(caster.connectionToClient(), flash);
        }
    } else if (id == "MarkTheTarget") {
        Player& t = RequirePlayer(current, id.c_str());
        if (t.scripts) PartyFanOut(caster, [&](NetworkConnection* c) { t.scripts->TargetMarkThePlayerSelection(c); });
    } else if (id == "PatlayanOk") {
        if (!target) throw std::invalid_argument("PatlayanOk without a target");
        Vector3 at = target->position();
        // The target only supplies the centre; it takes damage itself only if the scan returns it.
        for (Entity* e : PlayerLayerScan(caster, at, 5.0f)) DamageCall(caster, *e, buff, 0.5f);
        CustomEffect(caster, "PatlayanOk", at, Vector3{});
    } else if (id == "KilicCevirme") {
        for (Entity* e : PlayerLayerScan(caster, caster.position(), 8.0f)) DamageCall(caster, *e, buff, 1.0f);
        CustomEffect(caster, "KilicCevirme", caster.position(), Vector3{});
    } else if (id == "Dirilt") {
        Player& t = RequirePlayer(current, id.c_str());
        t.GhostMode = true;
        t.GhostModeRemain = 3;
        t.AlreadyDead = false;
        t.Revive(1.0f);
        // Revive restores the health; the synced state is written separately so that the player
        // also leaves DEAD.
        if (t.fastSync) t.fastSync->state = static_cast<int32_t>(StateEnum::IDLE);
        caster.RpcCastEndEffect("DB2", 3.0f);
    }
}

}  // namespace CommandSkills
