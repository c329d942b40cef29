/*
 * Checks the 33-character item code in both directions: slots are written and read back, and
 * hand-written codes cover older, cut-off and malformed forms. Expected codes are split into
 * literals at the field borders: id, middle part, four flags, expiry. Not every slot comes back
 * identical, since the upgradable layout has no amount and timed ids reuse the amount digits as
 * arti, so some tests compare single fields only. The fixture resets the content around each test
 * because the definitions are looked up there.
 */
#include <gtest/gtest.h>

#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/test_content.h"
#include "foundation/utils.h"

namespace {

class ItemCodeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetContent(); }
    void TearDown() override { ResetContent(); }
    static Item Make(const std::string& name) { return Item(ScriptableItem::GetItem(name)); }
};

TEST_F(ItemCodeTest, CountableStack) {
    Item potion = Make("potion_health");
    std::string code = Utils::GetItemCodeFromItem(ItemSlot(potion, 25));
    EXPECT_EQ(code, "I00000001" "0000000025" "0000" "0000000000");
    EXPECT_EQ(code.size(), 33u);
    EXPECT_EQ(Utils::GetItemFromItemCode(code), ItemSlot(potion, 25));
}

TEST_F(ItemCodeTest, UpgradableItemAlwaysComesBackAsOne) {
    Item sword = Make("sword_warrior");
    sword.arti = 7;
    sword.IdentifyID = "ABCDEFG";
    sword.cantTradable = 1;
    sword.effect1 = 3;
    // The amount 4 has no place in the upgradable layout, where arti and IdentifyID fill the
    // middle part, so the slot is read back as one.
    std::string code = Utils::GetItemCodeFromItem(ItemSlot(sword, 4));
    // The flags "1030" are cantTradable 1, bonus 0, effect1 3 and effect2 0.
    EXPECT_EQ(code, "110110001" "007ABCDEFG" "1030" "0000000000");
    EXPECT_EQ(Utils::GetItemFromItemCode(code), ItemSlot(sword, 1));
}

TEST_F(ItemCodeTest, EmptySlotAndShortOrUnknownCodes) {
    EXPECT_EQ(Utils::GetItemCodeFromItem(ItemSlot(Make("potion_health"), 0)), "0");
    EXPECT_EQ(Utils::GetItemCodeFromItem(ItemSlot(Make("potion_health"), -2)), "0");
    // The first three are shorter than the 9-character id, and the last has full length but an
    // unknown id. "0" is what the writer gives for an empty slot, so that case round-trips to an
    // empty slot.
    for (const char* code : {"0", "", "I0000000", "X99999999" "0000000025" "0000" "0000000000"}) {
        ItemSlot slot = Utils::GetItemFromItemCode(code);
        EXPECT_EQ(slot.amount, 0) << code;
        EXPECT_EQ(slot.item, Item()) << code;
    }
}

TEST_F(ItemCodeTest, ExpiryIsWrittenAndReadBack) {
    Item bag = Make("bag_inventory");  // "IT" id
    bag.lastTime = "05.03.2026 14:30";
    std::string code = Utils::GetItemCodeFromItem(ItemSlot(bag, 1));
    // Only two digits of the year are stored. The reader puts "20" in front, so only years from
    // 2000 to 2099 survive the round trip.
    EXPECT_EQ(code.substr(23), "0503261430");
    ItemSlot back = Utils::GetItemFromItemCode(code);
    EXPECT_EQ(back.item.lastTime, "05.03.2026 14:30");
    // The amount and arti both come from the same four digits, "0001".
    EXPECT_EQ(back.amount, 1);
    EXPECT_EQ(back.item.arti, 1);  // stored "IT" codes read the 4 digits as arti
}

TEST_F(ItemCodeTest, CountableItemWithExpiryKeepsItsAmount) {
    // Written with a 4-digit amount; must not come back a million times larger.
    Item potion = Make("potion_health");
    potion.lastTime = "01.12.2030 08:05";
    ItemSlot slot(potion, 17);
    std::string code = Utils::GetItemCodeFromItem(slot);
    // Read as one number, the middle part would be 17000000. The expiry together with the six
    // trailing zeros tells the reader to take only "0017".
    EXPECT_EQ(code, "I00000001" "0017000000" "0000" "0112300805");
    EXPECT_EQ(Utils::GetItemFromItemCode(code), slot);
}

TEST_F(ItemCodeTest, TimedItemForms) {
    Item bag = Make("bag_inventory");
    // With expiry and more than one: the amount survives.
    bag.lastTime = "05.03.2026 14:30";
    // Only the amount is compared, because the reader also sets arti to 3 for this id while the
    // bag was written with 0.
    EXPECT_EQ(Utils::GetItemFromItemCode(Utils::GetItemCodeFromItem(ItemSlot(bag, 3))).amount, 3);
    // Without expiry: written as a 10-digit amount, read back as that amount.
    bag.lastTime.clear();
    ItemSlot back = Utils::GetItemFromItemCode(Utils::GetItemCodeFromItem(ItemSlot(bag, 1)));
    // The middle part is "0000000001". Its last six digits, "000001", have day 00 and so are no
    // date, which makes the reader take all ten digits as the amount and leave arti alone.
    EXPECT_EQ(back, ItemSlot(bag, 1));
    // An older stored form: arti and an end day in the middle part.
    ItemSlot old = Utils::GetItemFromItemCode("IT0000001" "0002311226" "0000" "0000000000");
    // "0002" is arti and "311226" passes as day 31, month 12. The expiry field is all zeros, so
    // the end day comes from the middle part and the reader adds the time 23:59.
    EXPECT_EQ(old.item.arti, 2);
    EXPECT_EQ(old.item.lastTime, "31.12.2026 23:59");
    EXPECT_EQ(old.amount, 1);
}

