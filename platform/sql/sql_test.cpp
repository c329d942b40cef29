/*
 * Runs one set of connection tests against both SQLite and PostgreSQL, then tests the SQL text
 * functions alone, and at the end breaks PostgreSQL connections on purpose to see what is sent
 * again. Each SqlTest case starts with a new database holding an empty table t, so no case depends
 * on another. Cases that need a PostgreSQL server are skipped when its environment variable is not
 * set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/engine/log.h"
#include "platform/sql/connection.h"
#include "platform/sql/pg_params.h"
#include "platform/sql/test_database.h"

using namespace sql;

namespace {

class SqlTest : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, so nothing touches the
        // pointers that are still null.
        if (GetParam() == Dialect::PostgreSQL && !TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        db_ = std::make_unique<TestDatabase>(GetParam());
        c_ = db_->Open();
        c_->ExecuteScript(
            "CREATE TABLE t (id INT, name VARCHAR(100), big BIGINT, f REAL, note TEXT, at TIMESTAMP)");
    }
    // Declared before c_ so that it is destroyed after it: the connection closes before its folder
    // or schema is removed.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<Connection> c_;
};

std::string DriverName(const ::testing::TestParamInfo<Dialect>& i) {
    return i.param == Dialect::SQLite ? "SQLite" : "PostgreSQL";
}

TEST_P(SqlTest, ScalarCountIsZeroMissingRowIsNulloptNullColumnIsMarker) {
    auto count = c_->ExecuteScalar("SELECT count(*) FROM t");
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(count->AsInt32(), 0);

    // No row at all gives an empty optional, while a row whose column is NULL, as below, gives a
    // Value that says IsNull.
    EXPECT_FALSE(c_->ExecuteScalar("SELECT id FROM t WHERE name=@n", {{"@n", "nobody"}}).has_value());

    c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (@id)", {{"@id", 5}});
    auto name = c_->ExecuteScalar("SELECT name FROM t WHERE id=@id", {{"@id", 5}});
    ASSERT_TRUE(name.has_value());
    EXPECT_TRUE(name->IsNull());
    // NULL must stay distinct from empty text and from zero, and reading it as either type throws
    // instead of giving a default.
    EXPECT_NE(*name, Value(""));
    EXPECT_NE(*name, Value(0));
    EXPECT_THROW(name->AsText(), SqlError);
    EXPECT_THROW(name->AsInt32(), SqlError);
    EXPECT_THROW(name->ToText(), SqlError);
}

TEST_P(SqlTest, ReaderGivesTypedRowsInSelectOrder) {
    EXPECT_TRUE(c_->ExecuteReader("SELECT * FROM t").empty());
    // A leap day with a one-digit second: the date must come back equal after its trip through the
    // TIMESTAMP column.
    DateTime at{2024, 2, 29, 23, 59, 7};
    c_->ExecuteNonQuery("INSERT INTO t (id, name, big, f, note, at) VALUES (@id, @name, @big, @f, @note, @at)",
                        {{"@id", 7}, {"@name", "Ayşe"}, {"@big", std::int64_t{5000000000}}, {"@f", 1.5f},
                         {"@note", std::string()}, {"@at", at}});
    // The small value 200 goes into a BIGINT column and must read back as a 64-bit number, since
    // the column and not the value sets the type.
    c_->ExecuteNonQuery("INSERT INTO t (id, big) VALUES (@id, @big)", {{"@id", 8}, {"@big", std::uint8_t{200}}});
    Rows rows = c_->ExecuteReader("SELECT id, name, big, f, note, at FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 6u);
    EXPECT_EQ(rows[0][0], Value(7));
    EXPECT_EQ(rows[0][1].AsText(), "Ayşe");
    EXPECT_EQ(rows[0][2].AsInt64(), 5000000000);
    // 5000000000 is above the 32-bit limit of 2147483647, so the narrow read must throw and not
    // cut the number.
    EXPECT_THROW(rows[0][2].AsInt32(), SqlError);
    EXPECT_EQ(rows[0][3].AsFloat(), 1.5f);
    // Empty text comes back as empty text, not as NULL.
    EXPECT_EQ(rows[0][4], Value(""));
    EXPECT_EQ(rows[0][5].AsDateTime(), at);
    // AsText does not convert a number; ToText does.
    EXPECT_THROW(rows[0][0].AsText(), SqlError);
    EXPECT_EQ(rows[0][0].ToText(), "7");
    EXPECT_EQ(rows[1][2].AsInt64(), 200);
    EXPECT_TRUE(rows[1][1].IsNull());
}

TEST_P(SqlTest, TextParametersAreBoundNeverPasted) {
    // Each text holds something that could be misread if it were pasted into the statement:
    // quotes, comment marks, placeholders, a backslash, a semicolon, outer blanks or non-ASCII
    // letters.
    const char* texts[] = {"O'Brien", "x'); DROP TABLE t; --", "a -- b", "/* c */", "\"q\"", "@n", "$1",
                           "back\\slash", "semi;colon", "  padded  ", "ünïcödé"};
    int id = 0;
    for (const char* text : texts) {
        c_->ExecuteNonQuery("INSERT INTO t (id, name) VALUES (@id, @n)", {{"@id", ++id}, {"@n", text}});
        // The text is bound twice, once to store it and once to compare it, so a change on either
        // path would find no row.
        auto back = c_->ExecuteScalar("SELECT name FROM t WHERE name = @n AND id = @id", {{"@n", text}, {"@id", id}});
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(back->AsText(), text);
    }
    // The table still exists and holds one row for each text, so the DROP TABLE text was only
    // stored.
    EXPECT_EQ(c_->ExecuteScalar("SELECT count(*) FROM t")->AsInt32(), id);
    // An "@word" inside quoted text is text, not a parameter; one name used twice binds once.
    auto lit = c_->ExecuteScalar("SELECT '@n' FROM t WHERE id = @id OR id = @id", {{"@id", 1}});
    EXPECT_EQ(lit->AsText(), "@n");
}

