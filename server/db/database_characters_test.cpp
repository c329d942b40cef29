/*
 * Drives characters through creation, listing, loading, saving and deletion, and checks the rows
 * with plain SQL beside the loaded records. Apart from the login test, each test builds a record
 * with NewCharacter, stores it through CharacterSaveOnCreate and takes the new id from
 * CharactersForAccount. A save starts from a full load, because that load fills the id and the
 * slot lists the save reads. Several tests provoke a refusal on purpose and then compare the
 * stored row with its earlier values to show that nothing was half written.
 */
#include <gmock/gmock.h>

#include "foundation/scriptable_item.h"
#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "server/db/db_test_fixture.h"

namespace {

using Characters = DbTest;

// Leaves CharacterID at 0 and the slot lists empty, so the result is meant for creation. The
// default account must already exist, as no test here inserts it.
CharacterRecord NewCharacter(const std::string& name, const std::string& account = "test") {
    CharacterRecord c;
    c.name = name;
    c.account = account;
    c.className = "Warrior";
    c.level = 1;
    c.health = 100;
    c.mana = 50;
    // Nonzero, so that a loaded stat can be told from the record's default of 0, which is what a
    // preview shows.
    c.str = c.dex = c.hp = c.mp = c.intt = 50;
    c.slot = 1;
    return c;
}

TEST_P(Characters, CreateListLoadAndSaveRoundTrip) {
    CharacterRecord c = NewCharacter("Ali");
    // The last argument lands in the ch column, read back below as 3.
    Database::CharacterSaveOnCreate(c, "", 3);
    Database::CharacterSaveOnCreate(*std::make_unique<CharacterRecord>(NewCharacter("Veli")), "", 3);
    auto ids = Database::CharactersForAccount("test");
    ASSERT_EQ(ids.size(), 2u);
    // Ids come in ascending order, so ids[0] is Ali, who was created first; the loads below depend
    // on that.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_EQ(Database::CharacteNamesForAccount("test"), (std::vector<std::string>{"Ali", "Veli"}));
    EXPECT_EQ(Count("SELECT ch FROM characters_new WHERE name='Ali'"), 3);
    EXPECT_EQ(Database::ExecuteScalar("SELECT buffs FROM characters_new WHERE name='Ali'")->AsText(), "0");

    auto preview = Database::CharacterLoad(ids[0], true);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->name, "Ali");
    EXPECT_EQ(preview->className, "Warrior");
    EXPECT_EQ(preview->str, 0) << "a preview carries no stats";
    EXPECT_TRUE(preview->inventory.empty());

    auto full = Database::CharacterLoad(ids[0], false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->str, 50);
    EXPECT_EQ(full->health, 100);
    // 52 is the default inventory size in CharacterLoadSizes; the bank's 168 slots are not part of
    // that struct.
    EXPECT_EQ(full->inventory.size(), 52u);
    EXPECT_EQ(full->bank.size(), 168u);
    EXPECT_EQ(full->BankIndex, Database::GetBankIndex("test"));

    full->x = 12;
    full->y = 0;
    full->z = -25;
    // Larger than 32 bits can hold (2147483647), so a narrowing anywhere between record and column
    // would show. The negative z does the same for the sign.
    full->gold = 1234567890123;
    full->level = 7;
    full->bankMoney = 99;
    // The marker goes into the record before the online save. GetOnline later returns it with the
    // channel appended, hence the "/3" in the comparison.
    full->OnlineString = Database::CharacterSetOnline(ids[0], true, 3);
    EXPECT_FALSE(full->OnlineString.empty());
    Database::CharacterSave(*full, true, 3, true);
    auto again = Database::CharacterLoad(ids[0], false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, 12);
    EXPECT_EQ(again->z, -25);
    EXPECT_EQ(again->gold, 1234567890123);
    EXPECT_EQ(again->level, 7);
    EXPECT_EQ(again->bankMoney, 99);
    EXPECT_EQ(Database::GetOnline(ids[0]), full->OnlineString + "/3");

    // The disconnect save clears the marker.
    Database::CharacterSave(*again, false, 3, false);
    EXPECT_FALSE(Database::IsAccountOnline("test"));
}

TEST_P(Characters, DeletedOrMissingRowsAreNotLoadable) {
    CharacterRecord c = NewCharacter("Gone");
    Database::CharacterSaveOnCreate(c, "", 1);
    std::int32_t id = Database::CharactersForAccount("test").at(0);
    Database::CharacterDelete(id);
    LogCapture log;
    // A row that cannot be loaded gives an empty optional, not an exception, both for a deleted id
    // and for one that was never issued.
    EXPECT_FALSE(Database::CharacterLoad(id, false));
    EXPECT_FALSE(Database::CharacterLoad(99999, true));
    EXPECT_TRUE(log.Contains("KARAKTER YOK: 99999"));
    EXPECT_TRUE(Database::CharactersForAccount("test").empty());
}

