/*
 * Drives the engine frame by frame on its manual clock and compares what components, timers,
 * routines and hooks did with an exact expected order. Probe and Waiter write each callback into
 * g_events; a test acts, calls FrameLoop::Step, and then uses Take to read and empty that list, so
 * each comparison covers what happened since the last Take. Because the engine state is
 * process-wide, the fixture resets it before and after each test. Callbacks that must run at once
 * are checked before the next Step, deferred ones after it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/component_cache.h"
#include "platform/engine/engine.h"
#include "platform/engine/json.h"

namespace {

std::vector<std::string> g_events;

// A moved-from vector is valid but its content is unspecified, so clear is what guarantees an
// empty list for the next round.
std::vector<std::string> Take() {
    auto out = std::move(g_events);
    g_events.clear();
    return out;
}

using Events = std::vector<std::string>;

// Writes its lifecycle callbacks into g_events under its label. The JSON constructor sets the
// label before Awake runs; a Probe added with the default constructor is still unlabelled in its
// first events, so tests that do that drop them or set the label afterwards.
struct Probe : Component {
    std::string label;
    int counter = 0;
    bool logUpdates = true;
    std::function<void(Probe&)> onUpdate;

    Probe() = default;
    explicit Probe(const nlohmann::json& j) : label(Json::GetString(j, "label")) {}

    void Awake() override { g_events.push_back("Awake " + label); }
    void OnEnable() override { g_events.push_back("OnEnable " + label); }
    void Start() override { g_events.push_back("Start " + label); }
    void Update() override {
        if (logUpdates) g_events.push_back("Update " + label);
        // Calling an empty std::function throws, so a Probe without an action has to skip this.
        if (onUpdate) onUpdate(*this);
    }
    void OnDisable() override { g_events.push_back("OnDisable " + label); }
    void OnDestroy() override { g_events.push_back("OnDestroy " + label); }
};

// Run passes through each kind of wait in turn and leaves a mark after each, so the marks seen
// after a Step tell exactly where the routine is suspended. Faulty throws after its first wait,
// when the engine and no longer the caller of StartRoutine is running it.
struct Waiter : Component {
    bool flag = false;
    Routine Run() {
        g_events.push_back("start");
        co_await WaitSeconds(1);
        g_events.push_back("waited " + std::to_string(Time::time()));
        co_await NextFrame();
        g_events.push_back("next");
        co_await WaitUntil([this] { return flag; });
        g_events.push_back("until");
        // Awaiting another routine suspends this one until that one ends; the mark after it must
        // then come in the same frame as "sub end".
        co_await Sub();
        g_events.push_back("after sub");
    }
    Routine Sub() {
        g_events.push_back("sub");
        co_await NextFrame();
        g_events.push_back("sub end");
    }
    Routine Faulty() {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Scene::RegisterComponent<Probe>("TestProbe");
        // Events left over from an earlier test would otherwise show up in the first comparison.
        g_events.clear();
    }
    // Hooks and timers here capture locals of the test body by reference. The body is over by now,
    // so they are dropped before another frame can run them.
    void TearDown() override { Engine::ResetForTests(); }

    static Probe& ProbeOf(const char* name) { return *Scene::Find(name)->GetComponent<Probe>(); }
};

TEST_F(EngineTest, SceneFromJsonStartsOnceAndUpdatesInCreationOrder) {
    LogCapture log;
    Scene::LoadSceneNow("test_engine_a");
    EXPECT_EQ(Scene::activeSceneName(), "test_engine_a");
    // An unknown component type in the scene's data is reported as an error, and the rest of the
    // scene still loads.
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchType"));
    // D is inactive: not awoken. E is disabled: awoken, not enabled.
    EXPECT_EQ(Take(), (Events{"Awake a", "OnEnable a", "Awake b", "OnEnable b", "Awake c", "OnEnable c", "Awake e"}));

    // The Starts come before the first Update of the frame. E's Probe gets neither, because it is
    // disabled.
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Start a", "Start b", "Start c", "Update a", "Update b", "Update c"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update b", "Update c"}));

    SceneObject* d = nullptr;
    // D is inactive and Scene::Find would miss it, so it is picked from the root objects, which
    // include inactive ones.
    for (SceneObject* o : Scene::RootObjects())
        if (o->name() == "D") d = o;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Scene::Find("D"), nullptr);  // inactive objects are not found
    // Activation calls back at once, without a frame. D gets Awake now because it was skipped at
    // load, whereas E was awoken then and gets OnEnable alone.
    d->SetActive(true);
    ProbeOf("E").SetEnabled(true);
    EXPECT_EQ(Take(), (Events{"Awake d", "OnEnable d", "OnEnable e"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Start d", "Start e", "Update a", "Update b", "Update c", "Update d", "Update e"}));

    // Lookups and the hierarchy built from the file.
    EXPECT_EQ(Scene::FindWithTag("Manager")->name(), "A");
    EXPECT_EQ(Scene::FindAllWithTag("Manager").size(), 2u);
    std::vector<std::string> labels;
    for (Probe* p : Scene::FindComponents<Probe>()) labels.push_back(p->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    SceneObject& b = *Scene::Find("B");
    EXPECT_EQ(b.layer(), 8);
    Transform* c = b.transform().Find("C");
    ASSERT_NE(c, nullptr);
    // The search upward begins at the object itself: C answers with its own Probe, not with B's.
    // The search downward in the next check also counts B's own, hence 2.
    EXPECT_EQ(c->sceneObject().GetComponentInParent<Probe>()->label, "c");
    EXPECT_EQ(b.GetComponentsInChildren<Probe>().size(), 2u);
    // (0,0,1) scaled by 2, turned 90 degrees around up, moved by (10,0,0).
    EXPECT_TRUE(c->position() == Vector3(12, 0, 0)) << c->position().ToString();
    EXPECT_NEAR(c->eulerAngles().y, 90.0f, 1e-3f);
}

TEST_F(EngineTest, RepeatFiresAtFirstTimeThenEveryIntervalAndCancelsByName) {
    SceneObject& o = SceneObject::Create("timers");
    Probe& p = o.AddComponent<Probe>();
    p.logUpdates = false;
    std::vector<float> repeats, once;
    // Steps of 0.5 add up exactly in binary floating point, so the firing times can be compared
    // with ==. The first call is at 1, then 2 is added each time: 1, 3, 5, and the next would be
    // at 7.
    p.Repeat(1.0f, 2.0f, [&] { repeats.push_back(Time::time()); }, "r");
    p.After(1.5f, [&] { once.push_back(Time::time()); });
    // Had the cancel failed, this would put a -1 into the list that is compared below.
    p.After(0.5f, [&] { once.push_back(-1); }, "gone");
    p.Cancel("gone");
    EXPECT_TRUE(p.IsInvoking("r"));
    EXPECT_FALSE(p.IsInvoking("gone"));
    for (int i = 0; i < 11; ++i) FrameLoop::Step(0.5);  // up to t = 5.5
    EXPECT_EQ(repeats, (std::vector<float>{1.0f, 3.0f, 5.0f}));
    EXPECT_EQ(once, (std::vector<float>{1.5f}));
    p.Cancel("r");
    EXPECT_FALSE(p.IsInvoking());
    // Six more steps lead to t = 8.5, past the 7.0 at which a surviving repeat would have fired a
    // fourth time.
    FrameLoop::StepFrames(6, 0.5);
    EXPECT_EQ(repeats.size(), 3u);
    // It is the interval of 0 that is refused; a first delay of 0 is allowed, as the frame order
    // test uses it.
    EXPECT_THROW(p.Repeat(0, 0, [] {}), std::invalid_argument);
}

TEST_F(EngineTest, RoutineResumesAfterItsWaits) {
    SceneObject& o = SceneObject::Create("routines");
    Waiter& w = o.AddComponent<Waiter>();
    w.StartRoutine(w.Run());
    EXPECT_EQ(Take(), (Events{"start"}));  // runs at once up to its first wait
    // The wait of one second began at time 0, so the step to 0.5 leaves it suspended and the step
    // to 1.0 resumes it.
    FrameLoop::Step(0.5);
    EXPECT_TRUE(Take().empty());
    FrameLoop::Step(0.5);
    EXPECT_EQ(Take(), (Events{"waited " + std::to_string(1.0f)}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"next"}));
    FrameLoop::Step(0.1);
    EXPECT_TRUE(Take().empty());
    // A condition is polled by the frame loop: setting the flag does nothing by itself, and the
    // routine goes on in the next Step. It then runs straight into Sub up to that one's first
    // wait, which gives two marks in one frame.
    w.flag = true;
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"until", "sub"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"sub end", "after sub"}));
    EXPECT_EQ(w.runningRoutines(), 0);

    LogCapture log;
    // The exception must not leave Step. It is logged as an error, and the routine counts as
    // ended.
    w.StartRoutine(w.Faulty());
    FrameLoop::Step(0.1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
    EXPECT_EQ(w.runningRoutines(), 0);
}

TEST_F(EngineTest, DestroyingABehaviourCancelsItsTimersAndRoutines) {
    SceneObject& o = SceneObject::Create("doomed");
    Waiter& w = o.AddComponent<Waiter>();
    int fired = 0;
    // Fires at 0.5 and would fire again at 1.0, the same moment the one-second wait of Run ends.
    // The destroy is asked between the two, so a count of 1 and the single "start" mark show that
    // both were dropped.
    w.Repeat(0.5f, 0.5f, [&] { ++fired; });
    w.StartRoutine(w.Run());
    Handle<Waiter> handle(w);
    FrameLoop::Step(0.5);
    EXPECT_EQ(fired, 1);
    Scene::Destroy(w);
    EXPECT_TRUE(handle);  // until the end of the frame
    FrameLoop::Step(0.5);  // the timer and the routine would both be due now
    EXPECT_FALSE(handle);
    FrameLoop::StepFrames(4, 0.5);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Take(), (Events{"start"}));
    // Destroying a component leaves its object in place, which is why another Waiter can be added
    // to it below.
    EXPECT_EQ(o.GetComponent<Waiter>(), nullptr);

    // Deactivating an object stops its routines too; timers go on.
    Waiter& w2 = o.AddComponent<Waiter>();
    w2.StartRoutine(w2.Run());
    o.SetActive(false);
    // Checked without a Step in between: the routines stop at the deactivation itself, not at the
    // end of a frame.
    EXPECT_EQ(w2.runningRoutines(), 0);
}

TEST_F(EngineTest, DestroyAndSceneLoadRequestedMidFrameHappenAtFrameEnd) {
    Scene::LoadSceneNow("test_engine_a");
    FrameLoop::Step(0.1);
    // Drops the events of loading and starting, so the next comparison holds one frame.
    Take();
    // Handles rather than pointers, because the test asks about B and C after they are gone.
    Handle<SceneObject> b(Scene::Find("B"));
    Handle<SceneObject> c(&b->transform().GetChild(0).sceneObject());
    // Runs in A's Update, before B's turn, and clears itself so that the destroy is asked in one
    // frame. B must lose its Update in that same frame although it still exists until the end.
    ProbeOf("A").onUpdate = [](Probe& self) {
        Scene::Destroy(*Scene::Find("B"));
        self.onUpdate = nullptr;
    };
    bool seenInLateUpdate = false;
    // LateUpdate comes after the request and before the frame's end, so the handle still has to
    // see B here.
    FrameLoop::AddHook(FramePhase::LateUpdate, [&] { seenInLateUpdate = static_cast<bool>(b); });
    FrameLoop::Step(0.1);
    EXPECT_TRUE(seenInLateUpdate);
    EXPECT_FALSE(b);
    EXPECT_FALSE(c);  // children go with their object
    // B and C get no Update once the destroy is requested.
    EXPECT_EQ(Take(), (Events{"Update a", "OnDisable b", "OnDisable c", "OnDestroy b", "OnDestroy c"}));

    // Scene load: A survives, the rest goes, the new scene is awoken at frame end.
    Scene::DontDestroyOnLoad(*Scene::Find("A"));
    std::vector<std::string> loaded;
    Scene::AddSceneLoadedListener([&](const std::string& n) { loaded.push_back(n); });
    ProbeOf("A").onUpdate = [](Probe& self) {
        Scene::LoadScene("test_engine_b");
        self.onUpdate = nullptr;
    };
    std::string sceneInLateUpdate;
    FrameLoop::AddHook(FramePhase::LateUpdate, [&] { sceneInLateUpdate = Scene::activeSceneName(); });
    FrameLoop::Step(0.1);
    EXPECT_EQ(sceneInLateUpdate, "test_engine_a");
    EXPECT_EQ(Scene::activeSceneName(), "test_engine_b");
    EXPECT_EQ(loaded, (std::vector<std::string>{"test_engine_b"}));
    EXPECT_NE(Scene::Find("A"), nullptr);
    EXPECT_EQ(Scene::Find("E"), nullptr);
    EXPECT_EQ(Scene::FindWithTag("Manager")->name(), "A");
    // The order among the objects that go is left open. What counts is that A's Update came first,
    // that f was enabled last, that e was destroyed and that a was not.
    auto events = Take();
    EXPECT_EQ(events.front(), "Update a");
    EXPECT_EQ(events.back(), "OnEnable f");
    EXPECT_NE(std::find(events.begin(), events.end(), "OnDestroy e"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "OnDestroy a"), events.end());
    // The new scene's component starts one frame after the load. A keeps its place ahead of it,
    // since it was created earlier.
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Start f", "Update a", "Update f"}));

    // A missing scene leaves the current one in place.
    LogCapture log;
    Scene::LoadScene("test_engine_missing");
    FrameLoop::Step(0.1);
    EXPECT_EQ(Scene::activeSceneName(), "test_engine_b");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "test_engine_missing"));
    // A name with a path in it throws at the call, unlike the missing scene above, which was
    // logged at the end of the frame and left the old one active.
    EXPECT_THROW(Scene::LoadSceneNow("../scenes/test_engine_a"), std::invalid_argument);
}

TEST_F(EngineTest, TemplatesAndCopiesAreDeep) {
    SceneObject& t1 = Scene::Instantiate("test_engine_probe", Vector3(1, 2, 3), Quaternion::Euler(0, 90, 0));
    SceneObject& t2 = Scene::Instantiate("test_engine_probe");
    EXPECT_EQ(t1.name(), "Probe(Clone)");
    EXPECT_EQ(t1.tag(), "Spawned");
    EXPECT_TRUE(t1.transform().position() == Vector3(1, 2, 3));
    EXPECT_EQ(Take(), (Events{"Awake t", "OnEnable t", "Awake tm", "OnEnable tm", "Awake t", "OnEnable t", "Awake tm",
                              "OnEnable tm"}));
    // Both objects come from one template, so a label shared between them or with the template
    // would show up in t2.
    t1.GetComponent<Probe>()->label = "changed";
    EXPECT_EQ(t2.GetComponent<Probe>()->label, "t");
    EXPECT_EQ(t2.transform().GetChild(0).sceneObject().name(), "Marker");

    // These changes exist in the live object and not in its template. The copy must carry the
    // counter, the label and the inactive child, which shows that it is made from the object as it
    // stands.
    t1.GetComponent<Probe>()->counter = 7;
    t1.transform().GetChild(0).sceneObject().SetActive(false);
    // Drops the OnDisable of the child, so the list below holds the copy's events alone.
    Take();
    SceneObject& copy = Scene::Instantiate(t1);
    EXPECT_EQ(copy.name(), "Probe(Clone)(Clone)");
    EXPECT_TRUE(copy.transform().position() == Vector3(1, 2, 3));
    Probe* cp = copy.GetComponent<Probe>();
    EXPECT_NE(cp, t1.GetComponent<Probe>());
    EXPECT_EQ(cp->counter, 7);
    EXPECT_EQ(cp->label, "changed");
    SceneObject& marker = copy.transform().GetChild(0).sceneObject();
    EXPECT_NE(&marker, &t1.transform().GetChild(0).sceneObject());
    EXPECT_FALSE(marker.activeSelf());
    EXPECT_EQ(Take(), (Events{"Awake changed", "OnEnable changed"}));  // the inactive child waits

    EXPECT_THROW(Scene::Instantiate("test_engine_nothing"), std::runtime_error);
    // A failed build leaves nothing behind.
    Scene::RegisterComponent("TestThrows", [](const nlohmann::json&) -> std::unique_ptr<Component> {
        throw std::runtime_error("bad settings");
    });
    std::size_t before = Scene::objectCount();
    // Y is fine and comes before Z, whose factory throws, so the build fails halfway. The object
    // count must return to its old value, and the empty event list shows that Y's Probe was not
    // awoken before the failure.
    nlohmann::json bad = {{"name", "X"},
                          {"children", {{{"name", "Y"}, {"components", {{{"type", "TestProbe"}}}}},
                                        {{"name", "Z"}, {"components", {{{"type", "TestThrows"}}}}}}}};
    EXPECT_THROW(Scene::CreateFromJson(bad), std::runtime_error);
    EXPECT_EQ(Scene::objectCount(), before);
    EXPECT_TRUE(Take().empty());
    EXPECT_THROW(Scene::Instantiate("../scenes/test_engine_a"), std::invalid_argument);
}

TEST_F(EngineTest, FrameOrderAndFixedSteps) {
    std::vector<std::string> order;
    SceneObject& o = SceneObject::Create("order");
    struct Recorder : Component {
        std::vector<std::string>* out;
        int fixed = 0;
        void FixedUpdate() override { ++fixed; }
        void Update() override { out->push_back("Update"); }
        void LateUpdate() override { out->push_back("LateUpdate"); }
        Routine R() {
            // Has no end of its own; it stops when the fixture's reset clears the routines.
            for (;;) {
                co_await NextFrame();
                out->push_back("routine");
            }
        }
    };
    Recorder& r = o.AddComponent<Recorder>();
    r.out = &order;
    r.StartRoutine(r.R());
    r.Repeat(0.0f, 0.01f, [&] { order.push_back("timer"); });
    // The hooks are added out of phase order on purpose: "send" is added first and must run near
    // the end. Within EarlyUpdate, "receive" has the default order and "http" the order 10, so it
    // runs second.
    FrameLoop::AddHook(FramePhase::PostLateUpdate, [&] { order.push_back("send"); });
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [&] { order.push_back("receive"); });
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [&] { order.push_back("http"); }, 10);
    FrameLoop::AddHook(FramePhase::FixedUpdate, [&] { order.push_back("physics"); });
    FrameLoop::AddHook(FramePhase::FrameEnd, [&] { order.push_back("end"); });
    auto late = FrameLoop::AddHook(FramePhase::LateUpdate, [&] { order.push_back("late hook"); });
    Time::SetFixedDeltaTime(0.05f);
    FrameLoop::Step(0.05);
    // Timers run after Update and before routines, and a phase's hook runs after the components'
    // own method, as "LateUpdate" before "late hook" shows.
    EXPECT_EQ(order, (std::vector<std::string>{"receive", "http", "physics", "Update", "timer", "routine", "LateUpdate",
                                               "late hook", "send", "end"}));
    FrameLoop::RemoveHook(late);
    order.clear();
    FrameLoop::Step(0.2);  // four fixed steps
    // One fixed step from the first frame and 0.2 / 0.05 = 4 from the second.
    EXPECT_EQ(r.fixed, 5);
    EXPECT_EQ(std::count(order.begin(), order.end(), "late hook"), 0);
    // With an interval of 0.01 many calls fell due within the 0.2 seconds, yet they are not made
    // up for.
    EXPECT_EQ(std::count(order.begin(), order.end(), "timer"), 1);  // at most once per frame
}

TEST_F(EngineTest, ClocksAndCommandLine) {
    FrameLoop::Step(0.25);
    FrameLoop::Step(0.25);
    EXPECT_EQ(Time::time(), 0.5f);
    EXPECT_EQ(Time::deltaTime(), 0.25f);
    EXPECT_EQ(Time::frameCount(), 2);
    // At half speed a step of 1.0 moves the scaled time by 0.5, from 0.5 to 1.0. The unscaled
    // clocks take the full second and reach 1.5, and the wall clock follows them, counted from the
    // start of 2024.
    Time::SetTimeScale(0.5f);
    FrameLoop::Step(1.0);
    EXPECT_EQ(Time::time(), 1.0f);
    EXPECT_EQ(Time::deltaTime(), 0.5f);
    EXPECT_EQ(Time::unscaledTime(), 1.5f);
    EXPECT_EQ(Time::unscaledDeltaTime(), 1.0f);
    EXPECT_EQ(Time::realtimeSinceStartup(), 1.5f);
    auto expected = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::milliseconds(1500);
    EXPECT_EQ(Time::UtcNow(), expected);
    EXPECT_THROW(Time::SetFixedDeltaTime(0.0f), std::invalid_argument);

    Application::SetCommandLine({"game", "-doruvida", "-zone", "cz", "-ch"});
    EXPECT_TRUE(Application::HasArg("-doruvida"));
    // Arguments match as whole words, so a prefix of a given switch is not found.
    EXPECT_FALSE(Application::HasArg("-doru"));
    EXPECT_EQ(Application::ArgValue("-zone"), "cz");
    EXPECT_EQ(Application::ArgValue("-ch"), std::nullopt);  // last: no value
    EXPECT_FALSE(Application::quitRequested());
    struct Quitter : Component {
        void OnApplicationQuit() override { g_events.push_back("quit"); }
    };
    SceneObject::Create("q").AddComponent<Quitter>();
    // The quit is asked before Run starts, so Run has nothing to do but return the status 3.
    // OnApplicationQuit must still have been called, and once.
    Application::Quit(3);
    EXPECT_TRUE(Application::quitRequested());
    EXPECT_EQ(FrameLoop::Run(), 3);  // returns at once, no frame run
    EXPECT_EQ(Take(), (Events{"quit"}));
}

TEST_F(EngineTest, ParentingKeepsWorldPoseOrLocalValues) {
    SceneObject& parent = SceneObject::Create("parent");
    parent.transform().SetPosition({5, 0, 0});
    parent.transform().SetRotation(Quaternion::Euler(0, 90, 0));
    SceneObject& child = SceneObject::Create("child");
    child.transform().SetPosition({0, 0, 1});
    // By default the world pose is kept: the child stays at (0,0,1), unrotated, though its parent
    // is moved and turned, so its local values must change instead.
    child.transform().SetParent(&parent.transform());
    EXPECT_TRUE(child.transform().position() == Vector3(0, 0, 1));
    EXPECT_TRUE(child.transform().rotation() == Quaternion::identity);
    SceneObject& other = SceneObject::Create("other");
    other.transform().SetLocalPosition({0, 0, 1});
    // With false the local values are kept. (0,0,1) turned 90 degrees around up becomes (1,0,0),
    // and the parent's (5,0,0) makes it (6,0,0).
    other.transform().SetParent(&parent.transform(), false);
    EXPECT_TRUE(other.transform().position() == Vector3(6, 0, 0));
    EXPECT_EQ(parent.transform().childCount(), 2);
    EXPECT_EQ(other.transform().GetSiblingIndex(), 1);
    // Putting a parent under its own child would close a loop in the hierarchy, so it is refused.
    EXPECT_THROW(parent.transform().SetParent(&child.transform()), std::invalid_argument);
    EXPECT_THROW(parent.transform().GetChild(2), std::out_of_range);

    // A parent's deactivation reaches the components under it.
    Probe& p = other.AddComponent<Probe>();
    p.label = "o";
    Take();
    // other stays active by its own flag and is inactive through its parent, and its Probe is told
    // of both changes at once, without a frame.
    parent.SetActive(false);
    EXPECT_FALSE(other.activeInHierarchy());
    EXPECT_TRUE(other.activeSelf());
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Events{"OnDisable o", "OnEnable o"}));
}

// Creates an object and a Probe of the same name. Going through the JSON constructor gives the
// Probe its label in time for Awake, so its first events can be told apart. The scene owns both;
// the reference ends with the object.
Probe& MakeProbe(const std::string& label) {
    return SceneObject::Create(label).AddComponent<Probe>(nlohmann::json{{"label", label}});
}

std::vector<Transform*> g_moved;

TEST_F(EngineTest, ASetterGivenTheValueItHoldsTellsNoMoveListener) {
    SceneObject& parent = SceneObject::Create("parent");
    parent.transform().SetPosition({3, 0, 1});
    parent.transform().SetRotation(Quaternion::Euler(0, 30, 0));
    SceneObject& o = SceneObject::Create("o", &parent.transform());
    Transform& t = o.transform();
    t.SetLocalPosition({1, 2, 3});
    t.SetLocalRotation(Quaternion::Euler(10, 20, 30));
    t.SetLocalScale({2, 2, 2});
    o.SetLayer(4);
    // Installed after the poses are set up, so the setup itself is not recorded.
    Transform::SetMoveListener([](Transform& moved) { g_moved.push_back(&moved); });
    struct Case {
        const char* what;
        std::function<void()> same, changed;
    };
    // The cases run in order on one object, and each changed value differs from what the earlier
    // cases left. The parent case comes last because it takes the object out from under its
    // parent. A new layer is reported to the same listener as a move.
    const Case cases[] = {
        {"local position", [&] { t.SetLocalPosition(t.localPosition()); }, [&] { t.SetLocalPosition({1, 2, 4}); }},
        {"world position", [&] { t.SetPosition(t.position()); },
         [&] { t.SetPosition({9, 9, 9}); }},
        {"local rotation", [&] { t.SetLocalRotation(t.localRotation()); },
         [&] { t.SetLocalRotation(Quaternion::Euler(0, 45, 0)); }},
        {"world rotation", [&] { t.SetRotation(t.rotation()); },
         [&] { t.SetRotation(Quaternion::Euler(0, 90, 0)); }},
        {"scale", [&] { t.SetLocalScale(t.localScale()); }, [&] { t.SetLocalScale({1, 1, 1}); }},
        {"layer", [&] { o.SetLayer(o.layer()); }, [&] { o.SetLayer(5); }},
        {"parent", [&] { t.SetParent(&parent.transform()); }, [&] { t.SetParent(nullptr); }},
    };
    for (const Case& c : cases) {
        parent.transform().SetRotation(Quaternion::identity);  // keeps the world rotation case exact
        Transform::NextMoveEpoch();
        // Cleared after the parent's rotation was reset, since that reset may itself report moves.
        g_moved.clear();
        c.same();
        EXPECT_TRUE(g_moved.empty()) << c.what;
        c.changed();
        EXPECT_EQ(g_moved, std::vector<Transform*>{&t}) << c.what;
    }
    // Bit for bit: minus zero is another value.
    t.SetLocalPosition({0, 0, 0});
    Transform::NextMoveEpoch();
    g_moved.clear();
    // 0.0f == -0.0f is true, so a setter comparing with == would take this for no change and stay
    // silent.
    t.SetLocalPosition({-0.0f, 0, 0});
    EXPECT_EQ(g_moved.size(), 1u);
    Transform::SetMoveListener(nullptr);
}

TEST_F(EngineTest, TimersSurviveReusedPlacesAndCallsThatMakeMany) {
    Probe& p = MakeProbe("p");
    p.logUpdates = false;
    std::vector<std::string> fired;
    // A cancelled call's place is reused at once: its old due time must not fire the new one.
    p.After(1.0f, [&] { fired.push_back("cancelled"); }, "x");
    p.Cancel("x");
    p.After(2.0f, [&] { fired.push_back("late"); }, "y");
    FrameLoop::Step(1.0);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(p.IsInvoking("y"));
    EXPECT_FALSE(p.IsInvoking("x"));
    FrameLoop::Step(1.0);
    EXPECT_EQ(fired, std::vector<std::string>{"late"});
    // A repeating call that makes hundreds of others still reads its own state after them.
    std::string tag = "repeat";
    int made = 0;
    // tag is captured by copy and so lives inside the stored callable. Reading it after 300 new
    // timers were made would go wrong if their creation moved or freed the call that is running.
    p.Repeat(0.5f, 0.5f, [&, tag] {
        for (int i = 0; i < 300; ++i) p.After(10.0f, [&made] { ++made; });
        fired.push_back(tag);
    }, "r");
    FrameLoop::StepFrames(2, 0.5);
    EXPECT_EQ(fired, (std::vector<std::string>{"late", "repeat", "repeat"}));
    p.Cancel("r");
    // The repeat ran at 2.5 and 3.0, so its calls are due at 12.5 and 13.0. One step to 23.0
    // covers both batches: 2 * 300 = 600.
    FrameLoop::Step(20.0);
    EXPECT_EQ(made, 600);
    EXPECT_FALSE(p.IsInvoking());
}

TEST_F(EngineTest, SleepingComponentsSkipThePhasesUntilWokenInCreationOrder) {
    Probe& a = MakeProbe("a");
    Probe& b = MakeProbe("b");
    Probe& c = MakeProbe("c");
    int fired = 0;
    // Due at 0.05, 0.15 and 0.25, one for each of the first three steps, which gives the 3 checked
    // below although b sleeps through the third.
    b.Repeat(0.05f, 0.1f, [&] { ++fired; });
    FrameLoop::Step(0.1);
    Take();
    // Asleep from inside its own Update: the frame goes on with the others.
    b.onUpdate = [](Probe& self) { self.Sleep(); };
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update b", "Update c"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update c"}));
    EXPECT_TRUE(b.sleeping());
    EXPECT_EQ(fired, 3);  // its timers go on
    EXPECT_TRUE(b.enabled());
    // Woken by another in the middle of a frame: from the next phase on, in its old place.
    b.onUpdate = nullptr;
    // c comes after b in the Update order, so b's turn is already over when it is woken. It misses
    // this frame and is back between a and c in the next.
    c.onUpdate = [&b](Probe&) { b.Wake(); };
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update c"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update b", "Update c"}));
    // Asleep and woken again before the frame: listed once.
    c.onUpdate = nullptr;
    a.Sleep();
    a.Wake();
    a.Sleep();
    a.Wake();
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "Update b", "Update c"}));
    // One destroyed while asleep, or woken after its destruction was asked, is never called.
    b.Sleep();
    Scene::Destroy(b);
    Scene::Destroy(c);
    // Sleeping and waking puts c back among the components to be called, so its pending
    // destruction has to be respected there too.
    c.Sleep();
    c.Wake();
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a", "OnDisable b", "OnDestroy b", "OnDisable c", "OnDestroy c"}));
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Update a"}));
}

TEST_F(EngineTest, StartRunsOnceOnTheFirstFrameAfterItsFirstEnable) {
    Probe& a = MakeProbe("a");
    // Disabled before any frame has run, so Start is still owed to it and must come with a later
    // enable.
    a.SetEnabled(false);
    Probe& b = MakeProbe("b");
    (void)b;
    // Made during a Start: started in the same frame, before any Update.
    struct Spawner : Component {
        void Start() override {
            g_events.push_back("Start spawner");
            // Awake and OnEnable of the new Probe run inside this Start, while its own Start waits
            // until this one returns.
            MakeProbe("late");
        }
    };
    SceneObject::Create("spawner").AddComponent<Spawner>();
    Take();
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"Start b", "Start spawner", "Awake late", "OnEnable late", "Start late", "Update b",
                              "Update late"}));
    // Enabled, disabled and enabled again before a frame: one Start.
    a.SetEnabled(true);
    a.SetEnabled(false);
    a.SetEnabled(true);
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"OnEnable a", "OnDisable a", "OnEnable a", "Start a", "Update a", "Update b",
                              "Update late"}));
    // Start was already delivered, so enabling it again brings OnEnable and no second Start.
    a.SetEnabled(false);
    a.SetEnabled(true);
    FrameLoop::Step(0.1);
    EXPECT_EQ(Take(), (Events{"OnDisable a", "OnEnable a", "Update a", "Update b", "Update late"}));
}

TEST_F(EngineTest, TimersFireByDueTimeThenCreationAndMayCancelEachOther) {
    Probe& p = MakeProbe("p");
    Probe& q = MakeProbe("q");
    p.logUpdates = q.logUpdates = false;
    std::vector<std::string> fired;
    p.After(1.0f, [&] {
        fired.push_back("a");
        // c is due at the same time as this call but was made later, so it has not fired yet and
        // must still be stoppable.
        q.Cancel("c");
        // Due at once, yet made while the timers are being run, so it waits for the next frame.
        p.After(0.0f, [&] { fired.push_back("made by a"); });
    });
    q.After(0.5f, [&] { fired.push_back("b"); });
    q.After(1.0f, [&] { fired.push_back("c"); }, "c");
    q.After(1.0f, [&] { fired.push_back("d"); });
    p.Repeat(0.25f, 0.25f, [&] {
        fired.push_back("r");
        // The later calls of this repeat, from 0.5 on, also fall within the one-second step.
        // Cancelling here must stop them, which leaves a single "r" in the list.
        p.Cancel("r");  // from inside its own call
    }, "r");
    FrameLoop::Step(1.0);  // all due at once: by due time, then in the order they were made
    EXPECT_EQ(fired, (std::vector<std::string>{"r", "b", "a", "d"}));
    EXPECT_FALSE(p.IsInvoking("r"));
    EXPECT_TRUE(p.IsInvoking());  // the one made by a, due next frame
    EXPECT_FALSE(q.IsInvoking());  // fired or cancelled
    FrameLoop::Step(0.1);
    EXPECT_EQ(fired.back(), "made by a");
    EXPECT_FALSE(p.IsInvoking());

    // A component destroyed from inside its own repeating call: no call after it.
    int calls = 0;
    Probe& doomed = MakeProbe("doomed");
    doomed.Repeat(0.1f, 0.1f, [&] {
        ++calls;
        // Destroys the owner of the running call at once. The engine must not touch the component
        // or schedule the repeat again when the call returns.
        Scene::DestroyImmediate(doomed.sceneObject());
    });
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(calls, 1);
    // Thousands cancelled before they were due leave nothing due behind.
    for (int i = 0; i < 5000; ++i) p.After(100.0f, [&] { fired.push_back("never"); }, "many");
    p.Cancel("many");
    // Moves past the 100 seconds at which the cancelled calls were due; the last entry must still
    // be the old one.
    FrameLoop::Step(200.0);
    EXPECT_EQ(fired.back(), "made by a");
}

TEST_F(EngineTest, TagsAreFoundByNumberAndFollowRetagsAndDestroys) {
    SceneObject& a = SceneObject::Create("a");
    SceneObject& b = SceneObject::Create("b");
    SceneObject& c = SceneObject::Create("c");
    a.SetTag("Enemy");
    c.SetTag("Friend");
    b.SetTag("Enemy");
    const Tag friendTag("Friend");
    EXPECT_EQ(Scene::FindAllWithTag("Enemy"), (std::vector<SceneObject*>{&a, &b}));
    // b was tagged after c but created before it, so the list with b first shows that creation
    // order counts, not the order of tagging.
    b.SetTag(friendTag);
    EXPECT_EQ(Scene::FindAllWithTag(friendTag), (std::vector<SceneObject*>{&b, &c}));  // creation order
    EXPECT_EQ(b.tag(), "Friend");
    EXPECT_TRUE(b.CompareTag(friendTag));
    EXPECT_TRUE(b.CompareTag("Friend"));
    EXPECT_FALSE(b.CompareTag("Enemy"));
    // A name nobody used matches nothing and is not kept.
    EXPECT_FALSE(b.CompareTag("NeverUsed"));
    EXPECT_EQ(Scene::FindWithTag("NeverUsed"), nullptr);
    // The three objects have other tags, so nothing matches until a new object arrives with this
    // default tag.
    EXPECT_EQ(Scene::FindWithTag("Untagged"), nullptr);
    SceneObject& plain = SceneObject::Create("plain");
    EXPECT_EQ(Scene::FindWithTag("Untagged"), &plain);
    // Inactive, asked to go, gone.
    a.SetActive(false);
    EXPECT_EQ(Scene::FindWithTag("Enemy"), nullptr);
    a.SetActive(true);
    // A requested destroy hides the object from tag searches at once, before the end of the frame.
    Scene::Destroy(a);
    EXPECT_EQ(Scene::FindWithTag("Enemy"), nullptr);
    FrameLoop::Step(0.1);
    EXPECT_TRUE(Scene::FindAllWithTag("Enemy").empty());
    SceneObject& copy = Scene::Instantiate(c);
    EXPECT_EQ(Scene::FindAllWithTag(friendTag), (std::vector<SceneObject*>{&b, &c, &copy}));
    // The Tag made before the reset must still match the same name given to an object afterwards.
    Engine::ResetForTests();
    EXPECT_TRUE(Scene::FindAllWithTag(friendTag).empty());
    SceneObject& again = SceneObject::Create("again");
    again.SetTag("Friend");
    EXPECT_EQ(Scene::FindWithTag(friendTag), &again);  // a constant outlives the reset
}

TEST_F(EngineTest, ComponentSearchesSeeAddsActivationAndDestroys) {
    struct Marker : Component {};
    Probe& a = MakeProbe("a");
    EXPECT_EQ(Scene::FindComponents<Probe>(), (std::vector<Probe*>{&a}));
    EXPECT_EQ(Scene::FindComponent<Marker>(), nullptr);
    Marker& m = a.sceneObject().AddComponent<Marker>();
    Probe& b = MakeProbe("b");
    EXPECT_EQ(Scene::FindComponent<Marker>(), &m);
    EXPECT_EQ(Scene::FindComponents<Probe>(), (std::vector<Probe*>{&a, &b}));
    // A search by a base class finds derived ones as well: two Probes and the Marker.
    EXPECT_EQ(Scene::FindComponents<Component>().size(), 3u);
    a.sceneObject().SetActive(false);
    EXPECT_EQ(Scene::FindComponent<Probe>(), &b);
    // true includes inactive objects, so a is found again, ahead of b in creation order.
    EXPECT_EQ(Scene::FindComponent<Probe>(true), &a);
    a.sceneObject().SetActive(true);
    // This destroys the Probe, not its object, so the Marker beside it is still there in the last
    // check.
    Scene::Destroy(a);
    EXPECT_EQ(Scene::FindComponent<Probe>(), &b);  // asked to go: no longer found
    FrameLoop::Step(0.1);
    EXPECT_EQ(Scene::FindComponents<Probe>(true), (std::vector<Probe*>{&b}));
    Scene::DestroyImmediate(b.sceneObject());
    EXPECT_TRUE(Scene::FindComponents<Probe>(true).empty());
    EXPECT_EQ(Scene::FindComponent<Marker>(true), &m);
}

TEST_F(EngineTest, CachedComponentFollowsAddsAndDestroysOfItsObject) {
    struct Marker : Component {};
    Probe& a = MakeProbe("a");
    CachedComponent<Marker> cache;
    // "None" is remembered like a found component, so the add that follows must make the cache
    // look again.
    EXPECT_EQ(cache.Get(a), nullptr);
    Marker& first = a.sceneObject().AddComponent<Marker>();
    EXPECT_EQ(cache.Get(a), &first);
    Marker& second = a.sceneObject().AddComponent<Marker>();
    EXPECT_EQ(cache.Get(a), &first);  // the first one, as GetComponent finds it
    // Another object's change is no change here.
    Probe& b = MakeProbe("b");
    Marker& other = b.sceneObject().AddComponent<Marker>();
    EXPECT_EQ(cache.Get(a), &first);
    // A copy held by another object looks up its own.
    CachedComponent<Marker> copied = cache;
    EXPECT_EQ(copied.Get(b), &other);
    Component::Destroy(first);
    EXPECT_EQ(cache.Get(a), &first);  // pending destruction: still found until frame end
    FrameLoop::Step(0.1);
    EXPECT_EQ(cache.Get(a), &second);
    Scene::DestroyImmediate(b.sceneObject());
    // The cache compares layout numbers and does not remember which object it was asked about.
    // Asking it about c after a is gone gives the right answer as long as c's number differs from
    // the one it stored.
    Scene::DestroyImmediate(a.sceneObject());
    Probe& c = MakeProbe("c");
    EXPECT_EQ(cache.Get(c), nullptr);
    EXPECT_EQ(copied.Get(c), nullptr);
}

TEST_F(EngineTest, GetComponentAnswersFollowTheObjectsOwnList) {
    struct Marker : Component {};
    struct Special : Marker {};
    // Each question is asked again after the component list changes, so an answer remembered from
    // before would fail here. A Special is also a Marker, and the one added first wins until it is
    // destroyed.
    Probe& a = MakeProbe("a");
    SceneObject& o = a.sceneObject();
    EXPECT_EQ(o.GetComponent<Marker>(), nullptr);  // "none" is an answer too
    Special& special = o.AddComponent<Special>();
    EXPECT_EQ(o.GetComponent<Marker>(), &special);
    EXPECT_EQ(o.GetComponent<const Special>(), &special);
    EXPECT_EQ(o.GetComponent<Probe>(), &a);
    Marker& plain = o.AddComponent<Marker>();
    EXPECT_EQ(o.GetComponent<Marker>(), &special);  // still the first added
    Scene::DestroyImmediate(special);
    EXPECT_EQ(o.GetComponent<Marker>(), &plain);
    EXPECT_EQ(o.GetComponent<Special>(), nullptr);
}

TEST_F(EngineTest, HandlesTellAReusedPlaceFromTheThingTheyWereMadeFrom) {
    Probe& a = MakeProbe("a");
    Handle<Probe> toA(a);
    Handle<SceneObject> toObject(&a.sceneObject());
    EXPECT_EQ(toA.Get(), &a);
    EXPECT_EQ(toObject.Get(), &a.sceneObject());
    Scene::DestroyImmediate(a.sceneObject());
    EXPECT_EQ(toA.Get(), nullptr);
    EXPECT_EQ(toObject.Get(), nullptr);
    // The freed places are taken by new ones; the old handles still see nothing.
    Probe& b = MakeProbe("b");
    EXPECT_EQ(toA.Get(), nullptr);
    EXPECT_EQ(toObject.Get(), nullptr);
    EXPECT_EQ(Handle<Probe>(b).Get(), &b);
    Handle<Probe> toB(b);
    // The reset destroys b without callbacks, and its handle must still turn empty.
    Engine::ResetForTests();
    EXPECT_EQ(toB.Get(), nullptr);
    EXPECT_EQ(Handle<Probe>().Get(), nullptr);
}

// The list version of the cache has to follow both kinds of change: growing from empty to two
// entries in the order added, then shrinking to one when the first is destroyed at once, with no
// frame in between.
TEST_F(EngineTest, CachedComponentsListFollowsItsObject) {
    struct Marker : Component {};
    Probe& a = MakeProbe("a");
    CachedComponents<Marker> cache;
    EXPECT_TRUE(cache.Get(a).empty());
    Marker& first = a.sceneObject().AddComponent<Marker>();
    Marker& second = a.sceneObject().AddComponent<Marker>();
    EXPECT_EQ(cache.Get(a), (std::vector<Marker*>{&first, &second}));
    Scene::DestroyImmediate(first);
    EXPECT_EQ(cache.Get(a), (std::vector<Marker*>{&second}));
}

}  // namespace
