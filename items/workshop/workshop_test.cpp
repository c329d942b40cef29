// The workshop's server bodies over a small scene: the anvil with its NPC, the break tables,
// recipes and craft sets, element scrolls, the symbol market and the lock's web check.
#include <gtest/gtest.h>

#include <thread>

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/entity_test_fixture.h"
#include "entities/player_scripts.h"
#include "foundation/item_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "items/item_services.h"
#include "items/workshop/anvil.h"
#include "items/workshop/crafting.h"
#include "items/workshop/element_change.h"
#include "items/workshop/item_break.h"
#include "items/workshop/item_lock.h"
#include "items/workshop/symbol_market.h"
#include "items/workshop/workshop_common.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/test_server.h"
#include "platform/http/web_request.h"
#include "server/web_api/web_api.h"
#include "world/npcs/npc_behaviour.h"
#include "world/spawning/spawning.h"

namespace {

using Workshop::SlotAt;

// Calls the server bodies directly for one player and reads the results from the bag, the log rows
// and the trace of calls sent to the client.
class WorkshopTest : public EntityScene {
protected:
    // The stat table, the NPC list and the drop tables are placed before the player, because the
    // services look them up in the scene by tag or type on use.
    void SetUp() override {
        EntityScene::SetUp();
        ScriptableRecipe::ResetForTests();  // its ingredients point into the item registry just reset
        ItemServices::ResetForTests();
        // The highest level an upgrade may reach is one below this, so 9.
        ItemServices::Settings().MaxItemUpgradeLevel = 10;
        SceneObject& tables = SceneObject::Create("ItemManager");
        tables.SetTag("ItemManager");
        tables.AddComponent<ItemManager>().Load(R"({"items":[
            {"Num":"110110001","strName":"sword_warrior","Damage":100,"StrB":10,"FireDamage":20},
            {"Num":"110510001","strName":"axe_warrior","Damage":90,"StrB":8,"FireDamage":15}]})");
        SceneObject& list = SceneObject::Create("NpcList");
        auto& npcs = list.AddComponent<NpcList>();
        // The list entry links an id to the NPC's object name, and the call trace finds the NPC by
        // that same name. All three stand at the origin, so the player's distance is simply the x
        // of his position.
        for (auto [name, id] : {std::pair{"Anvil", "MagicAnvil"}, {"Crack", "CrackItem"}, {"Recycler", "Recycler"}}) {
            SceneObject& o = SceneObject::Create(name);
            o.AddComponent<NetworkIdentity>();
            o.AddComponent<FastSync>();
            o.AddComponent<OnlyOwnerSync>();
            o.AddComponent<NpcBehaviour>();
            o.transform().SetPosition({0, 0, 0});
            npcs.Npcs.push_back({name, id, name});
        }
        SceneObject& drops = SceneObject::Create("Drops");
        drops.SetTag("DropChancesManager");
        auto& dm = drops.AddComponent<DropChancesManager>();
        // The highest row used is 92, so 93 entries are needed.
        dm.types.resize(93);
        // In the rows for recycling, the level column carries the number of pieces: 3 on row 84
        // gives three dusts and 10 on row 85 ten shards.
        auto row = [](const char* item, float pr, int32_t arti) {
            ItemDropChance c;
            c.item = &ScriptableItem::GetItem(std::string(item));
            c.probability = pr;
            c.arti = arti;
            return c;
        };
        // One row with probability 1 per table accepts every roll, so the results do not depend on
        // the random numbers, apart from the special items of a cracked chest.
        dm.types[1].dropChances = {row("potion_health", 1.0f, 0)};
        dm.types[84].dropChances = {row("gorev_toz_mavi", 1.0f, 3)};
        dm.types[85].dropChances = {row("silah_shard", 1.0f, 10)};
        dm.types[88].dropChances = {row("taki_yuzuk_silver", 1.0f, 0)};
        dm.types[92].dropChances = {row("scroll_bus", 1.0f, 0)};
        p_ = &MakePlayer("Smith");
        // Within the reach of 10, so distance refuses nothing until a test moves the player.
        p_->transform().SetPosition({3, 0, 0});
        logRows_.clear();
        EntityHooks::Current().InsertLog = [this](const std::string& a, const std::string& b, const std::string& kind,
                                                  const std::string& id, const std::string& name, int64_t money) {
            logRows_.push_back(a + "|" + b + "|" + kind + "|" + id + "|" + name + "|" + std::to_string(money));
        };
    }

    // The identity is made from the slot, for example ID0AAAA for slot 0, so a log row shows which
    // piece it speaks of. An amount of 0 leaves a free slot.
    void Put(int32_t slot, const std::string& name, int32_t amount, int32_t arti = 0, uint8_t lock = 0) {
        Item item(ScriptableItem::GetItem(name));
        item.arti = arti;
        item.cantTradable = lock;
        item.IdentifyID = "ID" + std::to_string(slot) + "AAAA";
        p_->onlyOwnerSync->inventory.Set(static_cast<size_t>(slot), ItemSlot(item, amount));
    }
    // SlotAt gives nullptr outside 0..27 and is not checked here, so pass valid slots only. The
    // same holds for At, which can also read the item values left in an emptied slot.
    int32_t Amount(int32_t slot) const { return SlotAt(*p_, slot)->amount; }
    const Item& At(int32_t slot) const { return SlotAt(*p_, slot)->item; }
    // The text may be just the start of a call: "TargetUpgradeSonuc(" counts its answers whatever
    // they carry.
    int Said(const std::string& text) const { return CallTrace::Count(p_->entityName(), text); }
    void SetState(StateEnum s) { p_->fastSync->state = static_cast<int32_t>(s); }
    // Touches free slots only, so stacks laid before keep their place and amount.
    void Fill(const std::string& name) {
        for (int32_t i = 0; i < 28; ++i)
            if (Amount(i) <= 0) Put(i, name, 1);
    }
    WorkshopState& State() { return WorkshopState::Of(*p_); }

    Player* p_ = nullptr;
    std::vector<std::string> logRows_;
};

