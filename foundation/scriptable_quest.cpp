/*
 * Loads quest and recipe definitions from JSON assets and serves them through tables built on
 * first use. Quests come from the bundle "quests" when it is loaded, else from the built-in
 * resources; recipes are read from the built-in resources only. Item names in both are turned into
 * pointers through ScriptableItem::dict, so building these tables can also build the item table.
 * One QuestState owns the parsed objects and the tables that point at them.
 */
#include "foundation/scriptable_quest.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/definition_json.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "platform/assets/assets.h"

namespace {

// Item references of quests and recipes are asset names of item definitions.
const ScriptableItem* ResolveItem(const std::string& itemName, const std::string& owner) {
    // An empty name means no item and is not an error.
    if (itemName.empty()) return nullptr;
    // The first lookup may parse all item definitions, so an error in item content can surface
    // here, wrapped in the message of a quest or recipe.
    const auto& dict = ScriptableItem::dict();
    auto it = dict.find(Extensions::GetStableHashCode(itemName));
    // Throws where ScriptableItem::GetItem would give "newItem", so a misspelt name in the content
    // stops loading instead of turning into another item.
    if (it == dict.end()) throw std::runtime_error(owner + " names an unknown item " + itemName);
    return it->second;
}

struct QuestSet {
    std::vector<std::unique_ptr<ScriptableQuest>> owned;
    std::vector<const ScriptableQuest*> list;
};

// Works in two passes: the first creates all quests, the second connects predecessors by name. One
// bad asset discards the whole set.
std::unique_ptr<QuestSet> ParseQuests(const std::vector<Asset>& assets) {
    auto set = std::make_unique<QuestSet>();
    std::unordered_map<std::string, ScriptableQuest*> byName;
    // Entry i belongs to owned[i]; each asset adds one entry, empty when it has no predecessor.
    std::vector<std::string> predecessors;
    for (const Asset& a : assets) {
        try {
            auto j = nlohmann::json::parse(a.text);
            auto q = std::make_unique<ScriptableQuest>();
            q->name = a.name;
            ReadField(j, "toolTip", q->toolTip);
            ReadField(j, "requiredLevel", q->requiredLevel);
            ReadField(j, "isCompletable", q->isCompletable);
            ReadField(j, "questId", q->questId);
            ReadField(j, "rewardGold", q->rewardGold);
            ReadField(j, "rewardExperience", q->rewardExperience);
            std::vector<std::string> rewards;
            ReadField(j, "rewardItem", rewards);
            // An empty name is stored as null rather than skipped, so positions in rewardItem
            // match those in the JSON list.
            for (const auto& r : rewards) q->rewardItem.push_back(ResolveItem(r, "quest " + a.name));
            ReadField(j, "rewardItemCounts", q->rewardItemCounts);
            ReadField(j, "rewardItemNonTradeable", q->rewardItemNonTradeable);
            ReadField(j, "killTarget", q->killTarget);
            ReadField(j, "killAmount", q->killAmount);
            std::string gather;
            ReadField(j, "gatherItem", gather);
            q->gatherItem = ResolveItem(gather, "quest " + a.name);
            ReadField(j, "gatherAmount", q->gatherAmount);
            ReadField(j, "KillEnemy", q->KillEnemy);
            ReadField(j, "KillCountEnemy", q->KillCountEnemy);
            ReadField(j, "QuestMap", q->QuestMap);
            ReadField(j, "ShowInQuestManager", q->ShowInQuestManager);
            std::string predecessor;
            ReadField(j, "predecessor", predecessor);
            predecessors.push_back(predecessor);
            // The raw pointer has to be taken before q is moved into owned below, which leaves q
            // null. The object itself does not move, so the pointer stays valid.
            byName.emplace(q->name, q.get());
            set->list.push_back(q.get());
            set->owned.push_back(std::move(q));
        } catch (const std::exception& e) {
            throw std::runtime_error("quest definition " + a.name + " (" + a.sourcePath + "): " + e.what());
        }
    }
    // A quest may name one that is loaded after it: if the first asset names the second as
    // predecessor, the name is only known once the loop above has ended.
    for (size_t i = 0; i < set->owned.size(); ++i) {
        if (predecessors[i].empty()) continue;
        auto it = byName.find(predecessors[i]);
        if (it == byName.end())
            throw std::runtime_error("quest " + set->owned[i]->name + " names an unknown predecessor " + predecessors[i]);
        set->owned[i]->predecessor = it->second;
    }
    return set;
}

// Separate from the item state, although both are reached through a function called State; each is
// private to its own source file. Resetting the items therefore leaves quests and recipes pointing
// at the old item objects until they are reset too.
struct QuestState {
    std::map<std::string, std::unique_ptr<QuestSet>> sources;
    std::unique_ptr<std::unordered_map<int32_t, const ScriptableQuest*>> cache;
    std::unique_ptr<std::unordered_map<std::string, const ScriptableQuest*>> cacheById;
    std::unique_ptr<std::unordered_map<std::string, const ScriptableRecipe*>> recipes;
    std::vector<std::unique_ptr<ScriptableRecipe>> ownedRecipes;
    std::vector<std::unique_ptr<QuestSet>> graveyard;
};

QuestState& State() {
    static QuestState s;
    return s;
}

const AssetTypes kQuestTypes{"ScriptableQuest"};

// Chooses the source anew on each call, but parses each one once. The tables call it only while
// they are empty, so a bundle loaded later does not change a table already built.
const QuestSet& Source() {
    auto& sources = State().sources;
    if (BundleManager::IsLoaded("quests")) {
        auto& slot = sources["bundle:quests"];
        if (!slot) slot = ParseQuests(*BundleManager::LoadAllAssets(kQuestTypes, "quests"));
        return *slot;
    }
    auto& slot = sources[""];
    if (!slot) slot = ParseQuests(Resources::LoadAll(kQuestTypes));
    return *slot;
}

}  // namespace

