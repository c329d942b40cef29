// NPCs on the manual clock: tower fire, the party tally and national points, the NPC list
// switch, revival after a lunar war death and the gate list of the dialogue.
#include "world/npcs/npc_behaviour.h"

#include <nlohmann/json.hpp>

#include "foundation/dil.h"
#include "world/pets/pet_behaviour.h"
#include "world/world_test_fixture.h"

namespace {

// Fixture for NPC tests on a simulated clock. It replaces the physics search by a list of players,
// so a test decides who a tower can find and in which order.
class NpcTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        // Hooks live in a static shared by all tests. Without this reset, a lambda from an earlier
        // test could be called after its captured locals are gone.
        NpcHooks::ResetForTests();
        // Players come back in the order they were placed, which makes "the first enemy"
        // predictable. Those made with MakePlayer alone are not in the list, so towers do not see
        // them.
        EntityHooks::Current().OverlapSphere = [this](Vector3 c, float r, const std::string& layer) {
            std::vector<Entity*> out;
            if (layer != "Player") return out;
            for (Player* p : inRange_)
                if (Vector3::Distance(p->position(), c) <= r) out.push_back(p);
            return out;
        };
    }

    NpcBehaviour& MakeNpc(const std::string& name, nlohmann::json settings, Vector3 at = {}) {
        SceneObject& o = SceneObject::Create(name);
        // Set before the component is added, because Awake copies the position into startPosition,
        // where a revival puts the NPC back.
        o.transform().SetPosition(at);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& n = o.AddComponent<NpcBehaviour>(settings);
        n.OnStartServer();
        FrameLoop::Step(0.02);
        return n;
    }
    Player& Placed(const std::string& name, int nation, Vector3 at) {
        Player& p = MakePlayer(name);
        p.nation = static_cast<uint8_t>(nation);
        p.transform().SetPosition(at);
        p.healthMax = 100000;
        p.SetHealth(100000);
        // With recovery off and a large health pool, any drop in health is exactly the damage
        // dealt, and no player dies by accident during a test.
        p.healthRecovery = false;
        inRange_.push_back(&p);
        return p;
    }
    // Ten engine frames make one NPC step.
    static void NpcSteps(int steps, double dt = 0.02) { FrameLoop::StepFrames(steps * 10, dt); }

    std::vector<Player*> inRange_;
};

TEST_F(NpcTest, TowerShootsTheFirstEnemyEveryFiftiethOfASecondOfCountedTime) {
    auto& tower = MakeNpc("Elf Tower", {{"isGuardTower", true}, {"GuardRange", 20}, {"nation", 1}}, {0, 0, 0});
    Player& friendInRange = Placed("Friend", 1, {1, 0, 0});
    Player& first = Placed("First", 2, {5, 0, 0});
    Player& second = Placed("Second", 2, {6, 0, 0});
    Player& far = Placed("Far", 2, {30, 0, 0});
    const int32_t full = first.health();
    // One step counts 0.02 s: the clock passes 0.05 s at every third step.
    NpcSteps(3);
    EXPECT_EQ(full - first.health(), 1750);
    EXPECT_EQ(second.health(), full) << "one player per firing";
    EXPECT_EQ(friendInRange.health(), full);
    EXPECT_EQ(far.health(), full);
    NpcSteps(3);
    EXPECT_EQ(full - first.health(), 2 * 1750);

    // A hidden first find is skipped (the shot goes to nobody); a dead one is passed over for the next.
    first.ForceHidden = true;
    NpcSteps(3);
    EXPECT_EQ(full - first.health(), 2 * 1750);
    EXPECT_EQ(second.health(), full);
    first.ForceHidden = false;
    // At health 0 the search itself rejects the first player and goes on to the second, unlike the
    // hidden case, which is filtered only after the search.
    first.SetHealth(0);
    NpcSteps(3);
    EXPECT_EQ(full - second.health(), 1750);
    EXPECT_EQ(tower.state(), StateEnum::IDLE);
}

// The settings name no nation, so the first firing has to choose one. Blocking humans gives 2,
// which makes the human of nation 1 an enemy within the same step.
TEST_F(NpcTest, TowerWithoutNationTakesTheOneItKeepsOut) {
    auto& tower = MakeNpc("Tower", {{"isGuardTower", true}, {"GuardRange", 10}, {"BlockHuman", true}});
    Player& human = Placed("Human", 1, {2, 0, 0});
    NpcSteps(3);
    EXPECT_EQ(tower.nation, 2);
    EXPECT_LT(human.health(), human.healthMax.Get());
}

