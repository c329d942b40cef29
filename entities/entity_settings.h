#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/db/content_records.h"

// The server settings the entity code reads: the skill table, the class-pair
// coefficients, the global factors and the experience table. The settings load
// copies them here from the server's settings record; tests fill them by hand.
struct EntitySettings {
    std::unordered_map<std::string, SkillProperty> SkillsTable;
    std::unordered_map<std::string, float> PlayerCoofients;
    float GlobalDamage = 1.0f;
    float GlobalHealth = 1.0f;  // "health" / 100
    float GlobalMana = 1.0f;    // "mana" / 100
    std::vector<int64_t> ExpForLevel;
    int32_t MaxLevel = 80;
    int32_t MaxOnePlusLevel = 0;
    std::vector<float> KingCharEvents{0.0f, 0.0f};  // index nation - 1
    int32_t IsAutoClickVerificationActive = 0;
    int32_t GlobalChatActive = 0;
    int32_t realmCount = 1;
    bool SplitNations = false;  // one observer zone per nation in each realm

    static EntitySettings& Current();
    static void ResetForTests();

    // The skill table row of a skill name, nullptr when the table has none.
    const SkillProperty* Skill(const std::string& name) const;
};

// Which sides of the networking layer run in this process. The network
// manager sets them when it starts the server or the client.
struct NetSide {
    static bool serverActive;
    static bool clientActive;
    // Name of the loaded map scene ("cz", "event", "dungeons", ...).
    static std::string sceneName;
};
