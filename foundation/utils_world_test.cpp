#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/extensions.h"
#include "foundation/utils.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/collider.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/ui/event_system.h"
#include "platform/ui/widgets.h"

namespace {

class UtilsWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Physics::ResetForTests();
        Physics::RegisterComponents();
        NavMesh::ResetForTests();
        NavMesh::RegisterComponents();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        RegisterUIComponents();
        Utils::ResetHooksForTests();
        Utils::MouseScrollWheelAxis() = nullptr;
        Utils::TouchSupported() = true;
    }
    void TearDown() override {
        Engine::ResetForTests();
        NavMesh::ResetForTests();
        Input::ResetForTests();
        Utils::ResetHooksForTests();
        Utils::MouseScrollWheelAxis() = nullptr;
    }
    static void Frame() { FrameLoop::Step(0.02); }

    static BoxCollider& Box(const std::string& name, Vector3 at, Vector3 size, Transform* parent = nullptr) {
        SceneObject& o = SceneObject::Create(name, parent);
        o.transform().SetPosition(at);
        auto& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        return box;
    }
};

TEST_F(UtilsWorldTest, ClosestDistanceBetweenBoundingBoxes) {
    BoxCollider& a = Box("A", {0, 0, 0}, {2, 2, 2});
    BoxCollider& b = Box("B", {10, 0, 0}, {4, 4, 4});
    // a's box ends at x = 1, b's begins at x = 8.
    EXPECT_FLOAT_EQ(Utils::ClosestDistance(a, b), 7.0f);
    EXPECT_FLOAT_EQ(Utils::ClosestDistance(a.sceneObject(), b.sceneObject()), 7.0f);

    // Overlapping boxes: the points nearest the other's position, (1, 0, 0)
    // and (0.5, 0, 0), so not 0.
    BoxCollider& c = Box("C", {1.5f, 0, 0}, {2, 2, 2});
    EXPECT_FLOAT_EQ(Utils::ClosestDistance(a, c), 0.5f);

    // Objects: the solid collider counts before a trigger; no collider, the position.
    SceneObject& d = SceneObject::Create("D");
    d.transform().SetPosition({0, 0, 20});
    auto& aggro = d.AddComponent<SphereCollider>();
    aggro.SetIsTrigger(true);
    aggro.SetRadius(15);
    d.AddComponent<BoxCollider>().SetSize({2, 2, 2});
    SceneObject& bare = SceneObject::Create("Bare");
    bare.transform().SetPosition({0, 0, 10});
    EXPECT_FLOAT_EQ(Utils::ClosestDistance(d, bare), 9.0f);
}

TEST_F(UtilsWorldTest, RaycastWithoutIgnoresTheHierarchyAndRestoresLayers) {
    BoxCollider& self = Box("Self", {0, 0, 5}, {2, 2, 2});
    self.sceneObject().SetLayer(8);
    BoxCollider& weapon = Box("Weapon", {0, 0, 7}, {1, 1, 1}, &self.transform());
    weapon.sceneObject().SetLayer(9);
    SceneObject& hidden = SceneObject::Create("Hidden", &weapon.transform());
    hidden.SetLayer(4);
    hidden.SetActive(false);
    BoxCollider& wall = Box("Wall", {0, 0, 20}, {4, 4, 1});
    Physics::SyncTransforms();

    Ray ray({0, 0, 0}, {0, 0, 1});
    RaycastHit hit;
    ASSERT_TRUE(Utils::RaycastWithout(ray, hit, self.sceneObject()));
    EXPECT_EQ(hit.collider, &wall);
    EXPECT_EQ(self.sceneObject().layer(), 8);
    EXPECT_EQ(weapon.sceneObject().layer(), 9);
    EXPECT_EQ(hidden.layer(), 4);

    // Nothing else on the ray: no hit, and the layers are back all the same.
    Ray away({0, 0, 0}, {0, 1, 0});
    Box("Above", {0, 6, 0}, {1, 1, 1}, &self.transform());
    Physics::SyncTransforms();
    EXPECT_FALSE(Utils::RaycastWithout(away, hit, self.sceneObject()));
    EXPECT_EQ(self.sceneObject().layer(), 8);
    EXPECT_EQ(weapon.sceneObject().layer(), 9);
    EXPECT_EQ(hidden.layer(), 4);
    // Without the ignore, the own hierarchy is hit.
    EXPECT_TRUE(Physics::Raycast(away, hit));
}

