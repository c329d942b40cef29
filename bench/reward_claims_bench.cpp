// 200 claims within one frame on one map server: every player redeems the shipped coupon, each
// redemption writing its claim row, its audit row and the character's bag in one transaction.
// Reports claims per second and that frame's time as a share of the fixed time step, on
// SQLite and (with GAME_TEST_PG set) on PostgreSQL.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_players.h"
#include "entities/entity_settings.h"
#include "events/rewards/rewards.h"
#include "items/item_services.h"
#include "network_manager/player_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/sql/test_database.h"
#include "trade/goods_transfer.h"

namespace {

constexpr int kPlayers = 200;

void Claims(benchmark::State& state, sql::Dialect dialect) {
    if (dialect == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    Engine::ResetForTests();
    NetSide::serverActive = true;
    sql::TestDatabase db(dialect);
    Database::Open(db.Open(), true);
    GoodsTransfer::RecordOf() = &PlayerRecords::FromPlayer;
    RegisterRewardsFeature();
    std::vector<Player*> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(&SpawnBenchPlayer("claimer" + std::to_string(i), 0));
    FrameLoop::Step(0.02);

    double worstShare = 0, sumShare = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (Player* p : players) Rewards::CmdUseCoupon(*p, "ZUNWELCOME");
        FrameLoop::Step(Time::fixedDeltaTime());
        double share = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Time::fixedDeltaTime();
        worstShare = std::max(worstShare, share);
        sumShare += share;
        state.PauseTiming();
        Database::ExecuteNonQuery("DELETE FROM GIFT_CODES_USED", {});
        for (Player* p : players)
            for (size_t i = 0; i < 28; ++i) p->onlyOwnerSync->inventory.Set(i, ItemSlot());
        FrameLoop::Step(3.1);  // the coupon field's wait runs out
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPlayers);
    EndFrameShareBench(state, sumShare, worstShare);
}

void BM_RewardClaimsSQLite(benchmark::State& state) { Claims(state, sql::Dialect::SQLite); }
void BM_RewardClaimsPostgreSQL(benchmark::State& state) { Claims(state, sql::Dialect::PostgreSQL); }
BENCHMARK(BM_RewardClaimsSQLite)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RewardClaimsPostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
