#pragma once
// Test helpers: a Halvex server and clients on 127.0.0.1 driven frame by frame on the manual
// clock; real sockets need real time to move, so the pump also sleeps a little.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/engine.h"

namespace halvex_test {

inline void ResetEngine() {
    Engine::ResetForTests();
    Halvex::HalvexModule::ClearInstancesForTests();
    Halvex::RegisterHalvexComponents();
}

// Runs frames of `step` game seconds until the condition holds (false after ~5 s of real time).
inline bool Pump(const std::function<bool()>& done, double step = 0.01) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        FrameLoop::Step(step);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

// Lets queued bytes arrive without waiting for anything in particular.
inline void Settle(int frames = 30) {
    for (int i = 0; i < frames; ++i) {
        FrameLoop::Step(0.001);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
}

// A server object with its transport on a free port, started.
inline Halvex::HalvexServer& MakeServer(const std::string& name = "server") {
    SceneObject& o = SceneObject::Create(name);
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    t.port = 0;
    t.address = "127.0.0.1";
    auto& s = o.AddComponent<Halvex::HalvexServer>(nlohmann::json{{"DontDestroy", false}});
    return s;
}

inline Halvex::HalvexClient& MakeClient(std::uint16_t port, const std::string& name = "client") {
    SceneObject& o = SceneObject::Create(name);
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    t.port = port;
    auto& c = o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}});
    c.networkAddress = "127.0.0.1";
    return c;
}

inline std::uint16_t PortOf(Halvex::HalvexServer& s) { return s.GetTransport()->port; }

// A running chat server with the given key, on the manual clock.
class ChatServerFixture : public ::testing::Test {
protected:
    explicit ChatServerFixture(std::string key) : key_(std::move(key)) {}
    void SetUp() override {
        ResetEngine();
        Time::UseManualClock();
        Halvex::HalvexServer& s = MakeServer("chat");
        s.sceneObject().AddComponent<Halvex::ModuleManager>();
        chat = &s.sceneObject().AddComponent<Halvex::ChatServer>();
        chat->chatKey = key_;
        server = &s;
        FrameLoop::Step(0.01);
        FrameLoop::Step(0.01);
        ASSERT_TRUE(server->isConnected());
    }
    void TearDown() override { Engine::ResetForTests(); }

    Halvex::HalvexServer* server = nullptr;
    Halvex::ChatServer* chat = nullptr;

private:
    std::string key_;
};

}  // namespace halvex_test
