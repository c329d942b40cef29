/*
 * Checks the settings load, the channel check and the king treasury against a test database, then
 * the opening of the database through server.ini and its recovery after a server restart. The
 * Settings tests change rows with Sql, run the code under test and compare the fields of
 * ServerSettings and the captured log lines. The later tests go through the shared Database state
 * themselves, so they close it with Database::Reset when they are done.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/engine/dates.h"
#include "platform/engine/log.h"
#include "server/db/db_test_fixture.h"
#include "foundation/scriptable_item.h"
#include "server/db/item_string.h"
#include "server/db/server_settings.h"

namespace {

using Settings = DbTest;

// Leaves both event callbacks unset, so a load with this context skips the event triggers unless
// the test adds them.
SettingsContext Channel1() {
    SettingsContext c;
    c.channel = [] { return 1; };
    c.sceneName = "rizador";
    return c;
}

// Loads twice on one object: the first pass checks values from the start, middle and end of the
// load, the second that a repeated load picks up a changed row without growing its containers.
TEST_P(Settings, LoadOnStartingRowsFillsEveryField) {
    Sql("UPDATE GLOBAL_SETTINGS SET value='250' WHERE setting='experience'");
    // The decimal comma is deliberate: the value must be read as 80.9 and then cut to 80.
    Sql("UPDATE GLOBAL_SETTINGS SET value='80,9' WHERE setting='MaxLevel'");
    // MacroDetector=2 covers the rule that only 1 switches a channel flag on.
    Sql("UPDATE CHANNEL_SETTINGS SET MacroDetector=2, LookupActivation=1, CanDropAnyTime=0");
    // Only the first king gets a name, so the checks below see both a named nation and one whose
    // entry is nullopt.
    Sql("UPDATE KING_SETTINGS SET king1='Arthur'");
    Sql("INSERT INTO CUSTOM_DROPS (monster, item, probability, arti, nonTradable, absolute) VALUES ('wolf', 'Potion', 25, 0, 0, 0)");
    Sql("DELETE FROM EVENT_TRIGGERS");  // the shipped timetable aside
    Sql("INSERT INTO EVENT_TRIGGERS (map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay) "
        "VALUES ('rizador', 1, 'GLORY_ARENA', 20, 0, 0, -1)");
    ServerSettings s;
    std::vector<GameEvent> scheduled;
    SettingsContext ctx = Channel1();
    // Stands in for the scene's event manager: the load calls this before it schedules, so the
    // list holds just the triggers of the latest load.
    ctx.clearEvents = [&] { scheduled.clear(); };
    ctx.scheduleEvent = [&](const GameEvent& e) { scheduled.push_back(e); };
    LogCapture log;
    ASSERT_TRUE(SetCoefficient(s, ctx));
    EXPECT_TRUE(log.Contains("ALL COFIS REFRESHED"));
    EXPECT_EQ(s.classes.size(), 7u);
    // Six first names times seven second names; "mob" is never the first.
    EXPECT_EQ(s.PlayerCoofients.size(), 42u);
    EXPECT_EQ(s.PlayerCoofients.at("warriorXmob"), 1.0f);
    EXPECT_EQ(s.GlobalEXP, 2.5f);
    EXPECT_EQ(s.GlobalMana, 1.1f);
    EXPECT_EQ(s.ItemsForGloryArena.size(), 4u);
    EXPECT_EQ(s.MaxLevelForArenaOfGlory, 60);
    EXPECT_EQ(s.CursedValleySealProbability, 1300);
    EXPECT_EQ(s.BloodySkullProbabilityPvP, 16);
    EXPECT_EQ(s.IsOnePlusOneActive, 0);
    ASSERT_EQ(s.KING.size(), 3u);
    EXPECT_EQ(s.KING[0], "BOS");
    EXPECT_EQ(s.KING[1], "Arthur");
    EXPECT_EQ(s.KING[2], std::nullopt);
    EXPECT_EQ(s.MaxLevel, 80);  // truncated, not rounded
    EXPECT_EQ(s.MaxItemUpgradeLevel, 10);
    EXPECT_EQ(s.ExpForLevel->size(), 81u);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].EventCode, "GLORY_ARENA");
    EXPECT_EQ(s.TradingShackActive, 1);
    EXPECT_EQ(s.GlobalChatActive, 0);
    EXPECT_TRUE(s.IsKummandWorking);
    EXPECT_FALSE(s.CanDropAnyTime);
    EXPECT_FALSE(s.IsAutoClickVerificationActive);  // 2 is not 1
    EXPECT_TRUE(s.LookupActivation);
    EXPECT_EQ(s.CustomDrops.at("wolf").size(), 1u);
    EXPECT_EQ(s.ElderSouldMaxBossCount, 3);
    EXPECT_EQ(s.CharacterCreateLevel, 1);

    // One changed pair, again with a decimal comma; the sizes checked after the reload must stay
    // at 7 and 42.
    Sql("UPDATE CHARACTER_COOFIENTS SET value='1,5' WHERE character1='mage' AND character2='mob'");
    ASSERT_TRUE(SetCoefficient(s, ctx));
    EXPECT_EQ(s.classes.size(), 7u);
    EXPECT_EQ(s.PlayerCoofients.size(), 42u);
    EXPECT_EQ(s.PlayerCoofients.at("mageXmob"), 1.5f);
}

// The shipped start kits load as a character's items; a kit the character load would refuse
// is dropped at the settings load with a line naming its setting, and the rest still loads.
// The shipped timetable never starts two events on one map server at the same moment: a map
// runs one event's sign-up at a time (the border defence war and the Frozen Palace both
// gather the players of "rizador").
TEST_P(Settings, TheShippedTimetableStartsOneEventAtATimeOnEachMap) {
    // The column positions are used below: 0 map, 1 channel, 2 event, 3 to 5 the time of day, 6
    // the day.
    const sql::Rows rows = Database::ExecuteReader(
        "SELECT map, channel, event, triggerHour, triggerMinute, triggerSecond, triggerDay FROM EVENT_TRIGGERS");
    ASSERT_FALSE(rows.empty());
    // The inner loop starts at i + 1, so a row is not compared with itself and a pair is looked at
    // once.
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            const sql::Row &a = rows[i], &b = rows[j];
            bool same = a.at(0).AsText() == b.at(0).AsText() && a.at(1).AsInt32() == b.at(1).AsInt32();
            // Compares hour, minute and second, and stops at the first difference.
            for (int k = 3; same && k < 6; ++k) same = a.at(k).AsInt32() == b.at(k).AsInt32();
            // A day of -1 clashes with any other day: 20:00:00 on day -1 and 20:00:00 on day 3 are
            // a conflict, the same time on days 2 and 3 is not.
            const int32_t da = a.at(6).AsInt32(), db = b.at(6).AsInt32();
            EXPECT_FALSE(same && (da == db || da == -1 || db == -1))
                << a.at(2).AsText() << " and " << b.at(2).AsText() << " start together on " << a.at(0).AsText();
        }
}

TEST_P(Settings, StartKitsAreCheckedAtTheLoad) {
    ServerSettings s;
    {
        // The block ends this capture before the refused kits are tried, so the clean load is
        // judged by its own lines.
        LogCapture log;
        ASSERT_TRUE(SetCoefficient(s, Channel1()));
        EXPECT_FALSE(log.Contains("refused"));
    }
    for (const auto* kit : {&s.WarriorItems, &s.AsasItems, &s.PriestItems, &s.MageItems}) {
        // Has to hold before the double dereference below, which needs a value in the optional.
        ASSERT_TRUE(kit->has_value());
        std::vector<ItemSlot> inventory, equipment;
        // 52 inventory places here and 25 equipment places below, both read from the same kit
        // text.
        ItemString::LoadInventory(inventory, 52, **kit);
        ItemString::LoadEquipment(equipment, 25, **kit);
        EXPECT_GT(inventory[0].amount, 0);                            // potions
        EXPECT_EQ(equipment[6].amount, 1);                            // the weapon in the right hand
        EXPECT_EQ(equipment[3].amount, 1);                            // the armour
        // The cast gives null when the item is not an EquipmentItem, so the assertion after it
        // also guards the access to ItemType.
        const auto* weapon = dynamic_cast<const EquipmentItem*>(&equipment[6].item.data());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->ItemType, "silah");
    }
    const std::string potion = "I00000001000000001010000000000000,";
    std::string full;
    // 77 entries are the 52 inventory and 25 equipment places together, so this text has the full
    // length and only the altered flag can get it refused.
    for (int i = 0; i < 77; ++i) full += i == 0 ? potion : "0,";
    struct Case {
        const char* key;
        std::string text;
    };
    // The second text swaps the 33 characters of the first entry for a variant with an "x" in it;
    // substr(33) keeps the rest from the comma on.
    for (const Case& c : {Case{"WarriorStart", potion + "0,0,"},                          // fewer than 52 entries
                          Case{"MageStart", "I0000000100000000101x000000000000" + full.substr(33)}}) {  // a flag
        SCOPED_TRACE(c.key);
        Sql("UPDATE GLOBAL_SETTINGS SET value=@v WHERE setting=@k", {{"@v", c.text}, {"@k", std::string(c.key)}});
        // A new capture per case. The bad WarriorStart row is still in the table during the second
        // case, so the check looks for the line that names this case's key.
        LogCapture log;
        ASSERT_TRUE(SetCoefficient(s, Channel1()));
        EXPECT_TRUE(log.Contains(std::string("setting ") + c.key + " are refused"));
        // Compares with an empty string on purpose: a nullopt would not be equal to it, so this
        // also shows that the setting still counts as present.
        EXPECT_EQ(c.key == std::string("WarriorStart") ? s.WarriorItems : s.MageItems, "");
        EXPECT_TRUE(s.PriestItems.has_value() && !s.PriestItems->empty());
    }
}

// Removes a row from the middle of the load and changes one setting read before it and one read
// after it. The earlier one must arrive as 70, while MaxLevel keeps its default 0 although its row
// says 5.
TEST_P(Settings, FaultEndsTheLoadAtItsStep) {
    Sql("DELETE FROM GLOBAL_SETTINGS WHERE setting='CursedValleySealProbability'");
    Sql("UPDATE GLOBAL_SETTINGS SET value='70' WHERE setting='MaxLevelAOG'");
    Sql("UPDATE GLOBAL_SETTINGS SET value='5' WHERE setting='MaxLevel'");
    ServerSettings s;
    LogCapture log;
    EXPECT_FALSE(SetCoefficient(s, Channel1()));
    EXPECT_FALSE(log.Contains("ALL COFIS REFRESHED"));
    EXPECT_EQ(s.MaxLevelForArenaOfGlory, 70);
    // The value of the failed step itself is still the default from ServerSettings.
    EXPECT_EQ(s.CursedValleySealProbability, 1300);
    EXPECT_EQ(s.MaxLevel, 0);
    EXPECT_FALSE(s.ExpForLevel.has_value());
}

// Passes the time in by hand, so nothing waits. Starting from 0.0 the check is due at 2, 4, 6, 8
// and 10; calls between those times must change nothing.
TEST_P(Settings, ChannelCheckReloadsWithin2sWhileTheFlagIsSet) {
    ServerSettings s;
    ChannelOpenCheck check(s, Channel1(), 0.0);
    LogCapture log;
    check.Tick(1.9);
    EXPECT_FALSE(s.isChannelOpen);
    check.Tick(2.0);
    EXPECT_TRUE(s.isChannelOpen);
    // The check itself ran, but with the reload flag off it must not load the settings.
    EXPECT_FALSE(log.Contains("ALL COFIS REFRESHED"));
    EXPECT_EQ(s.MaxLevel, 0);

    Sql("UPDATE CHANNEL_SETTINGS SET RefreshCoefficents=1, isChannelOpen=0");
    // The flag is already set, but the next run is due at 4.0, so the table is not read yet.
    check.Tick(3.0);
    EXPECT_EQ(s.MaxLevel, 0);
    check.Tick(4.0);
    EXPECT_FALSE(s.isChannelOpen);
    EXPECT_EQ(s.MaxLevel, 80);
    // Dropping the lines of the reload at 4.0 makes sure that the next match comes from the call
    // at 6.0.
    log.Clear();
    check.Tick(6.0);
    EXPECT_TRUE(log.Contains("ALL COFIS REFRESHED"));  // again every 2 s until cleared
    Sql("UPDATE CHANNEL_SETTINGS SET RefreshCoefficents=0");
    log.Clear();
    check.Tick(8.0);
    EXPECT_FALSE(log.Contains("ALL COFIS REFRESHED"));

    Sql("DELETE FROM CHANNEL_SETTINGS");  // a failed check keeps the old value
    check.Tick(10.0);
    EXPECT_FALSE(s.isChannelOpen);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "channel check"));
}

// Follows tax income from the booking through the save and back, with a fixed clock to decide
// which king events have ended.
TEST_P(Settings, KingTaxBookingSaveAndExpiredRules) {
    ServerSettings s;
    // For nation 1 the shares are 1, 15 and 15, which make 31. The king's shares of 10 and 150
    // divided by 200 are 0 in each call, so nothing adds up for him.
    s.AddTax(10, 1);
    // Integer division cuts toward zero: -25 / 10 is -2, not -3.
    s.AddTax(-25, 2);
    s.AddTax(150, 1);
    s.AddTax(150, 1);
    EXPECT_EQ(s.ElfNationCase, 31);
    EXPECT_EQ(s.ElfKingCase, 0);
    EXPECT_EQ(s.OrkNationCase, -2);
    // The shares are 60000000000 and 3000000000; even the king's part does not fit into 32 bits.
    s.AddTax(600000000000, 2);  // far beyond 32 bits
    // The clock stands at exactly 12:00, so the rule ending at 11:59 is over, while the one ending
    // at 12:00 still holds.
    Dates::SetNowForTests(Dates::ParseOrThrow("01.06.2030 12:00", Dates::kDayMinute, Dates::Zone::Local));
    Database::SetKingRule("expEvent", 1, 20, "01.06.2030 11:59");
    Database::SetKingRule("dropEvent", 2, 30, "01.06.2030 12:00");
    // An empty end time is skipped by the expiry check, so this tax must survive the save.
    Database::SetKingRule("tax", 2, 3, "");
    SaveKingInfos(s);
    // Releases the fixed clock, so that it does not carry over into other tests.
    Dates::SetNowForTests(std::nullopt);
    EXPECT_EQ(s.ElfNationCase, 0);
    EXPECT_EQ(s.ElfNationCaseBase, 31);
    // The earlier booking of -2 is part of the same sum.
    EXPECT_EQ(s.OrkNationCaseBase, 60000000000 - 2);
    EXPECT_EQ(s.OrkKingCaseBase, 3000000000);
    EXPECT_EQ(s.KingExpEvents, (std::vector<float>{0, 0}));  // ended: reset before the read
    EXPECT_EQ(s.KingDropEvents, (std::vector<float>{0, 30}));
    EXPECT_EQ(s.KingTax(2), 3.0f);
    EXPECT_EQ(s.KingEventsEnds.at("dropEvent,2"), "01.06.2030 12:00");

    // A failed save keeps the booking for the next run.
    Sql("DROP TABLE KING_SETTINGS");
    // The table is gone, so the update throws before the zeroing. The earlier bookings were
    // cleared by the good save, which leaves just this 100 / 10 = 10.
    s.AddTax(100, 1);
    LogCapture log;
    SaveKingInfos(s);
    EXPECT_EQ(s.ElfNationCase, 10);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "king treasury"));
}

// TEST_P tests do not run until their suite is instantiated; this line does that for Settings.
DB_DRIVERS(Settings);

// --- server.ini ------------------------------------------------------------------------------

struct DataFolder {
    // A temporary data folder that lives as long as the test's local variable.
    std::filesystem::path dir;
    DataFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "game-data-XXXXXX").string();
        // mkdtemp replaces the six X in the buffer itself, which is why the name is built in a
        // writable string.
        dir = mkdtemp(tmpl.data());
    }
    ~DataFolder() {
        // Reset comes first, because the SQLite file may lie in the folder that is removed next.
        Database::Reset();
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before Open reads it. A second call replaces the file.
    void Ini(const std::string& text) { std::ofstream(dir / "server.ini") << text; }
    std::string Folder() const { return dir.string(); }
};

// Returns an empty string when opening succeeds, so a search for an expected word in the result
// fails in that case too.
std::string OpenError(const std::string& folder) {
    try {
        Database::Open(folder);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The ini names no driver, and the test expects a SQLite file of that name to appear inside the
// data folder rather than in the working directory.
TEST(ServerIni, SqliteFileRelativeToTheDataFolder) {
    DataFolder d;
    d.Ini("[game]\ndb_name=game.db\n");
    LogCapture log;
    Database::Open(d.Folder());
    EXPECT_TRUE(log.Contains("connected to database"));
    EXPECT_TRUE(std::filesystem::exists(d.dir / "game.db"));
    EXPECT_TRUE(Database::IsValidAccount("test", "test"));
}

// Goes through four faults in turn: no ini file, no db_name in the [game] section, an unknown
// driver and a server that does not answer.
TEST(ServerIni, BadSettingsStopTheStartNamingFileAndKey) {
    DataFolder d;
    std::string missing = OpenError(d.Folder());
    EXPECT_NE(missing.find("server.ini"), std::string::npos) << missing;
    EXPECT_FALSE(Database::IsOpen());

    d.Ini("[other]\ndb_name=x.db\n");
    std::string noKey = OpenError(d.Folder());
    EXPECT_NE(noKey.find("\"db_name\""), std::string::npos) << noKey;
    EXPECT_NE(noKey.find("server.ini"), std::string::npos) << noKey;

    d.Ini("[game]\ndriver=oracle\ndb_name=x\n");
    EXPECT_NE(OpenError(d.Folder()).find("\"driver\""), std::string::npos);

    // Port 1 on the local machine is expected to refuse the connection, so the error comes from
    // connecting, not from reading the ini.
    d.Ini("[game]\ndriver=postgresql\nserver=127.0.0.1:1\nlogin_name=u\npassword=S3cretPw\ndb_name=x\n");
    LogCapture log;
    std::string refused = OpenError(d.Folder());
    EXPECT_NE(refused.find("server.ini"), std::string::npos) << refused;
    // The error text and the log may name the file but must not repeat the password.
    EXPECT_EQ(refused.find("S3cretPw"), std::string::npos) << refused;
    for (const auto& l : log.Lines()) EXPECT_EQ(l.text.find("S3cretPw"), std::string::npos);
    EXPECT_FALSE(Database::IsOpen());
}

// The server behind GAME_TEST_PG_VOLATILE restarts while the map server's connection is open:
// the next save goes through instead of failing until the process restarts.
TEST(DatabaseRestart, SavesGoOnAfterTheServerRestarts) {
    const char* script = std::getenv("GAME_TEST_PG_RESTART");
    // The skip returns from the test, so nothing below runs without both the volatile server and a
    // restart script.
    if (!sql::TestDatabase::PgAvailable("GAME_TEST_PG_VOLATILE") || !script || !*script)
        GTEST_SKIP() << "GAME_TEST_PG_VOLATILE or GAME_TEST_PG_RESTART is not set: restart test skipped";
    sql::TestDatabase db(sql::Dialect::PostgreSQL, "GAME_TEST_PG_VOLATILE");
    Database::Open(db.Open(), true);
    std::int32_t bank = Database::GetBankIndex("test");
    Database::SaveBankWithIndex(bank, "0,", 1);
    // system waits for the script to end, so the next save comes after the restart. A non-zero
    // result stops the test here, as the save would then prove nothing.
    ASSERT_EQ(std::system(script), 0);
    Database::SaveBankWithIndex(bank, "0,0,", 2);
    // The amount differs from the first save's 1, so a 2 can only come from the save after the
    // restart.
    EXPECT_EQ(Database::GetBank(bank).BankMoney, 2);
    // Closes the connection before the local test database object is destroyed.
    Database::Reset();
}

}  // namespace
