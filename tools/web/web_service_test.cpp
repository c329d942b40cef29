#include "tools/web/web_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/http/web_request.h"
#include "server/db/database.h"
#include "server/db/db_test_fixture.h"

namespace {

using WebStandIn::WebService;

const std::string kBom = "\xEF\xBB\xBF";

struct Reply {
    long status = 0;
    std::string text;
    bool failed = false;  // no connection, or an HTTP error
};

class WebServiceTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;
        folder_ = std::filesystem::temp_directory_path() /
                  ("web-stand-in-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(folder_);
        WebRequests::ResetForTests();
    }
    void TearDown() override {
        service_.reset();
        WebRequests::ResetForTests();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
        DbTest::TearDown();
    }

    // Starts the service; web.json gets the given text first when it is not empty.
    void Start(const std::string& webJson = "") {
        if (!webJson.empty()) std::ofstream(folder_ / "web.json") << webJson;
        WebStandIn::Options o;
        o.dataFolder = folder_;
        o.port = 0;
        o.serverSecret = "map-secret";
        o.maxBody = 4096;
        service_ = std::make_unique<WebService>(o);
        service_->Start();
    }

    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(service_->port()) + path;
    }

    // Through the game's own HTTP client, trusting the stand-in's certificate as clients do.
    Reply Run(const std::shared_ptr<WebRequest>& r) {
        r->SetCaFile(service_->certificate().certificate.string());
        r->SetTimeout(20);
        r->Send();
        EXPECT_TRUE(WebRequests::Instance().PollUntilDone(*r, 40000)) << r->url();
        return Reply{r->responseCode(), r->text(), !r->succeeded()};
    }
    Reply Get(const std::string& path, const std::string& bearer = "") {
        auto r = WebRequest::Get(Url(path));
        if (!bearer.empty()) r->SetRequestHeader("Authorization", "Bearer " + bearer);
        return Run(r);
    }
    Reply Post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
               const std::string& bearer = "") {
        WebForm f;
        for (const auto& [k, v] : fields) f.AddField(k, v);
        auto r = WebRequest::Post(Url(path), f);
        if (!bearer.empty()) r->SetRequestHeader("Authorization", "Bearer " + bearer);
        return Run(r);
    }
    Reply Report(int online, const std::string& zone, int ch) {
        return Get("/onlineCount.php?sayi=" + std::to_string(online) + "&zone=" + zone + "&ch=" + std::to_string(ch),
                   "map-secret");
    }

    static void Account(const std::string& name, const std::string& password) {
        Sql("INSERT INTO accounts (name, password) VALUES (@n, '')", {{"@n", name}});
        Database::ChangePass(name, password);
    }

    std::filesystem::path folder_;
    std::unique_ptr<WebService> service_;
    static inline int counter_ = 0;
};

TEST_P(WebServiceTest, FirstStartMakesItsCertificateAndDataFileAndKeepsThem) {
    Start();
    const auto key = folder_ / "web-key.pem";
    ASSERT_TRUE(std::filesystem::exists(folder_ / "web-cert.pem"));
    ASSERT_TRUE(std::filesystem::exists(folder_ / "web.json"));
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto written = std::filesystem::last_write_time(folder_ / "web-cert.pem");
    service_.reset();
    Start();
    EXPECT_EQ(std::filesystem::last_write_time(folder_ / "web-cert.pem"), written);
    // Verified against the certificate (the request would fail otherwise), by name too.
    EXPECT_EQ(Get("/serverRegionList.php").text, kBom + "EU/Europe/1|");
    auto byName = WebRequest::Get("https://localhost:" + std::to_string(service_->port()) + "/serverRegionList.php");
    EXPECT_FALSE(Run(byName).failed);
}

