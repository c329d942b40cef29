#pragma once
// The far side of a server benchmark: a forked child that holds `count` plain client
// connections to the server under test and drains them until it is killed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "net/network_client.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"

[[noreturn]] inline void RunBenchClients(uint16_t port, int count) {
    Engine::ResetForTests();
    Log::SetSink([](LogLevel, const std::string&) {});
    std::vector<std::unique_ptr<NetworkClient>> clients;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<NetworkClient>();
        NetworkClient* raw = c.get();
        c->OnConnected = [raw] { raw->Ready(); };
        c->AttachToFrameLoop();
        c->Connect("127.0.0.1", port);
        clients.push_back(std::move(c));
    }
    for (;;) {
        FrameLoop::Step(0.02);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
