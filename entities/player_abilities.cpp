// Attack, defence, maximum health and mana and resistances from level, stats,
// class coefficients, equipment, buffs and passive skills.
#include <algorithm>
#include <cmath>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"

namespace {

// Gives null for a skill whose data is not a BuffSkill. The loops over PassiveSkills test for
// this, so such a skill adds nothing to the stats.
const BuffSkill* PassiveDef(const Skill& s) { return dynamic_cast<const BuffSkill*>(&s.data()); }

// Picks the coefficient column for a weapon kind. An unlisted or empty kind gives 0, which removes
// the level-dependent term from the attack formula but leaves the base term.
float WeaponFactor(const Katsayi& row, const std::string& kind) {
    if (kind == "SWORD") return ClassCoefficients::Parse(row.Sword, false);
    if (kind == "DAGGER") return ClassCoefficients::Parse(row.ShortSword, false);
    if (kind == "AXE") return ClassCoefficients::Parse(row.Axe, false);
    if (kind == "MACE") return ClassCoefficients::Parse(row.Club, false);
    if (kind == "SPEAR") return ClassCoefficients::Parse(row.Spear, false);
    if (kind == "SCYTHE") return ClassCoefficients::Parse(row.Scythe, false);
    if (kind == "HAMMER") return ClassCoefficients::Parse(row.Hammer, false);
    if (kind == "STAFF") return ClassCoefficients::Parse(row.Staff, false, 3.0f);
    if (kind == "BOW") return ClassCoefficients::Parse(row.Bow, false, 0.45f);
    return 0.0f;
}

}  // namespace

