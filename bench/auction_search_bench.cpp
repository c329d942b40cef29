// The auction-house search over 100,000 listings (50 item kinds, 2,000 rows each), with the
// search index and with the same query after the index is dropped, on SQLite and (with
// GAME_TEST_PG set) on PostgreSQL; and the stall search over 300 live stalls and 100 offline
// merchants of 12 offers each.
#include <benchmark/benchmark.h>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "network_manager/player_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/physics/physics.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "trade/offline_merchant.h"
#include "trade/pazar.h"
#include "trade/stall_search.h"
#include "trade/trade_feature.h"
#include "trade/trading_shack.h"

namespace {

// FillListings writes whole batches of 10, so this count has to stay a multiple of 10, or the last
// batch would run past it.
constexpr int kListings = 100000;
// Row i belongs to kind i % 50, which gives each kind 100000 / 50 = 2,000 rows.
constexpr int kKinds = 50;

// The rows as the listing command writes them: one stack code per row, prices spread out.
void FillListings() {
    // Every row stores a potion's item code, including the rows whose itemName is "kind1" to
    // "kind49"; those differ from the potion rows in the name column only.
    const ScriptableItem& potion = ScriptableItem::GetItem("potion_health");
    std::vector<std::string> codes;
    // One code per stack size from 1 to 20, so codes[n - 1] holds the code of a stack of n.
    for (int n = 1; n <= 20; ++n) {
        Item it(potion);
        it.IdentifyID = "q";
        codes.push_back(Utils::GetItemCodeFromItem(ItemSlot(it, n)));
    }
    constexpr int kBatch = 10;  // rows per statement
    // A single transaction spans all 10,000 statements; without it each INSERT would commit on its
    // own and the setup would take far longer.
    sql::Transaction t(Database::Connection());
    for (int first = 0; first < kListings; first += kBatch) {
        std::string text = "INSERT INTO TRADING_SHACK (owner, item, price, itemName, itemArti, ownerName) VALUES ";
        sql::Params args;
        for (int i = first; i < first + kBatch; ++i) {
            // Parameter names count from 0 within the batch, not over the whole table, so the
            // statement text is the same for every batch and only the values change.
            const std::string k = std::to_string(i - first);
            text += (i > first ? ", " : "") + std::string("(@o") + k + ", @i" + k + ", @p" + k + ", @n" + k + ", 0, 'Seller')";
            args.push_back({"@o" + k, "acc" + std::to_string(i % 997)});
            // Dividing by the kind count first makes the stack size move on within one kind. The
            // potion rows 0, 50 and 100 get codes[0], codes[1] and codes[2], and each size turns
            // up 100 times per kind. Taking i % 20 directly would tie the size to the kind.
            args.push_back({"@i" + k, codes[static_cast<size_t>((i / kKinds) % 20)]});
            // 7919 shares no factor with 100000, so the 100,000 rows get 100,000 different prices
            // from 1000 to 100999. Row 50 gives 395950 % 100000 + 1000 = 96950. The product is
            // computed as int and peaks near 792 million, so a much larger kListings could
            // overflow it.
            args.push_back({"@p" + k, int64_t{1000 + (i * 7919) % 100000}});
            args.push_back({"@n" + k, i % kKinds == 0 ? std::string("potion_health") : "kind" + std::to_string(i % kKinds)});
        }
        Database::ExecuteNonQuery(text, args);
    }
    t.Commit();
}

// Builds a new database for each call, fills it, and times only the search itself. Each dialect
// and index choice starts from the same rows, so the results can be compared directly.
void Search(benchmark::State& state, sql::Dialect dialect, bool withIndex) {
    if (dialect == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return;
    }
    Engine::ResetForTests();
    sql::TestDatabase db(dialect);
    Database::Open(db.Open(), true);
    FillListings();
    // The index goes only after the rows are in, so both variants are filled in the same way.
    if (!withIndex) Database::ExecuteNonQuery("DROP INDEX TRADING_SHACK_SEARCH");
    // PostgreSQL plans from gathered statistics, which may not yet reflect rows that were just
    // bulk loaded; ANALYZE refreshes them before timing starts.
    if (dialect == sql::Dialect::PostgreSQL) Database::ExecuteNonQuery("ANALYZE TRADING_SHACK");
    size_t rows = 0;
    for (auto _ : state) {
        // At least 15 pieces: about a quarter of the 2,000 rows of the kind qualify.
        std::vector<TradingShackRow> hits = TradingShack::Search("potion_health", 15, true);
        rows += hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["rows_per_search"] = state.iterations() ? static_cast<double>(rows) / static_cast<double>(state.iterations()) : 0;
    // Both resets run while db is still in scope, so the test database is destroyed after them.
    Database::Reset();
    Engine::ResetForTests();
}

// BENCHMARK registers functions that take only the state, so these wrappers fix the dialect and
// the index choice.
void BM_AuctionSearchSQLite(benchmark::State& s) { Search(s, sql::Dialect::SQLite, true); }
void BM_AuctionSearchSQLiteNoIndex(benchmark::State& s) { Search(s, sql::Dialect::SQLite, false); }
void BM_AuctionSearchPostgreSQL(benchmark::State& s) { Search(s, sql::Dialect::PostgreSQL, true); }
void BM_AuctionSearchPostgreSQLNoIndex(benchmark::State& s) { Search(s, sql::Dialect::PostgreSQL, false); }
BENCHMARK(BM_AuctionSearchSQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuctionSearchSQLiteNoIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuctionSearchPostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuctionSearchPostgreSQLNoIndex)->Unit(benchmark::kMillisecond);

// --- the stall search ---

Player& Spawn(const std::string& name, Vector3 at) {
    // Assembles a player by hand, without a client connection or a stored character row. The bag
    // and equipment lists are filled with empty slots so that their indexes exist before anything
    // reads them.
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    for (size_t i = 0; i < ItemString::kInventoryEntries; ++i) own.inventory.Add(ItemSlot());
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    o.AddComponent<PazarSYNC>();
    for (int i = 0; i < 24; ++i) p.equipment.Add(ItemSlot());
    p.className = "Warrior";
    p.level = 35;
    p.healthMax = 1000;
    p.OnStartServer();
    p.SetHealth(1000);
    p.GhostMode = false;
    p.everyThingSetted = true;
    p.account = name;
    p.channel = 0;
    p.transform().SetPosition(at);
    // Goes online last, when the fields and the position are already set. The online lists are
    // static, so the benchmark has to clear them itself at the end.
    Player::AddOnline(p);
    return p;
}

// Every third k is a single sword, the others are potion stacks of 1 to 20, and arti cycles
// through 0 to 6. For example, k = 3 gives one sword with arti 3, and k = 5 gives six potions with
// arti 5.
ItemSlot Offer(int k) {
    const ScriptableItem& def = ScriptableItem::GetItem(k % 3 == 0 ? "sword_warrior" : "potion_health");
    Item it(def);
    it.IdentifyID = k % 3 == 0 ? "ABCDEFG" : "q";
    it.arti = k % 7;
    return ItemSlot(it, k % 3 == 0 ? 1 : 1 + k % 20);
}

void BM_StallSearch(benchmark::State& state) {
    Engine::ResetForTests();
    NetSide::serverActive = true;
    Physics::RegisterComponents();
    // The registration outlives a single run of this function, and the library may call it several
    // times while choosing an iteration count, so the name is checked first.
    if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
    RegisterTradeComponents();
    ItemServices::Settings().MerchantActive = 1;
    SceneObject& shackObject = SceneObject::Create("TradingShack");
    shackObject.SetTag("TradingShack");
    TradingShack& shack = shackObject.AddComponent<TradingShack>();
    // 300 live stalls of 12 offers, in state PAZAR.
    for (int s = 0; s < 300; ++s) {
        // Stalls stand on a grid of 20 columns and 15 rows, 3 units apart: stall 45 is at x = 15,
        // z = 6.
        Player& p = Spawn("stall" + std::to_string(s), {static_cast<float>(s % 20) * 3, 0, static_cast<float>(s / 20) * 3});
        PazarSYNC& stall = *PazarSYNC::Of(p);
        for (int k = 0; k < 12; ++k) {
            // The three lists run in parallel: entry k of each describes the same offer, so they
            // must grow together. As 12 is a multiple of 3, every stall has swords at k = 0, 3, 6
            // and 9.
            stall.pazarItems.Add(Offer(s * 12 + k));
            stall.pazarItemsFiyat.Add(static_cast<float>(100 + (s * 31 + k * 17) % 900));
            stall.pazarItemsSlot.Add(k);
        }
        PlayerStates::Of(p).pazar = true;
    }
    // 100 offline merchants of 12 offers.
    for (int m = 0; m < 100; ++m) {
        SceneObject& o = Scene::Instantiate(OfflineSlaveMerchant::kTemplate, Vector3{200.0f + m * 3.0f, 0, 0}, Quaternion::identity);
        auto& merchant = *o.GetComponent<OfflineSlaveMerchant>();
        merchant.PazarOwner = "afk" + std::to_string(m);
        for (int k = 0; k < 12; ++k) {
            // The offset of 5 shifts the pattern, so the merchants' swords sit at k = 1, 4, 7 and
            // 10, again four each.
            merchant.pazarItems.Add(Offer(m * 12 + k + 5));
            merchant.pazarItemsFiyat.Add(static_cast<float>(50 + (m * 13 + k * 29) % 900));
            // Listing ids run from 1 to 1200 without a repeat across the merchants.
            merchant.pazarItemsTradingShackID.Add(m * 12 + k + 1);
        }
        shack.AddASlaveMerchant("afk" + std::to_string(m), merchant);
    }
    // One frame runs over the new objects before timing begins.
    FrameLoop::Step(0.02);
    const std::string sword = ScriptableItem::GetItem("sword_warrior").ItemID;
    size_t hits = 0;
    for (auto _ : state) {
        std::vector<MerchantScrollItems> found = StallSearch::Gather(sword, 3, true);
        hits += found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits_sent"] = state.iterations() ? static_cast<double>(hits) / static_cast<double>(state.iterations()) : 0;
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    Engine::ResetForTests();
    NetSide::serverActive = false;
}
BENCHMARK(BM_StallSearch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
