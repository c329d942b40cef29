/*
 * Holds the process-wide registrations through which entity code reaches item stats, class
 * coefficients and feature callbacks. Readers go through Current or Find, which answer from the
 * last registration and fall back to an empty table or nullptr. UseSceneTables fills both tables
 * from the components of one tagged scene object, wrapping the item table in an adapter and the
 * coefficient table in a lookup closure.
 */
#include "entities/entity_services.h"

#include <memory>

#include "foundation/item_manager.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"

namespace {
const ItemStatSource kEmptyTable;
// Never null: it starts at the empty table and Register swaps nullptr for that table, so Current
// dereferences it without a check. It does not own its target, which must stay alive while
// registered.
const ItemStatSource* gItemStats = &kEmptyTable;
std::function<const Katsayi*(const std::string&)> gCoefficients;
}  // namespace

const ItemStatSource& ItemStatSource::Current() { return *gItemStats; }
void ItemStatSource::Register(const ItemStatSource* source) { gItemStats = source ? source : &kEmptyTable; }

const Katsayi* ClassCoefficients::Find(const std::string& classCode) {
    return gCoefficients ? gCoefficients(classCode) : nullptr;
}

// Passing nullptr makes an empty function, after which Find answers nullptr for any code.
void ClassCoefficients::Register(std::function<const Katsayi*(const std::string&)> lookup) {
    gCoefficients = std::move(lookup);
}

float ClassCoefficients::Parse(const std::string& text, bool isHp, float multiplier) {
    return Katsayi::Factor(text, isHp, multiplier);
}

namespace {
// The scene's item stat table behind the entity code's interface.
class ItemManagerStats : public ItemStatSource {
public:
    explicit ItemManagerStats(const ItemManager& m) : m_(m) {}
// Each use expands to an override that passes id and grade on unchanged, so a getter must have the
// same name in ItemManager and in the interface.
#define GAME_FORWARD(NAME) \
    int32_t NAME(const std::string& id, int32_t grade) const override { return m_.NAME(id, grade); }
    GAME_FORWARD(GetItemDamage)
    GAME_FORWARD(GetItemDefense)
    GAME_FORWARD(GetItemSTR)
    GAME_FORWARD(GetItemDEX)
    GAME_FORWARD(GetItemINT)
    GAME_FORWARD(GetItemHP)
    GAME_FORWARD(GetItemMP)
    GAME_FORWARD(GetItemMaxHP)
    GAME_FORWARD(GetItemMaxMP)
    GAME_FORWARD(GetItemBonusAmount)
    GAME_FORWARD(GetItemElementalDamage)
    GAME_FORWARD(GetItemFireR)
    GAME_FORWARD(GetItemGlacierR)
    GAME_FORWARD(GetItemLightR)
    GAME_FORWARD(GetItemPosionR)
    GAME_FORWARD(GetItemAxeAc)
    GAME_FORWARD(GetItemSwordAc)
    GAME_FORWARD(GetItemDaggerAc)
    GAME_FORWARD(GetItemBowAc)
    GAME_FORWARD(GetItemMaceAc)
    GAME_FORWARD(GetItemSpearAc)
#undef GAME_FORWARD
    float GetItemDamagePercent(const std::string& id) const override { return m_.GetItemDamagePercent(id); }
    std::vector<int32_t> GetItemStockElementalDamageTypes(const std::string& id) const override {
        // A missing value becomes an empty list here; HasStockElementalDamageTypes tells that case
        // apart from a list that is present but empty.
        return m_.GetItemStockElementalDamageTypes(id).value_or(std::vector<int32_t>{});
    }
    bool HasStockElementalDamageTypes(const std::string& id) const override {
        return m_.GetItemStockElementalDamageTypes(id).has_value();
    }
    int32_t GetItemReqSTR(const std::string& id) const override { return m_.GetItemReqSTR(id); }
    int32_t GetItemReqDEX(const std::string& id) const override { return m_.GetItemReqDEX(id); }
    int32_t GetItemReqINT(const std::string& id) const override { return m_.GetItemReqINT(id); }
    int32_t GetItemReqMP(const std::string& id) const override { return m_.GetItemReqMP(id); }

private:
    const ItemManager& m_;
};
std::unique_ptr<ItemManagerStats> gSceneStats;
}  // namespace

void ItemStatSource::UseSceneTables() {
    SceneObject* o = Scene::FindWithTag("ItemManager");
    if (!o) return;
    if (auto* m = o->GetComponent<ItemManager>()) {
        // The assignment destroys the adapter of an earlier call, which gItemStats may still point
        // at, so Register has to follow at once.
        gSceneStats = std::make_unique<ItemManagerStats>(*m);
        Register(gSceneStats.get());
    }
    if (auto* k = o->GetComponent<KatsayiManager>()) {
        // The closure keeps a handle and resolves it on each lookup, so a manager that no longer
        // resolves gives nullptr.
        Handle<KatsayiManager> h(k);
        ClassCoefficients::Register([h](const std::string& code) -> const Katsayi* {
            KatsayiManager* km = h.Get();
            if (!km) return nullptr;
            auto it = km->ItemIndexs.find(code);
            if (it == km->ItemIndexs.end()) return nullptr;
            // The result points into the manager's own list and is not a copy.
            return &km->ClassList.classlar.at(static_cast<size_t>(it->second));
        });
    }
}

EntityHooks& EntityHooks::Current() {
    static EntityHooks h;
    return h;
}

void EntityHooks::ResetForTests() { Current() = EntityHooks{}; }
