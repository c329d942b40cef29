// The clan dungeon with real processes: map servers for "rizador" and "dungeons" on one
// database. A clan of three (its master the operator's character) founds itself at the clan
// manager, its master starts the dungeon from the dungeon panel, the three arrive in the clan's
// room, a member who walks to the exit during stage 1 gets nothing, the master clears the six
// waves in GM mode, loots the putrid key, opens the way and the clan is paid once. The dungeon
// map runs on the fast test clock, so its minutes of waves pass in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "events/dungeons/dungeons.h"
#include "foundation/utils.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/clan_steps.h"
#include "tests/e2e/dungeon_support.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kClanManagerSceneId = 20032;
constexpr int kDungeonTimeScale = 8;

void Send(Player& me, const char* name, const auto&... args) { me.SendCommand(play::PlayerCall(name), name, args...); }
void Wait(std::chrono::milliseconds d) { e2e::PumpUntil([] { return false; }, d); }

class DungeonFellowship : public dungeon_e2e::DungeonRoad {
protected:
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& password,
                  const std::string& name, uint16_t port) {
        c = play::Connect(account, password, port);
        Player* p = play::EnterWorld(*c, name, 2, 1);
        return p;
    }
    static void Gm(Player& admin, const std::string& line) {
        Chat::Of(admin)->OnSubmit("/gm " + line);
        Wait(350ms);
    }
    static void Target(ClientConnection& c, Player& me, Player& other) { play::TargetPlayer(c, me, other); }
};

