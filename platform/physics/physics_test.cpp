#include "platform/physics/physics.h"

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/job_pool.h"

namespace {

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Physics::ResetForTests();
        Physics::RegisterComponents();
    }
    void TearDown() override { Engine::ResetForTests(); }

    static SphereCollider& Ball(const std::string& name, Vector3 at, float radius, int layer = 0) {
        SceneObject& o = SceneObject::Create(name);
        o.transform().SetPosition(at);
        o.SetLayer(layer);
        auto& c = o.AddComponent<SphereCollider>();
        c.SetRadius(radius);
        return c;
    }
};

std::vector<std::string> Names(const std::vector<Collider*>& cs) {
    std::vector<std::string> n;
    for (auto* c : cs) n.push_back(c->name());
    return n;
}

// Records every contact message with the other object's name.
class Recorder : public Component, public PhysicsMessages {
public:
    std::vector<std::string> log;
    void OnTriggerEnter(Collider& o) override { log.push_back("trigger enter " + o.name()); }
    void OnTriggerExit(Collider& o) override { log.push_back("trigger exit " + o.name()); }
    void OnCollisionEnter(Collider& o) override { log.push_back("collision enter " + o.name() + " " + o.tag()); }
    void OnCollisionExit(Collider& o) override { log.push_back("collision exit " + o.name()); }
};

TEST_F(PhysicsTest, RaycastAllSortsByDistanceAndHonoursTheMask) {
    // Made out of order so that creation order cannot pass for distance order.
    Ball("far", {20, 0, 0}, 0.5f);
    Ball("near", {5, 0, 0}, 0.5f);
    Ball("player", {15, 0, 0}, 0.5f, LayerMask::NameToLayer("Player"));
    Ball("ignored", {7, 0, 0}, 0.5f, LayerMask::NameToLayer("Ignore Raycast"));
    SceneObject& box = SceneObject::Create("box");
    box.transform().SetPosition({30, 0, 0});
    box.transform().SetRotation(Quaternion::Euler(0, 45, 0));
    box.AddComponent<BoxCollider>().SetSize({2, 2, 2});
    SceneObject& cap = SceneObject::Create("capsule");
    cap.transform().SetPosition({40, 0, 0});
    auto& cc = cap.AddComponent<CapsuleCollider>();
    cc.SetDirection(2);
    cc.SetRadius(1.0f);
    Ball("behind", {-5, 0, 0}, 0.5f);
    Ball("aside", {10, 3, 0}, 0.5f);

    Ray ray({0, 0, 0}, {1, 0, 0});
    auto hits = Physics::RaycastAll(ray);
    std::vector<std::string> order;
    for (auto& h : hits) order.push_back(h.collider->name());
    EXPECT_EQ(order, (std::vector<std::string>{"near", "player", "far", "box", "capsule"}));
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_NEAR(hits[0].distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hits[3].distance, 30.0f - std::sqrt(2.0f), 1e-3f);  // the rotated box's corner
    EXPECT_NEAR(hits[4].distance, 39.0f, 1e-4f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hits[0].point.x, 4.5f, 1e-4f);

    auto players = Physics::RaycastAll(ray, Physics::Infinity, LayerMask::GetMask({"Player"}));
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].collider->name(), "player");
    EXPECT_EQ(Physics::RaycastAll(ray, 12.0f).size(), 1u);  // only "near" within 12
    EXPECT_EQ(Physics::RaycastAll(ray, Physics::Infinity, Physics::AllLayers).size(), 6u);

    RaycastHit first;
    ASSERT_TRUE(Physics::Raycast(ray, first));
    EXPECT_EQ(first.collider->name(), "near");
    EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, -1, 0})));
    // A ray that starts inside a collider does not hit it.
    auto fromInside = Physics::RaycastAll(Ray({5, 0, 0}, {1, 0, 0}));
    ASSERT_FALSE(fromInside.empty());
    EXPECT_EQ(fromInside[0].collider->name(), "player");
}

TEST_F(PhysicsTest, OverlapSphereFindsEveryColliderInRange) {
    Ball("touching", {3, 0, 0}, 1.0f);  // its surface is exactly 2 from the centre
    Ball("outside", {3.01f, 0, 0}, 1.0f, 8);
    Ball("inside", {0, 0.5f, 0}, 0.1f);
    SceneObject& wall = SceneObject::Create("wall");
    wall.transform().SetPosition({0, 0, 2.5f});
    wall.AddComponent<BoxCollider>().SetSize({10, 1, 1});  // nearest face at z = 2
    SceneObject& zone = SceneObject::Create("zone");
    zone.transform().SetPosition({-2, 0, 0});
    auto& trig = zone.AddComponent<SphereCollider>();
    trig.SetIsTrigger(true);
    trig.SetRadius(0.5f);

    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.0f)), (std::vector<std::string>{"touching", "inside", "wall", "zone"}));
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.0f, Physics::AllLayers, QueryTriggerInteraction::Ignore)),
              (std::vector<std::string>{"touching", "inside", "wall"}));
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.1f, LayerMask::GetMask({"Player"}))), (std::vector<std::string>{"outside"}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1.0f).empty());

    // A disabled collider or an inactive object takes no part.
    trig.SetEnabled(false);
    wall.SetActive(false);
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.0f)), (std::vector<std::string>{"touching", "inside"}));

    // Moves are seen after a sync (each frame does one).
    zone.transform().SetPosition({100, 0, 0});
    trig.SetEnabled(true);
    Ball("mover", {50, 0, 0}, 0.5f).transform().SetPosition({0, -1, 0});
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.0f)).size(), 2u);
    Physics::SyncTransforms();
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 2.0f)), (std::vector<std::string>{"touching", "inside", "mover"}));
}

