/*
 * Turns JSON assets into item definition objects and serves them through two lookup tables, one
 * keyed by the hash of the asset name and one by the hash of ItemID. A lookup builds its table on
 * first use: it picks a source, parses that source into an ItemDefinitionSet if this has not
 * happened yet, and indexes the result. Parsing has two stages, FromJson with the virtual Read for
 * each object, then Link once all names are known. The sets own the objects, while tables, packs
 * and callers hold plain pointers to them, so a set has to outlive everything taken from it.
 */
#include "foundation/scriptable_item.h"

#include <map>
#include <stdexcept>

#include "foundation/definition_json.h"
#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/text_replace.h"
#include "platform/assets/assets.h"

namespace {

// Serves both as the filter for loading assets and as the list behind IsItemType. FromJson has a
// branch for each name here, and a name added only here makes it throw on the first asset with
// that type.
const AssetTypes& ItemTypes() {
    static const AssetTypes types{"EquipmentItem", "PotionItem", "PackItem", "PetItem", "MonsterScrollItem", "LocalUsingItem",
                                  "ScriptableItem"};
    return types;
}

}  // namespace

// The definitions of one source (a bundle or the built-in resources), parsed
// once and kept for the process so that every registry built from the same
// source hands out the same objects.
class ItemDefinitionSet {
public:
    // The objects live on the heap, so the pointers in list and in the tables stay valid when the
    // vector grows or the set itself is moved. Both vectors have the same order.
    std::vector<std::unique_ptr<ScriptableItem>> owned;
    std::vector<const ScriptableItem*> list;

    // Any bad asset aborts the whole set with an exception that names the asset and its path. The
    // caller then stores nothing, so the next access parses again.
    static ItemDefinitionSet Parse(const std::vector<Asset>& assets) {
        ItemDefinitionSet set;
        std::unordered_map<std::string, const ScriptableItem*> byName;
        for (const Asset& a : assets) {
            nlohmann::json j;
            try {
                j = nlohmann::json::parse(a.text);
                auto def = ScriptableItem::FromJson(j);
                // The asset name replaces any "name" read from the JSON, because packs and the
                // hash table look items up by it.
                def->name = a.name;
                // With a repeated name emplace keeps the first entry, so packs would link to that
                // one. The repeat is reported later, when Build indexes the set by name.
                byName.emplace(def->name, def.get());
                set.list.push_back(def.get());
                set.owned.push_back(std::move(def));
            } catch (const std::exception& e) {
                throw std::runtime_error("item definition " + a.name + " (" + a.sourcePath + "): " + e.what());
            }
        }
        // Runs after the loop because a pack may name an item that is parsed after it; linking
        // inside the loop would make the result depend on asset order.
        for (auto& def : set.owned) def->Link(byName);
        return set;
    }
};

namespace {

struct ItemState {
    // Sources parsed so far, by origin ("" = built-in); never freed.
    std::map<std::string, std::unique_ptr<ItemDefinitionSet>> sources;
    // Both tables hold pointers into the sets in sources. Each keeps the source it was first built
    // from, even if the bundle is loaded later.
    std::unique_ptr<ScriptableItem::Registry> cache;
    std::unique_ptr<ScriptableItem::Registry> idcache;
};

ItemState& State() {
    static ItemState state;
    return state;
}

const ItemDefinitionSet& BuiltInSet() {
    // Creates an empty slot on first use. It is filled only when Parse succeeds, so after a
    // failure the slot is still null and the next call tries again.
    auto& slot = State().sources[""];
    if (!slot) slot = std::make_unique<ItemDefinitionSet>(ItemDefinitionSet::Parse(Resources::LoadAll(ItemTypes())));
    return *slot;
}

// The definitions of the bundle "items" when it is loaded, else nullptr.
const ItemDefinitionSet* BundleSet() {
    if (!BundleManager::IsLoaded("items")) return nullptr;
    auto& slot = State().sources["bundle:items"];
    if (!slot) {
        auto assets = BundleManager::LoadAllAssets(ItemTypes(), "items");
        // The slot stays empty here, so Build falls back to the built-in set and a later call of
        // this function asks the bundle again.
        if (!assets) return nullptr;
        slot = std::make_unique<ItemDefinitionSet>(ItemDefinitionSet::Parse(*assets));
    }
    return slot.get();
}

// Fills the given cache once and returns it from then on. The new table is stored only when
// complete: if a key clashes, the exception leaves the cache empty, while the parsed set stays in
// sources for the next attempt.
template <class KeyOf>
const ScriptableItem::Registry& Build(std::unique_ptr<ScriptableItem::Registry>& cache, KeyOf keyOf,
                                      const char* what) {
    if (cache) return *cache;
    const ItemDefinitionSet* source = BundleSet();
    // BundleSet may have run the loading code since the first check. If the cache was filled
    // meanwhile, replacing it would destroy a table that callers already hold by reference.
    if (cache) return *cache;
    if (!source) source = &BuiltInSet();
    auto registry = std::make_unique<ScriptableItem::Registry>();
    for (const ScriptableItem* def : source->list) {
        // Keys are hashes, so two different names with the same hash are refused as well as true
        // duplicates. Without this, one of the two items could never be found. For ItemID it also
        // means that at most one definition may leave the field empty.
        if (!registry->emplace(keyOf(*def), def).second)
            throw std::runtime_error(std::string("two item definitions with the same ") + what + ": " + def->name);
    }
    cache = std::move(registry);
    return *cache;
}

}  // namespace