TEST_P(WebServiceTest, LoginChecksTheAccountAsTheMapServersDo) {
    Account("alice", "s3cret pass");
    Account("otpuser", "pw");
    Account("banned", "pw");
    Sql("UPDATE accounts SET banned=1 WHERE name='banned'");
    Start(R"({"regions":[{"code":"EU","name":"Europe"}],"otpAccounts":["otpuser"]})");
    struct Case {
        std::string name, password, answer;
    } cases[] = {
        {"alice", "s3cret pass", "yes"},
        {"otpuser", "pw", "yes OTP:1"},
        {"alice", "wrong", "wrong_username_or_password"},
        {"alice", "", "wrong_username_or_password"},
        {"nobody", "pw", "wrong_username_or_password"},
        {"banned", "pw", "wrong_username_or_password"},
        {"al ice", "pw", "dont_use_special_characters"},
        {"x'; DROP TABLE accounts;--", "pw", "dont_use_special_characters"},
    };
    for (const Case& c : cases) {
        Reply r = Post("/girisV2.php", {{"username", c.name}, {"password", c.password}, {"imei", "device-1"}});
        EXPECT_EQ(r.status, 200) << c.name;
        EXPECT_EQ(r.text, kBom + c.answer) << c.name << " / " << c.password;
    }
    EXPECT_EQ(Post("/girisV2.php", {{"password", "pw"}}).text, kBom + "wrong_username_or_password");
    // Failed attempts count per account: past the limit even the right password waits.
    for (int i = 0; i < 5; ++i) Post("/girisV2.php", {{"username", "otpuser"}, {"password", "bad"}});
    EXPECT_EQ(Post("/girisV2.php", {{"username", "otpuser"}, {"password", "pw"}}).text, kBom + "try_again_later");
    EXPECT_EQ(Count("SELECT count(*) FROM accounts"), 4);
}

TEST_P(WebServiceTest, TokenLoginChecksTheStoredSocialToken) {
    Account("social", "pw");
    Database::ChangePassToken("social", "tok-123");
    Start();
    EXPECT_EQ(Post("/new-login/loginWithToken.php", {{"username", "social"}, {"token", "tok-123"}, {"platform", "google"}}).text,
              kBom + "{ok}");
    EXPECT_EQ(Post("/new-login/loginWithToken.php", {{"username", "social"}, {"token", "pw"}, {"platform", "google"}}).text,
              kBom + "invalid_token");
    EXPECT_EQ(Post("/new-login/loginWithToken.php", {{"username", "social"}}).text, kBom + "invalid_token");
}

TEST_P(WebServiceTest, OneTimeCodeIsShownLocallyAndAcceptedOnce) {
    Account("alice", "pw");
    Start();
    EXPECT_EQ(Post("/otpCodeSend.php", {{"user", "alice"}}).text, "code_sent");
    EXPECT_EQ(Post("/otpCodeSend.php", {{"user", "alice"}}).text, "try_again_later");
    // An unknown account gets the same answer and no code.
    EXPECT_EQ(Post("/otpCodeSend.php", {{"user", "nobody"}}).text, "code_sent");
    std::string page = Get("/local/codes").text;
    const std::size_t at = page.find("alice: ");
    ASSERT_NE(at, std::string::npos) << page;
    EXPECT_EQ(page.find("nobody"), std::string::npos);
    const std::string code = page.substr(at + 7, 6);
    // The client removes the blanks; anything else wrong is refused.
    EXPECT_EQ(Post("/auth2/authControl.php", {{"username", "alice"}, {"token", "000000x"}}).text, "wrong_code");
    EXPECT_EQ(Post("/auth2/authControl.php", {{"username", "alice"}, {"token", code}}).text, "yes");
    EXPECT_EQ(Post("/auth2/authControl.php", {{"username", "alice"}, {"token", code}}).text, "wrong_code");
    EXPECT_EQ(Post("/auth2/authControl.php", {{"username", "nobody"}, {"token", code}}).text, "wrong_code");
}