TEST_F(PhysicsTest, GridQueriesMatchTestingEveryCollider) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-200.0f, 200.0f), size(0.2f, 6.0f), ang(0.0f, 360.0f);
    for (int i = 0; i < 2000; ++i) {
        SceneObject& o = SceneObject::Create("c" + std::to_string(i));
        o.transform().SetPosition({pos(rng), pos(rng) * 0.05f, pos(rng)});
        o.transform().SetRotation(Quaternion::Euler(ang(rng), ang(rng), ang(rng)));
        o.SetLayer(i % 3 == 0 ? 8 : 0);
        switch (i % 3) {
            case 0: o.AddComponent<SphereCollider>().SetRadius(size(rng)); break;
            case 1: {
                auto& c = o.AddComponent<CapsuleCollider>();
                c.SetRadius(size(rng) * 0.3f);
                c.SetHeight(size(rng) * 2.0f);
                break;
            }
            default: o.AddComponent<BoxCollider>().SetSize({size(rng), size(rng), size(rng)}); break;
        }
    }
    // A few far out: the cells between are mostly empty.
    for (int i = 0; i < 6; ++i) {
        SceneObject& o = SceneObject::Create("far" + std::to_string(i));
        o.transform().SetPosition({(i % 2 ? 1 : -1) * 50000.0f + static_cast<float>(i), 0, (i % 3) * 30000.0f});
        o.SetLayer(i % 2 ? 8 : 0);
        o.AddComponent<SphereCollider>().SetRadius(2.0f);
    }
    // One collider far bigger than a grid cell.
    SceneObject& ground = SceneObject::Create("ground");
    ground.transform().SetPosition({0, -1, 0});
    ground.AddComponent<BoxCollider>().SetSize({500, 1, 500});
    int total = 0;
    for (int q = 0; q < 300; ++q) {
        Vector3 c{pos(rng), pos(rng) * 0.05f, pos(rng)};
        if (q % 25 == 0) c = {(q % 2 ? 1 : -1) * 50000.0f + pos(rng) * 0.01f, 0, (q % 3) * 30000.0f};
        float r = size(rng) * (q % 10 == 0 ? 20.0f : 2.0f);
        int mask = q % 2 ? Physics::AllLayers : LayerMask::GetMask({"Player"});
        auto grid = Physics::OverlapSphere(c, r, mask);
        ASSERT_EQ(grid, Physics::OverlapSphereBruteForce(c, r, mask)) << "query " << q;
        total += static_cast<int>(grid.size());
    }
    EXPECT_GT(total, 300);  // the queries did find things
}

