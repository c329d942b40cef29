// Kill counting, the PK and PK-kill events, rankings, the rank rule and the ranked gifts of the
// Arena of Glory and the Averd-Gah ranking, on the manual clock with a real SQLite database.
#include <nlohmann/json.hpp>

#include "entities/player_combat.h"
#include "events/event_gifts.h"
#include "events/events_test_fixture.h"
#include "events/rankings.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "world/monster_behaviour.h"
#include "world/spawning/spawning.h"

namespace {

using Entries = std::vector<OrderedCounter::Entry>;

// Works through two logs of the fixture: `hooks_` takes the messages sent to one player, `calls`
// the server-wide effects such as notices, chat, teleports and disconnects. Many tests clear
// `calls` just before the step they check, so that a comparison sees only what that step did.
class PvPEvents : public WithDatabase<> {
protected:
    void SetUp() override {
        WithDatabase<>::SetUp();
        // Both hook sets are emptied before RegisterEventsFeature runs, so handlers left by an
        // earlier test cannot answer here.
        CombatHooks::ResetForTests();
        WorldHooks::ResetForTests();
        RegisterEventsFeature();
        // The infix " only " marks these lines in `hooks_`, which also takes other entries such as
        // "Ayla log0 potion_health".
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            hooks_.push_back(p.entityName() + " only " + t);
        };
    }
    void TearDown() override {
        CombatHooks::ResetForTests();
        WorldHooks::ResetForTests();
        WithDatabase<>::TearDown();
    }
    // The account differs from the name, so a gift row with owner and ownerName swapped would
    // show.
    Player& Online(const std::string& name, std::int32_t nation, std::int32_t level = 1) {
        Player& p = MakePlayer(name, "Warrior", level);
        p.nation = nation;
        p.account = name + "_acc";
        return p;
    }
    // Sums the amounts over all slots. The amount is tested first, so the item of an empty slot is
    // not asked for its name.
    static std::int32_t Count(Player& p, const std::string& item) {
        std::int32_t n = 0;
        for (const ItemSlot& s : p.onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.name() == item) n += s.amount;
        return n;
    }
    // Gives the upgrade level of the first slot that holds the item, or -1 when none does, which
    // keeps "absent" apart from level 0.
    static std::int32_t ArtiOf(Player& p, const std::string& item) {
        for (const ItemSlot& s : p.onlyOwnerSync->inventory)
            if (s.amount > 0 && s.item.name() == item) return s.item.arti;
        return -1;
    }
    // Puts one sword in each slot, so a later gift finds no room and has to take the route through
    // TRADING_SHACK.
    static void FillBag(Player& p) {
        Item stone(ScriptableItem::GetItem(std::string("sword_warrior")));
        auto& bag = p.onlyOwnerSync->inventory;
        for (size_t i = 0; i < bag.size(); ++i) bag.Set(i, ItemSlot(stone, 1));
    }
    // Tests read the columns by position: 0 account, 1 player name, 2 item code, 3 price. The
    // order by id is the order in which the gifts were stored, which some tests compare.
    static sql::Rows GiftRows() {
        return Database::ExecuteReader(
            "SELECT owner, ownerName, item, price, itemName FROM TRADING_SHACK WHERE itemName = 'GIFT' ORDER BY id");
    }
    std::vector<std::string> Starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
};

TEST(OrderedCounters, RankHighestFirstWithTiesInFirstCreditOrder) {
    OrderedCounter c;
    // "a" reaches 50 + 62 = 112 last of the three, yet ranks before "c", because its place dates
    // from its first credit and not from the moment it drew level.
    for (auto [n, v] : {std::pair{"b", 112}, {"a", 50}, {"c", 112}, {"a", 62}}) c.Add(n, v);
    EXPECT_EQ(c.Ranked(), (Entries{{"b", 112}, {"a", 112}, {"c", 112}}));
    EXPECT_EQ(c.Ranked(2), (Entries{{"b", 112}, {"a", 112}}));
    c.Clear();
    // The name "c" stood third before the clear. It must now start as the first entry with 1,
    // which fails if its old place or count survives.
    c.Add("c", 1);
    EXPECT_EQ(c.entries(), (Entries{{"c", 1}}));
}

