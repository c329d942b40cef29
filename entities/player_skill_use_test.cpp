/*
 * Exercises the attack rule, skill requests, instant cooldowns, tree points, resets and area
 * aiming against a real scene. The fixture copies the game data into a temporary directory,
 * appends skills made for these tests and gives the castable ones table rows with a 5 second
 * cooldown and 10 mana. Tests build players through Caster, move the clock with At and call the
 * commands directly. Results are read from the player's fields or, for messages to the client,
 * from CallTrace.
 */
#include "entities/player_skill_use.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "entities/area_aim.h"
#include "entities/entity_test_fixture.h"
#include "entities/player_states.h"
#include "net/fast_sync.h"

namespace {

namespace fs = std::filesystem;

// The built-in resources plus a few skills of the kinds the sample content lacks.
class SkillUse : public EntityScene {
protected:
    // The extended skill file must be written and the resource root switched before
    // ScriptableSkill is reset, so that skills loaded afterwards come from the copy. The table
    // rows are added last.
    void SetUp() override {
        EntityScene::SetUp();
        SkillUseHooks::ResetForTests();
        // The process id and test name keep runs side by side from sharing, and deleting, one
        // directory.
        root_ = fs::temp_directory_path() / ("skill_use_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "Skills");
        fs::path data = fs::path(GameDataDir()) / "resources";
        for (const char* d : {"Items", "Tables", "Language", "Quests", "Recipes"})
            fs::copy(data / d, root_ / d, fs::copy_options::recursive);
        nlohmann::json skills = nlohmann::json::parse(std::ifstream(data / "Skills" / "skills.json"));
        skills.push_back({{"type", "TargetBuffSkill"}, {"name", "test_instant_cd"}, {"UseWithOutWait", true},
                          {"AddCooldownEvenWithoutWait", true}, {"BuffType", "speed"}});
        skills.push_back({{"type", "TargetBuffSkill"}, {"name", "test_instant_plain"}, {"UseWithOutWait", true},
                          {"BuffType", "power"}});
        // A range of 3 lets the strike test place its monster clearly outside at 20 and inside at
        // 2.
        skills.push_back({{"type", "TargetDamageSkill"}, {"name", "test_instant_strike"}, {"UseWithOutWait", true},
                          {"castRange", {{"baseValue", 3}, {"bonusPerLevel", 0}}}});
        // The level and the first tree must both reach 2, so one point leaves this passive locked
        // and the second opens it.
        skills.push_back({{"type", "TargetBuffSkill"}, {"name", "test_passive"}, {"isPassive", true}, {"TreeIndex", 1},
                          {"BuffType", "power"}, {"requiredLevel", {{"baseValue", 2}, {"bonusPerLevel", 0}}}});
        // TreeIndex 4 means SkillTree[3], which needs 3 points as well as player level 3.
        skills.push_back({{"type", "TargetDamageSkill"}, {"name", "test_master"}, {"TreeIndex", 4},
                          {"requiredLevel", {{"baseValue", 3}, {"bonusPerLevel", 0}}}});
        std::ofstream(root_ / "Skills" / "skills.json") << skills.dump();
        Resources::SetRootForTests(root_.string());
        ScriptableSkill::ResetForTests();
        // An instant use throws if its skill has no table row. The passive gets none because no
        // test casts it.
        for (const char* n : {"test_instant_cd", "test_instant_plain", "test_instant_strike", "test_master"}) {
            SkillProperty row;
            row.Cooldown = 5.0f;
            row.ManaCost = 10;
            row.EkCarpan = 100.0f;
            EntitySettings::Current().SkillsTable[n] = row;
        }
    }
    // The root is switched back before the directory is deleted, so nothing is left pointing at
    // missing files.
    void TearDown() override {
        EntityScene::TearDown();
        Resources::SetRootForTests("");
        ScriptableSkill::ResetForTests();
        fs::remove_all(root_);
    }

    // The test skills are appended behind whatever skills the player already has, so tests look
    // them up with Index instead of assuming positions. Ghost mode is turned off because requests
    // are ignored while it is on. The sword in slot 6 counts as worn equipment, which tests of the
    // attribute reset must remove first.
    Player& Caster(const std::string& name, int32_t level = 10) {
        Player& p = MakePlayer(name, "Warrior", level);
        for (const char* s : {"test_instant_cd", "test_instant_plain", "test_instant_strike", "test_master"})
            p.skills.emplace_back(ScriptableSkill::Get(std::string(s)));
        p.healthMax = 1000;
        p.SetHealth(1000);
        p.manaMax = 1000;
        p.SetMana(1000);
        p.GhostMode = false;
        p.equipment.Set(6, ItemSlot(Item(ScriptableItem::GetItem(std::string("sword_warrior"))), 1));
        return p;
    }
    // A name that is not found gives -1, which the skill commands ignore as an invalid index.
    static int32_t Index(Player& p, const std::string& name) {
        for (size_t i = 0; i < p.skills.size(); ++i)
            if (p.skills[i].name() == name) return static_cast<int32_t>(i);
        return -1;
    }
    // Takes an absolute time and steps by the difference, so the times within a test have to rise.
    static void At(double t) { FrameLoop::Step(t - Time::time()); }

    fs::path root_;
};

TEST_F(SkillUse, AttackRuleFollowsThePvpModes) {
    Player& a = Caster("A");
    Player& b = Caster("B");
    // The flags say what the two players share. Nation is set to differ or match on purpose even
    // in modes that ignore it, which shows that only the active mode decides.
    struct Case {
        PVPTYPE mode;
        bool vs, arena, sameNation, sameParty, sameClan;
        bool expected;
    };
    const Case cases[] = {
        {PVPTYPE::NATION, false, false, false, false, false, true},
        {PVPTYPE::NATION, false, false, true, false, false, false},
        {PVPTYPE::NOPVP, false, false, false, false, false, false},  // outside events and arenas
        {PVPTYPE::NOPVP, false, true, true, false, false, true},     // both in an arena
        {PVPTYPE::PARTY, true, false, true, true, false, false},
        {PVPTYPE::PARTY, true, false, true, false, false, true},
        {PVPTYPE::CLAN, true, false, true, false, true, false},
        {PVPTYPE::CLAN, true, false, true, false, false, true},
        {PVPTYPE::NOPVP, true, false, true, true, true, true},
    };
    // Each pass writes the fields the rule reads, so no case inherits a value from the one before
    // it.
    for (const Case& c : cases) {
        a.scripts->PvpType = c.mode;
        a.inVsEvent = b.inVsEvent = c.vs;
        a.inArena = b.inArena = c.arena;
        a.nation = 1;
        b.nation = c.sameNation ? 1 : 2;
        a.party.members = std::vector<std::string>{"A"};
        b.party.members = std::vector<std::string>{c.sameParty ? "A" : "B"};
        a.guildName = "g1";
        b.guildName = c.sameClan ? "g1" : "g2";
        EXPECT_EQ(PlayerSkillUse::CanAttack(a, b), c.expected)
            << static_cast<int>(c.mode) << c.vs << c.arena << c.sameNation << c.sameParty << c.sameClan;
    }
    // EVERYONE needs a running vs event and another team; the client rule skips the event test.
    a.scripts->PvpType = PVPTYPE::EVERYONE;
    a.inVsEvent = b.inVsEvent = true;
    a.VsEventTeam = 1;
    b.VsEventTeam = 2;
    // No isVsEventActive hook is set yet, and the server rule treats that as no running event.
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
    EXPECT_TRUE(PlayerSkillUse::CanAttackLocal(a, b));
    SkillUseHooks::Current().isVsEventActive = [] { return true; };
    EXPECT_TRUE(PlayerSkillUse::CanAttack(a, b));
    b.VsEventTeam = 1;
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
    // Self, the dead and another observer zone are never attackable.
    a.scripts->PvpType = PVPTYPE::NATION;
    // NATION mode with different nations would allow the attack, so the refusals that follow come
    // from the condition under test and not from the mode.
    b.nation = 2;
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, a));
    b.GetComponent<NetworkIdentity>()->observerZone = 3;
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
    // The client rule does not compare observer zones, so the same pair passes here.
    EXPECT_TRUE(PlayerSkillUse::CanAttackLocal(a, b));
    b.GetComponent<NetworkIdentity>()->observerZone = 0;
    // An invisible player or monster is no target.
    Monster& hidden = MakeMonster("hidden");
    // Both targets are first shown to be attackable, so the later refusals can only come from
    // invisibility.
    EXPECT_TRUE(PlayerSkillUse::CanAttack(a, b));
    EXPECT_TRUE(PlayerSkillUse::CanAttack(a, hidden));
    b.isInvisible = hidden.isInvisible = true;
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, hidden));
    b.isInvisible = false;
    b.SetHealth(0);
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
}