// ------------------------------------------------------------------ the anvil

TEST(AnvilChance, TheExamplesOfTheTables) {
    // The index is the present level: entry 2 is the chance of going from 2 to 3. A level past the
    // end of its table gives -1, as jewellery level 3 does with three entries.
    const std::vector<int32_t> t = {1000, 1000, 700, 700, 600, 300, 100, 50, 10, 0};
    const std::vector<int32_t> taki = {1000, 800, 600};
    struct Case {
        int32_t arti;
        bool jewellery, trina;
        int32_t bus, cls, chance;
    } cases[] = {
        {2, false, false, 0, 2, 700}, {2, false, false, 1, 0, 233}, {2, false, false, 2, 0, 175},
        {2, false, true, 0, 2, 1000},  // new level 3: certain
        {6, false, true, 0, 2, 120},   {2, false, false, 2, 1, 233}, {2, false, false, 2, 5, 700},
        {4, false, false, 1, 0, 200},  {4, false, true, 1, 0, 240}, {3, false, true, 0, 2, 1000},
        {3, false, true, 2, 0, 1000},  // certainty comes after the scroll scaling
        {4, false, false, 1, 1, 600},  {8, false, false, 2, 0, 2}, {1, true, true, 0, 1, 800},
        {3, true, false, 0, 1, -1},    {10, false, false, 0, 2, -1},
    };
    // With level 2 the base is 700. For class 0 the middle scroll (1) divides by 3, giving 233,
    // and the low scroll (2) by 4, giving 175. A trina adds a fifth, so 600 / 3 = 200 becomes 240,
    // and it makes new levels up to 4 certain. Fractions are dropped: 10 / 4 gives 2. Jewellery
    // ignores the trina, so its 800 stays.
    for (const Case& c : cases)
        EXPECT_EQ(Anvil::Chance(c.jewellery ? taki : t, c.arti, c.jewellery, c.trina, c.bus, c.cls), c.chance)
            << "arti " << c.arti << " bus " << c.bus << " class " << c.cls << " trina " << c.trina;
}

TEST_F(WorkshopTest, AnUpgradeTakesTheScrollRaisesTheLevelAndShowsTheEffect) {
    Put(0, "sword_warrior", 1, 0);
    Put(1, "scroll_bus", 3);
    // The arguments are the item's slot, whether to use a trina, and the kind of scroll: 0 for
    // scroll_bus, 1 for the middle one, 2 for the low one.
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    EXPECT_EQ(At(0).arti, 1);
    EXPECT_EQ(Amount(1), 2);
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 1)"), 1);
    // The effect is sent by the anvil's NPC, while the result goes out on the player.
    EXPECT_EQ(CallTrace::Count("Anvil", "TargetCastEndEffect(MagicAnvilSuccess)"), 1);
    EXPECT_EQ(State().normalOrans.size(), 10u) << "the defaults joined the empty table";
}

TEST_F(WorkshopTest, AFailedUpgradeBurnsTheItemAndWritesTheRow) {
    Put(0, "sword_warrior", 1, 5);
    Put(1, "scroll_bus", 1);
    // Ten entries count as a configured table, so no defaults are added. With a chance of 0 the
    // fixed seed below then gives a roll that fails.
    State().normalOrans = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // configured: only a roll of 0 passes
    Random::Seed(7);
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    EXPECT_EQ(Amount(0), 0);
    EXPECT_EQ(At(0).name(), "sword_warrior") << "the values stay in the emptied slot";
    EXPECT_EQ(Amount(1), 0);
    ASSERT_EQ(logRows_.size(), 1u);
    // The last field is the level that was tried, 5 + 1, not the level the item had. The client's
    // answer carries the same 6.
    EXPECT_EQ(logRows_[0], "Smith|Anvil|yakti|sword_warrior|ID0AAAA|6");
    EXPECT_EQ(Said("TargetUpgradeSonuc(false, 6)"), 1);
    EXPECT_EQ(CallTrace::Count("Anvil", "TargetCastEndEffect(MagicAnvilFailed)"), 1);
}

// Every chance in the table is 0, so reaching level 3 proves that the trina, not a lucky roll,
// decided it.
TEST_F(WorkshopTest, TheTrinaIsTakenAndLoggedAndMakesLowLevelsCertain) {
    Put(0, "axe_warrior", 1, 2);
    Put(1, "scroll_bus_low", 1);
    Put(2, "kc_trina", 2);
    State().normalOrans = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Anvil::CmdArtiBas(*p_, 0, true, 2);
    EXPECT_EQ(At(0).arti, 3);
    EXPECT_EQ(Amount(2), 1);
    ASSERT_FALSE(logRows_.empty());
    EXPECT_EQ(logRows_[0], "Smith|Anvil|trina|.|.|3");
    // Asked for but not held: nothing is taken.
    Put(2, "potion_health", 1);
    Put(1, "scroll_bus", 1);
    Anvil::CmdArtiBas(*p_, 0, true, 0);
    EXPECT_EQ(At(0).arti, 3);
    EXPECT_EQ(Amount(1), 1);
}

