/*
 * Runs the item rules against a fixture player with the shipped item and class data. Most calls go
 * through the definition's own CanUse and Use, which also proves that Register has bound the
 * hooks; slot rules are asked of UsableItems directly. Tests place items straight into the bag or
 * onto the body, use one, and then read slots, stats, recorded client calls and chat messages.
 * Where shipped items lack the wanted combination, Make builds a definition from JSON that borrows
 * a shipped name. Hooks and the clock are global, so the fixture resets them around each test.
 */
#include "entities/usable_items.h"

#include <set>

#include <nlohmann/json.hpp>

#include "entities/entity_test_fixture.h"
#include "entities/player_skill_use.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "server/db/database_characters.h"

namespace {

class UsableItemsTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        SkillUseHooks::ResetForTests();
        // Emptied before Register so that no binding left by another test can pass for one that
        // Register makes.
        UsableItem::behaviours() = {};
        UsableItems::Register();
        // Refusal messages are collected as text in hooks_, for example "Hero only
        // dont_have_space_inventory", so a test can compare the whole list.
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& key) {
            hooks_.push_back(p.entityName() + " only " + key);
        };
    }
    void TearDown() override {
        // The hooks and the test clock outlive the test object. Left in place, they would carry
        // captured references or a pinned time into the next test.
        UsableItem::behaviours() = {};
        SkillUseHooks::ResetForTests();
        Dates::SetNowForTests(std::nullopt);
        EntityScene::TearDown();
    }

    // A warrior with the shipped locations: helmet 0, necklace 1, armour 3, warrior weapons
    // in the right hand 6, warrior shields in the left hand 8, rings 10 and 11.
    Player& Warrior(int32_t level = 1) {
        Player& p = MakePlayer("Hero", "Warrior", level);
        UseShippedEquipment(p);
        return p;
    }
    static SyncList<ItemSlot>& Bag(Player& p) { return p.onlyOwnerSync->inventory; }
    // Overwrites the slot without looking at what was in it.
    static void Put(Player& p, int32_t slot, const std::string& item, int32_t amount = 1) {
        Bag(p).Set(slot, ItemSlot(Item(ScriptableItem::GetItem(item)), amount));
    }
    // Writes the equipment list directly, past CanEquip and without SetAbility. This lets tests
    // set up states the rules would refuse, such as a shield in the right hand.
    static void Wear(Player& p, size_t slot, const std::string& item) {
        p.equipment.Set(slot, ItemSlot(Item(ScriptableItem::GetItem(item)), 1));
    }
    // The cast to a reference throws when the named item is no equipment, so a wrong name fails
    // the test at once.
    static const EquipmentItem& Equipment(const std::string& name) {
        return dynamic_cast<const EquipmentItem&>(ScriptableItem::GetItem(name));
    }
    // Leaves the item in bag slot 0, replacing what was there. Tests that need another index or a
    // hand-made definition call UsableItems::CanEquip by its full name.
    static bool CanEquip(Player& p, const std::string& item, int32_t equipmentIndex) {
        Put(p, 0, item);
        return UsableItems::CanEquip(Equipment(item), p, 0, equipmentIndex);
    }
    // A definition made for one test: it reads the registry's item under the same name.
    static std::unique_ptr<ScriptableItem> Make(nlohmann::json j) { return ScriptableItem::FromJson(j); }
};

TEST_F(UsableItemsTest, LevelFloorsUnlessTakiOrKc) {
    Player& p = Warrior();
    struct Case {
        const char* item;
        int32_t slot;
        // Neighbouring levels, so a floor that moves by one is noticed. A refusedAt of 0 means
        // there is no refusal to try.
        int32_t refusedAt, acceptedAt;
    };
    for (const Case& c : {Case{"sword_warrior_rare", 6, 54, 55},  // ItemClass 0
                          Case{"ka_necklace", 1, 24, 25},        // ItemClass 1
                          Case{"sword_unique_cz", 6, 59, 60},    // unique
                          Case{"taki_ring", 10, 0, 1}}) {        // ItemClass 1, but "taki"
        SCOPED_TRACE(c.item);
        if (c.refusedAt > 0) {
            p.level = c.refusedAt;
            EXPECT_FALSE(CanEquip(p, c.item, c.slot));
        }
        p.level = c.acceptedAt;
        EXPECT_TRUE(CanEquip(p, c.item, c.slot));
    }
}