TEST_F(NpcTest, PartyDamageGoesToTheLeaderAndEveryMemberIsPaid) {
    std::vector<std::string> warders;
    NpcHooks::Current().WarderKesildi = [&](int32_t nation, Player* k) {
        warders.push_back(std::to_string(nation) + " " + (k ? k->entityName() : "-"));
    };
    auto& warder = MakeNpc("Warder", {{"IsInWar", true}, {"IsWarder", true}, {"nation", 2}, {"healthMax", 1000},
                                      {"lootNationalPoint", 300}});
    Player& leader = MakePlayer("Leader");
    Player& a = MakePlayer("A");
    Player& b = MakePlayer("B");
    Player& solo = MakePlayer("Solo");
    // The leader is looked up among the online players. Without this, the hits of A and B would be
    // credited to themselves and Solo's 300 could win.
    for (Player* p : {&leader, &a, &b, &solo}) Player::AddOnline(*p);
    Party({&leader, &a, &b});
    warder.AddDamageFromPlayer(solo, 300);
    warder.AddDamageFromPlayer(a, 200);
    warder.AddDamageFromPlayer(b, 200);
    // 300 + 200 + 200 leaves 300 of the 1000, so this 900 counts as 300. The leader ends at 200 +
    // 200 + 300 = 700 against Solo's 300.
    warder.AddDamageFromPlayer(a, 900);  // cut to what is left of the health
    EXPECT_EQ(warder.totalvurus, 1000);
    EXPECT_EQ(warder.ChooseKiller(), &leader) << "the leader dealt nothing but is credited with 700";
    // AddDamageFromPlayer only keeps the tally, so the test lowers the health itself. The next
    // step then notices the death and pays.
    warder.SetHealth(0);
    NpcSteps(1);
    EXPECT_EQ(warder.state(), StateEnum::DEAD);
    EXPECT_EQ(warders, (std::vector<std::string>{"2 Leader"}));
    for (Player* p : {&leader, &a, &b}) EXPECT_EQ(p->nationalPoint, 300) << p->entityName();
    EXPECT_EQ(solo.nationalPoint, 0);
}

TEST_F(NpcTest, RevivalStartsAFreshLifeSoTheNextDeathReportsAgain) {
    int keeperDeaths = 0;
    NpcHooks::Current().KeeperKesildi = [&](int32_t, Player*) { ++keeperDeaths; };
    auto& keeper = MakeNpc("Keeper", {{"IsInWar", true}, {"IsKeeper", true}, {"nation", 1}, {"healthMax", 500},
                                      {"deathTime", 30}, {"respawnTime", 10}},
                           {3, 0, 3});
    Player& p = MakePlayer("Hero");
    p.nation = 2;
    for (int life = 0; life < 2; ++life) {
        keeper.AddDamageFromPlayer(p, 500);
        keeper.SetHealth(0);
        NpcSteps(1);
        ASSERT_EQ(keeper.state(), StateEnum::DEAD);
        EXPECT_EQ(keeperDeaths, life + 1);
        // Called while the keeper lies dead, so the next step revives it long before the 40 s are
        // over. It also clears HeisDead, which lets the second round report again.
        keeper.ResetNpc();  // the lunar war starts again
        NpcSteps(1);
        EXPECT_EQ(keeper.state(), StateEnum::IDLE);
        EXPECT_EQ(keeper.health(), 500);
        EXPECT_TRUE(keeper.MostDamages.empty());
        EXPECT_EQ(keeper.totalvurus, 0);
        EXPECT_FALSE(keeper.HeisDead);
    }
    // Two lives with a reset between them pay the default 300 points each.
    EXPECT_EQ(p.nationalPoint, 2 * 300);
}

TEST_F(NpcTest, AWarNpcBackAfterItsRespawnPaysNothingUntilTheNextWar) {
    int reports = 0;
    NpcHooks::Current().WarderKesildi = [&](int32_t, Player*) { ++reports; };
    auto& warder = MakeNpc("Warder", {{"IsInWar", true}, {"IsWarder", true}, {"nation", 2}, {"healthMax", 500},
                                      {"deathTime", 30}, {"respawnTime", 10}});
    Player& p = MakePlayer("Farmer");
    p.nation = 1;
    Player::AddOnline(p);
    // One complete death: the hits are tallied, the health is emptied and one step lets the state
    // machine react. It is shared so that the deaths between wars and the one after the reset run
    // the same way.
    auto fell = [&] {
        warder.AddDamageFromPlayer(p, 500);
        warder.SetHealth(0);
        NpcSteps(1);
        ASSERT_EQ(warder.state(), StateEnum::DEAD);
    };
    fell();
    EXPECT_EQ(p.nationalPoint, 300);
    // Revived every 40 s between wars and felled again and again.
    for (int i = 0; i < 3; ++i) {
        // 2100 frames of 0.02 s are 42 s, just past the 30 + 10 s until the revival.
        FrameLoop::StepFrames(2100, 0.02);
        ASSERT_EQ(warder.state(), StateEnum::IDLE) << "revived after its death and respawn time";
        EXPECT_EQ(warder.health(), 500);
        fell();
    }
    // The tally still holds 500 of 500 after a revival, so later hits are credited with 0 and name
    // no killer. HeisDead, still set, blocks the report and the payment as well.
    EXPECT_EQ(p.nationalPoint, 300);
    EXPECT_EQ(p.nationalPointMounthly, 300);
    EXPECT_EQ(reports, 1);
    // The next war resets it: that war's death pays and reports once.
    warder.ResetNpc();
    NpcSteps(1);
    fell();
    EXPECT_EQ(p.nationalPoint, 600);
    EXPECT_EQ(reports, 2);
}

