/*
 * Reads the cape list from its resource on first use and keeps it in a cache for later lookups by
 * texture number. A failed read is cached too, as an empty list, so it is logged once and not
 * tried again until ResetForTests.
 */
#include "social/cape_table.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "platform/assets/assets.h"
#include "platform/engine/log.h"

namespace CapeTable {

namespace {
std::optional<std::vector<CapeEntry>>& Cache() {
    static std::optional<std::vector<CapeEntry>> c;
    return c;
}
}  // namespace

const std::vector<CapeEntry>& Capes() {
    auto& c = Cache();
    if (c) return *c;
    c.emplace();
    try {
        auto asset = Resources::Load("Tables/capes");
        if (!asset) throw std::runtime_error("missing");
        auto j = nlohmann::json::parse(asset->text);
        // A missing key or wrong type throws, and the handler then drops the entries read so far,
        // so no partial list is served.
        for (const auto& e : j.at("capes")) c->push_back({e.at("cost").get<int32_t>(), e.at("maxGrade").get<int32_t>()});
    } catch (const std::exception& e) {
        c->clear();
        Log::Error(std::string("cape table \"Tables/capes\" not read: ") + e.what());
    }
    return *c;
}

// Null for a negative index or one past the end. The pointer refers into the cache and holds until
// ResetForTests.
const CapeEntry* At(int32_t textureIndex) {
    const auto& t = Capes();
    if (textureIndex < 0 || textureIndex >= static_cast<int32_t>(t.size())) return nullptr;
    return &t[static_cast<size_t>(textureIndex)];
}

void ResetForTests() { Cache().reset(); }

}  // namespace CapeTable
