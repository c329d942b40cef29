/*
 * Decides when a player may take, advance, hand in or drop a quest, and carries it out. A command
 * brings an NPC index or a quest name, NpcQuestAt or Definition turns it into a ScriptableQuest,
 * and Accept, Complete or DeclineQuest then edits the SyncList in the player's onlyOwnerSync. The
 * predicates read that same list, so a player without onlyOwnerSync counts as holding no quests.
 * CanCompleteQuest judges by the definition while Complete also tests and pays by the QuestsTable
 * row, so both must agree before a reward is given. Register connects the commands, the kill
 * counter and the notice lookup.
 */
#include "world/quests/player_quests.h"

#include "world/quests/quest_panels.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "entities/player_scripts.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/quests/quest_state.h"

namespace PlayerQuests {
namespace {

// Maps a kill target's name to the MonsterID that KillTargetId found for it. Entries stay until
// ResetForTests, so the id of a monster kind must not change while the program runs.
std::map<std::string, std::string>& KillIdCache() {
    static std::map<std::string, std::string> cache;
    return cache;
}

// A monster's object name without the level tag in front ("[Lv6]Wolf") and the copy mark.
std::string_view TemplateNameOf(std::string_view name) {
    // Only a closed bracket is cut: "[Lv6]Wolf(Clone)" becomes "Wolf", while "[Wolf" stays whole.
    if (!name.empty() && name.front() == '[')
        if (size_t close = name.find(']'); close != std::string_view::npos) name.remove_prefix(close + 1);
    constexpr std::string_view clone = "(Clone)";
    if (name.ends_with(clone)) name.remove_suffix(clone.size());
    // The view still points into the caller's characters, so it has to be used before that string
    // goes away.
    return name;
}

// Null without owner data. Code that dereferences the result untested must first hold an index
// other than -1 from GetQuestIndexByName, which proves that the list exists.
const SyncList<Quest>* List(const Player& p) { return p.onlyOwnerSync ? &p.onlyOwnerSync->quests : nullptr; }
SyncList<Quest>* List(Player& p) { return p.onlyOwnerSync ? &p.onlyOwnerSync->quests : nullptr; }

// Null when the record's hash has no loaded definition, so callers have to test it before reading
// names or amounts.
const ScriptableQuest* DataOf(const Quest& q) {
    const auto& dict = ScriptableQuest::dict();
    auto it = dict.find(q.hash);
    return it == dict.end() ? nullptr : it->second;
}

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

// The NPC's offer at that index when the player may use the targeted NPC, else nullptr.
const ScriptableQuest* NpcQuestAt(Player& p, int32_t npcQuestIndex) {
    // A player in any state but IDLE is refused before the NPC is even looked up, for accepting
    // and for handing in alike.
    if (p.state() != StateEnum::IDLE) return nullptr;
    NpcBehaviour* npc = NpcInReach(p);
    // Both ends of the range are tested while the index is still signed; cast first, -1 would turn
    // into a huge size_t.
    if (!npc || npcQuestIndex < 0 || npcQuestIndex >= static_cast<int32_t>(npc->quests.size())) return nullptr;
    return Definition(npc->quests[static_cast<size_t>(npcQuestIndex)]);
}

void Accept(Player& p, const ScriptableQuest& q) {
    // Runs again right before the Add, whatever the client's button showed. It also keeps a quest
    // from entering the list twice, since a held name is refused.
    if (!CanAcceptQuest(p, q)) return;
    if (SyncList<Quest>* list = List(p)) list->Add(Quest(q));
}

// Everything is tested before anything changes: a refusal leaves the player as it was.
void Complete(Player& p, const ScriptableQuest& q, int32_t rewardItemIndex) {
    const auto& table = ItemServices::Settings().QuestsTable;
    auto rowIt = table.find(q.name);
    // A missing row is a data error and not a refusal, so it is thrown, and that happens before
    // the list, the bag or the gold is touched.
    if (rowIt == table.end()) throw std::runtime_error("no QUEST_TABLE row for " + q.name);
    const QuestProperty& row = rowIt->second;
    if (!row.isActive) {
        Popup(p, "this_quest_not_active");
        return;
    }
    int32_t index = GetQuestIndexByName(p, q.name);
    if (index < 0) return;
    // An index of 0 or more can only come from an existing list, which is why List(p) is
    // dereferenced without a test.
    SyncList<Quest>& list = *List(p);
    // A copy: changes to it reach the list only through the Set further down, so the returns in
    // between leave the stored record alone.
    Quest record = list[static_cast<size_t>(index)];
    if (record.completed || !CanCompleteQuest(p, q.name)) return;

    if (q.gatherItem) {
        // The row's demand comes on top of the definition's. With 3 in the definition and 4 in the
        // row, a player holding 3 is refused here although CanCompleteQuest said yes.
        const bool rowHeld = row.gatherItem.empty() || p.InventoryCountWithName(row.gatherItem) >= row.gatherAmount;
        if (!rowHeld || p.InventoryCountWithName(q.gatherItem->name) < q.gatherAmount) {
            Popup(p, "not_enought_gather_item");
            return;
        }
    }

    // Stays empty when the row lists no reward items; the index sent by the client is then not
    // looked at, so -1 or 5 is as good as 0.
    std::optional<std::pair<Item, int32_t>> reward;
    if (!row.rewardItems.empty()) {
        // The items and their counts are two separate lists that may differ in length, so the
        // index must lie inside both.
        if (rewardItemIndex < 0 || rewardItemIndex >= static_cast<int32_t>(row.rewardItems.size()) ||
            rewardItemIndex >= static_cast<int32_t>(row.rewardItemCounts.size()))
            return;
        const ScriptableItem& def = ScriptableItem::GetItem(row.rewardItems[static_cast<size_t>(rewardItemIndex)]);
        const int32_t count = row.rewardItemCounts[static_cast<size_t>(rewardItemIndex)];
        Item item(def);
        if (row.rewardItemNonTradeable) item.cantTradable = 1;
        item.IdentifyID = Utils::RandomIdenfier(7);
        int32_t amount = count;
        // For an upgradable item the row's count is its level and not a quantity: 3 gives one item
        // with arti 3, while 3 on a plain item gives a stack of three.
        if (def.IsUpgradable) {
            item.arti = count;
            amount = 1;
        }
        // Room is tested while the gather items are still in the bag, so slots that the hand-in
        // would empty do not count as free.
        if (amount < 1 || !p.InventoryCanAdd(item, amount)) {
            Popup(p, "dont_have_space_inventory");
            return;
        }
        reward.emplace(std::move(item), amount);
    }

    // A repeatable quest starts its count over, so a kill quest cannot pay again at once.
    if (row.Completable) record.completed = true;
    else record.killed = 0;
    list.Set(static_cast<size_t>(index), record);
    // The amount was counted above and nothing has removed items since, so a failure means that
    // this assumption broke; the throw comes before gold and experience are paid. Only the
    // definition's amount is taken, even when the row demands more.
    if (q.gatherItem && q.gatherAmount > 0 && !Inventory::InventoryDecrease(p, q.gatherItem->name, q.gatherAmount))
        throw std::logic_error("gather items vanished during completion of " + q.name);
    OnlyOwnerSync& o = *p.onlyOwnerSync;
    int64_t gold = 0;
    // A sum past the int64 range is stored as the largest value instead of wrapping round to a
    // negative balance.
    if (__builtin_add_overflow(o.gold.Get(), row.rewardGold, &gold)) gold = std::numeric_limits<int64_t>::max();
    o.gold = gold;
    p.SetExperience(p.experience() + row.rewardExperience);
    if (reward) p.InventoryAdd(reward->first, reward->second);
}

}  // namespace

const ScriptableQuest* Definition(const std::string& questName) {
    const auto& dict = ScriptableQuest::dict();
    auto it = dict.find(Extensions::GetStableHashCode(questName));
    // Different names can share one hash, so the name itself is compared before the entry is
    // accepted.
    if (it == dict.end() || it->second->name != questName) return nullptr;
    return it->second;
}

const std::vector<const ScriptableQuest*>& AllQuests() {
    static const std::unordered_map<int32_t, const ScriptableQuest*>* from = nullptr;
    static std::vector<const ScriptableQuest*> all;
    const auto& dict = ScriptableQuest::dict();
    // The sorted list is kept between calls and rebuilt when the dictionary is another object or
    // its size has changed. Sorting is needed because an unordered_map has no fixed order.
    if (from != &dict || all.size() != dict.size()) {
        all.clear();
        for (const auto& [hash, q] : dict) all.push_back(q);
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->name < b->name; });
        from = &dict;
    }
    return all;
}