TEST_F(SkillUse, RequestIsRefusedByStateCooldownAndClosedSkill) {
    Player& p = Caster("A");
    At(50);
    // On cooldown: ignored, but regeneration still pauses 10 s.
    Skill s = p.skills[1];
    // The end lies 10 seconds after the current time of 50, so the request is refused. The pause
    // is also counted from 50, which gives the 60 expected below.
    s.cooldownEnd = 60;
    p.skills[1] = s;
    PlayerSkillUse::CmdUseSkill(p, 1);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    EXPECT_FLOAT_EQ(p.lastUseSkillTimeServer, 60.0f);
    // Ghost mode, a state beyond IDLE and MOVING, and a bad index are ignored.
    p.GhostMode = true;
    PlayerSkillUse::CmdUseSkill(p, 0);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    p.GhostMode = false;
    // Written straight into the synced field, which puts the player into a state without running
    // the state machine.
    p.fastSync->state = static_cast<int32_t>(StateEnum::CASTING);
    PlayerSkillUse::CmdUseSkill(p, 0);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    p.fastSync->state = static_cast<int32_t>(StateEnum::IDLE);
    for (int32_t bad : {-1, 99}) PlayerSkillUse::CmdUseSkill(p, bad);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    // A level-0 record passes; a master-tree skill needs its points.
    int32_t master = Index(p, "test_master");
    // Two points are one short of the base value 3; the next assignment reaches it exactly, and
    // the request is then recorded.
    p.SkillTree = {0, 0, 0, 2};
    PlayerSkillUse::CmdUseSkill(p, master);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    p.SkillTree = {0, 0, 0, 3};
    PlayerSkillUse::CmdUseSkill(p, master);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), master);
    // Below the required level the tree points do not help.
    Player& low = Caster("Low", 2);
    // Nine points are more than enough, so the refusal comes from level 2 being below the required
    // 3.
    low.SkillTree = {0, 0, 0, 9};
    PlayerSkillUse::CmdUseSkill(low, Index(low, "test_master"));
    EXPECT_EQ(low.fastSync->currentSkill.Get(), -1);
}