// A lone number names one place counted from 0. A pair "a,b" runs from a up to but not including b
// and is cut to the list, so "3,10" with five entries gives 3 and 4. An empty list of places means
// a valid text that meets nobody; nullopt means the text itself is malformed.
TEST(RankRule, PlacesOfARankText) {
    using V = std::vector<std::size_t>;
    struct Case {
        const char* rank;
        std::size_t size;
        std::optional<V> places;
    } cases[] = {
        {"0", 5, V{0}},          {"1,3", 5, V{1, 2}},   {"2,2", 5, V{}},   {"3,10", 5, V{3, 4}},
        {"7", 5, V{}},           {"0", 0, V{}},         {"1,4", 3, V{1, 2}}, {"x", 5, std::nullopt},
        {"1,", 5, std::nullopt}, {"", 5, std::nullopt}, {" 1", 5, std::nullopt}, {"1,2,3", 5, std::nullopt},
        {"1.5", 5, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Rankings::RankPlaces(c.rank, c.size), c.places) << c.rank;
}

// Drives kills through the combat rules instead of calling the counters, so it also covers how
// points are split and which counters each kill reaches.
TEST_F(PvPEvents, EnemyKillsCountPlayerClanAndPointsOutsideAnyEvent) {
    EventSettings& m = Manager("rizador");
    Player& k = Online("Killer", 1, 70);
    Player& mate = Online("Mate", 1, 60);
    Player& v = Online("Victim", 2);
    k.guildName = std::string("Wolves");
    auto kill = [&] {
        // The same victim dies several times, so the dead flag is taken back before the health
        // drops to zero again.
        v.AlreadyDead = false;
        v.SetHealth(0);
        PlayerCombatRules::OnDamageDealtToPlayer(k, v);
    };
    kill();
    // Both members must list the party. The first kill was made alone, so the two kills differ
    // only in this.
    k.party.members = mate.party.members = std::vector<std::string>{"Killer", "Mate"};
    kill();  // a party of two: 48 each
    EXPECT_EQ(m.kills.PKPlayerKillCount.entries(), (Entries{{"Killer", 2}}));
    EXPECT_EQ(m.kills.PKClanKillCount.Get("Wolves"), 2);
    EXPECT_EQ(m.kills.PKClanNPCount.Get("Wolves"), 112) << "56 a kill, whatever the members got";
    // Killer has 56 from the solo kill and 48 from the shared one, 104 in all; Mate has only the
    // shared 48.
    EXPECT_EQ(m.kills.PKPlayerNPCount.entries(), (Entries{{"Killer", 104}, {"Mate", 48}}));
    EXPECT_EQ(m.kills.PKPlayerNPCountHuman.Get("Mate"), 48);
    // Both earners belong to nation 1, so the counter of the other nation stays untouched.
    EXPECT_TRUE(m.kills.PKPlayerNPCountVazez.empty());
    EXPECT_EQ(m.kills.PKPlayerInfos["Mate"], "60,Warrior");
    // A kill of one's own nation counts nowhere.
    v.nation = 1;
    kill();
    EXPECT_EQ(m.kills.PKPlayerKillCount.Get("Killer"), 2);
    // The reset keeps the clan points and the infos.
    m.ResetPlayerCounts();
    EXPECT_TRUE(m.kills.PKPlayerKillCount.empty());
    EXPECT_TRUE(m.kills.PKPlayerNPCount.empty());
    EXPECT_EQ(m.kills.PKClanNPCount.Get("Wolves"), 112);
    EXPECT_EQ(m.kills.PKPlayerInfos.count("Killer"), 1u);
}

// Two rankings are at work at the end: the chests go by place among the online players of each
// nation, while the chat text goes by place over everyone with points, online or not.
TEST_F(PvPEvents, PkEventEndGivesChestsByEachNationsRanking) {
    EventSettings& m = Manager("cz");
    m.pk.PKEventActive = true;
    m.StartPKEvent();
    // The event starts on cz, and the start is announced to the other two maps over the bus.
    EXPECT_EQ(Bus().Read("rizador_notice"), "pk_event_has_started");
    EXPECT_EQ(Bus().Read("zerararo_notice"), "pk_event_has_started");
    // The best of all logged out before the end.
    m.IncreaseNP("Gone", 5000, 1, 70, "Mage");
    std::vector<Player*> human, vazez;
    for (int i = 0; i < 12; ++i) {
        human.push_back(&Online("H" + std::to_string(i), 1));
        // H10 and H11 tie; H10 was credited first.
        m.IncreaseNP("H" + std::to_string(i), i == 11 ? 400 : 500 - 10 * i, 1, 70, "Warrior");
    }
    // Sixty players go ten past the last paid place. Their points run from 300 to 241, below each
    // H player, so none of them gets into the chat text.
    for (int i = 0; i < 60; ++i) {
        vazez.push_back(&Online("V" + std::to_string(i), 2));
        m.IncreaseNP("V" + std::to_string(i), 300 - i, 2, 70, "Rogue");
    }
    FillBag(*human[3]);  // a full bag: the chests wait in the auction house
    calls.clear();
    m.StopPKEvent();

    auto chests = [&](Player& p) {
        return std::vector<std::int32_t>{Count(p, "crack_greenChest"), Count(p, "crack_blueChest"), Count(p, "crack_redchest")};
    };
    using C = std::vector<std::int32_t>;
    // The three numbers are green, blue and red chests. The first place gets one green, places 1
    // to 10 one blue, and places 0 to 49 five red ones on top.
    EXPECT_EQ(chests(*human[0]), (C{1, 0, 5}));
    for (int i : {1, 2, 4, 9, 10}) EXPECT_EQ(chests(*human[i]), (C{0, 1, 5})) << i;
    EXPECT_EQ(chests(*human[11]), (C{0, 0, 5}));
    EXPECT_EQ(chests(*vazez[0]), (C{1, 0, 5}));
    EXPECT_EQ(chests(*vazez[10]), (C{0, 1, 5}));
    EXPECT_EQ(chests(*vazez[49]), (C{0, 0, 5}));
    // V50 is at place 50 counted from 0, the first one past the red chests.
    for (int i = 50; i < 60; ++i) EXPECT_EQ(chests(*vazez[static_cast<size_t>(i)]), (C{0, 0, 0})) << i;
    sql::Rows rows = GiftRows();
    ASSERT_EQ(rows.size(), 2u) << "H3's blue chest and five red chests";
    EXPECT_EQ(rows[0].at(0).AsText(), "H3_acc");
    EXPECT_EQ(rows[0].at(1).AsText(), "H3");
    EXPECT_EQ(rows[0].at(3).AsInt64(), 0);
    // The five red chests wait as one stack in one row, stored after the blue chest.
    EXPECT_EQ(Utils::GetItemFromItemCode(rows[1].at(2).AsText()).amount, 5);

    // The chat names places 1 to 10 of the overall ranking: never the first, not the gone.
    std::string text;
    for (int i = 0; i < 10; ++i) text += "\n " + std::to_string(i + 1) + "-) H" + std::to_string(i) + "\t-\t" + std::to_string(500 - 10 * i);
    // Overall place 1 is H0 (Gone is place 0), so the text runs H0..H9.
    EXPECT_EQ(Starting("chat "), (std::vector<std::string>{"chat " + text}));
    EXPECT_EQ(Bus().Read("cz_notice"), "pk_event_has_ended");
    EXPECT_TRUE(m.kills.PKPlayerNPCount.empty());
    EXPECT_FALSE(m.pk.IsPKEventActive);
}

// The first boss comes 10 s after the start and the next ones every 240 s. Monsters are invincible
// meanwhile, except those flagged BOSS.
TEST_F(PvPEvents, PkEventDropsBossesEveryFourMinutesAndFreezesMonsters) {
    // The template needs no components, since the test only finds the bosses by tag and reads
    // their position.
    Scene::RegisterTemplate("PKBoss", nlohmann::json{{"name", "PKBoss"}, {"tag", "PKBoss"}, {"components", nlohmann::json::array()}});
    EventSettings& m = Manager("cz");
    m.pk.PKSpawnBoss = "PKBoss";
    m.pk.PKBowlCenter = {100, 5, 100};
    m.pk.PKSpawnRadius = 20;
    Monster& mob = MakeMonster("wolf");
    Monster& boss = MakeMonster("dragon");
    boss.BOSS = true;
    m.StartPKEvent();
    EXPECT_TRUE(mob.invincible);
    EXPECT_FALSE(boss.invincible);
    auto bosses = [] { return Scene::FindAllWithTag("PKBoss"); };
    // The check at 9.8 s and the one at 10.2 s enclose the first drop at 10 s. Another 240 s bring
    // the clock to 250.2 s, just past the second at 250 s.
    Run(9.8);
    EXPECT_TRUE(bosses().empty());
    Run(0.4);
    ASSERT_EQ(bosses().size(), 1u);
    Vector3 at = bosses()[0]->transform().position();
    EXPECT_FLOAT_EQ(at.y, 5);
    // The height is flattened to 0 on both sides, because the radius limits only the ground
    // distance; the height itself must equal that of the centre.
    EXPECT_LE(Vector3::Distance({at.x, 0, at.z}, {100, 0, 100}), 20.0f);
    Run(240);
    EXPECT_EQ(bosses().size(), 2u);
    m.StopPKEvent();
    EXPECT_FALSE(mob.invincible);
    // The wait is longer than one 240 s period, so a timer left running would show a third boss.
    Run(250);
    EXPECT_EQ(bosses().size(), 2u) << "no boss after the end";
}

// Covers the three effects of an Elder Soul kill: national points for those nearby, a roll for
// bosses, and a bonus that opens later for the killer's nation.
TEST_F(PvPEvents, ElderSoulPaysNearbyNationAndRollsBossesBelowTheProbability) {
    // Each type is registered only when it is missing, as the scene registry may already hold it.
    if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
    if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
    if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
    if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
    // These templates carry a real Monster component, because the test counts spawned bosses by
    // the number of Monster components in the scene.
    for (const char* t : {"BossA", "BossB"})
        Scene::RegisterTemplate(t, nlohmann::json{
            {"name", t},
            {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                            {{"type", "Monster"}, {"BOSS", true}, {"skills", {"monster_attack"}}}}}});
    EventSettings& m = Manager("cz");
    SceneObject& spawner = SceneObject::Create("SpawnManager");
    spawner.SetTag("SpawnManager");
    spawner.AddComponent<SpawnMobs>();
    BossManager& bm = spawner.AddComponent<BossManager>();
    bm.spawnables = {"BossA", "BossB"};  // fewer than seven: the draw keeps to these
    ServerSettings& s = ItemServices::Settings();
    // Random::Range leaves out its upper bound, so the roll is 1 to 9. With 9 here the rolls 1 to
    // 8 bring bosses and only a 9 does not.
    s.ElderSouldBossProbability = 9;
    // With equal bounds the number of bosses is fixed at 2, whatever the seed.
    s.ElderSouldMinBossCount = s.ElderSouldMaxBossCount = 2;
    Player& k = Online("Ayla", 1);
    Player& near = Online("Near", 1);
    Player& far = Online("Far", 1);
    Player& enemy = Online("Enemy", 2);
    Monster& soul = MakeMonster("soul");
    soul.transform().SetPosition({0, 0, 0});
    // Near stands about 28.3 from the soul and Far about 42.4, on either side of the limit of 35.
    // Enemy is closest of all and must be left out for its nation alone.
    near.transform().SetPosition({20, 0, 20});
    far.transform().SetPosition({30, 0, 30});
    enemy.transform().SetPosition({1, 0, 1});
    int withBosses = 0, without = 0;
    // Tries seeds until both outcomes have been seen, so the test does not depend on which number
    // a certain seed gives.
    for (std::uint32_t seed = 1; seed < 60 && (withBosses == 0 || without == 0); ++seed) {
        Random::Seed(seed);
        const int roll = Random::Range(1, 10);
        // Seeding again makes PlayerKilledElderSoul draw the number just read. This holds only
        // while that roll is the first random draw in the method.
        Random::Seed(seed);
        calls.clear();
        // Bosses from earlier seeds stay in the scene, so only the difference in count tells what
        // this kill spawned.
        const std::size_t before = Scene::FindComponents<Monster>().size();
        m.PlayerKilledElderSoul(k, soul);
        const std::size_t spawned = Scene::FindComponents<Monster>().size() - before;
        EXPECT_EQ(calls.front(), "notice Ayla elder_soul_elven_desc");
        if (roll < 9) {
            ++withBosses;
            EXPECT_EQ(spawned, 2u) << seed;
            EXPECT_EQ(calls.back(), "notice Elder Arena Bölgesinde 2 Adet Özel Yaratık Doğdu!");
        } else {
            ++without;
            EXPECT_EQ(spawned, 0u) << "a roll of 9 is not below 9";
            EXPECT_EQ(calls.size(), 1u);
        }
    }
    EXPECT_GT(withBosses, 0);
    EXPECT_GT(without, 0);
    // The points are paid before the roll, so Near earns 200 from every run, with or without
    // bosses.
    const std::int64_t runs = withBosses + without;
    EXPECT_EQ(near.nationalPoint, 200 * runs);
    EXPECT_EQ(near.nationalPointMounthly, 200 * runs);
    EXPECT_EQ(far.nationalPoint, 0) << "42 away";
    EXPECT_EQ(enemy.nationalPoint, 0);
    // The bonus starts 600 s after the kill, in zone 1, for that nation only.
    EXPECT_EQ(m.elderSoul.ElderSoulNation, 1);
    EXPECT_FALSE(m.ElderSoulBonus(near));
    {
        // Players on cz have zone 1 whatever their observer zone (the nation's, on split maps).
        Player& onCz = Online("Cezo", 1);
        onCz.zone = 1;
        if (auto* id = onCz.GetComponent<NetworkIdentity>()) id->observerZone = 0;
        EXPECT_FALSE(m.ElderSoulBonus(onCz)) << "not before 600 s";
        // Moving the stored time into the past opens the bonus without running the clock for 600
        // s.
        m.elderSoul.ElderSoulLastTime = Time::time() - 1;
        EXPECT_TRUE(m.ElderSoulBonus(onCz));
        onCz.zone = 0;
        if (auto* id = onCz.GetComponent<NetworkIdentity>()) id->observerZone = 1;
        EXPECT_FALSE(m.ElderSoulBonus(onCz)) << "another map";
        onCz.zone = 1;
        EXPECT_FALSE(m.ElderSoulBonus(enemy)) << "the other nation";
        m.elderSoul.ElderSoulLastTime = Time::time() + 600;
    }
    // No templates at all: nothing spawns and nothing is announced.
    bm.spawnables.clear();
    // With 10 every roll from 1 to 9 passes, so the lack of bosses below comes from the empty
    // template list and not from luck.
    s.ElderSouldBossProbability = 10;
    calls.clear();
    const std::size_t before = Scene::FindComponents<Monster>().size();
    m.PlayerKilledElderSoul(k, soul);
    EXPECT_EQ(Scene::FindComponents<Monster>().size(), before);
    // The one call is the kill notice; the boss notice must not appear with a count of 0.
    EXPECT_EQ(calls.size(), 1u);
}

