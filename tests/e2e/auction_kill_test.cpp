// A map server on PostgreSQL killed in the middle of listings, purchases and take-backs: what is
// stored afterwards still adds up: every piece exists once and every coin is accounted for; the
// restarted server shows the seller every listing and revenue left, each taken back whole, and
// the buyer the bag that was stored; the offline merchant is gone and its stack comes back too.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "trade/auction_panels.h"
#include "trade/offline_merchant.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr const char* kItem = "potion_health";

struct Totals {
    int64_t gold = 0;    // characters, revenue rows and the fees taken
    int64_t pieces = 0;  // in the stored bags and on the auction house
};

template <class Slots> int32_t Pieces(const Slots& slots) {
    int32_t n = 0;
    for (const ItemSlot& s : slots)
        if (s.amount > 0 && s.item.name() == kItem) n += s.amount;
    return n;
}

Totals Stored() {
    Totals t;
    for (const sql::Row& r : Database::ExecuteReader("SELECT gold, inventory FROM characters_new WHERE name IN ('Ayla', 'Borg', 'Cem')")) {
        t.gold += r.at(0).AsInt64();
        std::vector<ItemSlot> bag;
        ItemString::LoadInventory(bag, 52, r.at(1).AsText());
        t.pieces += Pieces(bag);
    }
    for (const sql::Row& r : Database::ExecuteReader("SELECT item, price, itemName FROM TRADING_SHACK")) {
        if (r.at(2).AsText() == "REVENUE") t.gold += r.at(1).AsInt64();
        else t.pieces += Utils::GetItemFromItemCode(r.at(0).AsText()).amount;
    }
    t.gold += 100000 * Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol='TO TRADING SHACK'")->AsInt64();
    return t;
}

class AuctionKill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sql::TestDatabase::PgAvailable()) GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(Driver::PostgreSQL);
        e2e::AppendAdminToServerIni(*folder_);
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }
    // One process, one scene: a client of "cz" keeps the loaded "rizador".
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        return play::Enter(c, account, name, port, 1);
    }
    // The test's own connection, opened once while the servers are idle: opening applies the
    // schema, whose table locks would otherwise meet the servers' live transactions.
    void Db() {
        if (open_) return;
        folder_->OpenDatabase();
        open_ = true;
    }
    int64_t Scalar(const std::string& q) {
        Db();
        auto v = Database::ExecuteScalar(q);
        return v && !v->IsNull() ? v->AsInt64() : 0;
    }
    Totals Now() {
        Db();
        return Stored();
    }
    bool open_ = false;
    std::unique_ptr<e2e::WorkFolder> folder_;
};

void Send(Player& p, const char* call, auto... args) { p.SendCommand(play::PlayerCall(call), call, args...); }

