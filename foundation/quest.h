#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ScriptableQuest;
class ScriptableItem;

// A quest a player has taken; the rest is read from ScriptableQuest.dict.
struct Quest {
    int32_t hash = 0;     // stable hash of the quest definition's asset name
    int32_t killed = 0;
    bool completed = false;

    Quest() = default;
    explicit Quest(const ScriptableQuest& data);

    bool operator==(const Quest&) const = default;

    // Missing hash throws.
    const ScriptableQuest& data() const;
    const std::string& name() const;
    int32_t requiredLevel() const;
    std::string predecessor() const;  // asset name, empty when none
    int64_t rewardGold() const;
    int64_t rewardExperience() const;
    const std::vector<const ScriptableItem*>& rewardItem() const;
    const std::vector<int32_t>& rewardItemCount() const;
    bool rewardItemNonTradeable() const;
    const std::string& killTarget() const;  // monster template name, empty when none
    int32_t killAmount() const;
    const ScriptableItem* gatherItem() const;
    int32_t gatherAmount() const;
    bool KillEnemy() const;
    int32_t KillCountEnemy() const;

    // killed >= killAmount and gathered >= gatherAmount.
    bool IsFulfilled(int32_t gathered) const;
    std::string ToolTip(int32_t gathered) const;
};
