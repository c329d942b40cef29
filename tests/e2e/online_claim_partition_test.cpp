// A map server cut off from its database by the network: two test hosts in network namespaces
// (PostgreSQL on one, the map server on the other), a partition made with nftables, a second map
// server (on this host) that takes the account over, and the healing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "entities/player_scripts_client.h"
#include "network_manager/client_connection.h"
#include "platform/engine/engine.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a command of this test (fixed names and addresses only); true on status 0.
bool Run(const std::string& command) {
    // Output goes to /dev/null, so the status is all a caller learns of a command.
    int st = std::system((command + " >/dev/null 2>&1").c_str());
    // system() gives -1 when no shell could be started, and a shell killed by a signal has no exit
    // status; both count as failure.
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Paths are compared as text, so of /usr/lib/postgresql/14 and /usr/lib/postgresql/16 the second
// wins. With the error code a missing folder gives an empty walk instead of an exception; the
// result is then empty, and Make() turns that into a reason to skip.
std::string PgBin() {
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "pg_ctl") && e.path().string() > best) best = e.path().string();
    return best.empty() ? best : best + "/bin";
}

// The two hosts and their wiring; everything made is taken down again, whatever happened.
class TestHosts {
public:
    // Names and subnet come from the process id, so that runs side by side rarely meet. Process
    // 123456 gets n = 56 + 20 = 76, hence 10.231.76.x, and the id 23456. n stays within 20 to 219,
    // a valid address byte, and five digits keep a link name such as gc23456d1 below Linux's limit
    // of 15 characters.
    TestHosts() {
        const int n = static_cast<int>(getpid() % 200) + 20;
        const std::string id = std::to_string(getpid() % 100000);
        db_ = "gcl-db-" + id;
        map_ = "gcl-map-" + id;
        veth_ = "gc" + id;
        net_ = "10.231." + std::to_string(n) + ".";
    }
    // The order matters: PostgreSQL is stopped while its namespace and data folder still exist. An
    // immediate stop is enough, as the cluster is deleted next. Commands for things that were
    // never made just fail, and their result is ignored.
    ~TestHosts() {
        if (pgStarted_)
            Run("ip netns exec " + db_ + " su postgres -s /bin/sh -c \"'" + pgBin_ + "/pg_ctl' -D '" + pgData() +
                "' -m immediate -w stop\"");
        Run("ip netns del " + db_);
        Run("ip netns del " + map_);
        // The root ends of the pairs go with their namespaces; these are for a half-made set-up.
        Run("ip link del " + veth_ + "r1");
        Run("ip link del " + veth_ + "r2");
        // The error code keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        if (!work_.empty()) fs::remove_all(work_, ec);
    }
    // Empty when the hosts were made; else why not.
    std::string Make() {
        // The checks of what the machine offers come before anything is made; the text returned
        // becomes the test's skip message.
        if (geteuid() != 0) return "not root: no network namespaces";
        if (!Run("command -v ip") || !Run("command -v nft")) return "no ip or nft";
        pgBin_ = PgBin();
        if (pgBin_.empty() || !Run("id postgres")) return "no PostgreSQL server binaries or postgres user";
        const std::string db = db_, map = map_, v = veth_;
        // Each link is a /30 of its own: .1 and .2, .5 and .6, .9 and .10. Both ends of a link are
        // thus direct neighbours and no routes are needed, and cutting one link's addresses leaves
        // the other two working. The namespaces come first because the links are created straight
        // into them.
        const std::vector<std::string> steps = {
            "ip netns add " + db, "ip netns add " + map,
            "ip netns exec " + db + " ip link set lo up", "ip netns exec " + map + " ip link set lo up",
            // database host <-> map host
            "ip link add " + v + "d1 netns " + db + " type veth peer name " + v + "m1 netns " + map,
            "ip netns exec " + db + " ip addr add " + net_ + "1/30 dev " + v + "d1",
            "ip netns exec " + map + " ip addr add " + net_ + "2/30 dev " + v + "m1",
            "ip netns exec " + db + " ip link set " + v + "d1 up", "ip netns exec " + map + " ip link set " + v + "m1 up",
            // database host <-> this host
            "ip link add " + v + "r1 type veth peer name " + v + "d2 netns " + db,
            "ip addr add " + net_ + "6/30 dev " + v + "r1", "ip link set " + v + "r1 up",
            "ip netns exec " + db + " ip addr add " + net_ + "5/30 dev " + v + "d2",
            "ip netns exec " + db + " ip link set " + v + "d2 up",
            // map host <-> this host (the clients)
            "ip link add " + v + "r2 type veth peer name " + v + "m2 netns " + map,
            "ip addr add " + net_ + "10/30 dev " + v + "r2", "ip link set " + v + "r2 up",
            "ip netns exec " + map + " ip addr add " + net_ + "9/30 dev " + v + "m2",
            "ip netns exec " + map + " ip link set " + v + "m2 up",
        };
        for (const std::string& s : steps)
            if (!Run(s)) return "cannot make the test hosts: " + s;
        // The cluster's folder belongs to the postgres user, which refuses to run as root.
        std::string tmpl = (fs::temp_directory_path() / "gcl-pg-XXXXXX").string();
        // mkdtemp writes the final name into tmpl and makes the folder for its owner alone, hence
        // the chown below.
        if (!mkdtemp(tmpl.data())) return "cannot make a temp folder";
        // Set before the steps that can still fail, so that the destructor removes the folder
        // after those too.
        work_ = tmpl;
        if (!Run("chown postgres '" + work_.string() + "'")) return "cannot hand the cluster folder to postgres";
        if (!Run("su postgres -s /bin/sh -c \"'" + pgBin_ + "/initdb' -D '" + pgData() +
                 "' -A trust -U postgres -E UTF8 --locale=C.UTF-8\""))
            return "initdb failed";
        // The file made by initdb admits local connections only. The /24 covers both the map host
        // (.2) and this host (.6). The temporary stream closes at the end of the statement, so the
        // line is on disk before the server starts.
        std::ofstream(pgData() + "/pg_hba.conf", std::ios::app) << "host all all " << net_ << "0/24 trust\n";
        // The quotes pass through two shells, the one of system() and the one of su, before pg_ctl
        // hands the -o text to the server. The socket lies in the data folder, where postgres may
        // write, and -w returns only once the start has succeeded or failed.
        pgStarted_ = Run("ip netns exec " + db_ + " su postgres -s /bin/sh -c \"'" + pgBin_ + "/pg_ctl' -D '" +
                         pgData() + "' -l '" + pgData() + "/../pg.log' -w -o \\\"-p 5432 -k '" + pgData() +
                         "' -c listen_addresses=" + net_ + "1," + net_ + "5\\\" start\"");
        if (!pgStarted_) return "PostgreSQL did not start in the database host";
        return {};
    }
    // Where each host reaches the database, and where this host reaches the map host.
    std::string DbFromMap() const { return net_ + "1"; }
    // The database's second address, on a link that Cut() does not touch: the test can read rows
    // during the partition.
    std::string DbFromHere() const { return net_ + "5"; }
    std::string MapFromHere() const { return net_ + "9"; }
    const std::string& mapNamespace() const { return map_; }

