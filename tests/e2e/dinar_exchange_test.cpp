// The Dinar exchange panel with a real map server and the web double: the prices come from the
// server, the balances from the web API (led by a byte-order mark), each accepted buy request is
// one audit row, and the double answers only calls whose signed identity covers the account.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <fstream>

#include "entities/player.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/http/test_server.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/sql/test_database.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include <nlohmann/json.hpp>
#include "server/db/database.h"
#include "social/player_social.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "trade/dinar_exchange.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// Written into server.ini for the map server and used by the web double to verify, so an identity
// the server signs passes the double's check.
constexpr const char* kWebKey = "dinar e2e key";

// Clicks at the centre of the widget's screen rectangle. Press and release each get a frame of
// their own, so the interface sees the button down before it sees it up. The widget must have a
// RectTransform.
void Click(SceneObject& widget) {
    ScreenRect r = widget.GetComponent<RectTransform>()->screenRect();
    Input::SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
}

class DinarExchangeRoad : public ::testing::TestWithParam<Driver> {
protected:
    // A skip here still runs TearDown, with folder_ empty, so TearDown must not use the folder.
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        // Appended, so lines already in the file stay. It has to happen before the test body
        // starts the server.
        std::ofstream(folder_->path() / "server.ini", std::ios::app) << "web_key=" << kWebKey << "\nweb_server_name=Rizador\n";
        e2e::PrepareClientProcess();
        popups_.clear();
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
    }
    // Runs even when an ASSERT leaves the body early. The hooks hold references to the fixture and
    // to the body's locals, so they are dropped here.
    void TearDown() override {
        WebApi::Current() = {};
        Utils::ClientLocalPlayerHook() = nullptr;
        LoginRoadClientHooks::ShowPopup() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }
    // Waits until the key has been shown at least once since SetUp. Keys are never removed from
    // popups_, so a repeat of an earlier popup cannot be detected this way; count the entries for
    // that.
    bool Popup(const std::string& key) {
        return e2e::PumpUntil([&] { return std::count(popups_.begin(), popups_.end(), key) > 0; });
    }
    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::string> popups_;
};

