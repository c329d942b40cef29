// The road a new player takes on the shipped content alone, with real processes: no row written
// and no template built by the test. A new character of each class starts with its class's kit
// and takes its weapon off and puts it on again; a mage walks out of town while another player
// watches it walk, is attacked unprovoked by the goblin it comes near, kills it with a target
// skill and an area skill, loots it, and finds its kit and its loot again after a reconnect.
#include <gtest/gtest.h>

#include <array>

#include "entities/player.h"
#include "foundation/item.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kGoblinSceneId = 10001;

struct ClassKit {
    int32_t classIndex;
    const char* account;
    const char* character;
    const char* weapon;  // worn in the right hand, equipment slot 6
    const char* armour;  // equipment slot 3
};
constexpr std::array<ClassKit, 4> kKits = {{
    {0, "kitwarrior", "Brann", "sword_warrior", "armor_warrior"},
    {1, "kitrogue", "Sly", "dagger_rogue", "armor_rogue"},
    {2, "kitmage", "Mira", "staff_mage", "armor_mage"},
    {3, "kitpriest", "Odo", "mace_priest", "armor_priest"},
}};
constexpr const char* kPassword = "a long road";


bool Holds(const SyncList<ItemSlot>& list, size_t slot, const std::string& item) {
    return slot < list.size() && list[slot].amount > 0 && list[slot].item.name() == item;
}
bool Worn(const Player& p, size_t slot, const std::string& item) { return Holds(p.equipment, slot, item); }
bool Carried(const Player& p, size_t slot, const std::string& item) {
    return p.onlyOwnerSync && Holds(p.onlyOwnerSync->inventory, slot, item);
}

// The kit of a new character: weapon and armour worn, potions in the first slots.
bool HasKit(const Player& p, const ClassKit& kit) {
    return p.equipment.size() == 25 && Worn(p, 6, kit.weapon) && Worn(p, 3, kit.armour) &&
           Carried(p, 0, "potion_health") && Carried(p, 1, "potion_mana");
}

// A new character outlives a goblin on its kit's health potions (inventory slot 0).
void DrinkWhenHurt(Player& me) {
    static auto last = std::chrono::steady_clock::time_point{};
    auto now = std::chrono::steady_clock::now();
    if (me.health() * 2 >= me.healthMax.Get() || now - last < 1s) return;
    last = now;
    me.SendCommand(play::PlayerCall("CmdUseInventoryItem"), "CmdUseInventoryItem", int32_t{0});
}

void SwapWithEquipment(Player& me, int32_t inventoryIndex, int32_t equipmentIndex) {
    me.SendCommand(play::PlayerCall("CmdSwapInventoryEquip"), "CmdSwapInventoryEquip", inventoryIndex, equipmentIndex);
}

// The local player's copy on another client.
Player* CopyOn(ClientConnection& c, const Player& of) {
    for (auto& [netId, id] : c.client().spawned()) {
        Player* p = id->GetComponent<Player>();
        if (p && !id->isLocalPlayer() && p->entityName() == of.entityName()) return p;
    }
    return nullptr;
}

class ShippedRoad : public play::DriverTest {};

