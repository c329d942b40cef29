// The nation with real map servers: the election names Arthur king of nation 1; Bea sees the
// king's mark, votes in the election panel by pointer events (a second vote is refused), and the
// king works his panel: the tax of 4, whose intake from a stall sale fills the empty treasury, then
// the experience rule, a gift to Bea and a boss paid from it. Bea renames with a scroll, changes
// class, changes nation with a scroll and back at the NPC, buys national points and hunts until
// her time runs out; the top players reach the web double and the top list panel. On PostgreSQL
// the king then spends one treasury through two map servers within one reload.
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "world/travel/travel.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "social/nation/king_panels.h"
#include "social/nation/nation.h"
#include "social/web_identity.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/nation_steps.h"
#include "tests/e2e/play_client.h"
#include "trade/pazar.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// The hunting countdown and the other timers of the one-server road run on a faster game clock.
constexpr int kGameTimeScale = 4;
constexpr uint64_t kNationNpcSceneId = 20045;

class NationRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        web_ = std::make_unique<testhttp::TestHttpServer>();
        e2e::AppendAdminToServerIni(*folder_);
        e2e::AppendWebApiToServerIni(*folder_, web_->Host(), web_->CaFile(), "web_api_secret=map-secret\n");
        WebApi::Current().host = web_->Host();
        WebApi::Current().caFile = web_->CaFile();
        PlayerClientHooks::Current().ShowPopup = [this](const std::string& key) { popups_.push_back(key); };
        Utils::ClientLocalPlayerHook() = [this] { return me_; };
        // The players of this road share one process: a rename's return to the character screen
        // must not load a scene under the others.
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
    }
    void TearDown() override {
        TravelHooks::ResetForTests();
        PlayerClientHooks::Current().ShowPopup = nullptr;
        Utils::ClientLocalPlayerHook() = nullptr;
        WebApi::Current() = WebApi::Settings{};
        // The client's open web connections go before the web double stops, which waits for them.
        WebRequests::ResetForTests();
        web_.reset();
        play::DriverTest::TearDown();
    }

    int64_t Scalar(const std::string& sql) { return e2e::Scalar(*folder_, sql); }
    std::string Text(const std::string& sql) {
        folder_->OpenDatabase();
        auto v = Database::ExecuteScalar(sql);
        Database::Reset();
        return v ? v->AsText() : std::string();
    }

    // --- a person at the screen ---
    void Frames(int n) {
        int i = 0;
        e2e::PumpUntil([&] { return ++i > n; }, 5s);
    }
    void Click(SceneObject& o) {
        ASSERT_TRUE(o.activeInHierarchy()) << o.name() << " is not shown";
        Input::SetMousePosition(o.GetComponent<RectTransform>()->screenPosition());
        Input::PressMouseButton(0);
        Frames(2);
        Input::ReleaseMouseButton(0);
        Frames(2);
    }
    void Click(Button& b) { Click(b.sceneObject()); }
    void Type(InputField& f, const std::string& text) {
        f.SetText("");
        Click(f.sceneObject());
        Input::TypeText(text);
        Frames(2);
    }
    // Drags the slider from its middle to the point of that value.
    void DragTo(Slider& s, float value) {
        RectTransform* r = s.GetComponent<RectTransform>();
        ScreenRect box = r->screenRect();
        float n = (value - s.minValue()) / (s.maxValue() - s.minValue());
        Input::SetMousePosition(r->screenPosition());
        Input::PressMouseButton(0);
        Frames(2);
        Input::SetMousePosition({box.x + box.width * std::min(n, 0.999f), box.y + box.height / 2});
        Frames(2);
        Input::ReleaseMouseButton(0);
        Frames(2);
    }
    // A database condition, checked five times a second while the frames run.
    bool Stored(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
        auto next = std::chrono::steady_clock::now();
        return e2e::PumpUntil([&] {
            if (std::chrono::steady_clock::now() < next) return false;
            next = std::chrono::steady_clock::now() + 200ms;
            return cond();
        }, limit);
    }
    bool Popup(const std::string& key, std::chrono::milliseconds limit = 10s) {
        return e2e::PumpUntil([&] { return std::find(popups_.begin(), popups_.end(), key) != popups_.end(); }, limit);
    }
    SceneObject& Canvas() {
        return Scene::CreateFromJson(nlohmann::json
            {{"name", "Canvas"},
             {"components",
              {{{"type", "RectTransform"}},
               {{"type", "Canvas"}},
               {{"type", "CanvasScaler"}, {"uiScaleMode", "ScaleWithScreenSize"}, {"referenceResolution", {1920, 1080}},
                {"matchWidthOrHeight", 1}}}}});
    }
    static Player* Seen(ClientConnection& c, const std::string& name) {
        for (auto& [netId, id] : c.client().spawned()) {
            Player* p = id->GetComponent<Player>();
            if (p && !id->isLocalPlayer() && p->entityName() == name) return p;
        }
        return nullptr;
    }
    // A warrior of nation 1 on "rizador"; accounts log in with "pw " + account.
    static Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                         uint16_t port) {
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, "rizador");
        return play::EnterWorld(*c, name, 0, 1);
    }
    static void Gm(Player& admin, const std::string& line) { Chat::Of(admin)->OnSubmit("/gm " + line); }
    // The game master (his connection `cAdmin`) buys one potion from the stall of `seller` at
    // `price` under the king's tax; he is given the gold first, in lines within the chat's budget.
    // `each` runs while the frames do. A tenth of the tax reaches the treasury at the server's
    // next save.
    void StallSale(ClientConnection& cAdmin, Player& admin, Player& seller, int64_t price,
                   const std::function<void()>& each = [] {}) {
        constexpr int64_t kLine = 2000000000;
        const int64_t lines = (price - play::Gold(admin) + kLine - 1) / kLine;
        const int64_t funded = play::Gold(admin) + lines * kLine;
        for (int64_t i = 0; i < lines; ++i) {
            Gm(admin, "givemoney Admin " + std::to_string(kLine));
            e2e::PumpUntil([&] { each(); return false; }, 150ms);
        }
        ASSERT_TRUE(e2e::PumpUntil([&] { each(); return play::Gold(admin) == funded; })) << play::Gold(admin);
        int32_t slot = -1;
        for (int32_t i = 0; i < 28; ++i)
            if (seller.onlyOwnerSync->inventory[static_cast<size_t>(i)].item.name() == "potion_health" &&
                seller.onlyOwnerSync->inventory[static_cast<size_t>(i)].amount > 0)
                slot = i;
        ASSERT_GE(slot, 0);
        Pazar::acPazari(seller, {{slot, price}});
        Player* onAdmin = nullptr;
        ASSERT_TRUE(e2e::PumpUntil([&] {
            each();
            return (onAdmin = Seen(cAdmin, seller.entityName())) && onAdmin->state() == StateEnum::PAZAR;
        }, 10s));
        // A new stall takes orders after its 3 s lock: the buyer tries again until it sells.
        auto nextOrder = std::chrono::steady_clock::now();
        ASSERT_TRUE(e2e::PumpUntil([&] {
            each();
            if (play::Gold(admin) == funded - price) return true;
            if (std::chrono::steady_clock::now() >= nextOrder) {
                nextOrder = std::chrono::steady_clock::now() + 1500ms;
                Pazar::SendItemSatinAl(admin, seller.entityName(), 0, static_cast<float>(price), 1);
            }
            return false;
        }, 15s)) << play::Gold(admin);
        Pazar::kapatPazari(seller);
        e2e::PumpUntil([&] { each(); return seller.state() != StateEnum::PAZAR; }, 5s);
    }

    std::unique_ptr<testhttp::TestHttpServer> web_;
    std::vector<std::string> popups_;
    Player* me_ = nullptr;
};

