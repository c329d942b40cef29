#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <poll.h>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/sql/connection.h"
#include "platform/sql/pg_params.h"

namespace sql {
namespace {

// Type oids of the built-in types (pg_type.h is a server header).
enum : Oid {
    kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
    kTimestamp = 1114, kTimestampTz = 1184, kNumeric = 1700,
};

void QuietNotice(void*, const char*) {}

class PgConnection final : public Connection {
public:
    PgConnection(const std::string& conninfo, std::chrono::milliseconds timeout) : timeout_(timeout) {
        conn_ = PQconnectStart(conninfo.c_str());
        if (!conn_) throw SqlError("cannot connect to PostgreSQL: out of memory");
        try {
            if (PQstatus(conn_) == CONNECTION_BAD) throw SqlError("cannot connect to PostgreSQL: " + Trim(PQerrorMessage(conn_)));
            Drive(&PQconnectPoll);
        } catch (...) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw;
        }
        PQsetNoticeProcessor(conn_, QuietNotice, nullptr);
    }
    ~PgConnection() override { PQfinish(conn_); }

    Dialect GetDialect() const override { return Dialect::PostgreSQL; }

    std::int64_t ExecuteNonQuery(std::string_view sql, const Params& args) override {
        Result r = Run(sql, args);
        const char* n = PQcmdTuples(r.r);
        return (n && *n) ? std::atoll(n) : 0;
    }

