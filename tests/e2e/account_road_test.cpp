// The account roads of the client as a player walks them, against the real web service stand-in
// and a real map server: the launcher's news, registration, the phone verification and the way
// into the world with the new account; the social sign-in through the stand-in's page and its
// deep link, the stored token at the next start, and the deletion request.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/display_backend.h"
#include "platform/services/services.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/client_world.h"
#include "tests/e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;
using namespace ClientTest;

bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    return e2e::PumpUntil(condition, limit);
}

bool InScene(const std::string& name, std::chrono::milliseconds limit = 20s) {
    return Until([&] { return Scene::activeSceneName() == name; }, limit);
}

std::string LastOpenedUrl() {
    LocalDevice* d = Services::LocalDeviceService();
    return d && !d->openedUrls.empty() ? d->openedUrls.back() : std::string();
}

class AccountRoad : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<e2e::WorkFolder>(e2e::Driver::SQLite);
        e2e::PrepareClientProcess("");
        Services::ResetForTests();
        Screen::SetSize(1920, 1080);
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        Database::Reset();
        Scene::LoadEmptyScene("");
        Engine::ResetForTests();
        Prefs::Close();
    }
    // The world: the stand-in and channel 1 of rizador, reporting to it.
    void StartWorld() {
        ASSERT_TRUE(web_.Start(folder_->path())) << web_.process.Output();
        e2e::AppendWebApiToServerIni(*folder_, web_.host(), web_.certificate);
        base_ = e2e::FreeBasePort();
        ASSERT_NE(base_, 0);
        ASSERT_TRUE(e2e::StartMap(map_, *folder_, base_, 1)) << map_.output();
        mapUp_ = std::chrono::steady_clock::now();
    }
    void StartClient() {
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = (folder_->path() / "client").string();
        o.webHost = web_.host();
        o.webCaFile = web_.certificate;
        o.basePort = base_;
        backend_ = ClientStart::Prepare(o);
        ASSERT_TRUE(InScene("oyunGiris", 10s));
        ASSERT_TRUE(Until([] { return Usable("TouchToContinue"); })) << TextIn("hataTXT");
    }
    // The first start's tutorial and update notes are closed; the entrance leads to the login.
    void Enter() {
        if (IsShown("Tutorial")) Tap("TutorialClose");
        if (IsShown("UpdateNotesPanel")) Tap("UpdateNotesClose");
        Tap("TouchToContinue");
        ASSERT_TRUE(IsShown("LoginPanel"));
    }
    // Region, server, channel, nation and a new character, then into rizador.
    void IntoTheWorld(const std::string& character) {
        ASSERT_TRUE(Until([] { return IsShown("Region_EU"); }));
        // The map reports its players to the service every 10 s; until then no channel admits.
        e2e::PumpUntil([&] { return std::chrono::steady_clock::now() - mapUp_ > 12s; }, 30s);
        Tap("Region_EU");
        ASSERT_TRUE(Until([] { return IsShown("Server_Rizador"); }));
        Tap("Server_Rizador");
        // Record i is channel i; buttons count from 1.
        ASSERT_TRUE(Until([] { return IsShown("Channel_2"); }));
        Tap("Channel_2/Button");
        ASSERT_TRUE(InScene("serverSec")) << TextIn("ChannelHataText");
        ASSERT_TRUE(Until([] { return IsShown("NationPanel"); }, 30s)) << map_.output();
        Tap("NationHuman");
        ASSERT_TRUE(Until([] { return EncryptedPrefs::GetInt("nation") == 1 && !IsShown("NationPanel"); }));
        ASSERT_TRUE(Until([] { return !IsShown("loadin"); }));
        Tap("Create0");
        Tap("Priest");
        TypeInto("nameInput", character);
        ASSERT_TRUE(Until([] { return Usable("createButton"); }));
        Tap("createButton");
        ASSERT_TRUE(Until([&] { return IsShown("Slot0") && TextIn("isim") == character; })) << map_.output();
        Tap("Slot0");
        Tap("start");
        ASSERT_TRUE(InScene("rizador", 25s));
        ASSERT_TRUE(Until([] { return Utils::ClientLocalPlayer() != nullptr; }, 30s)) << map_.output();
        EXPECT_EQ(Utils::ClientLocalPlayer()->entityName(), character);
    }
    // A page of the stand-in as the person's browser fetches it.
    std::string Browse(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form = {}) {
        std::shared_ptr<WebRequest> r;
        if (form.empty()) {
            r = WebRequest::Get(url);
        } else {
            WebForm f;
            for (const auto& [k, v] : form) f.AddField(k, v);
            r = WebRequest::Post(url, f);
        }
        r->SetCaFile(web_.certificate);
        r->Send();
        EXPECT_TRUE(WebRequests::Instance().PollUntilDone(*r, 30000)) << url;
        EXPECT_TRUE(r->succeeded()) << url << ": " << r->error();
        return r->text();
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    e2e::WebStandIn web_;
    e2e::GameProcess map_;
    uint16_t base_ = 0;
    std::chrono::steady_clock::time_point mapUp_;
    std::unique_ptr<DisplayBackend> backend_;
};