TEST_P(DungeonFellowship, AClanOfThreeClearsTheDungeonAndIsPaidOnceAtTheExit) {
    e2e::WorkFolder& folder = *folder_;
    play::GameMaster::Prepare(folder);
    for (const char* a : {"bravo", "charlie"}) ASSERT_EQ(e2e::CreateAccount(folder, a, std::string("pw ") + a), 0);
    e2e::GameProcess riz, dun;
    const uint16_t rizPort = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    // The dungeon map on the fast clock: its waves, 60 s to the first and 20 s between, go by quickly.
    const uint16_t dunPort = dungeon_e2e::StartMap(dun, folder, "dungeons", kDungeonTimeScale);
    ASSERT_NE(dunPort, 0) << dun.output();

    // The clan: the operator's character founds it and takes the other two in.
    std::unique_ptr<ClientConnection> cGm, cB, cC;
    cGm = play::Connect(play::GameMaster::kAccount, play::GameMaster::kPassword, rizPort);
    play::LoadMapScene(*cGm, "rizador");
    Player* gmPlayer = play::EnterWorld(*cGm, play::GameMaster::kCharacter, 2, 1);
    ASSERT_NE(gmPlayer, nullptr) << riz.output();
    Player& admin = *gmPlayer;
    Player* b = Enter(cB, "bravo", "pw bravo", "Bravo", rizPort);
    ASSERT_NE(b, nullptr) << riz.output();
    Player* c = Enter(cC, "charlie", "pw charlie", "Cem", rizPort);
    ASSERT_NE(c, nullptr) << riz.output();
    Wait(5500ms);
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (admin.GM.Get() != 2) Chat::Of(admin)->OnSubmit("/makegm Admin");
        Wait(500ms);
        return admin.GM.Get() == 2;
    }, 20s)) << riz.output();
    Gm(admin, "givemoney Admin 100");
    for (const char* who : {"Admin", "Bravo", "Cem"}) Gm(admin, std::string("giveitem ") + who + " gorev_AverdGahSymbol 50");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return play::Gold(admin) >= 100 && play::BagCount(*c, "gorev_AverdGahSymbol") == 50;
    }, 10s)) << riz.output();
    NetworkIdentity* managerId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (managerId = play::SceneObjectOnClient(*cGm, kClanManagerSceneId)) != nullptr; }));
    auto* manager = managerId->GetComponent<NpcBehaviour>();
    ASSERT_TRUE(play::WalkTo(admin, manager->transform().position() + Vector3{-1.5f, 0, 0}, 6.0f)) << riz.output();
    Send(admin, "CmdSetTarget", managerId);
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin.target() == manager; }));
    Send(admin, "CmdCreateGuild", std::string("Wolves"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin.guildName.Get() == "Wolves"; })) << riz.output();
    for (Player* m : {b, c}) {
        ASSERT_TRUE(play::WalkTo(*m, admin.transform().position() + Vector3{1.5f, 0, 0}, 6.0f)) << riz.output();
        Target(*cGm, admin, *m);
        ASSERT_TRUE(e2e::PumpUntil([&] {
            if (m->guildInviteFrom.Get().empty()) Send(admin, "CmdGuildInviteTarget");
            Wait(200ms);
            return m->guildInviteFrom.Get() == "Admin";
        }, 10s)) << riz.output();
        Send(*m, "CmdGuildInviteAccept");
        ASSERT_TRUE(e2e::PumpUntil([&] { return m->guildName.Get() == "Wolves"; })) << riz.output();
    }

    // The master starts it from the dungeon panel's first tab; all three are sent to zone 7.
    Utils::ClientLocalPlayerHook() = [&admin] { return &admin; };
    DungeonManagerUI panel;
    panel.StartDungeon(0);
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*c, "gorev_AverdGahSymbol") == 0; }, 10s)) << riz.output();
    EXPECT_EQ(play::BagCount(admin, "gorev_AverdGahSymbol"), 0) << "the master pays like every member";
    Utils::ClientLocalPlayerHook() = nullptr;
    cGm.reset();
    cB.reset();
    cC.reset();
    Wait(1500ms);

    // On the dungeon map: one room for the clan.
    ResetClient();
    // The first to arrive makes the clan's room; the first wave comes 60 s of its time later.
    // A member walks straight to the exit during stage 1: nothing happens.
    cC = play::Connect("charlie", "pw charlie", dunPort);
    play::LoadMapScene(*cC, "dungeons");
    c = play::EnterWorld(*cC, "Cem", 2, 1);
    ASSERT_NE(c, nullptr) << dun.output();
    Wait(1s);  // set up on the server
    ASSERT_TRUE(play::WalkTo(*c, Vector3{100, 0, 100}, 20.0f)) << dun.output();
    ASSERT_TRUE(play::WalkTo(*c, Vector3{100, 0, 108}, 20.0f)) << dun.output();
    std::unique_ptr<ClientConnection> cA;
    Player* a = Enter(cA, play::GameMaster::kAccount, play::GameMaster::kPassword, play::GameMaster::kCharacter, dunPort);
    ASSERT_NE(a, nullptr) << dun.output();
    b = Enter(cB, "bravo", "pw bravo", "Bravo", dunPort);
    ASSERT_NE(b, nullptr) << dun.output();
    EXPECT_EQ(play::BagCount(*c, "crack_redchest"), 0);
    EXPECT_TRUE(cC->connected());
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::OtherOnClient(*cA, "Bravo") != nullptr; })) << "one room for the clan";

    // The waves: the master, a game master in GM mode, fells what comes with the operator's
    // word, as fast as it comes, until the key chests stand.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (!a->GMModeEffect) Chat::Of(*a)->OnSubmit("/gm gmmode +");
        Wait(500ms);
        return a->GMModeEffect;
    }, 15s)) << dun.output();
    std::map<uint32_t, std::chrono::steady_clock::time_point> asked;  // a word the budget dropped is said again
    ASSERT_TRUE(e2e::PumpUntil([&] {
        // Ids first: the words' frames may take monsters out of the client's view.
        std::vector<uint32_t> ids;
        for (const char* kind : {"FellowshipWave", "FellowshipTreasure"})
            for (MonsterBehaviour* m : Seen(*cA, kind)) ids.push_back(m->GetComponent<NetworkIdentity>()->netId());
        for (const uint32_t id : ids) {
            const auto now = std::chrono::steady_clock::now();
            if (auto it = asked.find(id); it != asked.end() && now - it->second < 2s) continue;
            asked[id] = now;
            Chat::Of(*a)->OnSubmit("/gm killEntityById " + std::to_string(id));
            Wait(60ms);
        }
        return Seen(*cA, "FellowshipKeyChest").size() == 3;
    }, 180s)) << dun.output();
    // Every key chest felled and emptied: one of them held the key.
    std::vector<Handle<MonsterBehaviour>> chests;
    for (MonsterBehaviour* chest : Seen(*cA, "FellowshipKeyChest")) chests.emplace_back(chest);
    for (const Handle<MonsterBehaviour>& h : chests) {
        if (!h.Get()) continue;
        auto* id = h.Get()->GetComponent<NetworkIdentity>();
        ASSERT_TRUE(play::WalkTo(*a, h.Get()->transform().position(), 12.0f, 3.0f)) << dun.output();
        ASSERT_TRUE(play::Attack(*a, *id, play::SkillIndex(*a, "mage_normal_attack"),
                                 [&] { return !h.Get() || h.Get()->health() == 0; }, 20s)) << dun.output();
        for (int i = 0; i < 6 && h.Get() && play::BagCount(*a, "gorev_PutridKey") == 0; ++i) {
            Send(*a, "CollectAllInLoot", id);
            Wait(300ms);
        }
    }
    ASSERT_EQ(play::BagCount(*a, "gorev_PutridKey"), 1) << dun.output();

    // Through the key gate, then the exit: paid once, all sent home.
    ASSERT_TRUE(play::WalkTo(*a, Vector3{100, 0, 85}, 8.0f)) << dun.output();
    ASSERT_TRUE(play::WalkTo(*a, Vector3{100, 0, 92}, 8.0f)) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*a, "gorev_PutridKey") == 0; }, 5s)) << dun.output();
    EncryptedPrefs::SetInt("zone", 7);
    ASSERT_TRUE(play::WalkTo(*a, Vector3{100, 0, 100}, 8.0f)) << dun.output();
    // Across the exit: the walk ends when the client is sent home and its player goes.
    Handle<Player> walker(*a);
    auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::PumpUntil([&] {
        Player* me = walker.Get();
        if (!me || EncryptedPrefs::GetInt("zone") == 0) return EncryptedPrefs::GetInt("zone") == 0;
        const auto now = std::chrono::steady_clock::now();
        Vector3 here = me->transform().position();
        if (here.z < 108 && now - last >= 100ms) {
            here.z = std::min(108.0f, here.z + 0.8f);
            me->transform().SetPosition(here);
            play::Mover(*me).SendCmdMoveLocal();
            last = now;
        }
        return false;
    }, 20s)) << dun.output();
    // The clients leave for their home maps; the server saves them as they go.
    cA.reset();
    cB.reset();
    cC.reset();
    // Two red chests each: the item code of "crack_redchest" in every stored bag, once the
    // home saves have landed (a loaded machine can take a while).
    folder.OpenDatabase();
    std::string bags;
    const bool paid = e2e::PumpUntil([&] {
        bags.clear();
        bool all = true;
        for (const char* who : {"Admin", "Bravo", "Cem"}) {
            const auto rows = Database::ExecuteReader("SELECT inventory FROM characters_new WHERE name=@n", {{"@n", std::string(who)}});
            const std::string bag = rows.size() == 1 ? rows[0].at(0).AsText() : std::string();
            bags += std::string(who) + ": " + bag + "\n";
            all = all && bag.find("I00000093") != std::string::npos;
        }
        return all;
    }, 30s);
    // What the dungeon map said of the finish and its saves first: a run's log keeps only a few lines.
    std::string said;
    {
        std::istringstream lines(dun.output());
        for (std::string line; std::getline(lines, line);)
            for (const char* key : {"Fellowship", "rror", "fail", "kept"})
                if (line.find(key) != std::string::npos) {
                    said += line.substr(0, 200) + "\n";
                    break;
                }
    }
    EXPECT_TRUE(paid) << said << bags << "dungeon map:\n" << dun.output() << "rizador:\n" << riz.output();
    EXPECT_EQ(Database::ExecuteReader("SELECT id FROM DAILY_DUNGEONS WHERE clan='Wolves'").size(), 1u);
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(DungeonFellowship);

}  // namespace
