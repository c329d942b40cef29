// The workshop's notices under load, on 127.0.0.1: this process runs the map server with 500
// players; a forked child holds their 500 client connections and drains them. Every second 50
// craft sets (each a notice to all 500) and 50 upgrades at stored level 7 (each announced to all
// 500) run, one of each per frame. Reported: the frame time as a share of the fixed time step,
// and the bytes the server process wrote to its sockets per player per second.
#include <benchmark/benchmark.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clients.h"
#include "chat/chat.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_item.h"
#include "items/item_services.h"
#include "items/workshop/anvil.h"
#include "items/workshop/crafting.h"
#include "items/workshop/workshop_common.h"
#include "items/workshop/workshop_feature.h"
#include "net/fast_sync.h"
#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "world/npcs/npc_behaviour.h"

namespace {

constexpr int kPlayers = 500;


// Bytes this process's TCP sockets have sent and seen acknowledged (the kernel's own count).
int64_t BytesWritten() {
    // Tries descriptor numbers 0 to 8191 instead of keeping a list of sockets. A number that is
    // closed or is no TCP socket makes getsockopt fail and adds nothing, so only the sum over open
    // TCP connections remains.
    int64_t total = 0;
    for (int fd = 0; fd < 8192; ++fd) {
        tcp_info info{};
        socklen_t len = sizeof(info);
        // The kernel writes back how much of the struct it filled. A shorter struct ends before
        // the 8 bytes of tcpi_bytes_acked, and then the socket is left out of the sum.
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && len >= offsetof(tcp_info, tcpi_bytes_acked) + 8)
            total += static_cast<int64_t>(info.tcpi_bytes_acked);
    }
    return total;
}

// The server side of the run. The constructor sets up the scene, the settings and the listening
// server, then waits for the forked clients; the destructor undoes this. It has to outlive the
// benchmark run, since the benchmark takes its players from here.
struct Map {
    NetworkServer server;
    std::vector<Player*> players;
    pid_t child = -1;

    Map() {
        Engine::ResetForTests();
        Log::SetSink([](LogLevel, const std::string&) {});
        NetSide::serverActive = true;
        NetSide::sceneName = "rizador";
        RegisterChatFeature();
        RegisterWorkshopFeature();
        ItemServices::Settings().MaxItemUpgradeLevel = 10;
        CraftSet set;
        // The set costs 5 pelts and 1000 gold, which is exactly what the benchmark hands the
        // crafter before a craft. Change the two places together.
        set.RewardItem = {"kc_trina", 1, 0, 0, 1};
        set.GatherItems = {{"gorev_wolf_pelt", 5, 0, 0, 1}};
        set.CraftFee = 1000;
        ItemServices::Settings().CraftSets["craft_trina"] = set;
        SceneObject& list = SceneObject::Create("NpcList");
        SceneObject& anvil = SceneObject::Create("Anvil");
        anvil.AddComponent<FastSync>();
        anvil.AddComponent<OnlyOwnerSync>();
        anvil.AddComponent<NpcBehaviour>();
        list.AddComponent<NpcList>().Npcs.push_back({"Anvil", "MagicAnvil", "Anvil"});
        server.AttachToFrameLoop();
        // Port 0 lets the system choose a free port, so the port Listen returns is the one the
        // child must connect to.
        uint16_t port = server.Listen(0, "127.0.0.1");
        server.OnReady = [this](NetworkConnectionToClient& c) {
            // A connection that already has an identity keeps its player. Without this return a
            // second ready call would add a second Player to the list and the count would pass
            // kPlayers.
            if (c.identity) return;
            SceneObject& o = SceneObject::Create("player" + std::to_string(players.size()));
            o.SetTag("Player");
            o.AddComponent<NetworkIdentity>().assetId = 101;
            o.AddComponent<FastSync>();
            auto& own = o.AddComponent<OnlyOwnerSync>();
            // The 28 slots must exist before the benchmark runs, because Give and the clearing
            // loop write to slots 0 to 27 by index with Set.
            for (int i = 0; i < 28; ++i) own.inventory.Add(ItemSlot());
            auto& p = o.AddComponent<Player>();
            o.AddComponent<PlayerScripts>();
            o.AddComponent<Chat>();
            p.level = 30;
            server.AddPlayerForConnection(c, o);
            Player::AddOnline(p);
            players.push_back(&p);
        };
        // The lambda reports how many players OnReady has made so far, which is the progress the
        // wait can follow. The process id is kept for the destructor.
        child = ForkBenchClientsAndWait(port, kPlayers, [this] { return static_cast<int>(players.size()); });
    }
    ~Map() {
        // The child is killed and then reaped with waitpid so that no zombie process stays behind.
        // With child still at -1 this is skipped, as kill(-1) would signal every process it may
        // reach.
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        // The online lists are emptied before the engine reset, so they keep no entries for this
        // map's players.
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        server.Shutdown();
        NetSide::serverActive = false;
        Engine::ResetForTests();
    }
};