// Each gift has its own kill step and is given whenever the player's count is a multiple of it.
TEST_F(PvPEvents, PkKillEventGivesAtStepsAndShowsEveryThirdKill) {
    EventSettings& m = Manager("cz");
    Player& p = Online("Ayla", 1);
    // The third argument is the number of pieces for a plain item but the upgrade level for an
    // upgradable one, which is then given as a single piece.
    m.AddGiftOnPKKillEvent("potion_health", 5, 2);  // A: step 5, two pieces
    m.AddGiftOnPKKillEvent("sword_warrior", 10, 7);  // B: step 10, upgradable: level 7
    m.AddGiftOnPKKillEvent("potion_mana", 0, 1);     // a step of 0 never gives
    // Refused are a gift already listed, an amount of 0 and a level of 1000.
    EXPECT_THROW(m.AddGiftOnPKKillEvent("potion_health", 3, 1), std::invalid_argument);
    EXPECT_THROW(m.AddGiftOnPKKillEvent("scroll_upgrade", 3, 0), std::invalid_argument);
    EXPECT_THROW(m.AddGiftOnPKKillEvent("sword_warrior_rare", 3, 1000), std::invalid_argument);
    m.AddKilltoPkKillEvent(p);
    EXPECT_TRUE(hooks_.empty()) << "stopped: nothing counts";
    m.StartPKKillEvent(true);
    EXPECT_EQ(Bus().Read("cz_notice"), "pk_kill_has_started_averd_gah");
    std::vector<std::string> shown;
    for (int kill = 1; kill <= 15; ++kill) {
        m.AddKilltoPkKillEvent(p);
        if (kill == 10) {
            // Kills 5 and 10 gave two potions each, so 4 so far. The sword came once, and its 7
            // went into the level and not the count.
            EXPECT_EQ(Count(p, "potion_health"), 4);
            EXPECT_EQ(Count(p, "sword_warrior"), 1);
            EXPECT_EQ(ArtiOf(p, "sword_warrior"), 7);
        }
    }
    EXPECT_EQ(Count(p, "potion_health"), 6) << "kills 5, 10 and 15";
    EXPECT_EQ(Count(p, "sword_warrior"), 1) << "only the 10th";
    EXPECT_EQ(Count(p, "potion_mana"), 0);
    for (const std::string& h : hooks_)
        if (h.find(" only ") != std::string::npos) shown.push_back(h);
    EXPECT_EQ(shown, (std::vector<std::string>{"Ayla only pk_kill_event > 3 kill_text", "Ayla only pk_kill_event > 6 kill_text",
                                               "Ayla only pk_kill_event > 9 kill_text", "Ayla only pk_kill_event > 12 kill_text",
                                               "Ayla only pk_kill_event > 15 kill_text"}));
    EXPECT_NE(std::find(hooks_.begin(), hooks_.end(), "Ayla log0 potion_health"), hooks_.end());
    // A new start empties the counts, the gifts stay.
    m.StartPKKillEvent(true);
    EXPECT_TRUE(m.pkKill.pkKillEventPlayers.empty());
    // Three entries also show that the refused gifts left nothing behind. The potion with step 0
    // is listed although it is never given.
    EXPECT_EQ(m.pkKill.pkKillEventGiftsCount.size(), 3u);
    m.RemoveGiftOnPKKillEvent("potion_mana");
    // Removing a name that is not listed does nothing and does not throw.
    m.RemoveGiftOnPKKillEvent("nothing");
    EXPECT_EQ(m.pkKill.pkKillEventGifts.size(), 2u);
    // The list keeps the order in which gifts were added, and for the sword the level 7 stands
    // where the amount does.
    EXPECT_EQ(m.PKKillEventGiftList(),
              "Hediyeler: \nHediye: potion_health - Hediye Sayacı: 5 - Hediye Sayısı: 2\n"
              "Hediye: sword_warrior - Hediye Sayacı: 10 - Hediye Sayısı: 7\n");
    m.StopPKKillEvent();
    m.AddKilltoPkKillEvent(p);
    EXPECT_TRUE(m.pkKill.pkKillEventPlayers.empty());
}