TEST_F(UsableItemsTest, CategoryStatsAndIndexes) {
    Player& p = Warrior();
    EXPECT_TRUE(CanEquip(p, "sword_warrior", 6));
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 0));   // a helmet location
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 8));   // the shield hand
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 25));  // past the equipment
    p.equipmentInfo[3].requiredCategory.clear();
    EXPECT_FALSE(CanEquip(p, "armor_warrior", 3));   // no required category
    EXPECT_FALSE(CanEquip(p, "sword_warrior", -1));
    // The bag has slots 0 to 27, so 28 is the first index past its end.
    EXPECT_FALSE(UsableItems::CanEquip(Equipment("sword_warrior"), p, 28, 6));
    Bag(p).Set(0, ItemSlot());
    EXPECT_FALSE(UsableItems::CanEquip(Equipment("sword_warrior"), p, 0, 6));  // nothing to put on

    // Two categories joined by "," fit a location requiring either.
    auto both = Make({{"type", "EquipmentItem"}, {"name", "sword_warrior"}, {"category", "HelmetW,WeaponW"}});
    // The bag holds the shipped sword, while the definition passed below supplies the two
    // categories.
    Put(p, 0, "sword_warrior");
    const auto& def = dynamic_cast<const EquipmentItem&>(*both);
    EXPECT_TRUE(UsableItems::CanEquip(def, p, 0, 6));
    // The same definition fits 6 through "WeaponW" and 0 through "HelmetW".
    EXPECT_TRUE(UsableItems::CanEquip(def, p, 0, 0));
    // The definition's minLevel gates the category answer.
    auto high = Make({{"type", "EquipmentItem"}, {"name", "sword_warrior"}, {"category", "WeaponW"}, {"minLevel", 2}});
    // The player is level 1 and the definition asks for 2; the category alone would have fitted.
    EXPECT_FALSE(UsableItems::CanEquip(dynamic_cast<const EquipmentItem&>(*high), p, 0, 6));

    // Overrides only the strength requirement. The sword's ID asks for 60, and any other ID gets
    // -1, which a stat of 0 or more always meets.
    struct Requirements : ItemStatSource {
        int32_t GetItemReqSTR(const std::string& id) const override { return id == "110110001" ? 60 : -1; }
    } table;
    ItemStatSource::Register(&table);
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 6));  // str 50 of 60
    p.onlyOwnerSync->str = 60;
    // 60 of 60 passes, since only a smaller stat is refused.
    EXPECT_TRUE(CanEquip(p, "sword_warrior", 6));
    // The table is a local object, so the global pointer to it must be dropped before the test
    // returns. The checks in between are EXPECT, not ASSERT, so a failed one still reaches this
    // line.
    ItemStatSource::Register(nullptr);
}

// Several locations get a changed required category here, so that the category matches and a
// refusal can come only from the hand rule under test.
TEST_F(UsableItemsTest, HandRules) {
    Player& p = Warrior();
    // A shield goes only to the left hand, and not beside a shield in the right hand.
    p.equipmentInfo[7].requiredCategory = "ShieldW";
    // Location 7 now asks for the shield's category, yet the kind "SHIELD" still ties it to the
    // left hand.
    EXPECT_FALSE(CanEquip(p, "shield_warrior", 7));
    EXPECT_TRUE(CanEquip(p, "shield_warrior", 8));
    Wear(p, 6, "shield_warrior");
    EXPECT_FALSE(CanEquip(p, "shield_warrior", 8));
    Wear(p, 6, "sword_warrior");  // right hand only, leaves the other hand free
    EXPECT_TRUE(CanEquip(p, "shield_warrior", 8));

    // A two-handed staff blocks the left hand and needs it empty.
    p.equipmentInfo[6].requiredCategory = "WeaponM";
    p.equipment.Set(6, ItemSlot());
    EXPECT_TRUE(CanEquip(p, "staff_mage", 6));
    Wear(p, 8, "shield_warrior");
    // Refused because the left hand is occupied, although the right-hand location itself fits the
    // staff.
    EXPECT_FALSE(CanEquip(p, "staff_mage", 6));
    p.equipment.Set(8, ItemSlot());
    Wear(p, 6, "staff_mage");
    // Now the left hand is empty and the worn staff is what refuses the shield.
    EXPECT_FALSE(CanEquip(p, "shield_warrior", 8));

    // A left-hand-only bow needs the right hand empty and blocks it.
    p.equipmentInfo[6].requiredCategory = "WeaponW";
    p.equipmentInfo[8].requiredCategory = "BowA";
    EXPECT_FALSE(CanEquip(p, "bow_rogue", 8));  // the staff is still in the right hand
    p.equipment.Set(6, ItemSlot());
    // Accepted only after the staff has been taken off.
    EXPECT_TRUE(CanEquip(p, "bow_rogue", 8));
    Wear(p, 8, "bow_rogue");
    // The sword makes no demand on the left hand; the bow worn there is what blocks the right one.
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 6));

    // Right-hand-only weapons need a right-hand location.
    p.equipment.Set(8, ItemSlot());
    p.equipmentInfo[8].requiredCategory = "WeaponW";
    // The category matches and both hands are empty, so the missing right-hand mark of location 8
    // decides.
    EXPECT_FALSE(CanEquip(p, "sword_warrior", 8));
}

