/*
 * Checks the slot text from both sides: what Write produces, what the loaders make of current,
 * older and damaged texts, and what each refuses. ReadBack goes through LoadBank, so results come
 * as a full bank with the empty slots after the items read. Tests with expiry times hold a
 * PinnedClock, because the loaders compare those times with the current one. The last suite runs
 * on each database driver and loads a clan bank from its row.
 */
#include "server/db/item_string.h"

#include <gtest/gtest.h>

#include <set>

#include "foundation/scriptable_item.h"
#include "platform/engine/dates.h"
#include "server/db/db_test_fixture.h"

namespace {

using namespace ItemString;

// A missing sample item throws here with its id, instead of failing later on a null definition.
ItemSlot Slot(const char* id, std::int32_t amount) {
    const ScriptableItem* def = ScriptableItem::FindById(id);
    if (!def) throw std::runtime_error(std::string("no sample item ") + id);
    return ItemSlot(Item(*def), amount);
}

// Holds the time at noon on 15.06.2030 for one test. The destructor frees the clock even when an
// ASSERT leaves the test early.
struct PinnedClock {
    PinnedClock() { Dates::SetNowForTests(Dates::ParseOrThrow("15.06.2030 12:00", Dates::kDayMinute, Dates::Zone::Local)); }
    ~PinnedClock() { Dates::SetNowForTests(std::nullopt); }
};

std::vector<ItemSlot> ReadBack(const std::string& text) {
    std::vector<ItemSlot> bank;
    LoadBank(bank, text);
    return bank;
}

TEST(ItemString, EveryKindOfSlotRoundTrips) {
    PinnedClock clock;
    ItemSlot stack = Slot("I00000001", 25);  // countable
    ItemSlot sword = Slot("110110001", 1);   // upgradable
    sword.item.arti = 7;
    sword.item.IdentifyID = "ABCDEFG";
    sword.item.cantTradable = 1;
    sword.item.bonus = 3;
    sword.item.effect1 = 1;
    sword.item.effect2 = 5;
    ItemSlot timed = Slot("IT0000001", 3);  // timed, without expiry
    ItemSlot timedEnd = Slot("IT0000001", 9999);
    timedEnd.item.lastTime = "20.06.2030 18:30";
    ItemSlot potionEnd = Slot("I00000002", 2);
    // One minute after the pinned time, the shortest expiry that still survives the load.
    potionEnd.item.lastTime = "15.06.2030 12:01";
    std::vector<ItemSlot> slots{stack, ItemSlot(), sword, timed, timedEnd, potionEnd};
    std::string text = Write(slots);
    EXPECT_EQ(text.substr(0, 34), "I000000010000000025" "0000" "0000000000,");
    EXPECT_EQ(text.substr(34, 2), "0,");
    // Reads as id 110110001, level 007, identifier ABCDEFG, then the flags 1, 3, 1, 5 for
    // cantTradable, bonus, effect1 and effect2.
    EXPECT_EQ(text.substr(36, 34), "110110001007ABCDEFG1315" "0000000000,");
    auto back = ReadBack(text);
    ASSERT_EQ(back.size(), kBankSlots);
    sword.item.arti = 7;
    ItemSlot timedRead = timed;
    timedRead.item.arti = 3;  // the amount doubles as the level of timed items
    ItemSlot timedEndRead = timedEnd;
    timedEndRead.item.arti = 9999;
    EXPECT_EQ(back[0], stack);
    EXPECT_EQ(back[1].amount, 0);
    EXPECT_EQ(back[2], sword);
    EXPECT_EQ(back[3], timedRead);
    EXPECT_EQ(back[4], timedEndRead);
    EXPECT_EQ(back[5], potionEnd);
    // The loaded slots write the same text again. The level that timed items picked up on loading
    // does not matter, as AppendSlot never writes it for them.
    EXPECT_EQ(Write(std::vector<ItemSlot>(back.begin(), back.begin() + 6)), text);
}

// A start kit: each new character's upgradable pieces get their own identifier, letters A to Y,
// written in place; stacks and empty slots stay as they are.
TEST(ItemString, AStartKitGetsFreshIdentifiersInPlace) {
    Item sword(ScriptableItem::GetItem("sword_warrior"));
    ASSERT_TRUE(sword.data().IsUpgradable);
    sword.IdentifyID = "KITWAAB";
    sword.arti = 1;
    Item potion(ScriptableItem::GetItem("potion_health"));
    // Too short for an upgradable item, but the potion is a stack, and its identifier is neither
    // checked nor written.
    potion.IdentifyID = "q";
    // Both swords start with the same identifier, so the test can see that each gets its own.
    const std::string kit = Write({ItemSlot(potion, 10), ItemSlot(), ItemSlot(sword, 1), ItemSlot(sword, 1)});
    const std::string a = WithFreshIdentifiers(kit), b = WithFreshIdentifiers(kit);
    // An equal length is what keeps every later entry in its place.
    ASSERT_EQ(a.size(), kit.size());
    std::vector<ItemSlot> slotsA = ReadBack(a), slotsB = ReadBack(b);
    EXPECT_EQ(slotsA[0].amount, 10);
    EXPECT_EQ(slotsA[1].amount, 0);
    std::set<std::string> ids;
    for (const auto* slots : {&slotsA, &slotsB})
        for (size_t i : {2u, 3u}) {
            const Item& it = (*slots)[i].item;
            EXPECT_EQ(it.name(), "sword_warrior");
            EXPECT_EQ(it.arti, 1);
            ASSERT_EQ(it.IdentifyID.size(), 7u);
            for (char c : it.IdentifyID) EXPECT_TRUE(c >= 'A' && c <= 'Y') << it.IdentifyID;
            ids.insert(it.IdentifyID);
        }
    // Two kits with two swords each make four identifiers, and the set would be smaller if one
    // repeated.
    EXPECT_EQ(ids.size(), 4u) << "every piece of every character its own";
    EXPECT_EQ(a.substr(0, 34), kit.substr(0, 34)) << "the stack is untouched";
}

TEST(ItemString, ExpiryAndOldTexts) {
    PinnedClock clock;
    // One minute in the past is dropped; a year 2100+ expiry reads back 100 years earlier.
    auto back = ReadBack("I00000001000000002500001506301159,I00000001000000002500001506301201,");
    // The first entry ends in 1506301159, which is 11:59 on the pinned day, a minute before the
    // clock.
    EXPECT_EQ(back[0].amount, 0);
    EXPECT_EQ(back[1].item.lastTime, "15.06.2030 12:01");
    ItemSlot late = Slot("I00000001", 1);
    // Written as 0101310000, without the century, so it comes back as 2031, still ahead of the
    // pinned time.
    late.item.lastTime = "01.01.2131 00:00";
    EXPECT_EQ(ReadBack(Write({late}))[0].item.lastTime, "01.01.2031 00:00");
    // Older texts of a timed item without expiry repeat the amount where the day belongs.
    back = ReadBack(std::string("IT0000001") + "0012" + "000012" + "0000" + "0000000000," + "IT0000001" + "0005" +
                    "010530" + "0000" + "0000000000,");
    // The day part 000012 equals the amount 12 padded to six digits, so it is not taken for a
    // date.
    EXPECT_EQ(back[0].amount, 12);
    EXPECT_EQ(back[0].item.lastTime, "");
    EXPECT_EQ(back[1].amount, 0);  // its day 01.05.2030 has passed: kept with amount 0
    EXPECT_EQ(back[1].item.lastTime, "01.05.2030 23:59");
    // Unknown ids and unparsable middles leave the slot empty; a bad flag fails the load.
    back = ReadBack("I99999999000000000100000000000000,I0000000100000000x100000000000000,0,");
    // The first id is unknown; the second entry has an x within its ten amount digits.
    EXPECT_EQ(back[0].amount, 0);
    EXPECT_EQ(back[1].amount, 0);
    // The x stands at position 20, the bonus flag, which is read before the block that forgives
    // errors.
    EXPECT_THROW(ReadBack("I0000000100000000010x000000000000,"), std::invalid_argument);
}

TEST(ItemString, WriterRefusesValuesTheLayoutCannotHold) {
    ItemSlot sword = Slot("110110001", 1);
    sword.item.IdentifyID = "ABCDEFG";
    sword.item.arti = 1000;
    EXPECT_THROW(Write({sword}), std::invalid_argument);
    // Put back in range, so that the next throw can come only from the bonus.
    sword.item.arti = 1;
    sword.item.bonus = 10;
    EXPECT_THROW(Write({sword}), std::invalid_argument);
    // 10000 needs five digits where the layout has four.
    EXPECT_THROW(Write({Slot("IT0000001", 10000)}), std::invalid_argument);
}

TEST(ItemString, ListLoaders) {
    std::vector<ItemSlot> inv, eq, bank;
    LoadInventory(inv, 52, "0");
    EXPECT_EQ(inv.size(), 52u);
    std::string three = Write({ItemSlot(), ItemSlot(), ItemSlot()});
    EXPECT_EQ(three, "0,0,0,");
    // Six characters are below the length at which LoadBank starts to read entries; the slots are
    // still added.
    LoadBank(bank, three);
    EXPECT_EQ(bank.size(), kBankSlots);
    EXPECT_EQ(LoadBank(bank, std::nullopt), std::nullopt);

    // 52 inventory slots and 8 more, of which the equipment below takes only 6.
    std::vector<ItemSlot> all(60);
    all[0] = Slot("I00000001", 5);
    for (int j = 0; j < 8; ++j) all[52 + j] = Slot("I00000002", j + 1);
    std::string text = Write(all);
    inv.clear();
    LoadInventory(inv, 52, text);
    LoadEquipment(eq, 6, text);
    EXPECT_EQ(inv[0].amount, 5);
    ASSERT_EQ(eq.size(), 6u);  // entries beyond the last equipment slot are ignored
    // Slot 5 is entry 57, written with j = 5 and so amount 6.
    EXPECT_EQ(eq[5].amount, 6);
    // 20 entries split into 21 pieces with the empty one after the last comma, well under 52.
    EXPECT_THROW(LoadInventory(inv, 52, Write(std::vector<ItemSlot>(20, Slot("I00000001", 1)))), std::invalid_argument);

    // 32 entries more than the bank has slots; they are passed over and the last slot holds entry
    // 167.
    std::vector<ItemSlot> big(200, Slot("I00000001", 1));
    bank.clear();
    LoadBank(bank, Write(big));
    EXPECT_EQ(bank.size(), kBankSlots);
    EXPECT_EQ(bank.back().amount, 1);
}

using ClanBank = DbTest;

TEST_P(ClanBank, LoadsFromTheClanRow) {
    std::vector<ItemSlot> slots;
    EXPECT_EQ(LoadClanBank(slots, "Wolves"), 0);  // creates the row
    EXPECT_EQ(slots.size(), kBankSlots);
    Database::SaveClanBank("Wolves", Write({Slot("I00000001", 3)}), 77);
    // LoadClanBank adds its slots to the list, so without this the saved item would be past the
    // first 168.
    slots.clear();
    EXPECT_EQ(LoadClanBank(slots, "Wolves"), 77);
    EXPECT_EQ(slots[0].amount, 3);
}

DB_DRIVERS(ClanBank);

}  // namespace
