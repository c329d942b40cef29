// The client's entry on the shipped scenes against a web double on 127.0.0.1: what a tap on the
// launcher's widgets leads to for each answer of the web API.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "client/entry/account_panels.h"
#include "client/entry/character_screen.h"
#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "client/entry/client_web.h"
#include "client/entry/launcher.h"
#include "client/entry/server_lists.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/display_backend.h"
#include "platform/services/services.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace {

using namespace std::chrono_literals;

// Runs frames until done() holds or the limit passes. done() is asked before the first frame, so a
// condition that already holds returns true with no frame run; after a tap, wait for something
// that was false before it. A condition that stays false turns the call into "run frames for this
// long", as the 300ms calls below do. The 1 ms sleep leaves time to other threads between frames.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        FrameLoop::RunFrame();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

using namespace ClientTest;

// The UTF-8 byte order mark. Replies below carry it in front so that the tests cover answers that
// begin with it.
const std::string kBom = "\xEF\xBB\xBF";

// Runs the client without a window against web_. The double outlives a restart of the client
// inside one test, so its request log keeps growing across cases: compare with a count taken
// earlier, not with absolute numbers.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Time::UseRealClock();
        Input::ResetForTests();
        Screen::SetSize(1920, 1080);
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Leftovers of an earlier run with the same id are removed next.
        folder_ = std::filesystem::temp_directory_path() / ("client-entry-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        // The answer that opens the entrance. A test that needs it closed sets another reply for
        // this path before Start().
        web_.Reply("GET", "/version2.php", 200, kBom + "{ok}");
        web_.Reply("GET", "/assetBundles/version.php", 200, "");
    }
    void TearDown() override {
        // The scene goes first, while the engine and the web requests it may use are still there.
        Scene::LoadEmptyScene("");
        WebRequests::ResetForTests();
        Engine::ResetForTests();
        // The settings are one object for the process, and Prepare writes the web host and CA file
        // of this test's double into it. Left in place, they would reach the next test, which has
        // its own double.
        ClientSettings::Current() = ClientSettings{};
        std::filesystem::remove_all(folder_);
    }
    // The client started at the launcher, its entrance open.
    void Start(double webTimeout = 5) {
        // An ofstream makes no folders, and a test may have removed this one between two starts.
        std::filesystem::create_directories(folder_);
        // The temporary stream closes at the end of the statement, so the file is complete when
        // Prepare reads it. The web host is passed through the options, which win over the ini.
        std::ofstream(folder_ / "client.ini") << "[client]\nweb_timeout=" << webTimeout << "\n";
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = folder_.string();
        o.webHost = web_.Host();
        o.webCaFile = web_.CaFile();
        o.firstScene = "splash";
        backend_ = ClientStart::Prepare(o);
        // Prepare loads the splash; the launcher scene follows by itself while frames run.
        ASSERT_TRUE(Pump([] { return Scene::activeSceneName() == "oyunGiris"; }));
    }
    void Enter() {
        // The button becomes usable after the version check has passed, so the wait covers that
        // request. The login panel must then be there right after the tap, with no frame in
        // between.
        ASSERT_TRUE(Pump([] { return Usable("TouchToContinue"); }));
        Tap("TouchToContinue");
        ASSERT_TRUE(IsShown("LoginPanel"));
    }
    std::filesystem::path folder_;
    testhttp::TestHttpServer web_;
    std::unique_ptr<DisplayBackend> backend_;
};

