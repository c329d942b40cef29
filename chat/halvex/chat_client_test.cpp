/*
 * Runs chat clients against a chat server in one process and checks which lines arrive, for whom
 * and in what order. Join creates a client, gives it a token signed with the fixture's key and
 * waits for the acknowledgement; its hooks write arriving lines into a Seen, which the tests
 * compare. Permits are signed in the tests themselves, in place of a map server. One test uses the
 * module alone, before Initialize.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_test_support.h"

using namespace Halvex;
using namespace halvex_test;

namespace {

// The server fixture and the tokens and permits made here must share this key, or the server
// refuses them.
constexpr const char* kKey = "client-test-key";

// Same clock and unit as ChatServer::Now, so the expiry times made here compare correctly there.
std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

// Each entry is "sender:text", such as "Ayla:hi", so one comparison checks both parts. The hooks
// hold a reference, so the object has to live as long as lines can arrive.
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
        // The token may be set before the client is connected; Update then registers it on
        // connect, so the acknowledgement has to be waited for.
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
    bora.TakePermit("global", MakeChatPermit(kKey, PermitKind::Global, "Bora", 1, "paid", NowUnix()));
    bora.SendGlobalMessage("Bora", "paid");
    bora.SendGlobalMessage("Bora", "again");
    // "unpaid" finds no permit and "again" finds it already spent by "paid"; both stop in the
    // client, so one line is expected.
    ASSERT_TRUE(Pump([&] { return !a.global.empty(); }));
    Settle();
    EXPECT_EQ(a.global, std::vector<std::string>{"Bora:paid"});
}

TEST_F(ChatClientTest, AKingLineWaitsForThePermitOfItsTextAndReachesOneNation) {
    Seen k, same, other;
    std::vector<std::string> asked;
    ChatClient& king = Join("Rex", k, 2);
    Join("Sam", same, 2);
    Join("Oda", other, 1);
    king.hooks.RequestKingPermit = [&](const std::string& text) { asked.push_back(text); };
    // A permit pushed for a gift notice waits for that notice; the typed line asks for its own.
    king.TakePermit("king", MakeChatPermit(kKey, PermitKind::King, "Rex", 2, "Rex has_send_gift_to Sam : 5", NowUnix()));
    king.SendGlobalKingMessage("Rex", "hail", 2);
    // The hook is called inside SendGlobalKingMessage, so the request can be checked without
    // pumping.
    EXPECT_EQ(asked, std::vector<std::string>{"hail"});
    Settle();
    EXPECT_TRUE(same.king.empty());
    king.TakePermit("king", MakeChatPermit(kKey, PermitKind::King, "Rex", 2, "hail", NowUnix()));
    king.SendGlobalKingMessage("Rex", "Rex has_send_gift_to Sam : 5", 2);
    ASSERT_TRUE(Pump([&] { return same.king.size() == 2; }));
    Settle();
    // "hail" comes first because TakePermit sends the waiting line at once; the gift notice
    // follows with the permit kept since the start.
    EXPECT_EQ(same.king, (std::vector<std::string>{"Rex:hail", "Rex:Rex has_send_gift_to Sam : 5"}));
    // Still one request: the gift notice found its kept permit and did not ask.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(other.king.empty());
}

// The game may call the module between its creation and the module manager's Initialize.
TEST(ChatClientModule, SendsBeforeInitializeAreDroppedAndLogged) {
    ResetEngine();
    SceneObject& o = SceneObject::Create("chat");
    auto& m = o.AddComponent<ChatClient>(nlohmann::json::object());
    ASSERT_EQ(m.client, nullptr);
    LogCapture log;
    m.SendPM("Ann", "Bob", "hi");
    m.SendClanMessage("Ann", "clan");
    m.PMBlockChange(false);
    // The client does not verify a global permit, so any string gets the next line past the permit
    // check and on to the missing client in Send.
    m.TakePermit("global", "x");
    m.SendGlobalMessage("Ann", "paid");
    // Logs nothing, as Register returns quietly without a client; the call only has to survive the
    // null pointer.
    m.SetEt("token");
    EXPECT_TRUE(log.Contains("whisper before the chat client was initialised"));
    EXPECT_TRUE(log.Contains("clan line before"));
    EXPECT_TRUE(log.Contains("whisper switch before"));
    EXPECT_TRUE(log.Contains("global line before"));
    Engine::ResetForTests();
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
    // The refusal comes back to the sender as a whisper, so it shows up in Ayla's list and not in
    // Bora's.
    EXPECT_NE(a.pm.front().find("is_blocked_whisper"), std::string::npos);
    bora.PMBlockChange(true);
    // The switch and the whisper travel on different connections, so the switch must have arrived
    // before the whisper is sent.
    Settle();
    ayla.SendPM("Ayla", "Bora", "now");
    ASSERT_TRUE(Pump([&] { return !b.pm.empty(); }));
}

TEST_F(ChatClientTest, ARestartedChatServerHearsTheRegistrationAtOnce) {
    Seen a;
    ChatClient& ayla = Join("Ayla", a);
    // Read before the stop, so that the server can come back on the port the client knows.
    std::uint16_t port = PortOf(*server);
    server->StopHalvex();
    ASSERT_TRUE(Pump([&] { return !ayla.client->isConnected(); }));
    EXPECT_FALSE(ayla.registered);
    // Emptied by hand, so the entry counted at the end can only come from the new registration.
    chat->ConnectedPlayers.clear();
    chat->ConnectedPlayersConnIdFromNick.clear();
    server->GetTransport()->port = port;
    server->StartHalvex();
    // Meeting this limit takes the connect branch of Update; the next periodic setup may be up to
    // kSetupPeriod away.
    ASSERT_TRUE(Pump([&] { return ayla.registered; }, 0.5));
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Ayla"), 1u);
}

}  // namespace
