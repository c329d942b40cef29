// Monster behaviour: the first pass, the damage tally, aggro, leash and the
// state machine's life cycle.
#include "world/world_test_fixture.h"

#include <chrono>
#include <thread>

#include "foundation/components.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "world/aggro_area.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"

namespace {

// Exercises a living monster frame by frame: loading its values, noticing players, chasing,
// casting, sleeping, dying and returning. FrameLoop::Step advances simulated time, so a test can
// jump over 30 seconds of death time in one call. A monster becomes usable only after
// OnStartServer and a frame in which its first pass finds its table row, and the helpers do both.
// Tests that need special values therefore set them before that pass or build the monster by hand.
class MonsterTest : public WorldScene {
protected:
    // A monster with its own collider and, as its last child, a trigger through which it
    // notices players; a player with its collider on the layer "Player".
    MonsterBehaviour& AggroMonster(const std::string& name, float radius) {
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<CapsuleCollider>();
        SceneObject& area = SceneObject::Create(kAggroAreaName);
        area.transform().SetParent(&o.transform(), false);
        auto& trigger = area.AddComponent<SphereCollider>();
        trigger.SetIsTrigger(true);
        trigger.SetRadius(radius);
        area.AddComponent<AggroArea>();
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& m = o.AddComponent<MonsterBehaviour>();
        m.MonsterID = "1001";
        // The skill, the id and the components must be in place before OnStartServer; the frame
        // after it runs the first pass.
        m.skillTemplates.push_back(&ScriptableSkill::Get(std::string("monster_attack")));
        m.OnStartServer();
        FrameLoop::Step(0.02);
        return m;
    }

    // Tests place the walker outside the trigger first, so that stepping in is a separate, later
    // event.
    Player& Walker(const std::string& name, Vector3 at) {
        Player& p = MakePlayer(name);
        p.sceneObject().SetLayer(LayerMask::NameToLayer("Player"));
        p.sceneObject().AddComponent<CapsuleCollider>();
        p.transform().SetPosition(at);
        return p;
    }
};

TEST_F(MonsterTest, FirstPassLoadsTheMonsterTableAndTheGoldRange) {
    auto& goblin = MakeWorldMonster("Goblin", "1001");
    EXPECT_TRUE(goblin.StartSet);
    EXPECT_EQ(goblin.MobMaxHP, 300);
    EXPECT_EQ(goblin.healthMax.Get(), 300);
    EXPECT_EQ(goblin.health(), 300);
    EXPECT_EQ(goblin.rewardExperience, 40);
    EXPECT_EQ(goblin.MobDamage, 25);
    EXPECT_EQ(goblin.defense(), 10);
    EXPECT_EQ(goblin.lootGoldMin, 14);  // 15 - 15/10
    EXPECT_EQ(goblin.lootGoldMax, 16);
    EXPECT_EQ(goblin.sLevel, 3);
    EXPECT_EQ(goblin.GetComponent<MonsterReward>()->rewardExperience, 40);

    auto& wolf = MakeWorldMonster("Wolf", "1002");
    EXPECT_EQ(wolf.lootGoldMin, 9);  // 9 / 10 is 0
    // The spread is a tenth in whole numbers, so below 10 gold it vanishes and both ends are
    // equal.
    EXPECT_EQ(wolf.lootGoldMax, 9);

    auto& unknown = MakeWorldMonster("Nobody", "4242");
    // Several frames give the first pass more than one chance; without a row it stays undone and
    // the template values remain.
    FrameLoop::StepFrames(3, 0.02);
    EXPECT_FALSE(unknown.StartSet);
    EXPECT_EQ(unknown.MobMaxHP, 500000);  // template value kept
}

TEST_F(MonsterTest, AMonsterKilledBeforeItsFirstPassStaysDead) {
    auto& boss = MakeWorldMonster("Early", "4242");  // its row is not readable yet
    FrameLoop::StepFrames(2, 0.02);
    ASSERT_FALSE(boss.StartSet);
    boss.SetHealth(0);
    // From here the row can be found, so the first pass runs on a monster that is already dead. It
    // must set the maximum health without refilling the current one.
    boss.MonsterID = "1001";
    FrameLoop::StepFrames(3, 0.02);
    EXPECT_TRUE(boss.StartSet);
    EXPECT_EQ(boss.healthMax.Get(), 300);
    EXPECT_EQ(boss.health(), 0);
    EXPECT_EQ(boss.state(), StateEnum::DEAD);
    // An end time left at zero would already be over and would let the monster return at once.
    EXPECT_GT(boss.respawnTimeEnd, Time::time() + 1.0f) << "dead with its death and respawn times";
}

TEST_F(MonsterTest, OwnValuesKeptForMonstersThatAskForIt) {
    // Built by hand because MakeWorldMonster runs the first pass itself, and the flag must be set
    // before it.
    SceneObject& o = SceneObject::Create("Stone");
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    o.AddComponent<OnlyOwnerSync>();
    auto& m = o.AddComponent<MonsterBehaviour>();
    m.MonsterID = "1001";
    m.DontChangeMyAttibirutes = true;
    m.MobMaxHP = 1234;
    m.YakindanVurulsun = true;
    m.OnStartServer();
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.healthMax.Get(), 1234);
    // A tenth of the kept 1234, rounded down, so it follows the monster's own maximum and not the
    // table's 300.
    EXPECT_EQ(m.YakindanVurulsunDamage, 123);
    EXPECT_EQ(m.defense(), 10);  // armour always comes from the table
}