const std::unordered_map<int32_t, const ScriptableQuest*>& ScriptableQuest::dict() {
    auto& cache = State().cache;
    if (cache) return *cache;
    const QuestSet& source = Source();
    auto registry = std::make_unique<std::unordered_map<int32_t, const ScriptableQuest*>>();
    // The table is filled locally and stored only when complete, so a clash leaves the cache
    // empty. As the key is a hash, two different names with equal hashes are refused too.
    for (const auto* q : source.list)
        if (!registry->emplace(Extensions::GetStableHashCode(q->name), q).second)
            throw std::runtime_error("two quest definitions with the same asset name: " + q->name);
    cache = std::move(registry);
    return *cache;
}

// Keyed by the questId text itself, so only equal ids clash. Two quests with an empty questId
// count as equal.
const std::unordered_map<std::string, const ScriptableQuest*>& ScriptableQuest::dictById() {
    auto& cache = State().cacheById;
    if (cache) return *cache;
    const QuestSet& source = Source();
    auto registry = std::make_unique<std::unordered_map<std::string, const ScriptableQuest*>>();
    for (const auto* q : source.list)
        if (!registry->emplace(q->questId, q).second)
            throw std::runtime_error("two quest definitions with the same questId: " + q->questId);
    cache = std::move(registry);
    return *cache;
}

void ScriptableQuest::ResetForTests() {
    auto& s = State();
    // Keeps the quests alive for pointers taken earlier; the tables themselves are destroyed
    // below. Recipes are not touched and have their own reset.
    for (auto& [origin, set] : s.sources) s.graveyard.push_back(std::move(set));
    s.sources.clear();
    s.cache.reset();
    s.cacheById.reset();
}

// True when the items are exactly the ingredients, in any order and with the same counts. For
// ingredients A, A, the items A, A match, a single A fails at the second search, and A, A, B fails
// because B is left over. Items are compared by pointer, so they must come from the same item set
// as the recipe. A null among the items is never matched and makes the result false.
bool ScriptableRecipe::CanCraftWith(const std::vector<const ScriptableItem*>& items) const {
    // Without this, a recipe with no ingredients would match an empty list of items.
    if (std::all_of(ingredients.begin(), ingredients.end(), [](const ScriptableItem* i) { return i == nullptr; }))
        return false;
    std::vector<const ScriptableItem*> rest = items;
    for (const ScriptableItem* ingredient : ingredients) {
        if (!ingredient) continue;
        auto it = std::find(rest.begin(), rest.end(), ingredient);
        if (it == rest.end()) return false;
        // Removing the match lets each item serve one ingredient only.
        rest.erase(it);
    }
    return rest.empty();
}

const std::unordered_map<std::string, const ScriptableRecipe*>& ScriptableRecipe::dict() {
    auto& s = State();
    if (s.recipes) return *s.recipes;
    // Holds the recipes until all are read, so an exception leaves the shared state unchanged and
    // the next call starts afresh.
    std::vector<std::unique_ptr<ScriptableRecipe>> parsed;
    auto registry = std::make_unique<std::unordered_map<std::string, const ScriptableRecipe*>>();
    for (const Asset& a : Resources::LoadAll({"ScriptableRecipe"})) {
        auto r = std::make_unique<ScriptableRecipe>();
        r->name = a.name;
        try {
            auto j = nlohmann::json::parse(a.text);
            std::vector<std::string> names;
            ReadField(j, "ingredients", names);
            // Always exactly recipeSize entries: extra ones are dropped, missing ones empty.
            for (size_t i = 0; i < names.size() && i < recipeSize; ++i)
                r->ingredients[i] = ResolveItem(names[i], "recipe " + a.name);
            std::string result;
            ReadField(j, "result", result);
            r->result = ResolveItem(result, "recipe " + a.name);
        } catch (const std::exception& e) {
            throw std::runtime_error("recipe definition " + a.name + " (" + a.sourcePath + "): " + e.what());
        }
        if (!registry->emplace(r->name, r.get()).second)
            throw std::runtime_error("two recipe definitions with the same name: " + r->name);
        parsed.push_back(std::move(r));
    }
    // Moving the owners does not move the recipes, so the pointers in registry remain valid.
    for (auto& r : parsed) s.ownedRecipes.push_back(std::move(r));
    s.recipes = std::move(registry);
    return *s.recipes;
}

// Drops only the table. The old recipes stay in ownedRecipes, so pointers to them remain valid,
// and the next dict call adds a new set beside them.
void ScriptableRecipe::ResetForTests() { State().recipes.reset(); }