TEST_F(PhysicsTest, TriggerEnterAndExitArriveOnceEachWhenCrossing) {
    SceneObject& zone = SceneObject::Create("zone");
    auto& box = zone.AddComponent<BoxCollider>();
    box.SetIsTrigger(true);
    box.SetSize({4, 4, 4});
    auto& zoneLog = zone.AddComponent<Recorder>();
    SceneObject& walker = SceneObject::Create("walker");
    walker.transform().SetPosition({-10, 0, 0});
    walker.AddComponent<CapsuleCollider>();
    auto& walkerLog = walker.AddComponent<Recorder>();
    // A bystander standing inside from the start gets its enter at the first step, once.
    SceneObject& stander = SceneObject::Create("stander");
    stander.transform().SetPosition({0, 0, 1.5f});
    stander.AddComponent<SphereCollider>();

    Time::UseManualClock();
    for (int f = 0; f < 200; ++f) {
        walker.transform().SetPosition({-10.0f + 0.1f * f, 0, 0});
        FrameLoop::Step(0.02);
    }
    EXPECT_EQ(zoneLog.log, (std::vector<std::string>{"trigger enter stander", "trigger enter walker", "trigger exit walker"}));
    EXPECT_EQ(walkerLog.log, (std::vector<std::string>{"trigger enter zone", "trigger exit zone"}));

    // A disabled receiver hears nothing; a disabled collider leaves without a message.
    zoneLog.SetEnabled(false);
    walker.transform().SetPosition({0, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_EQ(walkerLog.log.size(), 3u);
    EXPECT_EQ(zoneLog.log.size(), 3u);
    box.SetEnabled(false);
    FrameLoop::Step(0.02);
    EXPECT_EQ(walkerLog.log.size(), 3u);
}

// Adds a recorder to its own object at the first enter it hears.
class Adder : public Component, public PhysicsMessages {
public:
    Recorder* added = nullptr;
    void OnTriggerEnter(Collider&) override {
        if (!added) added = &sceneObject().AddComponent<Recorder>();
    }
};

TEST_F(PhysicsTest, MessagesReachTheListenersTheObjectHasWhenTheyArrive) {
    SceneObject& zone = SceneObject::Create("zone");
    zone.AddComponent<BoxCollider>().SetIsTrigger(true);
    auto& adder = zone.AddComponent<Adder>();
    SceneObject& walker = SceneObject::Create("walker");
    walker.transform().SetPosition({-5, 0, 0});
    walker.AddComponent<SphereCollider>();
    auto cross = [&](float x) {
        walker.transform().SetPosition({x, 0, 0});
        FrameLoop::Step(0.02);
    };
    Time::UseManualClock();
    cross(-5);
    cross(0);  // the enter adds a listener, which hears from the next message on
    ASSERT_NE(adder.added, nullptr);
    EXPECT_TRUE(adder.added->log.empty());
    cross(-5);
    EXPECT_EQ(adder.added->log, std::vector<std::string>{"trigger exit walker"});
    // One added between steps hears the next; one destroyed hears no more.
    auto& late = zone.AddComponent<Recorder>();
    Component::Destroy(*adder.added);
    FrameLoop::Step(0.02);
    cross(0);
    EXPECT_EQ(late.log, std::vector<std::string>{"trigger enter walker"});
    EXPECT_EQ(zone.GetComponents<Recorder>(), std::vector<Recorder*>{&late});
}

TEST_F(PhysicsTest, SolidPairsGetCollisionMessagesWithTheOtherTag) {
    SceneObject& wall = SceneObject::Create("wall");
    wall.SetTag("ArrowBlock");
    wall.transform().SetPosition({5, 0, 0});
    wall.AddComponent<BoxCollider>().SetSize({1, 4, 4});
    SceneObject& arrow = SceneObject::Create("arrow");
    arrow.AddComponent<SphereCollider>().SetRadius(0.2f);
    auto& log = arrow.AddComponent<Recorder>();
    SceneObject& bolt = SceneObject::Create("bolt");
    bolt.transform().SetPosition({0, 1, 0});
    auto& boltCol = bolt.AddComponent<SphereCollider>();
    boltCol.SetRadius(0.2f);
    boltCol.SetIsTrigger(true);
    auto& boltLog = bolt.AddComponent<Recorder>();

    Time::UseManualClock();
    for (int f = 0; f < 50 && log.log.empty(); ++f) {
        arrow.transform().SetPosition({0.2f * f, 0, 0});
        bolt.transform().SetPosition({0.2f * f, 1, 0});
        FrameLoop::Step(0.02);
    }
    EXPECT_EQ(log.log, (std::vector<std::string>{"collision enter wall ArrowBlock"}));
    EXPECT_EQ(boltLog.log, (std::vector<std::string>{"trigger enter wall"}));
    EXPECT_NEAR(arrow.transform().position().x, 4.4f, 0.21f);
}

TEST_F(PhysicsTest, ClosestPointsAndBoundsOfEachShape) {
    SceneObject& o = SceneObject::Create("o");
    o.transform().SetPosition({10, 0, 0});
    o.transform().SetLocalScale({2, 2, 2});
    auto& s = o.AddComponent<SphereCollider>();  // radius 0.5 scaled to 1
    EXPECT_NEAR(s.ClosestPoint({20, 0, 0}).x, 11.0f, 1e-5f);
    EXPECT_TRUE(ExactlyEqual(s.ClosestPoint({10.2f, 0, 0}), Vector3(10.2f, 0, 0)));  // inside
    EXPECT_NEAR(s.bounds().extents.x, 1.0f, 1e-5f);

    SceneObject& p = SceneObject::Create("p");
    auto& cap = p.AddComponent<CapsuleCollider>();  // radius 0.5, height 2, upright
    Vector3 top = cap.ClosestPoint({0, 10, 0});
    EXPECT_NEAR(top.y, 1.0f, 1e-5f);
    Vector3 side = cap.ClosestPoint({3, 0.25f, 0});
    EXPECT_NEAR(side.x, 0.5f, 1e-5f);
    EXPECT_NEAR(side.y, 0.25f, 1e-5f);
    EXPECT_NEAR(cap.bounds().extents.y, 1.0f, 1e-5f);

    SceneObject& b = SceneObject::Create("b");
    b.transform().SetRotation(Quaternion::Euler(0, 45, 0));
    auto& box = b.AddComponent<BoxCollider>();
    box.SetSize({2, 2, 2});
    Vector3 corner = box.ClosestPoint({10, 0, 0});
    EXPECT_NEAR(corner.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(box.bounds().extents.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(box.ClosestPointOnBounds({10, 5, 0}).y, 1.0f, 1e-5f);
}

TEST_F(PhysicsTest, CollidersComeFromTheSceneFile) {
    Scene::LoadSceneNow("physicstest_colliders");
    EXPECT_EQ(Physics::colliderCount(), 4);
    auto hits = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), Physics::Infinity, Physics::AllLayers);
    std::vector<std::string> order;
    for (auto& h : hits) order.push_back(h.collider->name());
    EXPECT_EQ(order, (std::vector<std::string>{"Ball", "Pillar", "Crate", "Zone"}));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_NEAR(hits[0].distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 9.5f, 1e-4f);
    EXPECT_NEAR(hits[2].distance, 15.0f - std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(hits[3].distance, 18.0f, 1e-4f);
    EXPECT_TRUE(Scene::Find("Zone")->GetComponent<Collider>()->isTrigger());
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 10}, 1.0f, LayerMask::GetMask({"Player"}))),
              (std::vector<std::string>{"Pillar"}));
}

}  // namespace