TEST_F(SkillUse, InstantSkillKeepsItsCooldownOnTheServer) {
    Player& p = Caster("A");
    // Counts the cooldown messages sent to player A for one skill. The text includes the duration,
    // so a use with a cooldown other than 5 seconds would not be counted.
    auto uses = [&](int32_t i) { return CallTrace::Count("A", "TargetSetCooldownSkill(" + std::to_string(i) + ", 5000ms)"); };
    double base = 0;
    // With the flag as the rule has it; without it the server now keeps the same cooldown.
    for (const char* name : {"test_instant_cd", "test_instant_plain"}) {
        int32_t i = Index(p, name);
        // Rounds start 100 seconds apart, far beyond the 5 second cooldown, so one skill's uses
        // cannot disturb the next.
        base += 100;
        At(base);
        PlayerSkillUse::CmduseSkillWithoutWait(p, i);
        EXPECT_EQ(uses(i), 1) << name;
        EXPECT_FLOAT_EQ(p.CooldownEnds[name], static_cast<float>(base + 5));
        // With the 0.01 tolerance, base + 4.98 reaches only base + 4.99 and is refused, while base
        // + 4.995 reaches base + 5.005 and passes.
        At(base + 4.98);
        PlayerSkillUse::CmduseSkillWithoutWait(p, i);
        EXPECT_EQ(uses(i), 1) << name;  // refused
        At(base + 4.995);
        PlayerSkillUse::CmduseSkillWithoutWait(p, i);
        EXPECT_EQ(uses(i), 2) << name;  // accepted just after base + 4.99
    }
    // Sitting or dead players get nothing.
    int32_t i = Index(p, "test_instant_cd");
    // The last cooldown of this skill ended near 110, so at 300 the refusals cannot be due to it.
    At(300);
    p.fastSync->state = static_cast<int32_t>(StateEnum::SITTING);
    PlayerSkillUse::CmduseSkillWithoutWait(p, i);
    p.fastSync->state = static_cast<int32_t>(StateEnum::IDLE);
    p.SetHealth(0);
    PlayerSkillUse::CmduseSkillWithoutWait(p, i);
    EXPECT_EQ(uses(i), 2);
    p.SetHealth(1000);
    // One cooldown per skill: a cast's cooldown holds the instant command back, and an
    // instant use's cooldown holds the cast request back.
    {
        int32_t k = Index(p, "test_instant_cd");
        At(400);
        Skill cast = p.skills[static_cast<size_t>(k)];
        // Only the record is changed; the by-name table still holds an end long past. The refusal
        // at 400 shows that the later of the two ends counts.
        cast.cooldownEnd = 405;
        p.skills[static_cast<size_t>(k)] = cast;
        PlayerSkillUse::CmduseSkillWithoutWait(p, k);
        EXPECT_EQ(uses(k), 2);
        At(406);
        PlayerSkillUse::CmduseSkillWithoutWait(p, k);
        EXPECT_EQ(uses(k), 3);
        // The use at 406 adds 5 seconds to the record as well, so the cast request at the same
        // moment finds the skill cooling down and records nothing.
        EXPECT_DOUBLE_EQ(p.skills[static_cast<size_t>(k)].cooldownEnd, 411.0);
        PlayerSkillUse::CmdUseSkill(p, k);
        EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    }
}

