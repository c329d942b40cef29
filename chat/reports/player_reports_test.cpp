// The player report on the map server against a web API double: the fee only once the web API
// took the report, the reporter the calling character, the fields of each report path.
#include "chat/reports/player_reports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "entities/call_trace.h"
#include "entities/entity_test_fixture.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "server/web_api/web_api.h"
#include "social/player_social.h"
#include "social/whispers.h"

namespace {

class PlayerReportTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        PlayerReports::ResetForTests();
        ServerWebApi::Settings& s = ServerWebApi::Current();
        s = {};
        s.host = web.Host();
        s.caFile = web.CaFile();
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        EntityScene::TearDown();
    }
    // Polls the requests as the frame loop does until the web API got `n` and they ended.
    void Settle(std::size_t n) {
        for (int i = 0; i < 4000; ++i) {
            WebRequests::Instance().Poll();
            if (web.RequestCount() >= n && WebRequests::Instance().InFlight() == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "requests did not end";
    }
    testhttp::TestHttpServer web;
};

TEST_F(PlayerReportTest, TheFeeIsTakenOnlyAfterTheWebApiTookTheReport) {
    web.Reply("POST", "/addAPMReport.php", 200, "ok");
    web.Reply("POST", "/addPlayerReport.php", 500, "down");
    Player& p = MakePlayer("Ayla");

    // A report without the fee's ask is dropped.
    p.onlyOwnerSync->gold = 200000;
    PlayerReports::CmdSendPlayerReport(p, false, "Bora", "Bora: hi", "", "", "");
    EXPECT_EQ(web.RequestCount(), 0u);
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 200000);

    // 100,000 gold is not enough: refused before any post.
    Whispers::CmdReportAPM(p);
    p.onlyOwnerSync->gold = 100000;
    PlayerReports::CmdSendPlayerReport(p, false, "Bora", "Bora: hi", "", "", "");
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetShowPopupMessage(dont_have_enought_coins)"), 1);
    EXPECT_EQ(web.RequestCount(), 0u);

    // 100,001: posted with the server's name of the reporter, then paid.
    p.onlyOwnerSync->gold = 100001;
    Whispers::CmdReportAPM(p);
    PlayerReports::CmdSendPlayerReport(p, false, "Bora", "Bora: hi", "ignored", "ignored", "ignored");
    Whispers::CmdReportAPM(p);
    PlayerReports::CmdSendPlayerReport(p, false, "Bora", "again", "", "", "");  // one in flight per player
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 100001) << "nothing taken before the web API answered";
    Settle(1);
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 1);
    ASSERT_EQ(web.RequestCount(), 1u);
    auto sent = web.Requests()[0];
    std::vector<std::string> names;
    for (auto& [k, v] : sent.form) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"reporter", "reported", "message", "time"}));
    EXPECT_EQ(sent.Field("reporter"), "Ayla");
    EXPECT_EQ(sent.Field("message"), "Bora: hi");

    // The player report's path and fields; a failed post keeps the gold.
    p.onlyOwnerSync->gold = 200000;
    Whispers::CmdReportAPM(p);
    PlayerReports::CmdSendPlayerReport(p, true, "Bora", "", "Dizedaro1", "Dizedaro", "-3,8");
    Settle(2);
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 200000);
    auto player = web.Requests()[1];
    EXPECT_EQ(player.path, "/addPlayerReport.php");
    EXPECT_EQ(player.Field("location"), "-3,8");
    EXPECT_EQ(player.Field("mapName"), "Dizedaro");
    EXPECT_EQ(player.Field("message"), "");

    // Oversized or empty fields from a changed client are dropped unpaid.
    for (auto send : {+[](Player& q) { PlayerReports::CmdSendPlayerReport(q, false, "", "x", "", "", ""); },
                      +[](Player& q) { PlayerReports::CmdSendPlayerReport(q, false, "Bora", std::string(8001, 'x'), "", "", ""); },
                      +[](Player& q) { PlayerReports::CmdSendPlayerReport(q, true, std::string(65, 'B'), "", "", "", ""); }}) {
        Whispers::CmdReportAPM(p);
        send(p);
    }
    EXPECT_EQ(web.RequestCount(), 2u);
}

}  // namespace
