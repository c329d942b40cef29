/*
 * Pins the numbers of the combat and death rules with exact values: experience shares, national
 * points, the seal lottery and the death penalty. The fixture resets the shared combat settings
 * and hooks before a test, and the tests then build players and monsters by hand and call the rule
 * functions directly. Because a body scores only once, a test that wants another kill from the
 * same victim has to clear AlreadyDead first.
 */
#include "entities/player_combat.h"

#include "entities/entity_test_fixture.h"
#include "entities/player_death.h"

namespace {

class Combat : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        // The resets come before the assignments, since resetting the hooks afterwards would wipe
        // the Observes answer set below.
        CombatSettings::ResetForTests();
        CombatHooks::ResetForTests();
        CombatHooks::Current().Observes = [](Monster&, Player&) { return true; };
        // A level needs 100000000 experience here, far above the few hundred a kill pays, so no
        // level-up disturbs the totals.
        EntitySettings::Current().ExpForLevel.assign(100, 100000000);
        EntitySettings::Current().MaxLevel = 99;
    }
    // Returns a monster already at zero health, its damage tally keyed by player name, so the
    // rules see a finished kill.
    Monster& Kill(int32_t level, std::map<std::string, int64_t> tally) {
        Monster& m = MakeMonster("wolf", 1000);
        m.level = level;
        m.sceneObject().AddComponent<MonsterReward>().rewardExperience = 12345;
        m.damageFromPlayers = std::move(tally);
        m.SetHealth(0);
        return m;
    }
};

TEST_F(Combat, KillExperienceSoloAndPartyFollowTheWorkedExample) {
    Player& solo = MakePlayer("Solo", "Warrior", 35);
    Monster& m = Kill(40, {{"Solo", 500}});
    PlayerCombatRules::OnDamageDealtToMonster(solo, m);
    EXPECT_EQ(solo.experience(), 192);  // 61, gap 5: 48, x 4
    PlayerCombatRules::OnDamageDealtToMonster(solo, m);
    EXPECT_EQ(solo.experience(), 192);  // paid once

    Player& a = MakePlayer("A", "Warrior", 30);
    Player& b = MakePlayer("B", "Warrior", 34);
    a.party.members = b.party.members = std::vector<std::string>{"A", "B"};
    // The damage is split 600 to 400, yet both members expect 305: the party share does not follow
    // the damage done.
    Monster& m2 = Kill(40, {{"A", 600}, {"B", 400}});
    PlayerCombatRules::OnDamageDealtToMonster(a, m2);
    EXPECT_EQ(a.experience(), 305);
    EXPECT_EQ(b.experience(), 305);

    // The pairs sit on the edges of the bands: 2 to 7 levels pay 80 percent, 8 to 13 pay 50, and
    // 14 drops to 20.
    for (auto [gap, pct] : {std::pair{1, 100}, {2, 80}, {7, 80}, {8, 50}, {13, 50}, {14, 20}})
        EXPECT_EQ(PlayerCombatRules::GapScaled(100, gap), pct) << gap;
}

TEST_F(Combat, NationalPointsMoveOnAnEnemyKill) {
    Player& k = MakePlayer("Killer");
    Player& v = MakePlayer("Victim");
    k.nation = 1;
    v.nation = 2;
    // A victim holding 50 loses nothing, while 100 and 113 each lose 56. The killer gains 56 in
    // all three rounds, so the gain does not depend on the victim's loss.
    for (auto [held, after] : {std::pair{50, 50}, {100, 44}, {113, 57}}) {
        v.AlreadyDead = false;
        v.nationalPoint = held;
        v.nationalPointMounthly = held;
        v.SetHealth(0);
        hooks_.clear();
        int64_t before = k.nationalPoint;
        PlayerCombatRules::OnDamageDealtToPlayer(k, v);
        EXPECT_EQ(v.nationalPoint, after) << held;
        EXPECT_EQ(v.nationalPointMounthly, after) << held;
        EXPECT_EQ(k.nationalPoint - before, 56);
        EXPECT_EQ(hooks_[0], "Victim log6 56");
    }
    // A second hit on the body scores nothing.
    int64_t np = k.nationalPoint;
    PlayerCombatRules::OnDamageDealtToPlayer(k, v);
    EXPECT_EQ(k.nationalPoint, np);
    // A party of three earns 36 each; a premium member 36 x 1.2 = 43.
    Player& m2 = MakePlayer("Mate");
    Player& m3 = MakePlayer("Third");
    m3.PremiumType = 1;
    k.party.members = std::vector<std::string>{"Killer", "Mate", "Third"};
    v.AlreadyDead = false;
    PlayerCombatRules::OnDamageDealtToPlayer(k, v);
    EXPECT_EQ(k.nationalPoint - np, 36);
    EXPECT_EQ(m2.nationalPoint, 36);
    EXPECT_EQ(m3.nationalPoint, 43);
    // Same nation: nothing moves but the death is marked scored.
    v.nation = 1;
    v.AlreadyDead = false;
    int64_t vp = v.nationalPoint;
    PlayerCombatRules::OnDamageDealtToPlayer(k, v);
    EXPECT_TRUE(v.AlreadyDead);
    EXPECT_EQ(v.nationalPoint, vp);
}

TEST_F(Combat, LotterySealThresholdShrinks) {
    Player& p = MakePlayer("Ayla");
    CombatSettings::Current().BloodySkullProbabilityPvP = 10;
    PlayerCombat& c = PlayerCombat::Of(p);
    int firstSeal = 0, secondSeal = 0;
    for (int i = 1; i <= 30 && !secondSeal; ++i) {
        float before = c.BloodySkullCarpan;
        PlayerCombatRules::LotteryTicketSkullSayac(p);
        // A changed BloodySkullCarpan marks a seal. The conditional picks the variable to fill:
        // firstSeal while it is still 0, then secondSeal, which ends the loop.
        if (c.BloodySkullCarpan != before) (firstSeal ? secondSeal : firstSeal) = i;
    }
    EXPECT_EQ(firstSeal, 11);
    EXPECT_EQ(secondSeal - firstSeal, 10);
}

TEST_F(Combat, DeathCostsFivePercentRoundedHalfToEven) {
    auto& s = EntitySettings::Current();
    s.ExpForLevel.assign(10, 1000010);
    Player& p = MakePlayer("Ayla", "Warrior", 3);
    // 5 percent of 1000010 is 50000.5, exactly halfway, so the even neighbour 50000 wins; rounding
    // halves up would give 50001.
    EXPECT_EQ(PlayerDeath::ExperienceLoss(p), 50000);
    p.PremiumType = 1;
    EXPECT_EQ(PlayerDeath::ExperienceLoss(p), 12500);
    p.PremiumType = 0;
    for (const char* scene : {"cz", "vuvoda", "event", "emc", "zerararo"}) {
        NetSide::sceneName = scene;
        EXPECT_EQ(PlayerDeath::ExperienceLoss(p), 0) << scene;
    }
    // The loop leaves a spared map in the global sceneName, so an ordinary one must be set before
    // the deaths below can cost anything.
    NetSide::sceneName = "rizador";
    p.SetExperience(0);
    PlayerDeath::OnDeath(p);
    EXPECT_EQ(p.experience(), 0);
    EXPECT_EQ(p.level.Get(), 3);
    p.SetExperience(60000);
    PlayerDeath::OnDeath(p);
    EXPECT_EQ(p.experience(), 10000);
}

}  // namespace
