/*
 * Checks the command skills, the respawn points and the skill bar shuffle in a simulated entity
 * scene. SetUp restores the default hooks, and Make builds players with known health, nation and
 * PvP type, so expected values can be worked out by hand. Outcomes are read from entity state and,
 * for remote calls, from CallTrace. Timed effects advance only when a test steps FrameLoop.
 */
#include "entities/command_skills.h"

#include "entities/entity_test_fixture.h"
#include "entities/player_states.h"

namespace {

class CommandSkillsTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        CommandSkillHooks::ResetForTests();
        PlayerStateHooks::ResetForTests();
        // Damage is zero when EkCarpan is 0, so without this entry the Cellat strike could not
        // hurt the wolf.
        EntitySettings::Current().SkillsTable["buff_power"].EkCarpan = 100.0f;
    }
    Player& Make(const std::string& name, int32_t nation = 1) {
        Player& p = MakePlayer(name);
        p.nation = nation;
        // The maximum is raised first because SetHealth clamps to it.
        p.healthMax = 2000;
        p.SetHealth(2000);
        p.GhostMode = false;
        // With NATION, players of another nation count as attackable, which the MarkTheWeak scan
        // depends on.
        p.scripts->PvpType = PVPTYPE::NATION;
        return p;
    }
    static Buff Power() { return Buff(BuffDef("buff_power"), 1, ""); }
    static Buff FrostDebuff() { return Buff(BuffDef("mage_frost_field"), 1, "enemy"); }
};

TEST_F(CommandSkillsTest, UlasAndTpMoveOnlyAllowedPlayers) {
    Player& c = Make("C");
    Player& ally = Make("Ally");
    Player& enemy = Make("Enemy", 2);
    Monster& m = MakeMonster("wolf");
    ally.transform().SetPosition({10, 0, 0});
    enemy.transform().SetPosition({20, 0, 0});
    m.transform().SetPosition({30, 0, 0});
    // Both stand away from the origin, so a wrongly allowed jump would show in the caster's
    // position.
    for (Entity* t : std::initializer_list<Entity*>{&enemy, &m}) {
        c.SetTarget(t);
        CommandSkills::Skill_Ulas(c);
        EXPECT_EQ(c.position(), (Vector3{}));
    }
    c.SetTarget(&ally);
    CommandSkills::Skill_Ulas(c);
    EXPECT_EQ(c.position(), (Vector3{10, 0, 0}));

    // "tp": each broken condition alone leaves the target where it is.
    c.transform().SetPosition({});
    // Rebuilds the shared party, breaks one condition, expects the ally still at 10, then mends
    // it. Without the mend, a later case could pass because of an earlier condition.
    auto tryTp = [&](auto&& breakIt, auto&& mendIt) {
        c.party.members = ally.party.members = std::vector<std::string>{"C", "Ally"};
        breakIt();
        CommandSkills::Skill_TP(c);
        EXPECT_EQ(ally.position(), (Vector3{10, 0, 0}));
        mendIt();
    };
    tryTp([&] { c.SafeArea = true; }, [&] { c.SafeArea = false; });
    tryTp([&] { ally.SafeArea = true; }, [&] { ally.SafeArea = false; });
    tryTp([&] { c.inVsEvent = true; }, [&] { c.inVsEvent = false; });
    // Only the first names are compared, here C against Other. No mend is needed because the next
    // call resets both lists.
    tryTp([&] { ally.party.members = std::vector<std::string>{"Other", "Ally"}; }, [] {});
    tryTp([&] { ally.fastSync->state = static_cast<int32_t>(StateEnum::MINING); },
          [&] { ally.fastSync->state = static_cast<int32_t>(StateEnum::IDLE); });
    c.party.members = ally.party.members = std::vector<std::string>{"C", "Ally"};
    // The flag is up while the state is IDLE, so the pull goes ahead and has to clear it.
    ally.isMining = true;
    CommandSkills::Skill_TP(c);
    EXPECT_EQ(ally.position(), (Vector3{}));
    EXPECT_FALSE(ally.isMining.Get());
    EXPECT_EQ(ally.cmdEvents.count("CancelAction"), 1u);
}