// Recomputes the stats from their sources rather than adjusting the old values, so repeated calls
// do not pile bonuses up. It has to run again after level, gear, buffs or passives change.
void Player::SetAbility() {
    if (LevelName == "serverSec") return;
    // The server computes this for any player, a client just for its own.
    if (!NetSide::serverActive && !isClientMyEntity) return;
    if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>();
    UpdateSpeed();
    const int32_t lvl = level.Get();
    const ItemStatSource& table = ItemStatSource::Current();

    for (const ItemSlot& s : equipment) {
        if (s.amount < 1) continue;
        const ScriptableItem& def = s.item.data();
        // Items with either marker anywhere in their name skip the level check below, yet their
        // bonuses still count in the later loops.
        if (def.name.find("taki") != std::string::npos || def.name.find("kc_") != std::string::npos) continue;
        // One worn item above the player's level cuts the whole character down: at level 54 a
        // single ItemClass 0 piece gives healthMax 100, no mana and no attack. The early return
        // leaves defence, resistances and a pending nextyuzde as they were.
        if ((def.isUnique && lvl < 60) || (def.ItemClass == 0 && lvl < 55) || (def.ItemClass == 1 && lvl < 25)) {
            healthMax = 100;
            manaMax = 0;
            m_sTotalHit = 0;
            return;
        }
    }

    // The row is looked up on the first call and the values computed at once.
    if (!p_TableCoefficient) {
        if (s_Class == 0) setClassNumber();  // the client's own copy never went through the record
        // The row is kept after the first lookup, so s_Class is read here only while the pointer
        // is null.
        p_TableCoefficient = ClassCoefficients::Find(std::to_string(s_Class));
        if (!p_TableCoefficient) throw std::runtime_error("no class coefficient row for class " + std::to_string(s_Class));
    }
    const Katsayi& row = *p_TableCoefficient;

    // Weapon.
    int32_t d = 0;
    float f = 0;
    if (const ItemSlot* r = Equipped(6)) {
        d = table.GetItemDamage(r->item.data().ItemID, r->item.arti + 1);
        f = WeaponFactor(row, EquippedKind(6));
    }
    if (const ItemSlot* l = Equipped(8)) {
        int32_t g = table.GetItemDamage(l->item.data().ItemID, l->item.arti + 1);
        // A bow in slot 8 replaces both the damage and the factor taken from slot 6. Dividing
        // first drops the remainder: 100 becomes 33 * 2 = 66. Any other item there adds a quarter
        // of its damage and leaves the factor alone, so 80 with an offhand of 50 gives 80 + 12 =
        // 92.
        if (EquippedKind(8) == "BOW") {
            f = ClassCoefficients::Parse(row.Bow, false);
            d = (g / 3) * 2;
        } else {
            d = d + g / 4;
        }
    }
    // The floor of 3 keeps an unarmed player's attack above zero.
    int32_t o = d > 3 ? d : 3;

    // Class stat and base.
    int32_t str = strStat(), dex = dexStat(), intt = inttStat(), mp = mpStat(), hp = hpStat();
    int32_t S = 0, b = 3;
    float k = 0;
    // Staying 0 means that no class branch matched, and the attack base then becomes 0 instead of
    // dividing by zero.
    int32_t divisor = 0;
    if (isRogue()) {
        S = dex + dexBonus();
        k = 0.007f;
        divisor = 100;
    } else if (isMage() || isMageInt()) {
        // The larger of the two stats decides: mp counts in full, while intt and its bonus count
        // for a fifth each. On a tie intt is used.
        S = mp > intt ? mp + mpBonus() : intt / 5 + intBonus() / 5;
        k = 0.005f;
        divisor = 200;
    } else if (isWarrior() || isPriest()) {
        S = str + 2 * strBonus();
        // Strength up to 150 gives 3, then each point adds one (151 gives 4), except that 160
        // gives 12 rather than 13.
        b = str <= 150 ? 3 : (str == 160 ? 12 : str - 147);
        k = 0.01f;
        divisor = 200;
    }

    // Attack.
    if (divisor != 0) {
        // Example for a rogue at level 10 with o = 50, S = 65 and f = 0.01: 36.75 + 325 = 361.75,
        // cut to 361, plus b = 3 gives 364. A divisor of 200 would halve that.
        float v = static_cast<float>(o) * k * static_cast<float>(S + 40) +
                  f * static_cast<float>(o) * static_cast<float>(lvl) * static_cast<float>(S);
        m_sTotalHit = (static_cast<int32_t>(v) + b) * 100 / divisor;
    } else {
        m_sTotalHit = 0;
    }
    for (const Buff& bf : buffs) m_sTotalHit += bf.buffsDamage();
    for (const Skill& ps : PassiveSkills)
        if (auto* pd = PassiveDef(ps)) m_sTotalHit += pd->buffsDamage.baseValue;
    // Percentages are added together and applied once, after the flat bonuses. With 0.25 and 0.5
    // on an attack of 250, F is 1.75 and the result 437.
    float F = 1.0f;
    for (const Buff& bf : buffs) F += bf.buffsDamagePercent();
    for (const Skill& ps : PassiveSkills)
        if (auto* pd = PassiveDef(ps)) F += pd->buffsDamagePercent.baseValue;
    for (const ItemSlot& s : equipment)
        if (s.amount >= 1) F += table.GetItemDamagePercent(s.item.data().ItemID);
    m_sTotalHit = static_cast<int32_t>(F * static_cast<float>(m_sTotalHit));

    // Defence.
    float G = ClassCoefficients::Parse(row.Ac, false);
    tableAC = G;
    m_sTotalAc = static_cast<int32_t>(G * static_cast<float>(lvl + defenseBonus()));
    // Zero or a negative value is overwritten with 100, meaning unchanged defence, and the field
    // keeps it.
    if (m_sACPercent <= 0) m_sACPercent = 100;
    m_sTotalAc = m_sACPercent * m_sTotalAc / 100;
    float J = 1.0f;
    int32_t flatDef = 0;
    for (const Buff& bf : buffs) {
        float pct = bf.buffsDefensePercent();
        // While deleteDefenseBuff is set, buffs that raise defence are ignored, but those that
        // lower it still apply.
        if (pct < 0 || !deleteDefenseBuff) J += pct;
        int32_t flat = bf.buffsDefense();
        if (flat < 0 || !deleteDefenseBuff) flatDef += flat;
    }
    for (const Skill& ps : PassiveSkills)
        if (auto* pd = PassiveDef(ps)) {
            J += pd->buffsDefensePercent.baseValue;
            flatDef += pd->buffsDefense.baseValue;
        }
    // Unlike in the attack, flat bonuses come after the multiplier and are not scaled: 200 with J
    // = 1.25 and 30 flat gives 280.
    m_sTotalAc = static_cast<int32_t>(J * static_cast<float>(m_sTotalAc)) + flatDef;

    // Health.
    float L = (isWarrior() || isPriest()) ? 1.5f : 1.0f;
    int32_t flat = 0;
    float pct = 0;
    for (const Buff& bf : buffs) {
        int32_t hf = bf.buffsHealthMax();
        if (hf < 0 || (hf > 0 && !deleteHealthBuff)) flat += hf;
        float hp_ = bf.buffsHealthMaxPercent();
        if (hp_ < 0 || (hp_ > 0 && !deleteHealthBuff)) pct += hp_;
    }
    for (const Skill& ps : PassiveSkills)
        if (auto* pd = PassiveDef(ps)) {
            flat += pd->buffsHealthMax.baseValue;
            pct += pd->buffsHealthMaxPercent.baseValue;
        }
    float P = ClassCoefficients::Parse(row.Hp, true);
    tableHP = P;
    int32_t H = hp + hpBonus() / 2;
    // Example with level 10, H = 65 and P = 0.25: 65 + 33 + 162.5 = 260.5, cut to 260.
    int32_t SH = static_cast<int32_t>(static_cast<double>(lvl) * static_cast<double>(H) * 0.1 +
                                      static_cast<double>(H / 5 + 20) +
                                      static_cast<double>(P * static_cast<float>(lvl) * static_cast<float>(H)));
    const EntitySettings& es = EntitySettings::Current();
    // Flat buffs and MaxhpBonus stay outside the product, so neither the class factor,
    // GlobalHealth nor the percentage scales them.
    healthMaxLocal = flat + MaxhpBonus() +
                     static_cast<int32_t>(L * 2.0f * es.GlobalHealth *
                                          static_cast<float>(SH + static_cast<int32_t>(pct * static_cast<float>(SH))));

    // Mana.
    float V = 1.0f;
    for (const Buff& bf : buffs) V += bf.buffsManaMaxPercent();
    int32_t W = _manaMax.Get(lvl) + intt * 8 + intBonus() * 8 + 300;
    // The level is multiplied in before dividing by 60, which keeps precision: W = 900 at level 10
    // gives 300 + 150 = 450. Half of MaxMpBonus is added unscaled.
    manaMax = static_cast<int32_t>(V * es.GlobalMana * static_cast<float>(W / 3 + lvl * W / 60)) + MaxMpBonus() / 2;

    // A client updates just healthMaxLocal here. On the server a result of 10 or less is replaced
    // by 502.
    if (NetSide::serverActive) healthMax = healthMaxLocal <= 10 ? 502 : healthMaxLocal;
    // A value other than -1 is a pending fraction of maximum health, used once and then cleared.
    // It must follow the healthMax update: 0.5 with a new maximum of 1000 sets health to 500.
    if (nextyuzde != -1.0f) {
        SetHealth(static_cast<int32_t>(nextyuzde * static_cast<float>(healthMax.Get())));
        nextyuzde = -1.0f;
    }

    // Resistances.
    auto resist = [&](auto itemGetter, auto buffGetter, auto passiveGetter) {
        int32_t sum = 0;
        for (const ItemSlot& s : equipment)
            if (s.amount >= 1) sum += itemGetter(s.item.data().ItemID, s.item.arti + 1);
        for (const Buff& bf : buffs) sum += buffGetter(bf);
        float m = 1.0f;
        for (const Skill& ps : PassiveSkills)
            if (auto* pd = PassiveDef(ps)) m += passiveGetter(*pd);
        return static_cast<int32_t>(static_cast<float>(sum) * m);
    };
    m_bPctFireR = resist([&](const std::string& id, int32_t g) { return table.GetItemFireR(id, g); },
                         [](const Buff& x) { return x.buffFireResistance(); },
                         [](const BuffSkill& x) { return x.buffFireResistancePercent; });
    m_bPctColdR = resist([&](const std::string& id, int32_t g) { return table.GetItemGlacierR(id, g); },
                         [](const Buff& x) { return x.buffIceResistance(); },
                         [](const BuffSkill& x) { return x.buffIceResistancePercent; });
    m_bPctLightningR = resist([&](const std::string& id, int32_t g) { return table.GetItemLightR(id, g); },
                              [](const Buff& x) { return x.buffLightResistance(); },
                              [](const BuffSkill& x) { return x.buffLightResistancePercent; });
    m_bPctPosionR = resist([&](const std::string& id, int32_t g) { return table.GetItemPosionR(id, g); },
                           [](const Buff& x) { return x.buffPosionResistance(); },
                           [](const BuffSkill& x) { return x.buffPosionResistancePercent; });
    // The capped copies stop at 100, while the m_bPct fields keep the full sum.
    FlameR = std::min(m_bPctFireR, 100);
    IceR = std::min(m_bPctColdR, 100);
    LightR = std::min(m_bPctLightningR, 100);
    PosionR = std::min(m_bPctPosionR, 100);
}