TEST_P(WebServiceTest, ChannelListFollowsTheChannelRowsAndTheLiveMapServers) {
    Start(R"({"regions":[{"code":"EU","name":"Europe","open":true},{"code":"AS","name":"Asia","open":false}],
              "servers":[{"name":"Rizador","region":"EU","address":"10.0.0.5","state":"online","capacity":900},
                         {"name":"Old","region":"EU","state":"maintenance","capacity":10}],
              "channelCapacity":5})");
    EXPECT_EQ(Get("/serverRegionList.php").text, kBom + "EU/Europe/1|AS/Asia/0|");
    // The starting rows hold channels 0, 1 and 2; no map server has reported yet.
    EXPECT_EQ(Get("/channelList.php?servername=Rizador").text,
              kBom + "0/5/10.0.0.5/Rizador-0/1|0/5/10.0.0.5/Rizador-1/1|0/5/10.0.0.5/Rizador-2/1|");
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1").text, "{closed}");

    EXPECT_EQ(Report(3, "rizador", 1).text, "ok");
    EXPECT_EQ(Report(1, "cz", 1).text, "ok");
    EXPECT_EQ(Report(0, "rizador", 2).text, "ok");
    Sql("UPDATE CHANNEL_SETTINGS SET isChannelOpen=0 WHERE channel=2");
    EXPECT_EQ(Get("/channelList.php?servername=Rizador").text,
              kBom + "0/5/10.0.0.5/Rizador-0/1|4/5/10.0.0.5/Rizador-1/0|0/5/10.0.0.5/Rizador-2/1|");
    EXPECT_EQ(Get("/serverList.php?region=EU").text,
              kBom + "Rizador,EU,10.0.0.5,online,3,4,900|Old,EU,127.0.0.1,maintenance,3,1,10|");
    EXPECT_EQ(Get("/serverList.php?region=AS").text, kBom);
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1").text, "{yes}");
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-2").text, "{closed}");
    EXPECT_EQ(Get("/canLogIn.php?id=Old-1").text, "{closed}");
    EXPECT_EQ(Report(4, "rizador", 1).text, "ok");
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1").text, "{full}");
    for (const char* junk : {"", "Rizador", "Rizador-", "Rizador-x", "Nope-1", "Rizador--1", "Rizador-99999999999"})
        EXPECT_EQ(Get(std::string("/canLogIn.php?id=") + junk).text, "unknown_channel") << junk;
    EXPECT_EQ(Get("/channelList.php?servername=Nope").text, kBom);

    // A map server that stops reporting no longer serves its channel.
    service_->WithHandlers([](WebStandIn::Handlers& h) {
        h.now = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(31); };
        return 0;
    });
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1").text, "{closed}");
}

TEST_P(WebServiceTest, OnlineCountTakesOnlyTheMapServersCredentialAndSaneValues) {
    Start();
    EXPECT_EQ(Get("/onlineCount.php?sayi=3&zone=rizador&ch=1").status, 401);
    EXPECT_EQ(Get("/onlineCount.php?sayi=3&zone=rizador&ch=1", "wrong").status, 401);
    for (const char* q : {"sayi=-1&zone=rizador&ch=1", "sayi=3&zone=riz/ador&ch=1", "sayi=3&zone=rizador&ch=100",
                          "sayi=3&zone=rizador", "sayi=abc&zone=rizador&ch=1", "sayi=3&zone=&ch=1"})
        EXPECT_EQ(Get(std::string("/onlineCount.php?") + q, "map-secret").status, 400) << q;
    EXPECT_EQ(Get("/canLogIn.php?id=Rizador-1").text, "{closed}");
}