// Every class template has the stored layout's sizes and a location for each piece of its
// kit; another class's weapon fits nowhere.
TEST_F(UsableItemsTest, ShippedClassTemplatesTakeTheirKits) {
    struct Case {
        const char* className;
        std::vector<std::pair<const char*, int32_t>> kit;  // item, location it goes to
        const char* foreignWeapon;
    };
    const std::vector<Case> cases = {
        {"Warrior", {{"sword_warrior", 6}, {"shield_warrior", 8}, {"helmet_warrior", 0}, {"armor_warrior", 3},
                     {"boots_warrior", 12}}, "staff_mage"},
        {"Rogue", {{"dagger_rogue", 6}, {"bow_rogue", 8}, {"armor_rogue", 3}, {"pants_rogue", 9}}, "sword_warrior"},
        {"Mage", {{"staff_mage", 6}, {"armor_mage", 3}, {"gloves_mage", 7}}, "mace_priest"},
        {"Priest", {{"mace_priest", 6}, {"shield_priest", 8}, {"armor_priest", 3}}, "dagger_rogue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // The class name is part of the player name, so the players made in this loop do not share
        // one.
        Player& p = MakePlayer(std::string("Kit") + c.className, c.className);
        const nlohmann::json settings = ShippedPlayerSettings(c.className);
        // Compares the class template with the default sizes used when characters are loaded, so
        // that the two cannot drift apart unnoticed.
        EXPECT_EQ(Player(settings).equipmentInfo.size(), CharacterLoadSizes{}.equipment);
        EXPECT_EQ(static_cast<size_t>(Player(settings).inventorySize), CharacterLoadSizes{}.inventory);
        UseShippedEquipment(p);
        for (const auto& [item, location] : c.kit) {
            SCOPED_TRACE(item);
            Put(p, 0, item);
            // The search goes through all locations in order, so this also proves that no earlier
            // location takes the item.
            EXPECT_EQ(UsableItems::FindEquipableSlotFor(Equipment(item), p, 0), location);
        }
        Put(p, 0, c.foreignWeapon);
        // Every location is tried before -1 comes back, so one assertion covers the whole body.
        EXPECT_EQ(UsableItems::FindEquipableSlotFor(Equipment(c.foreignWeapon), p, 0), -1);
    }
}

TEST_F(UsableItemsTest, EquipmentUseSwapsIntoTheFirstAcceptingSlot) {
    Player& p = Warrior();
    // The right hand starts filled, so the use has to swap and not merely put on.
    Wear(p, 6, "sword_warrior_rare_7");
    p.level = 55;
    Put(p, 4, "sword_warrior");
    const ScriptableItem& sword = ScriptableItem::GetItem("sword_warrior");
    // The calls go through the definition, and from there through the bound hooks into
    // UsableItems.
    EXPECT_TRUE(dynamic_cast<const UsableItem&>(sword).CanUse(p, 4));
    dynamic_cast<const UsableItem&>(sword).Use(p, 4);
    EXPECT_EQ(p.equipment[6].item.name(), "sword_warrior");
    // The worn sword lands in the very slot the new one came from.
    EXPECT_EQ(Bag(p)[4].item.name(), "sword_warrior_rare_7");
    EXPECT_EQ(Bag(p)[4].amount, 1);

    // Nothing accepts a helmet of another class: no use, nothing moves.
    Put(p, 5, "helmet_mage");
    const auto& helmet = Equipment("helmet_mage");
    EXPECT_EQ(UsableItems::FindEquipableSlotFor(helmet, p, 5), -1);
    EXPECT_FALSE(helmet.CanUse(p, 5));
    // Use is called despite the refusal, to show that UseEquipment finds no location by itself and
    // returns before touching the bag.
    helmet.Use(p, 5);
    EXPECT_EQ(Bag(p)[5].item.name(), "helmet_mage");
}

TEST_F(UsableItemsTest, UseNeedsTheLevelAndPetsNeverUse) {
    Player& p = Warrior(9);
    Put(p, 0, "potion_health_big");
    const auto& big = dynamic_cast<const UsableItem&>(ScriptableItem::GetItem("potion_health_big"));
    EXPECT_FALSE(big.CanUse(p, 0));
    p.level = 10;
    EXPECT_TRUE(big.CanUse(p, 0));
    // Raised well above the potion's floor, so that a low level is not what refuses the pet.
    p.level = 50;
    Put(p, 1, "pet_wolf");
    EXPECT_FALSE(dynamic_cast<const UsableItem&>(ScriptableItem::GetItem("pet_wolf")).CanUse(p, 1));
}

TEST_F(UsableItemsTest, PotionsHealGrantAndAreConsumed) {
    Player& p = Warrior();
    Monster& pet = MakeMonster("Pup", 1000);
    pet.SetHealth(100);
    // The lambda holds a reference to a monster local to this test; the reset in TearDown drops
    // the hook before another test could call it.
    SkillUseHooks::Current().activePet = [&](Player&) -> Entity* { return &pet; };
    p.SetHealth(1);
    p.SetMana(1);
    Put(p, 0, "potion_health", 3);
    Put(p, 1, "potion_mana", 1);
    dynamic_cast<const UsableItem&>(ScriptableItem::GetItem("potion_health")).Use(p, 0);
    // From 1 health the potion's 500 gives 501, unless the player's maximum is lower.
    EXPECT_EQ(p.health(), std::min(501, p.healthMax.Get()));
    EXPECT_EQ(Bag(p)[0].amount, 2);
    dynamic_cast<const UsableItem&>(ScriptableItem::GetItem("potion_mana")).Use(p, 1);
    // The same for mana: 1 + 400 = 401, or the maximum.
    EXPECT_EQ(p.mana(), std::min(401, p.manaMax));
    EXPECT_EQ(Bag(p)[1].amount, 0);
    EXPECT_EQ(CallTrace::Count("Hero", "TargetCastEndEffect(HPPotion)"), 1);
    EXPECT_EQ(CallTrace::Count("Hero", "TargetCastEndEffect(ManaPotion)"), 1);

    // Pet health, commander time and experience; a slot that no longer holds the potion is not touched.
    auto pot = Make({{"type", "PotionItem"}, {"name", "potion_kummand"}, {"usagePetHealth", 50},
                     {"usageKummandMinutes", 60}, {"usageExperience", 30}});
    Put(p, 2, "potion_health", 5);
    p.kummandLeft = 10;
    dynamic_cast<const PotionItem&>(*pot).Use(p, 2);
    // 100 + 50; the two shipped potions used before this one added nothing to the pet.
    EXPECT_EQ(pet.health(), 150);
    // 10 minutes left plus 60 from the potion.
    EXPECT_EQ(p.kummandLeft, 70);
    EXPECT_EQ(p.experience(), 30);
    EXPECT_EQ(CallTrace::Count("Hero", "TargetCastEndEffect(KummandPotion)"), 1);
    EXPECT_EQ(Bag(p)[2].amount, 5);
}

TEST_F(UsableItemsTest, PotionWithoutEffectsStillRecomputesAndIsConsumed) {
    Player& p = Warrior();
    auto empty = Make({{"type", "PotionItem"}, {"name", "potion_health"}});
    Put(p, 0, "potion_health", 2);
    p.SetAbility();
    int32_t healthMax = p.healthMax.Get();
    // Spoils the stored value on purpose. Only a recomputation during the use can bring back the
    // number saved above.
    p.healthMax = 1;
    dynamic_cast<const PotionItem&>(*empty).Use(p, 0);
    EXPECT_EQ(p.healthMax.Get(), healthMax);
    EXPECT_EQ(Bag(p)[0].amount, 1);
    // The potion has no positive health, mana or commander amount, and the effect calls hang on
    // those.
    EXPECT_EQ(CallTrace::Count("Hero", "TargetCastEndEffect"), 0);
}

TEST_F(UsableItemsTest, BuffPotions) {
    Player& p = Warrior();
    Put(p, 0, "potion_speed", 2);
    const auto& speed = dynamic_cast<const PotionItem&>(ScriptableItem::GetItem("potion_speed"));
    // The potion and its buff have different names, so the check for the potion's own name does
    // not stop this use.
    speed.Use(p, 0);
    ASSERT_EQ(p.buffs.size(), 1u);
    EXPECT_EQ(p.buffs[0].name(), "buff_speed");
    EXPECT_EQ(p.buffs[0].level, 1);
    EXPECT_EQ(p.buffs[0].caster, "Hero");
    EXPECT_EQ(Bag(p)[0].amount, 1);

    // A blocking buff type ends the use silently: not consumed.
    auto blocked = Make({{"type", "PotionItem"}, {"name", "potion_speed"}, {"usageHealth", 50},
                         {"CantUseIfBuffTypeActive", "speed"}});
    // At 1 health the definition's heal of 50 would be plain to see if the block came too late.
    p.SetHealth(1);
    dynamic_cast<const PotionItem&>(*blocked).Use(p, 0);
    EXPECT_EQ(p.health(), 1);
    EXPECT_EQ(Bag(p)[0].amount, 1);

    // An own buff of the potion's name is active: not consumed.
    auto own = Make({{"type", "PotionItem"}, {"name", "buff_speed"}, {"UseBuff", true}, {"Buff", "buff_speed"}});
    Put(p, 1, "potion_speed", 1);
    // The definition is named like the buff that is still running from the first potion.
    dynamic_cast<const PotionItem&>(*own).Use(p, 1);
    EXPECT_EQ(Bag(p)[1].amount, 1);

    // A buff that is no buff skill fails before any effect.
    auto bad = Make({{"type", "PotionItem"}, {"name", "potion_speed"}, {"usageHealth", 50}, {"UseBuff", true},
                     {"Buff", "warrior_slash"}});
    // The type check comes before the heal, which is why health is still 1 afterwards. The name
    // "potion_speed" is not among the active buffs, so the use does get as far as that check.
    EXPECT_ANY_THROW(dynamic_cast<const PotionItem&>(*bad).Use(p, 1));
    EXPECT_EQ(p.health(), 1);
}

TEST_F(UsableItemsTest, PacksOpenIntoBoundItems) {
    Player& p = Warrior();
    // The clock is pinned so that the expiry text of the timed gift below can be compared exactly.
    Dates::SetNowForTests(Dates::ParseOrThrow("01.03.2024 10:00", Dates::kDayMinute, Dates::Zone::Local));
    // Fills slots 0 to 25 of 28. With the pack in 26, only 27 stays free, too few for its three
    // gifts.
    for (int32_t i = 0; i < 26; ++i) Put(p, i, "scroll_upgrade");
    Put(p, 26, "pack_starter");  // 1 free slot and this one
    const auto& starter = dynamic_cast<const PackItem&>(ScriptableItem::GetItem("pack_starter"));
    starter.Use(p, 26);
    // A refused opening gives its message once and leaves the pack where it was.
    EXPECT_EQ(hooks_, (std::vector<std::string>{"Hero only dont_have_space_inventory"}));
    EXPECT_EQ(Bag(p)[26].amount, 1);

    Bag(p).Set(0, ItemSlot());
    Bag(p).Set(1, ItemSlot());  // 3 free
    starter.Use(p, 26);
    EXPECT_EQ(p.InventoryCountWithName("pack_starter"), 0);
    std::set<std::string> ids;
    std::vector<std::string> got;
    for (int32_t i = 0; i < 28; ++i) {
        const ItemSlot& s = Bag(p)[i];
        // Passes over empty slots and the filler scrolls, so that only the gifts are left to
        // judge.
        if (s.amount <= 0 || s.item.name() == "scroll_upgrade") continue;
        got.push_back(s.item.name() + " x" + std::to_string(s.amount));
        EXPECT_EQ(s.item.cantTradable, 1) << s.item.name();
        EXPECT_EQ(s.item.IdentifyID.size(), 7u);
        // These gifts have no duration, so no expiry is written.
        EXPECT_TRUE(s.item.lastTime.empty());
        ids.insert(s.item.IdentifyID);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"potion_health x10", "potion_mana x10", "sword_warrior x1"}));
    // Three gifts, three different identifiers; a shared one would shrink the set.
    EXPECT_EQ(ids.size(), 3u);

    // Timed gifts expire `duration` days from now; StatType becomes the bonus.
    for (int32_t i = 0; i < 28; ++i) Bag(p).Set(i, ItemSlot());
    // The pack lies in slot 5 while Use is given 0. It must be found by name, and slot 5 is the
    // one that gets emptied.
    Put(p, 5, "pack_level_10");
    dynamic_cast<const PackItem&>(ScriptableItem::GetItem("pack_level_10")).Use(p, 0);  // the index is not used
    EXPECT_EQ(Bag(p)[5].amount, 0);
    // Gifts fill the empty bag from the front in pack order, so the second one is in slot 1.
    const ItemSlot& necklace = Bag(p)[1];
    ASSERT_EQ(necklace.item.name(), "ka_necklace");
    EXPECT_EQ(necklace.item.arti, 2);
    EXPECT_EQ(necklace.item.bonus, 1);
    // Seven days after the pinned clock, at the same time of day.
    EXPECT_EQ(necklace.item.lastTime, "08.03.2024 10:00");
    EXPECT_EQ(Bag(p)[0].item.name(), "potion_health_big");
    EXPECT_EQ(Bag(p)[0].amount, 5);

    // No pack in the bag: refused.
    hooks_.clear();
    // No starter pack is left after the bag was cleared, and that is reported with the same key as
    // a lack of space.
    starter.Use(p, 0);
    EXPECT_EQ(hooks_, (std::vector<std::string>{"Hero only dont_have_space_inventory"}));
}