// Refreshes maximum health alone, leaving attack, defence, mana and a pending nextyuzde untouched.
// It can run before SetAbility, since it fetches the coefficient row itself.
void Player::SetMaxHP() {
    if (!p_TableCoefficient) {
        if (s_Class == 0) setClassNumber();
        p_TableCoefficient = ClassCoefficients::Find(std::to_string(s_Class));
    }
    if (!p_TableCoefficient) throw std::runtime_error("no class coefficient row for class " + std::to_string(s_Class));
    const int32_t lvl = level.Get();
    float L = (isWarrior() || isPriest()) ? 1.5f : 1.0f;
    int32_t flat = 0;
    float pct = 0;
    for (const Buff& bf : buffs) {
        int32_t hf = bf.buffsHealthMax();
        if (hf < 0 || (hf > 0 && !deleteHealthBuff)) flat += hf;
        float hp_ = bf.buffsHealthMaxPercent();
        if (hp_ < 0 || (hp_ > 0 && !deleteHealthBuff)) pct += hp_;
    }
    for (const Skill& ps : PassiveSkills)
        if (auto* pd = PassiveDef(ps)) {
            flat += pd->buffsHealthMax.baseValue;
            pct += pd->buffsHealthMaxPercent.baseValue;
        }
    float P = ClassCoefficients::Parse(p_TableCoefficient->Hp, true);
    tableHP = P;
    int32_t H = hpStat() + hpBonus() / 2;
    int32_t SH = static_cast<int32_t>(static_cast<double>(lvl) * static_cast<double>(H) * 0.1 +
                                      static_cast<double>(H / 5 + 20) +
                                      static_cast<double>(P * static_cast<float>(lvl) * static_cast<float>(H)));
    // Half of MaxhpBonus joins the base here, so the percentage and class factor scale it, and
    // GlobalHealth is not applied. The result can therefore differ from SetAbility's.
    int32_t S2 = SH + MaxhpBonus() / 2;
    healthMaxLocal = flat + static_cast<int32_t>(L * 2.0f * static_cast<float>(S2 + static_cast<int32_t>(pct * static_cast<float>(S2))));
    if (NetSide::serverActive) healthMax = healthMaxLocal <= 10 ? 502 : healthMaxLocal;
}

