#pragma once
#include <memory>
#include <string>

#include "platform/sql/connection.h"

namespace sql {

// A private, empty database for one test: a SQLite file in a fresh temp folder, or a fresh
// schema on the PostgreSQL server named by an environment variable. Removed when it dies.
class TestDatabase {
public:
    // True when the variable naming the PostgreSQL server is set.
    static bool PgAvailable(const char* envVar = "GAME_TEST_PG");

    explicit TestDatabase(Dialect dialect, const char* envVar = "GAME_TEST_PG");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // A new connection to the test's database (for PostgreSQL, with the schema on its search path).
    std::unique_ptr<Connection> Open() const;
    Dialect GetDialect() const { return dialect_; }
    // SQLite: the file path. PostgreSQL: the connection string.
    const std::string& Target() const { return target_; }
    const std::string& Folder() const { return folder_; }  // SQLite temp folder
    const std::string& Schema() const { return schema_; }  // PostgreSQL schema

private:
    Dialect dialect_;
    std::string folder_, target_, schema_, adminInfo_;
    int lockFd_ = -1;
};

}  // namespace sql
