// Monster death: the killer choice, the loot roll, national points and
// automatic looting, with a seeded random source.
#include "world/world_test_fixture.h"

#include "platform/engine/random.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"

namespace {

// Plays whole deaths in a small scene and checks who receives what. Each test builds a monster and
// players, credits damage with Hit, kills, and then reads the loot right, the loot list, the gold
// or the call trace. Most of them run on the fixed seed from SetUp, while tests that loop over
// cases rebuild the scene for each round. Drop rows go into the shared table drops_, which a
// monster reads only through its dropLevels.
class MonsterDeathTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        Random::Seed(20240611);
    }
    // Reads the killer back from the loot right, which is granted only when one was chosen; a
    // missing or closed right therefore means nobody.
    Player* KillerOf(MonsterBehaviour& m) {
        Kill(m);
        auto* right = m.GetComponent<MonsterLootRight>();
        return right && right->open ? right->killer.Get() : nullptr;
    }
    ItemTypes& Table(std::vector<ItemDropChance> rows) {
        drops_->types.push_back(ItemTypes{"t", 1, std::move(rows)});
        return drops_->types.back();
    }
    static ItemDropChance Row(const std::string& item, float probability, int32_t arti, bool absolute = false) {
        ItemDropChance r;
        r.item = &ScriptableItem::GetItem(item);
        r.probability = probability;
        r.arti = arti;
        r.Absolute = absolute;
        return r;
    }
};

TEST_F(MonsterDeathTest, PartyTotalBeatsTheSoloTopDamagerOnlyWhenGreater) {
    struct Case {
        int32_t member1, member2, solo;
        bool partyWins;
    };
    for (Case c : {Case{300, 250, 400, true}, Case{200, 200, 400, false}}) {
        // Each case starts from an empty engine, so players and tallies of the previous one cannot
        // count.
        Engine::ResetForTests();
        SetUp();
        auto& m = MakeWorldMonster("Wolf", "1002");
        // Credited damage stops at maximum health, and the first case adds up to 950, so the
        // maximum is raised to keep the numbers whole.
        m.healthMax = 2000;
        Player& a = MakePlayer("A");
        Player& b = MakePlayer("B");
        Player& solo = MakePlayer("Solo");
        Party({&a, &b});
        Hit(m, solo, c.solo);
        Hit(m, b, c.member2);
        Hit(m, a, c.member1);
        Player* k = KillerOf(m);
        EXPECT_EQ(k, c.partyWins ? &a : &solo) << c.member1 << "+" << c.member2 << " vs " << c.solo;
        TearDown();
    }
}

TEST_F(MonsterDeathTest, LootForEveryoneDrawsTheKillerByDamageShare) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        Engine::ResetForTests();
        SetUp();
        auto& m = MakeWorldMonster("Goblin");
        m.LootForEveryone = true;
        Player& a = MakePlayer("A");
        Player& b = MakePlayer("B");
        Hit(m, a, 70);
        Hit(m, b, 30);
        Random::Seed(seed);
        int32_t c = DrawInt(0, 99);  // the draw the death handling makes first
        // Seeding again rewinds the source, so the death repeats the draw just read. The running
        // sums are 70 and 100, which makes 70 the last draw for A.
        Random::Seed(seed);
        EXPECT_EQ(KillerOf(m), c <= 70 ? &a : &b) << "draw " << c;
        TearDown();
    }
}

TEST_F(MonsterDeathTest, BossInThePvpMapGoesToTheSmallerNation) {
    NetSide::sceneName = "cz";
    SharedBus::Current().WriteInt("pvpBossLimit", 1);
    auto& m = MakeWorldMonster("Goblin");
    m.BOSS = true;
    std::vector<Player*> players;
    for (int i = 0; i < 40; ++i) {
        Player& p = MakePlayer("P" + std::to_string(i));
        // 30 against 10 gives an imbalance of 0.5, above any threshold the rule can draw (0.12 to
        // 0.3), so the result does not depend on the seed.
        p.nation = i < 30 ? 1 : 2;
        players.push_back(&p);
    }
    Hit(m, *players[0], 200);   // nation 1, top damager
    Hit(m, *players[35], 50);   // nation 2
    // The top damager belongs to the larger nation and is passed over despite 200 against 50.
    EXPECT_EQ(KillerOf(m), players[35]);
    // Removed so that the limit cannot reach the tests that follow.
    SharedBus::Current().Delete("pvpBossLimit");
}

TEST_F(MonsterDeathTest, NoDamageNoKillerNoLoot) {
    auto& m = MakeWorldMonster("Goblin");
    // With an empty tally ChooseKiller returns null, and the rewards end before a right is granted
    // or loot is rolled.
    EXPECT_EQ(KillerOf(m), nullptr);
    EXPECT_FALSE(Loot::HasLoot(m));
}

