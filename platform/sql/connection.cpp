/*
 * Builds single-value reads on the driver's ExecuteReader and ends a transaction scope by commit
 * or rollback.
 */
#include "platform/sql/connection.h"

#include "platform/engine/log.h"

namespace sql {

std::optional<Value> Connection::ExecuteScalar(std::string_view sql, const Params& args) {
    Rows rows = ExecuteReader(sql, args);
    if (rows.empty() || rows.front().empty()) return std::nullopt;
    return std::move(rows.front().front());
}

Transaction::~Transaction() {
    if (done_ || !owns_) return;
    try {
        if (c_.InTransaction()) c_.Rollback();
    } catch (const std::exception& e) {
        // Logged and not rethrown, since an exception leaving a destructor would end the program.
        Log::Error(std::string("rollback failed: ") + e.what());
    }
}

void Transaction::Commit() {
    if (owns_) c_.Commit();
    done_ = true;
}

}  // namespace sql