const ScriptableItem::Registry& ScriptableItem::dict() {
    return Build(State().cache, [](const ScriptableItem& d) { return Extensions::GetStableHashCode(d.name); },
                 "asset name");
}

const ScriptableItem::Registry& ScriptableItem::dictById() {
    return Build(State().idcache, [](const ScriptableItem& d) { return Extensions::GetStableHashCode(d.ItemID); },
                 "ItemID");
}

// Does not fail on an unknown hash but hands out "newItem", so a caller cannot tell from the call
// alone that the item was missing. FindById returns nullptr instead. The reference stays valid
// because definitions are not freed.
const ScriptableItem& ScriptableItem::GetItem(int32_t hash) {
    const Registry& registry = dict();
    auto it = registry.find(hash);
    if (it != registry.end()) return *it->second;
    static const int32_t fallback = Extensions::GetStableHashCode("newItem");
    it = registry.find(fallback);
    if (it == registry.end()) throw std::runtime_error("the item definition \"newItem\" is missing from the content");
    return *it->second;
}

const ScriptableItem& ScriptableItem::GetItem(const std::string& itemName) {
    return GetItem(Extensions::GetStableHashCode(itemName));
}

const ScriptableItem* ScriptableItem::FindById(const std::string& itemId) {
    const Registry& registry = dictById();
    auto it = registry.find(Extensions::GetStableHashCode(itemId));
    return it == registry.end() ? nullptr : it->second;
}

// Ignores the bundle even when it is loaded. The tables may then hold other objects for the same
// names, so compare by name or ItemID, not by pointer.
const std::vector<const ScriptableItem*>& ScriptableItem::BuiltIn() { return BuiltInSet().list; }

bool ScriptableItem::IsItemType(const std::string& typeName) {
    for (const auto& t : ItemTypes())
        if (t == typeName) return true;
    return false;
}

void ScriptableItem::ResetForTests() {
    // Old definitions are kept alive: values taken from them may still point at them.
    static std::vector<std::unique_ptr<ItemDefinitionSet>> graveyard;
    // Moving the sets keeps the definitions alive, but the two tables are destroyed below, so a
    // reference obtained earlier from dict or dictById must not be used after this call.
    for (auto& [origin, set] : State().sources) graveyard.push_back(std::move(set));
    State().sources.clear();
    State().cache.reset();
    State().idcache.reset();
}

// Creates the class named by "type", lets its Read override fill it, then caps the sell price:
// buyPrice 100 with sellPrice 150 gives 100, and buyPrice 0 brings any positive sellPrice to 0. A
// missing "type" gives a plain ScriptableItem. The items inside a pack are still null when this
// returns.
std::unique_ptr<ScriptableItem> ScriptableItem::FromJson(const nlohmann::json& j) {
    std::string type = j.value("type", std::string("ScriptableItem"));
    std::unique_ptr<ScriptableItem> def;
    if (type == "EquipmentItem") def = std::make_unique<EquipmentItem>();
    else if (type == "PotionItem") def = std::make_unique<PotionItem>();
    else if (type == "PackItem") def = std::make_unique<PackItem>();
    else if (type == "PetItem") def = std::make_unique<PetItem>();
    else if (type == "LocalUsingItem") def = std::make_unique<LocalUsingItem>();
    else if (type == "MonsterScrollItem") def = std::make_unique<MonsterScrollItem>();
    else if (type == "ScriptableItem") def = std::make_unique<ScriptableItem>();
    else throw std::runtime_error("unknown item definition type " + type);
    // A virtual call: each override runs its base Read first, so the common fields are filled
    // whatever the class.
    def->Read(j);
    ReadField(j, "name", def->name);
    // Kept when a definition is edited: never sell for more than the buy price.
    if (def->sellPrice > def->buyPrice) def->sellPrice = def->buyPrice;
    return def;
}

