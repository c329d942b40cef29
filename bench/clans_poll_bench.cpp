// The clan update poll of a map server with 2,000 cached clans and 500 members online, on
// SQLite and (when GAME_TEST_PG is set) PostgreSQL: one poll that handles 100 queued
// updates (each clan reloaded with its members and pushed to those online), as a share of
// the fixed time step.
#include <benchmark/benchmark.h>

#include <chrono>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "social/clans_manager.h"
#include "social/social_feature.h"

namespace {

constexpr int kClans = 2000;
constexpr int kOnline = 500;
constexpr int kMembersPerClan = 5;
constexpr int kQueued = 100;

std::string ClanName(int i) { return "clan" + std::to_string(i); }

void BM_ClanPoll(benchmark::State& state) {
    const bool pg = state.range(0) == 1;
    if (pg && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    sql::TestDatabase db(pg ? sql::Dialect::PostgreSQL : sql::Dialect::SQLite);
    Database::Open(db.Open(), true);
    Engine::ResetForTests();
    NetSide::serverActive = false;  // the poll is driven by hand
    RegisterSocialFeature();
    {
        sql::Transaction tx(Database::Connection());
        for (int c = 0; c < kClans; ++c) {
            Database::ExecuteNonQuery("INSERT INTO guild_info (name, notice) VALUES (@n, '')", {{"@n", ClanName(c)}});
            for (int m = 0; m < kMembersPerClan; ++m)
                Database::ExecuteNonQuery(
                    "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, clan, clanRank) "
                    "VALUES (@n, @a, 'warrior', '', 1, 0, 3, @c, @r)",
                    {{"@n", ClanName(c) + "_m" + std::to_string(m)}, {"@a", "acc" + std::to_string(c)},
                     {"@c", ClanName(c)}, {"@r", m == 0 ? 2 : 0}});
        }
        tx.Commit();
    }
    ClansManager& cache = ClansManager::Current();
    for (int c = 0; c < kClans; ++c) cache.GetClan(ClanName(c));
    // 500 members online: the first member of each of the first 500 clans.
    for (int i = 0; i < kOnline; ++i) {
        SceneObject& o = SceneObject::Create(ClanName(i) + "_m0");
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& p = o.AddComponent<Player>();
        o.AddComponent<PlayerScripts>();
        p.guildName = ClanName(i);
        Player::AddOnline(p);
    }
    std::vector<int32_t> ids;
    for (int c = 0; c < kClans; ++c) ids.push_back(Database::GetGuildID(ClanName(c)));
    cache.LastID = Database::LastClanUpdateID();
    const double step = Time::fixedDeltaTime();
    size_t next = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int q = 0; q < kQueued; ++q) {
            // Half of the updates are clans with a member online here.
            const size_t i = q % 2 ? next % kOnline : next % kClans;
            Database::InsertClanUpdate(ids[i]);
            ++next;
        }
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        cache.GetClansWhichUpdated();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["share_of_fixed_step"] = total / static_cast<double>(state.iterations()) / step;
    state.counters["ms_per_update"] = total * 1000.0 / static_cast<double>(state.iterations() * kQueued);
    Engine::ResetForTests();
    SocialHooks::ResetForTests();
    Database::Reset();
}
BENCHMARK(BM_ClanPoll)->ArgNames({"postgresql"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