TEST_F(UtilsWorldTest, AnyKeyHelpersFollowTheFrame) {
    const std::vector<std::string> keys{"W", "UpArrow"};
    Input::PressKey("UpArrow");
    Frame();
    EXPECT_TRUE(Utils::AnyKeyDown(keys));
    EXPECT_TRUE(Utils::AnyKeyPressed(keys));
    EXPECT_FALSE(Utils::AnyKeyUp(keys));
    EXPECT_FALSE(Utils::AnyKeyPressed({"S"}));
    Frame();
    EXPECT_FALSE(Utils::AnyKeyDown(keys));
    EXPECT_TRUE(Utils::AnyKeyPressed(keys));
    Input::ReleaseKey("UpArrow");
    Frame();
    EXPECT_TRUE(Utils::AnyKeyUp(keys));
    EXPECT_FALSE(Utils::AnyKeyPressed(keys));
    EXPECT_FALSE(Utils::AnyKeyDown({}));
}

TEST_F(UtilsWorldTest, ScrollPinchAndZoom) {
    EXPECT_FLOAT_EQ(Utils::GetAxisRawScrollUniversal(), 0.0f);  // no wheel bound
    float wheel = 0.3f;
    Utils::MouseScrollWheelAxis() = [&] { return wheel; };
    EXPECT_FLOAT_EQ(Utils::GetAxisRawScrollUniversal(), 1.0f);
    wheel = -0.01f;
    EXPECT_FLOAT_EQ(Utils::GetAxisRawScrollUniversal(), -1.0f);

    // Two fingers 100 apart that were 60 apart a frame ago (spreading: zoom in).
    Input::SetTouches({{0, {100, 0}, {-20, 0}, TouchPhase::Moved}, {1, {200, 0}, {20, 0}, TouchPhase::Moved}});
    Frame();
    EXPECT_FLOAT_EQ(Utils::GetPinch(), 40.0f);
    EXPECT_FLOAT_EQ(Utils::GetZoomUniversal(), 40.0f);  // no mouse: the pinch
    Utils::TouchSupported() = false;
    EXPECT_FLOAT_EQ(Utils::GetZoomUniversal(), 0.0f);

    Input::SetTouches({{0, {100, 0}, {20, 0}, TouchPhase::Moved}});
    Frame();
    EXPECT_FLOAT_EQ(Utils::GetPinch(), 0.0f);  // one finger is no pinch

    Input::SetMousePosition({5, 5});
    Frame();
    EXPECT_FLOAT_EQ(Utils::GetZoomUniversal(), -1.0f);  // a mouse: the wheel
}

TEST_F(UtilsWorldTest, CursorAndTouchOverUserInterface) {
    Scene::CreateFromJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
         {"children",
          {{{"name", "Panel"},
            {"components",
             {{{"type", "RectTransform"}, {"anchoredPosition", {0, 0}}, {"sizeDelta", {200, 200}}}, {{"type", "Image"}}}}}}}});
    const Vector2 centre{960, 540};
    Input::SetMousePosition({10, 10});
    Frame();
    EXPECT_FALSE(Utils::IsCursorOverUserInterface());
    Input::SetMousePosition(centre);
    Frame();
    EXPECT_TRUE(Utils::IsCursorOverUserInterface());

    Input::SetMousePosition({10, 10});
    Input::SetTouches({{3, {10, 10}, {}, TouchPhase::Began}, {7, centre, {}, TouchPhase::Began}});
    Frame();
    EXPECT_FALSE(Utils::IsTouchOverUserInterface(0));
    EXPECT_TRUE(Utils::IsTouchOverUserInterface(1));
    EXPECT_FALSE(Utils::IsTouchOverUserInterface(2));
    EXPECT_FALSE(Utils::IsTouchOverUserInterface(-1));
    EXPECT_TRUE(Utils::IsCursorOverUserInterface());  // a touch over the panel counts
}

struct Tooltip {
    std::string owner = "buff";
};

