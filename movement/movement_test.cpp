#include "entities/entity_test_fixture.h"
#include "movement/network_nav_mesh_agent.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "net/fast_sync.h"
#include "net/network_reader.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/physics.h"

namespace {

class Movement : public EntityScene {
protected:
    NetworkNavMeshAgentRubberbanding& Walker(Player& p) {
        auto& m = p.sceneObject().AddComponent<NetworkNavMeshAgentRubberbanding>();
        p.speed = 5;
        p.everyThingSetted = true;
        FrameLoop::Step(0.02);  // the entity gives its agent the speed
        return m;
    }
};

TEST_F(Movement, LegalWalkIsAcceptedAndFollowedAtTheAgentSpeed) {
    Player& p = MakePlayer("Ayla");
    auto& m = Walker(p);
    ASSERT_FLOAT_EQ(m.AgentSpeed(), 5.0f);
    m.CmdMoved({3, 0, 0}, 1);
    EXPECT_EQ(m.myDestination, (Vector3{3, 0, 0}));
    EXPECT_NE(m.syncVarDirtyBits(), 0u);
    FrameLoop::Step(0.2);  // 1 unit at speed 5
    EXPECT_NEAR(p.position().x, 1.0f, 1e-4);
    FrameLoop::StepFrames(5, 0.2);
    EXPECT_EQ(p.position(), (Vector3{3, 0, 0}));
    // A report of the zero vector is stored and not followed.
    m.ClearAllDirtyBits(Time::timeAsDouble());
    m.CmdMoved({0, 0, 0}, 2);
    EXPECT_EQ(m.syncVarDirtyBits(), 0u);
    FrameLoop::Step(0.2);
    EXPECT_EQ(p.position(), (Vector3{3, 0, 0}));
}

// A walker's state reads the agent its object has when it is written: not one destroyed since
// the last write, and a new one added after it.
TEST_F(Movement, AWalkersStateReadsTheAgentItsObjectHasNow) {
    SceneObject& o = SceneObject::Create("walker");
    auto& agent = o.AddComponent<NavMeshAgent>();
    agent.SetSpeed(4);
    auto& walker = o.AddComponent<NetworkNavMeshAgent>();
    auto speedWritten = [&] {
        NetworkWriter w;
        walker.OnSerialize(w, true);
        NetworkReader r(w.ToSpan());
        WireType<std::vector<int32_t>>::Read(r);
        return WireType<float>::Read(r);
    };
    EXPECT_EQ(speedWritten(), 4.0f);
    Scene::DestroyImmediate(agent);
    EXPECT_EQ(speedWritten(), 0.0f);
    o.AddComponent<NavMeshAgent>().SetSpeed(7);
    EXPECT_EQ(speedWritten(), 7.0f);
}

TEST_F(Movement, TooFastClientIsWarpedBack) {
    Player& p = MakePlayer("Ayla");
    auto& m = Walker(p);
    // Exactly 4 s of travel behind the last accepted point is still accepted.
    m.myDestination = {20, 0, 0};
    m.CmdMoved({20.5f, 0, 0}, 1);
    EXPECT_EQ(m.myDestination, (Vector3{20.5f, 0, 0}));
    // 21 units behind: the report is dropped and the point re-based on the server's copy.
    p.transform().SetPosition({0, 0, 0});
    m.myDestination = {21, 0, 0};
    m.CmdMoved({21.5f, 0, 0}, 2);
    EXPECT_EQ(m.myDestination, (Vector3{0, 0, 0}));
    EXPECT_EQ(p.position(), (Vector3{0, 0, 0}));
    // A point that is not a number is ignored.
    m.CmdMoved({std::nanf(""), 0, 0}, 3);
    EXPECT_EQ(m.myDestination, (Vector3{0, 0, 0}));
}

// A player who walks off as soon as she has arrived is followed from the first report; one
// whose first report lies far from the point the map placed her on is warped back there.
TEST_F(Movement, ReportsRightAfterArrivalAreMeasuredFromTheArrivalPoint) {
    Player& p = MakePlayer("Ayla");
    p.transform().SetPosition({10, 0, 0});
    auto& m = p.sceneObject().AddComponent<NetworkNavMeshAgentRubberbanding>();
    p.speed = 5;
    FrameLoop::Step(0.02);
    ASSERT_FALSE(p.everyThingSetted);
    m.CmdMoved({13, 0, 0}, 1);
    EXPECT_EQ(m.myDestination, (Vector3{13, 0, 0}));
    FrameLoop::StepFrames(10, 0.1);  // past the server's set-up of the copy
    EXPECT_EQ(p.position(), (Vector3{13, 0, 0})) << "the set-up keeps the reported walk";
    EXPECT_FALSE(p.everyThingSetted);

    Player& q = MakePlayer("Bora");
    q.transform().SetPosition({10, 0, 0});
    auto& n = q.sceneObject().AddComponent<NetworkNavMeshAgentRubberbanding>();
    q.speed = 5;
    FrameLoop::Step(0.02);
    n.CmdMoved({200, 0, 0}, 1);  // where the client stood before, say
    EXPECT_EQ(n.myDestination, (Vector3{10, 0, 0}));
    FrameLoop::StepFrames(10, 0.1);
    EXPECT_EQ(q.position(), (Vector3{10, 0, 0}));
}

// The server's copy walks toward the accepted point and its agent says so: the player is
// MOVING for the state machine and the skill range rules until it arrives.
TEST_F(Movement, WalkingPlayerIsMovingOnTheServer) {
    Player& p = MakePlayer("Ayla");
    auto& m = Walker(p);
    FrameLoop::Step(0.6);  // the server's set-up of the copy
    EXPECT_FALSE(p.IsMoving());
    m.CmdMoved({4, 0, 0}, 1);
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_TRUE(p.IsMoving());
    EXPECT_EQ(p.state(), StateEnum::MOVING);
    FrameLoop::StepFrames(10, 0.1);
    EXPECT_EQ(p.position(), (Vector3{4, 0, 0}));
    EXPECT_FALSE(p.IsMoving());
    EXPECT_EQ(p.state(), StateEnum::IDLE);
}

// On the mesh of a 40 x 40 ground with a wall across x = 0 (z -10..10) and an island at x = 30:
// a report is refused, and the copy stays, when the player may not walk, when the point is off
// the mesh, too far for one report, or behind the wall.
TEST_F(Movement, ReportsThatCannotBeWalkedAreRefused) {
    NavMesh::RegisterComponents();
    Physics::RegisterComponents();
    Scene::LoadSceneNow("navtest_obstacle");
    struct Case {
        const char* what;
        Vector3 point;
        StateEnum state;
        int32_t health;
        bool accepted;
    };
    const Case cases[] = {
        {"a step beside the copy", {-3, 0, 3}, StateEnum::IDLE, 100, true},
        {"dead", {-3, 0, 3}, StateEnum::IDLE, 0, false},
        {"trading", {-3, 0, 3}, StateEnum::TRADING, 100, false},
        {"at a stall", {-3, 0, 3}, StateEnum::PAZAR, 100, false},
        {"mining", {-3, 0, 3}, StateEnum::MINING, 100, false},
        {"a million up", {-3, 1000000, 0}, StateEnum::IDLE, 100, false},
        {"two up in the air", {-3, 2, 3}, StateEnum::IDLE, 100, false},
        {"a 4,243 jump", {3000, 0, 3000}, StateEnum::IDLE, 100, false},
        {"behind the wall", {3, 0, 0}, StateEnum::IDLE, 100, false},
        {"the island", {30, 0, 0}, StateEnum::IDLE, 100, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& p = MakePlayer("W" + std::to_string(n++));
        p.transform().SetPosition({-3, 0, 0});
        auto& m = Walker(p);
        FrameLoop::Step(0.6);  // the server's set-up of the copy
        ASSERT_EQ(m.myDestination, (Vector3{-3, 0, 0}));
        p.fastSync->state = static_cast<int32_t>(c.state);
        p.SetHealth(c.health);
        m.CmdMoved(c.point, 1);
        EXPECT_EQ(m.myDestination, c.accepted ? c.point : (Vector3{-3, 0, 0}));
        Scene::DestroyImmediate(p.sceneObject());
    }
}

TEST_F(Movement, HeightDifferenceCountsOnlyOnTheGround) {
    EXPECT_FLOAT_EQ(PlayerMover::VerticalDistance({0, 0, 0}, {3, 4, 0}), 1.0f);
    Player& p = MakePlayer("Ayla");
    auto& m = Walker(p);
    m.myDestination = {0.03f, 2.0f, 0};
    FrameLoop::Step(0.02);
    EXPECT_EQ(p.position(), (Vector3{0.03f, 2.0f, 0}));
}

}  // namespace