TEST_F(CommandSkillsTest, ArinCleansesTheRightReceiver) {
    Player& c = Make("C");
    Player& ally = Make("Ally");
    Player& enemy = Make("Enemy", 2);
    Monster& m = MakeMonster("wolf");
    // Each player carries at most the one frost debuff, so the count is 1 while it lasts and 0
    // once cleansed.
    auto debuffed = [](Player& p) { return p.buffs.size(); };
    struct Case {
        Entity* target;
        Player* cleansed;
    };
    // A monster cleanses nobody, no target and an enemy both fall back to the caster, and an ally
    // is cleansed itself.
    for (Case k : {Case{&m, nullptr}, Case{nullptr, &c}, Case{&ally, &ally}, Case{&enemy, &c}}) {
        for (Player* p : {&c, &ally, &enemy}) {
            // The previous case may have cleansed someone, so all three start again with exactly
            // one debuff.
            p->buffs.Clear();
            p->AddOrRefreshBuff(FrostDebuff());
            ASSERT_EQ(debuffed(*p), 1u);
        }
        c.SetTarget(k.target);
        CommandSkills::Skill_Debuff(c);
        for (Player* p : {&c, &ally, &enemy})
            EXPECT_EQ(debuffed(*p), p == k.cleansed ? 0u : 1u) << p->entityName();
    }
    // "partiArin": members within 100 are cleansed; one offline member ends the loop.
    ally.transform().SetPosition({99, 0, 0});
    enemy.transform().SetPosition({101, 0, 0});
    // Players who kept the debuff from the last case only have it refreshed, so every count is
    // still 1.
    for (Player* p : {&c, &ally, &enemy}) p->AddOrRefreshBuff(FrostDebuff());
    // Enemy at 101 is out of range and Ally at 99 is within it. Gone is offline, and its exception
    // stays inside the guard, so the call returns normally.
    c.party.members = std::vector<std::string>{"C", "Enemy", "Ally", "Gone", "C"};
    CommandSkills::Skill_PtDebuff(c);
    EXPECT_EQ(debuffed(c), 0u);
    EXPECT_EQ(debuffed(enemy), 1u);
    EXPECT_EQ(debuffed(ally), 0u);
}

TEST_F(CommandSkillsTest, NamedEffectsFollowTheWorkedExamples) {
    Player& c = Make("C");
    Player& t = Make("T");
    // "DostFeda": 1005 / 10 x 8 = 804 moves from caster to target.
    c.SetHealth(1005);
    t.SetHealth(100);
    CommandSkills::UseCommandSkillWithTarget(c, "DostFeda", &t, Power());
    EXPECT_EQ(t.health(), 904);
    EXPECT_EQ(c.health(), 201);

    // "Cellat" strikes only from behind (dot product below -0.3).
    Monster& m = MakeMonster("wolf", 100000);
    c.m_sTotalHit = 100;
    // The wolf faces along +z. From 12 the dot product is 2 and nothing happens; from 8 it is -2
    // and the strike lands.
    m.transform().SetPosition({0, 0, 10});
    c.transform().SetPosition({0, 0, 12});  // in front
    CommandSkills::UseCommandSkillWithTarget(c, "Cellat", &m, Power());
    EXPECT_EQ(m.health(), 100000);
    EXPECT_EQ(CallTrace::Count("C", "RpcShowCustomEffect(Cellat)"), 0);
    c.transform().SetPosition({0, 0, 8});  // behind
    CommandSkills::UseCommandSkillWithTarget(c, "Cellat", &m, Power());
    // The damage contains a random draw, so only a loss of health is checked, not its size.
    EXPECT_LT(m.health(), 100000);
    EXPECT_EQ(CallTrace::Count("C", "RpcShowCustomEffect(Cellat)"), 1);

    // "MarkTheWeak": 300 x 1000 < 500 x 900, so the second is marked.
    Player& e1 = Make("E1", 2);
    Player& e2 = Make("E2", 2);
    // E1 has the lower health, so a choice by health alone would fail here: 500 x 900 is 450000
    // against 300000 for E2.
    e1.m_sTotalAc = 500;
    e1.SetHealth(900);
    e2.m_sTotalAc = 300;
    e2.SetHealth(1000);
    // The hook refers to locals of this test, so it must not be called after the test body ends.
    EntityHooks::Current().OverlapSphere = [&](Vector3, float r, const std::string& layer) {
        EXPECT_EQ(r, 60.0f);
        EXPECT_EQ(layer, "Player");
        return std::vector<Entity*>{&t, &e1, &e2};  // t is of the caster's nation: skipped
    };
    CommandSkills::UseCommandSkillWithTarget(c, "MarkTheWeak", nullptr, Power());
    // The trace lists the call under the marked player, not the receiver. The caster has no party,
    // so it is sent once.
    EXPECT_EQ(CallTrace::Count("E2", "TargetMarkThePlayer()"), 1);
    EXPECT_EQ(CallTrace::Count("E1", "TargetMarkThePlayer()"), 0);
    EXPECT_EQ(CallTrace::Count("T", "TargetMarkThePlayer()"), 0);

    // A current target of the wrong kind is a fault for the caller's catch.
    c.SetTarget(&m);
    // The target argument is null on purpose: this effect reads the caster's current target, the
    // wolf.
    EXPECT_THROW(CommandSkills::UseCommandSkillWithTarget(c, "YouNeedRest", nullptr, Power()), std::invalid_argument);
}

