// Trade and market stall with real processes: a map server and two clients with fresh
// characters at level 1. This covers what the protocol does below level 35: the stall record
// reaches every client, the level refusals come back as popups, and garbage orders change
// nothing (the road at level 35 is in trade_road_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>

#include "entities/player.h"
#include "net/fast_sync.h"
#include "network_manager/login_road_calls.h"
#include "network_manager/remote_call_table.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "trade/pazar.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// Returns the first spawned player that is not the connection's own, or null while none has
// arrived, so callers poll it. With exactly two characters in the world the result is unambiguous;
// a third would make it depend on the order of the spawned map.
Player* Other(ClientConnection& c) {
    for (auto& [netId, id] : c.client().spawned()) {
        Player* p = id->GetComponent<Player>();
        if (p && !id->isLocalPlayer()) return p;
    }
    return nullptr;
}

// Fixture whose popup hook collects keys from both in-process clients into one list, so an entry
// does not tell which client received it.
class TradeStall : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        // A skip returns from here before folder_ is made, yet TearDown still runs, so TearDown
        // must not touch folder_.
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        popups_.clear();
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be cleared before the fixture is destroyed.
        // The database reset below also covers a test that an ASSERT ended before its own reset.
        LoginRoadClientHooks::ShowPopup() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }
    // Searches everything received since SetUp: a key that has already come matches at once, so
    // waiting for the same key twice would not prove a second popup.
    bool Popup(const std::string& key) {
        return e2e::PumpUntil([&] { return std::find(popups_.begin(), popups_.end(), key) != popups_.end(); });
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::string> popups_;
};

TEST_P(TradeStall, RefusalsBelowLevel35AndGarbageOrders) {
    e2e::WorkFolder& folder = *folder_;
    ASSERT_EQ(e2e::CreateAccount(folder, "seller", "stall one"), 0);
    ASSERT_EQ(e2e::CreateAccount(folder, "buyer", "stall two"), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder);
    ASSERT_NE(port, 0) << server.output();

    auto a = play::Connect("seller", "stall one", port);
    play::LoadMapScene(*a, "rizador");
    Player* ayla = play::EnterWorld(*a, "Ayla", 1, 1);
    ASSERT_NE(ayla, nullptr) << server.output();
    auto b = play::Connect("buyer", "stall two", port);
    Player* borg = play::EnterWorld(*b, "Borg", 1, 1);
    ASSERT_NE(borg, nullptr) << server.output();
    Player* borgOnA = nullptr;
    Player* aylaOnB = nullptr;
    // The assignments run on every poll until both pointers are set; each is the other character
    // as seen by that client.
    ASSERT_TRUE(e2e::PumpUntil([&] { return (borgOnA = Other(*a)) && (aylaOnB = Other(*b)); }, 15s)) << server.output();
    EXPECT_NE(PazarSYNC::Of(*aylaOnB), nullptr) << "every player object carries the stall record";
    const int64_t goldB = borg->GetComponent<OnlyOwnerSync>()->gold.Get();
    e2e::PumpUntil([] { return false; }, 1s);

    // A trade request from level 1: refused with the popup to the requester only.
    ayla->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", borgOnA->GetComponent<NetworkIdentity>());
    // CmdTradeRequestSend carries no partner argument, so the target has to be set and synced back
    // first.
    e2e::PumpUntil([&] { return ayla->target() == borgOnA; }, 5s);
    ayla->SendCommand(play::PlayerCall("CmdTradeRequestSend"), "CmdTradeRequestSend");
    ASSERT_TRUE(Popup("must_above_35_for_trading")) << server.output();
    EXPECT_EQ(borg->tradeRequestFrom.Get(), "");

    // Opening a stall below level 35.
    Pazar::acPazari(*ayla, {{0, 100}});
    ASSERT_TRUE(Popup("above_35_for_merchant")) << server.output();
    // The popup reaches only the seller's side; the extra half second gives a stall opened despite
    // it time to show on the buyer's copy.
    e2e::PumpUntil([] { return false; }, 500ms);
    EXPECT_NE(aylaOnB->state(), StateEnum::PAZAR);

    // Garbage orders: refused, nothing changes, the buyer stays connected.
    for (auto [slot, amount] : {std::pair{0, 0}, std::pair{-1, 1}, std::pair{1 << 30, 1}, std::pair{0, -7}, std::pair{0, INT32_MAX}})
        Pazar::SendItemSatinAl(*borg, "Ayla", slot, 1e30f, amount);
    Pazar::SendItemSatinAl(*borg, "Nobody", 0, 1.0f, 1);
    borg->SendCommand(play::PlayerCall("CmdTradeOfferItem"), "CmdTradeOfferItem", int32_t{-9}, int32_t{1 << 30});
    // A refusal gives no event to wait for here, so the predicate is never true and the full
    // second passes before the checks.
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_TRUE(b->client().isConnected());
    EXPECT_EQ(borg->GetComponent<OnlyOwnerSync>()->gold.Get(), goldB);

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
    a.reset();
    b.reset();
    // Opened only after the server has exited, so the count covers all it wrote.
    folder.OpenDatabase();
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol IN ('trade', 'PAZAR')")->AsInt64(), 0);
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(TradeStall);

}  // namespace
