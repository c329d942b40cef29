// 200 open stalls and 200 buyers on one map server: every buyer orders one piece from its stall
// in the same frame, each purchase saving buyer and seller in one transaction with its audit row.
// Reports purchases per second and that frame's time as a share of the fixed time step, on
// SQLite and (with GAME_TEST_PG set) on PostgreSQL.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_players.h"

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "foundation/scriptable_item.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "network_manager/player_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "trade/pazar.h"
#include "trade/trade_feature.h"

namespace {

constexpr int kStalls = 200;
constexpr int kPieces = 20;  // one stack per stall; the stall is restocked when it runs out

Player& Spawn(const std::string& name, int64_t gold) {
    Player& p = SpawnBenchPlayer(name, gold);
    p.sceneObject().AddComponent<PazarSYNC>();
    return p;
}

void Restock(std::vector<Player*>& sellers, std::vector<Player*>& buyers) {
    const ScriptableItem* potion = ScriptableItem::FindById("I00000001");
    for (Player* s : sellers) {
        Item it(*potion);
        it.IdentifyID = "q";
        s->onlyOwnerSync->inventory.Set(0, ItemSlot(it, kPieces));
        Pazar::CmdPazarAc(*s, {0}, {100});
    }
    for (Player* b : buyers)
        for (int i = 0; i < 28; ++i) b->onlyOwnerSync->inventory.Set(static_cast<size_t>(i), ItemSlot());
    FrameLoop::Step(0.02);
    FrameLoop::Step(3.1);  // the lock armed by the opening runs out
}

void Purchases(benchmark::State& state, sql::Dialect dialect) {
    if (dialect == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    Engine::ResetForTests();
    NetSide::serverActive = true;
    sql::TestDatabase db(dialect);
    Database::Open(db.Open(), true);
    ItemServices::Settings().MerchantActive = 1;
    ItemServices::Settings().Taxes = {4.0f, 4.0f};
    RegisterTradeFeature(&PlayerRecords::FromPlayer);
    std::vector<Player*> sellers, buyers;
    for (int i = 0; i < kStalls; ++i) sellers.push_back(&Spawn("seller" + std::to_string(i), 0));
    for (int i = 0; i < kStalls; ++i) buyers.push_back(&Spawn("buyer" + std::to_string(i), 1'000'000'000));
    FrameLoop::Step(0.02);
    Restock(sellers, buyers);

    int round = 0;
    double worstShare = 0, sumShare = 0;
    for (auto _ : state) {
        if (++round % kPieces == 0) {
            state.PauseTiming();
            Restock(sellers, buyers);
            state.ResumeTiming();
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kStalls; ++i)
            Pazar::CmdItemSatinAl(*buyers[static_cast<size_t>(i)], sellers[static_cast<size_t>(i)]->entityName(), 0,
                                  100.0f, 1);
        FrameLoop::Step(Time::fixedDeltaTime());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double share = seconds / Time::fixedDeltaTime();
        worstShare = std::max(worstShare, share);
        sumShare += share;
        state.PauseTiming();
        FrameLoop::Step(3.1);  // every stall's 3 s lock runs out
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStalls);
    EndFrameShareBench(state, sumShare, worstShare);
}

void BM_StallPurchasesSQLite(benchmark::State& state) { Purchases(state, sql::Dialect::SQLite); }
void BM_StallPurchasesPostgreSQL(benchmark::State& state) { Purchases(state, sql::Dialect::PostgreSQL); }
BENCHMARK(BM_StallPurchasesSQLite)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_StallPurchasesPostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
