// One account, one world: two map servers on one database, clients that log in on both at the
// same moment, a killed server, and a second start of a running zone and channel.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "network_manager/client_connection.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class OnlineClaim : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        // A short lease, so that a killed server's players are free within the test's patience.
        e2e::AppendServerIni(*folder_, "claim_lease_seconds=6\n");
        e2e::PrepareClientProcess();
        ASSERT_EQ(e2e::CreateAccount(*folder_, "alice", "correct horse"), 0);
    }
    void TearDown() override {
        Database::Reset();
        Engine::ResetForTests();
    }

    std::unique_ptr<ClientConnection> Client(uint16_t port, bool charSelect) {
        auto c = std::make_unique<ClientConnection>();
        c->account = "alice";
        c->password = "correct horse";
        c->onCharacterSelect = charSelect;
        c->storePreferences = false;
        if (!charSelect) {
            c->selectedChr = hero_;
            c->nation = 1;
        }
        c->Connect("127.0.0.1", port);
        return c;
    }
    // Makes alice's one character through the lobby of the server.
    void MakeHero(uint16_t port, e2e::GameProcess& server) {
        auto c = Client(port, true);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->isCharactersAvailableOnClient; })) << server.output();
        c->selectNat(1);
        c->CreateCharacter("Hero", 0, 0);
        ASSERT_TRUE(e2e::PumpUntil([&] { return c->lastCharactersAvailableMessage == 2 && c->nation == 1; }))
            << server.output();
        hero_ = c->charactersAvailableMsg->characters.at(0).charID;
        c.reset();
        ASSERT_TRUE(WaitForClaims(0));
    }
    // rizador and cz, channel 0 each, on the one database, and alice's character.
    void StartBoth(e2e::GameProcess& riz, e2e::GameProcess& cz, uint16_t& pr, uint16_t& pc) {
        pr = e2e::StartServer(riz, *folder_, "rizador", 0);
        ASSERT_NE(pr, 0) << riz.output();
        pc = e2e::StartServer(cz, *folder_, "cz", 0);
        ASSERT_NE(pc, 0) << cz.output() << riz.output();
        ASSERT_NO_FATAL_FAILURE(MakeHero(pr, riz));
    }
    // Logs in on the server until the account is free there and the character is in the world.
    std::unique_ptr<ClientConnection> EnterRetrying(uint16_t port) {
        std::unique_ptr<ClientConnection> d;
        bool entered = e2e::PumpUntil([&] {
            if (d && Refused(*d)) d.reset();  // still held: try again
            if (!d) {
                PlayerClientState::ResetForTests();
                d = Client(port, false);
            }
            return InWorld(*d);
        }, 20s);
        if (!entered) d.reset();
        return d;
    }
    // Claims of the account in the database, read from outside the servers.
    std::int64_t Claims() const { return e2e::Scalar(*folder_, "SELECT count(*) FROM ACCOUNT_CLAIMS WHERE account='alice'"); }
    bool WaitForClaims(std::int64_t n, std::chrono::milliseconds limit = 15s) const {
        return e2e::PumpUntil([&] { return Claims() == n; }, limit);
    }
    static bool InWorld(const ClientConnection& c) { return const_cast<ClientConnection&>(c).client().localPlayer() != nullptr; }
    static bool Refused(const ClientConnection& c) {
        return !c.errors.empty() && c.errors[0].text == "try_again_later_suspended";
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    int32_t hero_ = 0;
};