TEST_F(AuctionKill, AccountsAddUpAfterAKillMidTrade) {
    for (const char* a : {"boss", "seller", "buyer"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    auto server = std::make_unique<e2e::GameProcess>();
    const uint16_t port = e2e::StartServer(*server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server->output();
    Db();
    std::unique_ptr<ClientConnection> cAdmin, cA, cB;
    Player* admin = Enter(cAdmin, "boss", "Admin", port);
    Player* a = Enter(cA, "seller", "Ayla", port);
    Player* b = Enter(cB, "buyer", "Borg", port);
    ASSERT_TRUE(admin && a && b) << server->output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server->output();
    for (const char* line : {"giveitem Ayla potion_health 160", "givemoney Ayla 2000000", "givemoney Borg 100000"}) {
        Chat::Of(*admin)->OnSubmit(std::string("/gm ") + line);
        e2e::PumpUntil([] { return false; }, 200ms);
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) >= 2000000 && play::Gold(*b) >= 100000; })) << server->output();
    auto slotOf = [&](int nth) {
        int seen = 0;
        for (int32_t i = 0; i < 28; ++i) {
            const ItemSlot& s = a->onlyOwnerSync->inventory[static_cast<size_t>(i)];
            if (s.amount == 20 && s.item.name() == kItem && seen++ == nth) return i;
        }
        return -1;
    };
    // One listing and one purchase store both characters; from here on the stored totals hold.
    Send(*a, "CmdListItemOnTradingShack", slotOf(0), int64_t{3});
    ASSERT_TRUE(e2e::PumpUntil([&] { return Now().pieces > 0; })) << server->output();
    Send(*b, "CmdBuyTradingShackItem", std::string("1"), int32_t{1});
    e2e::PumpUntil([] { return false; }, 500ms);
    // An offline merchant with one stack stands beside them.
    PlayerCalls::SendCommand(*a, PlayerComp::PlayerScripts, "CmdOpenSlaveMerchant", std::vector<int32_t>{slotOf(0)},
                             std::vector<int64_t>{5});
    ASSERT_TRUE(e2e::PumpUntil([&] { return !OfflineMerchant::InScene().empty(); })) << server->output();
    const Totals before = Now();
    ASSERT_GT(before.pieces, 100);

    // Listings, purchases and take-backs at once, then the kill in the middle of them.
    int rounds = 0;
    e2e::PumpUntil(
        [&] {
            ++rounds;
            if (rounds % 3 == 0 && slotOf(0) >= 0) Send(*a, "CmdListItemOnTradingShack", slotOf(0), int64_t{2 + rounds % 5});
            for (int id = 1; id < 30; ++id) Send(*b, "CmdBuyTradingShackItem", std::to_string(id), int32_t{1 + id % 4});
            if (rounds % 4 == 0)
                for (int id = 1; id < 40; id += 3) Send(*a, "CmdTakeBackMyItem", std::to_string(id));
            return rounds >= 40;
        },
        10s);
    server->Signal(SIGKILL);
    server->Wait(10s);
    cA.reset();
    cB.reset();
    cAdmin.reset();
    const Totals after = Now();
    EXPECT_EQ(after.pieces, before.pieces) << "every piece exists once";
    EXPECT_EQ(after.gold, before.gold) << "every coin is accounted for";

    // The restart: the buyer's bag and gold are the stored ones, the seller's panel lists every
    // row left (listings and revenue) and each comes back whole.
    Db();
    const sql::Row borg = Database::ExecuteReader("SELECT gold, inventory FROM characters_new WHERE name='Borg'").at(0);
    const int64_t borgGold = borg.at(0).AsInt64();
    std::vector<ItemSlot> borgBag;
    ItemString::LoadInventory(borgBag, 52, borg.at(1).AsText());
    const int64_t rows = Scalar("SELECT count(*) FROM TRADING_SHACK WHERE owner='seller'");
    ASSERT_GT(rows, 0);
    server = std::make_unique<e2e::GameProcess>();
    const uint16_t again = e2e::StartServer(*server, *folder_, "rizador", 0);
    ASSERT_NE(again, 0) << server->output();
    b = Enter(cB, "buyer", "Borg", again);
    ASSERT_NE(b, nullptr) << server->output();
    EXPECT_EQ(play::Gold(*b), borgGold);
    EXPECT_EQ(Pieces(b->onlyOwnerSync->inventory), Pieces(borgBag));
    a = Enter(cA, "seller", "Ayla", again);
    ASSERT_NE(a, nullptr) << server->output();
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_TRUE(OfflineMerchant::InScene().empty()) << "merchants end with their server";
    SceneObject& canvas = Scene::CreateFromJson(nlohmann::json{
        {"name", "Canvas"}, {"components", nlohmann::json::array({{{"type", "RectTransform"}}, {{"type", "Canvas"}}})}});
    Utils::ClientLocalPlayerHook() = [&] { return a; };
    TradingShackUI& ui = TradingShackUI::Create(canvas.transform());
    e2e::PumpUntil([] { return false; }, 400ms);
    // Asked again until it answers: a request in the first moments after entering goes unanswered.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (std::chrono::steady_clock::now() - asked > 3s) {
            asked = std::chrono::steady_clock::now();
            play::Tap(*Scene::Find("RefreshMyListings"));
        }
        return static_cast<int64_t>(ui.myRows.size()) == rows;
    }, 30s)) << ui.myRows.size() << " of " << rows << server->output();
    while (!ui.myRows.empty()) {
        const size_t left = ui.myRows.size();
        play::Tap(ui.myRows.back()->buyButton->sceneObject());
        ASSERT_TRUE(e2e::PumpUntil([&] { return ui.myRows.size() == left - 1; }, 20s)) << server->output();
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE owner='seller'"), 0);
    const Totals back = Now();
    EXPECT_EQ(back.pieces, before.pieces);
    EXPECT_EQ(back.gold, before.gold);
    const int64_t fees = 100000 * Scalar("SELECT count(*) FROM logs WHERE yol='TO TRADING SHACK'");
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a) + play::Gold(*b) + fees == before.gold; }))
        << "what the players are shown is what is stored";
}

