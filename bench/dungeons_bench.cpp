// The dungeon map under load: 200 Cursed Valley rooms, 20 clan rooms in their waves and 20
// Frozen Palace rooms, all ticking on one server. One second's checks of every area (which can
// all fall into one frame) as a share of the server's 0.02 s step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/fellowship.h"
#include "events/dungeons/frozen_palace.h"
#include "events/dungeons/monster_stone.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "world/monster_behaviour.h"

namespace {

// Builds one online player without a client connection. The inventory gets 28 empty slots, and the
// links to the owner data and the scripts are set by hand, so they hold as soon as the player is
// returned. Player::AddOnline enters it in static lists outside the scene, which the benchmark has
// to empty itself at the end.
Player& MakePlayer(const std::string& name, std::int32_t nation) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    // The level follows from the length of the name: "V7" has 2 characters and gives 47, "C19_2"
    // has 5 and gives 50. All names used below fall between 47 and 50.
    p.level = 45 + static_cast<std::int32_t>(name.size() % 30);
    p.nation = static_cast<std::uint8_t>(nation);
    p.onlyOwnerSync = &own;
    p.scripts = o.GetComponent<PlayerScripts>();
    Player::AddOnline(p);
    return p;
}

// Registers the component types first, since the templates refer to them by name. The IsRegistered
// checks let this run again in the same process without registering those types twice.
void Templates() {
    for (const char* c : {"NetworkIdentity", "FastSync", "OnlyOwnerSync"})
        if (!Scene::IsRegistered(c)) {
            if (std::string(c) == "NetworkIdentity") Scene::RegisterComponent<NetworkIdentity>(c);
            else if (std::string(c) == "FastSync") Scene::RegisterComponent<FastSync>(c);
            else Scene::RegisterComponent<OnlyOwnerSync>(c);
        }
    if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
    RegisterDungeonsFeature();
    // These names have to match the ones in the dungeon settings below ("Mob", "Boss", "Wave" and
    // so on). All seven share one set of components, so even the chest carries a Monster, with no
    // skills and with respawn off.
    for (const char* t : {"Mob", "Boss", "Wave", "Chest", "Lady", "Crap", "Jugg"})
        Scene::RegisterTemplate(t, nlohmann::json{
            {"name", t},
            {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                            {{"type", "Monster"}, {"respawn", false}, {"skills", nlohmann::json::array()}}}}});
}

}  // namespace

static void BM_DungeonRoomsPerSecond(benchmark::State& state) {
    Engine::ResetForTests();
    NetSide::serverActive = true;
    LogCapture quiet;
    Templates();
    auto& s = EntitySettings::Current();
    // Makes 81 entries, from 0 to 80000 in steps of 1000, which is more than the players' highest
    // level of 50 needs.
    for (int i = 0; i <= 80; ++i) s.ExpForLevel.push_back(1000LL * i);
    nlohmann::json mobs = nlohmann::json::array();
    for (int i = 0; i < 21; ++i) mobs.push_back("Mob");
    nlohmann::json points = nlohmann::json::array();
    // Eight points in a row, x from 60 to 67 at z 140, for 21 monsters: there are fewer points
    // than monsters.
    for (int i = 0; i < 8; ++i) points.push_back({60 + i, 0, 140});
    auto& valley = SceneObject::Create("Valley").AddComponent<MonsterStone>(
        nlohmann::json{{"MobLocations", points}, {"Monsters", mobs}, {"Boss", "Boss"}});
    auto& dof = SceneObject::Create("Dof").AddComponent<DungeonOfFellowship>(nlohmann::json{
        {"Stage1Positions", {{90, 0, 60}, {110, 0, 60}, {100, 0, 50}, {100, 0, 70}}},
        {"Stage1Monsters", {"Wave", "Wave", "Wave"}}, {"Stage1TreasureChest", "Chest"},
        {"Stage2Positions", {{94, 0, 80}, {100, 0, 82}}}, {"Stage2Chest", "Chest"}});
    auto& palace = SceneObject::Create("Palace").AddComponent<FrozenPalace>(nlohmann::json{
        {"TeamAIceLadyPositions", {{158, 0, 40}, {162, 0, 40}}}, {"TeamBIceLadyPositions", {{178, 0, 40}, {182, 0, 40}}},
        {"MonstersPositions", {{{"center", {170, 0, 40}}, {"extents", {6, 0, 4}}}}},
        {"Juggernaut", "Jugg"}, {"IceLady", "Lady"}, {"IceCrap", "Crap"}});
    // One frame passes between adding the three dungeon components and the first join, so their
    // first-frame work is neither mixed with the joins nor timed.
    FrameLoop::Step(0.02);
    for (int i = 0; i < 200; ++i) valley.AddPlayerToDungeon(MakePlayer("V" + std::to_string(i), 1), 0);
    for (int c = 0; c < 20; ++c)
        for (int m = 0; m < 3; ++m) {
            Player& p = MakePlayer("C" + std::to_string(c) + "_" + std::to_string(m), 1);
            // The clan name has to be set before the join, because the rooms are kept by clan.
            // C0_0, C0_1 and C0_2 all carry "Clan0" and share a room, so 60 players make 20 rooms.
            p.guildName = "Clan" + std::to_string(c);
            dof.AddPlayerToEvent(p);
        }
    for (int i = 0; i < 160; ++i) palace.AddPlayerToLobby(MakePlayer("E" + std::to_string(i), 1));
    for (int i = 0; i < 160; ++i) palace.AddPlayerToLobby(MakePlayer("O" + std::to_string(i), 2));
    // Starts only after both nations have filled the lobby. With 160 players a side, 20 rooms take
    // eight from each nation.
    palace.StartEvent();
    // Every clan room in its first wave, with monsters in play.
    for (auto& [clan, room] : dof.Rooms) room.Stage1NextWaveTime = room.Stage1NextInWaveTime = 0;
    // This pass runs before the timing starts, so the cost of bringing in the first wave stays out
    // of the total.
    dof.ControlRooms();

    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Only these four calls are timed. The loop steps no frame, so the monsters' own updates
        // are not part of the figure.
        valley.DecraseMonsterStoneTime();
        dof.ControlRooms();
        palace.ControlRooms();
        palace.ControlTime();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // Counted after the loop, so it shows the rooms still held at the end: 200 + 20 + 20 = 240 if
    // none has closed. ElfTeams stands for the palace rooms, one entry each.
    state.counters["rooms"] = static_cast<double>(valley.MonsterStoneRooms.size() + dof.Rooms.size() + palace.ElfTeams.size());
    // Average seconds per pass over the step: 0.2 s in total for 200 passes is 0.001 s each, a
    // share of 0.05.
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / 0.02;
    // The static lists are emptied before the engine reset, so they do not keep entries for
    // players whose scene is gone.
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    Engine::ResetForTests();
    NetSide::serverActive = false;
}
// A fixed count keeps the library from choosing one to fill its time budget, so fast and slow
// machines make the same 200 passes.
BENCHMARK(BM_DungeonRoomsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