    // Packets are dropped, not rejected, so the map server sees silence instead of a closed
    // connection. Only the database's .1 is blocked, in both directions; clients still reach the
    // map host over .9. The rules sit in a table of their own, which has to exist before its
    // chains, and they before their rules.
    bool Cut() {
        return Run("ip netns exec " + map_ + " nft add table inet cut") &&
               Run("ip netns exec " + map_ + " nft add chain inet cut out '{ type filter hook output priority 0; }'") &&
               Run("ip netns exec " + map_ + " nft add chain inet cut in '{ type filter hook input priority 0; }'") &&
               Run("ip netns exec " + map_ + " nft add rule inet cut out ip daddr " + net_ + "1 drop") &&
               Run("ip netns exec " + map_ + " nft add rule inet cut in ip saddr " + net_ + "1 drop");
    }
    // Deleting the table takes its chains and rules along.
    bool Heal() { return Run("ip netns exec " + map_ + " nft delete table inet cut"); }

private:
    std::string pgData() const { return (work_ / "data").string(); }
    fs::path work_;
    std::string db_, map_, veth_, net_, pgBin_;
    bool pgStarted_ = false;
};

// Forks made on this thread while it stands in another network namespace start there.
class InNamespace {
public:
    // setns moves the calling thread alone. The handle on the present namespace is opened first,
    // as it is the way back.
    explicit InNamespace(const std::string& name) {
        self_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        int fd = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ok_ = self_ >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0) close(fd);
    }
    ~InNamespace() {
        // Goes back only if the move succeeded.
        if (ok_) setns(self_, CLONE_NEWNET);
        if (self_ >= 0) close(self_);
    }
    // To be checked before a fork: after a failed move the child would start in this host's
    // network.
    bool ok() const { return ok_; }