// Two map servers, "rizador" and "cz" on channel 0, on one PostgreSQL database: a buyer on each
// asks for the same listing in the same frame, in some rounds while the seller takes it back:
// each listing goes to exactly one of them, the others keep their gold and bag, and over all
// characters and rows every piece exists once and the gold adds up.
TEST_F(AuctionKill, TwoServersRaceForEachListing) {
    for (const char* a : {"boss", "seller", "buyer", "rival"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess riz, cz;
    const uint16_t rizPort = e2e::StartServer(riz, *folder_, "rizador", 0);
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t czPort = e2e::StartServer(cz, *folder_, "cz", 0);
    ASSERT_NE(czPort, 0) << cz.output();
    Db();
    std::unique_ptr<ClientConnection> cAdmin, cA, cB, cC;
    Player* admin = Enter(cAdmin, "boss", "Admin", rizPort);
    Player* a = Enter(cA, "seller", "Ayla", rizPort);
    Player* b = Enter(cB, "buyer", "Borg", rizPort);
    Player* c = Enter(cC, "rival", "Cem", rizPort);
    ASSERT_TRUE(admin && a && b && c) << riz.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << riz.output();
    const int32_t kit = Pieces(a->onlyOwnerSync->inventory);
    for (const char* line : {"giveitem Ayla potion_health 160", "givemoney Ayla 1000000", "givemoney Borg 10000", "givemoney Cem 10000"}) {
        Chat::Of(*admin)->OnSubmit(std::string("/gm ") + line);
        e2e::PumpUntil([] { return false; }, 200ms);
    }
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return Pieces(a->onlyOwnerSync->inventory) == kit + 160 && play::Gold(*a) >= 1000000 && play::Gold(*b) >= 10000 &&
               play::Gold(*c) >= 10000;
    })) << riz.output();
    // Cem moves to cz: out of rizador (stored at logout), into cz.
    cC.reset();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Scalar("SELECT count(*) FROM characters_new WHERE name='Cem' AND online != ''") == 0; }, 20s))
        << riz.output();
    cC = play::Connect("rival", "pw rival", czPort);
    c = play::EnterWorld(*cC, "Cem", 1, 1);
    ASSERT_NE(c, nullptr) << cz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*c) >= 10000; })) << cz.output();
    const int64_t goldStart = play::Gold(*a) + play::Gold(*b) + play::Gold(*c);
    const int32_t piecesStart =
        Pieces(a->onlyOwnerSync->inventory) + Pieces(b->onlyOwnerSync->inventory) + Pieces(c->onlyOwnerSync->inventory);

    auto stackSlot = [&] {
        for (int32_t i = 0; i < 28; ++i) {
            const ItemSlot& s = a->onlyOwnerSync->inventory[static_cast<size_t>(i)];
            if (s.amount == 20 && s.item.name() == kItem) return i;
        }
        return -1;
    };
    int won[3] = {0, 0, 0};  // buyer on rizador, buyer on cz, the seller's take-back
    for (int round = 0; round < 8; ++round) {
        const int64_t listed = Scalar("SELECT count(*) FROM TRADING_SHACK WHERE owner='seller' AND itemName != 'REVENUE'");
        const int32_t slot = stackSlot();
        ASSERT_GE(slot, 0);
        Send(*a, "CmdListItemOnTradingShack", slot, int64_t{10});
        ASSERT_TRUE(e2e::PumpUntil([&] {
            return Scalar("SELECT count(*) FROM TRADING_SHACK WHERE owner='seller' AND itemName != 'REVENUE'") == listed + 1;
        })) << riz.output();
        const std::string id = std::to_string(
            Scalar("SELECT max(id) FROM TRADING_SHACK WHERE owner='seller' AND itemName != 'REVENUE'"));
        ASSERT_TRUE(e2e::PumpUntil([&] { return stackSlot() != slot || a->onlyOwnerSync->inventory[static_cast<size_t>(slot)].amount == 0; }));
        const int32_t pa = Pieces(a->onlyOwnerSync->inventory), pb = Pieces(b->onlyOwnerSync->inventory),
                      pc = Pieces(c->onlyOwnerSync->inventory);
        const int64_t gb = play::Gold(*b), gc = play::Gold(*c);
        Send(*b, "CmdBuyTradingShackItem", id, int32_t{20});
        Send(*c, "CmdBuyTradingShackItem", id, int32_t{20});
        if (round % 3 == 2) Send(*a, "CmdTakeBackMyItem", id);
        ASSERT_TRUE(e2e::PumpUntil([&] {
            return Pieces(a->onlyOwnerSync->inventory) + Pieces(b->onlyOwnerSync->inventory) +
                       Pieces(c->onlyOwnerSync->inventory) == pa + pb + pc + 20;
        }, 20s)) << "round " << round << riz.output() << cz.output();
        e2e::PumpUntil([] { return false; }, 700ms);  // a second winner would show by now
        const bool toB = Pieces(b->onlyOwnerSync->inventory) == pb + 20, toC = Pieces(c->onlyOwnerSync->inventory) == pc + 20,
                   back = Pieces(a->onlyOwnerSync->inventory) == pa + 20;
        ASSERT_EQ(toB + toC + back, 1) << "round " << round;
        EXPECT_EQ(play::Gold(*b), toB ? gb - 200 : gb) << "round " << round;
        EXPECT_EQ(play::Gold(*c), toC ? gc - 200 : gc) << "round " << round;
        ++won[toB ? 0 : toC ? 1 : 2];
        EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE id=" + id), 0);
    }
    EXPECT_EQ(won[0] + won[1] + won[2], 8);
    const int64_t fees = 100000 * Scalar("SELECT count(*) FROM logs WHERE yol='TO TRADING SHACK'");
    EXPECT_EQ(fees, 800000);

    // Both servers stop and store everyone; the stored totals are the players' and rows'.
    riz.Signal(SIGTERM);
    cz.Signal(SIGTERM);
    EXPECT_EQ(riz.Wait(30s), 0) << riz.output();
    EXPECT_EQ(cz.Wait(30s), 0) << cz.output();
    cAdmin.reset();
    cA.reset();
    cB.reset();
    cC.reset();
    const Totals end = Now();
    EXPECT_EQ(end.pieces, piecesStart) << "every piece exists once";
    EXPECT_EQ(end.gold, goldStart) << "every coin is accounted for";
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='REVENUE'"), won[0] + won[1]);
}

}  // namespace