TEST_F(UtilsWorldTest, HooksByPrefix) {
    Tooltip target;
    std::string text = "Heal";
    // No hooks: the call changes nothing.
    Utils::InvokeMany("Buff", &target, "ToolTip_", text);
    EXPECT_EQ(text, "Heal");
    EXPECT_TRUE(Utils::GetMethodsByPrefix("Buff", "ToolTip_").empty());

    std::vector<std::string> calls;
    Utils::RegisterMethod("Buff", "ToolTip_Element", [&](std::any t, Utils::HookArgs& args) {
        calls.push_back(std::any_cast<Tooltip*>(t)->owner);
        Utils::HookArg<std::string>(args, 0) += " +fire";
    });
    Utils::RegisterMethod("Buff", "OnDeath_Drop", [&](std::any, Utils::HookArgs&) { calls.push_back("death"); });
    Utils::RegisterMethod("Skill", "ToolTip_Mana", [&](std::any, Utils::HookArgs&) { calls.push_back("skill"); });
    Utils::RegisterMethod("Buff", "ToolTip_Count", [&](std::any, Utils::HookArgs& args) {
        calls.push_back(std::to_string(Utils::HookArg<const int>(args, 1)));
    });

    const int count = 3;
    Utils::InvokeMany("Buff", &target, "ToolTip_", text, count);
    EXPECT_EQ(text, "Heal +fire");
    EXPECT_EQ(calls, (std::vector<std::string>{"buff", "3"}));  // in the order they were added
    ASSERT_EQ(Utils::GetMethodsByPrefix("Buff", "ToolTip_").size(), 2u);
    EXPECT_EQ(Utils::GetMethodsByPrefix("Buff", "ToolTip_")[1].name, "ToolTip_Count");

    // An argument of another type than the hook expects is a fault, not a bad read.
    Utils::RegisterMethod("Pet", "OnLevelUp_Wrong",
                          [](std::any, Utils::HookArgs& args) { Utils::HookArg<std::string>(args, 0); });
    int level = 5;
    EXPECT_THROW(Utils::InvokeMany("Pet", &target, "OnLevelUp_", level), std::bad_any_cast);
}

TEST_F(UtilsWorldTest, FindRecursivelyDepthFirstWithInactive) {
    SceneObject& root = SceneObject::Create("Root");
    SceneObject& a = SceneObject::Create("A", &root.transform());
    SceneObject& deep = SceneObject::Create("Target", &a.transform());
    SceneObject& b = SceneObject::Create("Target", &root.transform());
    a.SetActive(false);
    EXPECT_EQ(Extensions::FindRecursively(root, "Root"), &root);
    EXPECT_EQ(Extensions::FindRecursively(root, "Target"), &deep);  // depth first, inactive too
    EXPECT_EQ(Extensions::FindRecursively(b, "Target"), &b);
    EXPECT_EQ(Extensions::FindRecursively(root, "Missing"), nullptr);
}

// navtest_obstacle: a 40 x 40 ground, a wall across x = 0, an island around
// (30, 0, 0) and the agent "Walker" at (-8, 0, 0) with speed 4.
TEST_F(UtilsWorldTest, NearestValidDestination) {
    Time::UseManualClock();
    Scene::LoadSceneNow("navtest_obstacle");
    NavMeshAgent& agent = *Scene::Find("Walker")->GetComponent<NavMeshAgent>();
    ASSERT_TRUE(agent.isOnNavMesh());

    Vector3 reachable = Extensions::NearestValidDestination(agent, {8, 0, 0});
    EXPECT_NEAR(reachable.x, 8.0f, 0.05f);
    EXPECT_NEAR(reachable.z, 0.0f, 0.05f);

    // The island cannot be reached: the end of the partial path, on the ground's edge.
    Vector3 island = Extensions::NearestValidDestination(agent, {30, 0, 0});
    EXPECT_LT(island.x, 20.5f);
    EXPECT_GT(island.x, 15.0f);

    // An agent off every mesh stays where it stands.
    SceneObject& lost = SceneObject::Create("Lost");
    lost.transform().SetPosition({500, 0, 500});
    NavMeshAgent& stranded = lost.AddComponent<NavMeshAgent>();
    ASSERT_FALSE(stranded.isOnNavMesh());
    Vector3 p = Extensions::NearestValidDestination(stranded, {8, 0, 0});
    EXPECT_EQ(p, (Vector3{500, 0, 500}));
}

}  // namespace