TEST_F(MonsterDeathTest, RowsFollowTheirRules) {
    ItemServices::Settings().GlobalDrop = 0;  // only absolute rows can drop
    auto& m = MakeWorldMonster("Goblin");
    // The level 9 sword meets the cap, the potion's 5 becomes its amount, and the two daggers must
    // not share an id. The bow is not absolute, so with a factor of 0 no draw is below its
    // threshold.
    Table({Row("sword_warrior", 1, 9, true), Row("potion_health", 1, 5, true), Row("dagger_rogue", 1, 0, true),
           Row("dagger_rogue", 1, 0, true), Row("bow_rogue", 1, 0)});
    m.dropLevels = {0};
    Player& p = MakePlayer("Ayla", "Warrior", 3);
    Hit(m, p, 300);
    Kill(m);
    const auto& loot = LootList(m);
    ASSERT_EQ(loot.size(), 4u);
    EXPECT_EQ(loot[0].item.name(), "sword_warrior");
    EXPECT_EQ(loot[0].item.arti, 7);  // capped by MaxItemLevelFromDrop
    EXPECT_EQ(loot[0].amount, 1);
    EXPECT_EQ(loot[1].amount, 5);
    EXPECT_EQ(loot[1].item.IdentifyID, "q");
    EXPECT_EQ(loot[2].item.IdentifyID.size(), 7u);
    EXPECT_NE(loot[2].item.IdentifyID, loot[3].item.IdentifyID);
    // The Goblin's gold range is 14 to 16, with the upper end left out of the draw.
    EXPECT_GE(Gold(m), 14);
    EXPECT_LE(Gold(m), 15);
}

TEST_F(MonsterDeathTest, KillerFarAboveTheMonsterGetsGoldOnly) {
    auto& m = MakeWorldMonster("Goblin");  // level 3
    Table({Row("potion_health", 1, 1, true)});
    m.dropLevels = {0};
    // Level 19 against 3 is 16 apart, one more than FillLoot allows. The gold is already set by
    // then, but even an absolute row is not reached.
    Player& p = MakePlayer("Ayla", "Warrior", 19);
    Hit(m, p, 300);
    Kill(m);
    EXPECT_GT(Gold(m), 0);
    EXPECT_EQ(LootList(m).size(), 0u);
}

TEST_F(MonsterDeathTest, ClosedChannelDropsNothingButPaysNationalPoints) {
    ItemServices::Settings().CanDropAnyTime = false;
    for (bool boss : {false, true}) {
        Engine::ResetForTests();
        WorldScene::SetUp();
        // Set again after the scene is rebuilt, so that both rounds surely start with the channel
        // closed.
        ItemServices::Settings().CanDropAnyTime = false;
        auto& m = MakeWorldMonster("Goblin");
        m.BOSS = boss;
        m.lootNationalPoint = 7;
        Player& p = MakePlayer("Ayla");
        Hit(m, p, 300);
        Kill(m);
        // A boss skips the channel check, so it gives gold and sends no refusal. The points do not
        // depend on the loot and are paid in both rounds.
        EXPECT_EQ(Gold(m) > 0, boss);
        EXPECT_EQ(p.nationalPoint, 7);
        EXPECT_EQ(p.nationalPointMounthly, 7);
        bool told = std::find(logs_.begin(), logs_.end(), "Ayla no_drop_at_this_channel") != logs_.end();
        EXPECT_EQ(told, !boss);
        TearDown();
    }
}

TEST_F(MonsterDeathTest, PartyMemberWithTheCollectorLootsForTheKiller) {
    auto& m = MakeWorldMonster("Goblin");
    Table({Row("potion_health", 1, 2, true)});
    m.dropLevels = {0};
    Player& k = MakePlayer("K");
    Player& second = MakePlayer("Second");
    Player& third = MakePlayer("Third");
    Party({&k, &second, &third});
    for (Player* p : {&k, &second, &third}) Connect(*p);  // each told of the kill on its connection
    ItemSlot collector(Item(ScriptableItem::GetItem("taki_ring")), 1);
    second.equipment.Set(5, collector);
    // Two members wear a collector, but the first one to take the loot ends the search, so the
    // loot is taken once.
    third.equipment.Set(5, collector);
    Hit(m, k, 300);
    Kill(m);
    EXPECT_FALSE(Loot::HasLoot(m));
    int32_t potions = 0;
    // Summed over the party because the test asks only that the stack of two arrives once, not who
    // holds it.
    for (Player* p : {&k, &second, &third}) potions += p->InventoryCountWithName("potion_health");
    EXPECT_EQ(potions, 2);
    EXPECT_EQ(Gold(k) + Gold(second) + Gold(third), 14);  // 15 minus the 4 % tax of 15/100 = 0... all paid out
    EXPECT_EQ(CallTrace::Count("K", "TargetRpcOnMonsterDead"), 4);  // the killer, then each member
}

}  // namespace