private:
    int self_ = -1;
    bool ok_ = false;
};

// Replaces the whole server.ini, so a folder made for SQLite then points at PostgreSQL. The empty
// password works because the cluster trusts its clients. The waits of 30 and 40 seconds in the
// test leave ample room for the six-second lease.
void WriteIni(const e2e::WorkFolder& f, const std::string& host) {
    std::ofstream(f.path() / "server.ini", std::ios::trunc)
        << "[game]\ndriver=postgresql\nserver=" << host << ":5432\nlogin_name=postgres\npassword=\ndb_name=claimtest\n"
        << "connect_timeout=2\nclaim_lease_seconds=6\n";
}

TEST(OnlineClaimPartition, ACutOffServersLateSavesChangeNothingAndItsPlayersAreGone) {
    e2e::WorkFolder mapHost(e2e::Driver::SQLite), here(e2e::Driver::SQLite);
    TestHosts hosts;
    if (std::string why = hosts.Make(); !why.empty()) GTEST_SKIP() << why;
    // Must come before the account and the servers, whose settings name this database.
    sql::OpenPostgres("host=" + hosts.DbFromHere() + " port=5432 user=postgres dbname=postgres", 10s)
        ->ExecuteScript("CREATE DATABASE claimtest");
    // One database by two addresses: .1, which the partition blocks, and .5, which it leaves open.
    WriteIni(mapHost, hosts.DbFromMap());
    WriteIni(here, hosts.DbFromHere());
    e2e::PrepareClientProcess();
    ASSERT_EQ(e2e::CreateAccount(here, "alice", "correct horse"), 0);

    e2e::GameProcess riz, cz;
    uint16_t pr = 0;
    {
        // The block ends the stay in the map host's namespace before cz is started, so cz and the
        // clients run on this host.
        InNamespace in(hosts.mapNamespace());
        ASSERT_TRUE(in.ok());
        pr = e2e::StartServer(riz, mapHost, "rizador", 0);
    }
    ASSERT_NE(pr, 0) << riz.output();
    uint16_t pc = e2e::StartServer(cz, here, "cz", 0);
    ASSERT_NE(pc, 0) << cz.output();

    auto client = [&](const std::string& host, uint16_t port, bool select, int32_t id) {
        auto c = std::make_unique<ClientConnection>();
        c->account = "alice";
        c->password = "correct horse";
        c->onCharacterSelect = select;
        c->storePreferences = false;
        c->selectedChr = id;
        c->nation = 1;
        c->Connect(host, port);
        return c;
    };
    int32_t hero = 0;
    {
        // The lobby login exists only to make the character and learn its id, which the game-scene
        // logins below need. Its connection closes with the block.
        auto c = client(hosts.MapFromHere(), pr, true, 0);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; }, 20s)) << riz.output();
        c->selectNat(1);
        c->CreateCharacter("Hero", 0, 0);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }));
        hero = c->charactersAvailableMsg->characters.at(0).charID;
    }
    // The lobby's claim must be gone first, or the next login could find the account still held.
    ASSERT_TRUE(e2e::PumpUntil([&] { return e2e::Scalar(here, "SELECT count(*) FROM ACCOUNT_CLAIMS") == 0; }));
    PlayerClientState::ResetForTests();
    auto onRiz = client(hosts.MapFromHere(), pr, false, hero);
    ASSERT_TRUE(e2e::PumpUntil([&] { return onRiz->client().localPlayer() != nullptr; }, 20s)) << riz.output();

    ASSERT_TRUE(hosts.Cut());
    // Past the lease the account is free for the server that still reaches the database.
    std::unique_ptr<ClientConnection> onCz;
    // Until the lease has run out cz may refuse the login. A client with an error is dropped
    // before a new one is made, so there is one attempt at a time.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (onCz && !onCz->errors.empty()) onCz.reset();
        if (!onCz) {
            PlayerClientState::ResetForTests();
            onCz = client("127.0.0.1", pc, false, hero);
        }
        return onCz->client().localPlayer() != nullptr;
    }, 40s)) << cz.output();
    // The second server writes the character (its logout save) while the first is still cut off.
    onCz.reset();
    // No claim left means the logout save has landed, so the values read next are final for cz.
    ASSERT_TRUE(e2e::PumpUntil([&] { return e2e::Scalar(here, "SELECT count(*) FROM ACCOUNT_CLAIMS") == 0; }))
        << cz.output();
    // Packs zone and channel into one number: zone 1, channel 0 gives 1000000, while zone 1,
    // channel 3 would give 1000003.
    const std::string row = "SELECT zone * 1000000 + ch FROM characters_new WHERE name='Hero'";
    const std::int64_t written = e2e::Scalar(here, row);
    const std::int64_t x = e2e::Scalar(here, "SELECT x FROM characters_new WHERE name='Hero'");
    EXPECT_EQ(written, 1 * 1000000 + 0) << "cz wrote the row";

    // Both waits come before Heal(): the server has to give up its players while it cannot reach
    // the database.
    ASSERT_TRUE(e2e::PumpUntil([&] { return riz.output().find("sends its players away") != std::string::npos; }, 30s))
        << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !onRiz->connected(); }, 40s)) << "gone from the cut-off server\n"
                                                                              << riz.output();
    ASSERT_TRUE(hosts.Heal());
    // The row is compared only after the log tells that the kept save was tried and dropped; an
    // earlier look could pass simply because the save had not come yet.
    ASSERT_TRUE(e2e::PumpUntil([&] { return riz.output().find("kept save of Hero dropped") != std::string::npos; }, 40s))
        << riz.output();
    EXPECT_EQ(e2e::Scalar(here, row), written) << "the late save changed nothing";
    EXPECT_EQ(e2e::Scalar(here, "SELECT x FROM characters_new WHERE name='Hero'"), x);
    EXPECT_EQ(e2e::Scalar(here, "SELECT count(*) FROM accounts WHERE banned != 0"), 0);
    EXPECT_TRUE(e2e::PumpUntil([&] { return riz.output().find("admits players again") != std::string::npos; }, 20s))
        << riz.output();
    // Both servers get the signal first and then up to 20 seconds each to end, before the hosts
    // and their database are taken down.
    riz.Signal(SIGTERM);
    cz.Signal(SIGTERM);
    riz.Wait(20s);
    cz.Wait(20s);
    // There is no fixture here, so the test resets the shared state itself.
    Database::Reset();
    Engine::ResetForTests();
}

}  // namespace
