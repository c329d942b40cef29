#include <gtest/gtest.h>

#include "entities/entity_test_fixture.h"
#include <nlohmann/json.hpp>

#include "net/network_writer.h"

namespace {

using Entities = EntityScene;

TEST_F(Entities, SkillRecordsAndDefinitions) {
    const ScriptableSkill& slash = ScriptableSkill::Get(std::string("warrior_slash"));
    Skill learned(ScriptableSkill::Get(std::string("warrior_normal_attack")));
    Skill unlearned(slash);
    EXPECT_EQ(learned.level, 1);
    EXPECT_EQ(unlearned.level, 0);
    EXPECT_TRUE(learned.IsReady());
    // Level 0 reads base - bonus; the tooltip shows level 1 at least.
    EXPECT_EQ(unlearned.manaCosts(), 15);
    EXPECT_EQ(slash.ToolTip(0, false).rfind("<b>warrior_slash</b>{n}Level 1{n}Mana 15", 0), 0u);
    unlearned.level = 3;
    EXPECT_EQ(unlearned.manaCosts(), 30);
    EXPECT_EQ(unlearned.ToolTip(false), slash.ToolTip(3, false));
    unlearned.cooldownEnd = Time::time();
    EXPECT_TRUE(unlearned.IsReady());
    unlearned.cooldownEnd = Time::time() + 1.0;
    EXPECT_FALSE(unlearned.IsReady());
    // Every buff, area and target kind resolves its linked buff.
    auto& strike = dynamic_cast<const TargetDamageSkill&>(ScriptableSkill::Get(std::string("rogue_poison_strike")));
    ASSERT_NE(strike.buff, nullptr);
    EXPECT_EQ(strike.buff->name, "rogue_poison");
}

TEST_F(Entities, PercentTooltipRoundsHalvesToEven) {
    for (auto [value, shown] : {std::pair{0.125f, "12"}, {0.135f, "14"}, {0.025f, "2"}}) {
        nlohmann::json j;
        j["type"] = "TargetBuffSkill";
        j["toolTip"] = "{BUFFSHEALTHPERCENTPERSECOND}";
        j["buffsHealthPercentPerSecond"]["baseValue"] = value;
        auto def = ScriptableSkill::FromJson(j);
        EXPECT_EQ(def->ToolTip(1, false), shown) << value;
    }
}

TEST_F(Entities, HealthClampsAndReviveRoundsHalvesToEven) {
    Monster& m = MakeMonster("wolf", 999);
    m.SetHealth(-5);
    EXPECT_EQ(m.health(), 0);
    m.SetHealth(5000);
    EXPECT_EQ(m.health(), 999);
    m.Revive(0.5f);
    EXPECT_EQ(m.health(), 500);
    m.healthMax = 997;
    m.Revive(0.5f);
    EXPECT_EQ(m.health(), 498);
}

TEST_F(Entities, BuffsStackExpireAndChangeSpeed) {
    Player& p = MakePlayer("Ayla");
    const BuffSkill& power = BuffDef("buff_power");
    float firstEnd = 0;
    for (int i = 0; i < 4; ++i) {
        p.AddOrRefreshBuff(Buff(power, 1, "", Time::time()));
        if (i == 0) firstEnd = p.buffs[0].buffTimeEnd;
        FrameLoop::Step(1.0);
    }
    ASSERT_EQ(p.buffs.size(), 1u);
    EXPECT_EQ(p.buffs[0].currentStack, 3);
    EXPECT_EQ(p.buffs[0].buffTimeEnd, firstEnd);

    p.AddOrRefreshBuff(Buff(BuffDef("buff_speed"), 1, "", Time::time()));
    EXPECT_FLOAT_EQ(p.speed, 12.0f);
    EXPECT_EQ(CallTrace::Count("Ayla", "RpcUpdateSpeed(12)"), 1);
    // buff_power ends 10 s after the first application; the next 0.15 s step removes it.
    FrameLoop::StepFrames(40, 0.2);
    ASSERT_EQ(p.buffs.size(), 1u);
    EXPECT_EQ(p.buffs[0].name(), "buff_speed");
    FrameLoop::StepFrames(300, 0.2);
    EXPECT_TRUE(p.buffs.empty());
    EXPECT_FLOAT_EQ(p.speed, 10.0f);
}

TEST_F(Entities, BuffTypeHoldsOneBuffAndDebuffImmunity) {
    Player& p = MakePlayer("Ayla");
    p.AddOrRefreshBuff(Buff(BuffDef("buff_speed"), 1, "", Time::time()));
    p.AvoidDeBuff = true;
    p.AddOrRefreshBuff(Buff(BuffDef("rogue_poison"), 1, "", Time::time()));
    EXPECT_EQ(p.buffs.size(), 1u);
}

// A player whose bars hold 1,000 each, filled as given.
Player& WithBars(Player& p, int32_t health, int32_t mana) {
    p.healthMax = 1000;
    p.manaMax = 1000;
    p.SetHealth(health);
    p.SetMana(mana);
    return p;
}

TEST_F(Entities, RecoveryTicksAndPoisonStacks) {
    Player& p = WithBars(MakePlayer("Ayla"), 500, 0);
    FrameLoop::Step(1.0);  // the 1 s recovery: 1 % health, intelligence 50 gives factor 1
    EXPECT_EQ(p.health(), 510);
    EXPECT_EQ(p.mana(), 10);
    p.fastSync->state = static_cast<int32_t>(StateEnum::SITTING);
    FrameLoop::Step(1.0);
    EXPECT_EQ(p.health(), 530);
    // A skill used 9 s ago pauses regeneration; the poison still ticks.
    p.fastSync->state = 0;
    p.lastUseSkillTimeServer = Time::time() + 1.5f;
    const BuffSkill& poison = BuffDef("rogue_poison");
    for (int i = 0; i < 3; ++i) p.AddOrRefreshBuff(Buff(poison, 1, "", Time::time()));
    p.healthMax = 1000;  // the buff's stat recomputation set the class maximum
    p.SetHealth(530);
    hooks_.clear();
    FrameLoop::Step(1.0);
    EXPECT_EQ(p.health(), 470);
    EXPECT_EQ(hooks_.size(), 3u);
    EXPECT_EQ(hooks_[0], "Ayla log3 -20");
}

// Regeneration writes a bar only when it moves: a full bar marks nothing, so an idle crowd sends
// no state; a bar that fills is marked on the tick that tops it up and then stays quiet.
TEST_F(Entities, FullBarsStayQuiet) {
    Player& p = WithBars(MakePlayer("Ayla"), 1000, 995);
    const uint64_t bars = p._health.Bit() | p._mana.Bit();
    p.ClearAllDirtyBits(Time::timeAsDouble());
    FrameLoop::Step(1.0);
    EXPECT_EQ(p.mana(), 1000);
    EXPECT_EQ(p.syncVarDirtyBits() & bars, p._mana.Bit());
    p.ClearAllDirtyBits(Time::timeAsDouble());
    for (int i = 0; i < 10; ++i) FrameLoop::Step(1.0);
    EXPECT_EQ(p.syncVarDirtyBits() & bars, 0u);
}

TEST_F(Entities, DamageFollowsTheFormula) {
    Player& p = MakePlayer("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    p.m_sTotalHit = 100;
    // A = 100 x 100 x 3, D = 1: X = 60000 / 241 = 248.
    Random::ResetForTests();
    int v = Random::Range(99, 148);
    int32_t expected = static_cast<int32_t>(248.0f * 0.85f + static_cast<float>(v) * 0.3f);
    Random::ResetForTests();
    p.DealDamageAt(m, &p, p.skills[0], 1.0f);
    EXPECT_EQ(m.health(), 100000 - expected);
    EXPECT_EQ(m.damageFromPlayers["Ayla"], expected);
    EXPECT_EQ(CallTrace::Count("wolf", "TargetOnDamageReceivedToEnemy(" + std::to_string(expected) + ")"), 1);

    // A skill with EkCarpan 150: t = 372, v in [148, 223).
    Random::ResetForTests();
    int v2 = Random::Range(148, 223);
    int32_t skill = static_cast<int32_t>(static_cast<float>(v2) * 0.3f + 372.0f + 0.99f);
    EntitySettings::Current().PlayerCoofients["warriorXmob"] = 0.5f;
    Random::ResetForTests();
    int32_t before = m.health();
    p.DealDamageAt(m, &p, Skill(ScriptableSkill::Get(std::string("warrior_slash"))), 2.0f);
    EXPECT_EQ(before - m.health(), static_cast<int32_t>(0.5f * static_cast<float>(skill * 2)));
}

TEST_F(Entities, DamageEdgeCases) {
    Player& p = MakePlayer("Ayla");
    Monster& m = MakeMonster("wolf", 1000);
    // EkCarpan 0 deals and sends nothing, even from a GM.
    p.GM = 2;
    CallTrace::Clear();
    p.DealDamageAt(m, &p, Skill(ScriptableSkill::Get(std::string("buff_power"))), 1.0f);
    EXPECT_EQ(m.health(), 1000);
    EXPECT_TRUE(CallTrace::Calls().empty());
    p.GM = 0;
    // X = 1: the normal attack draws from an empty range and deals 0.
    p.m_sTotalHit = 1;
    m._defense = LevelBasedInt{360, 0};
    p.DealDamageAt(m, &p, p.skills[0], 1.0f);
    EXPECT_EQ(m.health(), 1000);
    // A fixed monster damage ignores attack, katsayi and coefficients.
    m.YakindanVurulsunDamage = 50;
    EntitySettings::Current().PlayerCoofients["warriorXmob"] = 3.0f;
    p.DealDamageAt(m, &p, p.skills[0], 4.0f);
    EXPECT_EQ(m.health(), 950);
    // An invincible target keeps its health but the notifications go out.
    m.invincible = true;
    CallTrace::Clear();
    p.DealDamageAt(m, &p, p.skills[0], 1.0f);
    EXPECT_EQ(m.health(), 950);
    EXPECT_EQ(CallTrace::Count("wolf", "TargetOnDamageReceivedToEnemy(50)"), 1);
}

TEST_F(Entities, MonsterHitOnAPlayer) {
    Player& p = MakePlayer("Ayla");
    Monster& m = MakeMonster("wolf");
    p.healthMax = 5000;
    p.SetHealth(5000);
    p.GhostMode = false;
    m.MobDamage = 100;
    // D = 200 (m_sTotalAc), X = 20000 / 440 = 45; value in [38, 51], times 3.
    Random::ResetForTests();
    int r = Random::Range(0, 45);
    int32_t expected = 3 * std::min(static_cast<int32_t>(r * 0.3) + static_cast<int32_t>(45 * 0.85), 260);
    Random::ResetForTests();
    m.DealDamageAt(p, &m, m.skills[0], 1.0f);
    EXPECT_EQ(p.health(), 5000 - expected);
    EXPECT_EQ(CallTrace::Count("Ayla", "UpdateHealth(" + std::to_string(5000 - expected) + ")"), 1);
}

TEST_F(Entities, CastOnlyWhenLearnedReadyAndPaid) {
    Player& p = MakePlayer("Ayla");
    Monster& m = MakeMonster("wolf");
    p.manaMax = 100;
    p.SetMana(100);
    p.equipment.Set(6, ItemSlot(Item(ScriptableItem::GetItem(std::string("sword_warrior"))), 1));
    p.SetTarget(&m);
    p.m_sTotalHit = 100;
    p.GhostMode = false;
    // A level-0 record passes the request; the state machine's gate decides.
    p.CmdUseSkill(1);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), 1);
    p.fastSync->currentSkill = -1;
    p.CmdUseSkill(99);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    Skill s = p.skills[1];
    s.level = 1;
    p.skills[1] = s;
    p.CmdUseSkill(1);
    ASSERT_EQ(p.fastSync->currentSkill.Get(), 1);
    p.CastSkill(p.skills[1]);
    EXPECT_EQ(p.mana(), 80);
    EXPECT_LT(m.health(), 1000);
    EXPECT_FALSE(p.skills[1].IsReady());
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetSetCooldownSkill(1, 5000ms)"), 1);
    p.fastSync->currentSkill = -1;
    p.CmdUseSkill(1);  // on cooldown
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    FrameLoop::Step(5.0);
    p.SetMana(10);  // below the cost of 15 at level 1: the request waits for the gate
    p.CmdUseSkill(1);
    EXPECT_FALSE(p.CastCheckSelf(p.skills[1], true));
}

