#pragma once
// The far side of a server benchmark: a forked child that holds `count` plain client
// connections to the server under test and drains them until it is killed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <unistd.h>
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

// Forks the clients' child, runs server frames until `count` players have joined (at most
// 120 s) and lets their spawns settle. Returns the child's pid.
template <class Joined> pid_t ForkBenchClientsAndWait(uint16_t port, int count, Joined joined) {
    pid_t child = fork();
    if (child == 0) RunBenchClients(port, count);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until && joined() < count) {
        FrameLoop::Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 50; ++i) FrameLoop::Step(0.02);  // spawns settle
    return child;
}
