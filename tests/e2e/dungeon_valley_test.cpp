// Cursed Valley with real processes: map servers for "rizador" and "dungeons" on one database.
// The operator's character takes a key, uses it from the item tooltip on "rizador", arrives in
// a room of its own on the dungeon map, kills the room's monsters in GM mode until the boss
// comes, drops its connection and rejoins the room, kills the boss and is sent home 30 s later.
// A second road kills the entry map as the key is used: the key and its row agree afterwards.
#include <gtest/gtest.h>

#include <csignal>

#include "chat/chat.h"
#include "entities/player.h"
#include "items/item_tooltip.h"
#include "net/network_identity.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/dungeon_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class DungeonValley : public dungeon_e2e::DungeonRoad {
protected:
    // Enters the dungeon map's server as the operator's character, with GM mode on.
    Player* EnterDungeons(uint16_t port, std::unique_ptr<ClientConnection>& conn) {
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
        conn = play::Connect(play::GameMaster::kAccount, play::GameMaster::kPassword, port);
        play::LoadMapScene(*conn, "dungeons");
        Player* me = play::EnterWorld(*conn, play::GameMaster::kCharacter, 2, 1);
        if (!me) return nullptr;
        e2e::PumpUntil([] { return false; }, 4500ms);  // set up on the server, its chat too
        auto asked = std::chrono::steady_clock::time_point{};
        e2e::PumpUntil(
            [&] {
                if (me->GMModeEffect) return true;
                if (std::chrono::steady_clock::now() - asked > 1s) {
                    asked = std::chrono::steady_clock::now();
                    if (Chat* c = Chat::Of(*me)) c->OnSubmit("/gm gmmode +");
                }
                return false;
            },
            10s);
        return me;
    }
    static bool KillAll(Player& me, ClientConnection& c, const std::vector<MonsterBehaviour*>& mobs) {
        const int normal = play::SkillIndex(me, "mage_normal_attack");
        for (MonsterBehaviour* m : mobs) {
            Handle<MonsterBehaviour> h(m);
            auto* id = m->GetComponent<NetworkIdentity>();
            if (!play::WalkTo(me, [&] { return h.Get() ? h.Get()->transform().position() : me.transform().position(); },
                              6.0f, 4.0f))
                return false;
            if (!play::Attack(me, *id, normal, [&] { return !h.Get() || h.Get()->health() == 0; }, 40s)) return false;
        }
        return true;
    }
};

TEST_P(DungeonValley, KeyRoomBossRejoinAndHome) {
    e2e::WorkFolder& folder = *folder_;
    play::GameMaster::Prepare(folder);
    e2e::GameProcess riz, dun;
    const uint16_t rizPort = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t dunPort = e2e::StartServer(dun, folder, "dungeons", 1);
    ASSERT_NE(dunPort, 0) << dun.output();

    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(rizPort)) << riz.output();
    Player& admin = *gm.player();
    gm.Gm("giveitem Admin gorev_CursedValleyKey 1");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(admin, "gorev_CursedValleyKey") == 1; }, 10s)) << riz.output();

    // The key's tooltip offers its use; the use is the entry.
    SceneObject& canvas = play::MakeCanvas();
    ItemTooltip& tip = ItemTooltip::Create(canvas.transform());
    const int slot = play::BagIndex(admin, "gorev_CursedValleyKey");
    tip.showMyToolTip(slot, 0, nullptr, admin.onlyOwnerSync->inventory[static_cast<size_t>(slot)]);
    play::Tap(tip.UseButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 7; }, 10s)) << riz.output();
    gm.Leave();
    e2e::PumpUntil([] { return false; }, 1500ms);  // the old server saves as the player leaves
    folder.OpenDatabase();
    EXPECT_EQ(Database::ExecuteReader("SELECT id FROM EVENT_ENTERING WHERE player='Admin' AND event='CURSED_VALLEY'").size(), 1u);
    Database::Reset();

    std::unique_ptr<ClientConnection> conn;
    Player* me = EnterDungeons(dunPort, conn);
    ASSERT_NE(me, nullptr) << dun.output();
    EXPECT_EQ(play::BagCount(*me, "gorev_CursedValleyKey"), 0) << "the entry took the key";
    std::vector<MonsterBehaviour*> mobs;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (mobs = Seen(*conn, "CursedValley0")).size() == 4; }, 15s)) << dun.output();
    const int32_t zone = mobs.front()->GetComponent<NetworkIdentity>()->observerZone;
    ASSERT_TRUE(e2e::PumpUntil([&] { return Vector3::Distance(me->transform().position(), {60, 0, 140}) < 2.0f; }, 10s))
        << "moved to the valley 1 s after the arrival";
    folder.OpenDatabase();
    EXPECT_TRUE(Database::ExecuteReader("SELECT id FROM EVENT_ENTERING WHERE player='Admin'").empty()) << "row consumed";
    Database::Reset();

    ASSERT_TRUE(KillAll(*me, *conn, mobs)) << dun.output();
    std::vector<MonsterBehaviour*> boss;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (boss = Seen(*conn, "CursedValleyBoss")).size() == 1; }, 15s)) << dun.output();

    // A lost connection: back on the map, the room is rejoined and its boss still waits.
    conn.reset();
    e2e::PumpUntil([] { return false; }, 1500ms);
    me = EnterDungeons(dunPort, conn);
    ASSERT_NE(me, nullptr) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return (boss = Seen(*conn, "CursedValleyBoss")).size() == 1; }, 15s)) << dun.output();
    EXPECT_EQ(boss.front()->GetComponent<NetworkIdentity>()->observerZone, zone);
    for (MonsterBehaviour* m : Seen(*conn, "CursedValley0", false)) EXPECT_EQ(m->health(), 0) << "the room's dead stay dead";
    ASSERT_TRUE(KillAll(*me, *conn, boss)) << dun.output();
    const auto bossDied = std::chrono::steady_clock::now();

    // 30 s after the boss the room closes and sends its owner home (zone 0 below level 35).
    EncryptedPrefs::SetInt("zone", 7);
    ASSERT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 0; }, 45s)) << dun.output();
    // Not at once: the room's 30 s (on a loaded machine the client may learn of the boss's death
    // many seconds late).
    EXPECT_GE(std::chrono::steady_clock::now() - bossDied, 10s);
}

