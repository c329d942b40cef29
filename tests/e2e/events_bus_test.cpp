// The shared bus between real map servers: "cz" on channels 1 and 2, "rizador" and "event".
// On SQLite every process shares one preference file (the local bus); on PostgreSQL each has
// a file of its own and the keys travel through the database (bus=database).
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class EventsBus : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        if (database()) std::ofstream(folder_->path() / "server.ini", std::ios::app) << "bus=database\n";
        play::GameMaster::Prepare(*folder_);
        e2e::PrepareClientProcess();
        ownPrefs_ = ::Prefs::Path();
    }
    void TearDown() override {
        SharedBus::ResetForTests();
        Database::Reset();
        // Back from the map servers' file to this program's own.
        if (!ownPrefs_.empty()) ::Prefs::UseFile(ownPrefs_);
        Engine::ResetForTests();
    }
    bool database() const { return GetParam() == Driver::PostgreSQL; }
    // Each process's preference file: one for all on the local bus, one each on the database bus.
    std::string Prefs(const std::string& who) const {
        return "GAME_PREFS_PATH=" + folder_->prefsFile() + (database() ? "." + who : "");
    }
    void Start(e2e::GameProcess& p, const std::string& zone, int ch) {
        p.Start({"-doruvida", "-zone", zone, "-ch", std::to_string(ch), "-port", "0", "-dataPath",
                 folder_->path().string()},
                {Prefs(zone + std::to_string(ch))});
        ASSERT_TRUE(p.WaitFor("channel " + std::to_string(ch) + " is open", 60s)) << p.output();
    }
    static uint16_t Port(e2e::GameProcess& p) {
        const std::string key = "listening on port ";
        const auto at = p.output().find(key);
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(p.output().substr(at + key.size())));
    }
    int Operator(const std::string& zone) {
        e2e::GameProcess op;
        op.Start({"-openEnterance", "-zone", zone, "-dataPath", folder_->path().string()}, {Prefs("operator")});
        return op.Wait(60s);
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::unique_ptr<e2e::WorkFolder> folder_;
    std::filesystem::path ownPrefs_;
};

TEST_P(EventsBus, EveryChannelActsOnceAndTheTimetableSignalsTheEventMap) {
    e2e::GameProcess cz1, cz2, rizador, event;
    Start(cz1, "cz", 1);
    Start(cz2, "cz", 2);
    Start(rizador, "rizador", 1);
    Start(event, "event", 1);

    // One operator word for "cz": one of its channels takes it; the next word opens the other.
    auto opened = [&] { return Count(cz1.output(), "entrance opened") + Count(cz2.output(), "entrance opened"); };
    ASSERT_EQ(Operator("cz"), 0);
    for (auto until = std::chrono::steady_clock::now() + 10s; opened() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(opened(), 1u) << cz1.output() << cz2.output();
    ASSERT_EQ(Operator("cz"), 0);
    EXPECT_TRUE(cz1.WaitFor("entrance opened", 10s)) << cz1.output();
    EXPECT_TRUE(cz2.WaitFor("entrance opened", 10s)) << cz2.output();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Count(cz1.output(), "entrance opened"), 1u);
    EXPECT_EQ(Count(cz2.output(), "entrance opened"), 1u);
    EXPECT_EQ(Count(rizador.output(), "entrance opened"), 0u);

    // The operator opens the entrance of "rizador", its GM puts the Lunar War on the timetable a
    // few seconds ahead: "rizador" signals the war and the event map takes the signal once.
    ASSERT_EQ(Operator("rizador"), 0);
    ASSERT_TRUE(rizador.WaitFor("entrance opened", 10s)) << rizador.output();
    play::GameMaster gm;
    ASSERT_TRUE(gm.Enter(Port(rizador))) << rizador.output();
    std::time_t at = std::time(nullptr) + 10;
    std::tm local{};
    localtime_r(&at, &local);
    gm.Gm("scheduleEvent LunarWar " + std::to_string(local.tm_sec) + " " + std::to_string(local.tm_hour) + " " +
          std::to_string(local.tm_min) + " -1");
    ASSERT_TRUE(rizador.WaitFor("event LunarWar starts", 30s)) << rizador.output();
    // The server reads the precise clock; time() reads a coarse one that can lag it by a tick.
    EXPECT_GE(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), at)
        << "the war starts at its time, not at the word";
    EXPECT_TRUE(event.WaitFor("Lunar War opens", 10s)) << event.output();
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(Count(event.output(), "Lunar War opens"), 1u);
    EXPECT_EQ(Count(cz1.output(), "Lunar War opens") + Count(rizador.output(), "Lunar War opens"), 0u);

    // The head counts of "cz" are on the bus for the PvP gates of every map.
    // (Opening the database chooses the bus of server.ini; the local one is the file.)
    folder_->OpenDatabase();
    if (!database()) ::Prefs::UseFile(folder_->prefsFile());
    SharedBus& bus = SharedBus::Current();
    EXPECT_EQ(bus.kind(), database() ? SharedBus::Store::Database : SharedBus::Store::Local);
    EXPECT_EQ(bus.Read("czHuman"), "0");
    EXPECT_EQ(bus.Read("isLunarOpen"), "");
    EXPECT_EQ(bus.Read("isLunarClosed"), "0");

    // The event map runs on one channel: a second channel does not start beside the first.
    e2e::GameProcess event2;
    event2.Start({"-doruvida", "-zone", "event", "-ch", "2", "-port", "0", "-dataPath", folder_->path().string()},
                 {Prefs("event2")});
    EXPECT_EQ(event2.Wait(60s), 1) << event2.output();
    EXPECT_NE(event2.output().find("the event map runs on one channel: channel 1 is running"), std::string::npos)
        << event2.output();
}

E2E_ROAD_ON_BOTH_DRIVERS(EventsBus);

}  // namespace
