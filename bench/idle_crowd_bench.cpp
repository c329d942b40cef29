// The network side of a town crowd: N players standing within a few cells, each with a ready
// connection, and the server's end of frame (interest pass, state, flush of the batches) as a
// share of the fixed step. The sockets and the game's own updates are measured by
// login_burst_bench; this isolates what interest management and state cost per frame.
// A second case lets one player in ten cross a cell border every second; a third has a walker in
// the middle of the square whose state changes every frame, sent to everyone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_server.h"
#include "network_manager/interest_manager_custom.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"

namespace {

struct Crowd {
    NetworkServer server;
    InterestManagerCustom interest{server};
    std::vector<std::unique_ptr<NetworkConnectionToClient>> conns;
    std::vector<Player*> players;

    explicit Crowd(int count) {
        server.StartWithoutTransport();
        server.SetInterestManager(&interest);
        Random::Seed(7);
        for (int i = 0; i < count; ++i) {
            SceneObject& o = SceneObject::Create("p" + std::to_string(i));
            o.AddComponent<NetworkIdentity>();
            auto& p = o.AddComponent<Player>();
            o.AddComponent<PlayerScripts>();
            o.AddComponent<FastSync>();
            o.AddComponent<OnlyOwnerSync>();
            // A town square of 60 x 60 units: a few cells, everyone in everyone's neighbourhood.
            Vector3 at{Random::Range(-30.0f, 30.0f), 0, Random::Range(-30.0f, 30.0f)};
            o.transform().SetPosition(at);
            conns.push_back(std::make_unique<NetworkConnectionToClient>(server, i + 1, TransportLimits{}));
            conns.back()->isReady = true;
            interest.UpdateObserverLocation(*conns.back(), at);
            server.AddPlayerForConnection(*conns.back(), o);
            players.push_back(&p);
        }
        for (int f = 0; f < 60; ++f) {
            FrameLoop::Step(Time::fixedDeltaTime());
            // Full bars: regeneration has nothing to write (its ticks are the game's, not idle).
            for (Player* p : players) {
                p->SetHealth(p->healthMax.Get());
                p->SetMana(p->manaMax);
            }
            Frame();  // every object seen by everyone
        }
    }
    ~Crowd() { server.Shutdown(); }

    void Frame() {
        server.NetworkLateUpdate();
        for (auto& c : conns) c->Flush();
    }
};

enum class Stir { None, CrossBorders, Walker };

void RunCrowd(benchmark::State& state, Stir stir) {
    const bool moving = stir == Stir::CrossBorders;
    Engine::ResetForTests();
    NetSide::serverActive = true;
    const int count = static_cast<int>(state.range(0));
    auto crowd = std::make_unique<Crowd>(count);
    FastSync* walker = nullptr;
    if (stir == Stir::Walker) {
        SceneObject& o = SceneObject::Create("walker");
        o.AddComponent<NetworkIdentity>();
        walker = &o.AddComponent<FastSync>();
        walker->SetSyncInterval(0);
        crowd->server.Spawn(o);
        crowd->Frame();
    }
    const double step = Time::fixedDeltaTime();
    double total = 0;
    std::size_t pairs = 0;
    int frame = 0;
    for (auto _ : state) {
        FrameLoop::Step(step);  // the clock and the frame count; no connection is attached to it
        if (moving && ++frame % 5 == 0) {
            // One in ten players a second steps over a cell border and back.
            for (int i = frame / 5 % 10; i < count; i += 10 * 10) {
                Player* p = crowd->players[static_cast<std::size_t>(i)];
                Vector3 at = p->transform().position();
                at.x = at.x < 40 ? at.x + 40 : at.x - 40;
                p->transform().SetPosition(at);
                crowd->interest.UpdateObserverLocation(*crowd->conns[static_cast<std::size_t>(i)], at);
            }
        }
        if (walker) walker->state = walker->state.Get() + 1;
        auto t0 = std::chrono::steady_clock::now();
        crowd->Frame();
        double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        total += used;
        state.SetIterationTime(used);
    }
    for (Player* p : crowd->players) pairs += p->GetComponent<NetworkIdentity>()->observers().size();
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / step;
    state.counters["observer_pairs"] = static_cast<double>(pairs);
    state.counters["rebuilds_per_frame"] =
        static_cast<double>(crowd->interest.periodicRebuilds()) / static_cast<double>(state.iterations());
    crowd.reset();
    NetSide::serverActive = false;
    Engine::ResetForTests();
}

void BM_IdleCrowdNetworkFrame(benchmark::State& state) { RunCrowd(state, Stir::None); }
BENCHMARK(BM_IdleCrowdNetworkFrame)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RestlessCrowdNetworkFrame(benchmark::State& state) { RunCrowd(state, Stir::CrossBorders); }
BENCHMARK(BM_RestlessCrowdNetworkFrame)->Arg(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CrowdWatchingAWalker(benchmark::State& state) { RunCrowd(state, Stir::Walker); }
BENCHMARK(BM_CrowdWatchingAWalker)->Arg(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
