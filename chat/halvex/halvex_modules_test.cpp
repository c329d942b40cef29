/*
 * Runs modules through a scene object and a single frame step, then compares the order in which
 * their Initialize ran with the expected one. The modules write their names into one shared list,
 * which the fixture empties before each of its tests after resetting the engine. A separate
 * table-driven test checks how command-line words become connection settings, and needs no engine.
 */
#include <gtest/gtest.h>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/halvex_test_support.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

std::vector<std::string>& Order() {
    static std::vector<std::string> o;
    return o;
}

// N makes each instantiation a type of its own, so one template yields many modules that the
// manager can tell apart. Initialize calls the virtual FullName, so a subclass is recorded under
// its own name and not as Test.Module followed by N.
template <int N> class TestModule : public HalvexModule {
public:
    std::string FullName() const override { return "Test.Module" + std::to_string(N); }
    void Initialize(HalvexServer&, ModuleManager&) override { Order().push_back(FullName()); }
};
class NeedsChat : public TestModule<1> {
public:
    NeedsChat() { AddDependency<ChatServer>(); }
    std::string FullName() const override { return "Test.NeedsChat"; }
};
// TestModule<9> is added to no scene here, so this optional dependency stays unmet.
class OptionalMissing : public TestModule<2> {
public:
    OptionalMissing() { AddOptionalDependency<TestModule<9>>(); }
    std::string FullName() const override { return "Test.OptionalMissing"; }
};
class CycleA;
class CycleB;
class CycleA : public TestModule<3> {
public:
    CycleA();
    std::string FullName() const override { return "Test.CycleA"; }
};
class CycleB : public TestModule<4> {
public:
    CycleB() { AddDependency<CycleA>(); }
    std::string FullName() const override { return "Test.CycleB"; }
};
// Defined after CycleB so that CycleB is a complete type where the template is used.
CycleA::CycleA() { AddDependency<CycleB>(); }
class DerivedChat : public ChatServer {
public:
    std::string FullName() const override { return "Test.DerivedChat"; }
};

class HalvexModules : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        Time::UseManualClock();
        Order().clear();
    }
    void TearDown() override { Engine::ResetForTests(); }
};

TEST_F(HalvexModules, DependenciesDecideTheOrderAndServerStartsAfterwards) {
    HalvexServer& s = MakeServer();
    SceneObject& o = s.sceneObject();
    auto& mm = o.AddComponent<ModuleManager>();
    o.AddComponent<OptionalMissing>();
    o.AddComponent<NeedsChat>();
    o.AddComponent<TestModule<5>>();
    o.AddComponent<ChatServer>();
    o.AddComponent<CycleA>();
    o.AddComponent<CycleB>();
    EXPECT_FALSE(s.AutoStart);  // taken away until the modules are in
    FrameLoop::Step(0.01);
    // Module5 and ChatServer in the first pass, NeedsChat (before ChatServer in the table) in the
    // next; OptionalMissing only once optional dependencies are ignored; the cycle never.
    EXPECT_EQ(Order(), (std::vector<std::string>{"Test.Module5", "Test.NeedsChat", "Test.OptionalMissing"}));
    // Four initialized against three names in Order: ChatServer is not a TestModule and so does
    // not record itself.
    EXPECT_EQ(mm.GetInitializedModules().size(), 4u);
    ASSERT_EQ(mm.GetUninitializedModules().size(), 2u);
    EXPECT_EQ(mm.GetModule<ChatServer>(), o.GetComponent<ChatServer>());
    EXPECT_TRUE(s.isConnected());  // started though the cycle stayed out
}

TEST_F(HalvexModules, DuplicateModuleStopsEverythingAndBaseLookupFindsDerived) {
    HalvexServer& s = MakeServer();
    SceneObject& o = s.sceneObject();
    auto& mm = o.AddComponent<ModuleManager>();
    o.AddComponent<DerivedChat>();
    LogCapture log;
    FrameLoop::Step(0.01);
    EXPECT_EQ(mm.GetModule<ChatServer>(), o.GetComponent<DerivedChat>());
    EXPECT_TRUE(s.isConnected());

    ResetEngine();
    HalvexServer& s2 = MakeServer();
    SceneObject& o2 = s2.sceneObject();
    o2.AddComponent<ModuleManager>();
    o2.AddComponent<TestModule<6>>();
    o2.AddComponent<TestModule<6>>();
    FrameLoop::Step(0.01);
    EXPECT_TRUE(log.Contains("A module already exists in the server: Test.Module6"));
    // DerivedChat records nothing either, so the list has stayed empty since SetUp and an entry
    // here could come from a Module6 alone.
    EXPECT_TRUE(Order().empty());
    EXPECT_FALSE(s2.isConnected());
}

TEST(HalvexArgsTest, ReadsTheFourArguments) {
    // Unset options keep localhost and 7777. A last option without a value is ignored, 77a is
    // refused whole rather than read as 77, -UniqueID takes the next word even when it looks like
    // an option, and -networkport does not match because case counts.
    struct Case {
        std::vector<std::string> args;
        std::string address, scene, id;
        int port;
    } cases[] = {
        {{"p", "-NetworkPort", "7780", "-SceneName", "rizador"}, "localhost", "rizador", "", 7780},
        {{"p", "-SceneName", "x", "-NetworkPort"}, "localhost", "x", "", 7777},
        {{"p", "-NetworkPort", "77a", "-UniqueID", "-SceneName"}, "localhost", "", "-SceneName", 7777},
        {{"p", "-NetworkAddress", "10.1.2.3", "-networkport", "1"}, "10.1.2.3", "", "", 7777},
    };
    for (auto& c : cases) {
        HalvexArgs a(c.args);
        EXPECT_EQ(a.NetworkAddress, c.address);
        EXPECT_EQ(a.NetworkPort, c.port);
        EXPECT_EQ(a.SceneName, c.scene);
        EXPECT_EQ(a.UniqueID, c.id);
    }
}

}  // namespace
