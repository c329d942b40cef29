// Delta serialization of 1,000 networked objects with one dirty field each, as the server's state pass does it.
#include <benchmark/benchmark.h>

#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"

namespace {

void BM_Delta1000Objects(benchmark::State& state) {
    Engine::ResetForTests();
    std::vector<NetworkIdentity*> ids;
    std::vector<FastSync*> syncs;
    for (int i = 0; i < 1000; ++i) {
        SceneObject& o = SceneObject::Create("o");
        ids.push_back(&o.AddComponent<NetworkIdentity>());
        syncs.push_back(&o.AddComponent<FastSync>());
        o.AddComponent<OnlyOwnerSync>();
        // Every round passes the same time, 1.0, so the interval is zero to keep the component
        // from waiting on a clock that stands still.
        syncs.back()->SetSyncInterval(0);
    }
    NetworkWriter owner, observers;
    int32_t value = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        ++value;
        // The value rises each round, so the field changes every time; these assignments are timed
        // too.
        for (FastSync* s : syncs) s->state = value;
        // Restarted each round, so the counter shows the last round's bytes, not a sum over
        // iterations.
        bytes = 0;
        for (NetworkIdentity* id : ids) {
            owner.Reset();
            observers.Reset();
            double waitingFrom;
            // SerializeDue runs first, as the argument, and its result tells ClearComponents what
            // to clear before the next round.
            id->ClearComponents(id->SerializeDue(1.0, &owner, &observers, nullptr, waitingFrom), 1.0);
            bytes += owner.Position() + observers.Position();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_round"] = static_cast<double>(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * ids.size()));
    Engine::ResetForTests();
}
BENCHMARK(BM_Delta1000Objects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