TEST_P(Characters, SaveWritesRowAndBankTogetherOrNeither) {
    CharacterRecord c = NewCharacter("Tx");
    Database::CharacterSaveOnCreate(c, "", 1);
    auto loaded = Database::CharacterLoad(Database::CharactersForAccount("test").at(0), false);
    ASSERT_TRUE(loaded);
    loaded->level = 40;
    // The load had to come first, since it reads the bank as well. Now the bank write must fail,
    // and a level still at 1 instead of 40 shows that the character row was not kept without it.
    Sql("DROP TABLE USER_BANK");
    EXPECT_ANY_THROW(Database::CharacterSave(*loaded, true, 1, true));
    EXPECT_EQ(Count("SELECT level FROM characters_new WHERE name='Tx'"), 1) << "the row must not be half-saved";
}

// One slot the item string cannot hold (an upgrade level of four digits, a flag of two) is
// written empty and reported in full; the character, its other items and its bank are saved.
TEST_P(Characters, ASlotOutsideTheLayoutNeverFailsTheSave) {
    CharacterRecord c = NewCharacter("Odd");
    Database::CharacterSaveOnCreate(c, "", 1);
    auto p = Database::CharacterLoad(Database::CharactersForAccount("test").at(0), false);
    ASSERT_TRUE(p);
    const ScriptableItem* swordDef = ScriptableItem::FindById("110110001");
    const ScriptableItem* potionDef = ScriptableItem::FindById("I00000001");
    ASSERT_TRUE(swordDef && potionDef);
    ItemSlot broken(Item(*swordDef), 1);
    broken.item.arti = 1000;
    // Makes the item recognisable in the log line, which keeps the details that the emptied slot
    // loses.
    broken.item.IdentifyID = "BROKEN1";
    ItemSlot potions(Item(*potionDef), 25);
    ItemSlot badFlag(Item(*potionDef), 3);
    badFlag.item.bonus = 12;
    p->inventory[3] = broken;
    // Good potions sit directly behind the bad slot, here and in the bank. If an unwritable slot
    // were dropped instead of written empty, they would come back one place too early.
    p->inventory[4] = potions;
    p->bank[0] = badFlag;
    p->bank[1] = potions;
    p->level = 33;
    LogCapture log;
    Database::CharacterSave(*p, false, 1, false);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "inventory 3: item 110110001")) << "the slot is reported";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "arti 1000 IdentifyID \"BROKEN1\""));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "bank 0: item I00000001"));
    auto back = Database::CharacterLoad(p->CharacterID, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->level, 33);
    EXPECT_EQ(back->inventory[3].amount, 0);
    EXPECT_EQ(back->inventory[4], potions);
    EXPECT_EQ(back->bank[0].amount, 0);
    EXPECT_EQ(back->bank[1], potions);
}