// Each refusal is tried with the other conditions met as far as possible, and the scroll count at
// the end shows that none of them cost anything.
TEST_F(WorkshopTest, UpgradeRefusalsTakeNothing) {
    Put(1, "scroll_bus", 5);
    Put(0, "sword_warrior", 1, 0, 2);
    Anvil::CmdArtiBas(*p_, 0, false, 0);  // locked
    EXPECT_EQ(Said("TargetShowPopupMessage(cannot_upgrade_this_item)"), 1);
    // A refusal is answered too, with level 999, because the client's panel waits for an answer.
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 999)"), 1);
    Put(0, "sword_warrior", 1, 0, 1);  // bound for another reason: upgradable
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    EXPECT_EQ(At(0).arti, 1);
    Put(0, "sword_warrior", 1, 9);
    Anvil::CmdArtiBas(*p_, 0, false, 0);  // level 10 is past the maximum 10 - 1
    EXPECT_EQ(At(0).arti, 9);
    // From 8 the next level is 9, which is allowed, so the refusals that follow come from their
    // own causes and not from the maximum.
    Put(0, "sword_warrior", 1, 8);
    // An index from the client can be any number; these must be turned away before the bag is
    // read.
    for (int32_t bad : {-1, 28, 1000000}) Anvil::CmdArtiBas(*p_, bad, false, 0);
    Anvil::CmdArtiBas(*p_, 0, false, 3);  // no such scroll kind
    Anvil::CmdArtiBas(*p_, 0, false, 1);  // no middle scroll held
    SetState(StateEnum::PAZAR);
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    // Back to a permitted state, so the next refusal is due to the distance alone.
    SetState(StateEnum::IDLE);
    p_->transform().SetPosition({10.5f, 0, 0});
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    EXPECT_EQ(Said("TargetShowPopupMessage(too_far)"), 1);
    // The player still stands at 10.5, out of reach, yet is told to log in again, so this flag is
    // answered even where the distance would refuse.
    p_->scripts->CantUpgrade = true;
    Anvil::CmdArtiBas(*p_, 0, false, 0);
    EXPECT_EQ(Said("TargetShowPopupMessage(relog_for_this_action)"), 1);
    EXPECT_EQ(Amount(1), 4) << "only the bound item's upgrade took a scroll";
    EXPECT_EQ(At(0).arti, 8);
}

// Jewellery needs three unlocked copies of the same level. The command names slot 5, but copies
// are taken in ascending order: slot 2 is raised, 3 and 5 are used up, and 6 is left over.
TEST_F(WorkshopTest, JewelleryUpgradesTheLowestUnlockedCopyAndUsesTwoMore) {
    Put(0, "taki_yuzuk_silver", 1, 1, 2);  // locked: never used
    Put(2, "taki_yuzuk_silver", 1, 1);
    Put(3, "taki_yuzuk_silver", 1, 1);
    Put(5, "taki_yuzuk_silver", 1, 1);
    Put(6, "taki_yuzuk_silver", 1, 1);
    Put(7, "scroll_bus", 1);
    Put(8, "scroll_jus", 1);
    Put(9, "kc_trina", 1);
    // Entry 1 is 1000, so going from level 1 to 2 is certain and needs no seed.
    State().normalOransTaki = {1000, 1000, 600};
    Anvil::CmdArtiBas(*p_, 5, true, 0);
    EXPECT_EQ(Amount(0), 1);
    EXPECT_EQ(At(2).arti, 2) << "the lowest unlocked copy";
    EXPECT_EQ(Amount(3), 0);
    EXPECT_EQ(Amount(5), 0);
    EXPECT_EQ(Amount(6), 1);
    EXPECT_EQ(Amount(9), 1) << "a jewellery upgrade takes no trina";
    // One upgrade takes both kinds of scroll.
    EXPECT_EQ(Amount(7) + Amount(8), 0);
    // Two unlocked copies left with the locked one: fewer than three.
    Put(7, "scroll_bus", 1);
    Put(8, "scroll_jus", 1);
    // Makes a second copy at level 2 beside the raised one in slot 2. The copy in slot 6 is still
    // level 1 and does not count, so there are two where three are needed.
    Put(3, "taki_yuzuk_silver", 1, 2);
    Anvil::CmdArtiBas(*p_, 2, false, 0);
    EXPECT_EQ(Said("TargetShowPopupMessage(must_have_same_3_accesorry)"), 1);
}

// An accepted stat scroll is used up and answered with (true, 1) whether or not it had an effect;
// a refused request keeps everything and answers with 999.
TEST_F(WorkshopTest, StatScrollsAreTakenEvenWhenTheyChangeNothing) {
    Put(0, "sword_warrior", 1, 0);
    Put(1, "scroll_stat_str", 2);
    Put(2, "scroll_stat_clear", 1);
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_str");
    EXPECT_EQ(At(0).bonus, 1);
    EXPECT_EQ(Amount(1), 1);
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 1)"), 1);
    Put(3, "scroll_stat_dex", 1);
    // The strength bonus is already on the sword. It is not replaced, but the scroll is gone and
    // the answer is the same as for a success.
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_dex");  // a second bonus: taken, changes nothing
    EXPECT_EQ(At(0).bonus, 1);
    EXPECT_EQ(Amount(3), 0);
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 1)"), 2);
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_clear");
    EXPECT_EQ(At(0).bonus, 0);
    EXPECT_EQ(Amount(2), 0);
    Put(2, "scroll_stat_clear", 1);
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_clear");  // nothing to clear: taken
    EXPECT_EQ(Amount(2), 0);
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 1)"), 4);
    Put(2, "potion_health", 3);
    Anvil::CmdBonusBas(*p_, 0, "potion_health");  // no stat scroll: refused, not taken
    EXPECT_EQ(Amount(2), 3);
    Put(0, "sword_warrior", 1, 0, 2);
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_str");  // locked
    SetState(StateEnum::TRADING);
    Put(0, "sword_warrior", 1, 0);
    Anvil::CmdBonusBas(*p_, 0, "scroll_stat_str");
    Anvil::CmdBonusBas(*p_, 5, "scroll_stat_str");  // empty slot
    EXPECT_EQ(At(0).bonus, 0);
    // The stack of 2 lost one piece to the first call; the refused calls since then left the
    // other.
    EXPECT_EQ(Amount(1), 1);
    // One for each refused call: the potion, the locked sword, the one while trading, and the last
    // one.
    EXPECT_EQ(Said("TargetUpgradeSonuc(true, 999)"), 4);
}

