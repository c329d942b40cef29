/*
 * Carries out both kinds of crafting on the server. `CmdCraft` turns bag slots into item
 * definitions and looks for a recipe made of them. The set commands share the `CraftSets` table:
 * one lists names and rewards, one describes a single set as text lines, and `CmdCraftSet` makes
 * the reward. The recipe craft adds its result before taking ingredients, while the set craft
 * takes payment first and restores a snapshot if the reward does not go in.
 */
#include "items/workshop/crafting.h"

#include <algorithm>
#include <map>
#include <set>

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "items/workshop/workshop_common.h"
#include "platform/engine/time.h"

namespace Crafting {
namespace {
using namespace Workshop;
}  // namespace

const ScriptableRecipe* FindRecipe(const std::vector<const ScriptableItem*>& items) {
    // The registry is a hash map: name order makes "the first" the same on every run.
    std::map<std::string, const ScriptableRecipe*> ordered(ScriptableRecipe::dict().begin(), ScriptableRecipe::dict().end());
    // An entry with a null recipe is passed over. When several recipes accept the items, the
    // lowest name wins.
    for (const auto& [name, r] : ordered)
        if (r && r->CanCraftWith(items)) return r;
    return nullptr;
}

// Refusals here are silent. The indices come from the client, so the count, the contents of each
// slot and repeats are checked before anything changes.
void CmdCraft(Player& p, std::vector<int32_t> indices) {
    if (p.state() != StateEnum::IDLE && p.state() != StateEnum::MOVING) return;
    if (indices.empty() || indices.size() > static_cast<size_t>(ScriptableRecipe::recipeSize)) return;
    std::set<int32_t> seen;
    std::vector<const ScriptableItem*> defs;
    for (int32_t i : indices) {
        // A repeated index ends the craft; otherwise one slot could stand for two ingredients.
        if (!Filled(p, i) || !seen.insert(i).second) return;
        defs.push_back(&SlotAt(p, i)->item.data());
    }
    const ScriptableRecipe* recipe = FindRecipe(defs);
    if (!recipe || !recipe->result) return;
    Item made(*recipe->result);
    // The result goes in while the ingredients are still in the bag. If it does not fit, the craft
    // ends with nothing taken.
    if (!p.InventoryAdd(made, 1)) return;
    for (int32_t i : indices) Inventory::AmountDusur(p, i);
}

void CmdLoadCraftSets(Player& p) {
    std::vector<std::string> names, rewards;
    for (const auto& [name, set] : ItemServices::Settings().CraftSets) {
        names.push_back(name);
        rewards.push_back(set.RewardItem.ItemName);
    }
    if (p.scripts) PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetLoadCraftSets", names, rewards);
}

// Lines are "name,arti,amount", for example "wood,0,5", the order `UICraft::LoadCraftSet` splits
// them in. An unknown set name gets no answer.
void CmdGetCraftSet(Player& p, std::string craftSet) {
    const auto& sets = ItemServices::Settings().CraftSets;
    auto it = sets.find(craftSet);
    if (it == sets.end()) return;
    std::vector<std::string> lines;
    for (const ItemSetItem& g : it->second.GatherItems)
        lines.push_back(g.ItemName + "," + std::to_string(g.Arti) + "," + std::to_string(g.Amount));
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetLoadCraftSet", it->second.RewardItem.ItemName, lines,
                      it->second.CraftFee);
}

void CmdCraftSet(Player& p, std::string craftSet) {
    WorkshopState& st = WorkshopState::Of(p);
    if (st.lastCraftTime > Time::time()) {
        Popup(p, "please_wait");
        return;
    }
    // The wait starts before the checks, so a refused attempt also costs the five seconds.
    st.lastCraftTime = Time::time() + 5.0f;
    const auto& sets = ItemServices::Settings().CraftSets;
    auto it = sets.find(craftSet);
    if (it == sets.end()) return;
    const CraftSet set = it->second;  // the table as it stands now
    // `verdict` gathers the result over all ingredients instead of stopping at the first one
    // missing, and nothing is taken until the loop is done.
    bool verdict = Gold(p) >= set.CraftFee;
    for (const ItemSetItem& g : set.GatherItems) {
        const ScriptableItem& def = ScriptableItem::GetItem(g.ItemName);
        if (AsEquipment(def) && def.name == g.ItemName) {
            auto found = Inventory::InventorySearchArraySameArti(p, g.ItemName, g.Arti);
            if (!found) {
                verdict = false;
                continue;
            }
            // All slots found with this `arti` are looked at, so one non-tradable copy among them
            // is enough to refuse the craft.
            for (int32_t s : *found)
                if (SlotAt(p, s)->item.cantTradable != 0) {
                    Popup(p, "non_tradable_items_cannot_craft");
                    verdict = false;
                }
        } else if (Inventory::InventoryCount(p, g.ItemName) < g.Amount) {
            verdict = false;
        }
    }
    if (!verdict) {
        Popup(p, "dont_have_enough_indregends");
        return;
    }
    // The reward is made first; a bag that cannot hold it takes nothing.
    const ScriptableItem& rewardDef = ScriptableItem::GetItem(set.RewardItem.ItemName);
    Item reward(rewardDef);
    int32_t amount = set.RewardItem.Amount;
    // An upgradable reward is made as a single piece at the set's `arti`, whatever amount the
    // table gives.
    if (rewardDef.IsUpgradable) {
        reward.arti = set.RewardItem.Arti;
        amount = 1;
    }
    reward.IdentifyID = Utils::RandomIdenfier(7);
    // Must be taken before the payment; a snapshot made later would restore a bag already short of
    // its ingredients.
    const BagSnapshot before = BagSnapshot::Of(p);
    SetGold(p, Gold(p) - set.CraftFee);
    for (const ItemSetItem& g : set.GatherItems) {
        const ScriptableItem& def = ScriptableItem::GetItem(g.ItemName);
        if (AsEquipment(def) && def.name == g.ItemName) Inventory::InventoryDecreaseWithArti(p, g.ItemName, g.Arti);
        else Inventory::InventoryDecrease(p, g.ItemName, g.Amount);
    }
    // The ingredients are gone by now, so the slots they freed can hold the reward. An amount
    // below 1 ends the same way as a full bag.
    if (amount < 1 || !p.InventoryAdd(reward, amount)) {
        before.Restore(p);
        Popup(p, "dont_have_space_inventory");
        return;
    }
    if (auto& log = EntityHooks::Current().ChatTargetAddLog) log(p, 0, reward.name(), "");
    Popup(p, "craft_success");
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetCraftSuccess");
    CallTrace::Record(p.entityName(), "TargetCraftSuccess()");
    if (Chat* c = Chat::Of(p)) c->NoticeUniqueItemEarn(p.entityName(), reward.name());
    p.InsertLog(p.entityName(), "", "CRAFT", reward.IdentifyID, reward.name(), 0);
}

}  // namespace Crafting