TEST_F(PvPEvents, RankingTexts) {
    EventSettings& m = Manager("cz");
    EXPECT_EQ(m.TOPTenPlayerPK(), "TOP 10 Player:\n");
    // The separator is there even with both sides empty, so a reader can always split the text
    // into two nations.
    EXPECT_EQ(m.TOP14PlayerPKNP(), "|");
    for (auto [n, kills] : {std::pair{"Ayla", 12}, {"Bora", 3}, {"Cem", 12}})
        for (int i = 0; i < kills; ++i) m.IncreasePlayerCount(n);
    EXPECT_EQ(m.TOPTenPlayerPK(), "TOP 10 Player:\n1-) Ayla-12\n2-) Cem-12\n3-) Bora-3\n");
    Online("Ayla", 1);
    m.IncreaseNP("Ayla", 20, 1, 70, "Warrior");
    // The fields are name, points, 1 for online or 0, level and class. Only Ayla was put online,
    // so the names added next show 0.
    EXPECT_EQ(m.TOP14PlayerPKNP(), "Ayla,20,1,70,Warrior/|");
    m.IncreaseNP("Orc", 112, 2, 1200, "Mage");
    m.IncreaseNP("Ork2", 112, 2, 3, "Priest");
    EXPECT_EQ(m.TOP14PlayerPKNP(), "Ayla,20,1,70,Warrior/|Orc,112,0,1200,Mage/Ork2,112,0,3,Priest/");
    // This list mixes both nations, so the 112 points of nation 2 stand above Ayla's 20.
    EXPECT_EQ(m.TOPTenPlayerPKNP(), "TOP 10 PLAYER FOR WP:\n1-) Orc-112\n2-) Ork2-112\n3-) Ayla-20\n");
    m.IncreaseClanCount("Wolves");
    EXPECT_EQ(m.TOPTenClanPK(), "TOP 10 CLAN:\n1-) Wolves-1\n");
    // One clan credit raises two counters, by 1 kill and by 56 points.
    EXPECT_EQ(m.TOP14ClanPKNP(), "Wolves,56/");
}

