// 200 clan masters at their bank NPCs each move one item between bag and clan bank in the same
// frame: every move reads the stored clan bank and writes it with the character row and the log
// row in one transaction. Next to it the same rows written plainly (no read, no check), and the
// frame time while 500 web mall purchases wait on a slow web double. Shares of the fixed time
// step, on SQLite and (with GAME_TEST_PG set) on PostgreSQL.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_item.h"
#include "items/bank.h"
#include "items/clan_bank.h"
#include "items/item_mall.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "network_manager/player_records.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/time.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "server/web_api/web_api.h"

namespace {

constexpr int kMasters = 200;
constexpr int kWaiting = 500;

// Builds a player with an empty bag and an empty bank and stores a character row for it. The row
// goes in first because the id is then read back by name. Unlike a normal login, the player is not
// added to the online list.
Player& Spawn(const std::string& name) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    for (size_t i = 0; i < ItemString::kInventoryEntries; ++i) own.inventory.Add(ItemSlot());
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    for (int i = 0; i < 24; ++i) p.equipment.Add(ItemSlot());
    p.className = "Warrior";
    p.healthMax = 1000;
    p.OnStartServer();
    p.SetHealth(1000);
    p.GhostMode = false;
    p.account = name;
    p.channel = 1;
    p.bank.assign(Bank::kBankSlots, ItemSlot());
    Database::ExecuteNonQuery(
        "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory) "
        "VALUES (@n, @n, 'warrior', '', 1, 0, 3, 0, '0')",
        {{"@n", name}});
    p.CharacterID = Database::GetCharacterID(name);
    return p;
}

// Keeps the test database alive for the whole benchmark; Open fills db, and the caller's World
// must outlast the call to Close.
struct World {
    std::unique_ptr<sql::TestDatabase> db;
    std::vector<Player*> players;
};

// Returns false after marking the benchmark as skipped. Nothing has been set up at that point, so
// the caller returns without calling Close.
bool Open(benchmark::State& state, sql::Dialect dialect, World& w) {
    if (dialect == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable()) {
        state.SkipWithError("GAME_TEST_PG is not set");
        return false;
    }
    Engine::ResetForTests();
    NetSide::serverActive = true;
    w.db = std::make_unique<sql::TestDatabase>(dialect);
    Database::Open(w.db->Open(), true);
    BankHooks::Current().RecordOf = &PlayerRecords::FromPlayer;
    // No bank NPC is placed in the scene, so the reach check is answered with true for everyone.
    BankHooks::Current().BankNpcInReach = [](Player&) { return true; };
    // Takes the first member as master, which fits the one-member clans built in Masters. A guild
    // whose member list is set must not have it empty, since entry 0 is read directly.
    ClanBankHooks::Current().MasterName = [](const Guild& g) { return g.members ? (*g.members)[0].name : std::string(); };
    return true;
}

// Undoes what Open set up, hooks first and the database last, so that the next benchmark starts
// without this one's hooks or players.
void Close() {
    BankHooks::ResetForTests();
    ClanBankHooks::ResetForTests();
    Engine::ResetForTests();
    NetSide::serverActive = false;
    Database::Reset();
}

// Gives each player a clan of its own, so the 200 moves of a frame touch 200 different clan banks.
std::vector<Player*> Masters() {
    std::vector<Player*> out;
    const ScriptableItem& sword = ScriptableItem::GetItem(std::string("sword_warrior"));
    for (int i = 0; i < kMasters; ++i) {
        Player& p = Spawn("master" + std::to_string(i));
        const std::string clan = "clan" + std::to_string(i);
        p.guildName = clan;
        p.guild.clanName = clan;
        p.guild.members = std::vector<GuildMember>{{p.entityName(), GuildRank::Master}};
        Item it(sword);
        // The ids run from SWORD100 to SWORD199 and then repeat: master0 and master100 both hold
        // SWORD100, in different bags.
        it.IdentifyID = "SWORD" + std::to_string(100 + i % 100);
        // Slot 0 is where ClanMoves takes the sword from and puts it back.
        p.onlyOwnerSync->inventory.Set(0, ItemSlot(it, 1));
        // Syncs every clan bank before the first timed move, so this cost stays out of the
        // measurement.
        ClanBankOps::CmdSyncClanBank(p);
        out.push_back(&p);
    }
    FrameLoop::Step(0.02);
    return out;
}

// Counts one item per master and iteration, so the items per second in the output are moves per
// second. The mean is 0 if no iteration ran.
void Report(benchmark::State& state, double sum, double worst) {
    state.SetItemsProcessed(state.iterations() * kMasters);
    state.counters["frame_share_mean"] = state.iterations() ? sum / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_share_worst"] = worst;
}

