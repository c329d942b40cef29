// The online claim on both drivers. Two map servers are played by one connection that switches
// the instance it speaks for: every decision is one statement, so the order is what counts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "server/db/db_test_fixture.h"
#include "server/db/item_string.h"

namespace {

using namespace std::chrono_literals;

// The identity a test keeps for each simulated server, so that As can make it the current one
// again.
struct Server {
    std::string id;
    std::int32_t zone, ch;
};

// Two characters share one account, so a claim and the login markers can be checked apart. The
// current instance is one process-wide value: whichever Start, As or SetClaimInstance ran last
// decides who is speaking.
class Claims : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // A skip in the base SetUp only returns from that function, so the inserts below must be
        // held back here.
        if (IsSkipped()) return;
        AddCharacter("Ayla", "acc");
        AddCharacter("Bora", "acc");
        Sql("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES ('acc', '0', 0)");
    }
    void TearDown() override {
        // The instance outlives the fixture object; without this the next test would begin under
        // this one's id.
        Database::SetClaimInstance("", -1, 0);
        DbTest::TearDown();
    }
    // Registers a server (zone, channel) with the lease; fails the test when it is refused.
    Server Start(std::int32_t zone, std::int32_t ch, int leaseMs = 30000, int pid = 0) {
        Server s{Database::NewInstanceId(), zone, ch};
        As(s);
        // RegisterInstance returns the present holder when it refuses, so an empty result means
        // success. The new server stays current after Start.
        EXPECT_FALSE(Database::RegisterInstance("host-" + std::to_string(zone), 7770 + ch, leaseMs));
        // Registration stores this process's own id, so a different one has to be written into the
        // row afterwards.
        if (pid) Sql("UPDATE SERVER_INSTANCES SET pid=@pid WHERE instance=@i", {{"@pid", pid}, {"@i", s.id}});
        return s;
    }
    static void As(const Server& s) { Database::SetClaimInstance(s.id, s.zone, s.ch); }
    static std::int32_t Id(const std::string& name) {
        return static_cast<std::int32_t>(Count("SELECT id FROM characters_new WHERE name=@n", {{"@n", name}}));
    }
    static CharacterRecord Record(const std::string& name, std::int64_t gold) {
        // Dereferences the load unchecked, so the character must exist. Gold is then the value
        // that shows whether a save landed.
        CharacterRecord r = *Database::CharacterLoad(Id(name), false);
        r.gold = gold;
        return r;
    }
    static std::int64_t Gold(const std::string& name) {
        return Count("SELECT gold FROM characters_new WHERE name=@n", {{"@n", name}});
    }
};

TEST_P(Claims, OneServerHoldsAnAccountUntilItsLogoutSaveLands) {
    Server riz = Start(0, 0), cz = Start(1, 0);
    As(riz);
    EXPECT_TRUE(Database::ClaimAccount("acc"));
    EXPECT_TRUE(Database::ClaimAccount("acc")) << "its own claim again";
    As(cz);
    EXPECT_FALSE(Database::ClaimAccount("acc"));
    // The UPDATE requires a claim under cz's id, matches no row, and the empty result tells the
    // caller so.
    EXPECT_FALSE(Database::ClaimCharacterOnline(Id("Ayla"), "acc", 0, 1)) << "the selection keeps only its own claim";
    EXPECT_EQ(Database::AccountClaimHolder("acc"), riz.id);

    As(riz);
    std::optional<std::string> marker = Database::ClaimCharacterOnline(Id("Ayla"), "acc", 0, 0);
    ASSERT_TRUE(marker);
    CharacterRecord ayla = Record("Ayla", 900);
    ayla.OnlineString = *marker;
    Database::CharacterSave(ayla, true, 0, true);
    EXPECT_EQ(Gold("Ayla"), 900);
    EXPECT_EQ(Database::AccountClaimHolder("acc"), riz.id) << "a save in play keeps the claim";
    // Saving with online false is the logout: it clears the marker and gives up the claim, which
    // the save before it kept.
    Database::CharacterSave(Record("Ayla", 950), false, 0, false);
    EXPECT_FALSE(Database::AccountClaimHolder("acc")) << "the logout save hands it back";
    EXPECT_FALSE(Database::IsAccountOnline("acc"));

    As(cz);
    EXPECT_TRUE(Database::ClaimAccount("acc"));
    As(riz);
    // HoldClaim throws when its UPDATE finds no claim under the caller's id. Both the save in play
    // and the logout save are refused, so gold stays at 950.
    EXPECT_THROW(Database::CharacterSave(Record("Ayla", 5), true, 0, true), Database::ClaimLost);
    EXPECT_THROW(Database::CharacterSave(Record("Ayla", 5), false, 0, false), Database::ClaimLost);
    EXPECT_EQ(Gold("Ayla"), 950) << "a server without the claim writes nothing";
    EXPECT_EQ(Database::AccountClaimHolder("acc"), cz.id);
}