// Follows one arena run: the start clears the map and the old data, the finish pays gifts from
// EVENT_GIFTS by place within each nation and sends the fighters away.
TEST_F(PvPEvents, ArenaOfGloryPaysEachNationByRankOnceAndKeepsGameMasters) {
    EventSettings& m = Manager("cz");
    // Gift rows already in the table would mix with the four below.
    Database::ExecuteNonQuery("DELETE FROM EVENT_GIFTS");
    const std::string potion = Utils::GetItemCodeFromItem(ItemSlot(Item(ScriptableItem::GetItem(std::string("potion_health"))), 3));
    Item swordItem(ScriptableItem::GetItem(std::string("sword_warrior")));
    swordItem.IdentifyID = "ABCDEFG";
    const std::string sword = Utils::GetItemCodeFromItem(ItemSlot(swordItem, 1));
    // Two of the four rows cannot be used, one for its gift code and one for its rank text, and
    // stand between good ones to prove that they do not stop the rest. The rank '1,3' means places
    // 1 and 2.
    Database::ExecuteNonQuery(
        "INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES "
        "('GLORY_ARENA', @potion, 1, '0', 0), ('GLORY_ARENA', 'broken', 1, '0', 0), "
        "('GLORY_ARENA', @sword, 1, 'one', 0), ('GLORY_ARENA', @sword, 1, '1,3', 0)",
        {{"@potion", potion}, {"@sword", sword}});
    // Both game master levels, 1 and 2, must stay on the map at the start and at the finish.
    Player& gm = Online("Gm", 1);
    gm.GM = 2;
    Player& sheriff = Online("Sheriff", 1);
    sheriff.GM = 1;
    Online("Early", 1);
    Database::SetEventEntering("Old", "GLORY_ARENA", 1, "");
    m.IncreaseNP("Stale", 10, 1, 1, "Warrior");
    calls.clear();
    m.StartArenaofGlory();
    EXPECT_EQ(Starting("disconnect"), (std::vector<std::string>{"disconnect Early"}));
    EXPECT_EQ(Database::GetEventIsActive("GLORY_ARENA"), 1);
    EXPECT_TRUE(Database::GetEventEntering("Old", "GLORY_ARENA").empty()) << "registrations start afresh";
    EXPECT_TRUE(m.kills.PKPlayerNPCount.empty());

    // Nation 2 ranks O1, O2, O3 and nation 1 has only H1. The rank '0' thus pays O1 and H1, and
    // '1,3' pays O2 and O3 but nobody in nation 1.
    for (auto [name, nation, np] : {std::tuple{"O1", 2, 300}, {"H1", 1, 200}, {"O2", 2, 250}, {"O3", 2, 100}}) {
        Online(name, nation);
        m.IncreaseNP(name, np, nation, 83, "Warrior");
    }
    calls.clear();
    m.FinishArenaofGlory();
    sql::Rows rows = GiftRows();
    std::vector<std::string> got;
    for (const sql::Row& r : rows) got.push_back(r.at(1).AsText() + " " + (r.at(2).AsText() == potion ? "potion" : "sword"));
    EXPECT_EQ(got, (std::vector<std::string>{"O1 potion", "H1 potion", "O2 sword", "O3 sword"}))
        << "nation 2 first; the broken code and the rank 'one' are skipped alone";
    EXPECT_EQ(rows[0].at(0).AsText(), "O1_acc");
    EXPECT_EQ(Database::GetEventIsActive("GLORY_ARENA"), 0);
    auto gone = Starting("disconnect");
    EXPECT_EQ(gone.size(), 5u) << "Early (still here: the hook only records) and the four fighters";
    EXPECT_EQ(std::count(gone.begin(), gone.end(), "disconnect Gm"), 0);
    EXPECT_EQ(std::count(gone.begin(), gone.end(), "disconnect Sheriff"), 0);
    // A second finish (another server, or a restart) pays nothing again.
    m.IncreaseNP("O1", 300, 2, 83, "Warrior");
    m.FinishArenaofGlory();
    EXPECT_EQ(GiftRows().size(), 4u);
}