// Both game-scene logins select at once: exactly one enters, the other is refused, in every round
// and whichever server the account was on before.
TEST_P(OnlineClaim, LoginsOnTwoServersAtOnceNeverMakeTwoCopies) {
    e2e::GameProcess riz, cz;
    uint16_t pr = 0, pc = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoth(riz, cz, pr, pc));

    int wins[2] = {0, 0};
    for (int round = 0; round < 10; ++round) {
        PlayerClientState::ResetForTests();
        // The two logins leave a few milliseconds apart, in either order, so that the servers'
        // frames meet them at different points.
        const bool rizFirst = round % 2 == 0;
        auto first = Client(rizFirst ? pr : pc, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 5));
        auto second = Client(rizFirst ? pc : pr, false);
        ClientConnection& onRiz = rizFirst ? *first : *second;
        ClientConnection& onCz = rizFirst ? *second : *first;
        ASSERT_TRUE(e2e::PumpUntil([&] {
            return (InWorld(onRiz) || Refused(onRiz)) && (InWorld(onCz) || Refused(onCz));
        }, 20s)) << "round " << round << "\n" << riz.output() << cz.output();
        EXPECT_NE(InWorld(onRiz), InWorld(onCz)) << "round " << round;
        EXPECT_NE(Refused(onRiz), Refused(onCz)) << "round " << round;
        ++wins[InWorld(onRiz) ? 0 : 1];
        // Nothing the loser did leaves a second marker or takes the claim away.
        e2e::PumpUntil([] { return false; }, 300ms);
        EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE account='alice' AND online != ''"), 1);
        EXPECT_EQ(Claims(), 1);
        EXPECT_TRUE(InWorld(onRiz) != InWorld(onCz)) << "the winner stays";
        first.reset();
        second.reset();
        ASSERT_TRUE(WaitForClaims(0)) << "the logout save hands the account back\n" << riz.output() << cz.output();
    }
    EXPECT_EQ(riz.output().find("DUPE"), std::string::npos) << riz.output();
    EXPECT_EQ(cz.output().find("DUPE"), std::string::npos) << cz.output();
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM accounts WHERE name='alice' AND banned != 0"), 0);
}

// A map change ends with the old server's logout save as the connection closes: logins on both
// servers racing it find the account held until that save has landed, and then one of them wins.
TEST_P(OnlineClaim, ALeavingPlayerRacedByLoginsOnBothServersEntersOnce) {
    e2e::GameProcess riz, cz;
    uint16_t pr = 0, pc = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoth(riz, cz, pr, pc));
    for (int round = 0; round < 6; ++round) {
        PlayerClientState::ResetForTests();
        auto leaving = Client(round % 2 ? pc : pr, false);
        ASSERT_TRUE(e2e::PumpUntil([&] { return InWorld(*leaving); }, 20s)) << riz.output() << cz.output();
        leaving.reset();
        std::unique_ptr<ClientConnection> a, b;
        int refusals = 0;
        ASSERT_TRUE(e2e::PumpUntil([&] {
            // Both retry while the account is held; the first to enter stops the other.
            for (auto* slot : {&a, &b}) {
                if (*slot && Refused(**slot)) {
                    slot->reset();
                    ++refusals;
                }
            }
            if (a && InWorld(*a)) return true;
            if (b && InWorld(*b)) return true;
            if (!a) a = Client(pc, false);
            if (!b) b = Client(pr, false);
            return false;
        }, 30s)) << "round " << round << "\n" << riz.output() << cz.output();
        e2e::PumpUntil([] { return false; }, 500ms);
        EXPECT_FALSE(a && b && InWorld(*a) && InWorld(*b)) << "round " << round;
        EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE account='alice' AND online != ''"), 1);
        a.reset();
        b.reset();
        ASSERT_TRUE(WaitForClaims(0)) << riz.output() << cz.output();
    }
    EXPECT_EQ(riz.output().find("DUPE"), std::string::npos) << riz.output();
    EXPECT_EQ(cz.output().find("DUPE"), std::string::npos) << cz.output();
}

// A killed server's players are free on another server once its lease has run out; what they
// own is there once.
TEST_P(OnlineClaim, AKilledServersPlayerPlaysElsewhereWithinTheLease) {
    e2e::GameProcess riz, cz;
    uint16_t pr = 0, pc = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoth(riz, cz, pr, pc));
    auto c = Client(pr, false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return InWorld(*c); })) << riz.output();
    const std::int64_t gold = e2e::Scalar(*folder_, "SELECT sum(gold) FROM characters_new");
    const std::int64_t items = e2e::Scalar(*folder_, "SELECT sum(length(inventory)) FROM characters_new");
    const std::int64_t rows = e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new");

    riz.Signal(SIGKILL);
    riz.Wait(10s);
    c.reset();
    const auto killed = std::chrono::steady_clock::now();
    std::unique_ptr<ClientConnection> d = EnterRetrying(pc);
    ASSERT_TRUE(d) << cz.output();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 6s + 3s) << "free within the lease";
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE online != ''"), 1);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT sum(gold) FROM characters_new"), gold);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT sum(length(inventory)) FROM characters_new"), items);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new"), rows);
    EXPECT_EQ(cz.output().find("DUPE"), std::string::npos) << cz.output();
}