// Restarts the client for each answer on the same folder, so what one case stores is still there
// for the next.
TEST_F(Launcher, LoginAnswersLeadToTheirPanels) {
    struct Case {
        int status;
        std::string reply, shows;
        bool stored;
    } cases[] = {
        {200, kBom + "yes", "RegionPanel", true},
        {200, "yes OTP:1", "OtpPanel", true},                    // never the region list
        {200, "OTP:1", "LoginHata", false},                      // no "yes": an error
        {200, "wrong_username_or_password", "LoginHata", false},
        {500, "yes", "LoginHata", false},                        // a failed call is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        web_.Reply("POST", "/girisV2.php", c.status, c.reply);
        web_.Reply("POST", "/otpCodeSend.php", 200, "code sent");
        Start();
        // Needs Start() first, since Prepare selects the preference file. Without the deletion,
        // "alice" from the accepted cases would still be stored when a refused case expects an
        // empty name.
        EncryptedPrefs::DeleteKey("username");
        Enter();
        TypeInto("uname", "alice");
        TypeInto("pass", "pass word");
        // Taken just before the tap, so it is also the index of the first request the tap causes:
        // with 4 requests logged so far, the login is sent[4]. The size check below guards that
        // access.
        const std::size_t before = web_.RequestCount();
        Tap("girs");
        ASSERT_TRUE(Pump([&] { return IsShown(c.shows); })) << c.shows;
        // Binds the accepted cases alone: there the login panel must have gone. For a refused
        // login it checks nothing.
        EXPECT_FALSE(IsShown("LoginPanel") && c.stored);
        EXPECT_EQ(EncryptedPrefs::GetString("username"), c.stored ? "alice" : "");
        auto sent = web_.Requests();
        ASSERT_GT(sent.size(), before);
        const auto& login = sent[before];
        EXPECT_EQ(login.Field("username"), "alice");
        // The space in the password must come through the form encoding unchanged.
        EXPECT_EQ(login.Field("password"), "pass word");
        if (c.shows == "LoginHata") {
            EXPECT_FALSE(TextOf(Shown("LoginHataText")).empty());
        }
        // A reply without "yes" is shown to the player word for word.
        if (c.reply == "OTP:1") {
            EXPECT_EQ(TextOf(Shown("LoginHataText")), "OTP:1");
        }
        // Ends this case's scene and requests before the next start. Prepare sets the time-out and
        // the CA file again, so the reset loses nothing the next case needs.
        Scene::LoadEmptyScene("");
        WebRequests::ResetForTests();
    }
}

// In both halves Start() still reaches the launcher scene: the version check holds back the
// entrance, not the scene change.
TEST_F(Launcher, AnUpdateOrAnUnreachableServiceSaysSoAndKeepsTheEntranceClosed) {
    web_.Reply("GET", "/version2.php", 200, kBom + "Güncelleyin please_update_your_game");
    Start();
    ASSERT_TRUE(Pump([] { return IsShown("UpdateGO"); }));
    EXPECT_NE(TextOf(Shown("UpdateTXT")).find("Güncelleyin"), std::string::npos);
    EXPECT_FALSE(Usable("TouchToContinue"));
    Scene::LoadEmptyScene("");
    WebRequests::ResetForTests();
    // A service that takes the connection and never answers: the time-out ends the wait.
    web_.Hold("/version2.php");
    // One second of web time-out instead of five, so the error panel comes well within the 15 s
    // wait.
    Start(1);
    ASSERT_TRUE(Pump([] { return IsShown("HataGO"); }, 15s));
    EXPECT_FALSE(TextOf(Shown("hataTXT")).empty());
    EXPECT_FALSE(Usable("TouchToContinue"));
    web_.ReleaseHeld();
}

