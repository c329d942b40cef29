// The damage pipeline: one hit from any attacker to any target.
#include <algorithm>
#include <cmath>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/random.h"

namespace {

// A hit of a monster or an NPC on a player: the value before the factor 3.
int32_t DefenceOfPlayerTarget(Player& t) {
    int32_t d = t.defense();
    int32_t bonus = t.defenseBonus();
    // Only a positive bonus counts. Otherwise the target's stored m_sACAmount is reset, so asking
    // for the defence can also change the target.
    if (bonus > 0) d += bonus;
    else t.m_sACAmount = 0;
    return d;
}

// found separates a missing key from a stored coefficient of 1.
float Coefficient(const std::string& key, bool& found) {
    const auto& c = EntitySettings::Current().PlayerCoofients;
    auto it = c.find(key);
    found = it != c.end();
    return found ? it->second : 1.0f;
}

// A missing key returns the amount untouched. A found one multiplies and drops the fraction: 301
// at 0.5 becomes 150.
int32_t ApplyCoefficient(int32_t amount, const std::string& key) {
    bool found = false;
    float c = Coefficient(key, found);
    return found ? static_cast<int32_t>(c * static_cast<float>(amount)) : amount;
}

}  // namespace

// One roll is compared with the cumulative limits of the first band whose lower bound the rate
// reaches. A rate of 1.0 lands in the 0.8 band: up to 1000 is GREAT_SUCCESS, up to 3000 SUCCESS,
// up to 9000 NORMAL, and above that FAIL.
int32_t Entity::GetHitRate(float rate) const {
    int a = Random::Range(1, 10000);
    struct Band {
        float from;
        int great, success, normal;
    };
    // The bands must stay in descending order, since the first match wins. The last bound of minus
    // infinity catches the remaining rates.
    static const Band bands[] = {
        {5.0f, 3500, 7500, 9800},   {3.0f, 2500, 6000, 9600},   {2.0f, 2000, 5000, 9400},
        {1.25f, 1500, 4000, 9200},  {0.8f, 1000, 3000, 9000},   {0.5f, 800, 2500, 8000},
        {0.33f, 600, 2000, 7000},   {0.2f, 400, 1500, 6000},    {-INFINITY, 200, 1000, 5000},
    };
    for (const Band& b : bands) {
        if (rate < b.from) continue;
        if (a <= b.great) return GREAT_SUCCESS;
        if (a <= b.success) return SUCCESS;
        if (a <= b.normal) return NORMAL;
        return FAIL;
    }
    return FAIL;
}

int32_t Entity::GetMagicDamage(int32_t damage, Player& target, int32_t projectileCount, int32_t MagicType) {
    auto* attacker = dynamic_cast<Player*>(this);
    if (MagicType >= 1 && MagicType <= 3) {
        // MagicType picks the resistance: 1 flame, 2 ice, 3 light. A resistance of 100 removes a
        // tenth of the damage, so 1000 damage against 50 loses 50.
        int32_t r = MagicType == 1 ? target.FlameR : MagicType == 2 ? target.IceR : target.LightR;
        damage -= static_cast<int32_t>((static_cast<float>(damage) / 10.0f) * (static_cast<float>(r) / 100.0f));
    }
    // The slots are flame, ice, light and poison, in the same order as res below. Type 0 collects
    // the first three bonuses, types 1 to 3 only their own, and poison is added for any player
    // attacker.
    int32_t bonus[4] = {0, 0, 0, 0};
    if (attacker) {
        if (MagicType == 0 || MagicType == 1) bonus[0] = attacker->FlameBonus();
        if (MagicType == 0 || MagicType == 2) bonus[1] = attacker->BuzBonus();
        if (MagicType == 0 || MagicType == 3) bonus[2] = attacker->LightBonus();
        bonus[3] = attacker->PosionBonus();
    }
    const int32_t res[4] = {target.FlameR, target.IceR, target.LightR, target.PosionR};
    bool intMage = attacker && attacker->isMageInt();
    for (int i = 0; i < 4; ++i) {
        if (bonus[i] <= 0) continue;
        int32_t r = intMage ? static_cast<int32_t>(static_cast<float>(res[i]) * 0.125f) : res[i];
        // Resistance works as a percentage of the bonus, but takes at most 200. A bonus of 300
        // against 80 would lose 240, loses 200 and keeps 100. For a mage with isMageInt the 80
        // counts as 10, so 30 is lost and 270 stays. The product is 64-bit so that it cannot
        // overflow.
        int64_t cut = std::min<int64_t>(static_cast<int64_t>(bonus[i]) * r / 100, 200);
        bonus[i] -= static_cast<int32_t>(cut);
    }
    damage += bonus[0] + bonus[1] + bonus[2] + bonus[3];
    // The total is shared among the projectiles: 900 over three makes 300 for this hit. A count of
    // 0 or 1 leaves it whole.
    if (projectileCount >= 2) damage = damage / projectileCount;
    return damage;
}