void ScriptableItem::Read(const nlohmann::json& j) {
    ReadField(j, "ItemID", ItemID);
    ReadField(j, "itemName", itemName);
    ReadField(j, "maxStack", maxStack);
    ReadField(j, "buyPrice", buyPrice);
    ReadField(j, "sellPrice", sellPrice);
    ReadField(j, "itemMallPrice", itemMallPrice);
    ReadField(j, "sellable", sellable);
    ReadField(j, "tradable", tradable);
    ReadField(j, "destroyable", destroyable);
    ReadField(j, "unTradableWithBank", unTradableWithBank);
    ReadField(j, "IsUpgradable", IsUpgradable);
    ReadField(j, "isCrackable", isCrackable);
    ReadField(j, "isCrackablePUSitem", isCrackablePUSitem);
    ReadField(j, "itemQualityLevels", itemQualityLevels);
    ReadField(j, "ItemClass", ItemClass);
    ReadField(j, "isUnique", isUnique);
    ReadField(j, "DropForAllPartyMembers", DropForAllPartyMembers);
    ReadField(j, "toolTip", toolTip);
    ReadField(j, "image", image);
    ReadField(j, "CustomDragDrop", CustomDragDrop);
    ReadField(j, "DragDropID", DragDropID);
}

// Fills the placeholders of the toolTip template one after another, and overrides extend the
// returned text with their own. {NAME} becomes the asset name, not itemName. The template "{NAME}:
// {SELLPRICE}" with name "newItem" and sellPrice 5 gives "newItem: 5".
std::string ScriptableItem::ToolTip() const {
    std::string tip = toolTip;
    tip = ReplaceAll(tip, "{NAME}", name);
    tip = ReplaceAll(tip, "{DESTROYABLE}", destroyable ? "Yes" : "No");
    tip = ReplaceAll(tip, "{SELLABLE}", sellable ? "Yes" : "No");
    tip = ReplaceAll(tip, "{TRADABLE}", tradable ? "Yes" : "No");
    tip = ReplaceAll(tip, "{BUYPRICE}", std::to_string(buyPrice));
    tip = ReplaceAll(tip, "{SELLPRICE}", std::to_string(sellPrice));
    return tip;
}

void UsableItem::Read(const nlohmann::json& j) {
    ScriptableItem::Read(j);
    ReadField(j, "minLevel", minLevel);
}

void LocalUsingItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    ReadField(j, "CommandName", CommandName);
}

std::string UsableItem::ToolTip() const {
    return ReplaceAll(ScriptableItem::ToolTip(), "{MINLEVEL}", std::to_string(minLevel));
}

// One set of hooks shared by all usable items, returned by mutable reference so that other code
// can bind them. A hook receives the item itself and can tell the classes apart by it.
UsableItem::Behaviours& UsableItem::behaviours() {
    static Behaviours b;
    return b;
}

bool UsableItem::CanUse(Player& player, int32_t inventoryIndex) const {
    auto& hook = behaviours().CanUse;
    // An empty std::function throws when called, hence the test; without a hook the answer is no.
    return hook ? hook(*this, player, inventoryIndex) : false;
}

// Does not ask CanUse, so a caller that needs that check makes it first.
void UsableItem::Use(Player& player, int32_t inventoryIndex) const {
    auto& hook = behaviours().Use;
    if (hook) hook(*this, player, inventoryIndex);
}

void EquipmentItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    ReadField(j, "ItemKind", ItemKind);
    ReadField(j, "ItemType", ItemType);
    ReadField(j, "itemLevel", itemLevel);
    ReadField(j, "onlySagEl", onlySagEl);
    ReadField(j, "onlySolEl", onlySolEl);
    ReadField(j, "onlySagElNotBlockOtherHand", onlySagElNotBlockOtherHand);
    ReadField(j, "isCrossBow", isCrossBow);
    ReadField(j, "category", category);
    ReadField(j, "kozmetik", kozmetik);
    ReadField(j, "ExpBonus", ExpBonus);
    ReadField(j, "modelPrefab", modelPrefab);
    ReadField(j, "modelPrefab_assasin", modelPrefab_assasin);
    ReadField(j, "CanChangeElement", CanChangeElement);
    ReadField(j, "CanChangeElementWithoutDeleteElement", CanChangeElementWithoutDeleteElement);
    ReadField(j, "HaveDoubleElement", HaveDoubleElement);
    ReadField(j, "CanPoisonElement", CanPoisonElement);
    ReadField(j, "AddionalDamage", AddionalDamage);
    ReadField(j, "StatBonus", StatBonus);
    ReadField(j, "MaxHP", MaxHP);
    ReadField(j, "MaxMP", MaxMP);
    ReadField(j, "DefenceAbility", DefenceAbility);
    ReadField(j, "Resistance", Resistance);
}

void PotionItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    ReadField(j, "usageHealth", usageHealth);
    ReadField(j, "usageMana", usageMana);
    ReadField(j, "usageExperience", usageExperience);
    ReadField(j, "usagePetHealth", usagePetHealth);
    ReadField(j, "usageKummandMinutes", usageKummandMinutes);
    ReadField(j, "UseBuff", UseBuff);
    // Only the name is kept; PotionItem has no Link override that would turn it into a pointer.
    ReadField(j, "Buff", Buff);
    ReadField(j, "CantUseIfBuffTypeActive", CantUseIfBuffTypeActive);
}

std::string PotionItem::ToolTip() const {
    std::string tip = UsableItem::ToolTip();
    tip = ReplaceAll(tip, "{USAGEHEALTH}", std::to_string(usageHealth));
    tip = ReplaceAll(tip, "{USAGEMANA}", std::to_string(usageMana));
    tip = ReplaceAll(tip, "{USAGEEXPERIENCE}", std::to_string(usageExperience));
    tip = ReplaceAll(tip, "{USAGEPETHEALTH}", std::to_string(usagePetHealth));
    return tip;
}

void PackItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    ReadField(j, "IsLevelPack", IsLevelPack);
    auto it = j.find("PacketContents");
    // A pack without contents is accepted. IsLevelPack is read above, so this return does not skip
    // it.
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) throw std::runtime_error("field \"PacketContents\" is not an array");
    for (const auto& g : *it) {
        PackItemGift gift;
        std::string itemName;
        ReadField(g, "item", itemName);
        ReadField(g, "amount", gift.amount);
        ReadField(g, "arti", gift.arti);
        ReadField(g, "duration", gift.duration);
        ReadField(g, "StatType", gift.StatType);
        // The two vectors grow together: contentNames_[i] is the name for PacketContents[i], whose
        // item stays null until Link.
        PacketContents.push_back(gift);
        contentNames_.push_back(itemName);
    }
}

// Replaces the names kept by Read with pointers into the same set, so a pack refers only to items
// of its own source. It either sets every item or throws.
void PackItem::Link(const std::unordered_map<std::string, const ScriptableItem*>& byName) {
    for (size_t i = 0; i < PacketContents.size(); ++i) {
        auto it = byName.find(contentNames_[i]);
        if (it == byName.end()) throw std::runtime_error("pack " + name + " holds an unknown item " + contentNames_[i]);
        PacketContents[i].item = it->second;
    }
}

// Needs Link to have run, since it follows gift.item without a null test. The amount is read by
// class: an equipment gift with amount 7 is shown as "(+7)", that is as a level, while another
// item with amount 3 is shown as "(3pcs)".
std::string PackItem::ToolTip() const {
    std::string content;
    for (const auto& gift : PacketContents) {
        content += gift.item->itemName;
        if (dynamic_cast<const EquipmentItem*>(gift.item))
            content += "(+" + std::to_string(gift.amount) + ") \n ";
        else
            content += "(" + std::to_string(gift.amount) + "pcs) \n ";
    }
    return ReplaceAll(UsableItem::ToolTip(), "{CONTENT}", content);
}

void PetItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    ReadField(j, "petPrefab", petPrefab);
}

// A missing or null "spawns" leaves the list empty, any other value that is not an array throws.
// Monster names stay plain text and are not checked here.
void MonsterScrollItem::Read(const nlohmann::json& j) {
    UsableItem::Read(j);
    auto it = j.find("spawns");
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) throw std::runtime_error("field \"spawns\" is not an array");
    for (const auto& s : *it) {
        MonsterScrollSpawn spawn;
        ReadField(s, "monster", spawn.monster);
        ReadField(s, "amount", spawn.amount);
        ReadField(s, "distanceMultiplier", spawn.distanceMultiplier);
        spawns.push_back(spawn);
    }
}
