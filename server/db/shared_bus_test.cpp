#include "server/db/shared_bus.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"

namespace {

// The one bus contract, run on the host's preference file and on both database drivers.
enum class Backend { LocalFile, SQLite, PostgreSQL };

std::string BackendName(const ::testing::TestParamInfo<Backend>& i) {
    switch (i.param) {
        case Backend::LocalFile: return "LocalFile";
        case Backend::SQLite: return "DatabaseSQLite";
        default: return "DatabasePostgreSQL";
    }
}

class BusContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        if (GetParam() == Backend::LocalFile) {
            folder_ = std::filesystem::temp_directory_path() / ("bus_test_" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder_);
            Prefs::UseFile(folder_ / "prefs.db");
        } else {
            db_ = std::make_unique<sql::TestDatabase>(GetParam() == Backend::SQLite ? sql::Dialect::SQLite
                                                                                     : sql::Dialect::PostgreSQL);
        }
    }
    void TearDown() override {
        SharedBus::ResetForTests();
        if (!folder_.empty()) {
            Prefs::Close();
            Prefs::UseFile({});
            std::filesystem::remove_all(folder_);
        }
    }
    // A bus of its own, as a second process would open it.
    std::unique_ptr<SharedBus> Open() {
        if (GetParam() == Backend::LocalFile)
            return std::make_unique<SharedBus>(sql::OpenSqlite(Prefs::Path().string()), SharedBus::Store::Local);
        return std::make_unique<SharedBus>(db_->Open(), SharedBus::Store::Database);
    }
    std::filesystem::path folder_;
    std::unique_ptr<sql::TestDatabase> db_;
};

TEST_P(BusContract, ReadWriteTakeAndMissingKeys) {
    auto bus = Open();
    EXPECT_EQ(bus->Read("never"), "");
    EXPECT_EQ(bus->ReadInt("never"), 0);
    EXPECT_EQ(bus->ReadInt("pvpLimitCount", 30), 30);
    EXPECT_EQ(bus->Take("never"), "");

    bus->Write("cz_notice", "first");
    bus->Write("cz_notice", "second");  // one slot: the last write holds
    bus->WriteInt("isLunarOpen", 1);
    bus->Write("odd", "x1");
    EXPECT_EQ(bus->Read("cz_notice"), "second");
    EXPECT_EQ(bus->ReadInt("isLunarOpen"), 1);
    EXPECT_EQ(bus->ReadInt("odd", 7), 7);  // not a number reads as the fallback

    EXPECT_EQ(bus->Take("isLunarOpen"), "1");
    EXPECT_EQ(bus->Take("isLunarOpen"), "");  // taken once
    EXPECT_EQ(bus->ReadInt("isLunarOpen"), 0);

    // Conditional clear: only the value that was seen.
    bus->Write("disconnectChar", "Ayla");
    EXPECT_FALSE(bus->TakeIf("disconnectChar", "Bora"));
    EXPECT_TRUE(bus->TakeIf("disconnectChar", "Ayla"));
    EXPECT_EQ(bus->Read("disconnectChar"), "");

    // Keys of odd text are stored as they are.
    bus->Write("ox-O'Neil; DROP", "1");
    EXPECT_EQ(bus->Read("ox-O'Neil; DROP"), "1");

    auto many = bus->ReadMany({"cz_notice", "ox-O'Neil; DROP", "never"});
    EXPECT_EQ(many.size(), 2u);
    EXPECT_EQ(many["cz_notice"], "second");
}

TEST_P(BusContract, PrefixDeleteTouchesOnlyThePrefix) {
    auto bus = Open();
    for (const char* k : {"bdw-Ayla", "bdw-Bora", "bdw_x", "bdwOther", "ox-Ayla", "isBDWOpen"}) bus->WriteInt(k, 1);
    bus->DeletePrefix("bdw-");
    EXPECT_EQ(bus->Read("bdw-Ayla"), "");
    EXPECT_EQ(bus->Read("bdw-Bora"), "");
    // "_" and "%" are plain characters of the prefix, not patterns.
    bus->DeletePrefix("bdw%");
    bus->DeletePrefix("bd_");
    EXPECT_EQ(bus->ReadInt("bdw_x"), 1);
    EXPECT_EQ(bus->ReadInt("bdwOther"), 1);
    EXPECT_EQ(bus->ReadInt("ox-Ayla"), 1);
    EXPECT_EQ(bus->ReadInt("isBDWOpen"), 1);
}