TEST_P(SqlTest, MissingOrNullParameterFails) {
    // A missing argument and an argument without a value both fail before a row is written, which
    // the count of 0 at the end confirms.
    EXPECT_THROW(c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (@id)", {}), SqlError);
    EXPECT_THROW(c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (@id)", {{"@id", Value()}}), SqlError);
    EXPECT_THROW(c_->ExecuteReader("SELECT nope FROM t"), SqlError);
    EXPECT_EQ(c_->ExecuteScalar("SELECT count(*) FROM t")->AsInt32(), 0);
}

TEST_P(SqlTest, NonQueryReportsChangedRows) {
    for (int i = 0; i < 3; ++i) c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (@id)", {{"@id", i}});
    // The ids are 0, 1 and 2, so id < 2 changes two rows.
    EXPECT_EQ(c_->ExecuteNonQuery("UPDATE t SET name='x' WHERE id < @id", {{"@id", 2}}), 2);
    EXPECT_EQ(c_->ExecuteNonQuery("DELETE FROM t WHERE id = 99"), 0);
}

TEST_P(SqlTest, TransactionCommitsOrLeavesNothing) {
    {
        Transaction tx(*c_);
        c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (1)");
        tx.Commit();
    }
    try {
        Transaction tx(*c_);
        c_->ExecuteNonQuery("INSERT INTO t (id) VALUES (2)");
        // The failure comes after a good insert in the same transaction, so row 2 has to vanish
        // with it and only row 1 may remain.
        c_->ExecuteNonQuery("INSERT INTO nosuchtable (id) VALUES (3)");
        tx.Commit();
        FAIL() << "the second insert should fail";
    } catch (const SqlError&) {
    }
    EXPECT_FALSE(c_->InTransaction());
    Rows rows = c_->ExecuteReader("SELECT id FROM t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].AsInt32(), 1);
    // The table was created as t; the lookup ignores case.
    EXPECT_TRUE(c_->TableExists("T"));
    EXPECT_FALSE(c_->TableExists("nosuchtable"));
}

// One text runs many times: arguments in any order, after a fault, after a schema change, and
// without keeping another connection from writing.
TEST_P(SqlTest, ARepeatedStatementStaysRight) {
    const std::string insert = "INSERT INTO t (id, name) VALUES (@id, @name)";
    c_->ExecuteNonQuery(insert, {{"@id", 1}, {"@name", std::string("in order")}});
    c_->ExecuteNonQuery(insert, {{"@name", std::string("out of order")}, {"@id", 2}});
    // The call fails for want of @name, and the same text must work again right after it, with no
    // value left over from the failed call.
    EXPECT_THROW(c_->ExecuteNonQuery(insert, {{"@id", 3}}), SqlError);
    c_->ExecuteNonQuery(insert, {{"@id", 3}, {"@name", std::string("after a fault")}});
    const std::string select = "SELECT * FROM t WHERE id <= @id ORDER BY id";
    Rows rows = c_->ExecuteReader(select, {{"@id", 3}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1].AsText(), "out of order");
    EXPECT_EQ(rows[2][1].AsText(), "after a fault");
    // A write of another connection goes through at once after this one's reads.
    auto other = db_->Open();
    // This write would have to wait or fail if the finished SELECT above still held a read lock.
    other->ExecuteNonQuery("UPDATE t SET name = 'other' WHERE id = 1");
    c_->ExecuteScript("ALTER TABLE t ADD COLUMN extra INT");
    rows = c_->ExecuteReader(select, {{"@id", 1}});
    ASSERT_EQ(rows.size(), 1u);
    // The table had six columns and gained one; a kept statement for SELECT * must not go on
    // returning the old six.
    EXPECT_EQ(rows[0].size(), 7u) << "the new column is read";
    EXPECT_EQ(rows[0][1].AsText(), "other");

    // The same parameter with values of other types, and past as many texts as are kept.
    const std::string big = "INSERT INTO t (id, big) VALUES (@id, @big)";
    // The three inserts share one text but bind an int, a 64-bit number and a string; the BIGINT
    // column has to take each of them as a number.
    c_->ExecuteNonQuery(big, {{"@id", 10}, {"@big", 5}});
    c_->ExecuteNonQuery(big, {{"@id", 10}, {"@big", std::int64_t{5000000000}}});
    c_->ExecuteNonQuery(big, {{"@id", 10}, {"@big", std::string("7")}});
    // Each number makes a new text, so 600 of them pass the SQLite limit of 512 kept statements
    // and empty that cache on the way. The insert after the loop must then be prepared afresh.
    for (int i = 0; i < 600; ++i) c_->ExecuteScalar("SELECT " + std::to_string(i) + " + @x", {{"@x", 1}});
    c_->ExecuteNonQuery(big, {{"@id", 10}, {"@big", 1}});
    // 5 + 5000000000 + 7 + 1 = 5000000013, so each of the four inserts counted exactly once.
    EXPECT_EQ(c_->ExecuteScalar("SELECT sum(big) FROM t WHERE id = @id", {{"@id", 10}})->AsInt64(), 5000000013);
}

// Runs each TEST_P above once per dialect, with DriverName supplying the ending of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Drivers, SqlTest, ::testing::Values(Dialect::SQLite, Dialect::PostgreSQL), DriverName);

TEST(PgParams, RewritesNamesToPositionsOutsideQuotesAndComments) {
    std::vector<std::string> names;
    EXPECT_EQ(RewriteNamedParams("SELECT a FROM t WHERE b=@b and c = @c or b=@b", names),
              "SELECT a FROM t WHERE b=$1 and c = $2 or b=$1");
    EXPECT_EQ(names, (std::vector<std::string>{"@b", "@c"}));
    // The line break ends the -- comment, so @v after it is a parameter. It becomes $1 although
    // names still held two entries from the call before.
    EXPECT_EQ(RewriteNamedParams("SELECT '@x', 'it''s @y', \"@z\" -- @w\n, @v /* @u */", names),
              "SELECT '@x', 'it''s @y', \"@z\" -- @w\n, $1 /* @u */");
    EXPECT_EQ(names, (std::vector<std::string>{"@v"}));
    // An '@' followed by a blank or by the end of the text is no parameter and is copied as it
    // stands.
    EXPECT_EQ(RewriteNamedParams("SELECT @ 5, a@", names), "SELECT @ 5, a@");
    EXPECT_TRUE(names.empty());
}

// A leading comment or parenthesis does not hide the SELECT, and INSERT inside quotes does not
// count. FOR UPDATE, a WITH statement and empty text are all refused.
TEST(PgParams, OnlyReadsIsAPlainSelect) {
    struct Case {
        const char* sql;
        bool reads;
    } cases[] = {
        {"SELECT a FROM t WHERE b=@b", true},
        {"  -- note\n (SELECT count(*) FROM t)", true},
        {"select name from t where note = 'INSERT INTO x'", true},
        {"INSERT INTO t (id) VALUES (1)", false},
        {"UPDATE t SET id = 2", false},
        {"SELECT a INTO copy FROM t", false},
        {"SELECT nextval('s')", false},
        {"SELECT a FROM t FOR UPDATE", false},
        {"WITH d AS (DELETE FROM t RETURNING id) SELECT id FROM d", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(OnlyReads(c.sql), c.reads) << c.sql;
}

// A connection that the server closed between two statements is opened again before the next
// statement goes out; a write whose connection breaks while it runs is never sent twice.
TEST(PgBrokenConnection, RetriesOnlyWhatCannotHaveRun) {
    if (!TestDatabase::PgAvailable()) GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
    TestDatabase db(Dialect::PostgreSQL);
    auto c = db.Open();
    // A second session is needed to end the first one and to watch it go, because a query on c
    // itself would already meet the broken connection.
    auto killer = db.Open();
    c->ExecuteScript("CREATE TABLE w (id INT); CREATE SEQUENCE runs");
    LogCapture log;

    // Closed between statements: the write is sent once, on the new connection.
    int32_t pid = c->ExecuteScalar("SELECT pg_backend_pid()")->AsInt32();
    killer->ExecuteScalar("SELECT pg_terminate_backend(@p)", {{"@p", pid}});
    // Waits until the server no longer lists the session, for 200 rounds of at least 0.01 seconds,
    // about two seconds or more in all.
    for (int i = 0; i < 200; ++i) {
        auto left = killer->ExecuteScalar("SELECT count(*) FROM pg_stat_activity WHERE pid = @p", {{"@p", pid}});
        if (left->AsInt64() == 0) break;
        std::system("sleep 0.01");
    }
    std::system("sleep 2");  // the backend leaves the activity view before its socket closes (later under load)
    c->ExecuteNonQuery("INSERT INTO w (id) VALUES (1)");
    // The warning proves that the connection really was lost; the count of 1 then shows that the
    // insert ran once on the new one.
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "connection lost"));
    EXPECT_EQ(killer->ExecuteScalar("SELECT count(*) FROM w")->AsInt64(), 1);

    // Broken while it runs: the write fails and is not sent again (the sequence counts runs).
    EXPECT_THROW(c->ExecuteNonQuery("INSERT INTO w (id) SELECT CAST(nextval('runs') AS INT) "
                                    "WHERE pg_terminate_backend(pg_backend_pid())"),
                 SqlError);
    // Sequence steps are not undone when a statement fails, so they can show a second run that the
    // rows of w would not.
    EXPECT_EQ(killer->ExecuteScalar("SELECT last_value FROM runs")->AsInt64(), 1);
    // The connection works again for the next statement.
    EXPECT_EQ(c->ExecuteScalar("SELECT count(*) FROM w")->AsInt64(), 1);
}

// The server behind GAME_TEST_PG_VOLATILE restarts (script GAME_TEST_PG_RESTART) while a
// connection is open: the next statement opens the connection again and runs.
TEST(PgRestart, ReconnectsAndRetriesOnce) {
    const char* script = std::getenv("GAME_TEST_PG_RESTART");
    if (!TestDatabase::PgAvailable("GAME_TEST_PG_VOLATILE") || !script || !*script)
        GTEST_SKIP() << "GAME_TEST_PG_VOLATILE or GAME_TEST_PG_RESTART is not set: restart test skipped";
    TestDatabase db(Dialect::PostgreSQL, "GAME_TEST_PG_VOLATILE");
    auto c = db.Open();
    c->ExecuteScript("CREATE TABLE r (id INT)");
    c->ExecuteNonQuery("INSERT INTO r (id) VALUES (1)");

    // Starts after the setup, so the warning checked below belongs to the restart.
    LogCapture log;
    ASSERT_EQ(std::system(script), 0);
    c->ExecuteNonQuery("INSERT INTO r (id) VALUES (2)");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "connection lost"));
    // Row 1 outlived the restart and row 2 was written once; a repeated insert would give 3.
    EXPECT_EQ(c->ExecuteScalar("SELECT count(*) FROM r")->AsInt32(), 2);

    // Inside a transaction the lost work cannot be replayed: the statement fails, later ones run.
    c->Begin();
    c->ExecuteNonQuery("INSERT INTO r (id) VALUES (3)");
    ASSERT_EQ(std::system(script), 0);
    // Row 3 was lost with its transaction, so row 4 must fail and not be written alone outside it.
    // The count stays at 2.
    EXPECT_THROW(c->ExecuteNonQuery("INSERT INTO r (id) VALUES (4)"), SqlError);
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(c->ExecuteScalar("SELECT count(*) FROM r")->AsInt32(), 2);
}

}  // namespace
