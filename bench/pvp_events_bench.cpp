// The PvP counters on "cz" with 2,000 players online, each as a share of the fixed time step:
// an enemy kill credited to an eight-member party, the live ranking's TOP14PlayerPKNP reply
// with every player ranked, and StopPKEvent's ranking and chest hand-out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "events/event_settings.h"
#include "foundation/item.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "server/db/shared_bus.h"

namespace {

// RankEveryone indexes the player list up to this number, so the constructor has to spawn exactly
// as many.
constexpr int kPlayers = 2000;

// Each benchmark builds its own server: the constructor sets up process-wide state and the
// destructor undoes it, so that runs can follow one another in one process. The Player and
// EventSettings pointers are borrowed from the scene.
struct CzServer {
    EventSettings* m = nullptr;
    std::vector<Player*> players;

    // The destructor's body runs before members are destroyed, so SharedBus is reset while this
    // database still exists.
    sql::TestDatabase db{sql::Dialect::SQLite};
    Log::Sink saved;

    CzServer() {
        // The ranking goes to a log file in production; here only its making is timed.
        saved = Log::SetSink([](LogLevel, const std::string&) {});
        SharedBus::UseConnection(db.Open(), SharedBus::Store::Database);
        Engine::ResetForTests();
        Scene::LoadEmptyScene("cz");
        NetSide::serverActive = true;
        NetSide::sceneName = "cz";
        SceneObject& o = SceneObject::Create("EventManager");
        o.SetTag("EventManager");
        m = &o.AddComponent<EventSettings>();
        for (int i = 0; i < kPlayers; ++i) {
            SceneObject& p = SceneObject::Create("player" + std::to_string(i));
            p.AddComponent<NetworkIdentity>();
            auto& own = p.AddComponent<OnlyOwnerSync>();
            // The bag gets its 28 empty slots by hand; BM_StopPKEvent walks and empties them
            // between passes.
            for (int s = 0; s < 28; ++s) own.inventory.Add(ItemSlot());
            auto& player = p.AddComponent<Player>();
            player.onlyOwnerSync = &own;
            player.className = "Warrior";
            player.level = 70;
            // Even indices belong to nation 1 and odd ones to nation 2. BM_PartyKill depends on
            // this when it picks allies and the enemy.
            player.nation = static_cast<std::uint8_t>(1 + i % 2);
            Player::AddOnline(player);
            players.push_back(&player);
        }
        FrameLoop::Step(0.02);
        // The hooks are global and capture this fixture, so they must not outlive it; the
        // destructor resets them before anything else.
        CombatHooks& h = CombatHooks::Current();
        h.CallPlayerKilledPvP = [this](Player& k, Player& v) { m->CallPlayerKilledPvP(k, v); };
        h.IncreaseNP = [this](const std::string& n, std::int64_t np, std::int32_t nation, std::int32_t level,
                              const std::string& c) { m->IncreaseNP(n, static_cast<std::int32_t>(np), nation, level, c); };
        h.AddKilltoPkKillEvent = [this](Player& p) { m->AddKilltoPkKillEvent(p); };
    }
    // Every player credited once, in a spread of points.
    void RankEveryone() {
        // 7919 shares no factor with 5000, so the 2,000 amounts all differ: players 0, 1 and 2 are
        // credited 0, 2919 and 838. The ranking therefore has no ties among the credits of one
        // call.
        for (int i = 0; i < kPlayers; ++i)
            m->IncreaseNP(players[static_cast<std::size_t>(i)]->entityName(), (i * 7919) % 5000, 1 + i % 2, 70, "Warrior");
    }
    ~CzServer() {
        CombatHooks::ResetForTests();
        NetSide::serverActive = false;
        Engine::ResetForTests();
        // The online lists are static and would otherwise carry this run's players into the next
        // fixture.
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        SharedBus::ResetForTests();
        Log::SetSink(saved);
    }
};

// Takes the summed seconds of all iterations. With a fixed step of 0.02 s, a mean of 0.2 ms is
// reported as 0.01.
void Report(benchmark::State& state, double seconds) {
    state.counters["share_of_fixed_step"] = seconds / static_cast<double>(state.iterations()) / Time::fixedDeltaTime();
}

void BM_PartyKill(benchmark::State& state) {
    CzServer cz;
    cz.RankEveryone();
    Player& killer = *cz.players[0];
    Player& victim = *cz.players[1];
    std::vector<std::string> party;
    // Players 0, 2, 4 up to 14 form the party: all of nation 1, with the killer as its first
    // member. Each of them gets the same member list, while the victim, player 1, is of the other
    // nation.
    for (int i = 0; i < 8; ++i) party.push_back(cz.players[static_cast<std::size_t>(2 * i)]->entityName());
    for (int i = 0; i < 8; ++i) cz.players[static_cast<std::size_t>(2 * i)]->party.members = party;
    killer.guildName = std::string("Wolves");
    double total = 0;
    for (auto _ : state) {
        // The same victim dies in every iteration, so the death mark is cleared and the health put
        // back to zero first, outside the measured span.
        victim.AlreadyDead = false;
        victim.SetHealth(0);
        auto t0 = std::chrono::steady_clock::now();
        PlayerCombatRules::OnDamageDealtToPlayer(killer, victim);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_PartyKill)->Unit(benchmark::kMicrosecond);

void BM_Top14Reply(benchmark::State& state) {
    CzServer cz;
    cz.RankEveryone();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // Keeps the compiler from dropping a reply that nothing reads.
        benchmark::DoNotOptimize(cz.m->TOP14PlayerPKNP());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_Top14Reply)->Unit(benchmark::kMicrosecond);

void BM_StopPKEvent(benchmark::State& state) {
    CzServer cz;
    double total = 0;
    for (auto _ : state) {
        // Setting up a pass touches every bag and ranks every player, so it is kept out of the
        // benchmark's own time. The counter has its own clock, started after timing resumes.
        state.PauseTiming();
        // Without this the chests of earlier passes would fill the bags and later passes would
        // measure a different hand-out. Slots already empty are not written again.
        for (Player* p : cz.players) {
            auto& bag = p->onlyOwnerSync->inventory;
            for (std::size_t s = 0; s < bag.size(); ++s)
                if (bag[s].amount > 0) bag.Set(s, ItemSlot());
        }
        // Each pass stops the event, so it is marked as running and the players are credited again
        // before the next stop.
        cz.m->pk.IsPKEventActive = true;
        cz.RankEveryone();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        cz.m->StopPKEvent();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    Report(state, total);
}
BENCHMARK(BM_StopPKEvent)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
