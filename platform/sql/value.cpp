#include "platform/sql/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sql {

std::string DateTime::ToText() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

DateTime DateTime::Parse(std::string_view text) {
    // Accepts "yyyy-MM-dd HH:mm:ss" and "yyyy-MM-ddTHH:mm:ss", with an optional fraction.
    DateTime d;
    auto field = [&](size_t pos, size_t len, int& out) {
        if (pos + len > text.size()) throw SqlError("not a date-time: " + std::string(text));
        auto [p, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, out);
        if (ec != std::errc() || p != text.data() + pos + len) throw SqlError("not a date-time: " + std::string(text));
    };
    field(0, 4, d.year);
    field(5, 2, d.month);
    field(8, 2, d.day);
    if (text.size() > 10) {
        field(11, 2, d.hour);
        field(14, 2, d.minute);
        if (text.size() > 16) field(17, 2, d.second);
    }
    return d;
}

namespace {
[[noreturn]] void WrongType(const char* wanted, Value::Type got) {
    static const char* names[] = {"NULL", "text", "uint8", "int32", "int64", "float", "double", "date-time"};
    throw SqlError(std::string("value is ") + names[static_cast<int>(got)] + ", not " + wanted);
}
}  // namespace

bool Value::IsInteger() const {
    auto t = GetType();
    return t == Type::UInt8 || t == Type::Int32 || t == Type::Int64;
}

const std::string& Value::AsText() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    WrongType("text", GetType());
}

std::int64_t Value::AsInt64() const {
    switch (GetType()) {
    case Type::UInt8: return std::get<std::uint8_t>(v_);
    case Type::Int32: return std::get<std::int32_t>(v_);
    case Type::Int64: return std::get<std::int64_t>(v_);
    default: WrongType("an integer", GetType());
    }
}

std::int32_t Value::AsInt32() const {
    std::int64_t v = AsInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw SqlError("integer " + std::to_string(v) + " does not fit 32 bits");
    return static_cast<std::int32_t>(v);
}

float Value::AsFloat() const {
    switch (GetType()) {
    case Type::Float: return std::get<float>(v_);
    case Type::Double: return static_cast<float>(std::get<double>(v_));
    case Type::UInt8:
    case Type::Int32:
    case Type::Int64: return static_cast<float>(AsInt64());
    default: WrongType("a number", GetType());
    }
}

DateTime Value::AsDateTime() const {
    if (auto* d = std::get_if<DateTime>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) return DateTime::Parse(*s);
    WrongType("a date-time", GetType());
}

std::string Value::ToText() const {
    switch (GetType()) {
    case Type::Null: WrongType("text", Type::Null);
    case Type::Text: return std::get<std::string>(v_);
    case Type::UInt8:
    case Type::Int32:
    case Type::Int64: return std::to_string(AsInt64());
    case Type::Float: {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::get<float>(v_));
        return std::string(buf, p);
    }
    case Type::Double: {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(v_));
        return std::string(buf, p);
    }
    case Type::DateTime: return std::get<DateTime>(v_).ToText();
    }
    return {};
}

}  // namespace sql