int32_t Entity::GetACDamage(int32_t damage, Player& target) {
    auto* attacker = dynamic_cast<Player*>(this);
    if (!attacker) return damage;
    std::string kind = attacker->EquippedKind(6);
    // -1 means that no resistance fits the weapon in slot 6, and then the first cut is skipped.
    int32_t r = -1;
    if (kind == "SWORD") r = target.SwordR();
    else if (kind == "DAGGER") r = target.DaggerR();
    else if (kind == "AXE") r = target.AxeR();
    else if (kind == "MACE") r = target.MaceR();
    else if (kind == "BOW") r = target.BowR();
    else if (kind == "SPEAR" || kind == "HAMMER" || kind == "SCYTHE") r = target.SpearR();
    // Two points of resistance remove one percent: 500 damage against 40 loses 100. A bow in slot
    // 8 then cuts the reduced value again, so with BowR at 20 the 400 becomes 360.
    if (r >= 0) damage -= (r * damage) / 200;
    if (attacker->EquippedKind(8) == "BOW") damage -= (target.BowR() * damage) / 200;
    return damage;
}

// The hit is a fixed 1750, without defence or skill rows, and an invincible target is spared.
void Entity::DealDamageTower(Entity& target) {
    if (!ServerOnly("void Entity::DealDamageTower(Entity)")) return;
    if (target.invincible) return;
    target.SetHealth(target.health() - 1750);
    if (auto* p = dynamic_cast<Player*>(&target)) p->TargetOnDamageReceived(p->connectionToClient(), 1750);
}

