// The OX quiz with real processes on the shipped "rizador" and "event": the game master opens
// it, players join at the quiz NPC on "rizador" (one refused while it is closed), travel to the
// event map with their admission keys and stand on the floor; the game master asks from the
// question panel, the players see the question, the evaluation keeps those who answered right
// and the finish lists the winners and moves them to the spectators. On SQLite the processes
// share one preference file (the local bus); on PostgreSQL the keys go through the database.
#include <gtest/gtest.h>

#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "events/wars/wars.h"
#include "foundation/utils.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;
using Client = std::unique_ptr<ClientConnection>;

constexpr uint64_t kOxNpcSceneId = 34001;
const Vector3 kOXInArea{120, 0, 90}, kOXOutArea{120, 0, 118};

class WarsOxRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        std::ofstream ini(folder_->path() / "server.ini", std::ios::app);
        ini << "admin_account=boss\nadmin_character=Admin\n";
        if (database()) ini << "bus=database\n";
        ini.close();
        Prefs::UseFile(folder_->path() / "client_prefs.db");
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
        PlayerClientHooks::Current().ShowPopup = [this](const std::string& key) { popups.push_back(key); };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        TravelHooks::ResetForTests();
        PlayerClientHooks::ResetForTests();
        play::DriverTest::TearDown();
        Prefs::Close();
        Prefs::UseFile({});
    }
    bool database() const { return GetParam() == Driver::PostgreSQL; }
    // A map server with its entrance open; one preference file for all on the local bus.
    uint16_t StartMap(e2e::GameProcess& p, const std::string& zone) {
        const std::string prefs = "GAME_PREFS_PATH=" + folder_->prefsFile() + (database() ? "." + zone : "");
        p.Start({"-doruvida", "-zone", zone, "-ch", "1", "-port", "0", "-dataPath", folder_->path().string()}, {prefs});
        if (!p.WaitFor("channel 1 is open", 60s)) return 0;
        e2e::GameProcess op;
        op.Start({"-openEnterance", "-zone", zone, "-dataPath", folder_->path().string()}, {prefs});
        if (op.Wait(60s) != 0 || !p.WaitFor("entrance opened", 20s)) return 0;
        const std::string key = "listening on port ";
        auto at = p.output().find(key);
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(p.output().substr(at + key.size())));
    }
    Player* Enter(Client& c, const std::string& account, const std::string& name, uint16_t port, const std::string& zone,
                  bool first) {
        if (first) {
            EXPECT_EQ(e2e::CreateAccount(*folder_, account, "pw " + account), 0);
        }
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, zone);
        if (first) return play::EnterWorld(*c, name, 2, 1);
        if (!play::EnterLobby(*c, 1)) return nullptr;
        return play::SelectCharacter(*c, name, 1);
    }
    static void Gm(Player& gm, const std::string& line) {
        Chat::Of(gm)->OnSubmit("/gm " + line);
        e2e::PumpUntil([] { return false; }, 300ms);
    }
    // Targets the quiz NPC, walks up to it and presses the dialogue's join button.
    static bool JoinAtNpc(Player& me, ClientConnection& c) {
        NetworkIdentity* npc = nullptr;
        if (!e2e::PumpUntil([&] { return (npc = play::SceneObjectOnClient(c, kOxNpcSceneId)) != nullptr; }, 15s))
            return false;
        me.SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", npc);
        if (!play::WalkTo(me, npc->transform().position(), 3.0f, 2.0f)) return false;
        e2e::PumpUntil([] { return false; }, 500ms);
        me.SendCommand(play::PlayerCall("CmdEnterOX"), "CmdEnterOX");
        return true;
    }
    static bool Near(const Player& p, Vector3 at) {
        const Vector3 d = p.transform().position() - at;
        return d.x * d.x + d.z * d.z < 4.0f;
    }
    static void ResetClient() {
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
        RemoteCalls::ResetForTests();
    }
    std::vector<std::string> popups;
};