// The price is three unlocked copies, one scroll and the fee of 30000000, which is exactly the
// gold held here. A locked copy neither counts toward the three nor is used up.
TEST_F(WorkshopTest, CurseRemovalNeverUsesALockedCopy) {
    p_->onlyOwnerSync->gold = 30000000;
    Put(0, "old_taki_yuzuk_silver", 1, 0);
    Put(1, "old_taki_yuzuk_silver", 1, 0, 2);
    Put(2, "old_taki_yuzuk_silver", 1, 0);
    Put(3, "scroll_cursedRemoval", 1);
    Anvil::CmdCursedToNormalTaki(*p_, 0);
    EXPECT_EQ(Said("TargetShowPopupMessage(must_have_same_3_accesorry)"), 1);
    EXPECT_EQ(Amount(1) + Amount(0) + Amount(2), 3);
    Put(4, "old_taki_yuzuk_silver", 1, 0);
    Random::Seed(1);
    Anvil::CmdCursedToNormalTaki(*p_, 0);
    EXPECT_EQ(Amount(1), 1) << "the locked copy stays";
    // Holds for either outcome of the roll. On success one slot holds the new ring, so both sides
    // are 1; on failure copies and scroll are gone and both sides are 0.
    EXPECT_EQ(Amount(0) + Amount(2) + Amount(4) + Amount(3), p_->InventoryCountWithName("taki_yuzuk_silver"));
    // The fee is kept on a failure too, so this needs no look at the outcome.
    EXPECT_EQ(p_->onlyOwnerSync->gold.Get(), 0);
    // One answer for the refusal and one for the roll.
    EXPECT_EQ(Said("TargetUpgradeSonuc("), 2);
}

// Both players need the tag, a chat and a connection to be reached by a notice to the map. The one
// who upgraded receives it as well.
TEST_F(WorkshopTest, UpgradesFromTheSeventhLevelAreAnnouncedToTheWholeMap) {
    Player& other = MakePlayer("Onlooker");
    for (Player* p : {p_, &other}) {
        p->sceneObject().SetTag("Player");
        p->sceneObject().AddComponent<Chat>();
        Connect(*p);
    }
    Put(0, "sword_warrior", 1, 5);
    Put(1, "scroll_bus", 2);
    // All levels certain, so the two upgrades run from 5 to 6 and on to 7 without a seed.
    State().normalOrans = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    Anvil::CmdArtiBas(*p_, 0, false, 0);  // to 6: not announced
    EXPECT_EQ(CallTrace::Count("Onlooker", "TargetMsgUpgrade"), 0);
    Anvil::CmdArtiBas(*p_, 0, false, 0);  // to 7
    EXPECT_EQ(CallTrace::Count("Onlooker", "TargetMsgUpgradeSuccess(Smith,sword_warrior,7)"), 1);
    EXPECT_EQ(CallTrace::Count("Smith", "TargetMsgUpgradeSuccess(Smith,sword_warrior,7)"), 1);
    // A unique result of a break is announced too.
    Put(2, "sword_unique_cz", 1);
    ItemBreak::CmditemKirdir(*p_, 2, 1);  // recycles into shards: no notice
    EXPECT_EQ(CallTrace::Count("Onlooker", "TargetMsgUniqueItemEarn"), 0);
    Put(3, "crackable_chest", 1);
    auto& drops = *Scene::FindWithTag("DropChancesManager")->GetComponent<DropChancesManager>();
    // Makes the chest's one reward a unique item, which is what triggers the notice.
    drops.types[92].dropChances[0].item = &ScriptableItem::GetItem(std::string("sword_unique_cz"));
    ItemBreak::CmditemKirdir(*p_, 3, 0);
    // Cracking may swap the reward for one of two special items. Then no unique was earned and no
    // notice is due: 1 - 1 = 0; otherwise 1 - 0 = 1.
    const int special = p_->InventoryCountWithName("gorev_hancer") + p_->InventoryCountWithName("gorev_zehirliOk");
    EXPECT_EQ(CallTrace::Count("Onlooker", "TargetMsgUniqueItemEarn(Smith,sword_unique_cz)"), 1 - special);
}

// ------------------------------------------------------------------ breaking

TEST(ItemBreakRows, StoredOrderAndTheSpecialItem) {
    // The probabilities are limits, not shares that add up. The first row in stored order whose
    // value is at least the roll wins, and a roll above them all, such as 0.95, gives no row.
    ItemTypes t;
    auto add = [&](const char* n, float pr) {
        ItemDropChance c;
        c.item = &ScriptableItem::GetItem(std::string(n));
        c.probability = pr;
        t.dropChances.push_back(c);
    };
    add("potion_health", 0.5f);
    add("potion_mana", 0.9f);
    add("scroll_bus", 0.6f);  // never reached: the row before it takes every roll up to 0.9
    EXPECT_EQ(ItemBreak::ChooseRow(t, 0.3f)->item->name, "potion_health");
    EXPECT_EQ(ItemBreak::ChooseRow(t, 0.55f)->item->name, "potion_mana");
    EXPECT_EQ(ItemBreak::ChooseRow(t, 0.5f)->item->name, "potion_health") << "at least r";
    EXPECT_EQ(ItemBreak::ChooseRow(t, 0.95f), nullptr);
    // The second roll splits into thirds: 0.67 and up gives the one special item, 0.34 to 0.66 the
    // other, and up to 0.33 the original reward stays.
    for (auto [r2, want] : {std::pair{0.9f, "gorev_hancer"}, {0.67f, "gorev_hancer"}, {0.66f, "gorev_zehirliOk"},
                            {0.34f, "gorev_zehirliOk"}, {0.33f, "kc_trina"}, {0.0f, "kc_trina"}})
        EXPECT_EQ(ItemBreak::SpecialResult("kc_trina", r2), want) << r2;
}