// The monster has far more health than one strike should take, so it survives and its health shows
// whether it was hit. Unchanged mana after the two refused attempts shows that a refusal is free.
TEST_F(SkillUse, InstantStrikeNeedsAnAttackableTargetInRange) {
    Player& p = Caster("A");
    Monster& m = MakeMonster("wolf", 100000);
    p.m_sTotalHit = 100;
    int32_t i = Index(p, "test_instant_strike");
    At(10);
    PlayerSkillUse::CmduseSkillWithoutWait(p, i);  // no target
    m.transform().SetPosition({20, 0, 0});
    p.SetTarget(&m);
    PlayerSkillUse::CmduseSkillWithoutWait(p, i);  // too far
    EXPECT_EQ(m.health(), 100000);
    EXPECT_EQ(p.mana(), 1000);
    m.transform().SetPosition({2, 0, 0});
    PlayerSkillUse::CmduseSkillWithoutWait(p, i);
    EXPECT_LT(m.health(), 100000);
}

TEST_F(SkillUse, SkillTreePointsFollowTheLevel) {
    struct Case {
        int32_t level, tree, expectedPoints;
    };
    // Level 10 has 2 points in all; level 9 none; at level 61 the master tree takes 2.
    for (Case c : {Case{10, 0, 2}, Case{9, 0, 0}, Case{61, 3, 2}, Case{59, 3, 0}}) {
        // The name is built from level and tree, so the popup count at the end can pick out the
        // level 59 player.
        Player& p = Caster("L" + std::to_string(c.level) + "_" + std::to_string(c.tree), c.level);
        for (int k = 0; k < 5; ++k) PlayerSkillUse::CmdAddPointToSkillTree(p, c.tree);
        EXPECT_EQ(p.SkillTree[static_cast<size_t>(c.tree)], c.expectedPoints) << c.level;
    }
    Player& p = Caster("Bad", 10);
    // Tree 4 throws before any point is added. The vector has already been padded to four zeros by
    // then, which is what the next check sees.
    EXPECT_THROW(PlayerSkillUse::CmdAddPointToSkillTree(p, 4), std::out_of_range);
    EXPECT_EQ(p.SkillTree, (std::vector<int32_t>{0, 0, 0, 0}));
    // Level 59 is refused for the master tree on each of the five presses, with one popup per
    // press.
    EXPECT_EQ(CallTrace::Count("L59_3", "TargetShowPopupMessage(must_above_60_for_master_skill)"), 5);
}

