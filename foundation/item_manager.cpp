/*
 * Answers stat, price, requirement, name and icon queries about items from a JSON table, scaling
 * many of the stats by upgrade grade. Load parses the table, replaces ItemsList and rebuilds two
 * maps beside it: ItemIndexs from a row's Num to its position, and ItemFromID from an ItemID to
 * its definition. Queries reach their row through Row; damage and defence then use
 * AttackOrDefence, while the other graded stats use FormulaB, with the first character of the id
 * choosing the variant. Until Load has run, no id finds a row.
 */
#include "foundation/item_manager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "foundation/definition_json.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "foundation/text_replace.h"
#include "platform/engine/arith.h"
#include "platform/engine/scene.h"

// Each F(x) reads the JSON key spelled exactly like the member, so renaming a field of ItemIdenty
// also changes the key it is read from.
void from_json(const nlohmann::json& j, ItemIdenty& r) {
#define F(name) ReadField(j, #name, r.name)
    F(Num); F(Kind); F(strName); F(strDesc); F(IconID);
    F(Damage); F(Ac); F(BuyPrice); F(ReqStr); F(ReqDex); F(ReqIntel); F(ReqCha);
    F(DaggerAc); F(SwordAc); F(MaceAc); F(AxeAc); F(SpearAc); F(BowAc);
    F(FireDamage); F(IceDamage); F(LightningDamage); F(PoisonDamage);
    F(HPDrain); F(MPDamage); F(MPDrain); F(MirrorDamage);
    F(StrB); F(StaB); F(DexB); F(IntelB); F(ChaB); F(MaxHpB); F(MaxMpB);
    F(FireR); F(ColdR); F(LightningR); F(MagicR); F(PoisonR); F(CurseR); F(DamagePercent);
#undef F
}

// Only stores the settings; the table stays empty until Start or Load runs.
ItemManager::ItemManager(const nlohmann::json& settings) {
    ReadField(settings, "jsonList", jsonList);
    ReadField(settings, "ToolTipTemplate", ToolTipTemplate);
}

void ItemManager::Start() {
    std::string fallback;
    if (!jsonList.empty())
        if (auto asset = Resources::Load(jsonList)) fallback = asset->text;
    Load(fallback);
}

// Bundle text replaces the fallback whenever the asset is found. Parsing goes into locals first,
// so an empty or malformed text throws while the previous table and maps are still intact.
void ItemManager::Load(const std::string& fallbackJson) {
    std::string text = fallbackJson;
    if (auto bundle = BundleManager::LoadAsset({"TextAsset"}, "items", "itemsWithTaki")) text = bundle->text;
    nlohmann::json j = nlohmann::json::parse(text);
    Items parsed;
    ReadField(j, "items", parsed.items);
    ItemsList = std::move(parsed);
    // The map holds positions in ItemsList, so it has to be rebuilt with it; a stale entry could
    // point past the end of a shorter table.
    ItemIndexs.clear();
    for (size_t i = 0; i < ItemsList.items.size(); ++i)
        ItemIndexs.emplace(ItemsList.items[i].Num, static_cast<int32_t>(i));  // the first row wins
    ItemFromID.clear();
    // emplace keeps the first definition of a repeated ItemID, and GetItemIndexFromName relies on
    // that to skip the later ones.
    for (const ScriptableItem* def : ScriptableItem::BuiltIn()) ItemFromID.emplace(def->ItemID, def);
    GetLastItem();
}

void ItemManager::GetLastItem() {
    // Turns "I00000007" into 7 and rejects an id that leaves nothing or a non-digit. Any number of
    // 18 digits fits an int64_t, so stoll cannot go out of range.
    auto numberAfter = [](std::string id, const std::string& prefix) -> std::optional<int64_t> {
        id = ReplaceAll(id, prefix, "");
        if (id.empty() || id.size() > 18 || !std::all_of(id.begin(), id.end(), ::isdigit)) return std::nullopt;
        return std::stoll(id);
    };
    // Starting at -1 lets an id numbered 0 count; the strict comparisons below keep the first of
    // equal numbers.
    int64_t bestIT = -1, bestI = -1, bestQuest = -1;
    for (const ScriptableItem* def : ScriptableItem::BuiltIn()) {
        // "IT" has to be tested before "I", because an "IT" id also starts with "I".
        if (StartsWith(def->ItemID, "IT")) {
            if (auto n = numberAfter(def->ItemID, "IT"); n && *n > bestIT) {
                bestIT = *n;
                lastIT = static_cast<int32_t>(*n);
                LastTimedItem = def->ItemID;
                LastTimedItemName = def->name;
            }
        } else if (StartsWith(def->ItemID, "I")) {
            if (auto n = numberAfter(def->ItemID, "I"); n && *n > bestI) {
                bestI = *n;
                lastI = static_cast<int32_t>(*n);
                LastCountableItem = def->ItemID;
                LastCountableItemName = def->name;
            }
        }
    }
    for (const auto& [questId, quest] : ScriptableQuest::dictById()) {
        if (auto n = numberAfter(questId, ""); n && *n > bestQuest) {
            bestQuest = *n;
            lastQuest = static_cast<int32_t>(*n);
            LastQuest = questId;
            LastQuestName = quest->name;
        }
    }
}