// A pick is stored and the player teleported only while the arena is active in the database;
// otherwise a message is all that happens.
TEST_F(PvPEvents, ArenaClassPickNeedsTheArenaAndReplacesTheEarlierPick) {
    Manager("rizador");
    Player& p = Online("Ayla", 1);
    Database::SetEventActive("GLORY_ARENA", 0);
    GloryArenaSelectClass(p, 2);
    EXPECT_EQ(hooks_, (std::vector<std::string>{"Ayla only arena_glory_not_active"}));
    EXPECT_TRUE(Database::GetEventEntering("Ayla", "GLORY_ARENA").empty());
    Database::SetEventActive("GLORY_ARENA", 1);
    // These lie just outside the accepted picks 0 to 3 and are dropped without a teleport.
    for (std::int32_t bad : {-1, 4}) GloryArenaSelectClass(p, bad);
    EXPECT_TRUE(calls.empty());
    GloryArenaSelectClass(p, 2);
    GloryArenaSelectClass(p, 3);
    auto row = Database::GetEventEntering("Ayla", "GLORY_ARENA");
    ASSERT_EQ(row.size(), 4u) << "one registration";
    // The second field holds the class, and the later pick 3 has replaced 2. Each valid pick
    // teleports, so two teleports are expected.
    EXPECT_EQ(row[1].AsInt32(), 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"teleport Ayla 1", "teleport Ayla 1"}));
}

