// A batch of 1,000 account-bank saves (item string built from the slots, then the update
// with the money), next to plain inserts of the same rows, on SQLite (argument 0) and, when
// GAME_TEST_PG names a server, on PostgreSQL (argument 1); the journal is the map server's,
// and both reuse their prepared statements.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "foundation/scriptable_item.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

namespace {

// Rows per transaction, and also the factor in SetItemsProcessed, so the reported items per second
// are rows and not batches.
constexpr int kBanks = 1000;

// Fills every second slot, alternating the two items: slot 0 holds the sword, slot 2 three
// potions, slot 4 the sword again, slot 6 seven potions. Odd slots stay empty, so the string
// covers both cases.
std::vector<ItemSlot> SampleBank() {
    std::vector<ItemSlot> bank(ItemString::kBankSlots);
    const ScriptableItem* potion = ScriptableItem::FindById("I00000001");
    const ScriptableItem* sword = ScriptableItem::FindById("110110001");
    for (std::size_t i = 0; i < bank.size(); i += 2) {
        // If the sword is not found, its slots take potions instead; if neither item is found, the
        // bank stays empty.
        if (i % 4 == 0 && sword) {
            bank[i] = ItemSlot(Item(*sword), 1);
            bank[i].item.IdentifyID = "ABCDEFG";
            // As i is a multiple of 4 here, the values run through 0, 4, 8, 2 and 6.
            bank[i].item.arti = static_cast<std::int32_t>(i % 10);
        } else if (potion) {
            bank[i] = ItemSlot(Item(*potion), static_cast<std::int32_t>(i + 1));
        }
    }
    return bank;
}

struct Fixture {
    sql::TestDatabase db;
    std::vector<std::int32_t> ids;
    std::vector<ItemSlot> slots = SampleBank();
    explicit Fixture(sql::Dialect dialect) : db(dialect) {
        Database::Open(db.Open(), true);
        Database::UseServerJournal(Database::Connection());  // as a map server runs it
        // One transaction for all the rows saves a commit per insert during setup.
        sql::Transaction tx(Database::Connection());
        for (int i = 0; i < kBanks; ++i)
            Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@a, '0', 0)",
                                      {{"@a", "bench" + std::to_string(i)}});
        tx.Commit();
        // The database assigns the ids and the saves address rows by them, so they are read back.
        // Their order does not matter.
        for (const sql::Row& r : Database::ExecuteReader("SELECT id FROM USER_BANK WHERE account LIKE 'bench%'"))
            ids.push_back(r.at(0).AsInt32());
    }
    // Runs before db is destroyed, so Database lets go of the connection first.
    ~Fixture() { Database::Reset(); }
};

sql::Dialect DialectOf(const benchmark::State& state) {
    return state.range(0) == 0 ? sql::Dialect::SQLite : sql::Dialect::PostgreSQL;
}

// Called while the benchmarks are registered, before main runs. Without a PostgreSQL server the
// second variant is not listed at all, instead of being reported as skipped.
void BothDrivers(benchmark::internal::Benchmark* b) {
    b->ArgName("pg")->Arg(0);
    if (sql::TestDatabase::PgAvailable()) b->Arg(1);
}

void BM_BankSaves(benchmark::State& state) {
    Fixture f(DialectOf(state));
    std::int64_t money = 0;
    for (auto _ : state) {
        sql::Transaction tx(Database::Connection());
        // The string is built anew for each bank because that work is part of a save. The rising
        // money gives every update a new value: 1 to 1000 in the first pass, 1001 onwards in the
        // second.
        for (std::int32_t id : f.ids) Database::SaveBankWithIndex(id, ItemString::Write(f.slots), ++money);
        tx.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kBanks);
}
BENCHMARK(BM_BankSaves)->Apply(BothDrivers)->Unit(benchmark::kMillisecond);

void BM_PlainInserts(benchmark::State& state) {
    Fixture f(DialectOf(state));
    // Built once, outside the loop, so that the inserts are measured without the cost of building
    // the string.
    const std::string text = ItemString::Write(f.slots);
    std::int64_t money = 0;
    for (auto _ : state) {
        sql::Transaction tx(Database::Connection());
        // These rows are never deleted, so the table grows by 1,000 with each pass.
        for (int i = 0; i < kBanks; ++i)
            Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@a, @b, @m)",
                                      {{"@a", "plain"}, {"@b", text}, {"@m", ++money}});
        tx.Commit();
    }
    state.SetItemsProcessed(state.iterations() * kBanks);
}
BENCHMARK(BM_PlainInserts)->Apply(BothDrivers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