// The map server killed right after a key was used: the key and the entry row were written in
// one transaction, so after the restart either the key is gone and the row stands, or the key
// is back in the bag and there is no row; the restarted server's player has what is stored. The
// map is killed as the request reaches it, then once it has sent the client on.
TEST_P(DungeonValley, AnEntryCutShortByAKillTakesTheKeyAndWritesItsRowOrNeither) {
    e2e::WorkFolder& folder = *folder_;
    play::GameMaster::Prepare(folder);
    e2e::GameProcess riz;
    uint16_t rizPort = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    auto gm = std::make_unique<play::GameMaster>();
    ASSERT_TRUE(gm->Enter(rizPort)) << riz.output();
    auto rows = [&] {
        folder.OpenDatabase();
        const auto n = Database::ExecuteReader("SELECT id FROM EVENT_ENTERING WHERE player='Admin' AND event='CURSED_VALLEY'").size();
        Database::Reset();
        return static_cast<int>(n);
    };
    // Killed as the request reaches it, on whichever side of the write that falls; then killed
    // once the server has told the client to leave (the entry is written).
    for (const bool toldToLeave : {false, true}) {
        SCOPED_TRACE(toldToLeave ? "killed after the word to leave" : "killed as the request arrives");
        if (play::BagCount(*gm->player(), "gorev_CursedValleyKey") == 0) gm->Gm("giveitem Admin gorev_CursedValleyKey 1");
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*gm->player(), "gorev_CursedValleyKey") == 1; }, 10s))
            << riz.output();
        // Stored before the entry: the server saves a player that leaves.
        gm->Leave();
        ASSERT_TRUE(e2e::PumpUntil([&] { return dungeon_e2e::Stored(folder, "Admin", "gorev_CursedValleyKey") == 1; }, 15s));
        const int rowsBefore = rows();
        gm = std::make_unique<play::GameMaster>();
        ASSERT_TRUE(gm->Enter(rizPort)) << riz.output();
        Player& admin = *gm->player();
        ASSERT_EQ(play::BagCount(admin, "gorev_CursedValleyKey"), 1);

        EncryptedPrefs::SetInt("zone", 0);
        admin.SendCommand(play::PlayerCall("CmdTeleportCursedValley"), "CmdTeleportCursedValley");
        if (toldToLeave) {
            ASSERT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 7; }, 10s)) << riz.output();
        } else {
            play::Frames(2);
        }
        riz.Signal(SIGKILL);
        ASSERT_EQ(riz.Wait(30s), 128 + SIGKILL);
        gm->Leave();
        const int key = dungeon_e2e::Stored(folder, "Admin", "gorev_CursedValleyKey"), entered = rows() - rowsBefore;
        EXPECT_EQ(key + entered, 1) << "key " << key << ", new rows " << entered << "\n" << riz.output();
        if (toldToLeave) {
            EXPECT_EQ(key, 0) << "the client was sent on: the entry stands";
        }

        RecordProperty(toldToLeave ? "after_the_word" : "as_it_arrives", key == 0 ? "entered" : "not entered");
        // A character sent on to the dungeon map belongs there now: its login waits for that map.
        if (key == 0) break;
        // After the restart the character comes back with what is stored: nothing taken twice.
        ASSERT_NE(rizPort = e2e::StartServer(riz, folder, "rizador", 1), 0) << riz.output();
        ResetClient();
        gm = std::make_unique<play::GameMaster>();
        ASSERT_TRUE(gm->Enter(rizPort)) << riz.output();
        EXPECT_EQ(play::BagCount(*gm->player(), "gorev_CursedValleyKey"), key);
    }
}

E2E_ROAD_ON_SQLITE(DungeonValley);

}  // namespace