TEST_F(SkillUse, ResetsCostAMillionFromLevel66) {
    struct Case {
        int32_t level;
        int64_t gold, goldAfter;
        bool done;
    };
    // The first two cases sit on either side of the fee: 1000000 is not enough and 1000001 leaves
    // 1. At level 65 no fee applies, so 5 gold stays 5 and the reset still happens.
    for (Case c : {Case{66, 1000000, 1000000, false}, Case{66, 1000001, 1, true}, Case{65, 5, 5, true}}) {
        std::string name = "R" + std::to_string(c.level) + "_" + std::to_string(c.gold);
        Player& p = Caster(name, c.level);
        p.onlyOwnerSync->gold = c.gold;
        p.SkillTree = {3, 0, 0, 0};
        PlayerSkillUse::CmdResetSkill(p);
        EXPECT_EQ(p.onlyOwnerSync->gold.Get(), c.goldAfter) << name;
        EXPECT_EQ(p.SkillTree[0], c.done ? 0 : 3) << name;
        // The gold is put back because the skill reset may have taken it, and the attribute reset
        // charges its own fee.
        p.onlyOwnerSync->gold = c.gold;
        p.onlyOwnerSync->str = 90;
        // Caster's sword would stop the attribute reset before it reaches the fee, so it comes off
        // first.
        p.equipment.Set(6, ItemSlot());
        PlayerSkillUse::CmdresetStat(p);
        EXPECT_EQ(p.onlyOwnerSync->gold.Get(), c.goldAfter) << name;
        EXPECT_EQ(p.onlyOwnerSync->str.Get(), c.done ? 50 : 90) << name;
    }
    EXPECT_EQ(CallTrace::Count("R66_1000000", "TargetShowPopupMessage(must_have_1m_for_skill_stat)"), 1);
    EXPECT_EQ(CallTrace::Count("R66_1000000", "TargetShowPopupMessage(must_have_1m_for_reset_stat)"), 1);
    // Bags in slots 23 and 24 may stay; any other worn item stops the reset.
    Player& p = Caster("Worn", 10);
    p.equipment.Set(6, ItemSlot());
    // The list is lengthened to 25 so that slots 23 and 24 exist before they are filled.
    for (int i = static_cast<int>(p.equipment.size()); i < 25; ++i) p.equipment.Add(ItemSlot());
    Item bag(ScriptableItem::GetItem(std::string("sword_warrior")));
    p.equipment.Set(23, ItemSlot(bag, 1));
    p.equipment.Set(24, ItemSlot(bag, 1));
    p.onlyOwnerSync->str = 90;
    PlayerSkillUse::CmdresetStat(p);
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 50);
    p.onlyOwnerSync->str = 90;
    p.equipment.Set(6, ItemSlot(bag, 1));
    PlayerSkillUse::CmdresetStat(p);
    EXPECT_EQ(p.onlyOwnerSync->str.Get(), 90);
    // A reset that worn equipment stops takes no fee.
    Player& rich = Caster("Rich", 66);
    // The gold would cover the fee, so finding it unchanged shows that the equipment check comes
    // before the payment.
    rich.onlyOwnerSync->gold = 2000000;
    rich.onlyOwnerSync->str = 90;
    PlayerSkillUse::CmdresetStat(rich);  // the sword is worn
    EXPECT_EQ(rich.onlyOwnerSync->gold.Get(), 2000000);
    EXPECT_EQ(rich.onlyOwnerSync->str.Get(), 90);
}