TEST_F(Entities, DeadCasterCastsNoAreaSkill) {
    Player& p = MakePlayer("Ayla");
    int hits = 0;
    EntityHooks::Current().OverlapSphere = [&](Vector3, float, const std::string&) {
        ++hits;
        return std::vector<Entity*>{};
    };
    p.SetHealth(0);
    p.fastSync->currentSkill = 0;
    p.CastSkill(Skill(ScriptableSkill::Get(std::string("mage_meteor"))));
    EXPECT_EQ(hits, 0);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
}

TEST_F(Entities, DeathAndRevival) {
    Player& p = MakePlayer("Ayla");
    Monster& m = MakeMonster("wolf", 400);
    p.m_sTotalHit = 1000;
    m.AddOrRefreshBuff(Buff(BuffDef("buff_power"), 1, "", Time::time()));
    while (m.health() > 0) p.DealDamageAt(m, &p, p.skills[0], 1.0f);
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.state(), StateEnum::DEAD);
    EXPECT_TRUE(m.buffs.empty());
    EXPECT_EQ(m.agent.pathResets, 1);
    m.Revive(1.0f);
    EXPECT_EQ(m.health(), 400);

    p.AddOrRefreshBuff(Buff(BuffDef("buff_speed"), 1, "", Time::time()));
    p.everyThingSetted = true;  // death is recognised once the player is set up
    p.SetHealth(0);
    CallTrace::Clear();
    FrameLoop::Step(0.02);
    EXPECT_EQ(p.state(), StateEnum::DEAD);
    EXPECT_TRUE(p.buffs.empty());
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetBlindSkill(false)"), 1);
}

