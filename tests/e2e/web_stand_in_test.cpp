// The web service stand-in beside a real map server on one database: an account made by the
// operator command logs in through the web, the channel list shows the live map server with its
// players, and admission lets the player in.
#include <gtest/gtest.h>

#include "platform/http/web_request.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;

const std::string kBom = "\xEF\xBB\xBF";

class WebStandInRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        WebRequests::ResetForTests();
        e2e::AppendServerIni(*folder_, "web_api_secret=e2e-map-secret\n");
        web_.StartProgram(GAME_WEB_BINARY, {"-dataPath", folder_->path().string(), "-port", "0"});
        ASSERT_TRUE(web_.WaitFor("web stand-in listening on", 60s)) << web_.output();
        const std::string key = "https://127.0.0.1:";
        const std::string& out = web_.output();
        port_ = std::stoi(out.substr(out.find(key) + key.size()));
        ca_ = (folder_->path() / "web-cert.pem").string();
        e2e::AppendWebApiToServerIni(*folder_, "127.0.0.1:" + std::to_string(port_), ca_);
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        if (web_.running()) {
            web_.Signal(SIGTERM);
            EXPECT_EQ(web_.Wait(30s), 0) << web_.output();
        }
        play::DriverTest::TearDown();
    }

    // A call as the client makes it: HTTPS to the stand-in, trusting its certificate by file.
    std::string Call(const std::shared_ptr<WebRequest>& r) {
        r->SetCaFile(ca_);
        r->SetTimeout(20);
        r->Send();
        EXPECT_TRUE(e2e::PumpUntil([&] { return r->isDone(); }, 30s)) << r->url();
        EXPECT_TRUE(r->succeeded()) << r->url() << ": " << r->error();
        return r->text();
    }
    std::string Get(const std::string& path) { return Call(WebRequest::Get(Url(path))); }
    std::string Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        WebForm f;
        for (const auto& [k, v] : fields) f.AddField(k, v);
        return Call(WebRequest::Post(Url(path), f));
    }
    std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

    e2e::GameProcess web_;
    int port_ = 0;
    std::string ca_;
};

TEST_P(WebStandInRoad, OperatorAccountLogsInAndTheChannelListShowsTheLiveServer) {
    ASSERT_EQ(e2e::CreateAccount(*folder_, "alice", "pw alice"), 0);
    EXPECT_EQ(Post("/girisV2.php", {{"username", "alice"}, {"password", "pw alice"}, {"imei", "e2e"}}), kBom + "yes");
    EXPECT_EQ(Post("/girisV2.php", {{"username", "alice"}, {"password", "pw bob"}, {"imei", "e2e"}}),
              kBom + "wrong_username_or_password");
    EXPECT_EQ(Get("/serverRegionList.php"), kBom + "EU/Europe/1|");
    // No map server yet: every channel is shown as not served.
    EXPECT_EQ(Get("/channelList.php?servername=Rizador"),
              kBom + "0/300/127.0.0.1/Rizador-0/1|0/300/127.0.0.1/Rizador-1/1|0/300/127.0.0.1/Rizador-2/1|");
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1"), "{closed}");

    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador", 1);
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> client;
    ASSERT_NE(play::Enter(client, "alice", "Alicia", port), nullptr) << server.output();

    // The map server reports every 10 s; its report of the player lands in the list.
    const std::string served = kBom + "0/300/127.0.0.1/Rizador-0/1|1/300/127.0.0.1/Rizador-1/0|0/300/127.0.0.1/Rizador-2/1|";
    std::string list;
    const auto end = std::chrono::steady_clock::now() + 40s;
    while ((list = Get("/channelList.php?servername=Rizador")) != served && std::chrono::steady_clock::now() < end)
        e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(list, served) << web_.output();
    EXPECT_EQ(Get("/serverList.php?region=EU"), kBom + "Rizador,EU,127.0.0.1,online,3,1,1000|");
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1"), "{yes}");
    EXPECT_EQ(web_.output().find("401"), std::string::npos);
    client.reset();
}

INSTANTIATE_TEST_SUITE_P(Drivers, WebStandInRoad, ::testing::Values(e2e::Driver::SQLite, e2e::Driver::PostgreSQL),
                         [](const auto& i) { return e2e::DriverName(i.param); });

}  // namespace