// Hands out the gifts that the LevelGifts hook returns for a level, and does nothing when that
// hook is unset. Gifts given before an exception stay with the player.
void Player::IsThereAnyLevelGift(int32_t lvl) {
    const auto& hooks = EntityHooks::Current();
    if (!hooks.LevelGifts) return;
    try {
        for (const auto& gifts : hooks.LevelGifts(lvl)) {
            // Each record holds one item per class group: warrior, rogue, mage, then everyone
            // else. A null entry means no gift for that group.
            const ScriptableItem* def = isWarrior() ? gifts[0] : isRogue() ? gifts[1] : isMageClass() ? gifts[2] : gifts[3];
            if (!def) continue;
            Item item(*def);
            // When the inventory cannot take the item, it is listed on the trading shack instead,
            // provided that hook is set.
            if (InventoryCanAdd(item, 1)) InventoryAdd(item, 1);
            else if (hooks.ListAnItemOnTradingShack)
                hooks.ListAnItemOnTradingShack(Utils::GetItemCodeFromItem(ItemSlot(item, 1)), "GIFT", 0, 0, *this);
            if (hooks.ChatTargetAddLog) hooks.ChatTargetAddLog(*this, 4, "earned_level_up_gift", "");
        }
    } catch (...) {
        // A faulty gift record ends the hand-out.
    }
}