// The passive a tree's points unlocked goes when the tree is reset.
TEST_F(SkillUse, TreeResetTakesThePassivesItGave) {
    Player& p = Caster("Passive", 10);
    p.skills.emplace_back(ScriptableSkill::Get(std::string("test_passive")));
    // Level 10 grants exactly two points, just what the passive needs. The first press leaves it
    // locked, and the second makes the rebuild pick it up.
    PlayerSkillUse::CmdAddPointToSkillTree(p, 0);
    PlayerSkillUse::CmdAddPointToSkillTree(p, 0);
    ASSERT_EQ(p.PassiveSkills.size(), 1u);
    // Level 10 is below the fee level, so the reset goes ahead whatever gold the player has.
    PlayerSkillUse::CmdResetSkill(p);
    EXPECT_TRUE(p.PassiveSkills.empty());
    EXPECT_TRUE(p.PassiveSkillsIndexes.empty());
}

// A point beyond the skill's reach is pulled in along the line to it, the same point the
// client's marker shows for that finger.
TEST_F(SkillUse, AreaAimPointIsPulledInToTheSkillsReach) {
    Player& p = Caster("A");
    p.skills.emplace_back(ScriptableSkill::Get(std::string("mage_meteor")));
    int32_t meteor = static_cast<int32_t>(p.skills.size()) - 1;
    // The reach is taken from the table row, so the test sets its own value of 12 and does not
    // depend on the content's number.
    EntitySettings::Current().SkillsTable["mage_meteor"].CastRange = 12.0f;
    p.transform().SetPosition({100, 0, 100});
    PlayerStates& s = PlayerStates::Of(p);
    // No area request pending: the point is not taken.
    s.CmdTargetAreaSet({105, 5, 100});
    EXPECT_EQ(p.TargetArea, (Vector3{}));
    // Setting the current skill to the meteor makes the request pending, so points are accepted
    // from here on.
    p.fastSync->currentSkill = meteor;
    EXPECT_FLOAT_EQ(AreaAim::Reach(p, meteor), 12.0f);
    struct Case {
        Vector3 sent, lands;
    } cases[] = {
        {{111.9f, 5, 100}, {111.9f, 5, 100}},  // raised 5: only the ground distance counts
        {{120, 5, 100}, {112, 5, 100}},        // the marker's default distance of 20
        {{100, 5, 60}, {100, 5, 88}},
        {{NAN, 0, 100}, {100, 0, 100}},
    };
    // The player stands at x 100, z 100. A point 20 away in x is pulled to 100 + 12 = 112, and one
    // 40 away in z to 100 - 12 = 88, with the height of 5 kept. The first point is 11.9 away on
    // the ground but about 12.9 with its height, and it stays where it is. A coordinate that is
    // not a number falls back to the player's own position.
    for (const Case& c : cases) {
        s.CmdTargetAreaSet(c.sent);
        EXPECT_NEAR(p.TargetArea.x, c.lands.x, 1e-4f) << c.sent.x << "," << c.sent.z;
        EXPECT_NEAR(p.TargetArea.y, c.lands.y, 1e-4f);
        EXPECT_NEAR(p.TargetArea.z, c.lands.z, 1e-4f);
        // Clamps the same point the way the client's marker does and expects an exact match, so
        // the server and the marker cannot drift apart.
        Vector3 marker = AreaAim::Clamp(p.position(), c.sent, AreaAim::Reach(p, meteor));
        EXPECT_EQ(marker, p.TargetArea);
    }
    // A cast range beyond the marker's bound is held to it.
    EntitySettings::Current().SkillsTable["mage_meteor"].CastRange = 80.0f;
    EXPECT_FLOAT_EQ(AreaAim::Reach(p, meteor), AreaAim::kMarkerReach);
}

}  // namespace