// The last argument chooses the kind of break: 0 cracks a chest, 1 recycles. A lock stops
// recycling but not cracking.
TEST_F(WorkshopTest, RecyclingGivesTheRowsPiecesAndCrackingAlwaysOne) {
    Put(0, "silah_mattock", 1);  // class 0
    ItemBreak::CmditemKirdir(*p_, 0, 1);
    EXPECT_EQ(p_->InventoryCountWithName("silah_mattock"), 0);
    EXPECT_EQ(p_->InventoryCountWithName("gorev_toz_mavi"), 3);
    EXPECT_EQ(Said("TargetKirildiItem(gorev_toz_mavi)"), 1);
    Put(1, "sword_unique_cz", 1);
    ItemBreak::CmditemKirdir(*p_, 1, 1);
    EXPECT_EQ(p_->InventoryCountWithName("silah_shard"), 10);
    // Cracking a locked chest is allowed; the result is free.
    Put(2, "crackable_chest", 1, 0, 2);
    ItemBreak::CmditemKirdir(*p_, 2, 0);
    // Counts the table's reward and both special items, as any of the three may come out;
    // whichever it is, there is one piece.
    const int32_t got = p_->InventoryCountWithName("scroll_bus") + p_->InventoryCountWithName("gorev_hancer") +
                        p_->InventoryCountWithName("gorev_zehirliOk");
    EXPECT_EQ(got, 1);
    // Refusals: a locked item at the recycler, a class the recycler refuses, too far, a full bag.
    Put(0, "silah_mattock", 1, 0, 2);
    ItemBreak::CmditemKirdir(*p_, 0, 1);
    EXPECT_EQ(Said("TargetShowPopupMessage(non_tradable_items_can_not_recycle)"), 1);
    Put(0, "sword_warrior", 1);
    ItemBreak::CmditemKirdir(*p_, 0, 1);
    EXPECT_EQ(Said("TargetShowPopupMessage(can_not)"), 1);
    Put(0, "silah_mattock", 1);
    p_->transform().SetPosition({10, 0, 0});  // exactly the reach
    // All 28 slots are taken, the mattock's included. The request is refused although breaking it
    // would free its own slot.
    Fill("sword_warrior");
    ItemBreak::CmditemKirdir(*p_, 0, 1);
    EXPECT_EQ(Said("TargetShowPopupMessage(inventory_full)"), 1);
    // Just past the reach. The bag is still full, but the player now hears about the distance.
    p_->transform().SetPosition({10.01f, 0, 0});
    ItemBreak::CmditemKirdir(*p_, 0, 1);
    EXPECT_EQ(Said("TargetShowPopupMessage(too_far)"), 1);
    EXPECT_EQ(Amount(0), 1);
}

// Kind 2 turns cursed jewellery into the normal one for 3 blue and 10 black dusts, the fee, the
// chosen copy and two others. The chosen slot 5 goes whatever its position, and the others are the
// lowest ones, 1 and 3.
TEST_F(WorkshopTest, ACursedConversionPaysDustsGoldAndTwoMoreCopies) {
    p_->onlyOwnerSync->gold = 30000000;
    Put(3, "old_taki_yuzuk_silver", 1, 0);
    Put(1, "old_taki_yuzuk_silver", 1, 2);  // any level counts
    Put(5, "old_taki_yuzuk_silver", 1, 0);
    Put(6, "old_taki_yuzuk_silver", 1, 0);
    Put(8, "gorev_toz_mavi", 3);
    Put(9, "gorev_toz_siyah", 9);
    ItemBreak::CmditemKirdir(*p_, 5, 2);
    // 9 black dusts where 10 are needed: one short is enough to refuse.
    EXPECT_EQ(Said("TargetShowPopupMessage(dont_have_enought_stuff)"), 1);
    Put(9, "gorev_toz_siyah", 10);
    ItemBreak::CmditemKirdir(*p_, 5, 2);
    EXPECT_EQ(Amount(5), 0);
    EXPECT_EQ(Amount(1) + Amount(3), 0) << "the two lowest other copies";
    EXPECT_EQ(Amount(6), 1);
    EXPECT_EQ(p_->InventoryCountWithName("gorev_toz_mavi") + p_->InventoryCountWithName("gorev_toz_siyah"), 0);
    EXPECT_EQ(p_->onlyOwnerSync->gold.Get(), 0);
    EXPECT_EQ(p_->InventoryCountWithName("taki_yuzuk_silver"), 1);
}

// ------------------------------------------------------------------ crafting