TEST_P(NationRoad, KingElectionRulesGiftsBossChangesPointsHuntingAndTopList) {
    for (const char* a : {"boss", "subject"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    ASSERT_NO_FATAL_FAILURE(play::CrownOnAFirstRun(*folder_, "kingacc", "Arthur"));
    // The election, run outside the map servers, fills the candidates of its running vote.
    e2e::OutsideTheServers(*folder_,
                           "INSERT INTO KING_CANDIDATE (name, nation) VALUES ('Arthur', 1), ('Lancelot', 1), ('Grom', 2)");
    web_->Reply("GET", "/playersListClient.php", 200, "55/Grom/2|");
    web_->Reply("POST", "/playerList.php", 200, "");

    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador", 1, true, kGameTimeScale);
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cAdmin, cA, cB;
    Player* admin = Enter(cAdmin, "boss", "Admin", port);
    ASSERT_NE(admin, nullptr) << server.output();
    Player* arthur = Enter(cA, "kingacc", "Arthur", port);
    ASSERT_NE(arthur, nullptr) << server.output();
    Player* bea = Enter(cB, "subject", "Bea", port);
    ASSERT_NE(bea, nullptr) << server.output();
    EXPECT_EQ(arthur->King.Get(), 1);
    Player* arthurOnB = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (arthurOnB = Seen(*cB, "Arthur")) && arthurOnB->King.Get() == 1; }, 15s))
        << "Bea sees the king's mark";

    // The game master raises the players the way an operator does.
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << server.output();
    for (const char* line : {"givelevel Bea 50", "givelevel Admin 40", "givemoney Bea 100000",
                             "giveitem Bea potion_health 5", "giveitem Bea potion_kummand 1",
                             "giveitem Bea kc_nameChangeScroll 1", "giveitem Bea kc_ClassChangeScroll 1",
                             "giveitem Bea kc_NationChangeScroll 1"})
        Gm(*admin, line);
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return bea->level.Get() == 50 && bea->InventoryCountWithName("kc_NationChangeScroll") == 1 &&
               bea->InventoryCountWithName("potion_kummand") == 1;
    })) << server.output();
    // A voter needs premium: Bea opens a gold premium box (given in the chat's next second, as
    // the lines above fill its budget).
    e2e::PumpUntil([] { return false; }, 1100ms);
    Gm(*admin, "giveitem Bea kc_GoldPremium 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return bea->InventoryCountWithName("kc_GoldPremium") == 1; })) << server.output();
    bea->SendCommand(play::PlayerCall("CmdCrackPremiumItem"), "CmdCrackPremiumItem", int32_t{0});
    ASSERT_TRUE(e2e::PumpUntil([&] { return bea->PremiumType == 1 && bea->InventoryCountWithName("kc_GoldPremium") == 0; }))
        << server.output();

    // Hunting time: one potion, then the switch; the countdown runs beside the rest.
    int32_t potion = -1;
    for (int32_t i = 0; i < 28; ++i)
        if (bea->onlyOwnerSync->inventory[static_cast<size_t>(i)].amount > 0 &&
            bea->onlyOwnerSync->inventory[static_cast<size_t>(i)].item.name() == "potion_kummand")
            potion = i;
    ASSERT_GE(potion, 0);
    bea->SendCommand(play::PlayerCall("CmdUseInventoryItem"), "CmdUseInventoryItem", potion);
    ASSERT_TRUE(e2e::PumpUntil([&] { return bea->InventoryCountWithName("potion_kummand") == 0; })) << server.output();
    bea->SendCommand(play::PlayerCall("CmdKummandSet"), "CmdKummandSet", true);
    ASSERT_TRUE(e2e::PumpUntil([&] { return PlayerNationState::Of(*bea).kummandRunning && bea->kummand.Get(); }))
        << server.output();
    std::vector<int32_t> reported;
    auto sample = [&] {
        if (reported.empty() || reported.back() != bea->kummandLeft) reported.push_back(bea->kummandLeft);
    };

    // Bea votes in the election panel.
    me_ = bea;
    SceneObject& canvas = Canvas();
    KingElectionPanel& election = KingElectionPanel::Create(canvas.transform());
    election.HideAndRequestCandidates();
    ASSERT_TRUE(e2e::PumpUntil([&] { return election.Butonlar[1]->sceneObject().activeSelf(); })) << server.output();
    EXPECT_EQ(election.ButonlarText[0]->text(), "Arthur");
    Click(*election.Butonlar[0]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return election.donutText->text() == "You voted for Arthur successfully."; }))
        << election.donutText->text();
    Click(*election.Butonlar[1]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return election.donutText->text() == "You have already voted."; }));
    EXPECT_EQ(Scalar("SELECT count(*) FROM KING_ELECTION WHERE voter='subject'"), 1);
    sample();

    // The king's panel: the treasury is empty until taxes fill it. The tax first, then a rule
    // it cannot pay yet.
    me_ = arthur;
    WarlordPanelUI& panel = WarlordPanelUI::Create(canvas.transform());
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.ElfWarlord->text() == "Arthur"; })) << server.output();
    // Kings and treasuries come in one answer; an empty treasury is written with no digit.
    EXPECT_EQ(panel.UlusKasasi->text(), "");
    EXPECT_EQ(panel.KralKasasi->text(), "");
    Click(*panel.tabButtons[2]);
    ASSERT_EQ(panel.simdiEkran, 2);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !panel.Loading->activeSelf(); })) << "the rules arrived";
    DragTo(*panel.settingSliders[5], 4);
    ASSERT_EQ(panel.settingSliders[5]->value(), 4.0f);
    Click(*panel.buyButtons[5]);
    ASSERT_TRUE(Popup("succesfully_setted_tax")) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.viewPercents[5]->text() == "%4"; }));
    DragTo(*panel.settingSliders[0], 10);
    ASSERT_EQ(panel.settingSliders[0]->value(), 10.0f);
    EXPECT_EQ(panel.prices[0]->text(), "50,000,000");
    Click(*panel.buyButtons[0]);
    ASSERT_TRUE(Popup("you_dont_have_enough_money")) << server.output();
    sample();

    // A stall sale books the king's tax of 4 %: the game master pays Bea 32,000,000,000 for a
    // potion, she keeps 96 %, and of the 1,280,000,000 withheld a tenth reaches the nation
    // treasury and a two-hundredth the king's own at the next save.
    me_ = bea;
    const int64_t beaBeforeSale = play::Gold(*bea);
    ASSERT_NO_FATAL_FAILURE(StallSale(*cAdmin, *admin, *bea, 32000000000, sample)) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { sample(); return play::Gold(*bea) == beaBeforeSale + 30720000000; }))
        << play::Gold(*bea);
    ASSERT_TRUE(Stored([&] { sample(); return Scalar("SELECT king1NationCase FROM KING_SETTINGS") == 128000000; }, 15s))
        << Scalar("SELECT king1NationCase FROM KING_SETTINGS");
    EXPECT_EQ(Scalar("SELECT king1SelfCase FROM KING_SETTINGS"), 6400000);

    // The panel shows both treasuries; the king buys the rule, gives Bea a gift and calls a boss.
    me_ = arthur;
    Click(*panel.tabButtons[0]);
    EXPECT_TRUE(e2e::PumpUntil([&] {
        sample();
        return panel.UlusKasasi->text() == "128,000,000" && panel.KralKasasi->text() == "6,400,000";
    })) << panel.UlusKasasi->text() << " / " << panel.KralKasasi->text();
    Click(*panel.tabButtons[2]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !panel.Loading->activeSelf(); })) << "the rules arrived";
    DragTo(*panel.settingSliders[0], 10);
    ASSERT_EQ(panel.settingSliders[0]->value(), 10.0f);
    Click(*panel.buyButtons[0]);
    ASSERT_TRUE(Popup("succesfully_setted_event")) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !panel.ends[0].empty(); }));
    EXPECT_TRUE(e2e::PumpUntil([&] { return !panel.buyButtons[0]->interactable(); }, 2s))
        << "a running rule is not sold twice";
    sample();

    Click(*panel.tabButtons[3]);
    Type(*panel.playerName, "Bea");
    Type(*panel.hediyeMiktari, "1000");
    const int64_t beaGold = play::Gold(*bea);
    Click(*panel.giftButton);
    ASSERT_TRUE(Popup("succesfully_send_gift")) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*bea) == beaGold + 1000; })) << server.output();
    Click(*panel.bossButton);
    ASSERT_TRUE(Popup("succesfully_spawned")) << server.output();
    NetworkIdentity* boss = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] {
        for (auto& [netId, id] : cB->client().spawned())
            if (id->assetId >= 211 && id->assetId <= 217) boss = id;
        return boss != nullptr;
    })) << "Bea sees the king's boss";
    // The boss stands where the king stood, on the square where characters appear, and attacks
    // whoever comes in there: the game master ends it before anyone else enters.
    Gm(*admin, "killEntityById " + std::to_string(boss->netId()));
    Handle<MonsterBehaviour> bossHandle(*boss->GetComponent<MonsterBehaviour>());
    ASSERT_TRUE(e2e::PumpUntil([&] { return !bossHandle.Get() || bossHandle.Get()->health() == 0; })) << server.output();
    Click(*panel.tabButtons[4]);
    ASSERT_TRUE(Stored([&] { return Scalar("SELECT count(*) FROM KING_MESSAGES WHERE king='Arthur'") == 2; }))
        << server.output();
    EXPECT_EQ(Text("SELECT message FROM KING_MESSAGES WHERE king='Arthur' ORDER BY id LIMIT 1"),
              "Arthur has_send_gift_to Bea : 1,000");
    EXPECT_EQ(Scalar("SELECT king1NationCase FROM KING_SETTINGS"), 128000000 - 50000000 - 1000 - 75000000)
        << "the rule, the gift and the boss were paid from it";
    sample();
    me_ = bea;

    // National points: bought from the envoy and synced.
    const int64_t points = bea->nationalPoint;
    NetworkIdentity* sellerId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { sample(); return (sellerId = play::SceneObjectOnClient(*cB, kNationNpcSceneId)) != nullptr; }));
    const Vector3 atSeller = sellerId->transform().position() + Vector3{-1.0f, 0, 0};
    ASSERT_TRUE(play::WalkTo(*bea, [&] { sample(); return atSeller; }, 4.0f, 0.5f)) << server.output();
    bea->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", sellerId);
    ASSERT_TRUE(e2e::PumpUntil([&] { sample(); return bea->target() == sellerId->GetComponent<Entity>(); })) << server.output();
    bea->SendCommand(play::PlayerCall("CmdBuyNationalPoints"), "CmdBuyNationalPoints");
    bea->SendCommand(play::PlayerCall("CmdSyncNationalPoints"), "CmdSyncNationalPoints");
    ASSERT_TRUE(e2e::PumpUntil([&] { sample(); return bea->nationalPoint == points + 100; })) << server.output();

    // The hunting time runs out: 10 and 0 reported, then the mode ends.
    ASSERT_TRUE(e2e::PumpUntil([&] { sample(); return !PlayerNationState::Of(*bea).kummandRunning; }, 70s))
        << server.output();
    EXPECT_NE(std::find(reported.begin(), reported.end(), 10), reported.end());
    EXPECT_EQ(reported.back(), 0);
    // The switch's synchronized value follows the countdown's end on the client.
    EXPECT_TRUE(e2e::PumpUntil([&] { return !bea->kummand.Get(); }, 5s));

    // The top list reached the web double; the list panel shows both nations.
    ASSERT_TRUE(web_->RequestCount() > 0);
    std::string upload;
    for (const auto& r : web_->Requests())
        if (r.path == "/playerList.php") upload = r.Field("players");
    EXPECT_NE(upload.find("50/Bea/1|"), std::string::npos) << upload;
    EXPECT_NE(upload.find("/Arthur/1|"), std::string::npos) << upload;
    for (const auto& r : web_->Requests())
        if (r.path == "/playerList.php") {
            EXPECT_EQ(r.Field("apiSecret"), "map-secret");
            EXPECT_EQ(r.Header("Authorization"), "Bearer map-secret");
        }
    EXPECT_EQ(server.output().find("map-secret"), std::string::npos) << "the secret is never logged";
    web_->Reply("GET", "/playersListClient.php", 200, upload + "55/Grom/2|");
    KnightsList& list = KnightsList::Create(canvas.transform());
    list.ShowList();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !list.Rows(*list.orkTransform).empty(); }));
    EXPECT_EQ(list.Rows(*list.orkTransform)[0].second, "Grom");
    EXPECT_FALSE(list.Rows(*list.nordTransform).empty());

    // Bea renames with a scroll and comes back under the new name.
    bea->SendCommand(play::PlayerCall("CmdNameChange"), "CmdNameChange", std::string("Beatrix"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cB->client().isConnected(); })) << server.output();
    auto again = [&](const char* name, uint8_t nation) -> Player* {
        me_ = nullptr;
        cB.reset();
        e2e::PumpUntil([] { return false; }, 500ms);
        cB = play::Connect("subject", "pw subject", port);
        play::LoadMapScene(*cB, "rizador");
        if (!play::EnterLobby(*cB, nation) || play::CharacterId(*cB, name) == 0) return nullptr;
        Player* p = play::SelectCharacter(*cB, name, nation);
        return p;
    };
    Player* beatrix = again("Beatrix", 1);
    ASSERT_NE(beatrix, nullptr) << server.output();
    EXPECT_EQ(beatrix->entityName(), "Beatrix");
    EXPECT_EQ(beatrix->InventoryCountWithName("kc_nameChangeScroll"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM characters_new WHERE name='Bea'"), 0);

    // The nation scroll moves the account to nation 2; the envoy brings it back free of charge.
    beatrix->SendCommand(play::PlayerCall("CmdNationChange"), "CmdNationChange");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cB->client().isConnected(); })) << server.output();
    EXPECT_EQ(Scalar("SELECT nation FROM accounts WHERE name='subject'"), 2);
    beatrix = again("Beatrix", 2);
    ASSERT_NE(beatrix, nullptr) << server.output();
    EXPECT_EQ(beatrix->nation.Get(), 2);
    EXPECT_EQ(beatrix->InventoryCountWithName("kc_NationChangeScroll"), 0);
    NetworkIdentity* envoyId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (envoyId = play::SceneObjectOnClient(*cB, kNationNpcSceneId)) != nullptr; }));
    auto* envoy = envoyId->GetComponent<NpcBehaviour>();
    // The envoy stands in the town square where characters appear; she steps up to him.
    ASSERT_TRUE(play::WalkTo(*beatrix, envoy->transform().position() + Vector3{-1.0f, 0, 0}, 4.0f, 0.5f))
        << server.output();
    beatrix->SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", envoyId);
    ASSERT_TRUE(e2e::PumpUntil([&] { return beatrix->target() == envoy; })) << server.output();
    PlayerCalls::SendCommand(*beatrix, PlayerComp::PlayerScripts, "CmdChangeNationIfActive");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cB->client().isConnected(); }))
        << "at " << beatrix->transform().position().x << "," << beatrix->transform().position().z << " envoy "
        << envoy->transform().position().x << "," << envoy->transform().position().z << "\n" << server.output();
    EXPECT_EQ(Scalar("SELECT nation FROM accounts WHERE name='subject'"), 1);
    beatrix = again("Beatrix", 1);
    ASSERT_NE(beatrix, nullptr) << server.output();

    // The class change wants no worn items: she takes them off first (once her state arrived).
    ASSERT_TRUE(e2e::PumpUntil([&] { return beatrix->health() > 0 && beatrix->state() != StateEnum::DEAD; }, 15s))
        << "health " << beatrix->health() << " state " << static_cast<int>(beatrix->state());
    for (int32_t e = 0; e < static_cast<int32_t>(beatrix->equipment.size()); ++e) {
        if (e == 23 || e == 24 || beatrix->equipment[static_cast<size_t>(e)].amount <= 0) continue;
        int32_t free = -1;
        for (int32_t i = 0; i < 28 && free < 0; ++i)
            if (beatrix->onlyOwnerSync->inventory[static_cast<size_t>(i)].amount <= 0) free = i;
        beatrix->SendCommand(play::PlayerCall("CmdSwapInventoryEquip"), "CmdSwapInventoryEquip", free, e);
        ASSERT_TRUE(e2e::PumpUntil([&] { return beatrix->equipment[static_cast<size_t>(e)].amount <= 0; }))
            << "slot " << e << " " << beatrix->equipment[static_cast<size_t>(e)].item.name() << " to " << free
            << " health " << beatrix->health() << " state " << static_cast<int>(beatrix->state());
    }
    const uint32_t warriorAsset = beatrix->GetComponent<NetworkIdentity>()->assetId;
    beatrix->SendCommand(play::PlayerCall("CmdClassChange"), "CmdClassChange", std::string("Mage"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cB->client().isConnected(); })) << server.output();
    EXPECT_EQ(Text("SELECT class FROM characters_new WHERE name='Beatrix'"), "Mage");
    beatrix = again("Beatrix", 1);
    ASSERT_NE(beatrix, nullptr) << server.output();
    EXPECT_NE(beatrix->GetComponent<NetworkIdentity>()->assetId, warriorAsset) << "loaded from the Mage template";

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
    EXPECT_GE(Scalar("SELECT king1NationCase FROM KING_SETTINGS"), 0);
}