// Gives the row position, or -1 without a row. A "7" id swaps its first character and keeps up to
// eight more, so "710110001" looks up "310110001"; a row listed under the "7" id itself is not
// consulted.
int32_t ItemManager::ItemIndex(const std::string& id) const {
    if (StartsWith(id, "7")) {
        // "7" ids are a second form of the "3" item and share its row.
        auto it = ItemIndexs.find("3" + id.substr(1, 8));
        return it == ItemIndexs.end() ? -1 : it->second;
    }
    auto it = ItemIndexs.find(id);
    return it == ItemIndexs.end() ? -1 : it->second;
}

int32_t ItemManager::GetItemIndexFromName(const std::string& name) const {
    for (const ScriptableItem* def : ScriptableItem::BuiltIn()) {
        auto known = ItemFromID.find(def->ItemID);
        // Skips a definition whose ItemID an earlier one already holds, so a name is matched only
        // against definitions that ItemFromID knows.
        if (known == ItemFromID.end() || known->second != def) continue;
        if (def->name == name) return ItemIndex(def->ItemID);
    }
    return -1;
}

// The pointer leads into ItemsList.items, so it must not be kept across a Load. Null means the id
// has no row.
const ItemIdenty* ItemManager::Row(const std::string& id) const {
    int32_t index = ItemIndex(id);
    return index < 0 ? nullptr : &ItemsList.items[static_cast<size_t>(index)];
}

// The scene is looked up on every call, so a change of map or override takes effect without a
// reload. Price, requirement, name and icon getters do not ask this.
bool ItemManager::NoStatsHere(const std::string& id) const {
    if (!StartsWith(id, "8")) return false;
    const std::string& scene = sceneNameOverride ? *sceneNameOverride : Scene::activeSceneName();
    return scene == "cz";
}

namespace {

// Formula A in single precision, in the stated order.
float AttackOrDefence(int32_t value, int32_t g, bool defence) {
    const float v = static_cast<float>(value);
    // One step is 5% of the value. For 100 at grade 4 the attack result is 100 + 5 * 3 = 115;
    // defence also adds twice the grade, so 40 gives 40 + 8 + 2 * 3 = 54.
    const float s = v / 20.0f;
    // Subtracting in 64 bits keeps the lowest int32_t grade from overflowing.
    const float gm1 = static_cast<float>(static_cast<int64_t>(g) - 1);
    if (g <= 6) {
        if (!defence) return v + s * gm1;
        return (v + static_cast<float>(2 * static_cast<int64_t>(g))) + s * gm1;
    }
    // With grades up to 6 handled above, this leaves 7 to 10 and keeps extra[g - 7] inside its
    // four entries.
    if (g >= 11) return 0.0f;
    static const float extra[] = {3, 6, 10, 15};  // grades 7 to 10
    const float e = extra[g - 7];
    // For 100 the step is 5: grade 7 gives 100 + 25 + 3 * 5 = 140, grade 10 gives 100 + 25 + 15 *
    // 5 = 200.
    if (!defence) return v + 5.0f * s + e * s;
    return 5.0f * s + (v + static_cast<float>(2 * g)) + e * s;
}

}  // namespace

int32_t ItemManager::GetItemDamage(const std::string& id, int32_t arti) const {
    if (NoStatsHere(id)) return 0;
    const ItemIdenty* row = Row(id);
    if (!row || row->Damage == 0) return 0;
    float x = AttackOrDefence(row->Damage, arti, false);
    // A "7" id gets four fifths of what its "3" row yields, reduced before the conversion to int
    // so that the fraction is dropped only once: 100 becomes 80.
    if (StartsWith(id, "7")) x = x + x / -5.0f;
    return Arith::ToInt(x);
}

