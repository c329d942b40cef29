#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sql/value.h"

namespace sql {

enum class Dialect { SQLite, PostgreSQL };

// One open database connection. Statements are plain text with "@name" parameters, which the
// driver binds; every call runs synchronously and throws SqlError on failure.
class Connection {
public:
    virtual ~Connection() = default;

    virtual Dialect GetDialect() const = 0;

    // Runs an insert, update or delete; returns the number of rows it changed.
    virtual std::int64_t ExecuteNonQuery(std::string_view sql, const Params& args = {}) = 0;
    // First column of the first row; nullopt when there is no row, a Null value when it is NULL.
    virtual std::optional<Value> ExecuteScalar(std::string_view sql, const Params& args = {});
    // Every row, each with all its columns in select order.
    virtual Rows ExecuteReader(std::string_view sql, const Params& args = {}) = 0;
    // Several statements without parameters (schema scripts).
    virtual void ExecuteScript(std::string_view sql) = 0;

    virtual bool TableExists(std::string_view table) = 0;

    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
};

// Rolls back unless Commit was called: a scope whose rows belong together. Inside an open
// transaction it joins that one (the outer scope commits or rolls back).
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c), owns_(!c.InTransaction()) {
        if (owns_) c_.Begin();
    }
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Connection& c_;
    bool owns_;
    bool done_ = false;
};

std::unique_ptr<Connection> OpenSqlite(const std::string& path);
// conninfo in libpq's key=value form. Connecting (and reconnecting after a lost connection)
// fails after the time-out, or at once when the process is asked to stop.
std::unique_ptr<Connection> OpenPostgres(const std::string& conninfo,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace sql