// Alternates the direction so that there is always something to move: the first iteration puts all
// swords from bag slot 0 into bank slot 0, the second takes them out again, and so on.
void ClanMoves(benchmark::State& state, sql::Dialect dialect) {
    World w;
    if (!Open(state, dialect, w)) return;
    std::vector<Player*> masters = Masters();
    double sum = 0, worst = 0;
    bool in = true;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (Player* p : masters) {
            if (in) Bank::CmdSwapInventoryBank(*p, 0, 0, true);
            else Bank::CmdSwapBankInventory(*p, 0, 0, true);
        }
        // The frame step is inside the timed span, so the share covers the moves and the server
        // frame that follows them.
        FrameLoop::Step(Time::fixedDeltaTime());
        const double share = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Time::fixedDeltaTime();
        sum += share;
        worst = std::max(worst, share);
        in = !in;
    }
    // The one sword must be in exactly one of the two slots. A sum of 0 means it was lost and 2
    // that it was doubled; either marks the run as failed. Only the first master is checked, as a
    // sample.
    if (masters[0]->clanBank[0].amount + masters[0]->onlyOwnerSync->inventory[0].amount != 1) state.SkipWithError("moves lost");
    Report(state, sum, worst);
    Close();
}

// The same three rows per move, written without reading or comparing the stored bank.
void PlainRows(benchmark::State& state, sql::Dialect dialect) {
    World w;
    if (!Open(state, dialect, w)) return;
    std::vector<Player*> masters = Masters();
    double sum = 0, worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (Player* p : masters) {
            // The transaction is scoped to one master, so there are 200 commits per frame and not
            // a single large one. That keeps the comparison with the moves fair, since each of
            // them commits by itself.
            sql::Transaction t(Database::Connection());
            Database::SaveClanBank(p->guildName.Get(), ItemString::Write(p->clanBank), p->clanBankMoney);
            // The record is built anew from the live player each time, so the cost of that
            // conversion is part of the baseline.
            Database::CharacterSave(PlayerRecords::FromPlayer(*p), true, 1, true);
            Database::InsertLog(p->entityName(), p->guildName.Get(), "INV_TO_CLAN_BANK", "SWORD", "sword_warrior", 0);
            t.Commit();
        }
        FrameLoop::Step(Time::fixedDeltaTime());
        const double share = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Time::fixedDeltaTime();
        sum += share;
        worst = std::max(worst, share);
    }
    Report(state, sum, worst);
    Close();
}

// 500 purchases sent to a web double that answers after 2 s: the frames go on meanwhile.
void MallWaiting(benchmark::State& state) {
    // Measures plain frames while replies are outstanding. If the server waited for a reply inside
    // a frame, the 2 s delay would show up in the worst share.
    World w;
    if (!Open(state, sql::Dialect::SQLite, w)) return;
    testhttp::TestHttpServer web;
    web.On("POST", ItemMall::kDefaultBuyPath, [](const testhttp::RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return testhttp::CannedReply{200, "{ok}|1|0"};
    });
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    // Points the web API at the local test server and its certificate file. This has to come after
    // the reset, which would otherwise be applied over these settings.
    ServerWebApi::Current() = ServerWebApi::Settings{web.Host(), "", web.CaFile()};
    std::vector<Player*> buyers;
    for (int i = 0; i < kWaiting; ++i) buyers.push_back(&Spawn("buyer" + std::to_string(i)));
    FrameLoop::Step(0.02);
    // All purchases are started before the loop, so sending them is not counted in the frame
    // shares.
    for (Player* p : buyers) ItemMall::CmdBuyPusItem(*p, "potion_health");
    double sum = 0, worst = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        FrameLoop::Step(Time::fixedDeltaTime());
        const double share = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / Time::fixedDeltaTime();
        sum += share;
        worst = std::max(worst, share);
    }
    state.counters["frame_share_mean"] = state.iterations() ? sum / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_share_worst"] = worst;
    // The web requests are reset while the test server and the buyers still exist; Close removes
    // the players' engine state only afterwards.
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    Close();
}

void BM_ClanBankMovesSQLite(benchmark::State& s) { ClanMoves(s, sql::Dialect::SQLite); }
void BM_ClanBankMovesPostgreSQL(benchmark::State& s) { ClanMoves(s, sql::Dialect::PostgreSQL); }
void BM_PlainRowsSQLite(benchmark::State& s) { PlainRows(s, sql::Dialect::SQLite); }
void BM_PlainRowsPostgreSQL(benchmark::State& s) { PlainRows(s, sql::Dialect::PostgreSQL); }
// The iteration count is fixed so that the moves and the plain rows do the same amount of work.
// Being even, 20 also brings every sword back to its bag at the end of ClanMoves.
BENCHMARK(BM_ClanBankMovesSQLite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainRowsSQLite)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ClanBankMovesPostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainRowsPostgreSQL)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(MallWaiting)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
