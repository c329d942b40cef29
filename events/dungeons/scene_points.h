/*
 * Turns JSON settings into points, names and boxes, leaning on find so that an absent key gives a
 * default value instead of an exception. Of is the base: Read, List and, through Read, Boxes all
 * end in it. Wrongly shaped entries are tolerated, but a non-number among a point's first three
 * elements still throws from the JSON library.
 */
#pragma once
// Map data of the dungeon areas: points as [x, y, z], lists of points, template names, and
// boxes as {"center": [..], "extents": [..]}.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/math/vector.h"

namespace Points {

inline Vector3 Of(const nlohmann::json& v) {
    if (!v.is_array() || v.size() < 3) return {};
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}
inline Vector3 Read(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it == j.end() ? Vector3{} : Of(*it);
}
// An unusable entry stays in the list as a default Vector3, so later points keep their index.
// Strings differs: it drops entries that are not text.
inline std::vector<Vector3> List(const nlohmann::json& j, const char* key) {
    std::vector<Vector3> out;
    auto it = j.find(key);
    if (it != j.end() && it->is_array())
        for (const auto& v : *it) out.push_back(Of(v));
    return out;
}
inline std::vector<std::string> Strings(const nlohmann::json& j, const char* key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it != j.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}
inline std::string Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

struct Box {
    Vector3 center, extents;
};
inline std::vector<Box> Boxes(const nlohmann::json& j, const char* key) {
    std::vector<Box> out;
    auto it = j.find(key);
    if (it != j.end() && it->is_array())
        for (const auto& v : *it) out.push_back({Read(v, "center"), Read(v, "extents")});
    return out;
}

}  // namespace Points