TEST_F(CommandSkillsTest, GhostModeOfBuzKupuAndDiriltEndsByItself) {
    Player& c = Make("C");
    Player& t = Make("T");
    CommandSkills::UseCommandSkillWithTarget(c, "BuzKupu", &t, Power());
    EXPECT_TRUE(t.GhostMode);
    // 39 steps make 3.9 s, just short of the 4 s; two more reach 4.1 s and end it.
    FrameLoop::StepFrames(39, 0.1);
    EXPECT_TRUE(t.GhostMode);
    FrameLoop::StepFrames(2, 0.1);
    EXPECT_FALSE(t.GhostMode);
    EXPECT_EQ(t.GhostModeRemain, 0.0f);

    // Health, flag and state are all set to dead by hand, because Dirilt has to undo each of them.
    t.SetHealth(0);
    t.AlreadyDead = true;
    t.fastSync->state = static_cast<int32_t>(StateEnum::DEAD);
    c.SetTarget(&t);
    CommandSkills::UseCommandSkillWithTarget(c, "Dirilt", nullptr, Power());
    EXPECT_EQ(t.health(), t.healthMax.Get());
    EXPECT_FALSE(t.AlreadyDead);
    EXPECT_TRUE(t.GhostMode);
    // 3.1 s, just past the 3 s that Dirilt grants.
    FrameLoop::StepFrames(31, 0.1);
    EXPECT_FALSE(t.GhostMode);
}

TEST_F(CommandSkillsTest, RespawnPointIsSetAtSetUp) {
    for (auto [tag, at] : {std::pair{"Town", Vector3{120, 0, 80}}, {"HumanTeleport", Vector3{60, 0, 40}},
                           {"OrkTeleport", Vector3{180, 0, 120}}}) {
        SceneObject& o = SceneObject::Create(tag);
        o.SetTag(tag);
        o.transform().SetPosition(at);
    }
    Player& plain = Make("Plain", 2);
    // Plain is of nation 2 like Vazez, yet expects the Town point: without PvP the nation does not
    // decide.
    plain.scripts->PvpType = PVPTYPE::NOPVP;
    Player& human = Make("Human", 1);
    Player& vazez = Make("Vazez", 2);
    // PvpType was changed after the player was made, so the start point has to be chosen during
    // these steps, not at creation.
    FrameLoop::StepFrames(6, 0.1);
    EXPECT_EQ(PlayerStates::Of(plain).start, (Vector3{120, 0, 80}));
    EXPECT_EQ(PlayerStates::Of(human).start, (Vector3{60, 0, 40}));
    EXPECT_EQ(PlayerStates::Of(vazez).start, (Vector3{180, 0, 120}));
    EXPECT_TRUE(PlayerStates::Of(vazez).startSet);
    EXPECT_FLOAT_EQ(vazez.fastSync->syncInterval(), 0.1f);
    EXPECT_FLOAT_EQ(vazez.onlyOwnerSync->syncInterval(), 0.2f);
}

TEST_F(CommandSkillsTest, ShuffleKeepsEveryEntry) {
    // With one entry or none the loop condition fails at once, so nothing is drawn or swapped.
    std::vector<int> one{7};
    Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{7});
    std::vector<int> none;
    Shuffle(none);
    EXPECT_TRUE(none.empty());
    std::vector<int> many{1, 2, 3, 4, 5, 6};
    Shuffle(many);
    // The shuffled order is random, so sorting leaves only the check that no entry was lost or
    // doubled.
    std::sort(many.begin(), many.end());
    EXPECT_EQ(many, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