TEST_F(Entities, ExperienceLevelsUpWithDerivedStats) {
    Player& p = MakePlayer("Ayla");
    p.SetAbility();
    int32_t hpAt1 = p.healthMax.Get();
    p.SetHealth(1);
    p.SetExperience(350);  // 100 leaves level 1, 200 leaves level 2
    EXPECT_EQ(p.level.Get(), 3);
    EXPECT_EQ(p.experience(), 50);
    EXPECT_GT(p.healthMax.Get(), hpAt1);
    EXPECT_EQ(p.health(), p.healthMax.Get());
    EXPECT_EQ(std::count(hooks_.begin(), hooks_.end(), "Ayla log4 level_up"), 2);
    p.SetExperience(10);  // lower: no level lost
    EXPECT_EQ(p.level.Get(), 3);
    p.SetExperience(-5);
    EXPECT_EQ(p.experience(), 0);
    // At the top level the surplus is kept up to the requirement, and the
    // requirement past the table's end reads its last entry.
    p.SetExperience(100000);
    EXPECT_EQ(p.level.Get(), 5);
    EXPECT_EQ(p.experience(), 1600);
    p.level = 9;
    EXPECT_EQ(p.experienceMax(), 1600);
}

TEST_F(Entities, WarriorAttackBase) {
    // b for str 150, 151, 159, 160, 161 is 3, 4, 12, 12, 14: with no weapon
    // (o = 3, f = 0) attack = (int(3 x 0.01 x (S + 40)) + b) x 100 / 200.
    Player& p = MakePlayer("Ayla");
    for (auto [str, b] : {std::pair{150, 3}, {151, 4}, {159, 12}, {160, 12}, {161, 14}}) {
        p.onlyOwnerSync->str = static_cast<uint8_t>(str);
        p.SetAbility();
        int32_t v = static_cast<int32_t>(3.0f * 0.01f * static_cast<float>(str + 40));
        EXPECT_EQ(p.m_sTotalHit, (v + b) * 100 / 200) << str;
    }
    // A unique item below level 60 floors everything.
    auto& def = const_cast<ScriptableItem&>(ScriptableItem::GetItem(std::string("sword_warrior")));
    bool unique = def.isUnique;
    def.isUnique = true;
    p.equipment.Set(6, ItemSlot(Item(def), 1));
    p.SetAbility();
    def.isUnique = unique;
    EXPECT_EQ(p.healthMax.Get(), 100);
    EXPECT_EQ(p.manaMax, 0);
    EXPECT_EQ(p.m_sTotalHit, 0);
}