TEST_F(ItemCodeTest, EveryItemKindOfTheContentRoundTrips) {
    for (const ScriptableItem* def : ScriptableItem::BuiltIn()) {
        Item item(*def);
        int32_t amount = 1;
        if (def->IsUpgradable) {
            item.arti = 3;
            // The writer throws unless an upgradable item has an IdentifyID of exactly 7
            // characters.
            item.IdentifyID = Utils::RandomIdenfier(7);
        } else if (def->maxStack > 1) {
            amount = def->maxStack;
        }
        // Different non-zero values, so that swapped flag positions would show.
        item.cantTradable = 2;
        item.bonus = 4;
        ItemSlot slot(item, amount);
        std::string code = Utils::GetItemCodeFromItem(slot);
        ASSERT_EQ(code.size(), 33u) << def->name;
        ItemSlot back = Utils::GetItemFromItemCode(code);
        // The item has no expiry yet, so ids that start with "IT" go to the second branch, where
        // only the amount is compared.
        if (def->ItemID.rfind("IT", 0) != 0 || !item.lastTime.empty()) EXPECT_EQ(back, slot) << def->name << " " << code;
        else EXPECT_EQ(back.amount, amount) << def->name;
        // And with an expiry, for everything that is not upgradable.
        if (!def->IsUpgradable && amount <= 9999) {
            slot.item.lastTime = "28.02.2027 23:15";
            ItemSlot timed = Utils::GetItemFromItemCode(Utils::GetItemCodeFromItem(slot));
            // The whole slot is not compared, since timed ids come back with arti set to the
            // amount.
            EXPECT_EQ(timed.amount, amount) << def->name;
            EXPECT_EQ(timed.item.lastTime, slot.item.lastTime) << def->name;
        }
    }
}

TEST_F(ItemCodeTest, PartialCodes) {
    // 24 to 32 characters: no expiry is read.
    std::string full = "I00000001" "0000000025" "1000" "0503261430";
    // Each cut keeps all four flags, which end at position 22, and leaves the expiry incomplete.
    for (size_t len = 24; len < 33; ++len) {
        ItemSlot slot = Utils::GetItemFromItemCode(full.substr(0, len));
        EXPECT_TRUE(slot.item.lastTime.empty()) << len;
        EXPECT_EQ(slot.amount, 25) << len;
        EXPECT_EQ(slot.item.cantTradable, 1) << len;
    }
    // The code ends inside the middle part: amount 1.
    EXPECT_EQ(Utils::GetItemFromItemCode("I00000001" "00000").amount, 1);
    // A middle part that is no number: amount 1, flags kept.
    ItemSlot bad = Utils::GetItemFromItemCode("I00000001" "00000000x5" "0200" "0000000000");
    // Parsing stops at the "x" before the end of the field, so the number is rejected as a whole
    // rather than read as 0.
    EXPECT_EQ(bad.amount, 1);
    // The flags are decoded before the middle part, so its failure does not lose them.
    EXPECT_EQ(bad.item.bonus, 2);
    // A flag that is not a digit fails the decode.
    EXPECT_THROW(Utils::GetItemFromItemCode("I00000001" "0000000025" "0x00" "0000000000"), std::invalid_argument);
}

TEST_F(ItemCodeTest, WriterRefusesSlotsOutsideTheLayout) {
    Item sword = Make("sword_warrior");
    // A one-letter IdentifyID is a valid value for an item but would shift all later fields of the
    // code.
    sword.IdentifyID = "q";
    EXPECT_THROW(Utils::GetItemCodeFromItem(ItemSlot(sword, 1)), std::invalid_argument);
    // Each earlier value is put right before the next is broken, so every throw tests one rule.
    sword.IdentifyID = "ABCDEFG";
    sword.arti = 1000;
    EXPECT_THROW(Utils::GetItemCodeFromItem(ItemSlot(sword, 1)), std::invalid_argument);
    Item potion = Make("potion_health");
    potion.bonus = 10;
    EXPECT_THROW(Utils::GetItemCodeFromItem(ItemSlot(potion, 1)), std::invalid_argument);
    potion.bonus = 0;
    potion.lastTime = "05.03.2026 14:30";
    // 10000 would fit the plain ten-digit amount, but with an expiry only four digits are
    // available.
    EXPECT_THROW(Utils::GetItemCodeFromItem(ItemSlot(potion, 10000)), std::invalid_argument);
}

}  // namespace
