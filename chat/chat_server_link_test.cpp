/*
 * Tests the address forms and then the whole path of a revocation, from ChatRevocations::Tell
 * through the link to a running chat server. The fixture and ChatGlobal share one key, so tokens
 * and revocations signed here verify on the server. The delivery test covers a connected server,
 * one that is stopped and started again, and a link that has been destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "chat/chat_global.h"
#include "chat/chat_server_link.h"
#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_test_support.h"
#include "server/db/chat_revocations.h"

using namespace halvex_test;

namespace {

constexpr const char* kKey = "link-test-key";

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}

class ChatServerLinkTest : public ChatServerFixture {
protected:
    ChatServerLinkTest() : ChatServerFixture(kKey) {}
    void SetUp() override {
        ChatServerFixture::SetUp();
        ChatGlobal::ResetForTests();
        ChatGlobal::Key() = kKey;
    }
    void TearDown() override {
        ChatGlobal::ResetForTests();
        // The key is global state; clearing it keeps it out of later tests.
        ChatGlobal::Key().clear();
        ChatServerFixture::TearDown();
    }
    // A player's chat connection registered as `name` with a token from before any revocation.
    Halvex::HalvexClient& Registered(const std::string& name, const std::string& clan) {
        Halvex::HalvexClient& c = MakeClient(PortOf(*server), "player_" + name);
        EXPECT_TRUE(Pump([&] { return c.isConnected(); }));
        Halvex::RegisterCharacterMsg m;
        m.token = Halvex::MakeChatToken(kKey, {name, clan, 1, NowUnix() + 600, name + "_acc", 1});
        c.Send(m);
        // Waits for the server's own table, since Send returning does not show that the name is
        // registered.
        EXPECT_TRUE(Pump([&] { return chat->ConnectedPlayersConnIdFromNick.count(name) == 1; }));
        return c;
    }
};

TEST(ChatServerLinkAddress, HostAndPortForms) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        std::uint16_t port;
    } cases[] = {
        {"chat.example.internal", true, "chat.example.internal", 7700},
        {"10.0.0.5:7710", true, "10.0.0.5", 7710},
        {"[2001:db8::7]:7711", true, "2001:db8::7", 7711},
        {"[2001:db8::7]", true, "2001:db8::7", 7700},
        {"host:0", false, "", 0},
        {"host:70000", false, "", 0},
        {"host:x", false, "", 0},
        {":7700", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        std::uint16_t port = 0;
        EXPECT_EQ(ChatServerLink::ParseAddress(c.text, host, port), c.ok) << c.text;
        // On a refusal the outputs hold leftovers, so they are compared only for accepted texts.
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

// What the moderation and clan paths tell reaches the chat server through the map server's own
// link, also when the chat server comes up only later.
TEST_F(ChatServerLinkTest, RevocationsReachTheChatServerAndWaitForIt) {
    Registered("Ann", "Wolves");
    Registered("Bob", "");
    const std::uint16_t port = PortOf(*server);
    ChatServerLink* link = ChatServerLink::Create("127.0.0.1:" + std::to_string(port));
    ASSERT_NE(link, nullptr);
    ChatRevocations::Tell(ChatRevocations::Kind::Clan, "Ann", "Wolves");
    // Zero pending means answered, not just sent, so the clan can be checked right after.
    ASSERT_TRUE(Pump([&] { return link->Pending() == 0; }));
    EXPECT_EQ(chat->PlayersClan.count(chat->ConnectedPlayersConnIdFromNick.at("Ann")), 0u);

    // The chat server is away: the revocation waits and goes once it is back.
    server->StopHalvex();
    // The loss must be seen before the next Tell, so that the new entry finds no connection to go
    // out on.
    ASSERT_TRUE(Pump([&] { return !link->sceneObject().GetComponent<Halvex::HalvexClient>()->isConnected(); }));
    ChatRevocations::Tell(ChatRevocations::Kind::Account, "Bob_acc");
    Settle();
    EXPECT_EQ(link->Pending(), 1u);
    // Emptied by hand so that a "Bob" found at the end could only come from the new registration.
    chat->ConnectedPlayers.clear();
    chat->ConnectedPlayersConnIdFromNick.clear();
    // The link keeps the address it was created with, so the server has to return on the same
    // port.
    server->GetTransport()->port = port;
    server->StartHalvex();
    ASSERT_TRUE(Pump([&] { return link->Pending() == 0; }, 0.5));
    // Bob's token from before the ban no longer registers.
    Halvex::HalvexClient& again = MakeClient(port, "bob_again");
    ASSERT_TRUE(Pump([&] { return again.isConnected(); }));
    Halvex::RegisterCharacterMsg m;
    // Correctly signed and with 600 s to run, so neither the signature nor expiry explains the
    // refusal.
    m.token = Halvex::MakeChatToken(kKey, {"Bob", "", 1, NowUnix() + 600, "Bob_acc", 1});
    again.Send(m);
    // A refused registration gives no table change to wait for, so the test lets things settle and
    // then looks.
    Settle(60);
    EXPECT_EQ(chat->ConnectedPlayersConnIdFromNick.count("Bob"), 0u);

    // Without a link (no "chat_server"), telling is harmless.
    Component::Destroy(link->sceneObject());
    // Lets the destruction run, so that OnDestroy has cleared the sink before the next Tell.
    FrameLoop::Step(0.01);
    ChatRevocations::Tell(ChatRevocations::Kind::Muted, "Ann");
}

}  // namespace
