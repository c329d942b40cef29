#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/physics.h"

namespace {

// navtest_obstacle: a 40 x 40 ground at the origin, a wall 2 wide and 20 long across
// x = 0 (z from -10 to 10), a separate 8 x 8 island around (30, 0, 0), and the agent
// "Walker" at (-8, 0, 0) with speed 4.
class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        NavMesh::ResetForTests();
        NavMesh::RegisterComponents();
        Physics::RegisterComponents();
        Time::UseManualClock();
    }
    void TearDown() override { Engine::ResetForTests(); }

    static NavMeshAgent& Walker() { return *Scene::Find("Walker")->GetComponent<NavMeshAgent>(); }
};

float PathLength(const std::vector<Vector3>& c) {
    float d = 0.0f;
    for (std::size_t i = 1; i < c.size(); ++i) d += Vector3::Distance(c[i - 1], c[i]);
    return d;
}

TEST_F(NavTest, AgentWalksAroundTheObstacleAtItsSpeed) {
    Scene::LoadSceneNow("navtest_obstacle");
    NavMeshAgent& agent = Walker();
    ASSERT_TRUE(agent.isOnNavMesh());
    const Vector3 goal{8, 0, 0};
    ASSERT_TRUE(agent.SetDestination(goal));
    EXPECT_TRUE(agent.pathPending());

    const double dt = 0.05;
    Vector3 last = agent.transform().position();
    float maxStep = 0.0f, walked = 0.0f;
    int frames = 0;
    bool insideWall = false;
    for (; frames < 400; ++frames) {
        FrameLoop::Step(dt);
        Vector3 p = agent.transform().position();
        float step = Vector3::Distance(p, last);
        maxStep = std::max(maxStep, step);
        walked += step;
        last = p;
        if (std::fabs(p.x) < 1.0f && std::fabs(p.z) < 10.0f) insideWall = true;
        // What is left shrinks by what was walked, past every corner.
        if (!agent.pathPending() && agent.hasPath()) {
            ASSERT_NEAR(walked + agent.remainingDistance(), PathLength(agent.path().corners), 0.3f) << "frame " << frames;
        }
        if (!agent.pathPending() && agent.hasPath() && agent.remainingDistance() < 1e-3f) break;
    }
    EXPECT_EQ(agent.pathStatus(), NavMeshPathStatus::PathComplete);
    // The mesh lies up to one cell height (0.2) above the ground it was built from.
    Vector3 end = agent.transform().position();
    EXPECT_LT(Vector3::Distance({end.x, 0, end.z}, goal), 0.05f);
    EXPECT_NEAR(end.y, 0.0f, 0.25f);
    EXPECT_FALSE(insideWall);
    // The way round the wall's ends is much longer than the 16 units straight across.
    float pathLen = PathLength(agent.path().corners);
    EXPECT_GT(pathLen, 24.0f);
    EXPECT_NEAR(walked, pathLen, 0.3f);
    // Never faster than its speed, and at its speed most of the way.
    EXPECT_LE(maxStep, 4.0f * dt + 1e-3f);
    float seconds = static_cast<float>((frames + 1) * dt);
    EXPECT_NEAR(seconds, pathLen / 4.0f, 3 * dt);
    FrameLoop::Step(dt);
    EXPECT_FLOAT_EQ(agent.velocity().Magnitude(), 0.0f);
    // Facing the way it last walked (towards +x on the final leg into the goal).
    EXPECT_GT(agent.transform().forward().x, 0.0f);
}

TEST_F(NavTest, CompletePathTestAndNearestPoint) {
    Scene::LoadSceneNow("navtest_obstacle");
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 5}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_GE(path.corners.size(), 3u);
    Vector3 end = path.corners.back();
    EXPECT_LT(Vector3::Distance({end.x, 0, end.z}, {8, 0, 5}), 0.05f);

    // The island is on the mesh but cannot be reached; far off the mesh is not reachable either.
    for (Vector3 target : {Vector3{30, 0, 0}, Vector3{100, 0, 100}}) {
        ASSERT_TRUE(Walker().CalculatePath(target, path));
        EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
        EXPECT_LT(path.corners.back().x, 20.0f);  // ends on the main ground
    }
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path));  // start in the wall
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);

    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({5, 3, 5}, hit, 5.0f, 1));
    EXPECT_NEAR(hit.position.x, 5.0f, 0.05f);
    EXPECT_NEAR(hit.position.y, 0.0f, 0.25f);
    EXPECT_NEAR(hit.position.z, 5.0f, 0.05f);
    EXPECT_NEAR(hit.distance, 3.0f, 0.25f);
    EXPECT_EQ(hit.mask, 1);
    // Inside the wall: snapped out to its side, the agent radius away.
    ASSERT_TRUE(NavMesh::SamplePosition({0.2f, 0, 0}, hit, 3.0f, NavMesh::AllAreas));
    EXPECT_GT(hit.position.x, 1.3f);
    EXPECT_LT(hit.position.x, 1.9f);
    EXPECT_NEAR(hit.position.z, 0.0f, 0.1f);
    // Nothing within range, or only other areas.
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 50}, hit, 10.0f, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);
    EXPECT_FALSE(NavMesh::SamplePosition({5, 0, 5}, hit, 5.0f, 1 << 1));
    EXPECT_TRUE(NavMesh::SamplePosition({0, 0, 50}, hit, 40.0f, NavMesh::AllAreas));
}