TEST_P(Claims, ALapsedLeaseFreesItsClaimsAndFencesItsWrites) {
    Server dead = Start(0, 1, 300), live = Start(1, 1);
    As(dead);
    ASSERT_TRUE(Database::ClaimAccount("acc"));
    ASSERT_TRUE(Database::ClaimCharacterOnline(Id("Ayla"), "acc", 1, 0));
    As(live);
    EXPECT_FALSE(Database::ClaimAccount("acc"));
    // Leases are compared on the database's clock, which a faked Dates clock does not move, so the
    // test really waits: 400 ms outlasts the 300 ms lease.
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(Database::ClaimAccount("acc")) << "free once the holder's lease ran out";
    // The same UPDATE that marks Bora blanks the account's other markers, so Ayla's disappears
    // with it.
    std::optional<std::string> marker = Database::ClaimCharacterOnline(Id("Bora"), "acc", 1, 1);
    ASSERT_TRUE(marker);
    EXPECT_EQ(Count("SELECT count(*) FROM characters_new WHERE online != ''"), 1)
        << "the dead server's marker went with the claim";
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 1);

    // The late server comes back: its lease is renewed, but the account is no longer its own.
    As(dead);
    // Renewal looks only for the server's own row, which nobody has taken, and not at whether the
    // lease had lapsed. The account's claim is a separate row that now names the other server.
    EXPECT_TRUE(Database::RenewInstance(30000));
    EXPECT_FALSE(Database::ClaimAccount("acc"));
    EXPECT_THROW(Database::CharacterSave(Record("Ayla", 123456), false, 1, false), Database::ClaimLost);
    EXPECT_EQ(Gold("Ayla"), 0);
    // A server without its own lease claims nothing either.
    Sql("UPDATE SERVER_INSTANCES SET leaseUntil = 0");
    // With no claim left the account is free, so only the caller's own expired lease can make the
    // next attempt fail.
    Sql("DELETE FROM ACCOUNT_CLAIMS");
    EXPECT_FALSE(Database::ClaimAccount("acc"));
}

TEST_P(Claims, ASecondStartOfOneZoneAndChannelIsRefusedAndLiveClaimsStay) {
    Server first = Start(0, 1);
    ASSERT_TRUE(Database::ClaimAccount("acc"));
    ASSERT_TRUE(Database::ClaimCharacterOnline(Id("Ayla"), "acc", 1, 0));

    Database::SetClaimInstance(Database::NewInstanceId(), 0, 1);
    // The lease still runs and the host differs from host-0, so the check for a dead process does
    // not apply and the holder is returned.
    std::optional<Database::ServerInstance> other = Database::RegisterInstance("host-9", 7799, 30000);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->instance, first.id);
    EXPECT_EQ(other->host, "host-0");
    EXPECT_EQ(other->port, 7771);
    // Leaves ten seconds of the 30000 ms lease as margin for a slow run.
    EXPECT_GT(other->leaseLeftMs, 20000);
    EXPECT_EQ(Database::AccountClaimHolder("acc"), first.id);
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 1);
    // Another channel of the zone clears nothing of channel 1 at its start.
    Start(0, 2);
    // Works for the server just started, zone 0 channel 2, and returns how many characters lost
    // their marker.
    EXPECT_EQ(Database::ClearDeadClaims(), 0);
    EXPECT_EQ(Database::AccountClaimHolder("acc"), first.id);
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 1);
}

