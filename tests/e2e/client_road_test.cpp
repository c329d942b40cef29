// The client program's road as a player walks it: the real web service stand-in, two channels of
// a real map server and the real chat server, with this process as the headless client, worked
// by taps at the widgets' places and typed text on the shipped scenes and starting rows.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "client/entry/character_screen.h"
#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "client/entry/client_web.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "network_manager/client_connection.h"
#include "platform/engine/engine.h"
#include "platform/engine/json.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/display_backend.h"
#include "platform/sql/connection.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "net/tcp_transport.h"
#include "server/db/database.h"
#include "tests/e2e/client_road_steps.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/halvex_process.h"
#include "tests/e2e/play_client.h"
#include "tests/e2e/client_world.h"

namespace {

using namespace std::chrono_literals;
using e2e::WebStandIn;
using e2e::FreeBasePort;
using e2e::StartMap;

using namespace clientroad;

// Rows in every table of a preference file.
int64_t StoredRows(const std::string& file) {
    auto db = sql::OpenSqlite(file);
    int64_t rows = 0;
    for (const sql::Row& t : db->ExecuteReader("SELECT name FROM sqlite_master WHERE type='table'"))
        rows += db->ExecuteScalar("SELECT count(*) FROM \"" + t.at(0).AsText() + "\"")->AsInt64();
    return rows;
}

class ClientRoad : public ClientRoadTest {};

TEST_F(ClientRoad, FromTheSplashIntoTheWorldAcrossChannelsAndBackToTheCharacters) {
    const std::filesystem::path dir = folder_->path();
    WebStandIn web;
    ASSERT_TRUE(web.Start(dir)) << web.process.Output();
    e2e::AppendWebApiToServerIni(*folder_, web.host(), web.certificate);
    // The chat server of the world, in a folder of its own.
    const std::filesystem::path chatDir = dir / "chat";
    std::filesystem::create_directories(chatDir);
    TcpServerTransport probe;
    const uint16_t chatPort = probe.Listen(0, "127.0.0.1");
    probe.Stop();
    std::ofstream(chatDir / "server.ini") << "[halvex]\nlisten_address=127.0.0.1\nport=" << chatPort
                                          << "\nchat_key=client-road-chat-key\n";
    e2e::HalvexChild chat;
    chat.Start(HALVEX_BINARY, {"-dataPath", chatDir.string()}, chatDir / "chat.log");
    const uint16_t base = FreeBasePort();
    ASSERT_NE(base, 0);
    play::GameMaster::Prepare(*folder_);
    e2e::GameProcess ch1, ch2;
    ASSERT_TRUE(StartMap(ch1, *folder_, base, 1)) << ch1.output();
    ASSERT_TRUE(StartMap(ch2, *folder_, base, 2)) << ch2.output();
    {
        // The operator opens a second realm on channel 3 with the game master's word.
        play::GameMaster gm;
        ASSERT_TRUE(gm.Enter(static_cast<uint16_t>(base + 2))) << ch2.output();
        gm.Gm("openRealm 1");
        ASSERT_TRUE(ch2.WaitFor("SON REALM COUNT: 2", 20s)) << ch2.output();
        gm.Leave();
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return chat.Count("listening on port") == 1; }, 20s)) << chat.Output();
    const auto mapsUp = std::chrono::steady_clock::now();

    StartClient(web.host(), web.certificate, base);
    ThroughTheLauncher();

    // A wrong password: the service's answer in the error panel, nothing stored.
    LogIn("test", "not the password");
    ASSERT_TRUE(Until([] { return IsShown("LoginHata"); }));
    EXPECT_FALSE(TextIn("LoginHataText").empty());
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "");
    Tap("LoginHataClose");
    LogIn("test", "test");
    ASSERT_TRUE(Until([] { return IsShown("RegionPanel"); })) << TextIn("LoginHataText");
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "test");

    ASSERT_TRUE(Until([] { return IsShown("Region_EU"); }));
    EXPECT_EQ(TextIn("Region_EU"), "Europe (EU)");
    // The maps report their players to the service every 10 s; until then no channel admits.
    e2e::PumpUntil([&] { return std::chrono::steady_clock::now() - mapsUp > 12s; }, 30s);
    Tap("Region_EU");
    ASSERT_TRUE(Until([] { return IsShown("Server_Rizador"); }));
    Tap("Server_Rizador");
    // Record i is channel i: channel 0 has no server and is shown under maintenance.
    ASSERT_TRUE(Until([] { return IsShown("Channel_3"); }));
    EXPECT_EQ(EncryptedPrefs::GetInt("serverCount"), 3);
    EXPECT_EQ(TextIn("Channel_1/density"), Dil::Get("MAINTENANCE"));
    EXPECT_NE(TextIn("Channel_2/density"), Dil::Get("MAINTENANCE"));
    Tap("Channel_2/Button");
    ASSERT_TRUE(InScene("serverSec")) << TextIn("ChannelHataText");
    EXPECT_EQ(EncryptedPrefs::GetInt("serverPort"), 22);
    EXPECT_EQ(Prefs::GetString("channelName"), "Rizador2");

    // The character screen: a new account chooses its nation first.
    ASSERT_TRUE(Until([] { return IsShown("NationPanel"); }, 30s));
    Tap("NationHuman");
    ASSERT_TRUE(Until([] { return EncryptedPrefs::GetInt("nation") == 1 && !IsShown("NationPanel"); }));
    ASSERT_TRUE(Until([] { return !IsShown("loadin"); }));

    // Creation: a class preview in the account's nation, a name the rule allows, the start kit.
    Tap("Create0");
    ASSERT_TRUE(IsShown("createGO"));
    Tap("Mage");
    EXPECT_EQ(TextIn("classPreview"), "Mage Human");
    TypeInto("nameInput", "bad name");
    ASSERT_TRUE(Until([] { return IsShown("characterNamenotAllowed"); }));
    EXPECT_FALSE(Usable("createButton"));
    TypeInto("nameInput", "Hero_1");
    ASSERT_TRUE(Until([] { return Usable("createButton"); }));
    Tap("createButton");
    ASSERT_TRUE(Until([] { return IsShown("Slot0") && TextIn("isim") == "Hero_1"; }));
    EXPECT_EQ(TextIn("clas"), "Mage");
    EXPECT_FALSE(TextIn("Slot0/Equipment").empty()) << "the start kit is shown on the card";

    // A second character, deleted again after the password is given (a wrong one first).
    Tap("Create1");
    Tap("Warrior");
    TypeInto("nameInput", "Spare_2");
    ASSERT_TRUE(Until([] { return Usable("createButton"); }));
    Tap("createButton");
    ASSERT_TRUE(Until([] { return IsShown("Slot1"); }));
    Tap("Slot1");
    EXPECT_EQ(TextIn("isim"), "Spare_2");
    Tap("delete");
    TypeInto("deletePassword", "wrong");
    Tap("deleteConfirm");
    EXPECT_TRUE(IsShown("deletePasswordHata"));
    TypeInto("deletePassword", "test");
    Tap("deleteConfirm");
    ASSERT_TRUE(Until([] { return !IsShown("Slot1") && IsShown("Create1"); }));
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE name='Spare_2' AND deleted=0", 0), 0);

    // Selection: 5 s, the main scene's loading picture, the map, the game connection.
    Tap("Slot0");
    ASSERT_TRUE(Usable("start"));
    Tap("start");
    ASSERT_TRUE(InScene("mainScene", 15s));
    ASSERT_TRUE(InScene("rizador", 10s));
    ASSERT_TRUE(Until([] { return LocalPlayer() != nullptr; }, 30s)) << ch1.output();
    EXPECT_EQ(LocalPlayer()->entityName(), "Hero_1");
    ASSERT_TRUE(Until([] { return !IsShown("LoadingScreen"); }, 30s));
    EXPECT_EQ(TextIn("serverName"), "Rizador2");

    // A second player on the same channel sees the character standing there.
    ASSERT_EQ(e2e::CreateAccount(*folder_, "watcher", "pw watcher"), 0);
    std::unique_ptr<ClientConnection> watcher;
    Player* w = play::Enter(watcher, "watcher", "Watcher", static_cast<uint16_t>(base + 1), 1, 1, "");
    ASSERT_NE(w, nullptr) << ch1.output();
    auto seen = [&](const std::string& name) {
        for (auto& [netId, id] : watcher->client().spawned())
            if (auto* p = id->GetComponent<Player>(); p && p != w && p->entityName() == name) return true;
        return false;
    };
    // A new character starts at the tutorial's place: the watcher walks over until it is in view.
    Player* hero = LocalPlayer();
    ASSERT_TRUE(play::WalkTo(*w, [&] { return hero->transform().position(); }, 5.0f, 10.0f, 45s) || seen("Hero_1"));
    ASSERT_TRUE(Until([&] { return seen("Hero_1"); }))
        << "at " << LocalPlayer()->transform().position().x << "," << LocalPlayer()->transform().position().z
        << ", the watcher at " << w->transform().position().x << "," << w->transform().position().z;
    watcher.reset();

    // The channel switch: admission, a silent disconnect, the same map again on channel 3.
    ASSERT_TRUE(IsShown("ChannelSwitch_3"));
    EXPECT_FALSE(Usable("ChannelSwitch_2")) << "the channel in use";
    Tap("ChannelSwitch_3");
    ASSERT_TRUE(Until([] { return EncryptedPrefs::GetInt("serverPort") == 23; }));
    ASSERT_TRUE(Until([] { return LocalPlayer() == nullptr; }, 10s));
    ASSERT_TRUE(Until([] { return LocalPlayer() != nullptr; }, 30s)) << ch2.output();
    EXPECT_FALSE(IsShown("DisconnectedPanel"));
    EXPECT_EQ(TextIn("serverName"), "Rizador3");
    EXPECT_TRUE(ch2.WaitFor("Hero_1", 10s));

    // This map has two realms: the panel shows them, the one in use held; the other moves there.
    ASSERT_TRUE(Until([] { return IsShown("Realm_2"); }, 20s));
    const bool inFirst = !Usable("Realm_1");
    EXPECT_NE(inFirst, !Usable("Realm_2"));
    const std::string other = inFirst ? "Realm_2" : "Realm_1";
    e2e::PumpUntil([] { return Time::time() > 10.5f; }, 15s);
    Tap(other);
    ASSERT_TRUE(Until([&] { return IsShown(other) && !Usable(other); }, 20s)) << ch2.output();
    EXPECT_EQ(TextIn("RealmNowText"), Dil::Get("realm") + (inFirst ? " 2" : " 1"));

    // Leaving the world: back to the character screen, which connects again by itself.
    ASSERT_TRUE(Until([] { return !IsShown("LoadingScreen"); }, 30s));
    Tap("CharacterButton");
    ASSERT_TRUE(InScene("serverSec"));
    ASSERT_TRUE(Until([] { return IsShown("Slot0") && TextIn("isim") == "Hero_1"; }, 30s));
    EXPECT_FALSE(IsShown("DisconnectedPanel"));

    // In again, then the map server dies: the disconnect panel, with the way back.
    Tap("start");
    ASSERT_TRUE(InScene("rizador", 20s));
    ASSERT_TRUE(Until([] { return LocalPlayer() != nullptr; }, 30s));
    ch2.Signal(SIGKILL);
    ASSERT_TRUE(Until([] { return IsShown("DisconnectedPanel"); }, 30s));
    Tap("BackToLauncher");
    ASSERT_TRUE(InScene("oyunGiris"));

    // The client's keys go; the map servers' store (their keys and bus) is another file and
    // keeps every row.
    ch1.Signal(SIGTERM);
    ASSERT_EQ(ch1.Wait(30s), 0);
    // The operator opens the entrance for the next start: a key in the servers' store.
    e2e::GameProcess op;
    op.Start({"-openEnterance", "-zone", "rizador", "-dataPath", dir.string()}, {"GAME_PREFS_PATH=" + folder_->prefsFile()});
    ASSERT_EQ(op.Wait(30s), 0) << op.output();
    const int64_t serverRows = StoredRows(folder_->prefsFile());
    EXPECT_GT(serverRows, 0);
    EXPECT_NE(std::filesystem::path(Prefs::Path()).parent_path(), folder_->path());
    EncryptedPrefs::DeleteAll();
    Prefs::DeleteAll();
    Prefs::Save();
    EXPECT_EQ(EncryptedPrefs::GetString("username"), "");
    EXPECT_EQ(StoredRows(Prefs::Path().string()), 0);
    EXPECT_EQ(StoredRows(folder_->prefsFile()), serverRows);
    chat.Kill(SIGTERM);
}

}  // namespace

