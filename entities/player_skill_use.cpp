/*
 * Decides on the server whom a player may attack and whether a skill request goes ahead. A normal
 * request only records the skill index in fastSync for the state machine, while an instant one is
 * checked, paid for and applied in a single call. Both consult the same cooldown data, the
 * record's end time and the by-name table, which StartCooldown writes together. Skill tree points
 * feed SkillUnlocked and ResetPassiveSkills, so a change to the tree is followed by a rebuild of
 * the passives.
 */
#include "entities/player_skill_use.h"

#include <algorithm>
#include <stdexcept>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player_calls.h"
#include "entities/monster.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "net/fixed_call_ids.h"
#include "net/network_connection.h"
#include "net/network_reader.h"
#include "platform/engine/fault.h"
#include "platform/engine/time.h"

SkillUseHooks& SkillUseHooks::Current() {
    static SkillUseHooks hooks;
    return hooks;
}

// Assigning over the single instance empties the hooks while references already taken from
// Current() stay valid.
void SkillUseHooks::ResetForTests() { Current() = SkillUseHooks(); }

namespace PlayerSkillUse {

namespace {

// Without the companion, parties are compared by the name of their first member. Two players with
// empty parties do not count as being in the same one.
bool SameParty(const Player& a, const Player& b) {
    return a.scripts ? a.scripts->isInSameParty(b)
                     : !a.PartyMembers().empty() && !b.PartyMembers().empty() && a.PartyMembers().front() == b.PartyMembers().front();
}

PVPTYPE ModeOf(const Player& p) { return p.scripts ? p.scripts->pvpType() : PVPTYPE::NOPVP; }

// The part of the rule that ignores the PvP mode. With local set, pets are refused outright and an
// NPC counts as being at war without asking the hook. On the server a pet is attackable unless it
// is the player's own; with no activePet hook, own is null and no pet is spared. An NPC without a
// nation hook counts as nation 0, and without a war hook it cannot be attacked.
bool BaseRule(const Player& p, Entity& other, bool local) {
    if (p.health() <= 0 || other.health() <= 0 || &other == &p) return false;
    if (dynamic_cast<Monster*>(&other) || dynamic_cast<Player*>(&other)) return true;
    auto& hooks = SkillUseHooks::Current();
    if (dynamic_cast<Pet*>(&other)) {
        if (local) return false;
        Entity* own = hooks.activePet ? hooks.activePet(const_cast<Player&>(p)) : nullptr;
        return own != &other;
    }
    if (auto* n = dynamic_cast<Npc*>(&other)) {
        int32_t nation = hooks.NpcNation ? hooks.NpcNation(*n) : 0;
        bool war = local || (hooks.NpcIsInWar && hooks.NpcIsInWar(*n));
        return war && nation != p.nation.Get();
    }
    return false;
}

// The order of the tests matters. NATION is settled first and ignores events and arenas. For the
// other modes, a player outside a vs event needs both sides in an arena, whatever the mode says;
// the party, clan and team rules apply only inside an event. NOPVP inside an event falls to the
// default and leaves the base result as it is.
bool PlayerRule(const Player& p, const Player& other, bool base, bool local) {
    PVPTYPE mode = ModeOf(p);
    if (mode == PVPTYPE::NATION) return base && other.nation.Get() != p.nation.Get();
    if (!p.inVsEvent) return base && p.inArena.Get() && other.inArena.Get();
    switch (mode) {
        case PVPTYPE::PARTY: return base && !SameParty(p, other);
        case PVPTYPE::CLAN: return base && other.guildName.Get() != p.guildName.Get();
        case PVPTYPE::EVERYONE: {
            if (local) return base && other.VsEventTeam != p.VsEventTeam;
            auto& active = SkillUseHooks::Current().isVsEventActive;
            return base && active && active() && other.inVsEvent && other.VsEventTeam != p.VsEventTeam;
        }
        default: return base;
    }
}

// The pointer is checked here so callers can use the row directly; a missing row is an exception,
// not a skill with zero cost.
const SkillProperty& TableRow(const std::string& name) {
    const SkillProperty* row = EntitySettings::Current().Skill(name);
    if (!row) throw std::out_of_range("no skill table row for " + name);
    return *row;
}

void Popup(Player& p, const char* key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

// Ghost mode, the OX quiz and the Path of Truth ignore requests; a commander
// aiming at a boss loses the target.
bool RequestAllowed(Player& p) {
    if (p.GhostMode || p.OX || p.inPathOfTruth) return false;
    auto* m = dynamic_cast<Monster*>(p.target());
    if (p.kummand.Get() && m && m->BOSS) {
        p.SetTarget(nullptr);
        return false;
    }
    return true;
}

bool ValidIndex(const Player& p, int32_t i) { return i >= 0 && static_cast<size_t>(i) < p.skills.size(); }

// Below level 66 the reset is free. From 66 on the player must hold more than the fee: exactly
// 1000000 is refused with the popup, and 1000001 leaves 1. A missing onlyOwnerSync counts as no
// gold, so the subtraction is reached only when the object exists.
bool TakeGold(Player& p, const char* popup) {
    if (p.level.Get() < 66) return true;
    int64_t gold = p.onlyOwnerSync ? p.onlyOwnerSync->gold.Get() : 0;
    if (gold <= 1000000) {
        Popup(p, popup);
        return false;
    }
    p.onlyOwnerSync->gold = gold - 1000000;
    return true;
}

// Pads with zeros and never shortens, so callers may index trees 0 to 3 afterwards.
void EnsureTree(Player& p) {
    if (p.SkillTree.size() < 4) p.SkillTree.resize(4, 0);
}

// States in which an instant skill may go off: not dead, trading, at a stall,
// mining or sitting.
bool InstantState(StateEnum s) {
    return s == StateEnum::IDLE || s == StateEnum::MOVING || s == StateEnum::CASTING ||
           s == StateEnum::GREETINGS1 || s == StateEnum::GREETINGS2;
}

// Instant skills that strike the current target need a valid target in range.
bool InstantTargetOk(Player& p, const Skill& s) {
    // Self-directed skills and projectiles that can go to any position pass without a target.
    const ScriptableSkill& def = s.data();
    auto* projectile = dynamic_cast<const TargetProjectileSkill*>(&def);
    bool strikes = dynamic_cast<const TargetDamageSkill*>(&def) || (projectile && !projectile->IsToAnyPosition);
    if (!strikes) return true;
    Vector3 destination;
    return s.CheckTarget(p) && s.CheckDistance(p, destination);
}

}  // namespace

// TreeIndex counts from 1, and zero or less means the skill belongs to no tree. The same base
// value serves as required level and required points: index 4 with a base of 3 needs level 3 and
// SkillTree[3] of at least 3. A tree the vector does not reach counts as zero points, so this
// works before EnsureTree has run.
bool SkillUnlocked(const Player& p, const Skill& s) {
    const ScriptableSkill& def = s.data();
    int32_t required = def.requiredLevel.baseValue;
    if (p.level.Get() < required) return false;
    if (def.TreeIndex <= 0) return true;
    size_t tree = static_cast<size_t>(def.TreeIndex - 1);
    int32_t points = tree < p.SkillTree.size() ? p.SkillTree[tree] : 0;
    return points >= required;
}

bool CanAttack(const Player& p, Entity& other) {
    if (other.isInvisible) return false;
    bool base = BaseRule(p, other, false);
    if (other.ObserverZone() != p.ObserverZone()) return false;
    auto* op = dynamic_cast<Player*>(&other);
    return op ? PlayerRule(p, *op, base, false) : base;
}

// Unlike CanAttack, this looks at neither invisibility nor observer zones, so it can allow a
// target that the server refuses.
bool CanAttackLocal(const Player& p, Entity& other) {
    bool base = BaseRule(p, other, true);
    auto* op = dynamic_cast<Player*>(&other);
    return op ? PlayerRule(p, *op, base, true) : base;
}

bool HasCastWeapon(const Player& p) {
    for (size_t i = 0; i < p.equipment.size(); ++i) {
        const ItemSlot* s = p.Equipped(i);
        if (!s) continue;
        auto* e = dynamic_cast<const EquipmentItem*>(&s->item.data());
        // rfind with position 0 matches only at the start, so this is a prefix test on the item
        // type.
        if (e && e->ItemType.rfind("silah", 0) == 0) return true;
    }
    return false;
}

// Writes both places that CoolingDown reads. An index outside the skill list is ignored and leaves
// both unchanged.
void StartCooldown(Player& p, int32_t skillIndex, float seconds) {
    if (!ValidIndex(p, skillIndex)) return;
    const double end = static_cast<double>(Time::time()) + static_cast<double>(seconds);
    Skill updated = p.skills[static_cast<size_t>(skillIndex)];
    updated.cooldownEnd = end;
    p.skills[static_cast<size_t>(skillIndex)] = updated;
    p.CooldownEnds[updated.name()] = static_cast<float>(end);
}

// The later of the two end times counts. Without tolerance, a skill whose end equals the current
// time is ready. With a tolerance of 0.01 and an end of 105, time 104.98 gives 104.99 and is still
// refused, while 104.995 gives 105.005 and passes.
bool CoolingDown(const Player& p, const Skill& s, float tolerance) {
    double end = s.cooldownEnd;
    if (auto it = p.CooldownEnds.find(s.name()); it != p.CooldownEnds.end()) end = std::max(end, double{it->second});
    const double now = Time::time();
    return tolerance > 0 ? !(end < now + tolerance) : end > now;
}

void CmdUseSkill(Player& p, int32_t skillIndex) {
    if (!RequestAllowed(p)) return;
    StateEnum state = p.state();
    if ((state != StateEnum::IDLE && state != StateEnum::MOVING) || !ValidIndex(p, skillIndex)) return;
    const Skill& s = p.skills[static_cast<size_t>(skillIndex)];
    const ScriptableSkill& def = s.data();
    // A refused request still pauses regeneration.
    if (!def.dontDelayHPMPRegen) p.lastUseSkillTimeServer = Time::time() + 10.0f;
    // Only a negative level is refused here; a record at level 0 goes through.
    if (s.level < 0 || CoolingDown(p, s) || !SkillUnlocked(p, s)) return;
    if (p.fastSync) p.fastSync->currentSkill = skillIndex;
    PlayerStates::Of(p).castingNowSkill = def.CanWalk;
}

// The checks come before anything is consumed, so a refusal costs neither items nor mana and
// starts no cooldown. Two effects do outlast a refusal: a dead target is dropped, and regeneration
// is paused unless the skill opts out.
void CmduseSkillWithoutWait(Player& p, int32_t skillIndex) {
    if (!RequestAllowed(p) || !ValidIndex(p, skillIndex)) return;
    const Skill s = p.skills[static_cast<size_t>(skillIndex)];
    const ScriptableSkill& def = s.data();
    float now = Time::time();
    if (Entity* t = p.target(); t && t->state() == StateEnum::DEAD) p.SetTarget(nullptr);
    if (!def.dontDelayHPMPRegen) p.lastUseSkillTimeServer = now + 10.0f;
    if (!def.UseWithOutWait) return;
    // The client's own bar timer is no guard.
    if (CoolingDown(p, s, 0.01f)) return;
    if (!InstantState(p.state()) || !SkillUnlocked(p, s) || !InstantTargetOk(p, s)) return;
    if (!p.CastCheckSelf(s, false)) return;
    if (def.RequiredItemCount > 0) {
        const ScriptableItem* item = def.requiredItem();
        // The full count must be present before any is removed, so a short stock is left
        // untouched.
        if (!item || p.InventoryCountWithName(item->name) < def.RequiredItemCount) return;
        p.InventoryRemove(Item(*item), def.RequiredItemCount);
    }
    s.Apply(p, true);
    const SkillProperty& row = TableRow(def.name);
    float manaCoef = p.scripts ? p.scripts->ManaUsageCoef : 1.0f;
    float cdCoef = p.scripts ? p.scripts->CooldownCoef : 1.0f;
    // The cast cuts the fraction off: a cost of 10 with a coefficient of 0.75 takes 7 mana.
    auto used = static_cast<int32_t>(manaCoef * static_cast<float>(row.ManaCost));
    p.SetMana(p.mana() - used);
    if (EntityHooks::Current().ChatTargetAddLog) EntityHooks::Current().ChatTargetAddLog(p, 2, std::to_string(used), "");
    // The client is sent the same scaled duration that StartCooldown stores, so the shown cooldown
    // and the enforced one agree.
    p.TargetSetCooldownSkill(p.connectionToClient(), skillIndex, row.Cooldown * cdCoef);
    StartCooldown(p, skillIndex, row.Cooldown * cdCoef);
}

void TargetSyncSkillTreeToClient(Player& p) {
    EnsureTree(p);
    PlayerCalls::Send(p, PlayerComp::Player, "TargetSyncSkillTreeToClient", p.SkillTree);
}

// A tree must be below the player's level, and the total is limited to 2 * level - 18 points, so
// level 10 allows 2 and level 60 allows 102. Tree 3 also needs level 60 and stops once its points
// exceed level - 60: at level 61 it goes 0, 1, 2 and then refuses. An index outside 0 to 3 throws
// before the tree is indexed with it.
void CmdAddPointToSkillTree(Player& p, int32_t t) {
    EnsureTree(p);
    int32_t level = p.level.Get();
    if (t == 3 && level < 60) {
        Popup(p, "must_above_60_for_master_skill");
        return;
    }
    if (t == 3 && p.SkillTree[3] > level - 60) return;
    if (t < 0 || t > 3) throw std::out_of_range("skill tree " + std::to_string(t));
    int32_t sum = p.SkillTree[0] + p.SkillTree[1] + p.SkillTree[2] + p.SkillTree[3];
    if (p.SkillTree[static_cast<size_t>(t)] < level && level > 9 && 2 * level - sum - 18 > 0) {
        p.SkillTree[static_cast<size_t>(t)] += 1;
        TargetSyncSkillTreeToClient(p);
    }
    // This part also runs when the limits granted no point, so the passives are rebuilt and the
    // client is told to prepare either way.
    ResetPassiveSkills(p);
    PlayerCalls::Send(p, PlayerComp::Player, "TargetPrepareClient");
}

// The fee comes first, so a player who cannot pay keeps the points. The tree must be zeroed before
// the passives are rebuilt, because the rebuild reads it.
void CmdResetSkill(Player& p) {
    if (!TakeGold(p, "must_have_1m_for_skill_stat")) return;
    EnsureTree(p);
    for (auto& v : p.SkillTree) v = 0;
    TargetSyncSkillTreeToClient(p);
    // The passives the points unlocked go with them.
    ResetPassiveSkills(p);
}

void CmdresetStat(Player& p) {
    for (size_t i = 0; i < p.equipment.size(); ++i) {
        if (i == 23 || i == 24 || !p.Equipped(i)) continue;
        // The client never asks with equipment worn: the connection ends, and as the reset
        // does not go ahead, no fee is taken.
        if (auto* c = p.connectionToClient()) c->Disconnect();
        return;
    }
    // Checked before the fee, since the five attributes reset below live in this object.
    if (!p.onlyOwnerSync) return;
    if (!TakeGold(p, "must_have_1m_for_reset_stat")) return;
    for (auto* stat : {&p.onlyOwnerSync->str, &p.onlyOwnerSync->dex, &p.onlyOwnerSync->hp, &p.onlyOwnerSync->intt,
                       &p.onlyOwnerSync->mp})
        *stat = 50;
    p.SetAbility();
}

// Rebuilds the table from nothing, so passives whose level or points no longer suffice drop out.
// PassiveSkillsIndexes maps a buff type to a position in PassiveSkills, and a later skill of the
// same type takes over that position: skills with types A, B, A leave two entries, the first
// holding the third skill. SetAbility runs last, once the new table is complete.
void ResetPassiveSkills(Player& p) {
    EnsureTree(p);
    p.PassiveSkillsIndexes.clear();
    p.PassiveSkills.clear();
    for (const Skill& s : p.skills) {
        const ScriptableSkill& def = s.data();
        int32_t required = def.requiredLevel.baseValue;
        if (p.level.Get() < required || !def.isPassive) continue;
        // An index above 4 has no tree behind it, so the skill is skipped before the vector is
        // read.
        if (def.TreeIndex > 0 &&
            (def.TreeIndex > 4 || p.SkillTree[static_cast<size_t>(def.TreeIndex - 1)] < required))
            continue;
        auto* buff = dynamic_cast<const BuffSkill*>(&def);
        std::string key = buff ? buff->BuffType : std::string();
        auto it = p.PassiveSkillsIndexes.find(key);
        if (it != p.PassiveSkillsIndexes.end()) {
            p.PassiveSkills[static_cast<size_t>(it->second)] = s;
        } else {
            p.PassiveSkillsIndexes[key] = static_cast<int32_t>(p.PassiveSkills.size());
            p.PassiveSkills.push_back(s);
        }
    }
    p.SetAbility();
}

// The value -1 marks an index not found yet. Once set it is kept, and if no skill is learned by
// default it stays -1, so a later call searches again.
void DefaulSkillIndexDetect(Player& p) {
    if (p.defaultSkillIndex != -1) return;
    for (size_t i = 0; i < p.skills.size(); ++i)
        if (p.skills[i].data().learnDefault) {
            p.defaultSkillIndex = static_cast<int32_t>(i);
            return;
        }
}

void RegisterRemoteCalls() {
    PlayerCalls::Command(PlayerComp::Player, "CmduseSkillWithoutWait", &CmduseSkillWithoutWait);
    PlayerCalls::Command(PlayerComp::Player, "CmdAddPointToSkillTree", &CmdAddPointToSkillTree);
    PlayerCalls::Command(PlayerComp::Player, "CmdResetSkill", &CmdResetSkill);
    PlayerCalls::Command(PlayerComp::Player, "CmdresetStat", &CmdresetStat);
}

}  // namespace PlayerSkillUse
