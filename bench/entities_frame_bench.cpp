// One server frame of 1,000 players and 2,000 monsters carrying buffs, with
// their recovery timers, as a share of the fixed time step.
#include <benchmark/benchmark.h>

#include <chrono>

#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"

namespace {

// Builds a Player or a Monster with the same network components; only players get PlayerScripts.
// The maxima are set before OnStartServer, so the server start already sees 5000 and not the
// defaults.
template <class T> T& Spawn(const std::string& name, bool player) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    own.intt = 100;
    auto& e = o.AddComponent<T>();
    if (player) o.AddComponent<PlayerScripts>();
    e.healthMax = 5000;
    e.manaMax = 5000;
    e.OnStartServer();
    return e;
}

void BM_ServerFrame(benchmark::State& state) {
    Engine::ResetForTests();
    NetSide::serverActive = true;
    // The cast to a reference throws std::bad_cast if the skill is not a buff, so a wrong skill
    // ends the run instead of giving a false figure.
    const auto& speed = dynamic_cast<const BuffSkill&>(ScriptableSkill::Get(std::string("buff_speed")));
    const auto& poison = dynamic_cast<const BuffSkill&>(ScriptableSkill::Get(std::string("rogue_poison")));
    // Holds plain pointers to 3,000 entities that the scene owns; they are valid until the reset
    // at the end.
    std::vector<Entity*> all;
    for (int i = 0; i < 1000; ++i) all.push_back(&Spawn<Player>("player" + std::to_string(i), true));
    for (int i = 0; i < 2000; ++i) all.push_back(&Spawn<Monster>("monster" + std::to_string(i), false));
    FrameLoop::Step(0.02);
    for (Entity* e : all) {
        // Half of the 5000 maximum leaves room for recovery to add health and for the poison to
        // take it.
        e->SetHealth(2500);
        // The end lies 1e6 seconds ahead, or 50 million frames of 0.02 s, so no buff runs out
        // while frames are measured.
        e->buffs.Add(Buff(speed, 1, "", Time::time() + 1e6));
        e->buffs.Add(Buff(poison, 1, "", Time::time() + 1e6));
    }
    const double step = Time::fixedDeltaTime();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The same step drives the clock and divides the result below, so the share stays right if
        // the fixed step changes.
        FrameLoop::Step(step);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / step;
    NetSide::serverActive = false;
    Engine::ResetForTests();
}
BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
