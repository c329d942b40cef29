/*
 * Gives an item its behaviour from the few fields it stores. The hash leads to the definition,
 * which the accessors, the tooltip and the element test read anew on each call, while upgrade
 * level and effects come from the instance. The slot methods change only the amount and return how
 * much was really moved.
 */
#include "foundation/item.h"

#include <algorithm>

#include "foundation/dil.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/text_replace.h"

// Only the hash is set; the other fields keep their defaults, so a new item is unbound, has no
// expiry and has an empty IdentifyID.
Item::Item(const ScriptableItem& definition) : hash(Extensions::GetStableHashCode(definition.name)) {}

const ScriptableItem& Item::data() const { return ScriptableItem::GetItem(hash); }
const std::string& Item::name() const { return data().name; }
int32_t Item::maxStack() const { return data().maxStack; }
int64_t Item::buyPrice() const { return data().buyPrice; }
int64_t Item::sellPrice() const { return data().sellPrice; }
int64_t Item::itemMallPrice() const { return data().itemMallPrice; }
bool Item::sellable() const { return data().sellable; }
bool Item::tradable() const { return data().tradable; }
bool Item::destroyable() const { return data().destroyable; }
bool Item::untradableWithBank() const { return data().unTradableWithBank; }
const std::string& Item::image() const { return data().image; }

std::string Item::ToolTip() const {
    const ScriptableItem& d = data();
    std::string tip = d.ToolTip();
    const char* special = nullptr;
    // The marker may stand anywhere in the asset name, and a name with both markers counts as a
    // quest item. Either marker discards the definition's own tooltip.
    if (Contains(d.name, "gorev_"))
        special = "<color=#c896c4><size=45>{ITEMNAME}</size>\r\n<size=25>(Quest Item)</size></color>|<color=#ffffff>\r\n{DESCRIPTION}</color>";
    else if (Contains(d.name, "kc_"))
        special = "<color=#ff3030><size=45>{ITEMNAME}</size>\r\n<size=35>(Premium Item)</size></color>|{DESCRIPTION}";
    if (special) {
        tip = special;
        tip = ReplaceAll(tip, "{ITEMNAME}", Dil::Get(d.name, d.itemName));
        // With an empty default, a missing text shows the key itself, for example the name
        // followed by "_text".
        tip = ReplaceAll(tip, "{DESCRIPTION}", Dil::Get(d.name + "_text", ""));
        // Done last so that a "{n}" inside the inserted texts is converted too; a table taken over
        // from a bundle still holds them.
        return ReplaceAll(tip, "{n}", kNewLine);
    }
    // Other items are looked up by display name, not by asset name.
    tip = ReplaceAll(tip, "{ITEMNAME}", Dil::Get(d.itemName, ""));
    if (dynamic_cast<const EquipmentItem*>(&d)) {
        tip = ReplaceAll(tip, "{ITEMARTI}", std::to_string(arti));
        tip = ReplaceAll(tip, "{CATEGORY}", static_cast<const EquipmentItem&>(d).category);
        tip = ReplaceAll(tip, "{n}", kNewLine);
    }
    return tip;
}

bool Item::IsHaveElementalDamage(int32_t type, const std::vector<int32_t>* weaponStockElementalDamageTypes) const {
    const auto* equipment = dynamic_cast<const EquipmentItem*>(&data());
    if (!equipment) return false;
    // type must be 1 to 4, because 0 would match an effect that holds nothing.
    if (effect1 == type || effect2 == type) return true;
    // The stat-table elements count only while both effects are 0. With effect1 = 5 and a list of
    // {1}, type 1 gives false, because the removal has switched the list off.
    if (!equipment->CanChangeElementWithoutDeleteElement && effect1 == 0 && effect2 == 0 &&
        weaponStockElementalDamageTypes &&
        std::find(weaponStockElementalDamageTypes->begin(), weaponStockElementalDamageTypes->end(), type) !=
            weaponStockElementalDamageTypes->end())
        return true;
    return false;
}

int32_t ItemSlot::IncreaseAmount(int32_t increaseBy) {
    if (increaseBy < 0) return 0;
    // 64-bit so that a huge increase or a negative amount cannot overflow.
    int64_t room = static_cast<int64_t>(item.maxStack()) - amount;
    // With 8 of 10 in the slot and increaseBy 5, room is 2, so 2 are added and returned; the
    // caller keeps the other 3.
    int64_t add = std::min<int64_t>(increaseBy, room);
    // An overfull slot has negative room and must not shrink here.
    if (add <= 0) return 0;
    amount += static_cast<int32_t>(add);
    return static_cast<int32_t>(add);
}

int32_t ItemSlot::DecreaseAmount(int32_t reduceBy) {
    if (reduceBy < 0) return 0;
    int32_t take = std::min(reduceBy, amount);
    // A negative amount makes take negative, and subtracting it would raise the amount.
    if (take <= 0) return 0;
    amount -= take;
    return take;
}