TEST_P(WarsOxRoad, FromOpenOxThroughAQuestionToTheWinnersList) {
    e2e::GameProcess riz, event;
    ASSERT_EQ(e2e::CreateAccount(*folder_, "boss", "pw boss"), 0);
    const uint16_t rizPort = StartMap(riz, "rizador");
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t eventPort = StartMap(event, "event");
    ASSERT_NE(eventPort, 0) << event.output();

    Client cAdmin, cOya, cPia;
    cAdmin = play::Connect("boss", "pw boss", rizPort);
    play::LoadMapScene(*cAdmin, "rizador");
    Player* admin = play::EnterWorld(*cAdmin, "Admin", 2, 1);
    ASSERT_NE(admin, nullptr) << riz.output();
    Chat::Of(*admin)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << riz.output();
    Player* oya = Enter(cOya, "oyaacc", "Oya", rizPort, "rizador", true);
    Player* pia = Enter(cPia, "piaacc", "Pia", rizPort, "rizador", true);
    ASSERT_TRUE(oya && pia) << riz.output();
    e2e::PumpUntil([] { return false; }, 3500ms);  // the clients are prepared

    // Closed: the NPC says so and nobody travels.
    ASSERT_TRUE(JoinAtNpc(*oya, *cOya)) << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !popups.empty(); }, 10s)) << riz.output();
    EXPECT_EQ(popups.front(), "ox_not_active_now");

    // Open: both join and leave for the event map with their keys.
    Gm(*admin, "openOX");
    e2e::PumpUntil([] { return false; }, 2500ms);  // the map reads the switch once a second
    oya->SendCommand(play::PlayerCall("CmdEnterOX"), "CmdEnterOX");
    ASSERT_TRUE(JoinAtNpc(*pia, *cPia)) << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cOya->connected() && !cPia->connected(); }, 20s)) << riz.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 6);
    cOya.reset();
    cPia.reset();
    cAdmin.reset();
    ResetClient();

    // On the event map they stand on the quiz floor; the game master comes too.
    oya = Enter(cOya, "oyaacc", "Oya", eventPort, "event", false);
    pia = Enter(cPia, "piaacc", "Pia", eventPort, "event", false);
    ASSERT_TRUE(oya && pia) << event.output();
    cAdmin = play::Connect("boss", "pw boss", eventPort);
    play::LoadMapScene(*cAdmin, "event");
    ASSERT_TRUE(play::EnterLobby(*cAdmin, 1)) << event.output();
    admin = play::SelectCharacter(*cAdmin, "Admin", 1);
    ASSERT_NE(admin, nullptr) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2 && Near(*oya, kOXInArea) && Near(*pia, kOXInArea); }, 15s))
        << event.output();

    // The question panel: a question whose answer is false. Nobody stepped on the O side.
    Utils::ClientLocalPlayerHook() = [admin] { return admin; };
    WarsClient& shown = WarsClient::FindOrCreate();
    shown.OXSoruSorLocal("The sea is sweet", false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return shown.OXSoru == "The sea is sweet"; }, 10s)) << event.output();
    e2e::PumpUntil([] { return false; }, 16s);  // evaluated 15 s after the question
    EXPECT_TRUE(Near(*oya, kOXInArea) && Near(*pia, kOXInArea)) << "both answered right";
    EXPECT_TRUE(shown.OXSoru.empty()) << "hidden after 13 s";

    // A player's own try at the panel's command is ignored.
    oya->SendCommand(play::PlayerCall("CmdSoruSor"), "CmdSoruSor", std::string("forged"), std::int32_t{1});
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(shown.OXSoru.empty());

    Gm(*admin, "finishOX");
    ASSERT_TRUE(event.WaitFor(R"(ox_winner_players :\n\nOya\nPia\n)", 10s)) << event.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return Near(*oya, kOXOutArea) && Near(*pia, kOXOutArea); }, 10s)) << event.output();
}

INSTANTIATE_TEST_SUITE_P(Drivers, WarsOxRoad, ::testing::Values(Driver::SQLite, Driver::PostgreSQL),
                         [](const auto& info) { return e2e::DriverName(info.param); });

}  // namespace