// Follows one login through region, server and channel to admission, checking at each step the
// request sent and the values stored.
TEST_F(Launcher, ListsStoreTheChannelsAndAdmissionLoadsTheCharacterScreen) {
    web_.Reply("POST", "/girisV2.php", 200, "yes");
    // Records end with "|" and their fields are split by "/". "EU/Europe/0" gives the label
    // "Europe (EU)" and a button that cannot be used, while the 1 of Turkey leaves its region
    // open.
    web_.Reply("GET", "/serverRegionList.php", 200, kBom + "EU/Europe/0|TR/Turkey/1|x|");
    web_.Reply("GET", "/serverList.php", 200, kBom + "Anka,TR,h,online,3,80,100|Kule,TR,h,offline,3,0,100|");
    // One channel record, then a short one that ends the list.
    web_.Reply("GET", "/channelList.php", 200, kBom + "10/100/10.0.0.7/7/0|x|20/100/10.0.0.8/8/0|");
    // Admission goes by "{yes}", even with "{full}" in the same answer.
    web_.Reply("GET", "/canLogIn.php", 200, "{full}{yes}");
    Start();
    Enter();
    TypeInto("uname", "alice");
    TypeInto("pass", "pw");
    Tap("girs");
    ASSERT_TRUE(Pump([] { return IsShown("Region_TR"); }));
    EXPECT_EQ(TextOf(Shown("Region_EU")), "Europe (EU)");
    EXPECT_FALSE(Usable("Region_EU")) << "a closed region";
    Tap("Region_TR");
    ASSERT_TRUE(Pump([] { return IsShown("Server_Kule"); }));
    EXPECT_FALSE(Usable("Server_Kule")) << "an offline server";
    EXPECT_EQ(web_.Requests().back().target, "/serverList.php?region=TR");
    Tap("Server_Anka");
    ASSERT_TRUE(Pump([] { return IsShown("Channel_1"); }));
    EXPECT_FALSE(IsShown("Channel_2"));
    EXPECT_TRUE(IsShown("channelSystem/CLOSE"));
    EXPECT_EQ(EncryptedPrefs::GetInt("serverCount"), 1);
    EXPECT_EQ(EncryptedPrefs::GetInt("server_0_port"), 21);
    EXPECT_EQ(EncryptedPrefs::GetString("server_0_ip"), "10.0.0.7");
    EXPECT_EQ(TextOf(Shown("Channel_1/Button/Text")), "Anka1");
    // Choosing the server again rebuilds the panel and keeps its close button.
    const std::size_t asked = web_.RequestCount();
    Tap("Server_Anka");
    // Channel_1 of the first list is still on screen, so waiting for it directly would succeed at
    // once. The new request is awaited first.
    ASSERT_TRUE(Pump([&] { return web_.RequestCount() > asked; }));
    FrameLoop::RunFrame();
    // Exactly one ChannelInfos shows that the old entry was replaced; a rebuild that only added
    // would leave two.
    ASSERT_TRUE(Pump([&] { return IsShown("Channel_1") && Scene::FindComponents<ChannelInfos>().size() == 1; }));
    EXPECT_TRUE(IsShown("channelSystem/CLOSE"));
    Tap("Channel_1/Button");
    ASSERT_TRUE(Pump([] { return Scene::activeSceneName() == "serverSec"; }));
    // The 7 is the fourth field of the chosen channel record.
    EXPECT_EQ(web_.Requests().back().target, "/canLogIn.php?id=7");
    // Admission copies the chosen channel from the server_0_ keys to the keys of the connection.
    // Address and port go to the encrypted store, the channel name to the plain one.
    EXPECT_EQ(EncryptedPrefs::GetInt("serverPort"), 21);
    EXPECT_EQ(EncryptedPrefs::GetString("serverIP"), "10.0.0.7");
    EXPECT_EQ(Prefs::GetString("channelName"), "Anka1");
}

// A map server that is not there, or that takes the connection and never answers: after a
// bounded wait the character screen shows the disconnect panel with its way back.
TEST_F(Launcher, AConnectionThatFailsOrStaysSilentShowsTheDisconnectPanel) {
    // Listens but is never accepted from. The system completes the connection from the backlog, so
    // the client connects and then hears nothing.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the system pick a free one, which getsockname reads back.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    const int silentPort = ntohs(a.sin_port);
    int closedPort = 0;
    {
        // Borrows a free port and closes the socket without listening, so that a connection to
        // this port is refused.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in b{};
        b.sin_family = AF_INET;
        b.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&b), sizeof b);
        len = sizeof b;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&b), &len);
        closedPort = ntohs(b.sin_port);
        ::close(s);
    }
    for (int port : {closedPort, silentPort}) {
        SCOPED_TRACE(port == silentPort ? "silent" : "refused");
        std::filesystem::create_directories(folder_);
        // The 2 s time-out bounds the silent case; server_port points the client at the prepared
        // port.
        std::ofstream(folder_ / "client.ini") << "[client]\nconnect_timeout=2\nserver_port=" << port << "\n";
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = folder_.string();
        o.firstScene = "serverSec";
        // What channel admission stored: the first channel of that base port.
        Prefs::UseFile(folder_ / "prefs.db");
        EncryptedPrefs::SetString("serverIP", "127.0.0.1");
        EncryptedPrefs::SetInt("serverPort", 21);
        // Written out before Prepare, which opens the same file again and at once loads the scene
        // that connects.
        EncryptedPrefs::Save();
        backend_ = ClientStart::Prepare(o);
        ASSERT_TRUE(Pump([] { return IsShown("DisconnectedPanel"); }, 15s));
        Tap("BackToLauncher");
        ASSERT_TRUE(Pump([] { return Scene::activeSceneName() == "oyunGiris"; }));
        Scene::LoadEmptyScene("");
        WebRequests::ResetForTests();
    }
    ::close(silent);
}