int32_t ItemManager::GetItemDefense(const std::string& id, int32_t arti) const {
    if (NoStatsHere(id)) return 0;
    const ItemIdenty* row = Row(id);
    if (!row || row->Ac == 0) return 0;
    float x = AttackOrDefence(row->Ac, arti, true);
    if (StartsWith(id, "7")) x = x + x / -5.0f;
    return Arith::ToInt(x);
}

int32_t ItemManager::FormulaB(const std::string& id, int32_t arti, RowValue value, TargetValue target, bool clamped,
                              bool unscaledForI) const {
    if (NoStatsHere(id)) return 0;
    const ItemIdenty* row = Row(id);
    if (!row) return 0;
    const int32_t v = value(*row);
    // A zero column stays zero at every grade, even if the definition has a target above it.
    if (v == 0) return 0;
    const float vf = static_cast<float>(v);
    const float gm1 = static_cast<float>(static_cast<int64_t>(arti) - 1);
    // Adds half the row value per grade above 1: 10 at grade 4 gives 10 + 15 = 25.
    if (StartsWith(id, "3")) return Arith::WrapAdd(v, Arith::ToInt(vf * 0.5f * gm1));
    // The grade plays no part here: the shared "3" row's 10 gives 10 - 2 = 8 whatever arti is.
    if (StartsWith(id, "7")) return Arith::WrapSub(v, Arith::ToInt(vf / 5.0f));
    if (unscaledForI && StartsWith(id, "I")) return v;
    auto it = ItemFromID.find(id);
    const auto* equipment = it == ItemFromID.end() ? nullptr : dynamic_cast<const EquipmentItem*>(it->second);
    // Only equipment scales; a row of anything else keeps its value.
    if (!equipment) return v;
    // A straight line from the row value at grade 1 to the definition's target at grade 8,
    // continuing beyond it: 10 with target 24 steps by 2, reaching 24 at grade 8 and 28 at grade
    // 10.
    float step = (static_cast<float>(target(*equipment)) - vf) / 7.0f;
    // Clamping holds the row value flat when the target lies below it; unclamped stats shrink with
    // the grade and can turn negative.
    if (clamped && step < 0) step = 0;
    return Arith::ToInt(step * gm1 + vf);
}

// The lambdas must stay captureless, since FormulaB takes plain function pointers.
#define ROW(field) [](const ItemIdenty& r) { return r.field; }
#define TARGET(field) [](const EquipmentItem& e) { return e.field; }

int32_t ItemManager::GetItemSTR(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(StrB), TARGET(StatBonus), true); }
int32_t ItemManager::GetItemHP(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(StaB), TARGET(StatBonus), true); }
int32_t ItemManager::GetItemDEX(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(DexB), TARGET(StatBonus), true); }
int32_t ItemManager::GetItemINT(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(IntelB), TARGET(StatBonus), true); }
int32_t ItemManager::GetItemMP(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(ChaB), TARGET(StatBonus), true); }
// Scales the largest of the five row bonuses, not their sum, towards the single StatBonus target.
int32_t ItemManager::GetItemBonusAmount(const std::string& id, int32_t a) const {
    return FormulaB(id, a, [](const ItemIdenty& r) { return std::max({r.StrB, r.DexB, r.IntelB, r.StaB, r.ChaB}); },
                    TARGET(StatBonus), true);
}
// The only getter that sets unscaledForI, so an "I" item keeps its MaxHpB even when its definition
// is equipment with another MaxHP.
int32_t ItemManager::GetItemMaxHP(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(MaxHpB), TARGET(MaxHP), true, true); }
int32_t ItemManager::GetItemMaxMP(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(MaxMpB), TARGET(MaxMP), true); }
int32_t ItemManager::GetItemElementalDamage(const std::string& id, int32_t a) const {
    return FormulaB(id, a,
                    [](const ItemIdenty& r) { return std::max({r.FireDamage, r.IceDamage, r.LightningDamage, r.PoisonDamage}); },
                    TARGET(AddionalDamage), true);
}
int32_t ItemManager::GetItemFlameDamage(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(FireDamage), TARGET(AddionalDamage), true); }
int32_t ItemManager::GetItemGlacierDamage(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(IceDamage), TARGET(AddionalDamage), false); }
int32_t ItemManager::GetItemLightDamage(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(LightningDamage), TARGET(AddionalDamage), false); }
int32_t ItemManager::GetItemPosionDamage(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(PoisonDamage), TARGET(AddionalDamage), false); }
int32_t ItemManager::GetItemFireR(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(FireR), TARGET(Resistance), false); }
int32_t ItemManager::GetItemGlacierR(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(ColdR), TARGET(Resistance), false); }
int32_t ItemManager::GetItemLightR(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(LightningR), TARGET(Resistance), false); }
int32_t ItemManager::GetItemPosionR(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(PoisonR), TARGET(Resistance), false); }
int32_t ItemManager::GetItemDaggerAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(DaggerAc), TARGET(DefenceAbility), false); }
int32_t ItemManager::GetItemSwordAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(SwordAc), TARGET(DefenceAbility), false); }
int32_t ItemManager::GetItemMaceAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(MaceAc), TARGET(DefenceAbility), false); }
int32_t ItemManager::GetItemAxeAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(AxeAc), TARGET(DefenceAbility), false); }
int32_t ItemManager::GetItemSpearAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(SpearAc), TARGET(DefenceAbility), false); }
int32_t ItemManager::GetItemBowAc(const std::string& id, int32_t a) const { return FormulaB(id, a, ROW(BowAc), TARGET(DefenceAbility), false); }