namespace {

TEST_F(PhysicsTest, ContactLayersLimitThePairsButNotTheQueries) {
    const int player = LayerMask::NameToLayer("Player");
    // Two areas that notice only players, each the child of a body that carries it.
    auto area = [&](const std::string& name, Vector3 at) -> Recorder& {
        SceneObject& body = SceneObject::Create(name);
        body.transform().SetPosition(at);
        body.AddComponent<CapsuleCollider>();
        SceneObject& child = SceneObject::Create(name + " area");
        child.transform().SetParent(&body.transform(), false);
        auto& trigger = child.AddComponent<SphereCollider>();
        trigger.SetIsTrigger(true);
        trigger.SetRadius(3.0f);
        trigger.SetContactLayers(LayerMask::GetMask({"Player"}));
        return child.AddComponent<Recorder>();
    };
    Recorder& a = area("a", {0, 0, 0});
    Recorder& b = area("b", {2, 0, 0});  // overlapping areas and bodies inside each other's area
    SphereCollider& hero = Ball("hero", {20, 0, 0}, 0.5f, player);
    SphereCollider& rock = Ball("rock", {20, 0, 0}, 0.5f);
    Time::UseManualClock();
    FrameLoop::Step(0.02);
    EXPECT_TRUE(a.log.empty());
    EXPECT_TRUE(b.log.empty());

    hero.transform().SetPosition({-2, 0, 0});
    rock.transform().SetPosition({-2, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_EQ(a.log, (std::vector<std::string>{"trigger enter hero"}));
    EXPECT_TRUE(b.log.empty());

    // The area follows its body; the player walking off and back in is heard again.
    Scene::Find("b")->transform().SetPosition({-4, 0, 0});
    hero.transform().SetPosition({-30, 0, 0});
    FrameLoop::Step(0.02);
    hero.transform().SetPosition({-2, 0, 0});
    FrameLoop::Step(0.02);
    EXPECT_EQ(a.log, (std::vector<std::string>{"trigger enter hero", "trigger exit hero", "trigger enter hero"}));
    EXPECT_EQ(b.log, (std::vector<std::string>{"trigger enter hero"}));

    // A body that changes layer while standing still takes part as its new layer.
    rock.sceneObject().SetLayer(player);
    FrameLoop::Step(0.02);
    EXPECT_EQ(a.log.back(), "trigger enter rock");
    EXPECT_EQ(b.log.back(), "trigger enter rock");

    // Queries still see every collider, masked triggers too.
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 0.1f)), (std::vector<std::string>{"a", "a area"}));
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.1f), Physics::OverlapSphereBruteForce({0, 0, 0}, 0.1f));
}

}  // namespace

namespace {

// The contact messages must always describe the pairs that touch now, however the objects got
// where they are: moved, turned, scaled (now and then far past a grid cell, or past any cell),
// re-parented with or without keeping their pose, set to the pose they already had, put on
// another layer, or switched off and on. Each step the pairs the messages describe are
// compared with every pair tested from the current transforms, and queries with testing
// every collider.
TEST_F(PhysicsTest, ContactsFollowEveryKindOfTransformChange) {
    const int player = LayerMask::NameToLayer("Player");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-12.0f, 12.0f), unit(0.0f, 1.0f), ang(0.0f, 360.0f);
    struct Item {
        SceneObject* object;
        Collider* collider;
        Recorder* log;
        std::size_t read = 0;
    };
    std::vector<Item> items;
    std::vector<SceneObject*> roots;
    auto addCollider = [&](SceneObject& o, int kind) {
        Collider* c = nullptr;
        switch (kind % 3) {
            case 0: {
                auto& s = o.AddComponent<SphereCollider>();
                s.SetRadius(0.5f + 2.0f * unit(rng));
                c = &s;
                break;
            }
            case 1: {
                auto& k = o.AddComponent<CapsuleCollider>();
                k.SetDirection(static_cast<int>(unit(rng) * 2.99f));
                c = &k;
                break;
            }
            default: o.AddComponent<BoxCollider>().SetSize({1.0f + unit(rng), 0.5f + unit(rng), 2.0f}); break;
        }
        if (!c) c = o.GetComponent<Collider>();
        c->SetCenter({unit(rng) - 0.5f, 0, 0});
        c->SetIsTrigger(kind % 4 == 0);
        if (kind % 5 == 0) c->SetContactLayers(1 << player);
        items.push_back({&o, c, &o.AddComponent<Recorder>()});
    };
    for (int i = 0; i < 30; ++i) {
        SceneObject& root = SceneObject::Create("r" + std::to_string(i));
        root.transform().SetPosition({pos(rng), 0, pos(rng)});
        root.SetLayer(i % 3 == 0 ? player : 0);
        roots.push_back(&root);
        if (i % 4 != 1) addCollider(root, i);
        // Children and grandchildren that carry colliders of their own.
        Transform* parent = &root.transform();
        for (int d = 0; d < i % 3; ++d) {
            SceneObject& child = SceneObject::Create("r" + std::to_string(i) + "c" + std::to_string(d));
            child.transform().SetParent(parent, false);
            child.transform().SetLocalPosition({unit(rng) * 3.0f, 0, 0});
            if (d % 2 == 0 || i % 4 == 1) addCollider(child, i + d + 1);
            parent = &child.transform();
        }
    }

