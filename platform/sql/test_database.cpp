/*
 * Creates a throwaway database for a test and removes it in the destructor. The constructor works
 * out target_, from which Open makes each connection, so all of them see the same folder or
 * schema.
 */
#include "platform/sql/test_database.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sql {

namespace {
std::string RandomHex(int n) {
    std::random_device rd;
    std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += hex[g() % 16];
    return s;
}
}  // namespace

bool TestDatabase::PgAvailable(const char* envVar) {
    const char* v = std::getenv(envVar);
    return v && *v;
}

TestDatabase::TestDatabase(Dialect dialect, const char* envVar) : dialect_(dialect) {
    if (dialect == Dialect::SQLite) {
        // mkdtemp replaces the XXXXXX in place, so afterwards tmpl holds the real folder name.
        std::string tmpl = (std::filesystem::temp_directory_path() / "game-db-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw SqlError("cannot make a temp folder");
        folder_ = tmpl;
        target_ = folder_ + "/test.db";
        return;
    }
    const char* v = std::getenv(envVar);
    if (!v || !*v) throw SqlError(std::string(envVar) + " is not set");
    adminInfo_ = v;
    // The server that restart tests bounce is used by one test at a time, across test programs.
    if (std::string_view(envVar) == "GAME_TEST_PG_VOLATILE") {
        std::string lockPath = (std::filesystem::temp_directory_path() / "game-pg-volatile.lock").string();
        lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Waits until any other holder lets go.
        if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX);
    }
    schema_ = "test_" + RandomHex(16);
    OpenPostgres(adminInfo_)->ExecuteScript("CREATE SCHEMA " + schema_);
    // Unqualified table names on these connections resolve to the test's own schema, so tests can
    // share a server.
    target_ = adminInfo_ + " options='-csearch_path=" + schema_ + "'";
}

TestDatabase::~TestDatabase() {
    // A destructor must not throw, so a failed cleanup is dropped silently.
    try {
        if (dialect_ == Dialect::SQLite) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        } else {
            OpenPostgres(adminInfo_)->ExecuteScript("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
        }
    } catch (...) {
    }
    // Closing releases the lock, and only after the schema is dropped, so no other test restarts
    // the server during the cleanup.
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::unique_ptr<Connection> TestDatabase::Open() const {
    return dialect_ == Dialect::SQLite ? OpenSqlite(target_) : OpenPostgres(target_);
}

}  // namespace sql
