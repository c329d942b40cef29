/*
 * Gives database tests a fixture and a macro that runs a suite once per driver. SetUp makes a test
 * database and opens Database on it, the tests then work through the static helpers or Database
 * itself, and TearDown resets Database. Database is shared by the whole process, so tests using it
 * cannot run side by side in one process.
 */
#pragma once
#include <gtest/gtest.h>

#include "platform/sql/test_database.h"
#include "server/db/database.h"

// Runs each test against SQLite and against the PostgreSQL server of GAME_TEST_PG, on a fresh
// database with the schema and its starting rows.
class DbTest : public ::testing::TestWithParam<sql::Dialect> {
protected:
    void SetUp() override {
        if (GetParam() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        db_ = std::make_unique<sql::TestDatabase>(GetParam());
        Database::Open(db_->Open(), true);
    }
    // Runs before db_ is destroyed, so Database lets go first. GoogleTest calls it after a skipped
    // SetUp too, when nothing was opened.
    void TearDown() override { Database::Reset(); }

    static void Sql(std::string_view text, const sql::Params& args = {}) { Database::ExecuteNonQuery(text, args); }
    // For queries that always yield a row, such as COUNT(*).
    static std::int64_t Count(std::string_view text, const sql::Params& args = {}) {
        return Database::ExecuteScalar(text, args)->AsInt64();
    }
    static void AddCharacter(const std::string& name, const std::string& account, const std::string& online = "",
                             int ch = 1, int deleted = 0, const std::string& clan = "", int clanRank = 0) {
        Sql("INSERT INTO characters_new (name, account, class, online, ch, deleted, clan, clanRank, zone) "
            "VALUES (@n, @a, 'warrior', @o, @ch, @d, @clan, @rank, 3)",
            {{"@n", name}, {"@a", account}, {"@o", online}, {"@ch", ch}, {"@d", deleted}, {"@clan", clan},
             {"@rank", clanRank}});
    }
    std::unique_ptr<sql::TestDatabase> db_;
};

inline std::string DriverName(const ::testing::TestParamInfo<sql::Dialect>& i) {
    return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL";
}

// Use at namespace scope, once per suite.
#define DB_DRIVERS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Drivers, Suite, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL), DriverName)
