// The wars across map servers with real processes on the shipped "rizador" and "event".
//
// The border defence war from its timetable entry: entrants earn their national points the way
// players do (bought, then a warder's fall), press the join window's button, are paired and sent
// with their keys, are placed in their zone at their base, see the fighting start, and one who
// relogs is put back into its zone; "cz" restarts during the window. The event map runs on the
// fast test clock: the war ends, pays each its zone gift once and sends everyone home. A second
// war's event map is killed while it runs: whoever arrives after its restart goes to zone 0 and
// nothing is paid again.
//
// The OX quiz: the game master opens
// it, players join at the quiz NPC on "rizador" (one refused while it is closed), travel to the
// event map with their admission keys and stand on the floor; the game master asks from the
// question panel, the players see the question, the evaluation keeps those who answered right
// and the finish lists the winners and moves them to the spectators. On SQLite the processes
// share one preference file (the local bus); on PostgreSQL the keys go through the database.
#include <gtest/gtest.h>

#include <fstream>

#include <csignal>
#include <ctime>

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
#include "tests/e2e/wars_support.h"
#include "world/travel/travel.h"

namespace {

using namespace wars_road;

constexpr uint64_t kOxNpcSceneId = 34001;
const Vector3 kOXInArea{120, 0, 90}, kOXOutArea{120, 0, 118};

class WarsRoad : public WarsProcesses {
protected:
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
    // The other nation's keeper hit once and felled by the game master: its 1000 national
    // points go to the player who hurt it most.
    static bool EarnNationalPoints(Player& gm, Player& me, ClientConnection& c, uint64_t keeperSceneId,
                                   const std::string& nearKeeper) {
        if (!HitAndFell(gm, me, c, keeperSceneId, nearKeeper)) return false;
        me.SendCommand(play::PlayerCall("CmdSyncNationalPoints"), "CmdSyncNationalPoints");
        return e2e::PumpUntil([&] { return me.nationalPoint >= 700; }, 10s);
    }
    // Pieces of an item in a character's stored bag, and the gift rows waiting for it.
    std::pair<int, int> Stored(const std::string& name, const std::string& item) const {
        const int pieces = e2e::StoredPieces(*folder_, name, item);
        folder_->OpenDatabase();
        const int rows = static_cast<int>(Database::ExecuteScalar(
            "SELECT count(*) FROM TRADING_SHACK WHERE itemName='GIFT' AND ownerName=@name", {{"@name", name}})->AsInt64());
        Database::Reset();
        return {pieces, rows};
    }
    // The lines of the gift helper for one player.
    static std::size_t GiftLines(const std::string& out, const std::string& name) {
        std::size_t n = 0;
        std::size_t at = 0;
        while ((at = out.find("Defence The Monument gift ", at)) != std::string::npos) {
            const std::size_t end = out.find('\n', at);
            if (out.substr(at, end - at).find(" to " + name + ":") != std::string::npos) ++n;
            at = end;
        }
        return n;
    }
};

TEST_P(WarsRoad, FromOpenOxThroughAQuestionToTheWinnersList) {
    e2e::GameProcess riz, event;
    uint16_t rizPort = 0, eventPort = 0;
    Client cAdmin, cOya, cPia;
    Player* admin = MapsAndGameMaster(riz, event, rizPort, eventPort, cAdmin);
    ASSERT_NE(admin, nullptr);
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
    // A loaded map may read the switch late and refuse an ask: it is made again (joining twice is
    // harmless, the way to the gate is the same).
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (std::chrono::steady_clock::now() - asked >= 2s) {
            asked = std::chrono::steady_clock::now();
            if (cOya->connected()) oya->SendCommand(play::PlayerCall("CmdEnterOX"), "CmdEnterOX");
            if (cPia->connected()) pia->SendCommand(play::PlayerCall("CmdEnterOX"), "CmdEnterOX");
        }
        return !cOya->connected() && !cPia->connected();
    }, 20s)) << riz.output();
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