TEST_F(NavTest, WarpStoppingDistanceAndReset) {
    Scene::LoadSceneNow("navtest_obstacle");
    NavMeshAgent& agent = Walker();
    EXPECT_FALSE(agent.Warp({0, 0, 60}));
    EXPECT_NEAR(agent.transform().position().x, -8.0f, 1e-4f);
    ASSERT_TRUE(agent.Warp({29, 1, 1}));
    EXPECT_NEAR(agent.transform().position().x, 29.0f, 0.05f);
    EXPECT_NEAR(agent.transform().position().y, 0.0f, 0.25f);

    // On the island: walk 6 units and stop 2 short.
    agent.SetStoppingDistance(2.0f);
    ASSERT_TRUE(agent.SetDestination({29, 0, -2}));
    FrameLoop::StepFrames(60, 0.05);
    EXPECT_FALSE(agent.pathPending());
    EXPECT_NEAR(agent.remainingDistance(), 2.0f, 0.05f);
    EXPECT_NEAR(agent.transform().position().z, 0.0f, 0.1f);

    // A reset path stops the walk; a move from outside carries the agent along.
    agent.SetStoppingDistance(0.0f);
    agent.SetDestination({29, 0, 3});
    FrameLoop::StepFrames(3, 0.05);
    agent.ResetPath();
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
    FrameLoop::StepFrames(10, 0.05);
    EXPECT_EQ(agent.velocity().SqrMagnitude(), 0.0f);
    agent.transform().SetPosition({-5, 0.5f, -5});
    FrameLoop::Step(0.05);
    EXPECT_TRUE(agent.isOnNavMesh());
    EXPECT_NEAR(agent.nextPosition().y, 0.0f, 0.25f);
    EXPECT_NEAR(agent.nextPosition().x, -5.0f, 0.05f);

    // A velocity from outside moves it for that frame, kept on the mesh.
    agent.SetVelocity({0, 0, -100});
    FrameLoop::Step(0.5);
    EXPECT_GT(agent.transform().position().z, -20.1f);
    EXPECT_LT(agent.transform().position().z, -19.0f);
}

TEST_F(NavTest, PathSearchSpendsAtMostTheFrameBudget) {
    Scene::LoadSceneNow("navtest_obstacle");
    auto framesUntilPath = [](int budget) {
        NavMesh::SetPathfindingIterationsPerFrame(budget);
        NavMeshAgent& agent = Walker();
        agent.Warp({-8, 0, 0});
        agent.SetDestination({8, 0, 8});
        int frames = 0;
        while (agent.pathPending() && frames < 1000) {
            FrameLoop::Step(0.001);
            ++frames;
        }
        EXPECT_EQ(agent.pathStatus(), NavMeshPathStatus::PathComplete);
        return frames;
    };
    int generous = framesUntilPath(1000);
    int tight = framesUntilPath(1);
    EXPECT_EQ(generous, 1);
    EXPECT_GT(tight, 3);
    EXPECT_EQ(NavMesh::pathfindingIterationsPerFrame(), 1);
    NavMesh::SetPathfindingIterationsPerFrame(0);
    EXPECT_EQ(NavMesh::pathfindingIterationsPerFrame(), 1);
}