#undef ROW
#undef TARGET

float ItemManager::GetItemDamagePercent(const std::string& id) const {
    if (NoStatsHere(id)) return 0;
    const ItemIdenty* row = Row(id);
    return row ? static_cast<float>(row->DamagePercent) / 100.0f : 0.0f;
}

// An empty vector means the row has no elemental damage, while nullopt means there is no row or
// the map withholds stats. Fire 5 with ice 7 gives {1, 2}.
std::optional<std::vector<int32_t>> ItemManager::GetItemStockElementalDamageTypes(const std::string& id) const {
    if (NoStatsHere(id)) return std::nullopt;
    const ItemIdenty* row = Row(id);
    if (!row) return std::nullopt;
    std::vector<int32_t> types;
    if (row->FireDamage > 0) types.push_back(1);
    if (row->IceDamage > 0) types.push_back(2);
    if (row->LightningDamage > 0) types.push_back(3);
    if (row->PoisonDamage > 0) types.push_back(4);
    return types;
}

// Here and in the requirement getters -1 marks a missing row, which keeps it apart from a real 0.
int32_t ItemManager::GetItemPrice(const std::string& id) const { const auto* r = Row(id); return r ? r->BuyPrice : -1; }
int32_t ItemManager::GetItemReqSTR(const std::string& id) const { const auto* r = Row(id); return r ? r->ReqStr : -1; }
int32_t ItemManager::GetItemReqDEX(const std::string& id) const { const auto* r = Row(id); return r ? r->ReqDex : -1; }
int32_t ItemManager::GetItemReqINT(const std::string& id) const { const auto* r = Row(id); return r ? r->ReqIntel : -1; }
int32_t ItemManager::GetItemReqMP(const std::string& id) const { const auto* r = Row(id); return r ? r->ReqCha : -1; }

// normalName stands in only for a missing row; a row with an empty strName returns the empty text.
std::string ItemManager::GetItemName(const std::string& id, const std::string& normalName) const {
    const auto* r = Row(id);
    return r ? r->strName : normalName;
}

std::optional<std::string> ItemManager::GetItemImagePath(const std::string& id) const {
    const auto* r = Row(id);
    // The pieces are cut at fixed positions, the last at index 19, so a shorter IconID has no
    // usable path. "itemicon_1_2345_67_8" yields the pieces 1, 2345, 67 and 8.
    if (!r || r->IconID.size() < 20) return std::nullopt;
    const std::string& c = r->IconID;
    return "Image/ItemIcons/itemicon_" + c.substr(9, 1) + "_" + c.substr(11, 4) + "_" + c.substr(16, 2) + "_" +
           c.substr(19, 1);
}

std::optional<Asset> ItemManager::GetItemImage(const std::string& id) const {
    auto path = GetItemImagePath(id);
    if (!path) return std::nullopt;
    return Resources::Load(*path);
}