TEST_P(WebServiceTest, LotteryEntryIsIdempotentByRequestId) {
    Account("alice", "pw");
    Start(R"({"lotteries":[{"id":"7","open":true},{"id":"8","open":false}]})");
    auto enter = [&](const std::string& lottery, const std::string& account, const std::string& request) {
        return Post("/enterLottery.php", {{"lotteryId", lottery}, {"username", account}, {"requestId", request}},
                    "map-secret");
    };
    EXPECT_EQ(enter("7", "alice", "REQ1").text, "ok");
    EXPECT_EQ(enter("7", "alice", "REQ1").text, "ok");  // resent after 30 s: entered once
    EXPECT_EQ(Count("SELECT count(*) FROM WEB_LOTTERY_ENTRIES WHERE requestId='REQ1'"), 1);
    EXPECT_EQ(enter("8", "alice", "REQ1").text, "request_mismatch");
    EXPECT_EQ(enter("8", "alice", "REQ2").text, "lottery_closed");
    EXPECT_EQ(enter("9", "alice", "REQ3").text, "unknown_lottery");
    EXPECT_EQ(enter("7", "nobody", "REQ4").text, "unknown_account");
    // A refusal stays the answer of its request id.
    Sql("INSERT INTO accounts (name) VALUES ('nobody')");
    EXPECT_EQ(enter("7", "nobody", "REQ4").text, "unknown_account");
    EXPECT_EQ(Post("/enterLottery.php", {{"lotteryId", "7"}, {"username", "alice"}}, "map-secret").text, "missing_fields");
    EXPECT_EQ(enter("7", "alice", std::string(41, 'A')).text, "missing_fields");
    EXPECT_EQ(Post("/enterLottery.php", {{"lotteryId", "7"}, {"username", "alice"}, {"requestId", "REQ5"}}).status, 401);
    EXPECT_EQ(Count("SELECT count(*) FROM WEB_LOTTERY_ENTRIES WHERE answer='ok'"), 1);

    // The same request arriving on several connections at once is still entered once.
    std::vector<std::shared_ptr<WebRequest>> inFlight;
    for (int i = 0; i < 8; ++i) {
        WebForm f;
        f.AddField("lotteryId", "7");
        f.AddField("username", "alice");
        f.AddField("requestId", "BURST");
        auto r = WebRequest::Post(Url("/enterLottery.php"), f);
        r->SetRequestHeader("Authorization", "Bearer map-secret");
        r->SetCaFile(service_->certificate().certificate.string());
        r->Send();
        inFlight.push_back(r);
    }
    for (auto& r : inFlight) {
        ASSERT_TRUE(WebRequests::Instance().PollUntilDone(*r, 40000));
        EXPECT_EQ(r->text(), "ok");
    }
    EXPECT_EQ(Count("SELECT count(*) FROM WEB_LOTTERY_ENTRIES WHERE requestId='BURST'"), 1);
}

TEST_P(WebServiceTest, MallPurchaseChargesOncePerPurchaseId) {
    Account("alice", "pw");
    Sql("INSERT INTO WEB_MALL_BALANCE (account, balance) VALUES ('alice', 100)");
    Start(R"({"mall":[{"item":"potion","amount":2,"days":7,"price":60}]})");
    auto buy = [&](const std::string& item, const std::string& purchase) {
        return Post("/pusItemBuy.php", {{"username", "alice"}, {"item", item}, {"purchase", purchase}}, "map-secret").text;
    };
    EXPECT_EQ(buy("potion", "P1"), "{ok}|2|7");
    EXPECT_EQ(buy("potion", "P1"), "{ok}|2|7");
    EXPECT_EQ(Count("SELECT balance FROM WEB_MALL_BALANCE WHERE account='alice'"), 40);
    EXPECT_EQ(buy("potion", "P2"), "not_enough_balance");
    EXPECT_EQ(buy("sword", "P3"), "unknown_item");
    EXPECT_EQ(buy("sword", "P1"), "request_mismatch");
    EXPECT_EQ(Count("SELECT balance FROM WEB_MALL_BALANCE WHERE account='alice'"), 40);
}

TEST_P(WebServiceTest, LockPasscodeIsTheAccountsPassword) {
    Account("alice", "pw");
    Start();
    EXPECT_EQ(Post("/lockItemPasscode.php", {{"username", "alice"}, {"passcode", "pw"}}).text, "yes");
    EXPECT_EQ(Post("/lockItemPasscode.php", {{"username", "alice"}, {"passcode", "nope"}}).text, "passcode_wrong");
    EXPECT_EQ(Post("/lockItemPasscode.php", {{"username", "alice"}}).text, "passcode_wrong");
}

