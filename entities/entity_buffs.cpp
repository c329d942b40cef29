// Regeneration, per-second buff effects, buff placement and expiry, speed.
#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "net/network_identity.h"
#include "platform/engine/time.h"

namespace {

// Runs the buff life cycle of an entity and the regeneration that depends on it. Recover applies
// the per-second effects through HealthAndManaBuffs, then recomputes speed, then regenerates
// health and mana. AddOrRefreshBuff puts a buff into the buffs list, raises the matching flags on
// the entity and triggers its instant effects. CleanupBuffs lowers those flags through
// UndoBuffFlags, drops the expired entries and then recomputes speed and abilities. The buffs list
// is the shared state: UpdateSpeed sums it afresh, so it has to run after the list has changed.
Player* OnlineCaster(const Buff& b) { return b.caster.empty() ? nullptr : Player::FindOnline(b.caster); }

// A buff that cannot stack counts once, whatever currentStack holds.
int32_t Stacks(const Buff& b) { return b.canStackable() ? b.currentStack : 1; }

void ChatLog(Entity& e, int32_t kind, const std::string& text) {
    if (auto* p = dynamic_cast<Player*>(&e); p && EntityHooks::Current().ChatTargetAddLog)
        EntityHooks::Current().ChatTargetAddLog(*p, kind, text, "");
}

std::string FloatText(float v) {
    // The decimal text of a per-second value as the chat line shows it.
    if (v == std::trunc(v)) return std::to_string(static_cast<int64_t>(v));
    // std::to_string writes six decimals, so -2.5 arrives as "-2.500000" and the loop trims it to
    // "-2.5". Whole values such as -30 have already returned without a decimal point.
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

}  // namespace

// Both amounts are added to the current values, so a negative argument drains.
void Entity::GiveHealthAndMana(int32_t Health, int32_t Mana) {
    if (!ServerOnly("void Entity::GiveHealthAndMana(int32_t,int32_t)")) return;
    SetHealth(health() + Health);
    SetMana(mana() + Mana);
}

void Entity::Recover() {
    if (!ServerOnly("void Entity::Recover()")) return;
    // A dead or disabled entity gets neither buff effects nor regeneration, so a lingering healing
    // buff cannot raise it here.
    if (!enabled() || health() < 1) return;
    HealthAndManaBuffs();
    UpdateSpeed();
    auto* self = dynamic_cast<Player*>(this);
    // A player whose lastUseSkillTimeServer still lies in the future does not regenerate. Buff
    // effects and speed come before this test and so go on during that time.
    if (self && self->lastUseSkillTimeServer > Time::time()) return;
    if (health() == healthMax.Get() && _mana.Get() == manaMax) return;
    if (healthRecovery) {
        // The rate is a fraction of maximum health and sitting doubles it: 0.25 of 1000 gives 250,
        // or 500 when sitting. The cast drops any fraction.
        int32_t add = state() == StateEnum::SITTING
                          ? static_cast<int32_t>(HPRecoveryRatePercent * static_cast<float>(healthMax.Get()) * 2.0f)
                          : static_cast<int32_t>(HPRecoveryRatePercent * static_cast<float>(healthMax.Get()));
        SetHealth(health() + add);
    }
    if (manaRecovery && self) {
        // Mana regeneration is for players and grows with inttStat: 80 or less gives factor 1, 160
        // gives 2, and 240 or more stays at 3.
        float f = std::clamp(static_cast<float>(self->inttStat()) / 80.0f, 1.0f, 3.0f);
        SetMana(mana() + static_cast<int32_t>(MPRecoveryRatePercent * static_cast<float>(manaMax) * f));
    }
}

// The else-if chain gives a buff one kind of effect per tick, the first nonzero one in this order:
// flat health, flat mana, health percent, mana percent, damage. A buff that sets both flat health
// and flat mana therefore changes health alone.
void Entity::HealthAndManaBuffs() {
    auto* self = dynamic_cast<Player*>(this);
    // Effects may add or remove buffs (a kill), so walk a copy.
    std::vector<Buff> list(buffs.begin(), buffs.end());
    for (const Buff& b : list) {
        int32_t n = Stacks(b);
        if (float h = b.buffsHealthPerSecond(); h != 0) {
            for (int32_t i = 0; i < n; ++i) {
                // The cast works per stack, so -2.5 with three stacks takes 2 three times, 6 in
                // total.
                SetHealth(health() + static_cast<int32_t>(h));
                if (h < 0 && self) ChatLog(*this, 3, FloatText(h));
            }
            // The caster is told once per buff, outside the stack loop, and only while online.
            if (h < 0 && self)
                if (Player* c = OnlineCaster(b)) c->OnDamageDealtToPlayer(*self);
        } else if (float m = b.buffsManaPerSecond(); m != 0) {
            for (int32_t i = 0; i < n; ++i) SetMana(mana() + static_cast<int32_t>(m));
        } else if (float p = b.buffsHealthPercentPerSecond(); p != 0) {
            for (int32_t i = 0; i < n; ++i) {
                // The percent value is a fraction of maximum health: -0.25 of 1000 takes 250 per
                // stack.
                int32_t v = static_cast<int32_t>(p * static_cast<float>(healthMax.Get()));
                SetHealth(health() + v);
                if (p < 0 && self) ChatLog(*this, 3, std::to_string(v));
            }
            if (p < 0 && self)
                if (Player* c = OnlineCaster(b)) c->OnDamageDealtToPlayer(*self);
        } else if (float q = b.buffsManaPercentPerSecond(); q != 0) {
            for (int32_t i = 0; i < n; ++i) SetMana(mana() + static_cast<int32_t>(q * static_cast<float>(manaMax)));
        } else if (b.data().GiveDamageEverySecond) {
            // Damage over time is a real hit by the caster through DealDamageAt, with
            // EverySecondDamageCoef as its multiplier. Three stacks make three hits, and an
            // offline caster makes none.
            const SkillProperty* row = EntitySettings::Current().Skill(b.name());
            // A buff skill without a table row deals nothing per second.
            for (int32_t i = 0; i < n && row; ++i)
                if (Player* c = OnlineCaster(b)) c->DealDamageAt(*this, c, Skill(b.data()), row->EverySecondDamageCoef);
        }
    }
}

// Flat bonuses are summed before the percent factor is applied: a speedNorm of 5 with +1 flat and
// -0.5 percent gives (5 + 1) * 0.5 = 3.
void Entity::UpdateSpeed() {
    if (!isServerMy) return;
    float s = speedNorm;
    float f = 1.0f;
    for (const Buff& b : buffs) {
        s += static_cast<float>(b.buffsSpeed());
        f += b.buffsSpeedPercent();
    }
    // Slows may add up to more than 100 percent. Without this floor a negative factor times a
    // negative flat sum would come out as a positive speed.
    f = std::max(0.0f, f);
    float v = s * f;
    speed = v < 0 ? 0.0f : v;
    // speedTemp holds the speed of the previous run, so the call goes out only when the value
    // differs. It must be stored after the comparison.
    if (speed != speedTemp) RpcUpdateSpeed(speed);
    speedTemp = speed;
}

void Entity::AddOrRefreshBuff(const Buff& buff) {
    try {
        const BuffSkill& skill = buff.data();
        if (skill.deBuff && AvoidDeBuff) return;

        int32_t existing = -1;
        for (size_t i = 0; i < buffs.size(); ++i) {
            const BuffSkill& other = buffs[i].data();
            // A skill without a BuffType is matched by its own name, one with a BuffType by that
            // type.
            if (skill.BuffType.empty() ? other.name == skill.name : other.BuffType == skill.BuffType) {
                existing = static_cast<int32_t>(i);
                break;
            }
        }
        // One buff per type: a different buff of an occupied type waits until that one ends.
        if (existing >= 0 && !skill.BuffType.empty() && buffs[existing].data().name != skill.name) return;

        // A refresh removes the old entry and appends the new one, so the new end time replaces
        // the old.
        if (!skill.canStackable) {
            if (existing >= 0) buffs.RemoveAt(static_cast<size_t>(existing));
            buffs.Add(buff);
        } else if (existing < 0) {
            Buff b = buff;
            b.currentStack = 1;
            buffs.Add(b);
        } else if (buffs[existing].currentStack < skill.maxStack) {
            Buff b = buff;
            b.currentStack = buffs[existing].currentStack + 1;
            // A further stack keeps the old end time, so stacking adds strength but no duration.
            b.buffTimeEnd = buffs[existing].buffTimeEnd;
            buffs.Set(static_cast<size_t>(existing), b);
        } else {
            // At maxStack the call ends before the flags and instant effects below, so another
            // cast of a full stack does nothing.
            return;
        }

        if (!skill.BuffType.empty() && (skill.buffsHealthMax.baseValue > 0 || skill.buffsHealthMaxPercent.baseValue > 0))
            nextyuzde = HealthPercent();

        auto* self = dynamic_cast<Player*>(this);
        if (skill.isDeleteBuff) {
            if (skill.deleteBuffType == "defense") deleteDefenseBuff = true;
            else if (skill.deleteBuffType == "attack") deleteAtackBuff = true;
            else if (skill.deleteBuffType == "health") deleteHealthBuff = true;
        }
        // A flag raised in this part needs its counterpart in UndoBuffFlags, otherwise it would
        // outlast the buff.
        if (skill.buffSeeInvisible) SeeInvisibles = true;
        if (skill.buffinVisible) isInvisible = true;
        if (skill.isBlindSkill) {
            ForceBlind = true;
            if (self && self->scripts) self->scripts->TargetBlindSkill(connectionToClient(), true);
        }
        if (skill.AvoidDeBuff) AvoidDeBuff = true;
        if (skill.buffSize != 0 && self) self->ScaleCof = static_cast<int8_t>(skill.buffSize + 1);
        int32_t speedFlat = skill.buffsSpeed.Get(buff.level);
        float speedPct = skill.buffsSpeedPercent.Get(buff.level);
        // The buff is already in the list here, which UpdateSpeed needs in order to count it.
        if (speedFlat != 0 || speedPct != 0) UpdateSpeed();

        Player* caster = buff.caster.empty() ? nullptr : Player::FindOnline(buff.caster);
        if (skill.SetBuffInArea && caster && !(self && self->inForgottenTemple) && skill.AreaBuff &&
            EntityHooks::Current().OverlapSphere) {
            for (Entity* e : EntityHooks::Current().OverlapSphere(position(), skill.AreaBuffRange, "Player")) {
                if (!e || !caster->CanAttack(*e) || e->ObserverZone() != ObserverZone()) continue;
                if (auto* m = dynamic_cast<Monster*>(e); m && m->YakindanVurulsun) continue;
                // The spread buff goes through this same method at level 1 with the original
                // caster, so its flags and instant effects run on the entity it reaches.
                e->AddOrRefreshBuff(Buff(*skill.AreaBuff, 1, buff.caster));
            }
        }
        if (!skill.AdditionalCommandSkill.empty() && caster)
            caster->UseCommandSkillWithTarget(skill.AdditionalCommandSkill, this, buff);
        if (speedFlat < 0 || speedPct < 0) RpcCastEndEffect("DeSpeed", buff.buffTime());
        if (!buff.caster.empty() && !skill.DontDamageIfThereIsCommandSkill) {
            // A health amount brings the mana amount with it at any distance. A buff with mana
            // alone needs its caster online and within castRange.
            if (skill.buffHealthAdd != 0) {
                GiveHealthAndMana(skill.buffHealthAdd, skill.buffManaAdd);
            } else if (skill.buffManaAdd != 0 && caster &&
                       Vector3::Distance(caster->position(), position()) <= skill.castRange.baseValue) {
                GiveHealthAndMana(skill.buffHealthAdd, skill.buffManaAdd);
            }
            const SkillProperty* row = EntitySettings::Current().Skill(skill.name);
            if (row && row->EkCarpan > 0 && caster) caster->DealDamageAt(*this, caster, Skill(skill), 1.0f);
        }
        // CleanupBuffs makes the same buffTime test, so abilities are recomputed both when a timed
        // buff starts and when it ends.
        if (skill.buffTime.baseValue != 0) SetAbility();
    } catch (...) {
        ReportFault(std::current_exception());
    }
}

// The buff is still in the list during this call, so a speed change is only reported through
// speedChanged and the caller recomputes after the removal.
void Entity::UndoBuffFlags(const Buff& b, bool& speedChanged) {
    const BuffSkill& skill = b.data();
    auto* self = dynamic_cast<Player*>(this);
    if (skill.buffSeeInvisible) SeeInvisibles = false;
    if (skill.buffinVisible) isInvisible = false;
    if (b.buffsSpeed() != 0 || b.buffsSpeedPercent() != 0) speedChanged = true;
    if (skill.isBlindSkill) {
        ForceBlind = false;
        if (self && self->scripts) self->scripts->TargetBlindSkill(connectionToClient(), false);
    }
    if (skill.AvoidDeBuff) AvoidDeBuff = false;
    if (skill.isDeleteBuff) {
        if (skill.deleteBuffType == "defense") deleteDefenseBuff = false;
        else if (skill.deleteBuffType == "attack") deleteAtackBuff = false;
        else if (skill.deleteBuffType == "health") deleteHealthBuff = false;
    }
    if (skill.buffSize != 0 && self) self->ScaleCof = 1;
}

void Entity::CleanupBuffs() {
    try {
        cleaningBuffs.clear();
        bool speedChanged = false;
        bool recompute = false;
        for (const Buff& b : buffs) {
            if (b.BuffTimeRemaining(false, 0) != 0) continue;
            UndoBuffFlags(b, speedChanged);
            if (b.data().buffTime.baseValue != 0) recompute = true;
            cleaningBuffs.push_back(b.name());
        }
        if (cleaningBuffs.empty()) return;
        // Walking backwards keeps the indexes still to be visited valid after RemoveAt.
        for (size_t i = buffs.size(); i-- > 0;)
            if (std::find(cleaningBuffs.begin(), cleaningBuffs.end(), buffs[i].name()) != cleaningBuffs.end())
                buffs.RemoveAt(i);
        // Run before the removal, this would still count the expired buffs.
        if (speedChanged) UpdateSpeed();
        if (recompute) SetAbility();
    } catch (...) {
        ReportFault(std::current_exception());
    }
}

// DealDamageAt calls this when a hit reveals either side. The flag falls before RebuildObservers
// runs, and it falls only if an invisibility buff was found, which is why DealDamageAt also clears
// it directly.
void Entity::DeleteinVisibleBuff() {
    try {
        for (size_t i = buffs.size(); i-- > 0;) {
            if (!buffs[i].buffinVisible()) continue;
            buffs.RemoveAt(i);
            isInvisible = false;
            if (EntityHooks::Current().RebuildObservers) EntityHooks::Current().RebuildObservers(*this);
        }
    } catch (...) {
        // The scan ends quietly.
    }
}

void Entity::DeleteScaleBuff() {
    auto* self = dynamic_cast<Player*>(this);
    for (size_t i = buffs.size(); i-- > 0;) {
        if (buffs[i].buffSize() == 0) continue;
        buffs.RemoveAt(i);
        // Only players have ScaleCof; on other entities the buff is simply removed.
        if (self) self->ScaleCof = 1;
    }
}