    auto touching = [&](const Item& a, const Item& b) {
        auto mask = [](int m, int layer) { return ((static_cast<unsigned>(m) >> layer) & 1u) != 0; };
        return a.object != b.object && a.collider->enabled() && b.collider->enabled() &&
               mask(a.collider->contactLayers(), b.collider->layer()) &&
               mask(b.collider->contactLayers(), a.collider->layer()) &&
               OverlapShapes(a.collider->worldShape(), b.collider->worldShape());
    };
    std::map<std::string, std::multiset<std::string>> heard;  // object -> the others it is told it touches
    Time::UseManualClock();
    int changes = 0;
    for (int step = 0; step < 300; ++step) {
        for (int k = 0; k < 6; ++k) {
            SceneObject& r = *roots[static_cast<std::size_t>(rng() % roots.size())];
            Transform& t = r.transform().childCount() > 0 && unit(rng) < 0.4f ? r.transform().GetChild(0) : r.transform();
            switch (rng() % 10) {
                case 0: case 1: t.SetPosition(t.position() + Vector3(pos(rng), 0, pos(rng)) * 0.2f); break;
                case 2: t.SetPosition(t.position()); break;  // set to where it already is
                case 3: t.SetRotation(Quaternion::Euler(ang(rng), ang(rng), 0)); break;
                case 4: {
                    float grow = unit(rng) < 0.1f ? (unit(rng) < 0.3f ? 10000.0f : 12.0f) : 1.0f;
                    t.SetLocalScale(Vector3::one * (0.5f + unit(rng)) * grow);
                    break;
                }
                case 8: case 9: {
                    // Switched off, its pairs end without a message; switched on, they begin again.
                    Item& it = items[static_cast<std::size_t>(rng() % items.size())];
                    bool on = !it.collider->enabled();
                    it.collider->SetEnabled(on);
                    if (!on) {
                        const std::string gone = it.object->name();
                        heard[gone].clear();
                        for (auto& [name, others] : heard) others.erase(gone);
                    }
                    break;
                }
                case 5: {
                    // Hang an object (with what hangs below it) under another one, or make it a root.
                    Transform& other = roots[static_cast<std::size_t>(rng() % roots.size())]->transform();
                    bool keep = unit(rng) < 0.5f;
                    if (unit(rng) < 0.3f) t.SetParent(nullptr, keep);
                    else if (!other.IsChildOf(t)) t.SetParent(&other, keep);
                    break;
                }
                case 6: t.sceneObject().SetLayer(t.sceneObject().layer() == player ? 0 : player); break;
                default: {
                    // A parent first moved and then re-parented within one frame.
                    t.SetPosition(t.position() + Vector3(1, 0, 0));
                    Transform& other = roots[static_cast<std::size_t>(rng() % roots.size())]->transform();
                    if (!other.IsChildOf(t)) t.SetParent(&other);
                    break;
                }
            }
        }
        FrameLoop::Step(0.02);
        for (auto& it : items) {
            for (; it.read < it.log->log.size(); ++it.read, ++changes) {
                const std::string& line = it.log->log[it.read];
                bool enter = line.find(" enter ") != std::string::npos;
                std::string other = line.substr(line.find(enter ? " enter " : " exit ") + (enter ? 7 : 6));
                other = other.substr(0, other.find(' '));
                auto& mine = heard[it.object->name()];
                if (enter) mine.insert(other);
                else {
                    auto at = mine.find(other);
                    ASSERT_NE(at, mine.end()) << "step " << step << ": " << it.object->name() << " left " << other << " without entering";
                    mine.erase(at);
                }
            }
        }
        for (const auto& a : items) {
            std::multiset<std::string> truth;
            for (const auto& b : items)
                if (touching(a, b)) truth.insert(b.object->name());
            ASSERT_EQ(heard[a.object->name()], truth) << "step " << step << ", " << a.object->name();
        }
        for (int q = 0; q < 4; ++q) {
            Vector3 c{pos(rng) * 1.5f, pos(rng) * 0.2f, pos(rng) * 1.5f};
            float r = q == 0 ? 40.0f * unit(rng) : 4.0f * unit(rng);
            ASSERT_EQ(Physics::OverlapSphere(c, r), Physics::OverlapSphereBruteForce(c, r)) << "step " << step;
            // A ray finds what testing every enabled collider finds.
            Ray ray(c + Vector3(0, 30, 0), Vector3(unit(rng) - 0.5f, -1.0f, unit(rng) - 0.5f));
            std::set<std::string> expected, got;
            for (const auto& it : items) {
                float d;
                Vector3 n;
                if (it.collider->enabled() && RaycastShape(it.collider->worldShape(), ray, 100.0f, d, n))
                    expected.insert(it.object->name());
            }
            for (const auto& hit : Physics::RaycastAll(ray, 100.0f, Physics::AllLayers)) got.insert(hit.collider->name());
            ASSERT_EQ(got, expected) << "step " << step;
        }
    }
    EXPECT_GT(changes, 200);  // the pairs did change often
}

}  // namespace

