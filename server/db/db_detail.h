#pragma once
// Small conversions shared by the statement files of this folder.
#include <stdexcept>
#include <string>

#include "platform/engine/numbers.h"
#include "server/db/database.h"

namespace dbdetail {

using Numbers::FormatCommaFloat;
using Numbers::ParseCommaFloat;

// A count or other value that a query always yields.
inline std::int64_t Count(std::string_view sql, const sql::Params& args = {}) {
    auto v = Database::ExecuteScalar(sql, args);
    if (!v) throw sql::SqlError("no row for: " + std::string(sql));
    return v->AsInt64();
}

// The first column of the first row; fails when there is no row or the value is NULL.
inline sql::Value Single(std::string_view sql, const sql::Params& args = {}) {
    auto v = Database::ExecuteScalar(sql, args);
    if (!v) throw sql::SqlError("no row for: " + std::string(sql));
    if (v->IsNull()) throw sql::SqlError("NULL value for: " + std::string(sql));
    return *v;
}

// Text of a value or nullopt when there is no row; fails on NULL or a non-text value.
inline std::optional<std::string> OptionalText(const std::optional<sql::Value>& v) {
    if (!v) return std::nullopt;
    return v->AsText();
}

// A whole number stored in any type: formatted as text and parsed as int64.
inline std::int64_t WholeNumber(const sql::Value& v) {
    std::string t = v.ToText();
    std::size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(t, &used);
    } catch (const std::exception&) {
        throw std::runtime_error("not a whole number: \"" + t + "\"");
    }
    if (used != t.size()) throw std::runtime_error("not a whole number: \"" + t + "\"");
    return n;
}

}  // namespace dbdetail