TEST_F(AccountRoad, TheLauncherShowsTheNewsAndANewAccountVerifiesItsPhoneAndEntersTheWorld) {
    ASSERT_NO_FATAL_FAILURE(StartWorld());
    ASSERT_NO_FATAL_FAILURE(StartClient());

    // The stand-in's shipped news, newest first; an entry opens its page in the browser.
    ASSERT_TRUE(Until([] { return IsShown("News_1"); }));
    EXPECT_EQ(TextIn("News_3/Header"), "Winter festival");
    EXPECT_EQ(TextIn("News_2/Date"), "20.12.2026");
    Tap("News_3");
    EXPECT_EQ(LastOpenedUrl(), "https://" + web_.host() + "/openNew.php?id=3");
    EXPECT_NE(Browse(LastOpenedUrl()).find("Talk to the elder"), std::string::npos);
    // A refresh shows the list once.
    Tap("NewsRefresh");
    ASSERT_TRUE(Until([] { return Scene::Find("NewsList") && Scene::Find("NewsList")->transform().childCount() == 3; }));
    // The pictures, one after another; the second one's link.
    ASSERT_TRUE(Until([] { return TextIn("NoticePage") == "1/2"; }));
    Tap("NoticeRight");
    Tap("NoticeRight");
    EXPECT_EQ(TextIn("NoticePage"), "2/2");
    ASSERT_TRUE(Until([] {
        auto* img = Scene::Find("NoticeImage")->GetComponent<Image>();
        return img->sprite().ends_with("1.png");
    }));
    Tap("NoticeImage");
    EXPECT_EQ(LastOpenedUrl(), "https://127.0.0.1/events/harvest");
    // The notice keeps its own "/"; the first start opens the tutorial and the update notes.
    ASSERT_TRUE(Until([] { return !TextIn("NoticeText3").empty(); }));
    EXPECT_EQ(TextIn("NoticeText3"), "Maintenance on Monday 06:00 to 07:00 UTC (at 07:00 the servers are back/open).");
    EXPECT_TRUE(IsShown("Tutorial"));
    ASSERT_TRUE(Until([] { return IsShown("UpdateNotesPanel") && IsShown("Note_2"); }));
    EXPECT_FALSE(IsShown("Note_1")) << "an empty place keeps its number";
    EXPECT_EQ(TextIn("NotesText"), "The winter festival, a third channel and faster loading.");
    Tap("Note_2");
    EXPECT_EQ(TextIn("NotesText"), "Party panels show each member's health and mana.");
    EXPECT_EQ(EncryptedPrefs::GetString("UpdateNotesKey"), "2026-12-28");
    ASSERT_NO_FATAL_FAILURE(Enter());

    // Registration: the local checks, then the service.
    Tap("RegisterOpen");
    ASSERT_TRUE(IsShown("RegisterPanel"));
    TypeInto("regUname", "newbie 1");
    TypeInto("regPass", "secret pw");
    TypeInto("regPass2", "secret pw");
    TypeInto("regMail", "ne-wbie@example.org");
    TypeInto("regPhone", "+905550001122");
    Tap("registerButton");
    ASSERT_TRUE(IsShown("RegisterHata"));
    EXPECT_EQ(TextIn("RegisterHataText"), Dil::Get("dont_use_special_characters"));
    Tap("RegisterHataClose");
    TypeInto("regUname", "test");
    Tap("registerButton");
    ASSERT_TRUE(Until([] { return IsShown("RegisterHata"); }));
    EXPECT_EQ(TextIn("RegisterHataText"), Dil::Get("username_already_exists"));
    Tap("RegisterHataClose");
    TypeInto("regUname", "newbie_1");
    Tap("registerButton");
    ASSERT_TRUE(Until([] { return IsShown("LoginPanel"); })) << TextIn("RegisterHataText");
    EXPECT_FALSE(IsShown("RegisterPanel"));
    EXPECT_EQ(TextIn("uname"), "newbie_1");
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT active FROM accounts WHERE name='newbie_1'", -1), 0) << "not verified yet";
    Tap("girs");
    ASSERT_TRUE(Until([] { return IsShown("RegionPanel"); })) << TextIn("LoginHataText");

    // The phone: the number on file, a number without "+" never sent, the code from the stand-in.
    Tap("VerifyOpen");
    ASSERT_TRUE(IsShown("VerifyActivate"));
    Tap("VerifyStart");
    ASSERT_TRUE(Until([] { return IsShown("VerifyNumber") && !IsShown("VerifyNumberLoading"); }));
    EXPECT_EQ(TextIn("verifyNumber"), "+905550001122");
    TypeInto("verifyNumber", "905550001122");
    Tap("verifySend");
    EXPECT_NE(TextIn("VerifyNumberLoadingText").find("+ prefix"), std::string::npos);
    Tap("VerifyNumberLoadingButton");
    TypeInto("verifyNumber", "+905550001122");
    Tap("verifySend");
    ASSERT_TRUE(Until([] { return IsShown("VerifyCode"); })) << TextIn("VerifyNumberLoadingText");
    const std::string page = Browse("https://" + web_.host() + "/local/codes");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"(newbie_1 \(SMS to \+905550001122\): (\d{6}))"))) << page;
    TypeInto("verifyCode", m[1].str() == "999999" ? "999998" : "999999");
    Tap("verifyConfirm");
    ASSERT_TRUE(Until([] { return TextIn("VerifyCodeLoadingText") == "wrong_code"; }));
    Tap("VerifyCodeLoadingButton");
    TypeInto("verifyCode", m[1].str());
    Tap("verifyConfirm");
    ASSERT_TRUE(Until([] { return IsShown("VerifyDone"); })) << TextIn("VerifyCodeLoadingText");
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT active FROM accounts WHERE name='newbie_1'", -1), 1);
    Tap("VerifyDoneClose");

    ASSERT_NO_FATAL_FAILURE(IntoTheWorld("Newbie"));
    // The local player asks the service: this account is verified.
    ASSERT_TRUE(Until([] { return Utils::ClientLocalPlayer()->IsActivated; }));
}