namespace {

// Writes every contact message it hears into one journal shared by all, in delivery order.
class Journal : public Component, public PhysicsMessages {
public:
    std::vector<std::string>* lines = nullptr;
    const int* step = nullptr;
    void Note(const char* what, Collider& o) {
        lines->push_back(std::to_string(*step) + " " + sceneObject().name() + " " + what + " " + o.name());
    }
    void OnTriggerEnter(Collider& o) override { Note("trigger enter", o); }
    void OnTriggerExit(Collider& o) override { Note("trigger exit", o); }
    void OnCollisionEnter(Collider& o) override { Note("collision enter", o); }
    void OnCollisionExit(Collider& o) override { Note("collision exit", o); }
};

// The contact pass keeps each collider's neighbours, and the answers of their pair tests while
// the two have not moved far enough to change them. Whatever happens to the colliders, it must
// send the very messages, in the very order, that finding and testing every pair again each
// step sends. The crowd walks in small steps (so kept answers are used often), through one
// another's areas, while some are teleported, sent and brought back from far away, turned,
// scaled, resized, re-layered, made triggers, re-masked, switched off and on, destroyed and
// replaced, and hung under one another.
TEST_F(PhysicsTest, KeptPairsSendWhatTestingEveryPairAgainSends) {
    const int player = LayerMask::NameToLayer("Player");
    auto run = [&](bool fromScratch, int threads = 1) {
        Engine::ResetForTests();
        Physics::ResetForTests();
        Physics::SetContactsFromScratchForTests(fromScratch);
        JobPool::SetSharedThreads(threads);
        Time::UseManualClock();
        std::vector<std::string> lines;
        int step = 0;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> pos(-10.0f, 10.0f), unit(0.0f, 1.0f);
        struct Walker {
            SceneObject* object;
            Collider* collider;
            Vector3 goal;
        };
        std::vector<Walker> walkers;
        int made = 0;
        auto listen = [&](SceneObject& o) {
            auto& j = o.AddComponent<Journal>();
            j.lines = &lines;
            j.step = &step;
        };
        auto make = [&] {
            const int i = made++;
            SceneObject& o = SceneObject::Create("o" + std::to_string(i));
            o.transform().SetPosition({pos(rng), unit(rng), pos(rng)});
            o.SetLayer(i % 3 == 0 ? player : 0);
            Collider* c;
            switch (i % 5) {
                case 0: c = &o.AddComponent<SphereCollider>(); break;
                case 1: {
                    auto& k = o.AddComponent<CapsuleCollider>();
                    k.SetDirection(i % 7 == 1 ? 0 : 1);
                    c = &k;
                    break;
                }
                case 2: {
                    auto& k = o.AddComponent<CapsuleCollider>();
                    k.SetRadius(0.3f + unit(rng));
                    c = &k;
                    break;
                }
                case 3: c = &o.AddComponent<BoxCollider>(); break;
                default: {
                    auto& s = o.AddComponent<SphereCollider>();
                    s.SetRadius(0.2f + 2.0f * unit(rng));
                    c = &s;
                    break;
                }
            }
            c->SetIsTrigger(i % 4 == 0);
            listen(o);
            if (i % 3 == 1) {
                // An area that notices players, carried by its object.
                SceneObject& area = SceneObject::Create("o" + std::to_string(i) + "area");
                area.transform().SetParent(&o.transform(), false);
                auto& t = area.AddComponent<SphereCollider>();
                t.SetIsTrigger(true);
                t.SetRadius(2.0f + 2.0f * unit(rng));
                t.SetContactLayers(1 << player);
                listen(area);
            }
            walkers.push_back({&o, c, o.transform().position()});
        };
        for (int i = 0; i < 70; ++i) make();
        for (step = 0; step < 400; ++step) {
            for (Walker& w : walkers) {
                Transform& t = w.object->transform();
                Vector3 here = t.position(), d = w.goal - here;
                const float len = d.magnitude(), pace = 0.02f + 0.1f * unit(rng);
                if (len <= pace) {
                    w.goal = {pos(rng), unit(rng), pos(rng)};
                    t.SetPosition(here);
                } else {
                    t.SetPosition(here + d / len * pace);
                }
            }
            for (int k = 0; k < 3; ++k) {
                const std::size_t pick = rng() % walkers.size();
                Walker& w = walkers[pick];
                Transform& t = w.object->transform();
                switch (rng() % 12) {
                    case 0: t.SetPosition({pos(rng), 0, pos(rng)}); break;
                    case 1: t.SetRotation(Quaternion::Euler(360 * unit(rng), 360 * unit(rng), 0)); break;
                    case 2: t.SetLocalScale(Vector3::one * (0.5f + unit(rng))); break;
                    case 3:
                        if (auto* s = dynamic_cast<SphereCollider*>(w.collider)) s->SetRadius(0.2f + 2.0f * unit(rng));
                        else if (auto* c = dynamic_cast<CapsuleCollider*>(w.collider)) c->SetHeight(0.5f + 3.0f * unit(rng));
                        else if (auto* b = dynamic_cast<BoxCollider*>(w.collider)) b->SetSize({0.5f + unit(rng), 1, 0.5f + 2 * unit(rng)});
                        break;
                    case 4: w.collider->SetCenter({unit(rng) - 0.5f, 0, 0}); break;
                    case 5: w.object->SetLayer(w.object->layer() == player ? 0 : player); break;
                    case 6: w.collider->SetIsTrigger(!w.collider->isTrigger()); break;
                    case 7: w.collider->SetContactLayers(unit(rng) < 0.5f ? -1 : (unit(rng) < 0.5f ? 1 << player : 0)); break;
                    case 8: w.collider->SetEnabled(!w.collider->enabled()); break;
                    case 9: t.SetPosition({3e9f, 0, 3e9f}); break;  // gone far (the next teleport brings it back)
                    case 10: {
                        Transform& other = walkers[rng() % walkers.size()].object->transform();
                        if (unit(rng) < 0.4f) t.SetParent(nullptr);
                        else if (!other.IsChildOf(t)) t.SetParent(&other, unit(rng) < 0.5f);
                        break;
                    }
                    default:
                        // Destroyed with what hangs below it, and replaced.
                        for (int c = t.childCount() - 1; c >= 0; --c) t.GetChild(c).SetParent(nullptr);
                        Scene::Destroy(*w.object);
                        walkers.erase(walkers.begin() + static_cast<std::ptrdiff_t>(pick));
                        make();
                        break;
                }
            }
            FrameLoop::Step(0.02);
        }
        Engine::ResetForTests();
        Physics::ResetForTests();
        Physics::SetContactsFromScratchForTests(false);
        JobPool::SetSharedThreads(0);
        return lines;
    };
    const std::vector<std::string> kept = run(false), fresh = run(true);
    EXPECT_GT(kept.size(), 3000u);
    // The kept pairs' tests on several threads change nothing either (more than a piece moves).
    EXPECT_TRUE(run(false, 4) == kept);
    const std::size_t n = std::min(kept.size(), fresh.size());
    std::size_t first = 0;
    while (first < n && kept[first] == fresh[first]) ++first;
    ASSERT_EQ(first, std::max(kept.size(), fresh.size()))
        << "message " << first << ": kept pairs say \"" << (first < kept.size() ? kept[first] : "nothing")
        << "\", every pair tested again says \"" << (first < fresh.size() ? fresh[first] : "nothing") << "\"";
}

}  // namespace