// This entity is the attacker; the caster argument is not read. The attacker's type selects how
// the amount is computed, then come the shared scaling, the damage record, the health change, the
// end of invisibility, aggro and the messages. AddOrRefreshBuff and HealthAndManaBuffs also
// deliver buff hits through here.
void Entity::DealDamageAt(Entity& target, Entity* /*caster*/, const Skill& skill, float katsayi) {
    if (!ServerOnly("void Entity::DealDamageAt(Entity,Entity,Skill,float)")) return;
    const ScriptableSkill& def = skill.data();
    const SkillProperty* row = EntitySettings::Current().Skill(def.name);
    // A skill without a table row deals nothing, like one whose EkCarpan is 0.
    if (!row || row->EkCarpan == 0) return;

    auto* tPlayer = dynamic_cast<Player*>(&target);
    auto* tMonster = dynamic_cast<Monster*>(&target);
    auto* aPlayer = dynamic_cast<Player*>(this);
    auto* aMonster = dynamic_cast<Monster*>(this);
    auto* aNpc = dynamic_cast<Npc*>(this);

    int32_t amount = 0;
    // Set for amounts that must not be scaled by lost health or katsayi further down.
    bool fixed = false;
    if (aMonster) {
        // Monsters hit players; another target has none of the values read here.
        if (!tPlayer || target.health() == 0) return;
        int32_t d = DefenceOfPlayerTarget(*tPlayer);
        int32_t mob = aMonster->MobDamage;
        // Defence divides the hit: MobDamage 100 against defence 160 gives 20000 / 400 = 50. The
        // added 240 keeps the divisor positive at zero defence.
        int32_t x = (mob * 200) / (std::max(d, 0) + 240);
        int32_t value = 0;
        if (x >= 1) {
            int r = Random::Range(0, x);
            // 85 percent of x is certain and up to about 30 percent is random, so x = 50 gives 42
            // plus at most about 15. The result is capped at 2.6 times MobDamage.
            value = std::min(static_cast<int32_t>(r * 0.3) + static_cast<int32_t>(x * 0.85),
                             static_cast<int32_t>(mob * 2.6));
            if (tPlayer->inForgottenTemple) value = tPlayer->healthMax.Get() / 15;
            // Tested last, so a stone monster's share of maximum health replaces the temple's.
            // With the factor 3 below, a player with 3000 maximum health loses 300.
            if (aMonster->isMonsterStoneMonster) value = tPlayer->healthMax.Get() / 30;
        }
        amount = value * 3;
    } else if (aNpc) {
        if (!tPlayer || target.health() == 0) return;
        int32_t d = DefenceOfPlayerTarget(*tPlayer);
        double dmg = damage();
        // The same curve as for monsters, but based on damage() and without the factor 3.
        int32_t x = static_cast<int32_t>(dmg * 100.0 * 200.0 / 100.0 / static_cast<double>(std::max(d, 0) + 240));
        int32_t value = 0;
        if (x >= 1) {
            int r = Random::Range(0, x);
            value = std::min(static_cast<int32_t>(r * 0.3) + static_cast<int32_t>(x * 0.85),
                             static_cast<int32_t>(dmg * 2.6));
            if (tPlayer->inForgottenTemple) value = tPlayer->healthMax.Get() / 15;
        }
        amount = value;
    } else if (aPlayer) {
        if (tPlayer && (tPlayer->SafeArea || tPlayer->GhostMode || tPlayer->state() == StateEnum::MINING)) return;
        // Both hooks are optional; an unset hook forbids nothing.
        if (tMonster && CombatHooks::Current().MayDamageMonster && !CombatHooks::Current().MayDamageMonster(*aPlayer, *tMonster))
            return;
        if (auto& may = EntityHooks::Current().PlayerMayHit; may && !may(*aPlayer, target)) return;
        if (aPlayer->GM.Get() == 2 && aPlayer->GMModeEffect && !tPlayer) {
            amount = 15000;
            fixed = true;
        } else if (tMonster && tMonster->YakindanVurulsunDamage != 0) {
            amount = tMonster->YakindanVurulsunDamage;
            fixed = true;
        } else if (tMonster && tMonster->isMonsterStoneMonster) {
            float hm = static_cast<float>(tMonster->healthMax.Get());
            // Stone monsters lose a share of maximum health per hit, so the attacker's strength
            // does not matter: a boss with 36000 loses 800 to 1000, another with 35000 loses 5000
            // to 7000.
            amount = tMonster->BOSS ? static_cast<int32_t>(Random::Range(hm / 45.0f, hm / 36.0f))
                                    : static_cast<int32_t>(Random::Range(hm / 7.0f, hm / 5.0f));
            fixed = true;
        }
        if (!fixed) {
            Entity* at = aPlayer->target();
            auto* atPlayer = dynamic_cast<Player*>(at);
            if ((atPlayer && atPlayer->OX) || aPlayer->OX) return;
            if (aPlayer->inLunarWar && aPlayer->IsLunarWarEnded && NetSide::sceneName == "event") return;

            int32_t d = target.defense();
            if (target.m_sACAmount > 0) d += target.m_sACAmount;
            else target.m_sACAmount = 0;
            if (tMonster && tMonster->isMonsterStoneMonster) d = std::max(target.m_sACAmount, 0);
            int32_t p = target.m_sACPercent;
            // The percentage is the part of the defence that remains: 75 turns 200 into 150.
            // Values outside 1 to 99 leave it as it is.
            if (p >= 1 && p <= 99) d = d - (100 - p) * d / 100;
            // The product needs 64 bits: an m_sTotalHit of 40000 against a monster reaches
            // 2,400,000,000 before the division.
            int64_t a = static_cast<int64_t>(aPlayer->m_sTotalHit) * 100;
            if (tMonster) a *= 3;
            // An m_sTotalHit of 200 against a player with defence 160 gives x = 40000 / 400 = 100;
            // against a monster the tripled hit gives 300.
            int32_t x = static_cast<int32_t>((a * 200 / 100) / (std::max(d, 0) + 240));
            float value;
            if (def.followupDefaultAttack) {
                // For x = 100 a default attack lands at about 97 to 103: 85 plus 0.3 of a roll
                // around half of x.
                int v = Random::Range(4 * x / 10, 6 * x / 10);
                value = static_cast<float>(x) * 0.85f + static_cast<float>(v) * 0.3f;
            } else {
                // EkCarpan is a percentage of x: 150 turns 100 into t = 150, and the roll adds
                // about 18 to 27. The 0.99 makes up for the fraction lost in the cast.
                int32_t t = static_cast<int32_t>(row->EkCarpan / 100.0f * static_cast<float>(x));
                int v = Random::Range(4 * t / 10, 6 * t / 10);
                value = static_cast<float>(v) * 0.3f + static_cast<float>(t) + 0.99f;
            }
            amount = static_cast<int32_t>(value);
            if (tPlayer) {
                int32_t projectiles = 0;
                if (auto* tp = dynamic_cast<const TargetProjectileSkill*>(&def); tp && tp->ProjectileCount >= 2)
                    projectiles = tp->ProjectileCount;
                // Against players the order matters, because the integer steps work on the
                // previous result: magic and projectile split, weapon resistance, GlobalDamage,
                // then the class pair coefficient.
                amount = GetMagicDamage(amount, *tPlayer, projectiles, def.SkillMagicType);
                amount = GetACDamage(amount, *tPlayer);
                amount = static_cast<int32_t>(EntitySettings::Current().GlobalDamage * static_cast<float>(amount));
                std::string aw = aPlayer->AttackerClassWord(), tw = tPlayer->TargetClassWord();
                if (!aw.empty() && !tw.empty()) amount = ApplyCoefficient(amount, aw + "X" + tw);
                if (tPlayer->IsSkillIntiharActive) tPlayer->SkillIntiharDamageAmount += amount;
            }
        }
    } else {
        // A pet's own hit is computed by the pet (its DealDamageAt override).
        return;
    }

    if (!fixed) {
        // The extra grows with the health the target has lost: 400 damage at a quarter health with
        // a coefficient of 0.5 adds 0.75 * 400 * 0.5 = 150.
        if (def.isDependedHealthAmount)
            amount += static_cast<int32_t>((1.0f - target.HealthPercent()) * static_cast<float>(amount) *
                                           def.CoefficientByLostHealth);
        amount = static_cast<int32_t>(static_cast<float>(amount) * katsayi);
    }

    if (tMonster && aPlayer) {
        if (tMonster->YakindanVurulsunDamage == 0) {
            // The class tests are independent, so an attacker that matches several has the
            // coefficients applied one after another.
            if (aPlayer->isAsas()) amount = ApplyCoefficient(amount, "asasXmob");
            if (aPlayer->isArcher()) amount = ApplyCoefficient(amount, "archerXmob");
            if (aPlayer->isMage()) amount = ApplyCoefficient(amount, "mageXmob");
            if (aPlayer->isWarrior()) amount = ApplyCoefficient(amount, "warriorXmob");
            if (aPlayer->isPriest()) amount = ApplyCoefficient(amount, "priestXmob");
            if (aPlayer->isMageInt()) amount = ApplyCoefficient(amount, "mageintXmob");
        }
        tMonster->AddDamageFromPlayer(*aPlayer, amount);
    } else if (auto* tNpc = dynamic_cast<Npc*>(&target); tNpc && aPlayer) {
        tNpc->AddDamageFromPlayer(*aPlayer, amount);
    }

    // An invincible target keeps its health, but aggro and the messages still follow.
    if (!target.invincible) target.SetHealth(target.health() - amount);

    // The buffs go first, since DeleteinVisibleBuff clears the flag only when it finds one. The
    // plain assignments below also cover invisibility without a buff.
    if (target.isInvisible) target.DeleteinVisibleBuff();
    if (isInvisible) {
        isInvisible = false;
        DeleteinVisibleBuff();
    }
    target.isInvisible = false;
    isInvisible = false;

    target.OnAggro(*this);

    if (aPlayer) {
        if (EntityHooks::Current().ChatTargetAddLog)
            EntityHooks::Current().ChatTargetAddLog(*aPlayer, 1, std::to_string(amount), target.entityName());
        // Goes to the attacker's connection, while the messages in the next block concern the
        // player who was hit.
        target.TargetOnDamageReceivedToEnemy(aPlayer->connectionToClient(), amount);
    }
    if (tPlayer) {
        tPlayer->TargetOnDamageReceived(tPlayer->connectionToClient(), amount);
        target.UpdateHealth(target._health.Get());
    }
}
