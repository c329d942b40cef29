/*
 * Keeps int, float and string preferences as rows of one SQLite table, reached through a single
 * connection per process. Reads and writes begin with Open, which returns the live connection or
 * makes one: it picks the path, creates folder and file, then sets the journal mode and the table.
 * An operation then runs one Statement, which SQLite commits by itself, and finalizes it before
 * returning. The kind stored beside the value lets a read of another type end in the fallback.
 * Close and UseFile only change the shared state; the next use opens again.
 */
#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace {

constexpr int kBusyTimeoutMs = 10000;
// These numbers are written to the kind column, so they are part of the file format.
enum Kind : int { kInt = 1, kFloat = 2, kString = 3 };

struct Store {
    std::optional<std::filesystem::path> chosen;  // UseFile
    std::filesystem::path path;                   // of the open connection
    sqlite3* db = nullptr;
    pid_t owner = 0;                              // process that opened db
};

Store& State() {
    static Store store;
    return store;
}

std::filesystem::path DefaultPath() {
    if (const char* p = std::getenv("GAME_PREFS_PATH"); p && *p) return p;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        throw std::runtime_error("preference store: no home folder; set GAME_PREFS_PATH");
    }
    return std::filesystem::path(home) / ".local" / "share" / "game" / "prefs.db";
}

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("preference store: " + what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    // The low byte is the primary result code, so extended forms match as well:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF is 5, SQLITE_BUSY. At 5 ms a turn, the loop
    // makes at most 2000 more tries.
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // Switching to WAL takes the file exclusively and does not wait through the busy
    // handler, so processes opening the store at the same moment retry here.
    for (int waited = 0; (rc & 0xFF) == SQLITE_BUSY && waited < kBusyTimeoutMs; waited += 5) {
        sqlite3_free(err);
        err = nullptr;
        ::usleep(5000);
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    }
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(std::string("preference store: ") + sql + ": " + msg);
    }
}

sqlite3* Open() {
    Store& s = State();
    if (s.db && s.owner != getpid()) {
        // A connection must not cross fork(): the child leaves the parent's alone and
        // opens its own. Forking before the first use (or exec) is the safe order.
        s.db = nullptr;
    }
    if (s.db) return s.db;

    const std::filesystem::path path = s.chosen ? *s.chosen : DefaultPath();
    std::error_code ec;
    // A bare file name has no parent, and create_directories would fail on the empty path.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) throw std::runtime_error("preference store: cannot create " + path.parent_path().string());
    }
    // Only the user reads the store; SQLite gives its WAL files the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("preference store: cannot open " + path.string());
    ::close(fd);

    sqlite3* db = nullptr;
    // NOMUTEX leaves the connection without a lock of its own, so two threads must not use it at
    // the same time.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails. It holds the message, which
        // must be copied before the handle is closed.
        const std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("preference store: cannot open " + path.string() + ": " + msg);
    }
    try {
        // Set first, so that the statements below already wait for other processes.
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        Exec(db, "PRAGMA journal_mode=WAL");
        Exec(db, "PRAGMA synchronous=NORMAL");
        // The value column has no declared type, so SQLite keeps an integer or a text just as it
        // was bound.
        Exec(db,
             "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, "
             "value NOT NULL)");
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    // The shared state is filled in only after the set-up has worked; after a failure db stays
    // null and the next use tries again.
    s.db = db;
    s.path = path;
    s.owner = getpid();
    return db;
}

// One statement, finalized on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // When this throws, the destructor does not run, but SQLite leaves stmt_ null after a
        // failed prepare, so nothing leaks.
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(db, sql);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int i, std::string_view text) {
        // The length is passed because a string_view need not end in a zero. SQLITE_TRANSIENT
        // makes SQLite take its own copy, so the caller's text may go away before Step.
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, long long v) { sqlite3_bind_int64(stmt_, i, v); }
    // True while a row is there.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, sqlite3_sql(stmt_));
    }
    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One upsert replaces kind and value together, so a reader in another process cannot see the new
// kind with the old value.
template <class V>
void Put(std::string_view key, Kind kind, V value) {
    Statement st(Open(),
                 "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    st.Bind(1, key);
    st.Bind(2, static_cast<long long>(kind));
    st.Bind(3, value);
    st.Step();
}

// The row of key when it holds a value of that kind; the statement then sits on it.
bool Find(Statement& st, std::string_view key, Kind kind) {
    st.Bind(1, key);
    if (!st.Step()) return false;
    return sqlite3_column_int(st.get(), 0) == kind;
}

}  // namespace

int Prefs::GetInt(std::string_view key, int fallback) {
    Statement st(Open(), "SELECT kind, value FROM prefs WHERE key = ?1");
    if (!Find(st, key, kInt)) return fallback;
    return static_cast<int>(sqlite3_column_int64(st.get(), 1));
}

void Prefs::SetInt(std::string_view key, int value) { Put(key, kInt, static_cast<long long>(value)); }

float Prefs::GetFloat(std::string_view key, float fallback) {
    Statement st(Open(), "SELECT kind, value FROM prefs WHERE key = ?1");
    if (!Find(st, key, kFloat)) return fallback;
    // The bits are stored as a non-negative integer: 1.5f is 0x3FC00000, kept as 1069547520.
    return std::bit_cast<float>(static_cast<std::uint32_t>(sqlite3_column_int64(st.get(), 1)));
}

// Kept as the float's bits: exact, and NaN survives (SQLite turns a NaN REAL into NULL).
void Prefs::SetFloat(std::string_view key, float value) {
    Put(key, kFloat, static_cast<long long>(std::bit_cast<std::uint32_t>(value)));
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) {
    Statement st(Open(), "SELECT kind, value FROM prefs WHERE key = ?1");
    if (!Find(st, key, kString)) return std::string(fallback);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    // The size is asked for after the text, since fetching the text may convert the value. The
    // string is built before st is finalized, which ends the life of the pointer.
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1))) : std::string();
}

void Prefs::SetString(std::string_view key, std::string_view value) { Put(key, kString, value); }

bool Prefs::HasKey(std::string_view key) {
    Statement st(Open(), "SELECT 1 FROM prefs WHERE key = ?1");
    st.Bind(1, key);
    return st.Step();
}

void Prefs::DeleteKey(std::string_view key) {
    Statement st(Open(), "DELETE FROM prefs WHERE key = ?1");
    st.Bind(1, key);
    st.Step();
}

void Prefs::DeleteAll() {
    Statement st(Open(), "DELETE FROM prefs");
    st.Step();
}

void Prefs::DeleteKeysWithPrefix(std::string_view prefix) {
    // An exact comparison and not LIKE, so % and _ in a prefix mean themselves and letter case
    // counts. For "enc." the first four characters of the key are compared.
    Statement st(Open(), "DELETE FROM prefs WHERE substr(key, 1, length(?1)) = ?1");
    st.Bind(1, prefix);
    st.Step();
}

void Prefs::Save() {}

std::filesystem::path Prefs::Path() {
    // Opening first settles which file is meant; before that, path may be empty or belong to an
    // earlier connection.
    Open();
    return State().path;
}

void Prefs::UseFile(const std::filesystem::path& path) {
    // Open returns a live connection without looking at chosen, so the old one has to go first.
    Close();
    if (path.empty()) {
        State().chosen.reset();
    } else {
        State().chosen = path;
    }
}

void Prefs::Close() {
    Store& s = State();
    // Only the process that opened the connection closes it; a forked child just forgets the
    // pointer. Statements do not outlive the call that made them, so none is pending here.
    if (s.db && s.owner == getpid()) sqlite3_close(s.db);
    s.db = nullptr;
}