TEST_F(MonsterTest, TallyKeepsFirstHitOrderAndNeverExceedsMaximumHealth) {
    auto& m = MakeWorldMonster("Goblin");
    Player& a = MakePlayer("Ayla");
    Player& b = MakePlayer("Berk");
    Player& c = MakePlayer("Cem");
    Party({&b, &c});
    Hit(m, b, 100);
    Hit(m, a, 150);
    Hit(m, c, 40);
    // 100 + 150 + 40 makes 290, so only 10 of this hit count and b ends at 110. The entry stays in
    // first place, because a repeated hit adds to it and does not append.
    Hit(m, b, 100);  // only 10 left to credit (300 max)
    ASSERT_EQ(m.MostDamages.size(), 3u);
    EXPECT_EQ(m.MostDamages[0].first.Get(), &b);
    EXPECT_EQ(m.MostDamages[0].second, 110);
    EXPECT_EQ(m.MostDamages[1].second, 150);
    EXPECT_EQ(m.MostDamages[2].second, 40);
    EXPECT_EQ(m.totalvurus, 300);
    ASSERT_EQ(m.MostDamagesPartyLeader.size(), 1u);
    EXPECT_EQ(m.MostDamagesPartyLeader[0].first.Get(), &b);
    // The party's total stands under its leader: 110 from b and 40 from c. The player without a
    // party has no entry here.
    EXPECT_EQ(m.MostDamagesPartyLeader[0].second, 150);

    // Hit only credits damage and leaves the health alone, so the monster still counts as full
    // here.
    m.controlIsHealthFulled();  // full health: the tallies start over
    EXPECT_TRUE(m.MostDamages.empty());
    EXPECT_EQ(m.totalvurus, 0);
}

TEST_F(MonsterTest, SecondPlayerTakesOverOnlyWhenMuchCloser) {
    auto& m = MakeWorldMonster("Goblin");
    Player& first = MakePlayer("First");
    Player& second = MakePlayer("Second");
    first.transform().SetPosition({10, 0, 0});
    // At 8.5 against 10 the first target is kept, and at 7.9 it is replaced, so the limit lies
    // between 79 and 85 percent. The margin keeps two players at similar distances from pulling
    // the monster back and forth.
    second.transform().SetPosition({8.5f, 0, 0});  // 85 % of the distance
    m.OnAggro(first);
    m.OnAggro(second);
    EXPECT_EQ(m.target(), &first);
    second.transform().SetPosition({7.9f, 0, 0});
    m.OnAggro(second);
    EXPECT_EQ(m.target(), &second);
}

