// Quests at scale, with the shipped quest definitions: a client frame with 100 quest NPCs of
// 10 offers each (the NPC markers every 10th frame, the NPC quest list rebuilt every frame) as a
// share of a 60 Hz frame; and 5,000 kills counted for 500 players holding their quests, as a
// share of the server's 0.02 s step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_quest.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/ui/widgets.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/quests/player_quests.h"
#include "world/quests/quest_panels.h"

namespace {

// Makes a player without calling OnStartServer, which is why the link to its OnlyOwnerSync is set
// by hand here. The scene object owns the player, so the returned reference is good only until the
// engine is reset.
Player& MakePlayer(const std::string& name, Vector3 at) {
    SceneObject& o = SceneObject::Create(name);
    o.transform().SetPosition(at);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    p.level = 5;
    p.onlyOwnerSync = &own;
    return p;
}

// Puts a monster with the given MonsterID in the scene. Both benchmarks make 1001 and 1002, the
// same ids that the kills are counted for.
void MakeMonster(const std::string& name, const std::string& id) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    o.AddComponent<OnlyOwnerSync>();
    o.AddComponent<MonsterBehaviour>().MonsterID = id;
}

// Fills ten offers by going round the quest list: with 3 quests the indices run 0, 1, 2, 0 and so
// on, so names can repeat. An empty list gives no offers; that test also keeps the modulo from
// dividing by zero.
std::vector<std::string> Offer() {
    std::vector<std::string> names;
    for (const ScriptableQuest* q : PlayerQuests::AllQuests()) names.push_back(q->name);
    std::vector<std::string> ten;
    for (size_t i = 0; ten.size() < 10 && !names.empty(); ++i) ten.push_back(names[i % names.size()]);
    return ten;
}

}  // namespace

static void BM_QuestClientFrame(benchmark::State& state) {
    Engine::ResetForTests();
    NetSide::clientActive = true;
    LogCapture quiet;
    RegisterUIComponents();
    MakeMonster("Wolf", "1002");
    MakeMonster("Goblin", "1001");
    std::vector<NpcBehaviour*> npcs;
    for (int i = 0; i < 100; ++i) {
        SceneObject& o = SceneObject::Create("Npc" + std::to_string(i));
        o.transform().SetPosition({static_cast<float>(i % 10) * 6.0f, 0, static_cast<float>(i / 10) * 6.0f});
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        npcs.push_back(&o.AddComponent<NpcBehaviour>(nlohmann::json{{"quests", Offer()}}));
    }
    Player& local = MakePlayer("Local", {1, 0, 0});
    PlayerQuests::CmdAcceptQuestWithoutNpc(local, "quest_wolf_hunt");
    local.SetTarget(npcs[0]);
    // The hook captures the local player by reference. It is cleared after the loop, before the
    // engine reset, so that it can't hand out a destroyed player.
    Utils::ClientLocalPlayerHook() = [&local] { return &local; };
    Transform& canvas = Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}}}}).transform();
    UINpcQuests::Create(canvas);
    FrameLoop::StepFrames(3, 1.0 / 60);

    double total = 0;
    int64_t frame = 0, markers = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Frames 0, 10, 20 and so on pay for the markers of all 100 NPCs. Over 100 iterations that
        // is 10 passes, whose cost the mean spreads over all frames.
        if (frame++ % 10 == 0)
            for (NpcBehaviour* n : npcs) markers += PlayerQuests::QuestMarker(local, n->quests);
        FrameLoop::Step(1.0 / 60);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Makes the marker sum count as used, so the optimiser can't drop the calls that produce it.
    benchmark::DoNotOptimize(markers);
    // Mean frame time over 1/60 s: about 1.67 ms gives 0.1.
    state.counters["share_of_60hz_frame"] = total / static_cast<double>(state.iterations()) / (1.0 / 60);
    Utils::ClientLocalPlayerHook() = nullptr;
    Engine::ResetForTests();
    NetSide::clientActive = false;
}
BENCHMARK(BM_QuestClientFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

static void BM_QuestKillsPerStep(benchmark::State& state) {
    Engine::ResetForTests();
    NetSide::serverActive = true;
    LogCapture quiet;
    MakeMonster("Wolf", "1002");
    MakeMonster("Goblin", "1001");
    std::vector<Player*> players;
    for (int i = 0; i < 500; ++i) {
        Player& p = MakePlayer("P" + std::to_string(i), {});
        // Every shipped quest a player can hold (the wolf chain's second step needs the first done).
        for (const ScriptableQuest* q : PlayerQuests::AllQuests()) {
            // The record goes straight into the quest list and not through the accept command, so
            // the conditions for accepting a quest play no part.
            Quest record(*q);
            p.onlyOwnerSync->quests.Add(record);
        }
        players.push_back(&p);
    }
    double total = 0;
    for (auto _ : state) {
        for (Player* p : players)
            for (size_t i = 0; i < p->onlyOwnerSync->quests.size(); ++i) {
                // Takes a copy, zeroes its counter and writes it back with Set. Every iteration
                // thus starts from the same counts, and since this comes before t0 it is not
                // timed.
                Quest q = p->onlyOwnerSync->quests[i];
                q.killed = 0;
                p->onlyOwnerSync->quests.Set(i, q);
            }
        auto t0 = std::chrono::steady_clock::now();
        // Each player gets 10 of the 5,000 kills. As 500 is even, k and the player index are both
        // even or both odd, so player 0 always kills 1001 and player 1 always 1002.
        for (int k = 0; k < 5000; ++k)
            PlayerQuests::IncreaseQuestKillCounterFor(*players[static_cast<size_t>(k) % players.size()], k % 2 ? "1002" : "1001");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // No frame is stepped in this benchmark, so the recorded changes are dropped by hand;
        // otherwise they could pile up from one iteration to the next.
        for (Player* p : players) p->onlyOwnerSync->quests.ClearChanges();
    }
    // One iteration is all 5,000 kills, so this is the share of a single 0.02 s step if they all
    // fell into it.
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / 0.02;
    Engine::ResetForTests();
    NetSide::serverActive = false;
}
BENCHMARK(BM_QuestKillsPerStep)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