TEST_F(NpcTest, TheNpcListHidesAndShowsAtTheMinuteChecks) {
    int32_t active = 1;
    NpcHooks::Current().GetNpcIsActive = [&](int32_t id) {
        // The exception plays the part of a missing row for the orphan further down.
        if (id != 7) throw std::runtime_error("no row");
        return active;
    };
    auto& n = MakeNpc("Listed", {{"NPCID", 7}});
    // Changed after the start to show that the status is read at the check, not when the NPC is
    // created.
    active = 2;
    FrameLoop::StepFrames(100, 0.5);  // 50 s: no check yet
    EXPECT_FALSE(n.ForceHidden);
    // 15 more seconds make 65 s, past the first check at 60 s. The 60 s that follow cross the
    // second check at 120 s, which shows the NPC again.
    FrameLoop::StepFrames(30, 0.5);
    EXPECT_TRUE(n.ForceHidden);
    active = 1;
    FrameLoop::StepFrames(120, 0.5);
    EXPECT_FALSE(n.ForceHidden);
    // An id without a row changes nothing.
    auto& orphan = MakeNpc("Orphan", {{"NPCID", 8}});
    // 65 s include one check for this NPC. It throws, ControlIfNPCHide catches it, and the NPC
    // stays visible.
    FrameLoop::StepFrames(130, 0.5);
    EXPECT_FALSE(orphan.ForceHidden);
}

// Calls CanAttack directly, without a fight, and hands the same pet from one owner to another, so
// only the owner's nation can change the answer.
TEST_F(NpcTest, NationRuleReadsAPetsOwner) {
    auto& guard = MakeNpc("Guard", {{"IsInWar", true}, {"nation", 1}});
    Player& enemy = MakePlayer("Enemy");
    enemy.nation = 2;
    Player& own = MakePlayer("Own");
    own.nation = 1;
    SceneObject& po = SceneObject::Create("Pet");
    po.AddComponent<NetworkIdentity>();
    po.AddComponent<FastSync>();
    auto& pet = po.AddComponent<PetBehaviour>(nlohmann::json::object());
    pet.healthMax = 100;
    // The pet needs health, because CanAttack refuses anything at 0 before it looks at the nation.
    pet.SetHealth(100);
    pet.SetOwner(own);
    EXPECT_TRUE(guard.CanAttack(enemy));
    EXPECT_FALSE(guard.CanAttack(own));
    EXPECT_FALSE(guard.CanAttack(pet)) << "a pet of the guard's own nation";
    pet.SetOwner(enemy);
    EXPECT_TRUE(guard.CanAttack(pet));
}

// Covers an empty list, a plain one and one with an empty piece and a word. Gate 3 is offered by
// the plain list alone.
TEST_F(NpcTest, GateListOffersOnlyTheListedIndices) {
    struct Case {
        const char* list;
        std::vector<int32_t> gates;
    };
    for (const Case& c : {Case{"", {}}, Case{"0,3", {0, 3}}, Case{"2,,x,5", {2, 5}}}) {
        auto& n = MakeNpc(std::string("Keeper") + c.list, {{"TeleportAreas", c.list}});
        EXPECT_EQ(n.GateIndices(), c.gates) << c.list;
        EXPECT_EQ(n.OffersGate(3), c.list == std::string("0,3"));
    }
}

TEST_F(NpcTest, TheBracketedPartOfTheNameNamesTheNpc) {
    auto& n = MakeNpc("[Gate Keeper] Ramon", {{"welcome", "welcome_gate_keeper"}});
    // Called by hand, because Start translates only on a client without a server, while this test
    // runs the server side.
    n.TranslateName();
    EXPECT_EQ(n.npc_code_name, "gate_keeper");
    EXPECT_EQ(n.displayName, "[" + Dil::Get("gate_keeper") + "] Ramon");
    EXPECT_EQ(n.Greeting(), Dil::Get("gate_keeper_desc"));
    auto& plain = MakeNpc("Hostess", {{"welcome", "welcome_gate_keeper"}});
    plain.TranslateName();
    EXPECT_EQ(plain.displayName, "Hostess");
    // Without a bracketed part, npc_code_name stays empty, so the greeting is the text stored
    // under the welcome key.
    EXPECT_EQ(plain.Greeting(), "Where shall I send you?");
}

}  // namespace