// Two map servers on one database: the king's tax on a stall sale through the first fills the
// treasury with 10,000,000; he spends through the first, moves to the second within one reload and
// spends there against its older copy.
// The same road on both drivers: it is about servers that share a database.
class NationRoadOnOneDatabase : public NationRoad {};

TEST_P(NationRoadOnOneDatabase, TwoServersSpendOneTreasuryNeverBelowZero) {
    if (GetParam() != Driver::PostgreSQL) GTEST_SKIP() << "several map servers share a PostgreSQL database";
    ASSERT_NO_FATAL_FAILURE(play::CrownOnAFirstRun(*folder_, "kingacc", "Arthur"));
    for (const char* a : {"boss", "subject"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess one, two;
    uint16_t p1 = e2e::StartServer(one, *folder_, "rizador", 1);
    ASSERT_NE(p1, 0) << one.output();

    auto king = [&](std::unique_ptr<ClientConnection>& c, uint16_t port) {
        Player* p = Enter(c, "kingacc", "Arthur", port);
        e2e::PumpUntil([] { return false; }, 4s);
        return p;
    };
    std::unique_ptr<ClientConnection> c, cAdmin, cB;
    Player* k = king(c, p1);
    ASSERT_NE(k, nullptr) << one.output();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSetKingSetting", int32_t{4}, std::string("tax"));
    ASSERT_TRUE(Popup("succesfully_setted_tax")) << one.output();
    Player* admin = Enter(cAdmin, "boss", "Admin", p1);
    ASSERT_NE(admin, nullptr) << one.output();
    Player* bea = Enter(cB, "subject", "Bea", p1);
    ASSERT_NE(bea, nullptr) << one.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << one.output();
    for (const char* line : {"givelevel Bea 50", "givelevel Admin 40", "giveitem Bea potion_health 1"}) Gm(*admin, line);
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return bea->level.Get() == 50 && admin->level.Get() == 40 && bea->InventoryCountWithName("potion_health") >= 1;
    })) << one.output();
    // Of the 100,000,000 withheld from 2,500,000,000 a tenth reaches the treasury.
    ASSERT_NO_FATAL_FAILURE(StallSale(*cAdmin, *admin, *bea, 2500000000)) << one.output();
    ASSERT_TRUE(Stored([&] { return Scalar("SELECT king1NationCase FROM KING_SETTINGS") == 10000000; }, 15s))
        << Scalar("SELECT king1NationCase FROM KING_SETTINGS");
    // The second server reads the filled treasury as it starts.
    uint16_t p2 = e2e::StartServer(two, *folder_, "rizador", 2);
    ASSERT_NE(p2, 0) << two.output();

    popups_.clear();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSetKingSetting", int32_t{1}, std::string("expEvent"));
    ASSERT_TRUE(Popup("succesfully_setted_event")) << one.output();
    c.reset();
    cAdmin.reset();
    cB.reset();
    e2e::PumpUntil([] { return false; }, 1s);
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    PlayerClientHooks::Current().ShowPopup = [this](const std::string& key) { popups_.push_back(key); };

    // On the second server within its reload: the same rule is refused unpaid, another is paid
    // from what is left, and nothing more can be taken.
    k = king(c, p2);
    ASSERT_NE(k, nullptr) << two.output();
    popups_.clear();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSetKingSetting", int32_t{1}, std::string("expEvent"));
    ASSERT_TRUE(Popup("event_already_active")) << two.output();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSetKingSetting", int32_t{1}, std::string("dropEvent"));
    ASSERT_TRUE(Popup("succesfully_setted_event")) << two.output();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSpawnKingBoss", std::string("Arthur"));
    ASSERT_TRUE(Popup("not_enough_money")) << two.output();
    PlayerCalls::SendCommand(*k, PlayerComp::PlayerScripts, "CmdSendKingGiftToPlayer", std::string("Arthur"), int64_t{1});
    ASSERT_TRUE(e2e::PumpUntil([&] { return std::count(popups_.begin(), popups_.end(), "not_enough_money") == 2; }))
        << two.output();
    EXPECT_EQ(Scalar("SELECT king1NationCase FROM KING_SETTINGS"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='SET_KING_RULE'"), 2) << "each payment bought one rule";

    // The rule bought on the first server is in force on the second within one reload.
    me_ = k;
    SceneObject& canvas = Canvas();
    WarlordPanelUI& panel = WarlordPanelUI::Create(canvas.transform());
    Frames(2);
    Click(*panel.tabButtons[1]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return panel.viewPercents[0]->text() == "%1" && panel.viewPercents[1]->text() == "%1"; }, 12s))
        << panel.viewPercents[0]->text();
    c.reset();
    one.Signal(SIGTERM);
    two.Signal(SIGTERM);
    EXPECT_EQ(one.Wait(30s), 0) << one.output();
    EXPECT_EQ(two.Wait(30s), 0) << two.output();
}

E2E_ROAD_ON_SQLITE(NationRoad);
E2E_ROAD_ON_BOTH_DRIVERS(NationRoadOnOneDatabase);

}  // namespace
