#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class ScriptableItem;

// Quest definitions: content assets named by the stable hash of the asset
// name (Quest.hash) and by their short questId (the saved character text).
class ScriptableQuest {
public:
    std::string name;  // asset name

    std::string toolTip;
    int32_t requiredLevel = 0;
    const ScriptableQuest* predecessor = nullptr;
    bool isCompletable = false;
    std::string questId;
    int64_t rewardGold = 0;
    int64_t rewardExperience = 0;
    std::vector<const ScriptableItem*> rewardItem;
    std::vector<int32_t> rewardItemCounts;
    bool rewardItemNonTradeable = false;
    std::string killTarget;  // monster template name, empty when none
    int32_t killAmount = 0;
    const ScriptableItem* gatherItem = nullptr;
    int32_t gatherAmount = 0;
    bool KillEnemy = false;
    int32_t KillCountEnemy = 0;
    int32_t QuestMap = 0;
    bool ShowInQuestManager = false;

    // Built on first use from the bundle "quests" when loaded, else from the
    // built-in resources; each registry reads its source separately.
    static const std::unordered_map<int32_t, const ScriptableQuest*>& dict();
    static const std::unordered_map<std::string, const ScriptableQuest*>& dictById();

    static void ResetForTests();
};

// Crafting recipes, looked up by asset name; built-in resources only.
class ScriptableRecipe {
public:
    static constexpr int recipeSize = 6;

    virtual ~ScriptableRecipe() = default;

    std::string name;
    std::array<const ScriptableItem*, recipeSize> ingredients{};  // nullptr = empty entry
    const ScriptableItem* result = nullptr;

    // Exactly these ingredients, in any order (see the .cpp).
    virtual bool CanCraftWith(const std::vector<const ScriptableItem*>& items) const;

    static const std::unordered_map<std::string, const ScriptableRecipe*>& dict();
    static void ResetForTests();
};
