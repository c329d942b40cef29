/*
 * Represents a taken quest as a hash, a kill count and a completed flag, with the rest read from
 * the shared definition on demand. The constructor hashes the definition's name, and data() finds
 * the definition again by that hash; the getters, IsFulfilled and ToolTip go through it, so they
 * throw std::out_of_range when the hash is unknown. Kill progress is held here, while the gathered
 * count is passed in by the caller.
 */
#include "foundation/quest.h"

#include <stdexcept>

#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/text_replace.h"

Quest::Quest(const ScriptableQuest& data) : hash(Extensions::GetStableHashCode(data.name)) {}

const ScriptableQuest& Quest::data() const {
    const auto& dict = ScriptableQuest::dict();
    auto it = dict.find(hash);
    if (it == dict.end()) throw std::out_of_range("no quest definition with hash " + std::to_string(hash));
    return *it->second;
}

const std::string& Quest::name() const { return data().name; }
int32_t Quest::requiredLevel() const { return data().requiredLevel; }
// Returns by value because a quest without a predecessor has no stored name to refer to.
std::string Quest::predecessor() const {
    const ScriptableQuest* p = data().predecessor;
    return p ? p->name : std::string();
}
int64_t Quest::rewardGold() const { return data().rewardGold; }
int64_t Quest::rewardExperience() const { return data().rewardExperience; }
const std::vector<const ScriptableItem*>& Quest::rewardItem() const { return data().rewardItem; }
const std::vector<int32_t>& Quest::rewardItemCount() const { return data().rewardItemCounts; }
bool Quest::rewardItemNonTradeable() const { return data().rewardItemNonTradeable; }
const std::string& Quest::killTarget() const { return data().killTarget; }
int32_t Quest::killAmount() const { return data().killAmount; }
const ScriptableItem* Quest::gatherItem() const { return data().gatherItem; }
int32_t Quest::gatherAmount() const { return data().gatherAmount; }
bool Quest::KillEnemy() const { return data().KillEnemy; }
int32_t Quest::KillCountEnemy() const { return data().KillCountEnemy; }

// An amount of 0 is met from the start, so a pure gather quest needs no kills: with amounts 0 and
// 5, gathered 4 fails and 5 passes.
bool Quest::IsFulfilled(int32_t gathered) const { return killed >= killAmount() && gathered >= gatherAmount(); }

std::string Quest::ToolTip(int32_t gathered) const {
    const ScriptableQuest& d = data();
    std::string tip = d.toolTip;
    // Each step works on the result of the one before, so a later placeholder inside the
    // definition's name would be filled in too.
    tip = ReplaceAll(tip, "{NAME}", d.name);
    tip = ReplaceAll(tip, "{KILLTARGET}", d.killTarget);
    tip = ReplaceAll(tip, "{KILLAMOUNT}", std::to_string(d.killAmount));
    tip = ReplaceAll(tip, "{GATHERITEM}", d.gatherItem ? d.gatherItem->name : std::string());
    tip = ReplaceAll(tip, "{GATHERAMOUNT}", std::to_string(d.gatherAmount));
    tip = ReplaceAll(tip, "{REWARDGOLD}", std::to_string(d.rewardGold));
    tip = ReplaceAll(tip, "{REWARDEXPERIENCE}", std::to_string(d.rewardExperience));
    tip = ReplaceAll(tip, "{KILLED}", std::to_string(killed));
    tip = ReplaceAll(tip, "{GATHERED}", std::to_string(gathered));
    tip = ReplaceAll(tip, "{STATUS}", IsFulfilled(gathered) ? "<i>Completed!</i>" : "");
    // No "ToolTip_" hooks are defined: the text is final here.
    return tip;
}