// The upper bounds belong to the lower class: 0.95 is still Busy and 0.7 still Quiet. NaN fails
// every comparison and so ends as Quiet, while infinity exceeds each bound and is Full.
TEST(ClientEntry, LoadLabelsLanguagesAndVersion) {
    EXPECT_EQ(LoadClassOf(0.95f), LoadClass::Busy);
    EXPECT_EQ(LoadClassOf(0.951f), LoadClass::Full);
    EXPECT_EQ(LoadClassOf(0.7f), LoadClass::Quiet);
    EXPECT_EQ(LoadClassOf(std::nanf("")), LoadClass::Quiet);   // 0 online, capacity 0
    EXPECT_EQ(LoadClassOf(INFINITY), LoadClass::Full);         // players online, capacity 0
    for (auto [locale, language] : {std::pair{"tr_TR.UTF-8", "turkish"}, std::pair{"zh_CN", "chinese"},
                                    std::pair{"zh_TW", "chinese"}, std::pair{"de_DE", "german"},
                                    std::pair{"fr_FR", "english"}, std::pair{"", "english"}})
        EXPECT_EQ(Splash::LanguageOf(locale), language) << locale;
    // The label drops commas and dots, Clean strips the mark at both ends, Has finds a part of a
    // word ("ok" in "nok"), and Url joins host and path without escaping the space.
    EXPECT_EQ(versionText::Label("1,2.3"), "Ver. 123");
    EXPECT_EQ(ClientWeb::Clean(kBom + "{ok}" + kBom), "{ok}");
    EXPECT_TRUE(ClientWeb::Has("nok", "ok"));
    EXPECT_EQ(ClientWeb::Url("", "/serverList.php?region=a b"), "https:///serverList.php?region=a b");
}

TEST(ClientEntry, EquipmentOfAnItemStringSkipsWhatItCannotRead) {
    // The result's size comes from the slot count, not from the string: three empty names here.
    EXPECT_EQ(EquipmentOf("short", 3), std::vector<std::string>(3));
    std::string bag;
    // Fills fields 0 to 51, so the four fields appended below are 52 to 55, slots 0 to 3.
    for (int i = 0; i < 52; ++i) bag += "0,";
    // Unknown ids, empty and "0" fields and a field too short leave their slots empty.
    EXPECT_EQ(EquipmentOf(bag + "0,,I99999999xx,I1", 4), std::vector<std::string>(4));
}