namespace {

// The real web service refuses this build, then is gone: the launcher says each, and its entrance
// stays closed.
TEST_F(ClientRoad, ARefusedBuildAndAnUnreachableServiceShowTheLaunchersPanels) {
    const std::filesystem::path dir = folder_->path();
    {
        // The operator lists the builds the service accepts in its web.json (written on first start).
        WebStandIn first;
        ASSERT_TRUE(first.Start(dir)) << first.process.Output();
        first.process.Kill(SIGTERM);
        nlohmann::json data = Json::LoadFile(dir / "web.json");
        data["acceptedVersions"] = {"1-093-000"};
        std::ofstream(dir / "web.json") << data.dump(2);
    }
    WebStandIn web;
    ASSERT_TRUE(web.Start(dir, "web2.log")) << web.process.Output();
    StartClient(web.host(), web.certificate);
    ASSERT_TRUE(InScene("oyunGiris", 10s));
    ASSERT_TRUE(Until([] { return IsShown("UpdateGO"); })) << web.process.Output();
    EXPECT_NE(TextIn("UpdateTXT").find("Güncelleyin"), std::string::npos) << TextIn("UpdateTXT");
    EXPECT_FALSE(Usable("TouchToContinue"));

    const std::string host = web.host(), ca = web.certificate;
    web.process.Kill(SIGTERM);
    Scene::LoadEmptyScene("");
    StartClient(host, ca);
    ASSERT_TRUE(InScene("oyunGiris", 10s));
    ASSERT_TRUE(Until([] { return IsShown("HataGO"); }));
    EXPECT_FALSE(TextIn("hataTXT").empty());
    EXPECT_FALSE(Usable("TouchToContinue"));
}

}  // namespace