TEST_F(AccountRoad, ASocialSignInThroughTheStandInsPageEntersTheWorldAndTheAccountAsksToBeDeleted) {
    ASSERT_NO_FATAL_FAILURE(StartWorld());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(Enter());

    // The sign-in button opens the stand-in's page; the person signs in there, and the page's
    // link opens the app, as the system hands it over.
    Tap("SocialSignIn");
    ASSERT_EQ(LastOpenedUrl(), "https://" + web_.host() + "/local/signin");
    EXPECT_NE(Browse(LastOpenedUrl()).find("<form"), std::string::npos);
    const std::string signedIn = Browse(LastOpenedUrl(), {{"platform", "google"}, {"mail", "zey-nep@example.org"}});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(signedIn, m, std::regex(R"(href="(zun://login/[^"]+)\")"))) << signedIn;
    const std::string link = m[1].str();
    Services::LocalDeviceService()->ActivateDeepLink("zun://login//" + link.substr(link.rfind('/') + 1));
    Services::LocalDeviceService()->ActivateDeepLink(link);
    // A new identity chooses its account's name; the link's mail keeps its "-".
    ASSERT_TRUE(Until([] { return IsShown("SocialRegisterPanel"); })) << TextIn("SocialHataText");
    TypeInto("socialUsername", "test");
    Tap("socialRegisterButton");
    ASSERT_TRUE(Until([] { return IsShown("SocialHata"); }));
    EXPECT_EQ(TextIn("SocialHataText"), Dil::Get("already_in_use"));
    Tap("SocialHataClose");
    TypeInto("socialUsername", "zeynep_k");
    Tap("socialRegisterButton");
    ASSERT_TRUE(Until([] { return IsShown("RegionPanel"); })) << TextIn("SocialHataText");
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "zeynep_k");
    EXPECT_EQ(Prefs::GetInt("loginWithSocial"), 1);
    EXPECT_EQ(Prefs::GetString("loginWithSocialPlatform"), "google");
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM WEB_SOCIAL_LOGINS WHERE mail='zey-nep@example.org' AND "
                                    "account='zeynep_k'", 0),
              1);
    // The game connection proves the account with its token.
    ASSERT_NO_FATAL_FAILURE(IntoTheWorld("Zeynep"));

    // The next start logs in with the stored token.
    Scene::LoadEmptyScene("");
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(Until([] { return IsShown("RegionPanel"); })) << TextIn("SocialHataText");
    EXPECT_TRUE(IsShown("LogoutSocial"));
    EXPECT_FALSE(IsShown("SocialLoggingIn"));

    // The deletion request: the terms, then the account's name in place of a password it lacks.
    Tap("DeleteAccountOpen");
    TypeInto("deleteReason", "moving on");
    TypeInto("deletePasswordInput", "wrong");
    Tap("deleteAccountButton");
    ASSERT_TRUE(IsShown("DeleteHata"));
    EXPECT_EQ(TextIn("DeleteHataText"), Dil::GetParcali("accept_term"));
    Tap("DeleteHataClose");
    Tap("acceptTerms");
    Tap("deleteAccountButton");
    EXPECT_EQ(TextIn("DeleteHataText"), Dil::GetParcali("password_wrong"));
    Tap("DeleteHataClose");
    TypeInto("deletePasswordInput", "zeynep_k");
    Tap("deleteAccountButton");
    ASSERT_TRUE(InScene("splash")) << TextIn("DeleteHataText");
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM WEB_ACCOUNT_DELETIONS WHERE account='zeynep_k' AND "
                                    "reason='moving on'", 0),
              1);
    EXPECT_FALSE(Prefs::HasKey("loginWithSocial"));
    EXPECT_EQ(EncryptedPrefs::GetString("socialLogintoken"), "");
}

}  // namespace
