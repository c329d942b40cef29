// The jail with real processes: a GM jails a player on "rizador"; the player ignores the travel
// order and logs in on "rizador" again, and is sent to the jail; on the dungeon map it takes the
// four jail quests, earns the symbols on the jail's own monsters and leaves by the release
// command, which sends it to town and ends the jailing.
#include <gtest/gtest.h>

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "network_manager/login_road_calls.h"
#include "platform/prefs/encrypted_prefs.h"
#include "tests/e2e/dungeon_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class JailRoad : public dungeon_e2e::DungeonRoad {
protected:
    int JailRows() {
        folder_->OpenDatabase();
        const auto n = Database::ExecuteReader("SELECT id FROM JAIL WHERE player='Convict'").size();
        Database::Reset();
        return static_cast<int>(n);
    }
    static const Quest* QuestOf(Player& me, const std::string& name) {
        for (const Quest& q : me.onlyOwnerSync->quests)
            if (q.name() == name) return &q;
        return nullptr;
    }
};

TEST_P(JailRoad, JailedOnTownHeldInTheJailAndReleasedBySymbols) {
    e2e::WorkFolder& folder = *folder_;
    play::GameMaster::Prepare(folder);
    ASSERT_EQ(e2e::CreateAccount(folder, "convict", "pw convict"), 0);
    e2e::GameProcess riz, dun;
    const uint16_t rizPort = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(rizPort, 0) << riz.output();
    const uint16_t dunPort = dungeon_e2e::StartMap(dun, folder, "dungeons", 10);
    ASSERT_NE(dunPort, 0) << dun.output();

    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(rizPort)) << riz.output();
    std::unique_ptr<ClientConnection> conn;
    ASSERT_NE(play::Enter(conn, "convict", "Convict", rizPort, 2), nullptr) << riz.output();
    EncryptedPrefs::SetInt("zone", 0);
    gm.Gm("jail Convict");
    ASSERT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 7; }, 10s)) << riz.output();
    EXPECT_EQ(JailRows(), 1);

    // The travel order ignored: back on the town map the JAIL row sends it to the jail again.
    conn.reset();
    gm.Leave();
    e2e::PumpUntil([] { return false; }, 1500ms);  // the town map saves the leaving player
    conn = play::Connect("convict", "pw convict", rizPort);
    play::LoadMapScene(*conn, "rizador");
    ASSERT_TRUE(play::EnterLobby(*conn, 1));
    Prefs::SetInt("tutorial_Convict", 1);
    conn->SelectCharacter(play::CharacterId(*conn, "Convict"), 1);
    ASSERT_TRUE(e2e::PumpUntil([&] { return conn->teleportZone.has_value(); }, 20s)) << riz.output();
    EXPECT_EQ(*conn->teleportZone, 7);
    EXPECT_EQ(conn->client().localPlayer(), nullptr) << "a jailed character does not play on the town map";
    conn.reset();

    // In the jail.
    ResetClient();
    conn = play::Connect("convict", "pw convict", dunPort);
    play::LoadMapScene(*conn, "dungeons");
    Player* me = play::EnterWorld(*conn, "Convict", 2, 1);
    ASSERT_NE(me, nullptr) << dun.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->scripts && me->scripts->isInJail; }, 10s)) << dun.output();

    // Leaving without the symbols is refused.
    me->scripts->SendCommand(FindFixedCallId("PlayerScripts", "CmdExitFromJail")->id, "CmdExitFromJail");
    ASSERT_TRUE(e2e::PumpUntil([&] { return Popped("finish_quests_and_get_symbols"); }, 10s)) << dun.output();

    const std::vector<std::string> quests = {"quest_Jail_symbol1", "quest_Jail_symbol2", "quest_Jail_symbol3",
                                             "quest_Jail_symbol4"};
    ASSERT_TRUE(play::AskUntil(
        [&] {
            for (const std::string& q : quests)
                if (!QuestOf(*me, q)) me->SendCommand(play::PlayerCall("CmdAcceptQuestWithoutNpc"), "CmdAcceptQuestWithoutNpc", q);
        },
        [&] {
            for (const std::string& q : quests)
                if (!QuestOf(*me, q)) return false;
            return true;
        }))
        << dun.output();

    // The jail's monsters serve its quests: twenty kills fill all four.
    const int normal = play::SkillIndex(*me, "mage_normal_attack");
    ASSERT_GE(normal, 0);
    auto done = [&] {
        const Quest* q = QuestOf(*me, "quest_Jail_symbol4");
        return q && q->killed >= 20;
    };
    const auto until = std::chrono::steady_clock::now() + 8min;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::vector<MonsterBehaviour*> mobs;
        ASSERT_TRUE(e2e::PumpUntil([&] { return !(mobs = Seen(*conn, "JailMonster")).empty(); }, 60s)) << dun.output();
        MonsterBehaviour* nearest = mobs.front();
        for (MonsterBehaviour* m : mobs)
            if (play::FlatDistance(m->transform().position(), me->transform().position()) <
                play::FlatDistance(nearest->transform().position(), me->transform().position()))
                nearest = m;
        Handle<MonsterBehaviour> h(nearest);
        auto* id = nearest->GetComponent<NetworkIdentity>();
        if (!play::WalkTo(*me, [&] { return h.Get() ? h.Get()->transform().position() : me->transform().position(); },
                          6.0f, 3.0f))
            continue;
        play::Attack(*me, *id, normal, [&] { return !h.Get() || h.Get()->health() == 0; }, 40s);
    }
    ASSERT_TRUE(done()) << dun.output();

    ASSERT_TRUE(play::AskUntil(
        [&] {
            for (const std::string& q : quests)
                if (const Quest* r = QuestOf(*me, q); r && !r->completed)
                    me->SendCommand(play::PlayerCall("CmdCompleteQuestWithoutNpc"), "CmdCompleteQuestWithoutNpc", q,
                                    int32_t{0});
        },
        [&] {
            for (int i = 1; i <= 4; ++i)
                if (play::BagCount(*me, "gorev_JailSymbol" + std::to_string(i)) < 1) return false;
            return true;
        },
        30s))
        << dun.output();

    // The release: the symbols go, the jail quests are cancelled, the character goes to town.
    EncryptedPrefs::SetInt("zone", 7);
    me->scripts->SendCommand(FindFixedCallId("PlayerScripts", "CmdExitFromJail")->id, "CmdExitFromJail");
    ASSERT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 0; }, 60s)) << dun.output();
    EXPECT_TRUE(Popped("please_wait"));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(play::BagCount(*me, "gorev_JailSymbol" + std::to_string(i)), 0);
    EXPECT_EQ(JailRows(), 0);
}

E2E_ROAD_ON_SQLITE(JailRoad);

}  // namespace