TEST_F(MonsterTest, UnobservedMonsterSleepsUntilAPlayerSeesItOrItIsAttacked) {
    NetworkServer server;
    server.AttachToFrameLoop();
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the client
    // connects to the returned number.
    const uint16_t port = server.Listen(0, "127.0.0.1");
    auto& m = MakeWorldMonster("Goblin");
    auto& agent = m.sceneObject().AddComponent<NavMeshAgent>();
    m.navAgent = &agent;
    // Spawning gives the monster an observer table, and an empty one is what lets it sleep.
    server.Spawn(m.sceneObject());
    const NetworkIdentity& id = *m.GetComponent<NetworkIdentity>();
    FrameLoop::StepFrames(2, 0.02);
    EXPECT_TRUE(m.sleeping());
    EXPECT_TRUE(agent.sleeping());  // it stands still: its agent sleeps with it

    // Attacked: awake while it has its target, asleep again once it has none.
    Player& p = MakePlayer("Ayla");
    m.OnAggro(p);
    FrameLoop::StepFrames(5, 0.02);
    EXPECT_FALSE(m.sleeping());
    EXPECT_FALSE(agent.sleeping());
    EXPECT_EQ(m.target(), &p);
    // With the target gone and still no observer, nothing keeps the monster awake.
    m.SetTarget(nullptr);
    FrameLoop::StepFrames(2, 0.02);
    EXPECT_TRUE(m.sleeping());

    // A player comes into its interest: awake for as long as someone sees it.
    LogCapture quiet;  // the test client has no object for the monster
    NetworkClient client;
    // Assigned before Connect, so the callback is in place whenever the connection completes.
    client.OnConnected = [&client] { client.Ready(); };
    client.AttachToFrameLoop();
    client.Connect("127.0.0.1", port);
    // The sockets need real time while the frames are simulated, so each turn also sleeps for a
    // moment. The limit of 3000 turns makes a lost connection fail the test instead of hanging it.
    auto pump = [](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            FrameLoop::Step(0.02);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return !id.observers().empty(); }));
    FrameLoop::StepFrames(5, 0.02);
    EXPECT_FALSE(m.sleeping());
    client.Disconnect();
    // The server learns of the disconnect only while frames run, so the observer list is polled
    // until it is empty.
    ASSERT_TRUE(pump([&] { return id.observers().empty(); }));
    FrameLoop::StepFrames(2, 0.02);
    EXPECT_TRUE(m.sleeping());
    server.Shutdown();
    // No longer spawned: it has no observer table and is worth its frame again.
    EXPECT_TRUE(m.IsWorthUpdating());
}

TEST_F(MonsterTest, PlayerWalkingIntoTheAggroAreaBecomesTheTarget) {
    auto& m = AggroMonster("Goblin", 6);
    Player& p = Walker("Ayla", {20, 0, 0});
    auto& other = MakeWorldMonster("Wolf", "1002", {15, 0, 0});
    // The wolf gets a collider so that it really overlaps the trigger; without one, being ignored
    // would prove nothing.
    other.sceneObject().AddComponent<CapsuleCollider>();
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.target(), nullptr);
    other.transform().SetPosition({3, 0, 0});  // only players are noticed
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.target(), nullptr);
    // Five metres is inside the radius of 6, and a single frame must be enough to notice the
    // player.
    p.transform().SetPosition({5, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.target(), &p);
}

