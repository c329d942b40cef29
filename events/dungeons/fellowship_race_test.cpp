// Two map servers, "rizador" and "cz", start one clan's dungeon at the same moment on one
// database: each is a process of its own with its own connection, its own copy of the clan's
// master and the symbols it holds there. The day goes to one of them; the other refuses and
// takes nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "events/dungeons/dungeons_test_fixture.h"
#include "social/guild.h"

namespace {

constexpr int kWon = 10, kRefused = 20, kOther = 30, kFault = 40;
constexpr const char* kSymbol = "gorev_AverdGahSymbol";

class FellowshipRace : public DungeonScene, public ::testing::WithParamInterface<sql::Dialect> {
protected:
    // One server's part, in its own process: set up, tell the test, wait for the word, start.
    int StartOnServer(const sql::TestDatabase& shared, const std::string& scene, int readyFd, int goFd) {
        try {
            Database::Open(shared.Open(), false);
            NetSide::sceneName = scene;
            Scene::LoadEmptyScene(scene);
            Player& master = Online("Master");
            master.guildName = "Wolves";
            GuildRules::AddMember(master.guild, "Master", GuildRank::Master);
            Give(master, kSymbol, 50);
            char c = 1;
            if (::write(readyFd, &c, 1) != 1 || ::read(goFd, &c, 1) != 1) return kFault;
            FellowshipCalls::CmdTeleportClanDungeon(master);
            const bool took = Count(master, kSymbol) == 0;
            const bool refused = Sent("Master", "TargetShowPopupMessage(clan_already_entered_today)") == 1;
            if (took && !refused) return kWon;
            if (!took && refused) return kRefused;
            return kOther;
        } catch (...) {
            return kFault;
        }
    }
};

TEST_P(FellowshipRace, OneOfTwoServersWinsTheClansDayAndTheOtherTakesNothing) {
    if (GetParam() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
        GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
    sql::TestDatabase shared(GetParam());
    Database::Open(shared.Open(), true);  // the schema, once
    Database::Reset();
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> servers;
    for (const char* scene : {"rizador", "cz"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(StartOnServer(shared, scene, ready[1], go[0]));
        servers.push_back(pid);
    }
    char c = 0;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(::write(go[1], "gg", 2), 2);  // both at once
    std::multiset<int> results;
    for (pid_t pid : servers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        results.insert(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    EXPECT_EQ(results, (std::multiset<int>{kWon, kRefused}));

    Database::Open(shared.Open(), false);
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM DAILY_DUNGEONS WHERE clan='Wolves'")->AsInt64(), 1);
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM DAILY_DUNGEONS WHERE player='Master_acc'")->AsInt64(), 1);
    EXPECT_EQ(Rows("Master"), std::vector<std::string>{Dungeon::kFellowship}) << "one entry row, from the winner";
}

INSTANTIATE_TEST_SUITE_P(Drivers, FellowshipRace, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         [](const auto& i) { return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
