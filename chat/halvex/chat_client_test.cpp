#include <gtest/gtest.h>

#include <chrono>

#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_test_support.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

constexpr const char* kKey = "client-test-key";

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

struct Seen {
    std::vector<std::string> pm, clan, global, king;
};

class ChatClientTest : public ChatServerFixture {
protected:
    ChatClientTest() : ChatServerFixture(kKey) {}

    // A game client's chat object: client, module manager and the chat client module.
    ChatClient& Join(const std::string& name, Seen& seen, int nation = 1, const std::string& clan = "") {
        HalvexClient& c = MakeClient(PortOf(*server), "client_" + name);
        c.sceneObject().AddComponent<ModuleManager>();
        auto& m = c.sceneObject().AddComponent<ChatClient>(nlohmann::json::object());
        m.hooks.OnPM = [&seen](const std::string& s, const std::string& t) { seen.pm.push_back(s + ":" + t); };
        m.hooks.OnClanMessage = [&seen](const std::string& s, const std::string& t) { seen.clan.push_back(s + ":" + t); };
        m.hooks.OnGlobalMessage = [&seen](const std::string& s, const std::string& t) { seen.global.push_back(s + ":" + t); };
        m.hooks.OnGlobalKingMessage = [&seen](const std::string& s, const std::string& t) { seen.king.push_back(s + ":" + t); };
        m.SetEt(MakeChatToken(kKey, {name, clan, nation, NowUnix() + kChatTokenLifetimeSeconds}));
        EXPECT_TRUE(Pump([&] { return m.registered; }));
        return m;
    }
};

TEST_F(ChatClientTest, RegistersAtConnectAndLinesCross) {
    Seen a, b;
    ChatClient& ayla = Join("Ayla", a, 1, "Wolves");
    ChatClient& bora = Join("Bora", b, 1, "Wolves");
    ayla.SendPM("Ayla", "Bora", "hi");
    ayla.SendClanMessage("Ayla", "clan hi");
    ASSERT_TRUE(Pump([&] { return !b.pm.empty() && !b.clan.empty(); }));
    EXPECT_EQ(b.pm.front(), "Ayla:hi");
    EXPECT_EQ(b.clan.front(), "Ayla:clan hi");

    // A paid line goes only with a permit, and each permit once.
    bora.SendGlobalMessage("Bora", "unpaid");
    bora.TakePermit("global", MakeChatPermit(kKey, PermitKind::Global, "Bora", 1, NowUnix()));
    bora.SendGlobalMessage("Bora", "paid");
    bora.SendGlobalMessage("Bora", "again");
    ASSERT_TRUE(Pump([&] { return !a.global.empty(); }));
    Settle();
    EXPECT_EQ(a.global, std::vector<std::string>{"Bora:paid"});
}

TEST_F(ChatClientTest, AKingLineWaitsForItsPermitAndReachesOneNation) {
    Seen k, same, other;
    int asked = 0;
    ChatClient& king = Join("Rex", k, 2);
    Join("Sam", same, 2);
    Join("Oda", other, 1);
    king.hooks.RequestKingPermit = [&] { ++asked; };
    king.SendGlobalKingMessage("Rex", "hail", 2);
    EXPECT_EQ(asked, 1);
    Settle();
    EXPECT_TRUE(same.king.empty());
    king.TakePermit("king", MakeChatPermit(kKey, PermitKind::King, "Rex", 2, NowUnix()));
    ASSERT_TRUE(Pump([&] { return !same.king.empty(); }));
    Settle();
    EXPECT_EQ(same.king.front(), "Rex:hail");
    EXPECT_TRUE(other.king.empty());
}

TEST_F(ChatClientTest, TheWhisperBlockIsSaidAgainAfterEveryRegistration) {
    Seen a, b;
    ChatClient& ayla = Join("Ayla", a);
    ChatClient& bora = Join("Bora", b);
    bora.PMBlockChange(false);
    Settle();
    // The periodic setup re-registers, which clears the block on the server: the client resends it.
    bora.registered = false;
    ASSERT_TRUE(Pump([&] { return bora.registered; }, 1.0));
    Settle();
    ayla.SendPM("Ayla", "Bora", "psst");
    ASSERT_TRUE(Pump([&] { return !a.pm.empty(); }));
    EXPECT_TRUE(b.pm.empty());
    EXPECT_NE(a.pm.front().find("is_blocked_whisper"), std::string::npos);
    bora.PMBlockChange(true);
    Settle();
    ayla.SendPM("Ayla", "Bora", "now");
    ASSERT_TRUE(Pump([&] { return !b.pm.empty(); }));
}

TEST_F(ChatClientTest, ARestartedChatServerHearsTheRegistrationAtOnce) {
    Seen a;
    ChatClient& ayla = Join("Ayla", a);
    std::uint16_t port = PortOf(*server);
    server->StopHalvex();
    ASSERT_TRUE(Pump([&] { return !ayla.client->isConnected(); }));
    EXPECT_FALSE(ayla.registered);
    chat->ConnectedPlayers.clear();
    chat->ConnectedPlayersConnIdFromNick.clear();
    server->GetTransport()->port = port;
    server->StartHalvex();
    ASSERT_TRUE(Pump([&] { return ayla.registered; }, 0.5));
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Ayla"), 1u);
}

}  // namespace
