// 5,000 monsters running their behaviour beside 200 players on one map server:
// the cost of one fixed time step, and its share of the 0.02 s step.
#include <benchmark/benchmark.h>

#include <chrono>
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

static void BM_MonstersFixedStep(benchmark::State& state) {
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

    const int players = 200, monsters = 5000;
    std::vector<Player*> ps;
    for (int i = 0; i < players; ++i) {
        SceneObject& o = SceneObject::Create("P" + std::to_string(i));
        o.transform().SetPosition({static_cast<float>(i % 20) * 10.0f, 0, static_cast<float>(i / 20) * 10.0f});
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        auto& own = o.AddComponent<OnlyOwnerSync>();
        for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        for (int s = 0; s < 25; ++s) p.equipment.Add(ItemSlot());
        p.OnStartServer();
        ps.push_back(&p);
    }
    const char* ids[] = {"1001", "1002", "1003", "1004"};
    for (int i = 0; i < monsters; ++i) {
        SceneObject& o = SceneObject::Create("M" + std::to_string(i));
        o.transform().SetPosition({static_cast<float>(i % 100) * 2.0f, 0, static_cast<float>(i / 100) * 2.0f});
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& m = o.AddComponent<MonsterBehaviour>();
        m.MonsterID = ids[i % 4];
        m.skillTemplates.push_back(&ScriptableSkill::Get(std::string("monster_attack")));
        m.OnStartServer();
        if (i % 10 == 0) m.OnAggro(*ps[static_cast<size_t>(i / 10) % ps.size()]);
    }
    FrameLoop::StepFrames(5, 0.02);

    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(0.02);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / 0.02;
    Engine::ResetForTests();
    NetSide::serverActive = false;
}
BENCHMARK(BM_MonstersFixedStep)->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();
