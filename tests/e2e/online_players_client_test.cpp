// A client knows the players it has by name, as the server does: a player already in the map is
// in the arriving client's registry with the object the client shows, and leaves it when that
// player logs out. A real map server; this process holds both clients.
#include <gtest/gtest.h>

#include <algorithm>

#include "entities/player.h"
#include "foundation/utils.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

class OnlinePlayersOnClient : public play::DriverTest {
protected:
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        play::DriverTest::TearDown();
    }
};

bool Listed(const Player* p) {
    const auto& list = Player::onlinePlayersList();
    return p && std::find(list.begin(), list.end(), p) != list.end();
}

TEST_P(OnlinePlayersOnClient, AnotherPlayersArrivalAndLeavingChangeTheClientsList) {
    e2e::WorkFolder& folder = *folder_;
    for (const char* a : {"stayer", "visitor"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, folder, "rizador", 1);
    ASSERT_NE(port, 0) << server.output();

    // The visitor is in the map first, so the other client's copy of it is the last one named.
    std::unique_ptr<ClientConnection> cVisitor, cMe;
    Player* visitor = play::Enter(cVisitor, "visitor", "Visitor", port);
    ASSERT_NE(visitor, nullptr) << server.output();
    Player* me = play::Enter(cMe, "stayer", "Stayer", port);
    ASSERT_NE(me, nullptr) << server.output();
    Utils::ClientLocalPlayerHook() = [&] { return me; };
    EXPECT_EQ(Player::FindOnline("Stayer"), me);
    EXPECT_TRUE(Listed(me));

    Player* seen = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (seen = play::OtherOnClient(*cMe, "Visitor")) != nullptr; }, 30s));
    EXPECT_EQ(Player::FindOnline("Visitor"), seen);
    EXPECT_TRUE(Listed(seen));

    cVisitor->Disconnect();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::OtherOnClient(*cMe, "Visitor") == nullptr; }, 30s)) << server.output();
    EXPECT_EQ(Player::FindOnline("Visitor"), nullptr);
    EXPECT_FALSE(Listed(seen));
    EXPECT_EQ(Player::FindOnline("Stayer"), me);
    cMe->Disconnect();
}

E2E_ROAD_ON_SQLITE(OnlinePlayersOnClient);

}  // namespace
