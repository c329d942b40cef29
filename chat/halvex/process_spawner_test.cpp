/*
 * Checks the spawner against real short-lived processes and the idler against hooks that count
 * stops, both on a manual clock that FrameLoop::Step moves forward. The spawner tests share a
 * fixture that runs /bin/true, call InternalStartNewProcess directly without a server or client,
 * and judge the result from the slots and the captured log. The idler test sets up a fresh engine
 * for every case.
 */
#include <gtest/gtest.h>

#include <thread>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_test_support.h"
#include "chat/halvex/process_spawner.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

class Spawner : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        Time::UseManualClock();
        Application::SetCommandLine(std::vector<std::string>{"halvex", "-spawner", "-dataPath", "some dir"});
        spawner = &SceneObject::Create("spawner").AddComponent<ProcessSpawner>();
        spawner->ProcessPath = "/bin";
        spawner->ProcessName = "true";
    }
    void TearDown() override {
        Engine::ResetForTests();
        GameNetworkHooks::Get() = {};
    }
    bool Spawn(const std::string& scene = "rizador", const std::string& id = "") {
        RequestSpawnStartMsg m;
        m.SceneName = scene;
        m.UniqueID = id;
        // A generated UniqueID ends up in the local message, so the tests read it from the slot
        // instead.
        return spawner->InternalStartNewProcess(m);
    }
    // Waits until every started process has ended (they are /bin/true).
    void WaitAllExited() {
        // Up to 500 sleeps of 5 ms, about 2.5 seconds, per process. Real time is needed because
        // the manual clock does not drive the operating system.
        for (auto& s : spawner->spawnerProcesses)
            if (s.process)
                for (int i = 0; i < 500 && !s.process->HasExited(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ProcessSpawner* spawner = nullptr;
};

TEST_F(Spawner, SlotsGivePortsAndRunOut) {
    LogCapture log;
    // The processes end almost at once, yet all five slots stay taken, because no frame is stepped
    // here and so no health check frees them. That is why the sixth start fails.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Spawn());
    EXPECT_FALSE(Spawn());
    EXPECT_TRUE(log.Contains("[ProcessSpawner] - Maximum Process Count Reached"));
    for (int port : {7777, 7778, 7779, 7780, 7781})
        EXPECT_TRUE(log.Contains("-NetworkPort " + std::to_string(port) + " ")) << port;
    // A map server of the scene on the slot's port with the spawner's data folder, then the four
    // Halvex arguments; the spawner's own "-spawner" stays behind.
    EXPECT_TRUE(log.Contains("[ProcessSpawner]: spawning: /bin/true; args=-doruvida -zone rizador -port 7777 "
                             "-dataPath some dir -NetworkAddress localhost -NetworkPort 7777 -SceneName rizador "
                             "-UniqueID "));
    EXPECT_FALSE(log.Contains("-spawner"));
    EXPECT_TRUE(log.Contains("UniqueID was not provided for spawn. Generating: "));
    EXPECT_EQ(spawner->spawnerProcesses[0].uniqueID.size(), 36u);

    // The port is start + slot * allocated: slot 3 with 2 ports each gives 7777 + 6 = 7783.
    struct Case {
        int start, allocated, slot, port;
    } ports[] = {{7777, 1, 0, 7777}, {7777, 1, 4, 7781}, {7777, 2, 3, 7783}, {9000, 3, 2, 9006}};
    for (auto& c : ports) {
        spawner->StartingNetworkPort = c.start;
        spawner->allocatedPorts = c.allocated;
        EXPECT_EQ(spawner->PortOfSlot(c.slot), c.port);
    }
}

TEST_F(Spawner, RequestsWithUnsafeWordsStartNothing) {
    LogCapture log;
    for (std::string scene : {std::string("; rm -rf x"), std::string("two words"), std::string(""),
                              std::string("a/b"), std::string("$(id)")})
        EXPECT_FALSE(Spawn(scene)) << scene;
    EXPECT_FALSE(Spawn("rizador", "id;reboot"));
    EXPECT_EQ(spawner->GetRunningProcessCount(), 0);
    EXPECT_FALSE(log.Contains("spawning:"));
    EXPECT_TRUE(Spawn("cz.map_2-b", "abc-DEF_1.2"));

    // This name passes the word checks and a slot is free, so the failure comes from starting the
    // program itself.
    spawner->ProcessName = "no-such-program";
    EXPECT_FALSE(Spawn());
    EXPECT_TRUE(log.Contains("[ProcessSpawner] - Process Creation Failed."));
}

TEST_F(Spawner, OneExitedProcessIsFreedPerHealthCheck) {
    spawner->HealthCheckPollRate = 5;
    spawner->Configure();
    EXPECT_TRUE(Spawn("a", "one"));
    EXPECT_TRUE(Spawn("a", "two"));
    WaitAllExited();
    // The first check falls due at 5 seconds and frees one slot; the next step reaches 10.01
    // seconds and frees the other.
    FrameLoop::Step(5.01);
    EXPECT_EQ(spawner->GetRunningProcessCount(), 1);
    FrameLoop::Step(5);
    EXPECT_EQ(spawner->GetRunningProcessCount(), 0);
    EXPECT_EQ(spawner->GetPort(), 0);  // slot 0 (and with it port 7777) is free again
}

TEST(ServerIdlerTest, ShutsDownOnceWhenNobodyCame) {
    struct Case {
        int minutes, players;
        bool quits;
    } cases[] = {{1, 0, true}, {1, 3, false}, {0, 0, false}};
    for (auto& c : cases) {
        ResetEngine();
        Time::UseManualClock();
        // The hooks below capture c and stops by reference, so they are cleared before the loop
        // body ends.
        int stops = 0;
        GameNetworkHooks::Get().playerCount = [&] { return c.players; };
        GameNetworkHooks::Get().stopServer = [&] { ++stops; };
        HalvexClient& client = MakeClient(1);
        auto& idler = client.sceneObject().AddComponent<ServerIdler>();
        idler.MaxMinutesOfIdle = c.minutes;
        ModuleManager& mm = client.sceneObject().AddComponent<ModuleManager>();
        (void)mm;
        FrameLoop::Step(0.01);
        // Brings the clock to 59.01 seconds, short of the one-minute limit; the step of 2 then
        // passes it.
        FrameLoop::Step(59);
        EXPECT_EQ(stops, 0);
        FrameLoop::Step(2);
        EXPECT_EQ(stops, c.quits ? 1 : 0);
        EXPECT_EQ(Application::quitRequested(), c.quits);
        // With the players gone, the case that had 3 of them still must not quit, because its
        // single check has already been made.
        GameNetworkHooks::Get().playerCount = [] { return 0; };
        FrameLoop::Step(120);
        EXPECT_EQ(stops, c.quits ? 1 : 0) << "the check runs once";
        Engine::ResetForTests();
        GameNetworkHooks::Get() = {};
    }
}

}  // namespace
