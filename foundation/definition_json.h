#pragma once
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/level_based.h"

// Reads one field of a definition's JSON form into `out` when present;
// absent fields keep their defaults. A field of the wrong type is a content
// error and throws, naming the field.
template <class T>
void ReadField(const nlohmann::json& j, const char* key, T& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    try {
        out = it->template get<T>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("field \"") + key + "\": " + e.what());
    }
}

// Level-based values are objects {"baseValue": .., "bonusPerLevel": ..}.
inline void from_json(const nlohmann::json& j, LevelBasedInt& v) {
    ReadField(j, "baseValue", v.baseValue);
    ReadField(j, "bonusPerLevel", v.bonusPerLevel);
}
inline void from_json(const nlohmann::json& j, LevelBasedLong& v) {
    ReadField(j, "baseValue", v.baseValue);
    ReadField(j, "bonusPerLevel", v.bonusPerLevel);
}
inline void from_json(const nlohmann::json& j, LevelBasedFloat& v) {
    ReadField(j, "baseValue", v.baseValue);
    ReadField(j, "bonusPerLevel", v.bonusPerLevel);
}