TEST_P(WarsRoad, BorderDefenceFromItsTimetableEntryToTheFinishAndAnEventMapKilledMidWar) {
    constexpr uint64_t kElfKeeper = 20006, kOrkKeeper = 20009;
    constexpr int kEventTimeScale = 20;
    constexpr int kRizadorTimeScale = 8;  // the 70 s window before the pair is sent
    const std::string kEveryoneGift = "potion_health";
    const Vector3 kHumanBase{60, 0, 40}, kVazezBase{180, 0, 40};
    e2e::GameProcess riz, event;
    uint16_t rizPort = 0, eventPort = 0;
    Client cAdmin, cEla, cOrk;
    Player* admin = MapsAndGameMaster(riz, event, rizPort, eventPort, cAdmin, kEventTimeScale, kRizadorTimeScale);
    ASSERT_NE(admin, nullptr);
    e2e::GameProcess cz;
    ASSERT_NE(StartMap(cz, "cz"), 0) << cz.output();
    Player* ela = Enter(cEla, "elaacc", "Ela", rizPort, "rizador", true, 1);
    Player* ork = Enter(cOrk, "orkacc", "Ork", rizPort, "rizador", true, 2);
    ASSERT_TRUE(ela && ork) << riz.output();
    e2e::PumpUntil([] { return false; }, 3500ms);  // the clients are prepared
    for (const char* who : {"Ela", "Ork"}) Gm(*admin, std::string("givelevel ") + who + " 60");
    ASSERT_TRUE(e2e::PumpUntil([&] { return ela->level.Get() == 60 && ork->level.Get() == 60; })) << riz.output();
    ASSERT_TRUE(EarnNationalPoints(*admin, *ela, *cEla, kOrkKeeper, "181 10")) << riz.output();
    ASSERT_TRUE(EarnNationalPoints(*admin, *ork, *cOrk, kElfKeeper, "55 149")) << riz.output();

    // The timetable opens the window on every client of the map; Ela presses its button, Ork's
    // own window sends the same request.
    ScheduleSoon(*admin, "DMW");
    BDWScreen* window = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] {
        SceneObject* o = Scene::FindWithTag("BDWScreen");
        return o && (window = o->GetComponent<BDWScreen>()) && window->shown;
    }, 20s)) << riz.output();
    Utils::ClientLocalPlayerHook() = [ela] { return ela; };
    e2e::PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(window->katilButtonName, "KATIL");
    window->PressButton();
    EXPECT_EQ(window->katilButtonName, "İptal");
    ork->SendCommand(play::PlayerCall("CmdBDWRequest"), "CmdBDWRequest");
    // Another map server restarting during the window cancels nothing.
    cz.Signal(SIGTERM);
    ASSERT_EQ(cz.Wait(30s), 0) << cz.output();
    ASSERT_NE(StartMap(cz, "cz"), 0) << cz.output();

    // After 70 s of game time the pair is sent to the event map, each with its key.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected() && !cOrk->connected(); }, 110s)) << riz.output();
    EXPECT_NE(riz.output().find("BDW girdi: bdw-Ork"), std::string::npos);
    EXPECT_NE(riz.output().find("bdw şimdi başlayabilir"), std::string::npos);
    EXPECT_TRUE(event.WaitFor("BDW Started!", 10s)) << event.output();
    cEla.reset();
    cOrk.reset();
    cAdmin.reset();
    Utils::ClientLocalPlayerHook() = nullptr;
    ResetClient();
    std::map<std::string, int> potions;
    for (const char* who : {"Ela", "Ork"}) {
        auto [pieces, rows] = Stored(who, kEveryoneGift);
        potions[who] = pieces;
        EXPECT_EQ(rows, 0) << who;
    }

    // On the event map: each in zone 1 at its nation's base; the fighting starts 20 s later.
    ela = Enter(cEla, "elaacc", "Ela", eventPort, "event", false, 1);
    ork = Enter(cOrk, "orkacc", "Ork", eventPort, "event", false, 2);
    ASSERT_TRUE(ela && ork) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Near(*ela, kHumanBase) && Near(*ork, kVazezBase); }, 15s)) << event.output();
    EXPECT_TRUE(event.WaitFor("Player: Ela entered the BDW Zone: 1", 5s)) << event.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return ela->inBDW; }, 10s)) << "the client's own copy";
    WarsClient& board = WarsClient::FindOrCreate();
    ASSERT_TRUE(e2e::PumpUntil([&] { return board.BDWremainTimeInt > 0; }, 40s)) << event.output();
    EXPECT_GT(board.BDWremainTimeInt, 550);

    // Ela relogs during the fighting: back in zone 1 at its base, with the clock again.
    cEla.reset();
    e2e::PumpUntil([] { return false; }, 2s);
    board.BDWremainTimeInt = 0;
    ela = Enter(cEla, "elaacc", "Ela", eventPort, "event", false, 1);
    ASSERT_NE(ela, nullptr) << event.output();
    EXPECT_TRUE(event.WaitFor("Player: Ela returned to the BDW Zone: 1", 10s)) << event.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return Near(*ela, kHumanBase) && board.BDWremainTimeInt > 0; }, 15s)) << event.output();
    EXPECT_EQ(event.output().find("Ela entered the BDW Zone: 0"), std::string::npos);

    // The finish after 600 s of game time: the zone's gift for everyone (nobody scored, so no
    // winners' gift) through the gift helper, once each, and both sent to their nation's home.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected() && !cOrk->connected(); }, 120s)) << event.output();
    EXPECT_NE(event.output().find("BDW zone 1: 0 - 0"), std::string::npos) << event.output();
    const int home = EncryptedPrefs::GetInt("zone");
    EXPECT_TRUE(home == 2 || home == 3) << home;
    for (const char* who : {"Ela", "Ork"}) EXPECT_EQ(GiftLines(event.output(), who), 1u) << who << event.output();
    cEla.reset();
    cOrk.reset();
    ResetClient();
    std::map<std::string, std::pair<int, int>> paid;
    for (const char* who : {"Ela", "Ork"}) {
        ASSERT_TRUE(e2e::PumpUntil([&] { return Stored(who, kEveryoneGift).first == potions[who] + 5; }, 20s))
            << who << " " << Stored(who, kEveryoneGift).first << " " << potions[who];
        paid[who] = Stored(who, kEveryoneGift);
    }

    // A second war, and the event map killed while it runs.
    cAdmin = play::Connect("boss", "pw boss", rizPort);
    play::LoadMapScene(*cAdmin, "rizador");
    ASSERT_TRUE(play::EnterLobby(*cAdmin, 1)) << riz.output();
    admin = play::SelectCharacter(*cAdmin, "Admin", 1);
    ela = Enter(cEla, "elaacc", "Ela", rizPort, "rizador", false, 1);
    ork = Enter(cOrk, "orkacc", "Ork", rizPort, "rizador", false, 2);
    ASSERT_TRUE(admin && ela && ork) << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) << riz.output();
    e2e::PumpUntil([] { return false; }, 3500ms);  // the clients are prepared
    ScheduleSoon(*admin, "DMW");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        SceneObject* o = Scene::FindWithTag("BDWScreen");
        return o && (window = o->GetComponent<BDWScreen>()) && window->shown;
    }, 20s)) << riz.output();
    for (Player* p : {ela, ork}) p->SendCommand(play::PlayerCall("CmdBDWRequest"), "CmdBDWRequest");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected() && !cOrk->connected(); }, 110s)) << riz.output();
    ASSERT_EQ(Count(riz.output(), "BDW girdi: bdw-Ork"), 2u) << riz.output();
    cEla.reset();
    cOrk.reset();
    cAdmin.reset();
    ResetClient();

    // Ela arrives and the fighting starts; Ork is still on the way when the event map dies.
    ela = Enter(cEla, "elaacc", "Ela", eventPort, "event", false, 1);
    ASSERT_NE(ela, nullptr) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return Count(event.output(), "Player: Ela entered the BDW Zone: 1") == 2; }, 15s))
        << event.output();
    WarsClient& again = WarsClient::FindOrCreate();
    ASSERT_TRUE(e2e::PumpUntil([&] { return again.BDWremainTimeInt > 0; }, 40s)) << event.output();
    event.Signal(SIGKILL);
    ASSERT_EQ(event.Wait(30s), 128 + SIGKILL);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cEla->connected(); }, 30s));
    cEla.reset();
    ResetClient();
    ASSERT_NE(eventPort = StartMap(event, "event", kEventTimeScale), 0u) << event.output();

    // After the restart the war is gone: Ork, still arriving with its key, is sent to zone 0; no
    // gift is paid again, even after the dead war's 600 s would be up.
    ork = Enter(cOrk, "orkacc", "Ork", eventPort, "event", false, 2);
    ASSERT_NE(ork, nullptr) << event.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cOrk->connected(); }, 20s)) << event.output();
    EXPECT_EQ(EncryptedPrefs::GetInt("zone"), 0);
    cOrk.reset();
    ResetClient();
    e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(600'000 / kEventTimeScale + 2000));
    EXPECT_EQ(event.output().find("BDW"), std::string::npos) << event.output();
    EXPECT_EQ(event.output().find(" gift "), std::string::npos) << event.output();
    for (const char* who : {"Ela", "Ork"}) EXPECT_EQ(Stored(who, kEveryoneGift), paid[who]) << who;
    // The entry map sends nobody more into it.
    EXPECT_EQ(Count(riz.output(), "BDW girdi: bdw-"), 4u) << riz.output();
}

E2E_ROAD_ON_BOTH_DRIVERS(WarsRoad);

}  // namespace