TEST_P(WebServiceTest, ReferenceGiftIsOfferedUntilTheMapServerRecordsTheClaim) {
    Start(R"({"referenceGifts":["ayla"]})");
    EXPECT_EQ(Post("/isThereAnyReferenceGift.php", {{"username", "ayla"}}).text, "{YES}");
    EXPECT_EQ(Post("/isThereAnyReferenceGift.php", {{"username", "bora"}}).text, "{NO}");
    Sql("INSERT INTO REFERENCE_GIFTS_CLAIMED (account, claimedAt) VALUES ('ayla', '2026-12-29T10:00:00')");
    EXPECT_EQ(Post("/isThereAnyReferenceGift.php", {{"username", "ayla"}}).text, "{NO}");
}

TEST_P(WebServiceTest, ClanLooksFollowTheMapServersGrantsAndRenames) {
    Start();
    auto grade = [&](const std::string& clan) { return Post("/clanGrade.php", {{"clan", clan}, {"server", "Rizador"}}).text; };
    EXPECT_EQ(grade("Wolves"), "0/0");
    EXPECT_EQ(Post("/clanGrant.php", {{"clan", "Wolves"}, {"kind", "cape"}, {"texture", "3"}, {"server", "Rizador"}}).status,
              401);
    EXPECT_EQ(grade("Wolves"), "0/0");
    struct Case {
        std::vector<std::pair<std::string, std::string>> form;
        std::string answer;
    } cases[] = {
        {{{"clan", "Wolves"}, {"kind", "cape"}, {"texture", "3"}, {"server", "Rizador"}}, "ok"},
        {{{"clan", "Wolves"}, {"kind", "cape"}, {"texture", "3"}, {"server", "Rizador"}}, "ok"},
        {{{"clan", "Wolves"}, {"kind", "symbol"}, {"server", "Rizador"}}, "ok"},
        {{{"clan", "Wolves"}, {"kind", "cape"}, {"texture", "x"}, {"server", "Rizador"}}, "bad_request"},
        {{{"clan", "Wolves"}, {"kind", "crown"}, {"server", "Rizador"}}, "bad_request"},
        {{{"kind", "symbol"}, {"server", "Rizador"}}, "bad_request"},
    };
    for (const Case& c : cases) EXPECT_EQ(Post("/clanGrant.php", c.form, "map-secret").text, c.answer);
    EXPECT_EQ(grade("Wolves"), "1/0");
    EXPECT_EQ(Count("SELECT texture FROM WEB_CLAN_LOOKS WHERE clan='Wolves'"), 3);
    EXPECT_EQ(Count("SELECT symbol FROM WEB_CLAN_LOOKS WHERE clan='Wolves'"), 1);
    EXPECT_EQ(Post("/clanRename.php", {{"oldName", "Wolves"}, {"newName", "Bears"}, {"server", "Rizador"}}, "map-secret").text,
              "ok");
    EXPECT_EQ(grade("Wolves"), "0/0");
    EXPECT_EQ(grade("Bears"), "1/0");
}

TEST_P(WebServiceTest, UploadsAndReportsOfTheMapServersAreTaken) {
    Start();
    EXPECT_EQ(Post("/playerList.php", {{"players", "50/Bea/1|"}, {"apiSecret", "x"}}, "map-secret").text, "ok");
    EXPECT_EQ(Post("/addPlayerReport.php", {{"reporter", "Ayla"}, {"reported", "Bora"}}, "map-secret").text,
              "report_received");
    EXPECT_EQ(Post("/addAPMReport.php", {{"reporter", "Ayla"}, {"message", "a\nb"}}, "map-secret").text, "report_received");
    EXPECT_EQ(Post("/addAPMReport.php", {{"reporter", "Ayla"}}).status, 401);
    EXPECT_EQ(Post("/zunchat/getOneSignalId.php", {{"username", "Bora#Rizador"}}, "map-secret").text, "no");
}