// Two login markers on one account count as duplication. The save does not throw: it leaves the
// level at 1, bans the account, clears both markers and adds one log row.
TEST_P(Characters, TwoOnlineCharactersOfOneAccountBanInsteadOfSaving) {
    CharacterRecord a = NewCharacter("One"), b = NewCharacter("Two");
    Database::CharacterSaveOnCreate(a, "", 1);
    Database::CharacterSaveOnCreate(b, "", 1);
    auto ids = Database::CharactersForAccount("test");
    Database::CharacterSetOnline(ids[0], true, 1);
    Database::CharacterSetOnline(ids[1], true, 2);
    auto p = Database::CharacterLoad(ids[0], false);
    p->level = 50;
    Database::CharacterSave(*p, true, 1, true);
    EXPECT_EQ(Count("SELECT level FROM characters_new WHERE name='One'"), 1);
    EXPECT_EQ(Count("SELECT banned FROM accounts WHERE name='test'"), 1);
    EXPECT_EQ(Database::AccountOnlineCount("test"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM logs WHERE yol='DUPE VOL 1'"), 1);
}

TEST_P(Characters, SaveBothWritesTwoRowsOrNeither) {
    for (const char* acc : {"acc1", "acc2"}) {
        Sql("INSERT INTO accounts (name, password) VALUES (@n, '')", {{"@n", acc}});
        Sql("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@n, '0', 0)", {{"@n", acc}});
    }
    CharacterRecord a = NewCharacter("Giver", "acc1"), b = NewCharacter("Taker", "acc2");
    Database::CharacterSaveOnCreate(a, "", 1);
    Database::CharacterSaveOnCreate(b, "", 1);
    auto ra = Database::CharacterLoad(Database::CharactersForAccount("acc1").at(0), false);
    auto rb = Database::CharacterLoad(Database::CharactersForAccount("acc2").at(0), false);
    ra->gold = 10;
    rb->gold = 90;
    // A successful pair first, so that 10 and 90 are the stored values every later refusal must
    // leave alone.
    Database::CharacterSaveBoth(*ra, *rb, 1);
    EXPECT_EQ(Count("SELECT gold FROM characters_new WHERE name='Taker'"), 90);
    // A row that would be skipped or a slot that would be written empty stops both.
    ra->gold = 0;
    // Giver hands its 10 to Taker, so the sum stays 100. A half-written pair would show as 0 and
    // 90, or 10 and 100.
    rb->gold = 100;
    ASSERT_FALSE(rb->inventory.empty());
    ItemSlot unwritable(Item(ScriptableItem::GetItem("sword_warrior")), 1);
    unwritable.item.IdentifyID = "short";
    rb->inventory[0] = unwritable;
    // CharacterSave writes such a slot empty and logs it; the paired save throws instead, so the
    // item is not lost.
    EXPECT_ANY_THROW(Database::CharacterSaveBoth(*ra, *rb, 1));
    // Each obstacle is removed before the next is set, so every throw has a single cause.
    rb->inventory[0] = ItemSlot();
    rb->dontSaveMe = true;
    EXPECT_ANY_THROW(Database::CharacterSaveBoth(*ra, *rb, 1));
    rb->dontSaveMe = false;
    CharacterRecord alt = NewCharacter("Alt", "acc2");  // its account is now online twice
    Database::CharacterSaveOnCreate(alt, "", 1);
    for (std::int32_t id : Database::CharactersForAccount("acc2")) Database::CharacterSetOnline(id, true, 1);
    EXPECT_ANY_THROW(Database::CharacterSaveBoth(*ra, *rb, 1));
    EXPECT_EQ(Count("SELECT gold FROM characters_new WHERE name='Giver'"), 10);
    EXPECT_EQ(Count("SELECT gold FROM characters_new WHERE name='Taker'"), 90);
    // The ban outlives the exception, although neither gold value was written.
    EXPECT_EQ(Count("SELECT banned FROM accounts WHERE name='acc2'"), 1);
}

TEST_P(Characters, PremiumTextsAtLoad) {
    CharacterRecord c = NewCharacter("Prem");
    Database::CharacterSaveOnCreate(c, "", 1);
    std::int32_t id = Database::CharactersForAccount("test").at(0);
    // At 15:00 on 10 March, midnight of 20.03 is 9 days and 9 hours away and counts as 9. Midnight
    // of 11.03 is 9 hours away and counts as 0, which ends the premium.
    Dates::SetNowForTests(Dates::ParseOrThrow("10.03.2024 15:00", Dates::kDayMinute, Dates::Zone::Local));
    struct Case {
        std::string text;
        int type, days;
        std::string storedAfter;
    } cases[] = {
        {"0", 0, 0, "0"},
        {"1/20.03.2024", 1, 9, "1/20.03.2024"},
        {"2/11.03.2024", 0, 0, "0/0"},  // tomorrow, less than a whole day away
        {"1/01.01.2020", 0, 0, "0/0"},
        {"1/garbage", 0, 0, "1/garbage"},  // unreadable: ignored, the load goes on
    };
    for (const Case& k : cases) {
        // Set afresh in each pass, because the load itself may rewrite this text: an expired one
        // becomes "0/0", while an unreadable one stays as it was.
        Sql("UPDATE accounts SET premiumExpire=@p WHERE name='test'", {{"@p", k.text}});
        auto p = Database::CharacterLoad(id, false);
        ASSERT_TRUE(p) << k.text;
        EXPECT_EQ(p->PremiumType, k.type) << k.text;
        EXPECT_EQ(p->PremiumExpire, k.days) << k.text;
        EXPECT_EQ(Database::ExecuteScalar("SELECT premiumExpire FROM accounts WHERE name='test'")->AsText(), k.storedAfter);
    }
    // Gives the real clock back, so later tests do not run in March 2024.
    Dates::SetNowForTests(std::nullopt);
}

TEST_P(Characters, BadItemStringFailsTheLoad) {
    CharacterRecord c = NewCharacter("Broken");
    // Creation stores the text without parsing it, so the error appears only at the full load, as
    // an exception and not as the empty optional of a missing row.
    Database::CharacterSaveOnCreate(c, "this is not an item string", 1);
    EXPECT_ANY_THROW(Database::CharacterLoad(Database::CharactersForAccount("test").at(0), false));
}

TEST_P(Characters, LoginSecret) {
    EXPECT_TRUE(Database::LoginSecret("test", false));
    EXPECT_FALSE(Database::LoginSecret("test", true)) << "no social token stored";
    EXPECT_FALSE(Database::LoginSecret("nobody", false));
    // The two lookups complement each other for an existing account: before the ban only
    // LoginSecret finds it, afterwards only BannedLoginSecret does.
    EXPECT_FALSE(Database::BannedLoginSecret("test", false));
    Database::BanPlayer("test");
    EXPECT_FALSE(Database::LoginSecret("test", false));
    EXPECT_TRUE(Database::BannedLoginSecret("test", false));
}

// TEST_P bodies run only once their suite is instantiated with parameters, which here are the
// database drivers.
DB_DRIVERS(Characters);

}  // namespace