namespace {

// A pair's kept answer rests on two promises: where a margin is given, the test answers as
// told, whichever shape comes first; and while the shapes move less than the margin between
// them, it keeps answering so. Both are checked on random pairs near their boundary, far from
// the origin too (where the float steps are coarse), with segments short enough to count as
// points, parallel and crossing capsules, and turned boxes.
TEST(ContactMarginTest, TheTestKeepsItsAnswerWhileTheShapesMoveLessThanTheMargin) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), pos(0.0f, 1.0f);
    auto vec = [&](float s) { return Vector3(unit(rng), unit(rng), unit(rng)) * s; };
    enum Kind { Ball, Upright, Lying, Short, Crate };
    float scale = 1.0f;  // of the shapes: far out, only big ones are far enough from their boundary
    auto make = [&](Kind k, Vector3 at, Quaternion turn, float size) {
        const float s = scale;
        switch (k) {
            case Ball: return WorldShape::Sphere(at, size);
            case Upright: return WorldShape::Capsule(at - Vector3(0, s, 0), at + Vector3(0, s, 0), size);
            case Lying: return WorldShape::Capsule(at - turn * Vector3(1.5f * s, 0, 0), at + turn * Vector3(1.5f * s, 0, 0), size);
            case Short: return WorldShape::Capsule(at, at + vec(4e-4f), size);
            default: return WorldShape::Box(at, turn, Vector3(size, 0.7f * s, 1.2f * s));
        }
    };
    const std::pair<Kind, Kind> pairs[] = {{Ball, Ball},     {Ball, Upright}, {Upright, Ball},  {Upright, Upright},
                                           {Upright, Lying}, {Lying, Lying},  {Short, Upright}, {Short, Ball},
                                           {Ball, Crate},    {Crate, Ball},   {Short, Short}};
    for (float origin : {0.0f, 1e3f, 1e5f, 2e6f}) {
        scale = std::max(1.0f, origin * 1e-3f);
        int total = 0;
        for (const auto& [ka, kb] : pairs) {
            int settled = 0;
            for (int i = 0; i < 400; ++i) {
                const Vector3 base(origin, origin * 0.5f, -origin);
                const Quaternion ta = Quaternion::Euler(180 * unit(rng), 180 * unit(rng), 0);
                const Quaternion tb = Quaternion::Euler(180 * unit(rng), 180 * unit(rng), 0);
                const float ra = (0.3f + pos(rng)) * scale, rb = (0.3f + pos(rng)) * scale;
                // Near enough that many pairs sit close to their boundary; every other one within
                // a few float steps of it (for balls and upright capsules side by side).
                Vector3 off = vec(1.0f).Normalized() * (ra + rb + 0.5f * scale * unit(rng));
                if (i % 2 == 1) {
                    off.y = 0.0f;
                    off = off.Normalized() * (ra + rb) * (1.0f + 2e-6f * unit(rng));
                }
                const WorldShape a = make(ka, base, ta, ra), b = make(kb, base + off, tb, rb);
                bool touching = false;
                const double margin = ContactMargin(a, b, touching);
                if (!(margin > 0.0)) continue;
                ++settled;
                ASSERT_EQ(OverlapShapes(a, b), touching) << "at " << origin << ", pair " << ka << kb << " case " << i;
                ASSERT_EQ(OverlapShapes(b, a), touching) << "at " << origin << ", pair " << ka << kb << " case " << i;
                if (ka == Short || kb == Short) continue;  // their random ends are not moved like the rest
                // Moved, turned and resized, by less than the margin in all.
                const Vector3 move = vec(scale), moveB = vec(scale);
                const Quaternion twist = Quaternion::Euler(20 * unit(rng), 20 * unit(rng), 0);
                const float grow = unit(rng) * scale;
                for (float share = 1.0f; share > 1e-6f; share *= 0.5f) {
                    const WorldShape a2 = make(ka, base + move * share, Quaternion::Slerp(ta, ta * twist, share), ra + grow * share);
                    const WorldShape b2 = make(kb, base + off + moveB * share, tb, rb - grow * share);
                    if (ShapeDrift(a, a2) + ShapeDrift(b, b2) >= margin) continue;
                    ASSERT_EQ(OverlapShapes(a2, b2), touching) << "at " << origin << ", pair " << ka << kb << " case " << i;
                    ASSERT_EQ(OverlapShapes(b2, a2), touching) << "at " << origin << ", pair " << ka << kb << " case " << i;
                    break;
                }
            }
            // Crossing capsules are settled least: the test may settle on the ends of either.
            EXPECT_GT(settled, 0) << "at " << origin << ", pair " << ka << kb;
            total += settled;
        }
        EXPECT_GT(total, 400 * static_cast<int>(std::size(pairs)) / 6) << "at " << origin;
    }
}

}  // namespace

