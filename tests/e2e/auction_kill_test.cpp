// A map server on PostgreSQL killed in the middle of listings, purchases and take-backs: what is
// stored afterwards still adds up: every piece exists once and every coin is accounted for.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr const char* kItem = "potion_health";

struct Totals {
    int64_t gold = 0;    // characters, revenue rows and the fees taken
    int64_t pieces = 0;  // in the stored bags and on the auction house
};

int32_t Pieces(const std::vector<ItemSlot>& slots) {
    int32_t n = 0;
    for (const ItemSlot& s : slots)
        if (s.amount > 0 && s.item.name() == kItem) n += s.amount;
    return n;
}

Totals Stored() {
    Totals t;
    for (const sql::Row& r : Database::ExecuteReader("SELECT gold, inventory FROM characters_new WHERE name IN ('Ayla', 'Borg')")) {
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
        std::ofstream(folder_->path() / "server.ini", std::ios::app) << "admin_account=boss\nadmin_character=Admin\n";
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        Database::Reset();
        Engine::ResetForTests();
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name, uint16_t port) {
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, "rizador");
        return play::EnterWorld(*c, name, 1, 1);
    }
    Totals Now() {
        folder_->OpenDatabase();
        Totals t = Stored();
        Database::Reset();
        return t;
    }
    std::unique_ptr<e2e::WorkFolder> folder_;
};

void Send(Player& p, const char* call, auto... args) { p.SendCommand(play::PlayerCall(call), call, args...); }

TEST_F(AuctionKill, AccountsAddUpAfterAKillMidTrade) {
    for (const char* a : {"boss", "seller", "buyer"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    auto server = std::make_unique<e2e::GameProcess>();
    const uint16_t port = e2e::StartServer(*server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server->output();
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
}

}  // namespace