TEST_P(DinarExchangeRoad, PricesBalancesRequestsAndTheIdentityCheck) {
    ASSERT_EQ(e2e::CreateAccount(*folder_, "trader", "pw trader"), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server.output();
    auto c = play::Connect("trader", "pw trader", port);
    play::LoadMapScene(*c, "rizador");
    Player* me = play::EnterWorld(*c, "Dina", 1, 1);
    ASSERT_NE(me, nullptr) << server.output();
    // The double answers 403 to a call without a valid identity, so the panel is opened only after
    // the server's identity has arrived.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !PlayerSocial::Of(*me).webIdentity.empty(); })) << server.output();
    Utils::ClientLocalPlayerHook() = [&] { return me; };
    // Same account as the login, because the double compares the posted username with the account
    // in the signed identity.
    EncryptedPrefs::SetString("username", "trader");

    testhttp::TestHttpServer web;
    WebApi::Current() = {web.Host(), web.CaFile(), false};
    int refused = 0;
    std::mutex m;
    auto covered = [](const testhttp::RecordedRequest& r) {
        auto claims = WebIdentity::Verify(r.Field("identity"), kWebKey, std::time(nullptr));
        return claims && claims->account == r.Field("username");
    };
    // Puts the identity check in front of a path's reply; a call that fails it is counted and gets
    // 403 with no body. The body function is copied into the handler, which outlives this call.
    auto answer = [&](const char* path, std::function<std::string(const testhttp::RecordedRequest&)> body) {
        web.On("POST", path, [&, covered, body](const testhttp::RecordedRequest& r) {
            if (covered(r)) return testhttp::CannedReply{200, body(r)};
            std::lock_guard lock(m);
            ++refused;
            return testhttp::CannedReply{403, ""};
        });
    };
    answer("/pusKcCek.php", [](const auto& r) { return std::string("\xEF\xBB\xBF") + (r.Field("type") == "0" ? "2500000" : "77"); });
    answer("/getMyBalanceDinarBorsasi.php", [](const auto&) { return std::string("12.50"); });
    answer("/convertDinarCash.php", [](const auto&) { return std::string("ok"); });

    SceneObject& canvas = Scene::CreateFromJson(nlohmann::json{
        {"name", "Canvas"}, {"components", nlohmann::json::array({{{"type", "RectTransform"}}, {{"type", "Canvas"}}})}});
    DinarBorsasi& panel = DinarBorsasi::Create(canvas.transform());
    panel.sceneObject().SetActive(true);
    // The price and the two balances arrive by separate replies, so all three are awaited before
    // the texts are compared.
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.BuyPrice == 1000000 && panel.kaldrithCash == 2500000 && panel.dinarCash == 77; }))
        << server.output();
    EXPECT_EQ(panel.BuyPriceText->text(), "1000000 Kaldrith Cash");
    EXPECT_EQ(panel.SellPriceText->text(), "900000 Dinar Cash");
    EXPECT_EQ(panel.KaldrithCash->text(), "2500000") << "the byte-order mark is gone";
    EXPECT_EQ(panel.DinarCashBakiye->text(), "77 Dinar Cash");
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.DinarCashTLBakiye->text() == "12.50 \xE2\x82\xBA"; }));

    // Two units cost 2,000,000 cash: accepted once; a second click within 5 s is refused.
    Click(panel.BuyAmount->sceneObject());
    Input::TypeText("2");
    // The condition is never true, so this just keeps the client running for 100 ms, letting the
    // typed text reach the field before Buy is clicked.
    e2e::PumpUntil([] { return false; }, 100ms);
    Click(*Scene::Find("Buy"));
    ASSERT_TRUE(Popup("please_wait"));
    Click(*Scene::Find("Buy"));
    ASSERT_TRUE(Popup("try_again_later"));
    // Goes just past the 5 s limit, so the next click is judged by its amount and not by its
    // timing.
    e2e::PumpUntil([] { return false; }, 5200ms);
    Click(panel.BuyAmount->sceneObject());
    // The backspace removes the 2, leaving 3. Three units cost 3 x 1,000,000 = 3,000,000, more
    // than the 2,500,000 the double reports.
    Input::TypeText("\b3");
    e2e::PumpUntil([] { return false; }, 100ms);
    Click(*Scene::Find("Buy"));
    ASSERT_TRUE(Popup("not_enought_cash"));

    // The conversion with the signed identity succeeds; with a forged one the double refuses it.
    Click(*Scene::Find("Convert"));
    ASSERT_TRUE(Popup("converted_succesfully")) << [&] {
        std::string t;
        for (const auto& r : web.Requests()) t += r.path + " ";
        for (const auto& p : popups_) t += "[" + p + "]";
        return t;
    }();
    const int before = refused;
    // The key is right but the account is "someone" while the call posts "trader", so the
    // signature holds and the account comparison fails. The time 60 s ahead rules out a refusal
    // for age.
    PlayerSocial::Of(*me).webIdentity = WebIdentity::Sign({"someone", "Other", "Rizador", std::time(nullptr) + 60}, kWebKey);
    Click(*Scene::Find("Convert"));
    ASSERT_TRUE(e2e::PumpUntil([&] { std::lock_guard lock(m); return refused > before; }));
    // Now the account matches and the key is wrong, so Verify itself rejects the identity.
    PlayerSocial::Of(*me).webIdentity = WebIdentity::Sign({"trader", "Dina", "Rizador", std::time(nullptr) + 60}, "guessed key");
    Click(*Scene::Find("Convert"));
    // The first forged call already raised the count to before + 1, so only a further refusal
    // satisfies this.
    ASSERT_TRUE(e2e::PumpUntil([&] { std::lock_guard lock(m); return refused > before + 1; }));
    // Still the one from the genuine conversion; neither forged call added another.
    EXPECT_EQ(std::count(popups_.begin(), popups_.end(), "converted_succesfully"), 1);

    // The server has exited before the test opens the same database and reads the log.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    c.reset();
    folder_->OpenDatabase();
    // One row for three Buy clicks: the one made too soon and the one beyond the balance left
    // none.
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol='BUY_DINAR_REQ'")->AsInt64(), 1);
    // The row holds the number of units asked for, 2, not their cost of 2,000,000.
    EXPECT_EQ(Database::ExecuteScalar("SELECT para FROM logs WHERE yol='BUY_DINAR_REQ'")->AsInt64(), 2);
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(DinarExchangeRoad);

}  // namespace
