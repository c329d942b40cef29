/*
 * Reads JSON text or whole files into nlohmann values and gives typed access to their members,
 * with a fallback for absent or mismatched data. Both ways of parsing go through one helper that
 * turns the library's exceptions into std::runtime_error with the source's name. The scalar
 * getters work alike: Find looks the member up, its kind is checked, and only then is it
 * converted. Saving goes through a temporary file and a rename.
 */
#include "platform/engine/json.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/engine/arith.h"

namespace Json {
namespace {

Value ParseNamed(std::string_view text, const std::string& name) {
    // substr clamps its length, so a text shorter than three bytes just fails the comparison.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const Value::exception& e) {
        // The library's exceptions do not derive from std::runtime_error, so callers that catch
        // that type rely on this conversion.
        throw std::runtime_error("JSON error in " + name + ": " + e.what());
    }
}

// Branches on how the library stored the number. The parser keeps non-negative integers as
// unsigned and negative ones as signed, and each needs its own range check before the cast.
template <class Int>
Int GetInteger(const Value& obj, std::string_view key, Int fallback) {
    const Value* v = Find(obj, key);
    if (!v || !v->is_number()) return fallback;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            // Compared as unsigned, so a value above the int64 maximum cannot turn negative on the
            // way. For int32, 5000000000 exceeds 2147483647 and gives the fallback.
            return u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) ? static_cast<Int>(u) : fallback;
        }
        const auto i = v->get<std::int64_t>();
        if (i < std::numeric_limits<Int>::min() || i > std::numeric_limits<Int>::max()) return fallback;
        return static_cast<Int>(i);
    }
    try {
        // Here 2.9 becomes 2; a value that does not fit arrives as std::out_of_range and becomes
        // the fallback.
        return Arith::TruncateChecked<Int>(v->get<double>());
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

}  // namespace

Value Parse(std::string_view text) { return ParseNamed(text, "text"); }

Value LoadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open JSON file " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    // The temporary string lives until the call returns, which is long enough: the parsed Value
    // owns its strings and keeps no view of the text.
    return ParseNamed(buffer.str(), path.string());
}

// The result points into obj, so it must not be used after obj is destroyed or the member is
// erased.
const Value* Find(const Value& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string GetString(const Value& obj, std::string_view key, std::string_view fallback) {
    const Value* v = Find(obj, key);
    // A member that is present but null is no string either, so it reads like a missing one.
    if (!v || !v->is_string()) return std::string(fallback);
    return v->get<std::string>();
}

std::int32_t GetInt(const Value& obj, std::string_view key, std::int32_t fallback) {
    return GetInteger<std::int32_t>(obj, key, fallback);
}

std::int64_t GetInt64(const Value& obj, std::string_view key, std::int64_t fallback) {
    return GetInteger<std::int64_t>(obj, key, fallback);
}

double GetDouble(const Value& obj, std::string_view key, double fallback) {
    const Value* v = Find(obj, key);
    // Integers pass this test too, so 12 reads as 12.0, while a quoted "12" gives the fallback.
    if (!v || !v->is_number()) return fallback;
    return v->get<double>();
}

float GetFloat(const Value& obj, std::string_view key, float fallback) {
    const Value* v = Find(obj, key);
    if (!v || !v->is_number()) return fallback;
    return v->get<float>();  // read straight to single precision
}

bool GetBool(const Value& obj, std::string_view key, bool fallback) {
    const Value* v = Find(obj, key);
    // Strict on purpose of kind: 0, 1 and "true" are not booleans and give the fallback.
    if (!v || !v->is_boolean()) return fallback;
    return v->get<bool>();
}

// Returns pointers into obj rather than copies, so obj must outlive the vector and stay unchanged
// meanwhile.
std::vector<const Value*> GetObjects(const Value& obj, std::string_view key) {
    std::vector<const Value*> out;
    const Value* array = key.empty() ? &obj : Find(obj, key);
    if (!array || !array->is_array()) return out;
    for (const Value& element : *array)
        if (element.is_object()) out.push_back(&element);
    return out;
}

// Copies the strings, so the result may outlive obj. Skipped elements close up: ["a",1,"b"] gives
// "b" at index 1.
std::vector<std::string> GetStrings(const Value& obj, std::string_view key) {
    std::vector<std::string> out;
    const Value* array = key.empty() ? &obj : Find(obj, key);
    if (!array || !array->is_array()) return out;
    for (const Value& element : *array)
        if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

std::string Write(const Value& value, int indent) {
    // With the replace handler, invalid UTF-8 in a string comes out as the replacement character
    // instead of making dump throw.
    return value.dump(indent, ' ', false, Value::error_handler_t::replace);
}

void SaveFile(const std::filesystem::path& path, const Value& value, int indent) {
    // The suffix keeps the temporary in the target's directory, so the rename does not have to
    // cross file systems.
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write JSON file " + tmp.string());
        out << Write(value, indent);
        // Pushes buffered bytes out now, so that a failed write shows in the stream's state before
        // the old file is replaced. The end of this block then closes the stream ahead of the
        // rename.
        out.flush();
        if (!out) throw std::runtime_error("cannot write JSON file " + tmp.string());
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The error_code form keeps a failed cleanup from throwing in place of the message below.
        std::filesystem::remove(tmp, ec);
        throw std::runtime_error("cannot replace JSON file " + path.string());
    }
}

}  // namespace Json