TEST_F(MonsterTest, PlayerAlreadyInsideIsNoticedOnceTheMonsterCanTakeIt) {
    auto& m = AggroMonster("Goblin", 6);
    Player& p = Walker("Ayla", {20, 0, 0});
    FrameLoop::Step(0.02);
    p.isInvisible = true;  // not attackable at the moment it steps in
    // The player enters while it cannot be attacked, so the moment of entry passes without a
    // target.
    p.transform().SetPosition({4, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.target(), nullptr);
    p.isInvisible = false;  // it stands still inside the area
    // The player does not move, so no second entry happens and the monster has to look again at
    // who is inside. 60 frames are 1.2 seconds, which leaves time for that check.
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_EQ(m.target(), &p);

    // One who has left is not taken back.
    m.SetTarget(nullptr);
    // Far outside the area; the same 1.2 seconds must now pass without the player being picked up
    // again.
    p.transform().SetPosition({30, 0, 0});
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_EQ(m.target(), nullptr);
}

TEST_F(MonsterTest, NotAggressiveMonsterIgnoresItsAreaButAnswersAnAttack) {
    // Changed before the monster is made, because the first pass reads the row.
    ItemServices::Settings().MonstersTable["1001"].IsNotAggresive = true;
    auto& m = AggroMonster("Goblin", 6);
    Player& p = Walker("Ayla", {20, 0, 0});
    FrameLoop::Step(0.02);
    p.transform().SetPosition({2, 0, 0});
    FrameLoop::StepFrames(5, 0.02);
    EXPECT_EQ(m.target(), nullptr);
    // A direct call skips the area, so the flag must not block it.
    m.OnAggro(p);  // the damage pipeline's call
    EXPECT_EQ(m.target(), &p);
}

TEST_F(MonsterTest, TargetBeyondTheLeashIsDroppedAndHealthComesBack) {
    auto& m = MakeWorldMonster("Goblin");
    m.HPRecoveryRatePercent = 0.01f;
    Player& p = MakePlayer("Ayla");
    m.OnAggro(p);
    // 25 is beyond the follow distance of 20, so the next frame drops the target and sends the
    // monster home.
    p.transform().SetPosition({25, 0, 0});  // followDistance 20
    m.SetHealth(100);
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.target(), nullptr);
    EXPECT_EQ(m.state(), StateEnum::MOVING);
    EXPECT_EQ(m.destination, m.startPosition);
    // One second of recovery adds 30 to the 100 set above; the upper bound leaves a little room
    // for the slow recovery.
    FrameLoop::Step(1.0);
    EXPECT_GE(m.health(), 130);  // 10 x 1 % of 300 per second, besides the slow recovery
    EXPECT_LT(m.health(), 140);
    // From 130, five more ticks of 30 reach 280, past 90 percent of 300. Eight steps leave some
    // margin, and by then the repeating call must have ended.
    for (int i = 0; i < 8; ++i) FrameLoop::Step(1.0);
    EXPECT_GT(m.health(), 270);  // stops once above 90 %
    EXPECT_FALSE(m.IsInvoking("HealthRateDuzelt"));
}

TEST_F(MonsterTest, ChaserKeepsItsPathWhileTheTargetDriftsAndStillCatchesUp) {
    SceneObject& ground = SceneObject::Create("ground");
    ground.AddComponent<NavMeshGround>(nlohmann::json{{"shape", "plane"}, {"size", {100, 100}}});
    // The ground needs a frame before the agent is added, so that the agent finds a mesh to stand
    // on.
    FrameLoop::Step(0.02);
    auto& m = MakeWorldMonster("Goblin");
    auto& agent = m.sceneObject().AddComponent<NavMeshAgent>();
    m.navAgent = &agent;
    FrameLoop::Step(0.02);
    ASSERT_TRUE(agent.isOnNavMesh());
    Player& p = MakePlayer("Ayla");
    p.transform().SetPosition({12, 0, 0});
    m.OnAggro(p);
    int goals = 0;
    Vector3 last = m.destination;
    float closest = 1e9f;
    for (int f = 0; f < 300; ++f) {
        // 0.02 per frame of 0.02 seconds. After 300 frames the player stands near 18, still inside
        // the follow distance of 20, so the leash does not end the chase.
        p.transform().SetPosition({12.0f + 0.02f * f, 0, 0});  // walking off at 1 m/s
        FrameLoop::Step(0.02);
        // A changed destination stands for a new path, so counting the changes counts the
        // requests.
        if (!ExactlyEqual(m.destination, last)) ++goals, last = m.destination;
        closest = std::min(closest, Vector3::Distance(m.position(), p.position()));
    }
    // A new path at most four times a second, not one a frame; and it reaches its target.
    EXPECT_GE(goals, 2);
    // Six seconds at four paths a second give 24, plus one for the start.
    EXPECT_LE(goals, 25);
    EXPECT_LT(closest, m.skills.at(0).castRange());
    EXPECT_EQ(m.target(), &p);
}