TEST_F(NavTest, ANewDestinationReplacesTheQueuedSearchAndKeepsTheOthersInPlace) {
    Scene::LoadSceneNow("navtest_obstacle");
    // One search a frame at most: a frame serves the front of the queue.
    NavMesh::SetPathfindingIterationsPerFrame(1);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 4; ++i) {
        SceneObject& o = SceneObject::Create("agent" + std::to_string(i));
        o.transform().SetPosition({-8, 0, -6.0f + 4.0f * i});
        agents.push_back(&o.AddComponent<NavMeshAgent>());
    }
    FrameLoop::Step(0.001);
    for (NavMeshAgent* a : agents) ASSERT_TRUE(a->SetDestination({-12, 0, -12}));
    // The third changes its mind twice: its old searches are dropped, not run.
    ASSERT_TRUE(agents[2]->SetDestination({-12, 0, 12}));
    ASSERT_TRUE(agents[2]->SetDestination({-14, 0, 14}));
    std::vector<int> servedAt(4, -1);
    for (int f = 0; f < 200; ++f) {
        FrameLoop::Step(0.001);
        for (int i = 0; i < 4; ++i)
            if (servedAt[i] < 0 && !agents[i]->pathPending()) servedAt[i] = f;
    }
    for (int i = 0; i < 4; ++i) ASSERT_GE(servedAt[i], 0) << i;
    // In the order asked, the re-asked one last, to its newest goal.
    EXPECT_LT(servedAt[0], servedAt[1]);
    EXPECT_LT(servedAt[1], servedAt[3]);
    EXPECT_LT(servedAt[3], servedAt[2]);
    Vector3 end = agents[2]->path().corners.back();
    EXPECT_LT(Vector3::Distance({end.x, 0, end.z}, {-14, 0, 14}), 0.05f);
}

TEST_F(NavTest, RaycastStopsAtTheWallAndPassesOpenGround) {
    Scene::LoadSceneNow("navtest_obstacle");
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::Raycast({-8, 0, 0}, {-8, 0, 12}, hit, NavMesh::AllAreas));
    EXPECT_FALSE(hit.hit);
    ASSERT_TRUE(NavMesh::Raycast({-8, 0, 0}, {8, 0, 0}, hit, NavMesh::AllAreas));
    EXPECT_TRUE(hit.hit);
    EXPECT_LT(hit.position.x, -0.9f);  // short of the wall and its agent margin
    EXPECT_GT(hit.position.x, -2.5f);
    EXPECT_NEAR(hit.distance, hit.position.x + 8.0f, 0.05f);
    // Off the mesh at the start: blocked at once.
    EXPECT_TRUE(NavMesh::Raycast({-8, 0, 60}, {-8, 0, 0}, hit, NavMesh::AllAreas));
}

TEST_F(NavTest, MeshIsBuiltOncePerSceneAndReused) {
    Scene::LoadSceneNow("navtest_obstacle");
    FrameLoop::Step(0.02);
    EXPECT_EQ(NavMesh::meshBuildCount(), 1);
    auto first = NavMesh::Current();
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->polygonCount(), 0);

    Scene::LoadSceneNow("navtest_open");
    FrameLoop::Step(0.02);
    EXPECT_EQ(NavMesh::meshBuildCount(), 2);
    NavMeshHit hit;
    ASSERT_TRUE(NavMesh::SamplePosition({3, 10, 3}, hit, 8.0f, 1));
    EXPECT_NEAR(hit.position.y, 4.0f, 0.25f);  // the top of the box ground

    Scene::LoadSceneNow("navtest_obstacle");
    FrameLoop::Step(0.02);
    EXPECT_EQ(NavMesh::meshBuildCount(), 2);
    EXPECT_EQ(NavMesh::Current(), first);
    EXPECT_EQ(NavMesh::cachedMeshCount(), 2);

    // A scene without ground has no mesh; agents there are off the mesh.
    Scene::LoadEmptyScene("nothing");
    EXPECT_EQ(NavMesh::Current(), nullptr);
    SceneObject& o = SceneObject::Create("lost");
    auto& agent = o.AddComponent<NavMeshAgent>();
    EXPECT_FALSE(agent.isOnNavMesh());
    EXPECT_FALSE(agent.SetDestination({1, 0, 1}));
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 100.0f, NavMesh::AllAreas));
}

TEST_F(NavTest, BadGroundSettingsAreRefused) {
    auto bad = nlohmann::json::parse(R"({"shape":"mesh","vertices":[[0,0,0],[1,0,0],[0,0,1]],"triangles":[0,1,3]})");
    EXPECT_THROW(NavMeshGround{bad}, std::invalid_argument);
    EXPECT_THROW(NavMeshGround{nlohmann::json::parse(R"({"shape":"cone"})")}, std::invalid_argument);
    EXPECT_THROW(NavMeshGround{nlohmann::json::parse(R"({"area":16})")}, std::invalid_argument);
    NavGeometry g;
    g.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0);
    g.tris.push_back(7);
    EXPECT_THROW(BuildNavMesh(g, NavBuildSettings{}), std::invalid_argument);
}

}  // namespace
