// 5,000 monsters running their behaviour beside players on one map server: the cost of one
// fixed time step, and its share of the 0.02 s step. BM_MonstersFixedStep: 200 players, one
// monster in ten fighting, the objects made one after another. BM_MonstersFighting: 2,000
// players among the monsters, every monster fighting the player beside it, the objects
// scattered over the heap as on a server that has run for a while.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/mob_manager.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "world/monster_behaviour.h"

namespace {

struct MapShape {
    int players;
    int monsters;
    int aggroEvery;  // one monster in this many starts with a target
    bool scattered;
};

Vector3 MonsterSpot(int i) { return {static_cast<float>(i % 100) * 2.0f, 0, static_cast<float>(i / 100) * 2.0f}; }
// Fighting, each player stands beside a monster and the monsters around it fight it.
Vector3 FighterSpot(int player, const MapShape& shape) { return MonsterSpot(player * shape.monsters / shape.players); }
std::size_t Foe(int monster, const MapShape& shape) {
    if (!shape.scattered) return static_cast<std::size_t>(monster / shape.aggroEvery % shape.players);
    return static_cast<std::size_t>(monster * shape.players / shape.monsters);
}

void RunMap(benchmark::State& state, const MapShape& shape) {
    Engine::ResetForTests();
    Random::ResetForTests();
    NetSide::serverActive = true;
    NetSide::sceneName = "rizador";
    LogCapture quiet;
    SkillProperty attack;
    attack.EkCarpan = 100;
    EntitySettings::Current().SkillsTable["monster_attack"] = attack;

    SceneObject& tables = SceneObject::Create("DropTables");
    tables.SetTag("DropChancesManager");
    auto& mobs = tables.AddComponent<MobManager>();
    tables.AddComponent<DropChancesManager>();
    mobs.jsonList = "Tables/monsters";
    FrameLoop::Step(0.02);

    // Blocks of other sizes between the objects' allocations, held until the end.
    std::vector<std::unique_ptr<char[]>> filler;
    auto scatter = [&] {
        if (shape.scattered) filler.emplace_back(new char[static_cast<std::size_t>(Random::Range(64, 4096))]);
    };
    std::vector<Player*> ps;
    for (int i = 0; i < shape.players; ++i) {
        SceneObject& o = SceneObject::Create("P" + std::to_string(i));
        o.transform().SetPosition(shape.scattered ? FighterSpot(i, shape) + Vector3{0.5f, 0, 0} : Vector3{
            static_cast<float>(i % 20) * 10.0f, 0, static_cast<float>(i / 20) * 10.0f});
        o.AddComponent<NetworkIdentity>();
        scatter();
        o.AddComponent<FastSync>();
        auto& own = o.AddComponent<OnlyOwnerSync>();
        for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
        scatter();
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        for (int s = 0; s < 25; ++s) p.equipment.Add(ItemSlot());
        p.OnStartServer();
        if (shape.scattered) p.healthMax = p._health = 1 << 30;  // fights that last
        ps.push_back(&p);
    }
    const char* ids[] = {"1001", "1002", "1003", "1004"};
    std::vector<MonsterBehaviour*> ms;
    for (int i = 0; i < shape.monsters; ++i) {
        SceneObject& o = SceneObject::Create("M" + std::to_string(i));
        o.transform().SetPosition(MonsterSpot(i));
        o.AddComponent<NetworkIdentity>();
        scatter();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        scatter();
        auto& m = o.AddComponent<MonsterBehaviour>();
        m.MonsterID = ids[i % 4];
        m.skillTemplates.push_back(&ScriptableSkill::Get(std::string("monster_attack")));
        m.OnStartServer();
        if (i % shape.aggroEvery == 0) m.OnAggro(*ps[Foe(i, shape)]);
        ms.push_back(&m);
    }
    FrameLoop::StepFrames(5, 0.02);

    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(0.02);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / 0.02;
    state.counters["monsters_with_target"] =
        static_cast<double>(std::count_if(ms.begin(), ms.end(), [](MonsterBehaviour* m) { return m->target() != nullptr; }));
    Engine::ResetForTests();
    NetSide::serverActive = false;
}

void BM_MonstersFixedStep(benchmark::State& state) { RunMap(state, {200, 5000, 10, false}); }
BENCHMARK(BM_MonstersFixedStep)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_MonstersFighting(benchmark::State& state) { RunMap(state, {2000, 5000, 1, true}); }
BENCHMARK(BM_MonstersFighting)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
