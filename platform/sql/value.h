#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sql {

// Every failure of the SQL layer: bad statement, refused connection, a value of the wrong type.
class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A calendar date and time without zone (the caller decides UTC or local).
struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const DateTime&) const = default;
    // "yyyy-MM-dd HH:mm:ss"
    std::string ToText() const;
    static DateTime Parse(std::string_view text);  // throws SqlError
};

// The SQL NULL marker: distinct from every typed value, including empty text and 0.
struct Null {
    bool operator==(const Null&) const = default;
};

// One value of a parameter or a result column, typed as the driver gives it.
class Value {
public:
    enum class Type { Null, Text, UInt8, Int32, Int64, Float, Double, DateTime };

    Value() = default;
    Value(Null) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::uint8_t v) : v_(v) {}
    Value(std::int32_t v) : v_(v) {}
    Value(std::int64_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(DateTime v) : v_(v) {}
    Value(bool) = delete;  // a switch is stored as an int: say which

    Type GetType() const { return static_cast<Type>(v_.index()); }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsText() const { return GetType() == Type::Text; }
    bool IsInteger() const;

    // Checked conversions: each throws SqlError on NULL and on a value of another kind.
    const std::string& AsText() const;     // text only
    std::int32_t AsInt32() const;          // any integer that fits 32 bits
    std::int64_t AsInt64() const;          // any integer
    float AsFloat() const;                 // any number
    DateTime AsDateTime() const;
    // The value formatted as text (numbers in decimal, "." for a fraction); throws on NULL.
    std::string ToText() const;

    bool operator==(const Value&) const = default;

private:
    std::variant<Null, std::string, std::uint8_t, std::int32_t, std::int64_t, float, double, DateTime> v_;
};

using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// A named parameter: the name with its leading "@", bound by the driver (never pasted into the text).
struct Param {
    std::string name;
    Value value;
};
using Params = std::vector<Param>;

}  // namespace sql
