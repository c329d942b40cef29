// The player's derived stat properties and the experience setter.
#include <cmath>
#include <ctime>

#include "entities/call_trace.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/arith.h"

namespace {

// Null when the item's definition is not an equipment item; callers must test the result.
const EquipmentItem* Definition(const ItemSlot& s) { return dynamic_cast<const EquipmentItem*>(&s.item.data()); }

std::string IdOf(const ItemSlot& s) { return s.item.data().ItemID; }

// Adds one stat over the worn items, skipping empty slots. Table grades start at 1 while arti
// starts at 0, so an item with arti 3 is looked up as grade 4.
template <class Getter> int32_t SumOver(const SyncList<ItemSlot>& eq, Getter get) {
    const ItemStatSource& t = ItemStatSource::Current();
    int32_t sum = 0;
    for (const ItemSlot& s : eq)
        if (s.amount >= 1) sum = Arith::WrapAdd(sum, get(t, IdOf(s), s.item.arti + 1));
    return sum;
}

}  // namespace

// Sums buffs, the nation's event bonus and equipment for one attribute. Codes 1 to 4 are strength,
// dexterity, HP and intelligence; any other code counts as MP.
int32_t Player::AttributeBonus(int32_t code) const {
    int32_t sum = 0;
    for (const Buff& b : buffs) {
        switch (code) {
            case 1: sum += b.buffStrBonus(); break;
            case 2: sum += b.buffDexBonus(); break;
            case 3: sum += b.buffHpBonus(); break;
            case 4: sum += b.buffIntBonus(); break;
            default: sum += b.buffMpBonus(); break;
        }
    }
    const auto& king = EntitySettings::Current().KingCharEvents;
    // Nation values start at 1 and the event list at 0. Nation 0 gives -1 and so no bonus, as does
    // a nation past the list's end. The fraction is cut towards zero, 2.9 giving 2, and the same
    // amount goes to whichever attribute is asked for.
    int32_t n = static_cast<int32_t>(nation.Get()) - 1;
    if (n >= 0 && static_cast<size_t>(n) < king.size()) sum += static_cast<int32_t>(std::trunc(king[n]));
    const ItemStatSource& t = ItemStatSource::Current();
    for (const ItemSlot& s : equipment) {
        if (s.amount < 1) continue;
        std::string id = IdOf(s);
        int32_t grade = s.item.arti + 1;
        // Items with this text anywhere in their name carry a single bonus, for the attribute
        // whose code they store. They skip the per-attribute columns below, even when the code
        // does not match.
        if (s.item.name().find("ka_") != std::string::npos) {
            if (s.item.bonus == code) sum = Arith::WrapAdd(sum, t.GetItemBonusAmount(id, grade));
            continue;
        }
        int32_t v = 0;
        switch (code) {
            case 1: v = t.GetItemSTR(id, grade); break;
            case 2: v = t.GetItemDEX(id, grade); break;
            case 3: v = t.GetItemHP(id, grade); break;
            case 4: v = t.GetItemINT(id, grade); break;
            default: v = t.GetItemMP(id, grade); break;
        }
        sum = Arith::WrapAdd(sum, v);
    }
    return sum;
}

int32_t Player::strBonus() const { return AttributeBonus(1); }
int32_t Player::dexBonus() const { return AttributeBonus(2); }
int32_t Player::hpBonus() const { return AttributeBonus(3); }
int32_t Player::intBonus() const { return AttributeBonus(4); }
int32_t Player::mpBonus() const { return AttributeBonus(5); }

// Defines one const getter per stat, each differing only in the table column it hands to SumOver.
#define GAME_SUM(NAME, GETTER)                                                                              \
    int32_t Player::NAME() const {                                                                          \
        return SumOver(equipment, [](const ItemStatSource& t, const std::string& id, int32_t g) {          \
            return t.GETTER(id, g);                                                                        \
        });                                                                                                \
    }
GAME_SUM(MaxhpBonus, GetItemMaxHP)
GAME_SUM(MaxMpBonus, GetItemMaxMP)
GAME_SUM(defenseBonus, GetItemDefense)
GAME_SUM(damageBonus, GetItemDamage)
GAME_SUM(AxeR, GetItemAxeAc)
GAME_SUM(SwordR, GetItemSwordAc)
GAME_SUM(DaggerR, GetItemDaggerAc)
GAME_SUM(BowR, GetItemBowAc)
GAME_SUM(MaceR, GetItemMaceAc)
GAME_SUM(SpearR, GetItemSpearAc)
#undef GAME_SUM