TEST_P(WebServiceTest, LauncherVersionAndBundles) {
    Start(R"({"acceptedVersions":["1-092-153"],"platforms":["android"],
              "bundles":[{"name":"language","version":"3","needed":true},{"name":"extra","version":"1","needed":false}]})");
    std::filesystem::create_directories(folder_ / "bundles");
    std::ofstream(folder_ / "bundles" / "language", std::ios::binary) << "BUNDLE\x01\x02";
    EXPECT_EQ(Get("/version2.php?version=1-092-153&os=android").text, kBom + "{ok}");
    EXPECT_EQ(Get("/version2.php?version=1-091-000&os=android").text, kBom + "Güncelleyin please_update_your_game");
    EXPECT_EQ(Get("/version2.php?version=1-092-153&os=ios").text, kBom + "unsupported_platform");
    EXPECT_EQ(Get("/version2.php").text, kBom + "unsupported_platform");
    EXPECT_EQ(Get("/assetBundles/version.php").text, "language,3,1/extra,1,0/");
    Reply file = Get("/assetBundles/bundles/AssetBundlesAndroid/language");
    EXPECT_EQ(file.text, "BUNDLE\x01\x02");
    EXPECT_EQ(Get("/assetBundles/bundles/AssetBundlesAndroid/extra").status, 404);  // listed, no file
    EXPECT_EQ(Get("/assetBundles/bundles/AssetBundlesAndroid/..%2F..%2Fserver.ini").status, 404);
    EXPECT_EQ(Get("/assetBundles/bundles/AssetBundlesAndroid/web.json").status, 404);
}

TEST_P(WebServiceTest, BadRequestsGetFailureAnswersNeverACrash) {
    Account("alice", "pw");
    Start();
    EXPECT_EQ(Get("/nothing.php").status, 404);
    Reply big = Post("/girisV2.php", {{"username", "alice"}, {"password", std::string(10000, 'x')}});
    EXPECT_TRUE(big.failed);
    EXPECT_EQ(big.status, 413);
    auto junk = WebRequest::PostRaw(Url("/girisV2.php"), "%%%&&==&username=%ZZ&password&=x",
                                    "application/x-www-form-urlencoded");
    EXPECT_EQ(Run(junk).text, kBom + "wrong_username_or_password");
    auto binary = WebRequest::PostRaw(Url("/enterLottery.php"), std::string("\0\xff\xfe=\x01", 5), "application/octet-stream");
    binary->SetRequestHeader("Authorization", "Bearer map-secret");
    EXPECT_EQ(Run(binary).text, "missing_fields");
    // Still serving.
    EXPECT_EQ(Post("/girisV2.php", {{"username", "alice"}, {"password", "pw"}}).text, kBom + "yes");
}

TEST_P(WebServiceTest, FormFieldsAreDecodedAsFormsAreEncoded) {
    Start(R"({"lotteries":[{"id":"7"}]})");
    struct Case {
        std::string body, request, account;
    } cases[] = {
        {"lotteryId=7&username=a%2Bb+c&requestId=R1", "R1", "a+b c"},
        {"requestId=R2&username=%C3%96z&lotteryId=7&username=second", "R2", "\xC3\x96z"},  // the first value stands
        {"lotteryId=7&username=x%&requestId=R3%2", "R3%2", "x%"},                      // cut escapes stay as sent
        {"lotteryId=7&&username=%zzq&=v&requestId=R4", "R4", "%zzq"},
    };
    for (const Case& c : cases) {
        auto r = WebRequest::PostRaw(Url("/enterLottery.php"), c.body, "application/x-www-form-urlencoded");
        r->SetRequestHeader("Authorization", "Bearer map-secret");
        EXPECT_EQ(Run(r).text, "unknown_account") << c.body;
        EXPECT_EQ(Count("SELECT count(*) FROM WEB_LOTTERY_ENTRIES WHERE requestId=@r AND account=@a",
                        {{"@r", c.request}, {"@a", c.account}}),
                  1)
            << c.body;
    }
}

DB_DRIVERS(WebServiceTest);

}  // namespace