// The operator's mistake: a second server of a running zone and channel on the same database.
TEST_P(OnlineClaim, ASecondServerOfOneZoneAndChannelRefusesToStart) {
    e2e::GameProcess riz;
    uint16_t pr = e2e::StartServer(riz, *folder_, "rizador", 1);
    ASSERT_NE(pr, 0) << riz.output();
    ASSERT_NO_FATAL_FAILURE(MakeHero(pr, riz));
    auto c = Client(pr, false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return InWorld(*c); })) << riz.output();
    const std::int64_t before = e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE online != ''");
    ASSERT_EQ(before, 1);

    e2e::GameProcess twin;
    twin.Start({"-doruvida", "-zone", "rizador", "-ch", "1", "-port", "0", "-dataPath", folder_->path().string()},
               {"GAME_PREFS_PATH=" + folder_->prefsFile() + ".twin"});
    EXPECT_EQ(twin.Wait(60s), 1) << twin.output();
    EXPECT_NE(twin.output().find("zone rizador channel 1 already runs on this database: instance "), std::string::npos)
        << twin.output();
    EXPECT_NE(twin.output().find(", port " + std::to_string(pr)), std::string::npos) << twin.output();
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM characters_new WHERE online != ''"), 1);
    EXPECT_EQ(Claims(), 1);
    // The player plays on: its server still holds the account.
    e2e::PumpUntil([] { return false; }, 5s);
    EXPECT_TRUE(InWorld(*c));
    EXPECT_EQ(riz.output().find("DUPE"), std::string::npos) << riz.output();
}

// A server that stands still past its lease (a long pause, as a cut-off database would leave it)
// loses the account to another server; when it moves again its late saves change nothing and its
// player is gone from it.
TEST_P(OnlineClaim, APausedServerLosesTheAccountAndItsLateSaveChangesNothing) {
    e2e::GameProcess riz, cz;
    uint16_t pr = 0, pc = 0;
    ASSERT_NO_FATAL_FAILURE(StartBoth(riz, cz, pr, pc));
    auto c = Client(pr, false);
    ASSERT_TRUE(e2e::PumpUntil([&] { return InWorld(*c); })) << riz.output();

    riz.Signal(SIGSTOP);
    std::unique_ptr<ClientConnection> d = EnterRetrying(pc);
    ASSERT_TRUE(d) << cz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return e2e::Scalar(*folder_, "SELECT zone FROM characters_new WHERE name='Hero'") == 1;
    })) << "the row names cz now";
    const std::int64_t x = e2e::Scalar(*folder_, "SELECT x FROM characters_new WHERE name='Hero'");
    const std::int64_t z = e2e::Scalar(*folder_, "SELECT z FROM characters_new WHERE name='Hero'");

    riz.Signal(SIGCONT);
    ASSERT_TRUE(riz.WaitFor("dropped", 20s)) << riz.output();
    EXPECT_NE(riz.output().find("sends its players away"), std::string::npos) << riz.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !c->connected(); }, 10s)) << "gone from the paused server";
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT zone FROM characters_new WHERE name='Hero'"), 1);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT x FROM characters_new WHERE name='Hero'"), x);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT z FROM characters_new WHERE name='Hero'"), z);
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT ch FROM characters_new WHERE name='Hero'"), 0);
    EXPECT_TRUE(InWorld(*d)) << "the copy on cz plays on";
    EXPECT_EQ(e2e::Scalar(*folder_, "SELECT count(*) FROM accounts WHERE name='alice' AND banned != 0"), 0)
        << "no server judged the innocent account";
    // The paused server admits again once its lease is renewed.
    EXPECT_TRUE(riz.WaitFor("admits players again", 10s)) << riz.output();
}

E2E_ROAD_ON_BOTH_DRIVERS(OnlineClaim);

}  // namespace
