// The world with real processes: a map server on "rizador" with its sample monsters, and a
// new mage on its start kit that walks to one, kills it with its skills, takes the loot, watches
// it come back, and finds the looted gold again after a reconnect.
#include <gtest/gtest.h>

#include "entities/player.h"
#include "foundation/item.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/hunt_steps.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kGoblinSceneId = 10001;
// Real time: on a faster clock the goblin heals faster than the client attacks, and the hunt fails.
constexpr int kTimeScale = 1;


class WorldLoot : public play::DriverTest {};

TEST_P(WorldLoot, KillLootRespawnAndTheLootSurvivesAReconnect) {
    e2e::WorkFolder& folder = *folder_;
    ASSERT_EQ(e2e::CreateAccount(folder, "hunter", "long bow"), 0);

    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "rizador", 1, true, kTimeScale);
    ASSERT_NE(port, 0) << server.output();
    EXPECT_NE(server.output().find(" scene object(s)"), std::string::npos) << server.output();

    auto c = play::Connect("hunter", "long bow", port);
    play::LoadMapScene(*c, "rizador");
    ASSERT_TRUE(play::EnterLobby(*c, 1)) << server.output();
    ASSERT_NE(play::MakeCharacter(*c, "Hunter", 2), 0) << server.output();
    Player* me = play::SelectCharacter(*c, "Hunter", 1);
    ASSERT_NE(me, nullptr) << server.output();
    const int64_t goldBefore = play::Gold(*me);

    // The goblin is there for the player's client, alive.
    NetworkIdentity* goblinId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (goblinId = play::SceneObjectOnClient(*c, kGoblinSceneId)) != nullptr; }, 20s))
        << server.output();
    auto* goblin = goblinId->GetComponent<MonsterBehaviour>();
    ASSERT_NE(goblin, nullptr);
    auto full = [&] { return goblin->health() > 0 && goblin->health() == goblin->healthMax.Get(); };
    ASSERT_NO_FATAL_FAILURE(play::KillWithMageSkills(*me, *goblinId)) << server.output();
    const auto diedAt = std::chrono::steady_clock::now();
    EXPECT_GT(me->health(), 0) << "the mage outlived the goblin";

    // Take everything from the corpse (asked again until the server has rolled the loot).
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            if (play::Gold(*me) > goldBefore) return true;
            if (std::chrono::steady_clock::now() - asked > 500ms) {
                asked = std::chrono::steady_clock::now();
                me->SendCommand(play::PlayerCall("CollectAllInLoot"), "CollectAllInLoot", goblinId);
            }
            return false;
        },
        15s))
        << server.output();
    const int64_t goldLooted = play::Gold(*me);

    // After its death and respawn time (30 s + 10 s of game time) the goblin is back at full health.
    ASSERT_TRUE(e2e::PumpUntil(full, 70s)) << server.output();
    EXPECT_GE(std::chrono::steady_clock::now() - diedAt, 35s / kTimeScale) << "not before its time";
    EXPECT_NE(goblin->state(), StateEnum::DEAD);

    // Leave and come back: the looted gold is still there.
    c.reset();
    e2e::PumpUntil([] { return false; }, 1s);  // the server saves the character as it goes
    auto again = play::Connect("hunter", "long bow", port);
    play::LoadMapScene(*again, "rizador");
    Player* back = play::EnterWorld(*again, "Hunter", 2, 1);
    ASSERT_NE(back, nullptr) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*back) == goldLooted; }, 10s)) << server.output();
}

E2E_ROAD_ON_SQLITE(WorldLoot);

}  // namespace
