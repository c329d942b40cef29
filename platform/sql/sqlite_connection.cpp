/*
 * Implements Connection on one SQLite handle. Queries go through Run, which takes a kept statement
 * from Prepare, fills it in Bind, steps it and turns each result row into typed values with
 * Column. Statements stay in a cache keyed by their text, and Use resets them after each run so
 * that they can serve again. Scripts and the transaction commands go straight to sqlite3_exec and
 * bypass the cache.
 */
#include <sqlite3.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sql/connection.h"

namespace sql {
namespace {

// A null pointer gives empty text: SQLite reports no declared type for an expression such as
// count(*).
std::string Upper(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually leaves a handle even when opening fails; the message belongs to it
            // and must be read before the close.
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError("cannot open SQLite database " + path + ": " + msg);
        }
        // A statement that meets another connection's lock keeps trying for up to 5000
        // milliseconds before it fails as busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~SqliteConnection() override {
        // Prepared statements keep the database open, so they are finalized before the handle is
        // closed.
        for (auto& [text, c] : cache_) sqlite3_finalize(c.s);
        sqlite3_close_v2(db_);
    }

    Dialect GetDialect() const override { return Dialect::SQLite; }

    std::int64_t ExecuteNonQuery(std::string_view sql, const Params& args) override {
        Run(sql, args, nullptr);
        // Has to follow Run directly, since the handle only remembers the latest INSERT, UPDATE or
        // DELETE; one that matched no row gives 0.
        return sqlite3_changes64(db_);
    }

    Rows ExecuteReader(std::string_view sql, const Params& args) override {
        Rows rows;
        Run(sql, args, &rows);
        return rows;
    }

    void ExecuteScript(std::string_view sql) override {
        // sqlite3_exec needs text ending in a zero byte, which a string_view does not promise.
        std::string text(sql);
        char* err = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // SQLite allocated the message, so it is copied first and then given back with
            // sqlite3_free.
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw SqlError("SQLite: " + msg);
        }
    }

    bool TableExists(std::string_view table) override {
        Rows r = ExecuteReader("SELECT count(*) FROM sqlite_master WHERE type='table' AND lower(name)=lower(@t)",
                               {{"@t", table}});
        // count(*) returns exactly one row even when nothing matches, so both at(0) calls find a
        // value.
        return r.at(0).at(0).AsInt64() > 0;
    }

    void Begin() override {
        ExecuteScript("BEGIN");
        // Set only once BEGIN has worked. In the same way, a COMMIT that throws leaves the flag
        // on, so the transaction can still be rolled back.
        inTx_ = true;
    }
    void Commit() override {
        ExecuteScript("COMMIT");
        inTx_ = false;
    }
    void Rollback() override {
        // Cleared first, so the flag is off even if ROLLBACK throws, for example because SQLite
        // has already ended the transaction itself.
        inTx_ = false;
        ExecuteScript("ROLLBACK");
    }
    bool InTransaction() const override { return inTx_; }