TEST_P(ShippedRoad, KitEquipWalkAggroKillLootAndReconnect) {
    e2e::WorkFolder& folder = *folder_;
    for (const ClassKit& kit : kKits) ASSERT_EQ(e2e::CreateAccount(folder, kit.account, kPassword), 0) << kit.account;
    ASSERT_EQ(e2e::CreateAccount(folder, "latecomer", kPassword), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, folder, "rizador");
    ASSERT_NE(port, 0) << server.output();

    // Every class starts with its kit and can take its weapon off and put it on again.
    std::array<std::unique_ptr<ClientConnection>, 4> clients;
    std::array<Player*, 4> players{};
    for (size_t k = 0; k < kKits.size(); ++k) {
        const ClassKit& kit = kKits[k];
        SCOPED_TRACE(kit.character);
        clients[k] = play::Connect(kit.account, kPassword, port);
        play::LoadMapScene(*clients[k], "rizador");
        Player* me = play::EnterWorld(*clients[k], kit.character, kit.classIndex, 1);
        ASSERT_NE(me, nullptr) << server.output();
        players[k] = me;
        ASSERT_TRUE(e2e::PumpUntil([&] { return HasKit(*me, kit); }, 10s)) << server.output();
        ASSERT_FALSE(Carried(*me, 5, kit.weapon));
        SwapWithEquipment(*me, 5, 6);  // an empty bag slot takes the weapon off
        ASSERT_TRUE(e2e::PumpUntil([&] { return !Worn(*me, 6, kit.weapon) && Carried(*me, 5, kit.weapon); }))
            << server.output();
        SwapWithEquipment(*me, 5, 6);  // and it goes back on
        ASSERT_TRUE(e2e::PumpUntil([&] { return Worn(*me, 6, kit.weapon) && !Carried(*me, 5, kit.weapon); }))
            << server.output();
    }

    // A second character of a taken name is refused with a popup over the wire.
    ClientConnection& mageClient = *clients[2];
    {
        auto again = play::Connect("latecomer", kPassword, port);
        ASSERT_TRUE(play::EnterLobby(*again, 1)) << server.output();
        again->CreateCharacter(kKits[2].character, 2, 1);
        ASSERT_TRUE(e2e::PumpUntil([&] {
            for (const ErrorMsg& e : again->errors)
                if (e.text == "character_name_already_exists") return true;
            return false;
        })) << server.output();
    }

    // The mage walks out of town toward the goblin; the warrior's client sees it MOVING.
    Player& mage = *players[2];
    Player* mageOnWarrior = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (mageOnWarrior = CopyOn(*clients[0], mage)) != nullptr; }, 15s));
    NetworkIdentity* goblinId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (goblinId = play::SceneObjectOnClient(mageClient, kGoblinSceneId)) != nullptr; },
                               20s))
        << server.output();
    auto* goblin = goblinId->GetComponent<MonsterBehaviour>();
    ASSERT_NE(goblin, nullptr);
    ASSERT_TRUE(e2e::PumpUntil([&] { return goblin->health() > 0 && goblin->health() == goblin->healthMax.Get(); }));
    const int32_t goblinFull = goblin->health();
    const int32_t mageFull = mage.health();
    const int64_t goldBefore = play::Gold(mage);

    bool seenMoving = false;
    Vector3 start = mage.transform().position();
    Vector3 goblinAt = goblin->transform().position();
    Vector3 halfway = start + (goblinAt - start) * 0.5f;
    ASSERT_TRUE(play::WalkTo(
        mage,
        [&] {
            seenMoving = seenMoving || mageOnWarrior->state() == StateEnum::MOVING;
            return halfway;
        },
        3.0f, 0.3f))
        << server.output();
    EXPECT_TRUE(seenMoving || e2e::PumpUntil([&] { return mageOnWarrior->state() == StateEnum::MOVING; }, 2s))
        << "the other client sees the walk";
    EXPECT_TRUE(e2e::PumpUntil([&] { return mageOnWarrior->state() == StateEnum::IDLE; }, 10s)) << "and the stop";

    // Into the goblin's aggro area: it attacks before the mage does anything.
    ASSERT_TRUE(play::WalkTo(mage, [&] { return goblin->transform().position(); }, 3.0f, 3.0f)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return mage.health() < mageFull; }, 20s))
        << "the goblin attacks unprovoked" << server.output();
    ASSERT_EQ(goblin->health(), goblinFull);

    // A target skill, then an area skill aimed at the goblin, then the target skills again.
    int fireBall = play::SkillIndex(mage, "mage_fire_ball");
    int meteor = play::SkillIndex(mage, "mage_meteor");
    int normal = play::SkillIndex(mage, "mage_normal_attack");
    ASSERT_GE(fireBall, 0);
    ASSERT_GE(meteor, 0);
    ASSERT_GE(normal, 0);
    ASSERT_TRUE(play::Attack(
        mage, *goblinId, fireBall,
        [&] {
            DrinkWhenHurt(mage);
            return goblin->health() < goblinFull;
        },
        30s))
        << server.output();
    int32_t afterTarget = goblin->health();
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            DrinkWhenHurt(mage);
            if (goblin->health() < afterTarget) return true;
            if (std::chrono::steady_clock::now() - asked > 300ms) {
                asked = std::chrono::steady_clock::now();
                mage.SendCommand(play::PlayerCall("CmdTargetAreaSet"), "CmdTargetAreaSet",
                                 goblin->transform().position());
                mage.SendCommand(play::PlayerCall("CmdUseSkill"), "CmdUseSkill", int32_t{meteor});
            }
            return false;
        },
        30s))
        << "the meteor hits; mage state " << static_cast<int>(mage.state()) << server.output();
    // Then the fire ball whenever its cooldown allows and the normal attack between.
    bool fireNext = true;
    ASSERT_TRUE(play::Attack(
        mage, *goblinId, normal,
        [&] {
            DrinkWhenHurt(mage);
            if (Vector3::Distance(mage.transform().position(), goblin->transform().position()) > 6.0f)
                play::WalkTo(mage, [&] { return goblin->transform().position(); }, 3.0f, 4.0f, 5s);
            fireNext = !fireNext;
            if (fireNext) mage.SendCommand(play::PlayerCall("CmdUseSkill"), "CmdUseSkill", int32_t{fireBall});
            return goblin->health() == 0;
        },
        120s))
        << "goblin health " << goblin->health() << ", mage health " << mage.health() << server.output();
    EXPECT_GT(mage.health(), 0) << "the mage outlived the goblin";

    // The corpse's gold goes to the killer.
    asked = {};
    ASSERT_TRUE(e2e::PumpUntil(
        [&] {
            if (play::Gold(mage) > goldBefore) return true;
            if (std::chrono::steady_clock::now() - asked > 500ms) {
                asked = std::chrono::steady_clock::now();
                mage.SendCommand(play::PlayerCall("CollectAllInLoot"), "CollectAllInLoot", goblinId);
            }
            return false;
        },
        15s))
        << server.output();
    const int64_t goldAfter = play::Gold(mage);

    // Leave and come back: the kit and the loot are there.
    clients[2].reset();
    e2e::PumpUntil([] { return false; }, 1s);  // the server saves the character as it goes
    auto back = play::Connect(kKits[2].account, kPassword, port);
    play::LoadMapScene(*back, "rizador");
    Player* mira = play::EnterWorld(*back, kKits[2].character, 2, 1);
    ASSERT_NE(mira, nullptr) << server.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return HasKit(*mira, kKits[2]) && play::Gold(*mira) == goldAfter; }, 10s))
        << "gold " << play::Gold(*mira) << " of " << goldAfter << server.output();
}

E2E_ROAD_ON_SQLITE(ShippedRoad);

}  // namespace