TEST_P(Claims, ARestartTakesOverFromItsDeadPredecessorAndClearsOnlyItsClaims) {
    // A killed server of this host: its process id is gone, its lease still runs.
    pid_t child = fork();
    // _exit skips exit handlers and destructors, so the child does not touch what it shares with
    // the test, such as the database connection.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Until it is reaped, an ended child still counts as a process and kill(pid, 0) succeeds, so
    // the server would look alive.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    Server killed = Start(0, 1, 30000, child);
    // The process check is made only when the stored host equals the caller's, and Start wrote
    // "host-0".
    Sql("UPDATE SERVER_INSTANCES SET host='here' WHERE instance=@i", {{"@i", killed.id}});
    ASSERT_TRUE(Database::ClaimAccount("acc"));
    ASSERT_TRUE(Database::ClaimCharacterOnline(Id("Ayla"), "acc", 1, 0));
    AddCharacter("Cem", "other");
    Server elsewhere = Start(1, 1);
    ASSERT_TRUE(Database::ClaimAccount("other"));

    Database::SetClaimInstance(Database::NewInstanceId(), 0, 1);
    EXPECT_FALSE(Database::RegisterInstance("here", 7771, 30000)) << "the dead process's row is taken at once";
    // Counts cleared markers, here Ayla's alone. The claim on "other" belongs to zone 1 and must
    // survive.
    EXPECT_EQ(Database::ClearDeadClaims(), 1);
    EXPECT_FALSE(Database::AccountClaimHolder("acc"));
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 0);
    EXPECT_EQ(Database::AccountClaimHolder("other"), elsewhere.id);

    // A live process on this host (this test itself) is never taken over.
    Server alive = Start(2, 1, 30000, static_cast<int>(getpid()));
    Sql("UPDATE SERVER_INSTANCES SET host='here' WHERE instance=@i", {{"@i", alive.id}});
    Database::SetClaimInstance(Database::NewInstanceId(), 2, 1);
    // A returned holder means refusal: the process id answers, so the running lease stands.
    EXPECT_TRUE(Database::RegisterInstance("here", 7791, 30000));
}

TEST_P(Claims, TheGmWordClearsOnlyWhatNoLiveServerHolds) {
    Server riz = Start(0, 1);
    ASSERT_TRUE(Database::ClaimAccount("acc"));
    ASSERT_TRUE(Database::ClaimCharacterOnline(Id("Ayla"), "acc", 1, 0));
    // The clearing speaks for no server; it goes by the leases of the claim holders alone.
    Database::SetClaimInstance("", -1, 0);
    EXPECT_FALSE(Database::ClearStaleAccount("acc"));
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 1);
    EXPECT_EQ(Database::AccountClaimHolder("acc"), riz.id);
    // Ends the lease at once, without waiting, which turns riz's claim into a stale one.
    Sql("UPDATE SERVER_INSTANCES SET leaseUntil = 0");
    EXPECT_TRUE(Database::ClearStaleAccount("acc"));
    EXPECT_EQ(Database::AccountOnlineCount("acc"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM ACCOUNT_CLAIMS"), 0);
}

TEST_P(Claims, LogRowsHoldLongAuditTexts) {
    // A database made with the first, short columns is upgraded by the next start.
    Sql("DROP TABLE logs");
    Sql(std::string("CREATE TABLE logs (id ") +
        (GetParam() == sql::Dialect::SQLite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "SERIAL PRIMARY KEY") +
        ", kim VARCHAR(50), kime VARCHAR(50), yol VARCHAR(50), esyaId VARCHAR(60), esyaIsim VARCHAR(100), "
        "para BIGINT, tarih TIMESTAMP)");
    Database::CreateSchema(Database::Connection());
    // Far beyond the 100 characters of the old esyaIsim column. PostgreSQL rejects text that is
    // too long, while SQLite ignores the declared length, so the widening really counts on
    // PostgreSQL.
    const std::string names(700, 'x');
    Database::InsertLog("Ayla", "Bora", "trade", std::string(300, '7'), names, 5);
    Database::InsertLog("Ayla", "", "GLOBAL", std::string(120, 'g'), std::string(120, 'h'), 0);
    EXPECT_EQ(Database::ExecuteScalar("SELECT esyaIsim FROM logs WHERE yol='trade'")->AsText(), names);
    EXPECT_EQ(Count("SELECT count(*) FROM logs"), 2);
}

DB_DRIVERS(Claims);

}  // namespace