TEST(ClientEntry, ClientIniRejectsBadNumbers) {
    const auto dir = std::filesystem::temp_directory_path() / ("client-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "client.ini") << "[client]\nweb_host=example.test:8443\nserver_port=7000\n";
    ClientSettings s;
    s.ReadIni(dir.string());
    EXPECT_EQ(s.webHost, "example.test:8443");
    EXPECT_EQ(s.basePort, 7000);
    // Opening the file again truncates it, leaving the port as its one setting. 70000 is above
    // 65535, the highest port, and must throw rather than be cut to 16 bits.
    std::ofstream(dir / "client.ini") << "[client]\nserver_port=70000\n";
    EXPECT_THROW(s.ReadIni(dir.string()), std::invalid_argument);
    std::filesystem::remove_all(dir);
}


// A stored social login logs in with its token once the login panel opens; only an exact "{ok}"
// passes, and the overlay never stays over a login that cannot finish.
TEST_F(Launcher, StoredSocialLoginAnswers) {
    // A failed call (500) shows neither the regions nor the social error; the overlay just goes
    // away and the player can log in by hand.
    struct Case {
        int status;
        std::string reply;
        bool regions, error;
    } cases[] = {
        {200, kBom + "{ok}", true, false},
        {200, "invalid_token", false, true},
        {200, "not {ok}", false, true},
        {500, "{ok}", false, false},
    };
    auto tokenCalls = [&] {
        int n = 0;
        for (const auto& r : web_.Requests()) n += r.path == "/new-login/loginWithToken.php";
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const int before = tokenCalls();
        web_.Reply("POST", "/new-login/loginWithToken.php", c.status, c.reply);
        Start();
        // Stored after Start() has selected the preference file; the launcher scene is then loaded
        // again so that it starts with a stored login.
        Prefs::SetInt("loginWithSocial", 1);
        EncryptedPrefs::SetString("username", "ayse");
        EncryptedPrefs::SetString("socialLogintoken", "tok");
        Scene::LoadScene("oyunGiris");
        ASSERT_TRUE(Pump([] { return Scene::activeSceneName() == "oyunGiris" && !IsShown("RegionPanel"); }));
        Enter();
        ASSERT_TRUE(Pump([&] { return tokenCalls() > before && !IsShown("SocialLoggingIn"); }));
        // Gives a late panel time to appear, so that the checks for absent panels mean something.
        Pump([] { return false; }, 300ms);
        EXPECT_EQ(IsShown("RegionPanel"), c.regions);
        EXPECT_EQ(IsShown("SocialHata"), c.error);
        EXPECT_FALSE(IsShown("SocialLoggingIn"));
        Scene::LoadEmptyScene("");
        // Takes the preference file along, so that the next case does not start with this one's
        // token.
        std::filesystem::remove_all(folder_);
    }
}

TEST_F(Launcher, ASocialAnswerWithoutNameAndTokenStoresNothing) {
    // Accepted and with a name, but the token field is missing.
    web_.Reply("POST", "/new-login/socialLoginFromGame.php", 200, kBom + "{ok},ayse");
    Start();
    Enter();
    Services::LocalDeviceService()->ActivateDeepLink("zun://login/google/s3cret-ay-se@example.org");
    auto asked = [&] {
        int n = 0;
        for (const auto& r : web_.Requests()) n += r.path == "/new-login/socialLoginFromGame.php";
        return n;
    };
    // The deep link must have caused exactly one request. The frames after it leave time for a
    // wrong store or panel change to show.
    ASSERT_TRUE(Pump([&] { return asked() == 1; }));
    Pump([] { return false; }, 300ms);
    EXPECT_TRUE(IsShown("LoginPanel"));
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "");
    EXPECT_EQ(Prefs::GetInt("loginWithSocial"), 0);
}

// The suspended screen loads its scene again 3 s later, three times, then offers the way back.
TEST_F(Launcher, SuspendedScreenRetriesThenOffersTheWayBack) {
    Start();
    // The count lives outside the scene, since it has to survive the reloads it counts, and so it
    // is set to zero here.
    AccountSuspendedScreenUI::Retries() = 0;
    Scene::LoadSceneNow("serverSec");
    for (int retry = 1; retry <= AccountSuspendedScreenUI::kRetries; ++retry) {
        // Looked up again in each round, because the reload replaced the component. The screen is
        // hidden after a load and is found in that state.
        Scene::FindComponent<AccountSuspendedScreenUI>(true)->sceneObject().SetActive(true);
        ASSERT_TRUE(IsShown("SuspendedRetrying"));
        // The raised count together with the hidden screen tells that the reloaded scene is in
        // place.
        ASSERT_TRUE(Pump([&] { return AccountSuspendedScreenUI::Retries() == retry && !IsShown("AccountSuspended"); }, 10s));
    }
    Scene::FindComponent<AccountSuspendedScreenUI>(true)->sceneObject().SetActive(true);
    EXPECT_TRUE(IsShown("SuspendedGaveUp"));
    // Longer than the 3 s of a retry, so a further reload would have hidden the screen by now.
    Pump([] { return false; }, 3500ms);
    EXPECT_TRUE(IsShown("AccountSuspended")) << "no more reloads";
    Tap("SuspendedBack");
    ASSERT_TRUE(Pump([] { return Scene::activeSceneName() == "oyunGiris"; }));
    // Going back clears the count, so a later suspension gets its full number of retries.
    EXPECT_EQ(AccountSuspendedScreenUI::Retries(), 0);
}

}  // namespace
