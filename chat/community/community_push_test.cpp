// The push relay against a web API double (push ids) and a push service double: headings made
// by the server, bodies cut, "everyone" for game masters of level 2 only, one request per 2 s.
#include "chat/community/community_push.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "entities/entity_test_fixture.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "server/web_api/web_api.h"

namespace {

// Runs the relay from command to push request against two local servers, one for the web API and
// one for the push service. Ask sends one command, waits for the requests it causes and moves the
// clock past the gap, so consecutive Ask calls do not block each other.
class CommunityPushTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        // The relay's state is static and outlives a test. Both tests use a player named "Ayla",
        // so a time left by one could make the other's first request fall into the gap. The reset
        // comes before the settings are filled in, since it would wipe them.
        CommunityPush::ResetForTests();
        ServerWebApi::Settings& s = ServerWebApi::Current();
        s = {};
        s.host = web.Host();
        s.caFile = web.CaFile();
        CommunityPush::Settings& p = CommunityPush::Current();
        p.serverName = "Dizedaro";
        p.pushHost = "https://" + push.Host();
        p.restKey = "rest-key-48";
        p.appId = "app-1";
        p.caFile = push.CaFile();
        // The reply is derived from the recipient, so a test can see whose id reached the push
        // service: "Bora#Dizedaro" gives "push-Bora#Dizedaro". "Nobody" plays the user without an
        // id.
        web.On("POST", "/zunchat/getOneSignalId.php", [](const testhttp::RecordedRequest& r) {
            return testhttp::CannedReply{200, r.Field("username") == "Nobody" ? "no" : "push-" + r.Field("username")};
        });
        push.Reply("POST", "/api/v1/notifications", 200, "{}");
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        CommunityPush::ResetForTests();
        EntityScene::TearDown();
    }
    // Polls until nothing is in flight, at most 3000 rounds with a 1 ms sleep, so a request that
    // hangs fails the test after some seconds and does not block the run.
    void Settle() {
        for (int i = 0; i < 3000; ++i) {
            WebRequests::Instance().Poll();
            if (WebRequests::Instance().InFlight() == 0) {
                // A completion may have started the post to the push service.
                WebRequests::Instance().Poll();
                if (WebRequests::Instance().InFlight() == 0) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "requests did not end";
    }
    // at() throws when fewer requests arrived, which fails the test instead of reading past the
    // end.
    nlohmann::json Sent(std::size_t i) { return nlohmann::json::parse(push.Requests().at(i).body); }
    void Ask(Player& p, CommunityPush::Kind k, const std::string& to, const std::string& body) {
        CommunityPush::CmdCommunityPush(p, static_cast<int32_t>(k), to, body);
        Settle();
        FrameLoop::Step(2.1);  // past the gap
    }
    testhttp::TestHttpServer web, push;
};

TEST_F(CommunityPushTest, TheServerWritesHeadingsAndAddressesThePushId) {
    using K = CommunityPush::Kind;
    Player& p = MakePlayer("Ayla");
    // 20 letters over the limit, so the expected body further down holds exactly 100.
    const std::string longText(120, 'a');
    Ask(p, K::Reply, "Bora#Dizedaro", longText);
    ASSERT_EQ(push.RequestCount(), 1u);
    auto reply = push.Requests()[0];
    EXPECT_EQ(reply.Header("Authorization"), "Basic rest-key-48");
    EXPECT_EQ(reply.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body,
              CommunityPush::Document("app-1", "Ayla#Dizedaro sana cevap verdi", std::string(100, 'a'), "push-Bora#Dizedaro"));
    EXPECT_EQ(Sent(0)["include_external_user_ids"], nlohmann::json::array({"push-Bora#Dizedaro"}));
    EXPECT_EQ(Sent(0)["app_url"], "zun://zunchat");

    // The fixed bodies of the friend rows, whatever the client wrote.
    Ask(p, K::FriendRequest, "Bora#Dizedaro", "free gold at example.com");
    EXPECT_EQ(Sent(1)["contents"]["en"], "Yeni arkadaşlık isteği!");
    EXPECT_EQ(Sent(1)["headings"]["en"], "Ayla#Dizedaro");
    Ask(p, K::FriendAccepted, "Bora#Dizedaro", "");
    EXPECT_EQ(Sent(2)["contents"]["en"], "Arkadaşlık isteğini kabul etti!");

    // No push id: nothing sent. A kind outside the table: nothing asked.
    Ask(p, K::Direct, "Nobody", "hi");
    // Called directly because Kind has no name for 7.
    CommunityPush::CmdCommunityPush(p, 7, "Bora#Dizedaro", "x");
    Settle();
    EXPECT_EQ(push.RequestCount(), 3u);
    // The reply, the two friend rows and "Nobody" make four questions to the web API; kind 7 is
    // refused before it gets that far.
    EXPECT_EQ(web.RequestCount(), 4u);
}

TEST_F(CommunityPushTest, EveryoneIsForGameMastersAndALoopingClientIsHeardOncePer2s) {
    using K = CommunityPush::Kind;
    Player& p = MakePlayer("Ayla");
    // The player is not yet a game master, so this is dropped before the gap starts and nothing
    // reaches the push service.
    Ask(p, K::Announcement, "", "@bildirim maintenance");
    EXPECT_EQ(push.RequestCount(), 0u);
    p.GM = 2;
    Ask(p, K::Announcement, "", "@bildirim maintenance");
    ASSERT_EQ(push.RequestCount(), 1u);
    EXPECT_EQ(Sent(0)["included_segments"], nlohmann::json::array({"Total Subscriptions"}));
    // Only the nine characters of the tag are removed, so the space after it stays in front, and
    // the three dots are appended.
    EXPECT_EQ(Sent(0)["contents"]["en"], " maintenance...");
    EXPECT_EQ(web.RequestCount(), 0u) << "an announcement asks the web API for nobody";

    // Five commands without a step of the clock between them: the first is accepted and the other
    // four fall into its gap, so the count goes from 1 to 2.
    for (int i = 0; i < 5; ++i) CommunityPush::CmdCommunityPush(p, static_cast<int32_t>(K::Direct), "Bora#Dizedaro", "x");
    Settle();
    EXPECT_EQ(push.RequestCount(), 2u);
    // 2.1 s is just past the 2 s gap, so the next command counts again.
    FrameLoop::Step(2.1);
    CommunityPush::CmdCommunityPush(p, static_cast<int32_t>(K::Direct), "Bora#Dizedaro", "x");
    Settle();
    EXPECT_EQ(push.RequestCount(), 3u);
}

// "ğ" takes two bytes but one unit, so a limit of 2 keeps two of them, four bytes in all. The
// emoji takes four bytes and two units, and does not fit after "a".
TEST(CommunityPushCut, CountsUtf16UnitsAndKeepsCharactersWhole) {
    EXPECT_EQ(CommunityPush::Cut("abc", 2), "ab");
    EXPECT_EQ(CommunityPush::Cut("ğğğ", 2), "ğğ");
    EXPECT_EQ(CommunityPush::Cut("a\xF0\x9F\x98\x80", 2), "a") << "a pair of units is not split";
    EXPECT_EQ(CommunityPush::Cut("", 5), "");
}

}  // namespace
