// The king vote's check and insert (Database.isPlayerVotedKing, then Database.VoteForAKing) against
// 100,000 stored votes, on SQLite and on PostgreSQL (when GAME_TEST_PG names a server), with the
// shipped index on the voter and with it dropped.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/sql/test_database.h"
#include "server/db/database.h"

namespace {

// Fixture opens a test database and fills it with this many votes, then Vote times a check and an
// insert for one new voter per iteration. The four benchmarks differ only in dialect and index.
// The table grows by a row each iteration, little beside the stored votes unless the iterations
// are very many.
constexpr int kStoredVotes = 100000;

struct Fixture {
    std::unique_ptr<sql::TestDatabase> db;
    explicit Fixture(sql::Dialect d, bool index) {
        db = std::make_unique<sql::TestDatabase>(d);
        Database::Open(db->Open(), true);
        if (!index) Database::ExecuteNonQuery("DROP INDEX IF EXISTS king_election_voter");
        // One transaction around the whole fill spares a commit per row; it is committed before
        // the timed loop, so the measured votes are not part of it.
        sql::Transaction tx(Database::Connection());
        for (int i = 0; i < kStoredVotes; ++i)
            Database::VoteForAKing(i % 2 ? "Arthur" : "Lancelot", "voter" + std::to_string(i), 1 + i % 2);
        tx.Commit();
    }
    ~Fixture() { Database::Reset(); }
};

void Vote(benchmark::State& state, sql::Dialect d, bool index) {
    if (d == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    Fixture f(d, index);
    int64_t n = 0;
    for (auto _ : state) {
        // Stored names start with "voter", so "new0", "new1" and so on are not among them, and
        // each iteration reaches the insert; a repeated name would time the check alone.
        const std::string voter = "new" + std::to_string(n++);
        if (!Database::isPlayerVotedKing(voter)) Database::VoteForAKing("Arthur", voter, 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VoteSQLiteIndexed(benchmark::State& s) { Vote(s, sql::Dialect::SQLite, true); }
void BM_VoteSQLiteNoIndex(benchmark::State& s) { Vote(s, sql::Dialect::SQLite, false); }
void BM_VotePostgresIndexed(benchmark::State& s) { Vote(s, sql::Dialect::PostgreSQL, true); }
void BM_VotePostgresNoIndex(benchmark::State& s) { Vote(s, sql::Dialect::PostgreSQL, false); }

BENCHMARK(BM_VoteSQLiteIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoteSQLiteNoIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VotePostgresIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VotePostgresNoIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