TEST_F(WorkshopTest, RecipesMatchAsAMultiset) {
    auto defs = [](std::initializer_list<const char*> names) {
        std::vector<const ScriptableItem*> v;
        for (const char* n : names) v.push_back(&ScriptableItem::GetItem(std::string(n)));
        return v;
    };
    struct Case {
        std::vector<const ScriptableItem*> items;
        const char* recipe;
    } cases[] = {
        {defs({"potion_health", "potion_mana", "potion_health"}), "recipe_potion_health_big"},
        {defs({"potion_mana", "potion_health", "potion_health"}), "recipe_potion_health_big"},
        {defs({"potion_health", "potion_mana"}), nullptr},
        {defs({"potion_health", "potion_mana", "potion_health", "potion_mana"}), nullptr},
        {defs({"scroll_upgrade", "gorev_wolf_pelt", "gorev_wolf_pelt", "gorev_wolf_pelt"}), "recipe_scroll_bus"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        const ScriptableRecipe* r = Crafting::FindRecipe(c.items);
        // A missing recipe becomes the word none on both sides, so nullptr is never read as a
        // name.
        EXPECT_EQ(r ? r->name : std::string("none"), c.recipe ? std::string(c.recipe) : std::string("none"));
    }
}

TEST_F(WorkshopTest, TheRecipeCraftTakesOnePieceOfEachSlotAfterTheResultFits) {
    Put(0, "potion_health", 5);
    Put(1, "potion_mana", 1);
    Put(2, "potion_health", 1);
    // Slot 0 holds five potions, yet naming it twice is refused: each laid slot gives one piece.
    Crafting::CmdCraft(*p_, {0, 0, 1});  // one slot twice
    EXPECT_EQ(Amount(0), 5);
    // Slot 40 is outside the bag and spoils the whole request, though the first two slots are
    // good.
    Crafting::CmdCraft(*p_, {0, 1, 40});
    Crafting::CmdCraft(*p_, {2, 1, 0});
    EXPECT_EQ(Amount(0), 4);
    EXPECT_EQ(Amount(1), 0);
    EXPECT_EQ(Amount(2), 0);
    EXPECT_EQ(p_->InventoryCountWithName("potion_health_big"), 1);
    // The result lies in slot 3 because slots 0 to 2 were still filled when it was added; the
    // ingredients are taken afterwards.
    EXPECT_TRUE(At(3).IdentifyID.empty()) << "a recipe's result has no identity";
    Put(1, "potion_mana", 1);
    Put(2, "potion_health", 1);
    Fill("sword_warrior");
    Put(3, "sword_warrior", 1);  // the crafted stack goes: no room at all
    Crafting::CmdCraft(*p_, {0, 1, 2});
    // Slots 1 and 2 hold single pieces the craft would have freed, but room is tested before they
    // are taken.
    EXPECT_EQ(Amount(1), 1) << "a full bag refuses without taking";
}

// Runs one set through a refusal, the spacing and a success, then a reward without room and a name
// that is gone. Gold and bag are compared after the refusals to show that nothing was paid.
TEST_F(WorkshopTest, CraftSetsTestEverythingAndTakeNothingOnARefusal) {
    CraftSet set;
    set.RewardItem = {"kc_trina", 2, 0, 0, 1};
    // The numbers are amount, level, days and whether it can be traded. For equipment the amount
    // of 3 is not counted: one piece at level 2 meets the row.
    set.GatherItems = {{"gorev_wolf_pelt", 5, 0, 0, 1}, {"sword_warrior", 3, 2, 0, 1}};
    set.CraftFee = 1000;
    ItemServices::Settings().CraftSets["craft_trina"] = set;
    p_->onlyOwnerSync->gold = 1000;
    Put(0, "gorev_wolf_pelt", 5);
    Put(1, "sword_warrior", 1, 2);
    // Slot 1 alone would meet the row, but a bound copy at the same level makes the request fail.
    Put(2, "sword_warrior", 1, 2, 1);  // bound copy
    Put(3, "sword_warrior", 1, 1);
    Crafting::CmdCraftSet(*p_, "craft_trina");
    EXPECT_EQ(Said("TargetShowPopupMessage(non_tradable_items_cannot_craft)"), 1);
    EXPECT_EQ(Said("TargetShowPopupMessage(dont_have_enough_indregends)"), 1);
    // Four seconds after the refused request the wait of 5 s still runs. The further 1.1 s make
    // 5.1 s, and the craft passes, so the request turned away in between did not start the wait
    // anew.
    FrameLoop::Step(4.0);
    Crafting::CmdCraftSet(*p_, "craft_trina");
    EXPECT_EQ(Said("TargetShowPopupMessage(please_wait)"), 1) << "the refused request armed the spacing";
    FrameLoop::Step(1.1);
    Put(2, "potion_health", 1);
    Crafting::CmdCraftSet(*p_, "craft_trina");
    EXPECT_EQ(Said("TargetShowPopupMessage(craft_success)"), 1);
    EXPECT_EQ(p_->onlyOwnerSync->gold.Get(), 0);
    EXPECT_EQ(p_->InventoryCountWithName("gorev_wolf_pelt"), 0);
    EXPECT_EQ(Amount(1), 0) << "one equipment piece at the row's level";
    // This sword is level 1, not 2, so it was neither counted nor taken.
    EXPECT_EQ(Amount(3), 1);
    EXPECT_EQ(p_->InventoryCountWithName("kc_trina"), 2);
    ASSERT_FALSE(logRows_.empty());
    // The second field is empty because no NPC takes part in this craft.
    EXPECT_EQ(logRows_.back().substr(0, 13), "Smith||CRAFT|");
    // A reward that does not fit takes neither fee nor ingredients.
    set.RewardItem = {"sword_unique_cz", 1, 3, 0, 1};
    set.GatherItems = {{"gorev_wolf_pelt", 1, 0, 0, 1}};
    set.CraftFee = 10;
    ItemServices::Settings().CraftSets["full"] = set;
    p_->onlyOwnerSync->gold = 10;
    // Two pelts where one is needed: paying would leave one in the slot, so the ingredients free
    // no room and the sword cannot fit.
    Put(0, "gorev_wolf_pelt", 2);
    Fill("potion_health");
    FrameLoop::Step(5.1);
    Crafting::CmdCraftSet(*p_, "full");
    EXPECT_EQ(Said("TargetShowPopupMessage(dont_have_space_inventory)"), 1);
    EXPECT_EQ(Amount(0), 2);
    EXPECT_EQ(p_->onlyOwnerSync->gold.Get(), 10);
    // The table replaced under a request: a vanished name changes nothing.
    ItemServices::Settings().CraftSets.clear();
    FrameLoop::Step(5.1);
    Crafting::CmdCraftSet(*p_, "full");
    EXPECT_EQ(Amount(0), 2);
}

// ------------------------------------------------------------------ elements

TEST(ElementChangeCases, TheRulesOfTheScrolls) {
    // The definitions differ by one flag each, so a case shows the effect of that flag: two
    // elements, replacing without removal, or poison allowed.
    EquipmentItem single, dbl, free, poisonable;
    for (EquipmentItem* d : {&single, &dbl, &free, &poisonable}) d->CanChangeElement = true;
    dbl.HaveDoubleElement = true;
    free.CanChangeElementWithoutDeleteElement = true;
    poisonable.CanPoisonElement = true;
    const Item remove(ScriptableItem::GetItem(std::string("scroll_element_remove")));
    const Item fire(ScriptableItem::GetItem(std::string("scroll_element_fire")));
    const Item ice(ScriptableItem::GetItem(std::string("scroll_element_ice")));
    const Item poison(ScriptableItem::GetItem(std::string("scroll_element_poison")));
    // Effects are 1 fire, 2 ice, 4 poison and 5 for none; 0 counts as still having the stock
    // element, so an item with 0 needs the removal first. A double item fills its first free
    // place: ice on 5/3 gives 2/3, ice on 1/5 gives 1/2. A removal clears both places to 5.
    struct Case {
        const EquipmentItem* def;
        const Item* scroll;
        uint8_t e1, e2;
        const char* key;
        uint8_t want1, want2;
    } cases[] = {
        {&dbl, &remove, 2, 0, "weapon_element_removed_succesfully", 5, 5},
        {&dbl, &ice, 5, 3, "weapon_element_added_succesfully", 2, 3},
        {&dbl, &fire, 1, 5, "this_item_already_have_same_bonus", 1, 5},
        {&dbl, &ice, 1, 5, "weapon_element_added_succesfully", 1, 2},
        {&single, &ice, 0, 0, "remove_element_before_adding_new", 0, 0},
        {&free, &ice, 3, 0, "weapon_element_added_succesfully", 2, 0},
        {&free, &remove, 3, 0, "this_weapon_already_available_adding_elemental_bonus", 3, 0},
        {&single, &remove, 5, 0, "this_weapon_already_available_adding_elemental_bonus", 5, 0},
        {&single, &poison, 5, 0, "you_cannot_add_this_element_this_weapon", 5, 0},
        {&poisonable, &poison, 5, 0, "weapon_element_added_succesfully", 4, 0},
    };
    for (const Case& c : cases) {
        Item item(ScriptableItem::GetItem(std::string("sword_warrior")));
        item.effect1 = c.e1;
        item.effect2 = c.e2;
        ElementChange::Outcome o = ElementChange::Apply(item, *c.def, *c.scroll, 20);
        EXPECT_STREQ(o.key, c.key) << int(c.e1) << "/" << int(c.e2) << " " << c.scroll->name();
        // When the outcome says nothing changed, the item must still hold the effects it came
        // with.
        EXPECT_EQ(item.effect1, o.changed ? c.want1 : c.e1);
        EXPECT_EQ(item.effect2, o.changed ? c.want2 : c.e2);
    }
    // No flag is set, so this definition does not allow a change of element at all.
    EquipmentItem fixed;
    Item item(ScriptableItem::GetItem(std::string("sword_warrior")));
    EXPECT_STREQ(ElementChange::Apply(item, fixed, fire, 20).key, "cannot_change_this_items_element");
    // An item freed of its element would accept fire, but a stock damage of 0 leaves nothing to
    // convert.
    item.effect1 = 5;
    EXPECT_STREQ(ElementChange::Apply(item, single, fire, 0).key, "cannot_change_this_items_element") << "no stock damage";
}

TEST_F(WorkshopTest, TheElementCommandTakesTheScrollByName) {
    Put(0, "sword_warrior", 1, 3);
    SlotAt(*p_, 0);
    ItemSlot s = *SlotAt(*p_, 0);
    // The slot can be read but not changed in place, so a copy is edited and set back. 5 means the
    // element was removed before, which lets the fire scroll work.
    s.item.effect1 = 5;
    p_->onlyOwnerSync->inventory.Set(0, s);
    Put(2, "scroll_element_fire", 1);
    Put(4, "scroll_element_fire", 2);
    // The chosen scroll in slot 4 decides the kind; the piece is then taken from the first slot
    // holding that name, here slot 2.
    ElementChange::CmdChangeElementOfItem(*p_, 0, 4);
    EXPECT_EQ(At(0).effect1, 1);
    EXPECT_EQ(At(0).arti, 3);
    EXPECT_EQ(Amount(2), 0) << "the first slot by name, not the chosen one";
    EXPECT_EQ(Said("TargetShowPopupMessage(weapon_element_added_succesfully)"), 1);
    // A negative item slot, a scroll slot past the bag, an empty item slot, and item and scroll
    // swapped. None may use up a scroll.
    for (auto [a, b] : {std::pair{-1, 4}, {0, 99}, {7, 4}, {4, 0}}) ElementChange::CmdChangeElementOfItem(*p_, a, b);
    EXPECT_EQ(Amount(4), 2);
}

// ------------------------------------------------------------------ the symbol market and the summon

TEST_F(WorkshopTest, SymbolOffersArePaidOnlyWhenTheRealRewardFits) {
    // An offer is name, amount, level, days, whether it can be traded, and price. OfferLine sends
    // it in another order: name, price, amount, days, level.
    auto& offers = ItemServices::Settings().SymbolMarketItems;
    offers["1"] = {"scroll_bus", 110, 0, 0, 1, 3};
    offers["2"] = {"sword_warrior", 1, 2, 7, 0, 10};
    offers["3"] = {"kc_trina", 1, 0, 0, 1, 0};
    EXPECT_EQ(SymbolMarket::OfferLine("2", offers["2"]), "sword_warrior,10,1,7,2");
    Put(0, "gorev_AverdGahSymbol", 12);
    SymbolMarket::CmdBuyAverdGahSymbolMarket(*p_, "2");
    // 12 symbols less the price of 10.
    EXPECT_EQ(p_->InventoryCountWithName("gorev_AverdGahSymbol"), 2);
    const int32_t sword = p_->GetInventoryIndexByName("sword_warrior");
    ASSERT_GE(sword, 0);
    EXPECT_EQ(At(sword).arti, 2);
    // The offer is marked as not tradable, which becomes a binding of 1 on the item, not the
    // player's lock of 2.
    EXPECT_EQ(At(sword).cantTradable, 1);
    EXPECT_EQ(At(sword).lastTime.size(), 16u);
    EXPECT_EQ(Said("TargetShowPopupMessage(succesfully)"), 1);
    SymbolMarket::CmdBuyAverdGahSymbolMarket(*p_, "2");
    EXPECT_EQ(Said("TargetShowPopupMessage(dont_have_enough_item gorev_AverdGahSymbol)"), 1);
    // 110 scrolls need three stacks: the slot the payment frees and one more are not enough.
    Put(0, "gorev_AverdGahSymbol", 3);
    Fill("potion_health");
    Put(27, "gorev_wolf_pelt", 0);
    SymbolMarket::CmdBuyAverdGahSymbolMarket(*p_, "1");
    EXPECT_EQ(Said("TargetShowPopupMessage(you_dont_have_enough_space)"), 1);
    EXPECT_EQ(p_->InventoryCountWithName("gorev_AverdGahSymbol"), 3);
    SymbolMarket::CmdBuyAverdGahSymbolMarket(*p_, "3");  // price 0: always affordable
    EXPECT_EQ(p_->InventoryCountWithName("kc_trina"), 1);
    SymbolMarket::CmdBuyAverdGahSymbolMarket(*p_, "9");  // a vanished id
    // Four popups: two purchases, too few symbols and no room. The vanished id is passed over
    // without a word.
    EXPECT_EQ(CallTrace::Count(p_->entityName(), "TargetShowPopupMessage("), 4);
}

TEST_F(WorkshopTest, TheSummonItemWorksOnlyOnCz) {
    Put(0, "gorev_monsterSummon_1", 2);
    SymbolMarket::CmdMonsterSummonItemUsed(*p_, "gorev_monsterSummon_1");
    EXPECT_EQ(Said("TargetShowPopupMessage(only_in_averd_gah)"), 1);
    EXPECT_EQ(Amount(0), 2);
    // Not a summon item; the name comes from the client and must not be used up as one.
    SymbolMarket::CmdMonsterSummonItemUsed(*p_, "potion_health");
    // The scene's name is global, so the test sets it back at the end for those that follow. The
    // summon also needs its system in the scene, which is added next.
    NetSide::sceneName = "cz";
    SceneObject::Create("Summoner").AddComponent<MonsterSummonSystem>();
    SymbolMarket::CmdMonsterSummonItemUsed(*p_, "gorev_monsterSummon_1");
    EXPECT_EQ(Amount(0), 1);
    ASSERT_FALSE(logRows_.empty());
    EXPECT_EQ(logRows_.back(), "Smith||SUMMON|gorev_monsterSummon_1|gorev_monsterSummon_1|0");
    NetSide::sceneName = "rizador";
}

// ------------------------------------------------------------------ the lock

TEST(ItemLockRules, SwitchAndConfirmation) {
    Item sword(ScriptableItem::GetItem(std::string("sword_warrior")));
    Item symbol(ScriptableItem::GetItem(std::string("gorev_AverdGahSymbol")));  // not tradable
    for (auto [v, want] : {std::pair{0, 2}, {2, 0}, {1, 1}, {3, 3}}) {
        sword.cantTradable = static_cast<uint8_t>(v);
        EXPECT_EQ(ItemLock::Switched(sword), want);
    }
    EXPECT_EQ(ItemLock::Switched(symbol), 0);
    // The reply must be the word yes alone. A UTF-8 byte order mark before it and a line break
    // after it are ignored, but further words are not, so a page that merely contains yes confirms
    // nothing.
    for (auto [reply, ok] : {std::pair{"yes", true}, {"\xEF\xBB\xBFyes\n", true}, {"yes please", false}, {"no", false},
                             {"", false}, {"oh yes", false}})
        EXPECT_EQ(ItemLock::Confirmed(reply), ok) << reply;
}

// Adds a local web server that accepts one name and pass code, so the lock's check runs over a
// real request.
class LockTest : public WorkshopTest {
protected:
    void SetUp() override {
        // Comes first because it creates the player whose account is set below.
        WorkshopTest::SetUp();
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        ServerWebApi::Current() = ServerWebApi::Settings{};
        ServerWebApi::Current().host = web_.Host();
        ServerWebApi::Current().caFile = web_.CaFile();
        p_->account = "smith";
        web_.On("POST", "/lockItemPasscode.php", [](const testhttp::RecordedRequest& r) {
            const bool right = r.Field("username") == "smith" && r.Field("passcode") == "123456";
            return testhttp::CannedReply{200, right ? "yes" : "no"};
        });
    }
    void TearDown() override {
        // Web requests are dropped before the scene goes down, so no late answer can reach a
        // player that no longer exists.
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        WorkshopTest::TearDown();
    }
    // Delivers answers by polling until the check is no longer pending. 20000 rounds of half a
    // millisecond give it at least 10 s, after which the test fails instead of hanging.
    void Settle() {
        for (int i = 0; i < 20000 && State().lockPending; ++i) {
            WebRequests::Instance().Poll();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ASSERT_FALSE(State().lockPending);
    }
    testhttp::TestHttpServer web_;
};

TEST_F(LockTest, TheRightCodeSwitchesTheSameItemOnly) {
    Put(0, "sword_warrior", 1);
    ItemLock::CmdLockItem(*p_, 0, "123456");
    EXPECT_EQ(At(0).cantTradable, 0) << "nothing before the answer; the frame does not wait";
    Settle();
    EXPECT_EQ(At(0).cantTradable, 2);
    EXPECT_EQ(Said("TargetLockItemResponse()"), 1);
    // The same command on a locked item takes the lock off: 2 goes back to 0.
    ItemLock::CmdLockItem(*p_, 0, "123456");
    Settle();
    EXPECT_EQ(At(0).cantTradable, 0);
    ItemLock::CmdLockItem(*p_, 0, "654321");
    Settle();
    EXPECT_EQ(At(0).cantTradable, 0);
    // The item moves while the check is out: the answer changes nothing.
    ItemLock::CmdLockItem(*p_, 0, "123456");
    ItemSlot other = *SlotAt(*p_, 0);
    // The slot and the item's name are the same, but the identity differs. The code is right, yet
    // the answer belongs to the earlier piece and must not lock this one.
    other.item.IdentifyID = "OTHERID";  // another instance in the slot
    p_->onlyOwnerSync->inventory.Set(0, other);
    Settle();
    EXPECT_EQ(At(0).cantTradable, 0);
    // Without a code or with a slot outside the bag no check is started, so nothing is pending
    // afterwards.
    ItemLock::CmdLockItem(*p_, 0, "");
    ItemLock::CmdLockItem(*p_, 40, "123456");
    EXPECT_FALSE(State().lockPending);
    // One for the lock and one for the unlock; the wrong code and the exchanged item gave no such
    // response.
    EXPECT_EQ(Said("TargetLockItemResponse()"), 2);
    // The name sent is the account's, smith, and not the player's name Smith.
    for (const auto& r : web_.Requests()) EXPECT_EQ(r.Field("username"), "smith");
}

}  // namespace
