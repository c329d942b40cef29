#include "entities/entity_test_fixture.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"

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

TEST_F(Movement, TooFastClientIsWarpedBack) {
    Player& p = MakePlayer("Ayla");
    auto& m = Walker(p);
    // Exactly 4 s of travel behind the last accepted point is still accepted.
    m.myDestination = {20, 0, 0};
    m.CmdMoved({40, 0, 0}, 1);
    EXPECT_EQ(m.myDestination, (Vector3{40, 0, 0}));
    // 21 units behind: the report is dropped and the point re-based on the server's copy.
    p.transform().SetPosition({0, 0, 0});
    m.myDestination = {21, 0, 0};
    m.CmdMoved({42, 0, 0}, 2);
    EXPECT_EQ(m.myDestination, (Vector3{0, 0, 0}));
    EXPECT_EQ(p.position(), (Vector3{0, 0, 0}));
    // A point that is not a number is ignored.
    m.CmdMoved({std::nanf(""), 0, 0}, 3);
    EXPECT_EQ(m.myDestination, (Vector3{0, 0, 0}));
    // Not set up yet: ignored.
    p.everyThingSetted = false;
    m.CmdMoved({1, 0, 0}, 4);
    EXPECT_EQ(m.myDestination, (Vector3{0, 0, 0}));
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