TEST_F(MonsterTest, MonsterWithoutSkillsLogsAndNeverCasts) {
    auto& m = MakeWorldMonster("Goblin");
    // Cleared after the first pass, which had already filled the list.
    m.skills.clear();
    Player& p = MakePlayer("Ayla");
    m.OnAggro(p);
    LogCapture capture;
    FrameLoop::StepFrames(2, 0.02);
    // The monster has a target but nothing to cast, so it stays idle and reports the reason.
    EXPECT_EQ(m.state(), StateEnum::IDLE);
    EXPECT_TRUE(capture.Contains(" has no skills to attack with."));
}

TEST_F(MonsterTest, CastsItsSkillOnAnAggroTargetInRange) {
    auto& m = MakeWorldMonster("Goblin");
    Player& p = MakePlayer("Ayla");
    p.GhostMode = false;
    // One metre is within casting range, so no chase comes before the cast.
    p.transform().SetPosition({1, 0, 0});
    m.OnAggro(p);
    FrameLoop::Step(0.02);  // aggro: the skill is chosen
    EXPECT_EQ(m.fastSync->currentSkill.Get(), 0);
    FrameLoop::Step(0.02);  // skill request: casting starts
    EXPECT_EQ(m.state(), StateEnum::CASTING);
    EXPECT_EQ(CallTrace::Count(m.entityName(), "RpcSendAttackCustomAnimation"), 1);
    // Two simulated seconds, enough for the first cast to finish and another to begin.
    FrameLoop::StepFrames(100, 0.02);
    EXPECT_EQ(m.lastSkill, 0);
    EXPECT_GE(CallTrace::Count(m.entityName(), "RpcSendAttackCustomAnimation"), 2);  // and again, in turn
}

TEST_F(MonsterTest, CorpseIsHiddenThenRevivedAtItsStart) {
    auto& m = MakeWorldMonster("Goblin", "1001", {5, 0, 5});
    m.deathTime = 30;
    m.respawnTime = 10;
    Player& p = MakePlayer("Ayla");
    Hit(m, p, 300);
    // Moved away from its start, so that the position check after the revival proves a real
    // return.
    m.transform().SetPosition({9, 0, 9});
    Kill(m);
    EXPECT_EQ(m.state(), StateEnum::DEAD);
    EXPECT_TRUE(m.HeisDead);
    // The death time ends here: the corpse disappears but the state stays DEAD until the respawn
    // time has passed as well.
    FrameLoop::Step(30.0);
    EXPECT_TRUE(m.IsHidden());
    EXPECT_EQ(m.state(), StateEnum::DEAD);
    // 40 seconds after the kill, the sum of both times.
    FrameLoop::Step(10.0);
    EXPECT_EQ(m.state(), StateEnum::IDLE);
    EXPECT_FALSE(m.IsHidden());
    EXPECT_EQ(m.health(), 300);
    EXPECT_EQ(m.position(), (Vector3{5, 0, 5}));
    EXPECT_TRUE(m.MostDamages.empty());
    EXPECT_FALSE(m.HeisDead);
    // The loot nobody took is gone, because Respawn clears the gold and the inventory.
    EXPECT_FALSE(Loot::HasLoot(m));
}

