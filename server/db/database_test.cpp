/*
 * Exercises the Database operations against a live schema and checks each result through a
 * matching getter or through raw SQL. The Ops cases are parameterised tests on the DbTest fixture,
 * whose Sql, Count and AddCharacter helpers prepare rows and read them back. They rely on the
 * starting rows the schema brings, and several exact counts hold only if a case begins without
 * rows left by another. Within a case the order matters, since later checks build on earlier
 * writes. The last test needs no database and checks how a script is split into statements.
 */
#include <gmock/gmock.h>

#include "platform/engine/log.h"
#include "server/db/db_test_fixture.h"

namespace {

using Ops = DbTest;

TEST_P(Ops, SchemaAndStartingRowsAreCreatedOnce) {
    EXPECT_EQ(Count("SELECT count(*) FROM KING_RULES"), 12);
    EXPECT_EQ(Count("SELECT count(*) FROM CHARACTER_COOFIENTS"), 42);
    // Creating the schema again on a filled database must leave the starting rows alone; a second
    // insert would make 24 rules.
    Database::CreateSchema(Database::Connection());
    EXPECT_EQ(Count("SELECT count(*) FROM KING_RULES"), 12);
    // SELECT * keeps the column order the character load reads by position.
    AddCharacter("Pos", "acc");
    sql::Row row = Database::ExecuteReader("SELECT * FROM characters_new")[0];
    // ASSERT rather than EXPECT: with fewer columns the test stops here instead of reading
    // position 41 of a shorter row.
    ASSERT_EQ(row.size(), 43u);
    EXPECT_EQ(row[1].AsText(), "Pos");
    EXPECT_EQ(row[41].AsInt32(), -1);
}

TEST_P(Ops, OnlineStateAndCharacterLookups) {
    AddCharacter("Ali", "acc1", "2024-01-01T10:00:00", 1);
    AddCharacter("Veli", "acc1", "", 2);
    // The last argument marks the character as deleted. It is used below for the name check and
    // the deleted count.
    AddCharacter("OldName", "acc2", "", 1, 1);
    EXPECT_TRUE(Database::IsAccountOnline("acc1"));
    // The account has two characters, but only Ali has a non-empty online text, so the count is 1.
    EXPECT_EQ(Database::AccountOnlineCount("acc1"), 1);
    EXPECT_FALSE(Database::IsAccountOnline("acc2"));
    EXPECT_TRUE(Database::IsCharacterOnline("Ali"));
    EXPECT_FALSE(Database::IsCharacterOnline("Veli"));
    std::int32_t veli = Database::GetCharacterID("Veli");
    // The result is the online text, a slash and the channel. Veli is offline in channel 2, which
    // leaves "/2"; an unknown id gives an empty text instead of throwing.
    EXPECT_EQ(Database::GetOnline(veli), "/2");
    EXPECT_EQ(Database::GetOnline(Database::GetCharacterID("Ali")), "2024-01-01T10:00:00/1");
    EXPECT_EQ(Database::GetOnline(99999), "");
    Database::SetCH(veli, 4);
    EXPECT_EQ(Database::GetCH(veli), 4);
    // The channel was set by id and is read here by name, so both lookups must reach the same row.
    EXPECT_EQ(Database::CharacterCH("Veli"), 4);
    EXPECT_EQ(Database::CharacterZone("Veli"), 3);
    // Zone and id lookups throw for an unknown name, while the account and name lookups further
    // down return nullopt. Callers have to handle the two kinds differently.
    EXPECT_ANY_THROW(Database::CharacterZone("Nobody"));
    EXPECT_ANY_THROW(Database::GetCharacterID("Nobody"));
    // Names are unique without regard to case, deleted characters included.
    EXPECT_TRUE(Database::CharacterExists("oldname"));
    EXPECT_FALSE(Database::CharacterExists("Nobody"));
    EXPECT_EQ(Database::CountDeletedCharacter("ACC2"), 1);
    // Deleting only marks the row: Veli now counts as deleted for acc1, yet the name is still
    // found by id below.
    Database::CharacterDelete(veli);
    EXPECT_EQ(Database::CountDeletedCharacter("acc1"), 1);
    EXPECT_EQ(Database::GetAccountFromCharacterName("Ali"), "acc1");
    EXPECT_EQ(Database::GetCharactersssAccount("Nobody"), std::nullopt);
    EXPECT_EQ(Database::GetPlayerNameFromIndex(veli), "Veli");
    EXPECT_EQ(Database::GetPlayerNameFromIndex(99999), std::nullopt);
    EXPECT_EQ(Database::GetAutoryFromIndex(veli), 0);
}

TEST_P(Ops, AccountsPremiumNationAndBans) {
    // The account "test" is one of the starting rows, which is why nothing inserts it first.
    EXPECT_EQ(Database::GetAccountIndex("test"), 1);
    EXPECT_ANY_THROW(Database::GetAccountIndex("nobody"));
    EXPECT_EQ(Database::GetAccountPremium(1), "0");
    EXPECT_EQ(Database::GetAccountPremium(999), std::nullopt);
    // Premium is read back as kind, slash, end date: 2 and "31.12.2030" give "2/31.12.2030".
    // Before that the account reads plain "0".
    Database::SetAccountPremium("test", 2, "31.12.2030");
    EXPECT_EQ(Database::GetAccountPremium(1), "2/31.12.2030");
    AddCharacter("Hero", "test");
    // Zone 5 differs from the 0 that a real nation choice writes, so the two SelectNation calls
    // can be told apart.
    Sql("UPDATE characters_new SET zone=5");
    Database::SelectNation("test", 2, "H");  // a one-letter name changes only the nation
    EXPECT_EQ(Database::AccountNation("test"), 2);
    EXPECT_EQ(Database::CharacterZone("Hero"), 5);
    // With a full character name the call also moves that character to zone 0, besides changing
    // the account's nation.
    Database::SelectNation("test", 1, "Hero");
    EXPECT_EQ(Database::AccountNation("test"), 1);
    EXPECT_EQ(Database::CharacterZone("Hero"), 0);
    EXPECT_EQ(Database::AccountAutory("test"), 0);
    EXPECT_TRUE(Database::IsPlayerActive("test"));

    EXPECT_TRUE(Database::IsValidAccount("test", "test"));
    // Passwords are compared with regard to case.
    EXPECT_FALSE(Database::IsValidAccount("test", "Test"));
    EXPECT_FALSE(Database::IsValidAccount("nobody", "test"));
    // The quote in the new password would break a statement put together by joining text, so this
    // also covers parameter binding.
    Database::ChangePass("test", "n3w pass'");
    EXPECT_EQ(Count("SELECT count(*) FROM accounts WHERE password LIKE '%n3w%'"), 0);  // never in the clear
    EXPECT_TRUE(Database::IsValidAccount("test", "n3w pass'"));
    EXPECT_FALSE(Database::IsValidAccountSocialLogin("test", ""));
    Database::ChangePassToken("test", "tok");
    // Social login compares the token set by ChangePassToken, separately from the password.
    EXPECT_TRUE(Database::IsValidAccountSocialLogin("test", "tok"));
    // The ban argument is text: "yes" is stored as 1 and "0" as 0.
    Database::ChangeBan("test", "yes");
    EXPECT_EQ(Count("SELECT banned FROM accounts WHERE name='test'"), 1);
    // The password is the right one here; the ban alone turns the login down.
    EXPECT_FALSE(Database::IsValidAccount("test", "n3w pass'"));
    Database::ChangeBan("test", "0");
    EXPECT_EQ(Count("SELECT banned FROM accounts WHERE name='test'"), 0);
    Database::BanPlayer("test");
    EXPECT_EQ(Count("SELECT banned FROM accounts WHERE name='test'"), 1);
    EXPECT_EQ(Database::Md5Sum(""), "d41d8cd98f00b204e9800998ecf8427e");
    // A letter outside ASCII has different bytes in different encodings, so this digest pins down
    // which bytes are hashed.
    EXPECT_EQ(Database::Md5Sum("ç"), "a151296c076e83387520ddab205d9fa1");
}

TEST_P(Ops, BanksAndClanBanks) {
    std::int32_t id = Database::GetBankIndex("test");
    // An unknown index gives a Bank without text and with zero money, not an exception.
    Database::Bank empty = Database::GetBank(999);
    EXPECT_EQ(empty.BankText, std::nullopt);
    EXPECT_EQ(empty.BankMoney, 0);
    // 7000000000 does not fit in 32 bits, so the money must stay 64 bits wide both when written
    // and when read.
    Database::SaveBankWithIndex(id, "0,0,", 7000000000);
    EXPECT_EQ(Database::GetBank(id).BankMoney, 7000000000);
    Database::SaveBank("test", "0,", 5);
    EXPECT_EQ(Database::GetBank(id).BankText, "0,");

    // Asking for an unknown clan's bank has a side effect: this call returns no text but creates
    // the row, so the second call finds text "0" and money 0.
    Database::Bank first = Database::GetClanBank("Wolves");
    EXPECT_EQ(first.BankText, std::nullopt);
    Database::Bank second = Database::GetClanBank("Wolves");
    EXPECT_EQ(second.BankText, "0");
    EXPECT_EQ(second.BankMoney, 0);
    Database::SaveClanBank("Wolves", "bank text", 1000);
    Database::ClearClanBank("Wolves");
    EXPECT_EQ(Database::GetClanBank("Wolves").BankText, "");
    EXPECT_EQ(Database::GetClanBank("Wolves").BankMoney, 0);
    // Clearing keeps the former contents under the clan name plus "-DELETED". The text and the
    // 1000 prove that this row was written by the clearing and not created by this read.
    Database::Bank archived = Database::GetClanBank("Wolves-DELETED");
    EXPECT_EQ(archived.BankText, "bank text");
    EXPECT_EQ(archived.BankMoney, 1000);
}

TEST_P(Ops, JailAndClans) {
    // The jail lookup returns an optional: nullopt means not in jail, and a value means jailed.
    EXPECT_EQ(Database::IsPlayerInJail("Ali"), std::nullopt);
    Database::AddPlayerToJail("Ali");
    EXPECT_TRUE(Database::IsPlayerInJail("Ali").has_value());
    Database::RemovePlayerFromJail("Ali");
    EXPECT_EQ(Database::IsPlayerInJail("Ali"), std::nullopt);

    // There is no id for a clan that was never saved, so the lookup throws; after SaveGuild the
    // same call succeeds.
    EXPECT_ANY_THROW(Database::GetGuildID("Wolves"));
    Database::SaveGuild("Wolves", "hello");
    std::int32_t id = Database::GetGuildID("Wolves");
    // Saving a new guild also queues its id in CLAN_UPDATES. Count hands back the single number a
    // query yields, so it can read a plain column as well.
    EXPECT_EQ(Count("SELECT clanID FROM CLAN_UPDATES"), id);
    Database::SaveGuild("WOLVES", "other");  // exists in other case: nothing inserted or queued
    EXPECT_EQ(Count("SELECT count(*) FROM guild_info"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM CLAN_UPDATES"), 1);
    EXPECT_TRUE(Database::GuildExists("wolves"));
    Database::ResetClanUpdate();
    EXPECT_EQ(Count("SELECT count(*) FROM CLAN_UPDATES"), 1) << "a recent row stays for servers that have not read it";
    Database::RemoveGuild("Wolves");
    EXPECT_FALSE(Database::GuildExists("Wolves"));
}

TEST_P(Ops, SettingsTables) {
    EXPECT_EQ(Database::GetGlobalSettings("experience"), 100.0f);
    EXPECT_EQ(Database::GetGlobalSettingsString("AOG_WarriorStart"), std::nullopt);  // an event setting
    EXPECT_EQ(Database::GetGlobalSettingsString("nothing"), std::nullopt);
    // The numeric getter throws for an unknown setting, whereas the string getter above returns
    // nullopt.
    EXPECT_ANY_THROW(Database::GetGlobalSettings("nothing"));
    // Settings may be stored with a decimal comma: '12,5' must be read as 12.5.
    Sql("UPDATE GLOBAL_SETTINGS SET value='12,5' WHERE setting='drops'");
    EXPECT_EQ(Database::GetGlobalSettings("drops"), 12.5f);
    // value_or turns a missing setting into a failed comparison instead of an exception, and
    // substr limits the check to the first item code.
    EXPECT_EQ(Database::GetEventSettingsString("AOG_MageStart").value_or("").substr(0, 9), "I00000001");  // the arena kit
    EXPECT_EQ(Database::GetChannelSetting(1, "isChannelOpen"), 1);
    Database::SetChannelSetting(1, "MacroDetector", 2);
    EXPECT_EQ(Database::GetChannelSetting(1, "MacroDetector"), 2);
    // Setting names that are not accepted are refused with invalid_argument, on reading and on
    // writing alike, whether they carry SQL or are a plain word such as "channel".
    EXPECT_THROW(Database::GetChannelSetting(1, "channel; DROP TABLE CHANNEL_SETTINGS"), std::invalid_argument);
    EXPECT_THROW(Database::SetChannelSetting(1, "channel", 5), std::invalid_argument);
    EXPECT_ANY_THROW(Database::GetChannelSetting(9, "isChannelOpen"));
    // The comparison is exact, so a float must survive storing and reading without loss. 1.1 has
    // no exact binary form, and the other values stretch from 0.0095 to 1e20, where short or
    // fixed-point text would lose digits.
    for (float f : {1.1f, 0.0095f, 1234.5f, 1e20f}) {
        Database::SetCoefients("mage", "priest", f);
        EXPECT_EQ(Database::GetCoefients("mage", "priest"), f);
    }
    EXPECT_ANY_THROW(Database::GetCoefients("mob", "mage"));
}

TEST_P(Ops, KingTreasuryRulesAndElections) {
    // Wider than 32 bits: bound as int64.
    Database::UpdateKingInfos(3000000000, 7, 1);
    // The arguments are the nation's sum, the king's own sum and the nation number. Nation 2 gets
    // a negative sum, which must be kept as it is and must not touch nation 1.
    Database::UpdateKingInfos(-5, 1, 2);
    EXPECT_EQ(Database::KINGNationCase(1), 3000000000);
    EXPECT_EQ(Database::KINGSelfCase(1), 7);
    EXPECT_EQ(Database::KINGNationCase(2), -5);
    // The amount is taken off the nation's sum: 3000000000 - 1000000000 = 2000000000.
    Database::UpdateNationWithdraw(1, 1000000000);
    EXPECT_EQ(Database::KINGNationCase(1), 2000000000);
    Database::UpdateKingWithdrawAll(1);
    EXPECT_EQ(Database::KINGSelfCase(1), 0);
    // A king column that has not been filled yet reads as nullopt.
    EXPECT_EQ(Database::KING(1), std::nullopt);
    Sql("UPDATE KING_SETTINGS SET king1='Arthur'");
    EXPECT_EQ(Database::KING(1), "Arthur");
    EXPECT_EQ(Database::GetKingName(1), "Arthur");
    // A second row makes the settings ambiguous. The king then reads as nullopt and the sum as 0;
    // neither getter picks one of the rows.
    Sql("INSERT INTO KING_SETTINGS (king1) VALUES ('Second')");
    EXPECT_EQ(Database::KING(1), std::nullopt);  // not exactly one row
    EXPECT_EQ(Database::KINGNationCase(1), 0);

    EXPECT_EQ(Database::GetKingRules().size(), 12u);
    // The same rule shows up in two forms: as position 3 in the flat list of 12 values, and under
    // the key "expEvent,2", rule name and nation, for its time text.
    Database::SetKingRule("expEvent", 2, 50, "01.01.2030 10:00");
    EXPECT_EQ(Database::GetKingRules()[3], 50.0f);
    EXPECT_EQ(Database::GetKingRulesString().at("expEvent,2"), "01.01.2030 10:00");

    // Ten messages go in but at most eight come out, newest first: m9 down to m2, with m0 and m1
    // dropped. The message of the other king is newer still and must not appear.
    for (int i = 0; i < 10; ++i) Database::InsertKingMessage("Arthur", "m" + std::to_string(i));
    Database::InsertKingMessage("Other", "x");
    auto msgs = Database::GetKingMessages("Arthur");
    ASSERT_EQ(msgs.size(), 8u);
    EXPECT_EQ(msgs.front(), "m9");
    EXPECT_EQ(msgs.back(), "m2");

    // Without candidates the result is nullopt. Otherwise each name is followed by a comma, so A
    // and B of nation 1 give "A,B,", and C of nation 2 stays out.
    EXPECT_EQ(Database::KingCandidates(1), std::nullopt);
    Sql("INSERT INTO KING_CANDIDATE (name, nation) VALUES ('A', 1), ('B', 1), ('C', 2)");
    EXPECT_EQ(Database::KingCandidates(1), "A,B,");
    EXPECT_FALSE(Database::isPlayerVotedKing("acc"));
    // The vote is remembered for the account, the second argument, not for the candidate.
    Database::VoteForAKing("A", "acc", 1);
    EXPECT_TRUE(Database::isPlayerVotedKing("acc"));
}

TEST_P(Ops, EventsAndDungeons) {
    Sql("UPDATE EVENT_STATUS SET isActive=1 WHERE event IN ('ONEPLUS', 'GLORY_ARENA')");
    // Only the value 1 counts as active for the list, so this event with 2 must be missing from
    // it.
    Sql("UPDATE EVENT_STATUS SET isActive=2 WHERE event='CURSED_VALLEY'");
    EXPECT_THAT(Database::GetActiveEventList(),
                ::testing::UnorderedElementsAre("ONEPLUS/One Plus One", "GLORY_ARENA/Arena of Glory"));
    Database::SetEventActive("GLORY_ARENA", 0);
    EXPECT_EQ(Database::GetEventIsActive("GLORY_ARENA"), 0);
    EXPECT_ANY_THROW(Database::GetEventIsActive("NOPE"));
    // rfind with start position 0 can match only at the beginning, so this checks that the text
    // starts with the event's map name and a slash.
    EXPECT_EQ(Database::GetEventInfo("GLORY_ARENA").value_or("").rfind("event_glory_arena/", 0), 0u);
    EXPECT_EQ(Database::GetEventInfo("NOPE"), std::nullopt);

    Sql("DELETE FROM EVENT_TRIGGERS");  // the shipped timetable aside
    Sql("INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) "
        "VALUES ('rizador', 1, 'GLORY_ARENA', 20, 0, 5, -1), ('rizador', 2, 'X', 1, 1, 1, 1)");
    // Both triggers are on the same map, so the single result shows that the channel filters too.
    auto triggers = Database::GetEventTriggers(1, "rizador");
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].EventCode, "GLORY_ARENA");
    EXPECT_EQ(triggers[0].EventTriggerSecond, 5);
    EXPECT_EQ(triggers[0].EventTriggerDay, -1);

    // The lists for 1 and 2 exist even when nobody has entered, so a caller can read both without
    // checking first.
    auto empty = Database::GetPlayersEventEntering("FROZEN_PALACE");
    EXPECT_EQ(empty.size(), 2u);
    EXPECT_TRUE(empty[1].empty() && empty[2].empty());
    EXPECT_TRUE(Database::SetEventEntering("Ali", "GLORY_ARENA", 2, "a"));
    EXPECT_TRUE(Database::SetEventEntering("Ali", "GLORY_ARENA", 3, "b"));
    EXPECT_TRUE(Database::SetEventEntering("Ali", "FROZEN_PALACE", 1, ""));
    // Tickets come back as one flat list with four values each, so two tickets give 8. Within a
    // ticket, position 1 is the first extra value, 2 the second and 3 the id that
    // DeleteEventEntering takes.
    auto tickets = Database::GetEventEntering("Ali", "GLORY_ARENA");
    ASSERT_EQ(tickets.size(), 8u);
    EXPECT_EQ(tickets[1].AsInt32(), 2);
    EXPECT_EQ(tickets[2].AsText(), "a");
    // Without an event filter there are five values per ticket, the event code being the fifth:
    // three tickets give 15.
    auto any = Database::GetEventEnteringOnlyPlayer("Ali");
    ASSERT_EQ(any.size(), 15u);
    EXPECT_EQ(any[4].AsText(), "GLORY_ARENA");
    // The first extra value chooses the list: Ali entered with 1. A 3 has no list, which is why
    // the GLORY_ARENA call below throws.
    EXPECT_EQ(Database::GetPlayersEventEntering("FROZEN_PALACE")[1], std::vector<std::string>{"Ali"});
    EXPECT_ANY_THROW(Database::GetPlayersEventEntering("GLORY_ARENA"));  // extraData1 2 and 3
    Database::DeleteEventEntering(tickets[3].AsInt32());
    EXPECT_EQ(Database::GetEventEntering("Ali", "GLORY_ARENA").size(), 4u);
    Database::ResetEventEntering("GLORY_ARENA");
    // The reset removes the remaining GLORY_ARENA ticket only; the five values left are the
    // FROZEN_PALACE one.
    EXPECT_EQ(Database::GetEventEnteringOnlyPlayer("Ali").size(), 5u);

    Sql("DELETE FROM EVENT_GIFTS");  // the shipped gift rows aside
    Sql("INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES ('GLORY_ARENA', 'Potion', 3, '1', 1)");
    auto gifts = Database::GetEventGifts("GLORY_ARENA");
    ASSERT_EQ(gifts.size(), 1u);
    EXPECT_EQ(gifts[0].gift, "Potion");
    EXPECT_EQ(gifts[0].amount, 3);
    // The event asked for is not repeated in the returned gifts.
    EXPECT_EQ(gifts[0].EventCode, std::nullopt);

    Database::SetDailyDungeon("", "Wolves", "DUNGEON_OF_FELLOWSHIP");
    // The clan entry is found although the dungeon name asked for differs from the stored one.
    EXPECT_TRUE(Database::isDailyDungeonSetClan("Wolves", "ANY"));
    // An entry made for a clan says nothing about an account; the account needs its own, added
    // next.
    EXPECT_FALSE(Database::isDailyDungeonSetPlayer("acc", "DUNGEON_OF_FELLOWSHIP"));
    Database::SetDailyDungeon("acc", "", "DUNGEON_OF_FELLOWSHIP");
    EXPECT_TRUE(Database::isDailyDungeonSetPlayer("acc", "DUNGEON_OF_FELLOWSHIP"));
    Database::ResetDailyDungeons();
    EXPECT_FALSE(Database::isDailyDungeonSetClan("Wolves", ""));

    Sql("INSERT INTO NPC_LIST (npcId, isActive) VALUES (7, 2)");
    // The stored number is returned as it is, so it need not be 0 or 1. An NPC without a row
    // throws.
    EXPECT_EQ(Database::GetNpcIsActive(7), 2);
    EXPECT_ANY_THROW(Database::GetNpcIsActive(8));
}

TEST_P(Ops, ContentTables) {
    auto exp = Database::ExpsForLevel();
    ASSERT_EQ(exp.size(), 81u);
    EXPECT_EQ(exp[0], 0);
    // The starting table ends at index 80, so level 81 is appended at the end. Its value is beyond
    // 32 bits.
    Database::InsertExpForLevel(81, 9000000000);
    EXPECT_EQ(Database::ExpsForLevel().back(), 9000000000);

    Database::ResetSkillDB();  // counted below: without the starting rows
    Database::SetSkillDB("Fireball", 30, 1.5f, 0.25f, 8, 12, 1.1f, 5);
    // This row is written by hand to mix '1.5' and '0,5': both decimal marks must be understood
    // when skills are read.
    Sql("INSERT INTO SKILL_TABLE VALUES ('Heal', 10, '1.5', '0,5', '2', '3', '1', 1, '0.1')");
    auto skills = Database::GetSkillsDB();
    ASSERT_EQ(skills.size(), 2u);
    EXPECT_EQ(skills["Fireball"].CastTime, 1.5f);
    EXPECT_EQ(skills["Fireball"].EkCarpan, 1.1f);
    EXPECT_EQ(skills["Heal"].CastTime, 1.5f);
    EXPECT_EQ(skills["Heal"].DamageTime, 0.5f);
    EXPECT_EQ(skills["Heal"].EverySecondDamageCoef, 0.1f);
    // A second row with the same skill name makes the whole read throw instead of letting one row
    // win.
    Sql("INSERT INTO SKILL_TABLE VALUES ('Heal', 10, '1', '1', '1', '1', '1', 1, '1')");
    EXPECT_ANY_THROW(Database::GetSkillsDB());
    Database::ResetSkillDB();
    EXPECT_TRUE(Database::GetSkillsDB().empty());

    Database::ResetQuestsDB();
    // Reward items are "name,count" pairs ended by a bar. "Potion,2|Sword,1|" gives the items
    // Potion and Sword with counts 2 and 1, and the final bar adds no empty item.
    Database::SetQuestDB("Wolves", 3, 1, 500, 7000000000, "Potion,2|Sword,1|", 1, 10, "wolf", "", 0);
    // This row holds '1.000' where the one above has 500. It must be left out and logged by name
    // while the other quest still loads.
    Sql("INSERT INTO QUEST_TABLE VALUES ('Bad', 1, 2, '1.000', '1', '', 0, '', 0, '', 0, 1)");
    // The capture has to exist before GetQuests runs, or the error line would be missed.
    LogCapture log;
    auto quests = Database::GetQuests();
    ASSERT_EQ(quests.size(), 1u);
    const QuestProperty& q = quests["Wolves"];
    EXPECT_TRUE(q.Completable);
    EXPECT_TRUE(q.isActive);
    EXPECT_EQ(q.rewardExperience, 7000000000);
    // The outer parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(q.rewardItems, (std::vector<std::string>{"Potion", "Sword"}));
    EXPECT_EQ(q.rewardItemCounts, (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(q.KillMonster, "wolf");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Bad : "));
    Database::ResetQuestsDB();
    EXPECT_TRUE(Database::GetQuests().empty());

    Sql("INSERT INTO CUSTOM_DROPS (monster, item, probability, arti, nonTradable, absolute) VALUES "
        "('wolf', 'Potion', 25, 0, 1, 0), ('wolf', 'Sword', 1000, 2, 0, 1), ('bear', 'Potion', 5, 0, 2, 2)");
    EXPECT_THAT(Database::GetCustomDropMonsters(), ::testing::UnorderedElementsAre("wolf", "bear"));
    auto drops = Database::GetCustomDrops("wolf");
    ASSERT_EQ(drops.size(), 2u);
    // Probability is stored in thousandths: 25 becomes 0.025 and 1000 becomes 1.
    EXPECT_EQ(drops[0].probability, 0.025f);
    EXPECT_TRUE(drops[0].NonTradeable);
    EXPECT_EQ(drops[1].probability, 1.0f);
    EXPECT_TRUE(drops[1].Absolute);
    EXPECT_FALSE(Database::GetCustomDrops("bear")[0].NonTradeable);  // only 1 is true

    // Flags here follow another rule than in CUSTOM_DROPS: a 2 counts as true in this table but as
    // false there.
    Sql("INSERT INTO MONSTER_TABLE VALUES ('wolf', 2, 0)");
    auto monsters = Database::GetMonstersTable();
    EXPECT_TRUE(monsters["wolf"].OnlyCustomDrops);  // not 0 is true
    EXPECT_FALSE(monsters["wolf"].IsNotAggresive);
}

TEST_P(Ops, RenamesClansLettersMuteAndTradingShack) {
    // The last two arguments are clan and clan rank. Master has rank 2 and is online, Member is
    // offline, and Gone is deleted.
    AddCharacter("Master", "a1", "x", 1, 0, "Wolves", 2);
    AddCharacter("Member", "a2", "", 1, 0, "Wolves", 0);
    AddCharacter("Gone", "a2", "", 1, 1, "Wolves", 0);
    EXPECT_TRUE(Database::isOnlyLeaderOnline("Wolves"));
    Sql("UPDATE characters_new SET online='x' WHERE name='Member'");
    EXPECT_FALSE(Database::isOnlyLeaderOnline("Wolves"));
    // With nobody online the query has no rows, which must give false and not a read past the end.
    Sql("UPDATE characters_new SET online='' WHERE name='Member' OR name='Master'");
    EXPECT_FALSE(Database::isOnlyLeaderOnline("Wolves"));
    EXPECT_EQ(Database::GetAccountCountInClan("a2"), 1);  // the deleted one does not count

    Database::SaveGuild("Wolves", "");
    // Called for its side effect: it creates the bank row, so the rename has something to change
    // in its third table.
    Database::GetClanBank("Wolves");
    Database::ChangeClanName("Wolves", "Bears");
    // All three characters move, the deleted one included.
    EXPECT_EQ(Count("SELECT count(*) FROM characters_new WHERE clan='Bears'"), 3);
    EXPECT_TRUE(Database::GuildExists("Bears"));
    // Text "0" proves the existing row was renamed. Had it been left behind, this first read under
    // the new name would return no text.
    EXPECT_EQ(Database::GetClanBank("Bears").BankText, "0");
    // A failure on the last table leaves every table on the old name.
    Sql("DROP TABLE CLAN_BANK");
    // The bank is the last of the three updates, so the first two have already run when it fails.
    // The checks below show that leaving without a commit undoes them.
    EXPECT_ANY_THROW(Database::ChangeClanName("Bears", "Cats"));
    EXPECT_EQ(Count("SELECT count(*) FROM characters_new WHERE clan='Bears'"), 3);
    EXPECT_TRUE(Database::GuildExists("Bears"));

    Database::KickFromClanIfOffline("Member");
    EXPECT_EQ(Database::GetAccountCountInClan("a2"), 0);
    Database::ChangeClass("Member", "priest");
    Database::ChangeCharacterName("Member", "Renamed");
    EXPECT_EQ(Count("SELECT count(*) FROM characters_new WHERE name='Renamed' AND class='priest'"), 1);
    Database::MutePlayer("Renamed", "31122030");
    // The mute time is handed over as text and compared here as a number; "0" afterwards lifts the
    // mute.
    EXPECT_EQ(Count("SELECT muted FROM characters_new WHERE name='Renamed'"), 31122030);
    Database::MutePlayer("Renamed", "0");
    EXPECT_EQ(Count("SELECT muted FROM characters_new WHERE name='Renamed'"), 0);

    EXPECT_EQ(Database::LetterForChar("Renamed"), "");
    Sql("INSERT INTO CHARACTER_LETTERS (itemID, amount, sender, sentDate, character) VALUES "
        "('I00000001', 2, 'Ali', '01.01.2024 10:00', 'Renamed'), ('COINS', 50, 'Veli', '02.01.2024 11:00', 'Renamed')");
    std::string letters = Database::LetterForChar("Renamed");
    // Each letter ends with its row id and a slash. The ids 1 and 2 are expected because these are
    // the first letters in the table.
    EXPECT_EQ(letters, "I00000001,2,Ali,01.01.2024 10:00,1/COINS,50,Veli,02.01.2024 11:00,2/");

    Database::GiveMoneyViaTradingShack("a1", 5000000000);
    Database::ListAnItemOnTradingShack("code", "GIFT", 0, 0, "a1", "Master");
    // Here the character name comes before the account name, the reverse of the call above.
    Database::ListAnItemOnTradingShackWithName("code2", "Sword", 3, 100, "Master", "a1", "GM");
    // Three rows belong to a1, but the payout and the GIFT row are not counted, which leaves the
    // Sword.
    EXPECT_EQ(Database::TradingShackItemCount("a1"), 1);
    EXPECT_EQ(Count("SELECT price FROM TRADING_SHACK WHERE itemName='REVENUE'"), 5000000000);
    // The payout's log row carries the same amount, again wider than 32 bits.
    EXPECT_EQ(Count("SELECT para FROM logs WHERE yol='TS GIVE MONEY' AND kim='a1'"), 5000000000);
    // The log kind picks the table, with regard to case: "PvP" goes to LOGS_PvP and "pvp" to the
    // general logs.
    Database::InsertLog("a", "b", "PvP", "", "", 0);
    Database::InsertLog("a", "b", "pvp", "", "", 0);
    EXPECT_EQ(Count("SELECT count(*) FROM LOGS_PvP"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM logs WHERE yol='pvp'"), 1);
}

TEST_P(Ops, RewardsCouponsCraftsSymbolsDinar) {
    // Only this test's rows, not the shipped ones.
    for (const char* t : {"DAILY_REWARDS", "SPINNING_WHEEL_GIFTS", "ITEM_SETS", "SYSTEM_CRAFT", "GIFT_CODES", "SYMBOL_MARKET"})
        Sql(std::string("DELETE FROM ") + t);
    Sql("INSERT INTO DAILY_REWARDS VALUES ('Potion', 5, 1, 0, 1, 100), ('Sword', 1, 2, 60, 0, 0)");
    auto daily = Database::GetDailyRewards();
    ASSERT_EQ(daily.size(), 2u);
    // Index 1 is the Potion row with its 100, although that row was inserted first.
    EXPECT_EQ(daily[1].needNp, 100);
    EXPECT_EQ(Database::LastDayForDailyRewards("acc"), std::nullopt);
    // Stage -1 means the account has no record yet, which keeps it apart from stage 0, the value a
    // new record starts with.
    EXPECT_EQ(Database::LastStageForDailyRewards("acc"), -1);
    Database::InsertDailyReward("acc", "01.01.2024 10:00");
    EXPECT_EQ(Database::LastStageForDailyRewards("acc"), 0);
    Database::UpdateDailyReward("acc", "02.01.2024 10:00", 3);
    EXPECT_EQ(Database::LastDayForDailyRewards("acc"), "02.01.2024 10:00");
    EXPECT_EQ(Database::LastStageForDailyRewards("acc"), 3);

    for (int i = 1; i <= 12; ++i)
        Sql("INSERT INTO SPINNING_WHEEL_GIFTS VALUES (@id, 'Gift', @id, 7, 1)", {{"@id", i}});
    auto wheel = Database::GetSpinningWheelGifts();
    ASSERT_EQ(wheel.size(), 12u);
    // Table ids start at 1 and the keys at 0, so ids 1 to 12 become keys 0 to 11. The amount
    // equals the id, hence 12 under key 11.
    EXPECT_EQ(wheel.begin()->first, 0);
    EXPECT_EQ(wheel.rbegin()->first, 11);
    EXPECT_EQ(wheel[11].Amount, 12);
    EXPECT_EQ(Database::GetSpinnigWheelGift(3)->Time, 7);
    EXPECT_EQ(Database::GetSpinnigWheelGift(30), std::nullopt);
    EXPECT_FALSE(Database::isPlayerHaveFreeSpinningWheel("acc"));
    Database::SetDailySpinningWheel("acc");
    // The answer turns true once SetDailySpinningWheel has recorded the account, and false again
    // after the daily reset.
    EXPECT_TRUE(Database::isPlayerHaveFreeSpinningWheel("acc"));
    Database::ResetDailySpinningWheelSpins();
    EXPECT_FALSE(Database::isPlayerHaveFreeSpinningWheel("acc"));

    Sql("INSERT INTO ITEM_SETS (itemSet, item, amount, arti, duration, tradable) VALUES "
        "('reward', 'Sword', 1, 3, 0, 1), ('reward', 'Shield', 1, 0, 0, 1), ('parts', 'Ore', 5, 0, 0, 1)");
    Sql("INSERT INTO SYSTEM_CRAFT VALUES ('SwordCraft', 'reward', 'parts', 5000000000)");
    auto crafts = Database::GetCraftSets();
    // The reward set lists two items; the craft takes the first, Sword, as its reward, while the
    // parts set supplies the items to gather.
    EXPECT_EQ(crafts["SwordCraft"].RewardItem.ItemName, "Sword");
    EXPECT_EQ(crafts["SwordCraft"].GatherItems.size(), 1u);
    EXPECT_EQ(crafts["SwordCraft"].CraftFee, 5000000000);
    // One craft that names an item set without rows makes the whole read throw, unlike quests,
    // where a bad row is skipped.
    Sql("INSERT INTO SYSTEM_CRAFT VALUES ('Broken', 'none', 'parts', 1)");
    EXPECT_ANY_THROW(Database::GetCraftSets());

    EXPECT_EQ(Database::CouponCodeLookup("CODE"), std::nullopt);
    Sql("INSERT INTO GIFT_CODES (giftCode, itemSet) VALUES ('CODE', 'reward'), ('CODE', 'parts')");
    // A code may have several rows; each contributes its item set, so both come back.
    EXPECT_EQ(Database::CouponCodeLookup("CODE"), (std::vector<std::string>{"reward", "parts"}));
    Database::SetCouponCodeUsed("CODE", "other");
    // Use is recorded per account: "other" has used the code, and "acc" still may.
    EXPECT_EQ(Database::CouponCodeIsUsed("CODE", "acc"), std::nullopt);
    Database::SetCouponCodeUsed("CODE", "acc");
    EXPECT_TRUE(Database::CouponCodeIsUsed("CODE", "acc").has_value());

    Sql("INSERT INTO SYMBOL_MARKET VALUES (4, 'Sword', 1, 2, 0, 1, 50)");
    // Market items are keyed by their id as text, so id 4 is found under "4".
    EXPECT_EQ(Database::GetSymbolMarketItems()["4"].Price, 50);
    EXPECT_EQ(Database::GetDinarBorsaSetting("buyPrice"), 1000000);
    Database::SetDinarBorsaSetting("buyPrice", 5);
    EXPECT_EQ(Database::GetDinarBorsaSetting("buyPrice"), 5);
    EXPECT_ANY_THROW(Database::GetDinarBorsaSetting("none"));
    EXPECT_EQ(Database::GetDinarBorsaSettingString("serverName"), "Rizador");
    EXPECT_EQ(Database::GetDinarBorsaSettingString("none"), std::nullopt);
}

// Text that looks like SQL is stored and read back as the same text by every operation that
// takes text.
TEST_P(Ops, SqlInTextIsStoredAsText) {
    // Each value tries another way to upset a statement: a lone quote, a closed statement followed
    // by a new one, comment marks, a parameter name and double quotes.
    const std::string nasty[] = {"a'b", "x'); DROP TABLE characters_new; --", "/* c */ --", "@name", "\"q\";"};
    for (const std::string& t : nasty) {
        // Adds the current text to any failure message, since the same lines run for all five
        // values.
        SCOPED_TRACE(t);
        AddCharacter(t, t, "", 2);
        EXPECT_TRUE(Database::CharacterExists(t));
        EXPECT_EQ(Database::GetAccountFromCharacterName(t), t);
        EXPECT_EQ(Database::CharacterCH(t), 2);
        Database::ChangeClass(t, t);
        Database::MutePlayer(t, "1");
        // ChangePass is not expected to create an account, so the row is put in first; the bank
        // row further down is inserted for the same reason.
        Sql("INSERT INTO accounts (name) VALUES (@n)", {{"@n", t}});
        Database::ChangePass(t, t);
        EXPECT_TRUE(Database::IsValidAccount(t, t));
        Database::SetAccountPremium(t, 1, t.substr(0, 15));
        EXPECT_EQ(Database::GetAccountPremium(Database::GetAccountIndex(t)), "1/" + t.substr(0, 15));
        Sql("INSERT INTO USER_BANK (account) VALUES (@n)", {{"@n", t}});
        Database::SaveBank(t, t, 1);
        EXPECT_EQ(Database::GetBank(Database::GetBankIndex(t)).BankText, t);
        // The first read creates the clan's bank row, which SaveClanBank then fills.
        Database::GetClanBank(t);
        Database::SaveClanBank(t, t, 2);
        EXPECT_EQ(Database::GetClanBank(t).BankText, t);
        Database::AddPlayerToJail(t);
        EXPECT_TRUE(Database::IsPlayerInJail(t));
        Database::SaveGuild(t, t);
        EXPECT_TRUE(Database::GuildExists(t));
        Database::InsertKingMessage(t, t);
        EXPECT_EQ(Database::GetKingMessages(t).at(0), t);
        Database::VoteForAKing(t, t, 1);
        EXPECT_TRUE(Database::isPlayerVotedKing(t));
        Database::SetEventEntering(t, t, 1, t);
        EXPECT_EQ(Database::GetEventEntering(t, t).at(2).AsText(), t);
        Database::SetDailyDungeon(t, t, t);
        EXPECT_TRUE(Database::isDailyDungeonSetPlayer(t, t));
        Database::InsertDailyReward(t, t);
        EXPECT_EQ(Database::LastDayForDailyRewards(t), t);
        Database::SetCouponCodeUsed(t, t);
        EXPECT_TRUE(Database::CouponCodeIsUsed(t, t));
        Database::SetDailySpinningWheel(t);
        EXPECT_TRUE(Database::isPlayerHaveFreeSpinningWheel(t));
        Database::ListAnItemOnTradingShack(t, t, 0, 1, t, t);
        EXPECT_EQ(Database::TradingShackItemCount(t), 1);
        Database::InsertLog(t, t, t, t, t, 0);
        EXPECT_EQ(Count("SELECT count(*) FROM logs WHERE esyaIsim=@t", {{"@t", t}}), 1);
        Database::SetQuestDB(t, 1, 1, 1, 1, "", 0, 0, t, t, 0);
        EXPECT_EQ(Database::GetQuests().at(t).KillMonster, t);
    }
    // One character per value must remain. Had the DROP TABLE text been executed, this count would
    // fail, and the 12 rules show that a neighbouring table is intact too.
    EXPECT_EQ(Count("SELECT count(*) FROM characters_new"), 5);
    EXPECT_EQ(Count("SELECT count(*) FROM KING_RULES"), 12);
}

// Parameterised tests run only when they are instantiated with parameter values, which is done
// here for the Ops cases.
DB_DRIVERS(Ops);

}  // namespace

namespace {

TEST(ScriptStatements, SplitsAtSemicolonsOutsideQuotesAndComments) {
    using V = std::vector<std::string>;
    struct Case {
        const char* script;
        V statements;
    } cases[] = {
        {"CREATE TABLE a (x INT);\nCREATE INDEX IF NOT EXISTS ax ON a (x);\n",
         {"CREATE TABLE a (x INT);", "\nCREATE INDEX IF NOT EXISTS ax ON a (x);"}},
        {"INSERT INTO a VALUES ('x;y');", {"INSERT INTO a VALUES ('x;y');"}},
        {"INSERT INTO a VALUES ('it''s; fine');", {"INSERT INTO a VALUES ('it''s; fine');"}},
        {"-- a note; not a statement\nSELECT 1;", {"\nSELECT 1;"}},
        {"SELECT 1;\n  \n-- trailing note\n", {"SELECT 1;"}},
        {"SELECT 2", {"SELECT 2"}},
    };
    // Statements keep their semicolon and any leading newline, while comments and blank remainders
    // are dropped. "-- a note; not a statement" followed by a line with SELECT 1; gives "\nSELECT
    // 1;", since the semicolon in the comment does not split. A doubled quote stays inside its
    // string, and a last statement without a semicolon still counts.
    for (const Case& c : cases) EXPECT_EQ(Database::ScriptStatements(c.script), c.statements) << c.script;
}

}  // namespace