TEST_F(UsableItemsTest, MonsterScrollsSummonAroundThePlayer) {
    // The tag lets the test count summoned monsters without mixing them up with other scene
    // objects.
    Scene::RegisterTemplate("Goblin", nlohmann::json{{"name", "Goblin"}, {"tag", "Summoned"}});
    Player& p = Warrior();
    // Away from the origin, so monsters placed around the world's centre instead of the player
    // would fail the distance check.
    p.transform().SetPosition(Vector3(10, 2, -4));
    Put(p, 3, "scroll_monster_goblin", 2);
    const auto& scroll = dynamic_cast<const MonsterScrollItem&>(ScriptableItem::GetItem("scroll_monster_goblin"));
    ASSERT_TRUE(scroll.CanUse(p, 3));
    scroll.Use(p, 3);
    auto summoned = Scene::FindAllWithTag("Summoned");
    ASSERT_EQ(summoned.size(), 3u);
    for (SceneObject* m : summoned) {
        EXPECT_EQ(m->name(), "Goblin");
        Vector3 at = m->transform().position();
        EXPECT_EQ(at.y, 2.0f);
        float dx = at.x - 10, dz = at.z + 4;
        // Squared distance against a radius of 5, with a small margin for float rounding.
        // Subtracting the player's z of -4 is the + 4 above.
        EXPECT_LE(dx * dx + dz * dz, 25.0f + 1e-3f);
    }
    EXPECT_EQ(Bag(p)[3].amount, 1);

    // A slot that does not hold the scroll summons nothing.
    scroll.Use(p, 4);
    // Still the three from the first use.
    EXPECT_EQ(Scene::FindAllWithTag("Summoned").size(), 3u);
    EXPECT_EQ(Bag(p)[3].amount, 1);

    // An unknown template is skipped with a warning; a scroll that summons nothing is kept.
    auto stray = Make({{"type", "MonsterScrollItem"}, {"name", "scroll_monster_goblin"},
                       {"spawns", {{{"monster", "NoSuchMonster"}, {"amount", 2}, {"distanceMultiplier", 1.0}}}}});
    // Capture has to begin before the use, or the warning would be missed.
    LogCapture log;
    dynamic_cast<const MonsterScrollItem&>(*stray).Use(p, 3);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NoSuchMonster"));
    EXPECT_EQ(Bag(p)[3].amount, 1);
    auto mixed = Make({{"type", "MonsterScrollItem"}, {"name", "scroll_monster_goblin"},
                       {"spawns", {{{"monster", "NoSuchMonster"}, {"amount", 2}, {"distanceMultiplier", 1.0}},
                                   {{"monster", "Goblin"}, {"amount", 1}, {"distanceMultiplier", 1.0}}}}});
    dynamic_cast<const MonsterScrollItem&>(*mixed).Use(p, 3);
    // The unknown entry does not hold back the valid one: 3 + 1 = 4.
    EXPECT_EQ(Scene::FindAllWithTag("Summoned").size(), 4u);
    // One real summon is enough to use up the scroll, and this was the last one in the slot.
    EXPECT_EQ(Bag(p)[3].amount, 0);
}

}  // namespace
