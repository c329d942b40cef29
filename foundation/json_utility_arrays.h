#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A JSON array wrapped in an object {"Items": [...]}, for readers of flat objects.
template <class T>
class JsonUtilityArrays {
public:
    static std::vector<T> FromJson(const std::string& text) {
        return nlohmann::json::parse(text).at("Items").template get<std::vector<T>>();
    }
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
        nlohmann::json j;
        j["Items"] = array;
        return prettyPrint ? j.dump(4) : j.dump();
    }
};