namespace {

// A recorded fight: a crowd of players walking among monsters and their aggro areas in a
// town-sized space, with spawns and deaths. Its contact messages, counted and hashed, are the
// same with one thread and with several.
struct FightReplay {
    std::size_t messages = 0;
    std::uint64_t hash = 1469598103934665603ULL;
};

class CountingJournal : public Component, public PhysicsMessages {
public:
    FightReplay* replay = nullptr;
    const int* step = nullptr;
    void Note(char what, Collider& o) {
        ++replay->messages;
        const std::string line = std::to_string(*step) + what + sceneObject().name() + "/" + o.name();
        for (unsigned char c : line) replay->hash = (replay->hash ^ c) * 1099511628211ULL;
    }
    void OnTriggerEnter(Collider& o) override { Note('T', o); }
    void OnTriggerExit(Collider& o) override { Note('t', o); }
    void OnCollisionEnter(Collider& o) override { Note('C', o); }
    void OnCollisionExit(Collider& o) override { Note('c', o); }
};

FightReplay ReplayFight(int threads) {
    Engine::ResetForTests();
    Physics::ResetForTests();
    Physics::RegisterComponents();
    JobPool::SetSharedThreads(threads);
    Time::UseManualClock();
    const int player = LayerMask::NameToLayer("Player");
    FightReplay replay;
    int step = 0;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-25.0f, 25.0f), unit(0.0f, 1.0f);
    std::vector<SceneObject*> crowd;
    int made = 0;
    auto make = [&](bool isPlayer) {
        SceneObject& o = SceneObject::Create((isPlayer ? "p" : "m") + std::to_string(made++));
        o.transform().SetPosition({pos(rng), 0, pos(rng)});
        o.SetLayer(isPlayer ? player : 0);
        auto& body = o.AddComponent<CapsuleCollider>();
        body.SetRadius(0.4f);
        auto& j = o.AddComponent<CountingJournal>();
        j.replay = &replay;
        j.step = &step;
        if (!isPlayer) {
            SceneObject& aggro = SceneObject::Create(o.name() + "aggro");
            aggro.transform().SetParent(&o.transform(), false);
            auto& area = aggro.AddComponent<SphereCollider>();
            area.SetIsTrigger(true);
            area.SetRadius(3.0f);
            area.SetContactLayers(1 << player);
            auto& aj = aggro.AddComponent<CountingJournal>();
            aj.replay = &replay;
            aj.step = &step;
        }
        crowd.push_back(&o);
    };
    for (int i = 0; i < 400; ++i) make(i % 2 == 0);
    for (step = 0; step < 60; ++step) {
        for (SceneObject* o : crowd) {
            Transform& t = o->transform();
            t.SetPosition(t.position() + Vector3(unit(rng) - 0.5f, 0, unit(rng) - 0.5f) * 0.6f);
        }
        for (int k = 0; k < 4; ++k) {
            const std::size_t pick = rng() % crowd.size();
            const bool wasPlayer = crowd[pick]->layer() == player;
            for (int c = crowd[pick]->transform().childCount() - 1; c >= 0; --c)
                Scene::Destroy(crowd[pick]->transform().GetChild(c).sceneObject());
            Scene::Destroy(*crowd[pick]);
            crowd.erase(crowd.begin() + static_cast<std::ptrdiff_t>(pick));
            make(wasPlayer);
        }
        FrameLoop::Step(0.02);
    }
    Engine::ResetForTests();
    Physics::ResetForTests();
    JobPool::SetSharedThreads(0);
    return replay;
}

TEST(PhysicsReplayTest, AFightSendsTheSameMessagesWithOneThreadAndWithSeveral) {
    const FightReplay one = ReplayFight(1);
    EXPECT_GT(one.messages, 2000u);
    for (int threads : {2, 4, 7}) {
        const FightReplay many = ReplayFight(threads);
        EXPECT_EQ(many.messages, one.messages) << threads << " threads";
        EXPECT_EQ(many.hash, one.hash) << threads << " threads";
    }
}

}  // namespace