int32_t Player::ElementalBonus(int32_t code) const {
    const ItemStatSource& t = ItemStatSource::Current();
    int32_t sum = 0;
    const ItemSlot* right = Equipped(6);
    const ItemSlot* left = Equipped(8);
    for (const ItemSlot& s : equipment) {
        if (s.amount < 1) continue;
        std::string id = IdOf(s);
        std::vector<int32_t> stock = t.GetItemStockElementalDamageTypes(id);
        // Null tells the item check that there is no stock list. Otherwise the pointer refers to
        // the local copy above and is valid for this pass of the loop only.
        const std::vector<int32_t>* list = t.HasStockElementalDamageTypes(id) ? &stock : nullptr;
        const EquipmentItem* def = Definition(s);
        bool weapon = def && def->ItemType == "silah";
        // Mage classes are spared the hand condition below for every element except code 4, the
        // one PosionBonus asks for.
        bool mageSkip = code != 4 && isMageClass();
        if (!weapon && !mageSkip) {
            bool hand = (right && right->item.IsHaveElementalDamage(code, list)) ||
                        (left && left->item.IsHaveElementalDamage(code, list));
            if (!hand) continue;
        }
        // Needed on top of the hand condition: weapons and mages' items skip that one, and the
        // item must still have the element itself to add its amount.
        if (!s.item.IsHaveElementalDamage(code, list)) continue;
        sum = Arith::WrapAdd(sum, t.GetItemElementalDamage(id, s.item.arti + 1));
    }
    return sum;
}

int32_t Player::FlameBonus() const { return ElementalBonus(1); }
int32_t Player::BuzBonus() const { return ElementalBonus(2); }
int32_t Player::LightBonus() const { return ElementalBonus(3); }
int32_t Player::PosionBonus() const { return ElementalBonus(4); }

// Reads 0 until the owner-only component has been found; SetExperience looks it up on demand.
int64_t Player::experience() const { return onlyOwnerSync ? onlyOwnerSync->_experience.Get() : 0; }

// The requirement to leave the current level; past the table's end (the top
// level) the last entry stands, so the read never runs off the table.
int64_t Player::experienceMax() const {
    const auto& table = EntitySettings::Current().ExpForLevel;
    if (table.empty()) return 0;
    int32_t l = level.Get();
    // The table is indexed by the level itself, so level 5 reads entry 5. A negative level falls
    // back to the first entry.
    if (l < 0) return table.front();
    return static_cast<size_t>(l) < table.size() ? table[static_cast<size_t>(l)] : table.back();
}

namespace {
std::string LocalNowText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
}
}  // namespace

// Takes the new total within the current level, not a gain. A higher value may pay for several
// levels in a row; a lower or equal one is stored, not below 0, and never takes a level away.
void Player::SetExperience(int64_t value) {
    if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>();
    if (!onlyOwnerSync) return;
    auto& exp = onlyOwnerSync->_experience;
    if (value <= exp.Get()) {
        exp = std::max<int64_t>(value, 0);
        return;
    }
    exp = value;
    const EntitySettings& s = EntitySettings::Current();
    const auto& hooks = EntityHooks::Current();
    auto log = [&](const std::string& key) {
        // A failing chat hook must not leave the level-up half done, with the level raised but
        // abilities and refill missing.
        try {
            if (hooks.ChatTargetAddLog) hooks.ChatTargetAddLog(*this, 4, key, "");
        } catch (...) {
        }
    };
    // With requirements of 100 and then 150, a value of 270 leaves 170 after the first level and
    // 20 after the second. The subtraction must come before the level changes, because
    // experienceMax reads the current level.
    while (exp.Get() >= experienceMax() && level.Get() < s.MaxLevel) {
        exp = exp.Get() - experienceMax();
        level = level.Get() + 1;
        log("level_up");
        // The new level's maximums, so that the refill below fills them.
        SetAbility();
        Revive(1.0f);
        ReviveMana(1.0f);
        InsertLog(entityName(), "", "level_up", std::to_string(level.Get()), LocalNowText(), 0);
        IsThereAnyLevelGift(level.Get());
        bool onePlus = hooks.GetEventIsActive && hooks.GetEventIsActive("ONEPLUS") == 1;
        int32_t l = level.Get();
        // During the event, reaching an even level grants the next one without spending
        // experience: 10 becomes 11. With MaxOnePlusLevel at 20, 18 still becomes 19, but 20 gets
        // nothing extra.
        if (onePlus && l % 2 == 0 && l + 1 < s.MaxOnePlusLevel && l < s.MaxLevel) {
            log("oneplus_active");
            level = l + 1;
            // Called for the added level too, so that its gift is not skipped.
            IsThereAnyLevelGift(level.Get());
        }
    }
    // Matters once the level cap stops the loop: the surplus is cut to the requirement, 500
    // becoming 300 if that is the maximum.
    if (exp.Get() > experienceMax()) exp = experienceMax();
}