TEST_F(Entities, AttributePoints) {
    Player& p = MakePlayer("Ayla", "Warrior", 10);
    EXPECT_EQ(p.AttributesSpendable(), 80);  // 30 + 300 - 250
    p.level = 100;
    p.onlyOwnerSync->str = 245;
    p.CmdIncreaseSTR10();
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 255);
    p.CmdIncreaseSTR();
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 255);
    p.onlyOwnerSync->str = 246;
    p.CmdIncreaseSTR10();
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 246);
    p.CmdIncreaseSTR();
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 247);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetUpdateAttributes(247, 50, 50, 50, 50)"), 1);
    p.SetHealth(0);
    p.CmdIncreaseDEX();
    EXPECT_EQ(p.onlyOwnerSync->dex.Get(), 50);
}

TEST_F(Entities, InventoryRemovesOnlyTheFullAmount) {
    Player& p = MakePlayer("Ayla");
    Item potion(ScriptableItem::GetItem(std::string("sword_warrior")));
    auto& inv = p.onlyOwnerSync->inventory;
    inv.Set(0, ItemSlot(potion, 10));
    inv.Set(1, ItemSlot(potion, 5));
    EXPECT_FALSE(p.InventoryRemove(potion, 20));
    EXPECT_EQ(p.InventoryCountWithName(potion.name()), 15);
    EXPECT_TRUE(p.InventoryRemove(potion, 12));
    EXPECT_EQ(inv[0].amount, 0);
    EXPECT_EQ(inv[1].amount, 3);
    EXPECT_EQ(p.InventorySlotsFree(), 27);
}