TEST_F(PvPEvents, AverdGahGivesItemsByRankAndNothingOnEmptyCounters) {
    EventSettings& m = Manager("cz");
    Database::ExecuteNonQuery("DELETE FROM EVENT_GIFTS");
    // Here the gift column holds a plain item name and the amount column counts, unlike the item
    // codes used for the arena.
    Database::ExecuteNonQuery("INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES "
                              "('AverdGahRank', 'potion_health', 3, '0', 0), ('AverdGahRank', 'potion_mana', 1, '1,4', 0)");
    Player& a = Online("A", 1);
    Player& b = Online("B", 1);
    Player& o = Online("O", 2);
    // Run first with no points at all, when there is no place to pay.
    m.AverdGahRankEvent();
    EXPECT_EQ(Count(a, "potion_health") + Count(b, "potion_health") + Count(o, "potion_health"), 0);
    m.IncreaseNP("A", 10, 1, 1, "Warrior");
    m.IncreaseNP("B", 20, 1, 1, "Warrior");
    m.IncreaseNP("O", 5, 2, 1, "Warrior");
    // A has 10 points against B's 20 and so is at place 1, where the mana potion is due. The full
    // bag sends it to the auction house.
    FillBag(a);
    m.AverdGahRankEvent();
    EXPECT_EQ(Count(b, "potion_health"), 3);
    EXPECT_EQ(Count(o, "potion_health"), 3);
    sql::Rows rows = GiftRows();
    ASSERT_EQ(rows.size(), 1u) << "A's potion did not fit";
    EXPECT_EQ(rows[0].at(1).AsText(), "A");
    // Paying also empties the points, so the next ranking starts from zero.
    EXPECT_TRUE(m.kills.PKPlayerNPCount.empty());
}