TEST_P(BusContract, EveryReaderOfAKeyActsOnEachValueOnce) {
    auto writer = Open();
    auto ch1 = Open(), ch2 = Open();
    const std::vector<std::string> keys{"cz_notice", "cz_disconnect"};
    // A value written before a reader first came up waits for it.
    writer->Write("cz_notice", "old");
    EXPECT_EQ(ch1->TakeNew("cz:1", keys).size(), 1u);
    EXPECT_EQ(ch2->TakeNew("cz:2", keys).size(), 1u);

    writer->Write("cz_notice", "hello");
    EXPECT_EQ(ch1->TakeNew("cz:1", keys), (std::map<std::string, std::string>{{"cz_notice", "hello"}}));
    EXPECT_TRUE(ch1->TakeNew("cz:1", keys).empty());  // not twice

    // The same text again is a new value; channel 2 was "down" and still sees the latest.
    writer->Write("cz_notice", "hello");
    writer->Write("cz_disconnect", "disconnect");
    EXPECT_EQ(ch1->TakeNew("cz:1", keys).size(), 2u);
    auto two = Open()->TakeNew("cz:2", keys);  // a restarted reader keeps its cursor
    EXPECT_EQ(two, (std::map<std::string, std::string>{{"cz_notice", "hello"}, {"cz_disconnect", "disconnect"}}));
    EXPECT_TRUE(ch2->TakeNew("cz:2", keys).empty());

    // A cleared value is nothing to act on.
    writer->Write("cz_notice", "");
    EXPECT_TRUE(ch1->TakeNew("cz:1", keys).empty());
}

// A reader that comes up for the first time acts on what was written just before it or later,
// never on a scene's old history (an old "disconnect" would close a new channel's entrance).
TEST_P(BusContract, AFirstTimeReaderSkipsOldValues) {
    auto writer = Open();
    const std::vector<std::string> keys{"rizador_disconnect", "rizador_closeEnterance", "rizador_notice"};
    writer->Write("rizador_disconnect", "disconnect");
    writer->Write("rizador_closeEnterance", "closeEnterance");
    writer->Write("rizador_notice", "just now");
    auto ch1 = Open();
    EXPECT_EQ(ch1->TakeNew("rizador:1", keys).size(), 3u) << "written just before its start";
    // An hour later the two words are history; a new channel sees only what comes after.
    auto raw = GetParam() == Backend::LocalFile ? sql::OpenSqlite(Prefs::Path().string()) : db_->Open();
    raw->ExecuteNonQuery("UPDATE BUS_KEYS SET wrote = wrote - 3600000 WHERE k <> 'rizador_notice'");
    auto ch2 = Open();
    EXPECT_EQ(ch2->TakeNew("rizador:2", keys), (std::map<std::string, std::string>{{"rizador_notice", "just now"}}));
    EXPECT_TRUE(ch2->TakeNew("rizador:2", keys).empty());
    writer->Write("rizador_disconnect", "disconnect");
    EXPECT_EQ(ch2->TakeNew("rizador:2", keys), (std::map<std::string, std::string>{{"rizador_disconnect", "disconnect"}}));
    // A reader that read before keeps its cursor: what it missed while down still reaches it.
    raw->ExecuteNonQuery("UPDATE BUS_KEYS SET wrote = wrote - 3600000");
    EXPECT_EQ(Open()->TakeNew("rizador:1", keys), (std::map<std::string, std::string>{{"rizador_disconnect", "disconnect"}}));
}

// A store made before keys carried their write time: its values count as old.
TEST_P(BusContract, AnOlderStoreGetsTheWriteTime) {
    auto raw = GetParam() == Backend::LocalFile ? sql::OpenSqlite(Prefs::Path().string()) : db_->Open();
    raw->ExecuteNonQuery("CREATE TABLE BUS_KEYS (k VARCHAR(200) PRIMARY KEY, v TEXT NOT NULL, seq BIGINT NOT NULL)");
    raw->ExecuteNonQuery("INSERT INTO BUS_KEYS (k, v, seq) VALUES ('cz_disconnect', 'disconnect', 4)");
    auto bus = Open();
    EXPECT_TRUE(bus->TakeNew("cz:1", {"cz_disconnect"}).empty());
    bus->Write("cz_disconnect", "again");
    EXPECT_EQ(Open()->TakeNew("cz:2", {"cz_disconnect"}).size(), 1u);
}

// Two real processes on one store: the child writes and takes, the parent sees its writes and
// never gets a value the child took.
TEST_P(BusContract, TwoProcessesShareTheStore) {
    auto bus = Open();
    bus->WriteInt("isLunarOpen", 1);
    bus->Write("cz_notice", "for the child");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int rc = 0;
        try {
            auto own = Open();  // a connection of the child's own
            if (own->Take("isLunarOpen") != "1") rc = 1;
            own->Write("czHuman", "12");
            for (int i = 0; i < 50; ++i) own->Write("counter" + std::to_string(i % 5), std::to_string(i));
        } catch (...) {
            rc = 2;
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(bus->Take("isLunarOpen"), "");
    EXPECT_EQ(bus->ReadInt("czHuman"), 12);
    EXPECT_EQ(bus->Read("counter4"), "49");
}

INSTANTIATE_TEST_SUITE_P(Stores, BusContract,
                         ::testing::Values(Backend::LocalFile, Backend::SQLite, Backend::PostgreSQL), BackendName);

TEST(SharedBusChoice, StoreNames) {
    EXPECT_EQ(SharedBus::ParseStore(""), SharedBus::Store::Local);
    EXPECT_EQ(SharedBus::ParseStore("local"), SharedBus::Store::Local);
    EXPECT_EQ(SharedBus::ParseStore("database"), SharedBus::Store::Database);
    EXPECT_THROW(SharedBus::ParseStore("Database"), std::runtime_error);
}

}  // namespace