TEST_F(Entities, PlayerDeltaOfOneFieldIsGolden) {
    Player& p = MakePlayer("Ayla");
    p.ClearAllDirtyBits(Time::timeAsDouble());
    p.nation = 2;
    NetworkWriter w;
    p.OnSerialize(w, false);
    std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0,      // list mask
                                     0, 1, 0, 0, 0, 0, 0, 0,      // field mask 0x100
                                     0, 1, 0, 0, 0, 0, 0, 0,      // the same mask again
                                     2};                          // nation
    auto span = w.ToSpan();
    EXPECT_EQ(std::vector<uint8_t>(span.begin(), span.end()), expected);
}

// The builders are what keep untraced calls cheap: neither the text's nor the sender's may run
// while tracing is off.
TEST(CallTraceRecord, BuildsTheTextOnlyWhileTracing) {
    int built = 0, named = 0;
    auto text = [&] {
        ++built;
        return "UpdateHealth(" + std::to_string(880) + ")";
    };
    const std::string name = "Ayla";
    auto sender = [&]() -> const std::string& {
        ++named;
        return name;
    };
    auto recordAll = [&] {
        CallTrace::Record("Ayla", text);
        CallTrace::Record("Ayla", "TargetEnterFT()");
        CallTrace::Record(sender, text);
        CallTrace::Record(sender, "TargetEnterFT()");
    };
    CallTrace::enabled = false;
    CallTrace::Clear();
    recordAll();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(named, 0);
    EXPECT_TRUE(CallTrace::Calls().empty());
    CallTrace::enabled = true;
    recordAll();
    CallTrace::enabled = false;
    EXPECT_EQ(built, 2);
    EXPECT_EQ(named, 2);
    ASSERT_EQ(CallTrace::Calls().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(CallTrace::Calls()[i].sender, "Ayla");
        EXPECT_EQ(CallTrace::Calls()[i].text, i % 2 == 0 ? "UpdateHealth(880)" : "TargetEnterFT()");
    }
    CallTrace::Clear();
}

}  // namespace