TEST_F(PvPEvents, TimetableRunsThePkEventOnlyWhereAllowedAndOnce) {
    EventSettings& m = Manager("cz");
    m.TriggerEvent("StartPKEvent");
    EXPECT_FALSE(m.pk.IsPKEventActive) << "this map does not allow it";
    m.pk.PKEventActive = true;
    m.TriggerEvent("StartPKEvent");
    EXPECT_TRUE(m.pk.IsPKEventActive);
    // One credit is placed between the two starts; if the second start ran, its reset would wipe
    // it out.
    m.IncreaseNP("Ayla", 10, 1, 1, "Warrior");
    m.TriggerEvent("StartPKEvent");
    EXPECT_EQ(m.kills.PKPlayerNPCount.size(), 1u) << "a second start does not reset the run";
    m.TriggerEvent("StopPKEvent");
    EXPECT_FALSE(m.pk.IsPKEventActive);
}

}  // namespace

namespace {

// The first request of a key is answered at once. Later ones within the second replace each other,
// and the one left is answered when the second ends.
TEST_F(PvPEvents, PanelRequestsAnswerOncePerSecondAndNeverDropTheLast) {
    Manager("rizador");
    Player& p = Online("Ayla", 1);
    std::vector<std::string> answers;
    // The text is captured by value because a delayed answer runs after `ask` has returned, when a
    // reference to its argument would be dead.
    auto ask = [&](const std::string& what) { AnswerOncePerSecond(p, "info", [&answers, what](Player&) { answers.push_back(what); }); };
    ask("first");
    ask("second");
    ask("third");
    // The key "ranking" has its own second, so it is not held back by the pending "info" requests.
    AnswerOncePerSecond(p, "ranking", [&](Player&) { answers.push_back("ranking"); });
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "ranking"}));
    Run(1.1);
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "ranking", "third"})) << "the latest, once, at the second's end";
    // Nothing is pending any more, so more time adds no answer and the next request goes through
    // at once.
    Run(2.0);
    EXPECT_EQ(answers.size(), 3u);
    ask("fourth");
    EXPECT_EQ(answers.back(), "fourth");
}

}  // namespace
