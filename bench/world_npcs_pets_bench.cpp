// 200 fighting NPCs, 50 guard towers and 500 pets among 500 players on one map server: the cost
// of one fixed time step, and its share of the 0.02 s step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "world/npcs/npc_behaviour.h"
#include "world/pets/pet_behaviour.h"

// Builds players, then the range hook, then NPCs, towers and pets, because each later group refers
// to the players by index. Only FrameLoop::Step is timed.
static void BM_NpcsTowersPetsFixedStep(benchmark::State& state) {
    Engine::ResetForTests();
    Random::ResetForTests();
    NetSide::serverActive = true;
    NetSide::sceneName = "rizador";
    LogCapture quiet;
    SkillProperty attack;
    attack.EkCarpan = 100;
    EntitySettings::Current().SkillsTable["monster_attack"] = attack;

    const int players = 500, fighters = 200, towers = 50;
    std::vector<Player*> ps;
    // Rows of 25: index 30 at spacing 8 lands in column 5 of row 1, at x 40 and z 8.
    auto grid = [](int i, float spacing) {
        return Vector3{static_cast<float>(i % 25) * spacing, 0, static_cast<float>(i / 25) * spacing};
    };
    for (int i = 0; i < players; ++i) {
        SceneObject& o = SceneObject::Create("P" + std::to_string(i));
        o.transform().SetPosition(grid(i, 8.0f));
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        auto& own = o.AddComponent<OnlyOwnerSync>();
        for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        for (int s = 0; s < 25; ++s) p.equipment.Add(ItemSlot());
        // Even indices get nation 1 and odd ones nation 2. The choice of targets for the NPCs
        // below depends on this pattern.
        p.nation = static_cast<uint8_t>(1 + i % 2);
        p.healthMax = 1000000000;
        p.OnStartServer();
        ps.push_back(&p);
    }
    // The towers' range query: the players within the sphere, by a plain scan.
    EntityHooks::Current().OverlapSphere = [&ps](Vector3 c, float r, const std::string&) {
        // The list is read through a reference, so the scan sees the players as they are at the
        // call. A player exactly at distance r counts as inside, and the string argument is
        // ignored.
        std::vector<Entity*> out;
        for (Player* p : ps)
            if (Vector3::Distance(p->position(), c) <= r) out.push_back(p);
        return out;
    };
    // The settings go in as the component is made, so they are in place when OnStartServer runs.
    auto npc = [](const std::string& name, Vector3 at, const nlohmann::json& j) -> NpcBehaviour& {
        SceneObject& o = SceneObject::Create(name);
        o.transform().SetPosition(at);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& n = o.AddComponent<NpcBehaviour>(j);
        n.OnStartServer();
        return n;
    };
    for (int i = 0; i < fighters; ++i) {
        NpcBehaviour& n = npc("Warder" + std::to_string(i), grid(i, 9.0f),
                              {{"IsInWar", true}, {"nation", 1 + i % 2}, {"healthMax", 1000000000}, {"damage", 10},
                               {"skills", {"monster_attack"}}});
        // Picks a player of the other nation: NPC 0 (nation 1) gets player 1 (nation 2), NPC 1
        // (nation 2) gets player 2 (nation 1), NPC 2 gets player 5. The last, NPC 199, gets 398,
        // so no two share a target and the modulo never wraps.
        n.OnAggro(*ps[static_cast<size_t>(i * 2 + 1 - i % 2) % ps.size()]);
    }
    // Tower i starts on the spot of player i * 10, the last one on that of player 490. At spacing
    // 8, a range of 15 takes in the neighbours 8 and about 11.3 away but not those at 16.
    for (int i = 0; i < towers; ++i)
        npc("Tower" + std::to_string(i), grid(i * 10, 8.0f), {{"isGuardTower", true}, {"GuardRange", 15}, {"nation", 1 + i % 2}});
    for (int i = 0; i < players; ++i) {
        SceneObject& o = SceneObject::Create("Pet" + std::to_string(i));
        o.transform().SetPosition(ps[static_cast<size_t>(i)]->position() + Vector3{1, 0, 0});
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& pet = o.AddComponent<PetBehaviour>(nlohmann::json{{"healthMax", 1000000}, {"skills", {"monster_attack"}}});
        // The owner is assigned before OnStartServer, so the pet already has one when it starts.
        pet.SetOwner(*ps[static_cast<size_t>(i)]);
        pet.OnStartServer();
    }
    // Five untimed steps let the work of the first frames pass before measuring.
    FrameLoop::StepFrames(5, 0.02);

    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(0.02);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Mean seconds per step over the 0.02 s available: a mean of 5 ms gives 0.25, and above 1 the
    // server could not keep up.
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / 0.02;
    Engine::ResetForTests();
    NetSide::serverActive = false;
}
BENCHMARK(BM_NpcsTowersPetsFixedStep)->Unit(benchmark::kMillisecond)->Iterations(50);

BENCHMARK_MAIN();
