#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// A thin reader and writer of the flat JSON objects and arrays of the data files.
// Values are nlohmann::json; the helpers read typed fields with a default for a
// missing key or a value of the wrong kind, so a table with a column left out
// still loads.
namespace Json {

using Value = nlohmann::json;

// Parse errors throw std::runtime_error naming the file (or "text") and the place.
// A leading UTF-8 byte-order mark is skipped.
Value Parse(std::string_view text);
Value LoadFile(const std::filesystem::path& path);

// The member, or nullptr when obj is no object or lacks the key.
const Value* Find(const Value& obj, std::string_view key);

std::string GetString(const Value& obj, std::string_view key, std::string_view fallback = {});
// Numbers: integers as they are, floating values truncated toward zero when they
// fit; anything else gives the fallback.
std::int32_t GetInt(const Value& obj, std::string_view key, std::int32_t fallback = 0);
std::int64_t GetInt64(const Value& obj, std::string_view key, std::int64_t fallback = 0);
float GetFloat(const Value& obj, std::string_view key, float fallback = 0.0f);
double GetDouble(const Value& obj, std::string_view key, double fallback = 0.0);
bool GetBool(const Value& obj, std::string_view key, bool fallback = false);
// The objects of the array member key (elements that are no object are skipped);
// empty when the member is missing or no array. With an empty key, obj itself is
// the array.
std::vector<const Value*> GetObjects(const Value& obj, std::string_view key);
std::vector<std::string> GetStrings(const Value& obj, std::string_view key);

// Compact text (indent < 0) or indented; non-ASCII stays UTF-8.
std::string Write(const Value& value, int indent = -1);
// Writes to a temporary beside the file and renames it over, so a reader never sees
// half a file. Throws std::runtime_error on failure.
void SaveFile(const std::filesystem::path& path, const Value& value, int indent = 2);

}  // namespace Json