std::string KillTargetId(const ScriptableQuest& q) {
    if (q.killTarget.empty()) return {};
    auto& cache = KillIdCache();
    if (auto it = cache.find(q.killTarget); it != cache.end()) return it->second;
    // Inactive ones count too: a monster is hidden while it is dead, which is when kills are counted.
    for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>(true))
        if (TemplateNameOf(m->name()) == q.killTarget) return cache[q.killTarget] = m->MonsterID;
    // The fallback is not cached, so a monster of that name that enters the scene later can still
    // supply its real id.
    return q.killTarget;
}

int32_t GetQuestIndexByName(const Player& p, const std::string& name) {
    const SyncList<Quest>* list = List(p);
    if (!list) return -1;
    const int32_t hash = Extensions::GetStableHashCode(name);
    for (size_t i = 0; i < list->size(); ++i) {
        const Quest& q = (*list)[i];
        // The hash is a cheap filter and the name decides. A record without a loaded definition is
        // skipped and counts as not held. The index returned holds only until the list changes, as
        // a removal moves the later records.
        if (q.hash != hash) continue;
        const ScriptableQuest* d = DataOf(q);
        if (d && d->name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

bool HasQuest(const Player& p, const std::string& name) { return GetQuestIndexByName(p, name) != -1; }
bool HasActiveQuest(const Player& p, const std::string& name) {
    int32_t i = GetQuestIndexByName(p, name);
    return i != -1 && !(*List(p))[static_cast<size_t>(i)].completed;
}
bool HasCompletedQuest(const Player& p, const std::string& name) {
    int32_t i = GetQuestIndexByName(p, name);
    return i != -1 && (*List(p))[static_cast<size_t>(i)].completed;
}
int32_t ActiveQuestCount(const Player& p) {
    const SyncList<Quest>* list = List(p);
    if (!list) return 0;
    int32_t n = 0;
    // Counts records without looking up their definitions, so one whose definition is missing
    // still takes a place under the limit.
    for (size_t i = 0; i < list->size(); ++i) n += (*list)[i].completed ? 0 : 1;
    return n;
}

int32_t QuestType(const Player& p, const std::string& name) {
    int32_t i = GetQuestIndexByName(p, name);
    if (i == -1) return 0;
    if ((*List(p))[static_cast<size_t>(i)].completed) return 1;
    return CanCompleteQuest(p, name) ? 2 : 3;
}

bool CanAcceptQuest(const Player& p, const ScriptableQuest& q) {
    // Completed quests stay in the list: they free a place under the limit, but the index test
    // keeps them from being taken again. A predecessor that is merely active does not satisfy the
    // last condition.
    return ActiveQuestCount(p) < PlayerQuestState::LimitOf(p) && p.level.Get() >= q.requiredLevel &&
           GetQuestIndexByName(p, q.name) == -1 && (!q.predecessor || HasCompletedQuest(p, q.predecessor->name));
}

bool CanCompleteQuest(const Player& p, const std::string& name) {
    try {
        int32_t i = GetQuestIndexByName(p, name);
        if (i == -1) return false;
        const Quest& record = (*List(p))[static_cast<size_t>(i)];
        if (record.completed) return false;
        const ScriptableQuest& d = record.data();
        // A gather amount of 1 or more leaves the verdict to IsFulfilled; otherwise the kills
        // decide alone. A quest that asks for neither can never be completed, because a killAmount
        // of 0 returns false.
        if (d.gatherAmount >= 1) {
            int32_t held = d.gatherItem ? Inventory::InventoryCount(p, d.gatherItem->name) : 0;
            if (!record.IsFulfilled(held)) return false;
        } else if (d.killAmount <= 0 || record.killed < d.killAmount) {
            return false;
        }
        if (d.rewardItem.empty()) return true;
        // The player's choice is not known yet, so room is tested for the first reward only.
        // Complete repeats the test for the item really chosen.
        Item first(*d.rewardItem.front());
        int32_t amount = first.data().IsUpgradable ? 1 : (d.rewardItemCounts.empty() ? 1 : d.rewardItemCounts.front());
        return p.InventoryCanAdd(first, amount);
    } catch (...) {
        // An exception is reported and answered with false, so one bad definition does not break
        // the marker or the panels that ask.
        Fault::Report(p.entityName(), NetSide::sceneName, std::current_exception());
        return false;
    }
}

std::vector<const ScriptableQuest*> QuestsVisibleFor(const Player& p, const std::vector<std::string>& npcQuests) {
    std::vector<const ScriptableQuest*> out;
    for (const std::string& name : npcQuests)
        if (const ScriptableQuest* q = Definition(name))
            if (CanAcceptQuest(p, *q) || HasActiveQuest(p, q->name)) out.push_back(q);
    return out;
}

int32_t QuestMarker(const Player& p, const std::vector<std::string>& npcQuests) {
    // Two passes, so that a quest ready to hand in wins even when an acceptable one stands before
    // it in the NPC's list.
    for (const std::string& name : npcQuests)
        if (CanCompleteQuest(p, name)) return 2;
    for (const std::string& name : npcQuests)
        if (const ScriptableQuest* q = Definition(name); q && CanAcceptQuest(p, *q)) return 1;
    return 0;
}

void IncreaseQuestKillCounterFor(Player& p, const std::string& monsterID) {
    if (!NetSide::serverActive) {
        Log::Warning("IncreaseQuestKillCounterFor called outside a server");
        return;
    }
    SyncList<Quest>* list = List(p);
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        Quest q = (*list)[i];
        if (q.completed) continue;
        const ScriptableQuest* d = DataOf(q);
        if (!d || d->killTarget.empty() || KillTargetId(*d) != monsterID) continue;
        // The count stops at the target: 9 of 10 becomes 10, and the next kill leaves 10, so the
        // record is skipped and the list gets no needless write.
        int32_t next = std::min(q.killed + 1, d->killAmount);
        if (next == q.killed) continue;
        q.killed = next;
        list->Set(i, q);
    }
}

// The name is taken by value because the routine goes on after its caller has returned; a
// reference could dangle by then.
Routine DeclineQuest(Player& p, std::string questName, bool forceDecline) {
    co_await WaitSeconds(1);
    // Looked up after the wait, since the list may have changed during that second and an older
    // index could point at another quest.
    int32_t i = GetQuestIndexByName(p, questName);
    if (i != -1) {
        SyncList<Quest>& list = *List(p);
        if (forceDecline || (!list[static_cast<size_t>(i)].completed && !CanCompleteQuest(p, questName)))
            list.RemoveAt(static_cast<size_t>(i));
    }
    co_await NextFrame();
}

void CmdAcceptQuest(Player& p, int32_t npcQuestIndex) {
    if (const ScriptableQuest* q = NpcQuestAt(p, npcQuestIndex)) Accept(p, *q);
}

void CmdAcceptQuestWithoutNpc(Player& p, std::string questName) {
    // Asks neither for an NPC nor for the IDLE state; CanAcceptQuest alone decides. Completing
    // without an NPC does require IDLE.
    if (const ScriptableQuest* q = Definition(questName)) Accept(p, *q);
}

void CmdDeclineQuest(Player& p, std::string questName) { p.StartRoutine(DeclineQuest(p, std::move(questName), false)); }

void CmdCompleteQuest(Player& p, int32_t npcQuestIndex, int32_t rewardItemIndex) {
    if (const ScriptableQuest* q = NpcQuestAt(p, npcQuestIndex)) Complete(p, *q, rewardItemIndex);
}

void CmdCompleteQuestWithoutNpc(Player& p, std::string questName, int32_t rewardItemIndex) {
    if (p.state() != StateEnum::IDLE) return;
    if (const ScriptableQuest* q = Definition(questName)) Complete(p, *q, rewardItemIndex);
}

void Register() {
    // The names bound here must match the strings that the quest panels pass to SendCommand.
    auto cmd = [](const char* name, auto body) { PlayerCalls::Command(PlayerComp::Player, name, body); };
    cmd("CmdAcceptQuest", &CmdAcceptQuest);
    cmd("CmdAcceptQuestWithoutNpc", &CmdAcceptQuestWithoutNpc);
    cmd("CmdDeclineQuest", &CmdDeclineQuest);
    cmd("CmdCompleteQuest", &CmdCompleteQuest);
    cmd("CmdCompleteQuestWithoutNpc", &CmdCompleteQuestWithoutNpc);
    CombatHooks::Current().IncreaseQuestKillCounterFor = &IncreaseQuestKillCounterFor;
    ItemServices::Current().LookupQuests = [](Player&) {
        // Inactive objects are searched too, so a hidden notice is still told to look; without one
        // the call does nothing.
        if (auto* notice = Scene::FindComponent<QuestNoticeUI>(true)) notice->LookupQuests();
    };
}

// Ids cached from one test's scene would otherwise answer for the monsters of the next.
void ResetForTests() { KillIdCache().clear(); }

}  // namespace PlayerQuests