// Holds the one Map, which main creates and destroys explicitly; until main fills it the pointer
// is null, and the benchmark dereferences it unchecked.
std::unique_ptr<Map>& MapSlot() {
    static std::unique_ptr<Map> m;
    return m;
}

// Overwrites the slot, so whatever the previous round left there is gone. The arti value is the
// stored level.
void Give(Player& p, int32_t slot, const std::string& name, int32_t amount, int32_t arti) {
    Item item(ScriptableItem::GetItem(name));
    item.arti = arti;
    item.IdentifyID = "BENCHID";
    p.onlyOwnerSync->inventory.Set(static_cast<size_t>(slot), ItemSlot(item, amount));
}

void BM_CraftsAndAnnouncedUpgrades(benchmark::State& state) {
    Map& map = *MapSlot();
    if (static_cast<int>(map.players.size()) != kPlayers) {
        state.SkipWithError("the clients did not all connect");
        return;
    }
    const double step = Time::fixedDeltaTime();
    // Moves on twice per iteration: the first round takes players 0 and 1, the last of 250 takes
    // 498 and 499. So each of the 500 players is used once, and crafter and smith are never the
    // same player.
    size_t next = 0;
    double share = 0, worst = 0;
    for (int i = 0; i < 20; ++i) FrameLoop::Step(step);  // nothing queued from before
    const int64_t bytesBefore = BytesWritten();
    for (auto _ : state) {
        Player& crafter = *map.players[next++ % map.players.size()];
        Player& smith = *map.players[next++ % map.players.size()];
        // Their pieces: ingredients and gold, a +8 sword and a scroll (outside the measured work).
        state.PauseTiming();
        Give(crafter, 0, "gorev_wolf_pelt", 5, 0);
        for (int i = 1; i < 28; ++i) crafter.onlyOwnerSync->inventory.Set(static_cast<size_t>(i), ItemSlot());
        crafter.onlyOwnerSync->gold = 1000;
        WorkshopState::Of(crafter).lastCraftTime = 0;
        Give(smith, 0, "sword_warrior", 1, 7);
        Give(smith, 1, "scroll_bus", 1, 0);
        state.ResumeTiming();
        // A separate clock gives the share of the step, covering the two commands and the frame
        // that follows them, but not the handing out of items above.
        auto t0 = std::chrono::steady_clock::now();
        Crafting::CmdCraftSet(crafter, "craft_trina");
        Anvil::CmdArtiBas(smith, 0, false, 0);
        FrameLoop::Step(step);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / step;
        share += s;
        worst = std::max(worst, s);
    }
    // The byte count grows only when the clients acknowledge data. These 25 frames with 4 ms
    // pauses give them at least 100 ms of real time; without it the last notices would be missing
    // from the difference.
    for (int i = 0; i < 25; ++i) {  // the last frames' bytes reach the clients and are acknowledged
        FrameLoop::Step(step);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    // Simulated time, not wall time: 250 iterations of a 0.02 s step make 5 s. The bytes are
    // divided by this, so a faster machine doesn't report a higher rate.
    const double simulated = static_cast<double>(state.iterations()) * step;
    const double bytes = static_cast<double>(BytesWritten() - bytesBefore);
    state.counters["share_of_fixed_step"] = share / static_cast<double>(state.iterations());
    state.counters["share_worst"] = worst;
    state.counters["bytes_per_player_per_s"] = simulated > 0 ? bytes / kPlayers / simulated : 0;
    state.counters["notices_per_s"] = 2.0 / step;
}
// The fixed count keeps the rotation through the players at exactly one pass.
BENCHMARK(BM_CraftsAndAnnouncedUpgrades)->Unit(benchmark::kMillisecond)->Iterations(250);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Built after the flags are parsed and before a benchmark starts, so connecting 500 clients is
    // not timed. The reset below runs the destructor, which ends the child before main returns.
    MapSlot() = std::make_unique<Map>();
    benchmark::RunSpecifiedBenchmarks();
    MapSlot().reset();
    benchmark::Shutdown();
    return 0;
}