    Rows ExecuteReader(std::string_view sql, const Params& args) override {
        Result r = Run(sql, args);
        Rows rows;
        int nrows = PQntuples(r.r), ncols = PQnfields(r.r);
        rows.reserve(static_cast<size_t>(nrows));
        for (int i = 0; i < nrows; ++i) {
            Row row;
            row.reserve(static_cast<size_t>(ncols));
            for (int j = 0; j < ncols; ++j) row.push_back(Column(r.r, i, j));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void ExecuteScript(std::string_view sql) override {
        std::string text(sql);
        Result r{PQexec(conn_, text.c_str())};
        Check(r, sql);
    }

    bool TableExists(std::string_view table) override {
        Rows r = ExecuteReader(
            "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND table_name = lower(@t)",
            {{"@t", table}});
        return r.at(0).at(0).AsInt64() > 0;
    }

    void Begin() override {
        ExecuteScript("BEGIN");
        inTx_ = true;
    }
    void Commit() override {
        inTx_ = false;
        ExecuteScript("COMMIT");
    }
    void Rollback() override {
        inTx_ = false;
        ExecuteScript("ROLLBACK");
    }
    bool InTransaction() const override { return inTx_; }

private:
    struct Result {
        PGresult* r = nullptr;
        Result() = default;
        explicit Result(PGresult* p) : r(p) {}
        Result(Result&& o) noexcept : r(o.r) { o.r = nullptr; }
        Result& operator=(Result&& o) noexcept {
            std::swap(r, o.r);
            return *this;
        }
        ~Result() { PQclear(r); }
    };

    // Runs a started connection attempt to its end without blocking for longer than a tenth of a
    // second at a time: it fails at the time-out or as soon as the process is asked to stop
    // (an attempt made while a world that has run is stopping, for its last saves, goes on; one
    // made during start-up after the signal came does not wait out its time-out).
    void Drive(PostgresPollingStatusType (*step)(PGconn*)) {
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + timeout_;
        const bool stopping = Application::quitRequested() && Time::frameCount() > 0;
        PostgresPollingStatusType st = PGRES_POLLING_WRITING;  // what a fresh attempt waits for
        while (st != PGRES_POLLING_OK) {
            if (st == PGRES_POLLING_FAILED) throw SqlError("cannot connect to PostgreSQL: " + Trim(PQerrorMessage(conn_)));
            if (!stopping && Application::quitRequested()) throw SqlError("connecting to PostgreSQL was stopped");
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now());
            if (left.count() <= 0)
                throw SqlError("cannot connect to PostgreSQL: no answer within " +
                               std::to_string((timeout_.count() + 999) / 1000) + " s");
            pollfd p{PQsocket(conn_), static_cast<short>(st == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            int ready = p.fd < 0 ? 1 : poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (ready < 0 && errno != EINTR) throw SqlError(std::string("cannot connect to PostgreSQL: ") + std::strerror(errno));
            if (ready > 0) st = step(conn_);
        }
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    void Check(const Result& r, std::string_view sql) {
        ExecStatusType st = r.r ? PQresultStatus(r.r) : PGRES_FATAL_ERROR;
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return;
        std::string msg = r.r ? PQresultErrorMessage(r.r) : "";
        if (msg.empty()) msg = PQerrorMessage(conn_);
        throw SqlError("PostgreSQL: " + Trim(msg) + " in: " + std::string(sql));
    }

    // A statement prepared on this connection for one text and one set of parameter types
    // (a value travels as text and the server reads it as the type it was prepared with).
    struct Prepared {
        std::string name;
        std::vector<Oid> types;
    };
    // One statement text: its numbered form, its parameter names in number order, and the
    // statements prepared for it.
    struct Statement {
        std::string text;
        std::vector<std::string> names;
        std::vector<Prepared> prepared;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Texts built at run time must not grow the cache without end: past this it starts again.
    static constexpr size_t kCacheLimit = 512;

    Statement& Lookup(std::string_view sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        if (statements_.size() >= kCacheLimit) ForgetPrepared(true);
        Statement st;
        st.text = RewriteNamedParams(sql, st.names);
        return statements_.emplace(std::string(sql), std::move(st)).first->second;
    }

    // The server's prepared statements end with the session; after a reconnect none exist.
    void ForgetPrepared(bool deallocate) {
        if (deallocate && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_INERROR) {
            Result r{PQexec(conn_, "DEALLOCATE ALL")};
            (void)r;  // names are never reused, so a failure here leaves nothing in the way
        }
        statements_.clear();
    }

    const Prepared& PrepareFor(Statement& st, std::string_view sql) {
        for (const Prepared& p : st.prepared)
            if (p.types == types_) return p;
        Prepared p{"game_s" + std::to_string(++preparedCount_), types_};
        Result r{PQprepare(conn_, p.name.c_str(), st.text.c_str(), static_cast<int>(types_.size()), types_.data())};
        Check(r, sql);
        st.prepared.push_back(std::move(p));
        return st.prepared.back();
    }

    Result Exec(Statement& st, std::string_view sql) {
        const Prepared& p = PrepareFor(st, sql);
        pointers_.clear();
        for (const std::string& v : values_) pointers_.push_back(v.c_str());
        return Result{PQexecPrepared(conn_, p.name.c_str(), static_cast<int>(pointers_.size()), pointers_.data(),
                                     nullptr, nullptr, 0)};
    }

    // A statement that no longer matches the tables it was prepared on (a table made again
    // with other columns) is refused before it runs; it is prepared afresh and sent once more.
    static bool StalePlan(const Result& r) {
        if (!r.r || PQresultStatus(r.r) != PGRES_FATAL_ERROR) return false;
        const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
        const char* msg = PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY);
        return state && msg && std::strcmp(state, "0A000") == 0 && std::strstr(msg, "cached plan") != nullptr;
    }

    // True when the server has closed the connection: status bad, or the socket reports the
    // close (or an error) before anything is sent. Reads nothing that belongs to a statement:
    // between statements the only input can be a notice or the server's goodbye.
    bool ConnectionLost() {
        if (reopenFailed_ || PQstatus(conn_) == CONNECTION_BAD) return true;
        int fd = PQsocket(conn_);
        if (fd < 0) return true;
        pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
        if (poll(&p, 1, 0) <= 0) return false;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
        if (PQconsumeInput(conn_) == 0) return true;
        return PQstatus(conn_) == CONNECTION_BAD;
    }

    // Opens the connection again; work of an open transaction is lost with the old one.
    void Reopen(const char* why) {
        bool wasInTx = inTx_;
        inTx_ = false;
        // While the host stays out of reach, statements in between fail at once instead of each
        // waiting out a connection attempt: the frame they run in goes on.
        const auto now = std::chrono::steady_clock::now();
        if (reopenFailed_ && now - reopenTriedAt_ < kReopenPause)
            throw SqlError("PostgreSQL: the database is out of reach; reconnecting again shortly");
        Log::Warning(why);
        ForgetPrepared(false);
        // A reconnect that fails leaves an attempt half made: the next one starts afresh.
        reopenTriedAt_ = now;
        reopenFailed_ = true;
        if (!PQresetStart(conn_)) throw SqlError("PostgreSQL: reconnect failed: " + Trim(PQerrorMessage(conn_)));
        Drive(&PQresetPoll);
        reopenFailed_ = false;
        PQsetNoticeProcessor(conn_, QuietNotice, nullptr);
        Log::Info("database connection opened again");
        if (wasInTx) throw SqlError("PostgreSQL: connection lost inside a transaction; it was rolled back");
    }

    // Values are bound by number: an argument in the statement's order is taken at once, any
    // other is searched for by name (the last of a repeated name wins).
    void Bind(const Statement& st, std::string_view sql, const Params& args) {
        types_.clear();
        values_.resize(st.names.size());
        for (size_t i = 0; i < st.names.size(); ++i) {
            const std::string& name = st.names[i];
            const Param* p = nullptr;
            if (i < args.size() && args[i].name == name) {
                p = &args[i];
                for (size_t j = i + 1; j < args.size(); ++j)
                    if (args[j].name == name) p = &args[j];
            } else {
                for (const Param& a : args)
                    if (a.name == name) p = &a;
            }
            if (!p) throw SqlError("parameter " + name + " not supplied in: " + std::string(sql));
            const Value& v = p->value;
            switch (v.GetType()) {
            case Value::Type::Null: throw SqlError("parameter " + name + " has no value");
            case Value::Type::Text: types_.push_back(0); break;  // let the server infer it from the column
            case Value::Type::UInt8: types_.push_back(kInt2); break;
            case Value::Type::Int32: types_.push_back(kInt4); break;
            case Value::Type::Int64: types_.push_back(kInt8); break;
            case Value::Type::Float: types_.push_back(kFloat4); break;
            case Value::Type::Double: types_.push_back(kFloat8); break;
            case Value::Type::DateTime: types_.push_back(kTimestamp); break;
            }
            if (v.GetType() == Value::Type::Text) values_[i].assign(v.AsText());
            else values_[i] = v.ToText();
        }
    }

    Result Run(std::string_view sql, const Params& args) {
        Statement* st = &Lookup(sql);
        Bind(*st, sql, args);
        // A connection the server already closed (restart, network) is opened again before the
        // statement is sent: the statement has not run, so it may go out on the new connection.
        if (ConnectionLost()) {
            Reopen("database connection lost; reconnecting");
            st = &Lookup(sql);
        }
        Result r = Exec(*st, sql);
        if (PQstatus(conn_) == CONNECTION_BAD) {
            // The connection broke while the statement was on its way or running: a write may
            // have been applied, so only a statement that only reads is sent again.
            Reopen("database connection lost during a statement; reconnecting");
            if (!OnlyReads(sql))
                throw SqlError("PostgreSQL: connection lost while the statement ran; it may have been applied, "
                               "not retried: " + std::string(sql));
            r = Exec(Lookup(sql), sql);
        } else if (StalePlan(r)) {
            statements_.erase(statements_.find(sql));
            r = Exec(Lookup(sql), sql);
        }
        Check(r, sql);
        return r;
    }

    static Value Column(PGresult* r, int i, int j) {
        if (PQgetisnull(r, i, j)) return Null{};
        const char* t = PQgetvalue(r, i, j);
        std::string_view s(t, static_cast<size_t>(PQgetlength(r, i, j)));
        auto integer = [&]() -> std::int64_t {
            std::int64_t v = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            if (ec != std::errc() || p != s.data() + s.size()) throw SqlError("bad integer from server: " + std::string(s));
            return v;
        };
        switch (PQftype(r, j)) {
        case kBool: return static_cast<std::int32_t>(s == "t" ? 1 : 0);
        case kInt2:
        case kInt4: return static_cast<std::int32_t>(integer());
        case kInt8: return integer();
        case kFloat4: return std::strtof(t, nullptr);
        case kFloat8: return std::strtod(t, nullptr);
        case kNumeric:
            if (s.find_first_of(".eE") == std::string_view::npos) return integer();
            return std::strtod(t, nullptr);
        case kTimestamp:
        case kTimestampTz: return DateTime::Parse(s);
        default: return std::string(s);
        }
    }

    PGconn* conn_ = nullptr;
    bool inTx_ = false;
    bool reopenFailed_ = false;
    std::chrono::steady_clock::time_point reopenTriedAt_;
    static constexpr std::chrono::milliseconds kReopenPause{1000};
    std::unordered_map<std::string, Statement, TextHash, std::equal_to<>> statements_;
    uint64_t preparedCount_ = 0;
    // The arguments of the statement being run, kept so that each call reuses their room.
    std::vector<Oid> types_;
    std::vector<std::string> values_;
    std::vector<const char*> pointers_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo, std::chrono::milliseconds timeout) {
    return std::make_unique<PgConnection>(conninfo, timeout);
}

}  // namespace sql