private:
    // A prepared statement kept for its text, with its parameter names in index order.
    struct Cached {
        sqlite3_stmt* s = nullptr;
        std::vector<std::string> names;
    };
    // Statements are prepared once per text and kept; the cache is emptied when it grows past
    // this many (texts built at run time must not grow it without end).
    static constexpr std::size_t kCacheLimit = 512;

    // Puts a used statement back: no row, no read lock, no bound value held.
    struct Use {
        sqlite3_stmt* s;
        // Runs however Run is left, by a throw too. Fail has built its message by then, so the
        // reset cannot change the error text.
        ~Use() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    };

    // The reference holds until the cache is emptied, which only a later Prepare or the destructor
    // does; adding entries does not move existing ones. Run must therefore be done with it before
    // another text is prepared.
    Cached& Prepare(std::string_view sql) {
        auto it = cache_.find(std::string(sql));
        if (it != cache_.end()) return it->second;
        Cached c;
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &c.s, &tail) !=
            SQLITE_OK)
            Fail(sql);
        // Empty text or a lone comment yields no statement; it is cached with a null pointer, and
        // Run returns early for it.
        if (c.s) {
            int n = sqlite3_bind_parameter_count(c.s);
            for (int i = 1; i <= n; ++i) {
                const char* name = sqlite3_bind_parameter_name(c.s, i);
                if (!name) {
                    // The statement is not in the cache yet, so nothing else would free it. Named
                    // parameters come back with their prefix, as "@id", which is how arguments are
                    // matched.
                    sqlite3_finalize(c.s);
                    throw SqlError("positional parameter in: " + std::string(sql));
                }
                c.names.emplace_back(name);
            }
        }
        // With 512 texts kept, the next new one finalizes them all and becomes the only entry. The
        // new statement is not in the map yet, so it survives.
        if (cache_.size() >= kCacheLimit) {
            for (auto& [text, old] : cache_) sqlite3_finalize(old.s);
            cache_.clear();
        }
        return cache_.emplace(std::string(sql), std::move(c)).first->second;
    }

    [[noreturn]] void Fail(std::string_view sql) {
        throw SqlError(std::string("SQLite: ") + sqlite3_errmsg(db_) + " in: " + std::string(sql));
    }

    // Values are bound by index: an argument in the statement's order is taken at once, any
    // other is searched for by name (the last of a repeated name wins).
    void Bind(const Cached& c, std::string_view sql, const Params& args) {
        sqlite3_stmt* s = c.s;
        int n = static_cast<int>(c.names.size());
        for (int i = 1; i <= n; ++i) {
            const std::string& name = c.names[static_cast<std::size_t>(i - 1)];
            const Param* p = nullptr;
            std::size_t at = static_cast<std::size_t>(i - 1);
            // For @id, @name with arguments given as @name, @id, neither sits at its own place, so
            // both are found by the search below. Arguments that the statement does not name are
            // ignored.
            if (at < args.size() && args[at].name == name) {
                p = &args[at];
                for (std::size_t k = at + 1; k < args.size(); ++k)
                    if (args[k].name == name) p = &args[k];
            } else {
                for (const Param& a : args)
                    if (a.name == name) p = &a;
            }
            // Thrown before the first step, so a statement with a missing argument changes
            // nothing.
            if (!p) throw SqlError("parameter " + name + " not supplied in: " + std::string(sql));
            const Value& v = p->value;
            int rc = SQLITE_OK;
            switch (v.GetType()) {
            case Value::Type::Null: throw SqlError("parameter " + name + " has no value");
            case Value::Type::Text: {
                // The argument outlives the statement's run, and Use clears the binding after it.
                const std::string& t = v.AsText();
                rc = sqlite3_bind_text64(s, i, t.data(), t.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
            }
            case Value::Type::UInt8:
            case Value::Type::Int32:
            case Value::Type::Int64: rc = sqlite3_bind_int64(s, i, v.AsInt64()); break;
            case Value::Type::Float:
            case Value::Type::Double: {
                // A float binds as the double of its shortest text, so 1.1f reads back as 1.1.
                rc = sqlite3_bind_double(s, i, std::stod(v.ToText()));
                break;
            }
            case Value::Type::DateTime: {
                std::string t = v.AsDateTime().ToText();
                // This text is local and gone before the statement runs, so SQLite must take its
                // own copy, unlike the Text case above.
                rc = sqlite3_bind_text64(s, i, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
            if (rc != SQLITE_OK) Fail(sql);
        }
    }

    static Value Column(sqlite3_stmt* s, int i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_NULL: return Null{};
        case SQLITE_INTEGER: {
            std::int64_t v = sqlite3_column_int64(s, i);
            // A BIGINT column stays 64-bit even for 5. Elsewhere the value decides: count(*) gives
            // 32 bits, while a sum of 5000000013 does not fit and stays 64-bit.
            std::string decl = Upper(sqlite3_column_decltype(s, i));
            bool wide = decl.find("BIGINT") != std::string::npos;
            if (!wide && v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(v);
            return v;
        }
        case SQLITE_FLOAT: {
            std::string decl = Upper(sqlite3_column_decltype(s, i));
            double d = sqlite3_column_double(s, i);
            // Only columns declared exactly REAL or FLOAT narrow to float; a computed value has no
            // declared type and stays double.
            if (decl == "REAL" || decl == "FLOAT") return static_cast<float>(d);
            return d;
        }
        default: {
            const unsigned char* t = sqlite3_column_text(s, i);
            // Asked after sqlite3_column_text, which may convert the value, so that the length
            // fits the converted text.
            int n = sqlite3_column_bytes(s, i);
            std::string text(reinterpret_cast<const char*>(t), static_cast<size_t>(n));
            std::string decl = Upper(sqlite3_column_decltype(s, i));
            if (decl == "TIMESTAMP" || decl == "DATETIME") return DateTime::Parse(text);
            return text;
        }
        }
    }

    void Run(std::string_view sql, const Params& args, Rows* rows) {
        Cached& c = Prepare(sql);
        if (!c.s) return;  // empty text
        // Created before Bind, so values already bound are cleared if a later argument throws.
        Use use{c.s};
        Bind(c, sql, args);
        for (;;) {
            int rc = sqlite3_step(c.s);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) Fail(sql);
            // Without a place for rows the statement is still stepped to its end, so that all of
            // its work is done.
            if (!rows) continue;
            int n = sqlite3_column_count(c.s);
            Row row;
            row.reserve(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) row.push_back(Column(c.s, i));
            rows->push_back(std::move(row));
        }
    }

    sqlite3* db_ = nullptr;
    // Owns the prepared statements; Cached has no destructor, so whoever removes an entry must
    // finalize it.
    std::unordered_map<std::string, Cached> cache_;
    // Follows only Begin, Commit and Rollback; a BEGIN sent through ExecuteScript does not set it.
    bool inTx_ = false;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace sql