// Both tallies (the kill experience's and the loot's) start over with each life and when the
// monster is back at full health, so an old hit neither grows a later kill nor steals it.
TEST_F(MonsterTest, DamageTalliesStartOverAtRevivalAndAtFullHealth) {
    auto& m = MakeWorldMonster("Goblin", "1001", {5, 0, 5});
    Player& p = MakePlayer("Ayla");
    // The second life shows whether anything was carried over: a tally that was kept would read
    // 400 here instead of 200.
    for (int life = 0; life < 2; ++life) {
        // The monster is made hurt by the same amount as the hit, because at full health the
        // tallies are cleared.
        m.SetHealth(m.healthMax.Get() - 200);
        Hit(m, p, 200);
        EXPECT_EQ(m.damageFromPlayers["Ayla"], 200) << life;
        EXPECT_EQ(m.totalvurus, 200);
        Kill(m);
        // Two steps, since hiding the corpse and reviving it are separate stages.
        FrameLoop::Step(m.deathTime);
        FrameLoop::Step(m.respawnTime);
        ASSERT_EQ(m.state(), StateEnum::IDLE);
        EXPECT_TRUE(m.damageFromPlayers.empty()) << life;
        EXPECT_EQ(m.totalvurus, 0);
    }
    m.SetHealth(m.healthMax.Get() - 50);
    Hit(m, p, 50);
    // The frame runs the full-health check, which must leave the tally alone while 50 points are
    // missing.
    FrameLoop::Step(0.02);
    EXPECT_EQ(m.DamageOf(p), 50);  // still hurt: the hit counts
    m.SetHealth(m.healthMax.Get());
    FrameLoop::Step(0.02);
    EXPECT_TRUE(m.damageFromPlayers.empty());
    EXPECT_TRUE(m.MostDamages.empty());
    EXPECT_EQ(m.totalvurus, 0);
}

TEST_F(MonsterTest, MonsterThatDoesNotRespawnIsRemovedAtItsDeathTime) {
    auto& m = MakeWorldMonster("Goblin");
    m.respawn = false;
    // Copied now, because the monster no longer exists when the name is looked up at the end.
    std::string name = m.entityName();
    Kill(m);
    FrameLoop::Step(29.0);
    EXPECT_NE(Scene::Find(name), nullptr);
    // 29 + 1.5 passes the death time of 30, and the extra frame lets the removal take effect.
    FrameLoop::Step(1.5);
    FrameLoop::Step(0.02);
    EXPECT_EQ(Scene::Find(name), nullptr);
}

}  // namespace

namespace {

TEST_F(MonsterTest, SampleMonstersOfTheSceneFragmentLoadTheirStats) {
    NavMesh::RegisterComponents();
    RegisterFoundationComponents();
    RegisterWorldComponents();
    // Another test in the same process may have registered these names already, so each is added
    // only when absent.
    if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
    if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
    if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
    Scene::LoadSceneNow("worldtest_monsters");
    // Loading the scene does not start the monsters here, so the test makes the call a server
    // would make.
    for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>()) m->OnStartServer();
    FrameLoop::StepFrames(3, 0.02);
    auto monsters = Scene::FindComponents<MonsterBehaviour>();
    ASSERT_EQ(monsters.size(), 5u);
    for (MonsterBehaviour* m : monsters) EXPECT_TRUE(m->StartSet) << m->entityName();
    // Picking monsters by index relies on the search returning them in a fixed order.
    MonsterBehaviour* goblin = monsters[0];
    EXPECT_EQ(goblin->entityName(), "[Lv3]Goblin");
    EXPECT_EQ(goblin->healthMax.Get(), 120);
    // 86 and 104 are 95 minus and plus 9, a tenth rounded down as in the first test.
    EXPECT_EQ(goblin->lootGoldMin, 86);
    EXPECT_EQ(goblin->lootGoldMax, 104);
    EXPECT_TRUE(monsters[4]->BOSS);
    EXPECT_EQ(monsters[4]->healthMax.Get(), 250000);
}

}  // namespace
