// ItemManager::GetItemToolTip: the rich-text tooltip of an equipment item.
#include <string>

#include "foundation/dil.h"
#include "foundation/item.h"
#include "foundation/item_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/text_replace.h"
#include "foundation/utils.h"

namespace {

// Dil::Get supplies the label for a language key. Each line ends in its own newline, so blocks are
// built by plain appending and an absent line leaves no gap.
std::string PlainLine(const char* key, int32_t v) { return Dil::Get(key) + ": " + std::to_string(v) + "\n"; }
std::string PercentLine(const char* key, int32_t v) { return Dil::Get(key) + ": %" + std::to_string(v) + "\n"; }
// Returns an empty string for a requirement below 1, so callers can join all four results without
// checks. The colour is filled in last through the {RENK} marker: a requirement of 30 is red for a
// player with 29 and white from 30 upwards.
std::string RequirementLine(const char* key, int32_t v, int32_t have) {
    if (v < 1) return "";
    std::string line = "<color=#{RENK}>" + Dil::Get(key) + ": " + std::to_string(v) + "</color>\n";
    return ReplaceAll(line, "{RENK}", v > have ? "ff0000" : "ffffff");
}

}  // namespace

// The function-local static is the one reader shared by the whole program, and the returned
// reference lets callers install or clear it by assignment. An empty std::function tests false,
// which GetItemToolTip uses to go on without player data.
std::function<ItemManager::PlayerView(const Player&)>& ItemManager::ReadPlayer() {
    static std::function<PlayerView(const Player&)> reader;
    return reader;
}

// Builds the text by replacing markers in a copy of ToolTipTemplate, then appends notes and
// squeezes newlines. The result is nullopt when the id gets no tooltip. The str, dex, intel and mp
// arguments only decide the requirement colours, while arti is the grade used for the shown
// amounts.
std::optional<std::string> ItemManager::GetItemToolTip(const std::string& id, int32_t arti, int32_t str, int32_t dex,
                                                       int32_t intel, int32_t mp, int32_t itemClass,
                                                       const ScriptableItem& itemData, const Item& itemReal) {
    // The lookup runs only while player is null; once found, the same pointer serves later calls.
    if (!player) player = Utils::ClientLocalPlayer();
    // Stays empty without a player or a reader. The class test then has no class name to match and
    // the level notes are left out.
    std::optional<PlayerView> viewer;
    if (player && ReadPlayer()) viewer = ReadPlayer()(*player);

    // Tested before the id checks, so an old item gets its own layout whatever its id looks like.
    // Removing the prefix turns "crackable_old_sword_warrior" into "sword_warrior", whose row
    // supplies the numbers. If no such row exists, control falls through to the ordinary path.
    if (Contains(itemData.name, "crackable_old_")) {
        int32_t index = GetItemIndexFromName(ReplaceAll(itemData.name, "crackable_old_", ""));
        if (index >= 0) return OldItemToolTip(ItemsList.items[static_cast<size_t>(index)], itemData, arti, str, dex, intel, mp);
    }
    if (StartsWith(id, "I")) return std::nullopt;
    // Must come before the row access: a negative index cast to size_t would become a huge
    // subscript.
    if (ItemIndex(id) < 0) return std::nullopt;
    const ItemIdenty& row = ItemsList.items[static_cast<size_t>(ItemIndex(id))];
    // Null when itemData is not an EquipmentItem; the class line and the closing weapon kind line
    // both depend on it.
    const auto* equipment = dynamic_cast<const EquipmentItem*>(&itemData);

    // 1-2: name and grade.
    std::string text = ToolTipTemplate;
    // The quality step below searches for this same translated title in order to colour it, so the
    // title has to be in place first.
    text = ReplaceAll(text, "(Upgrade Item)", Dil::Get("upgrade_item"));
    text = ReplaceAll(text, "{ITEMNAME}", Dil::Get(itemData.name));
    // The order of the two replacements matters: "+({ITEMARTI})" first becomes "+()", and only
    // then can the second call remove the rest.
    if (StartsWith(id, "7") || !itemData.IsUpgradable) {
        text = ReplaceAll(text, "{ITEMARTI}", "");
        text = ReplaceAll(text, "+()", "");
    } else {
        text = ReplaceAll(text, "{ITEMARTI}", std::to_string(arti));
    }

    // 3: the class line.
    std::string classLine;
    // For "taki" items and non-equipment classLine stays empty, which later just erases the
    // {CLASS} marker.
    if (equipment && equipment->ItemType != "taki") {
        std::string label, classWords;
        // Collects two texts at once: label is what the player reads, classWords holds fixed names
        // to compare with the viewer's class. 'O' adds a label but no class word, and a letter
        // without its own case counts as warrior.
        auto addEntry = [&](char last) {
            switch (last) {
                case 'A': label += Dil::Get("rogue_item") + ","; classWords += "Rogue"; break;
                case 'M': label += Dil::Get("magician_item") + ","; classWords += "Mage"; break;
                case 'P': label += Dil::Get("priest_item") + ","; classWords += "Priest"; break;
                case 'O': label += Dil::Get("training_item") + ","; break;
                default: label += Dil::Get("warrior_item") + ","; classWords += "Warrior"; break;
            }
        };
        // A weapon can serve several classes: category is a comma-separated list and the last
        // letter of each entry names the class. An entry list "xA,xP" adds rogue and priest. Other
        // equipment has one class, taken from the last letter of ItemType.
        if (equipment->ItemType == "silah") {
            size_t start = 0;
            const std::string& categories = equipment->category;
            while (true) {
                size_t comma = categories.find(',', start);
                std::string entry = categories.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                // Empty entries, as from a doubled or trailing comma, are skipped because back()
                // needs at least one character.
                if (!entry.empty()) addEntry(entry.back());
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (!equipment->ItemType.empty()) {
            addEntry(equipment->ItemType.back());
        }
        // The check is needed because pop_back on an empty string is undefined.
        if (!label.empty()) label.pop_back();  // the final comma
        const std::string className = viewer ? viewer->className : std::string();
        // classWords is joined without separators, so a viewer fits when the class name occurs
        // inside it: "Mage" is found in "RogueMage". An empty class name is ruled out first.
        const bool fits = (!className.empty() && Contains(classWords, className)) || label == "Training";
        classLine = std::string("\n<color=#") + (fits ? "B2FF59" : "ff0000") + ">" + label + "</color>";
    }

    // 4: quality.
    const std::string upgradeText = Dil::Get("upgrade_item");
    // A unique item ignores itemClass and also has the template's #c896c4 colour changed to
    // #dec77b. For others itemClass picks the colour: 2 wraps the title in #ffc0cb with the
    // "low_class" text.
    if (itemData.isUnique) {
        text = ReplaceAll(text, upgradeText, "<color=#dec77b>" + Dil::Get("unique_item") + "</color>");
        text = ReplaceAll(text, "#c896c4", "#dec77b");
    } else {
        // Both pointers are set together, so testing colour alone is enough. An itemClass outside
        // 0 to 3 leaves the title uncoloured by this step.
        const char* colour = nullptr;
        const char* key = nullptr;
        switch (itemClass) {
            case 0: colour = "<color=#cd00cd>"; key = "high_class"; break;
            case 1: colour = "<color=#ffde66>"; key = "middle_class"; break;
            case 2: colour = "<color=#ffc0cb>"; key = "low_class"; break;
            case 3: colour = "<color=#dec77b>"; key = "unique_item"; break;
            default: break;
        }
        if (colour) text = ReplaceAll(text, upgradeText, std::string(colour) + Dil::Get(key) + "</color>");
    }
    // classLine brings its own leading newline, so a template can place {CLASS} directly behind
    // the name without leaving a blank line when there is no class.
    text = ReplaceAll(text, "{CLASS}", classLine);

    // 6: requirements.
    std::string requirements = RequirementLine("required_str", row.ReqStr, str) +
                               RequirementLine("required_dex", row.ReqDex, dex) +
                               RequirementLine("required_int", row.ReqIntel, intel) +
                               RequirementLine("required_mp", row.ReqCha, mp);

    // 7: attack and defence.
    std::string mainBlock;
    // The row's base value decides whether the line appears; the number shown is the one computed
    // for this id and grade.
    if (row.Ac >= 1) mainBlock += PlainLine("defence_ability", GetItemDefense(id, arti));
    if (row.Damage > 0) mainBlock += PlainLine("attack_power", GetItemDamage(id, arti));

    // 8: bonuses.
    std::string bonus;
    auto stock = GetItemStockElementalDamageTypes(id);
    // Points into stock, which lives until the function returns; null tells IsHaveElementalDamage
    // that there is no stock list.
    const std::vector<int32_t>* stockList = stock ? &*stock : nullptr;
    static const char* elementKeys[] = {"flame_damage", "glacier_damage", "lightning_damage", "posion_damage"};
    // Codes 1 to 4 match elementKeys[0] to [3]. The amount does not depend on the code, so an item
    // with two elements shows the same number on both lines.
    for (int32_t code = 1; code <= 4; ++code)
        if (itemReal.IsHaveElementalDamage(code, stockList))
            bonus += PlainLine(elementKeys[code - 1], GetItemElementalDamage(id, arti));
    // Only zero is dropped here; a negative value still gets its line. The lambdas append to
    // bonus, so the order of the calls is the order on screen.
    auto percentIf = [&](const char* key, int32_t v) {
        if (v != 0) bonus += PercentLine(key, v);
    };
    percentIf("flame_resist", GetItemFireR(id, arti));
    percentIf("posion_resist", GetItemPosionR(id, arti));
    percentIf("lightning_resist", GetItemLightR(id, arti));
    percentIf("glacier_resist", GetItemGlacierR(id, arti));
    // Shows half of the stored value, with integer division: 9 appears as %4.
    auto halfIf = [&](const char* key, int32_t v) {
        if (v != 0) bonus += PercentLine(key, v / 2);
    };
    halfIf("axe_defense", GetItemAxeAc(id, arti));
    halfIf("bow_defense", GetItemBowAc(id, arti));
    halfIf("dagger_defense", GetItemDaggerAc(id, arti));
    halfIf("mace_defense", GetItemMaceAc(id, arti));
    halfIf("spear_defense", GetItemSpearAc(id, arti));
    halfIf("sword_defense", GetItemSwordAc(id, arti));
    if (int32_t v = GetItemMaxHP(id, arti); v != 0) bonus += PlainLine("max_health_bonus", v);
    if (int32_t v = GetItemMaxMP(id, arti); v != 0) bonus += PlainLine("max_mana_bonus", v);
    // An item with a "ka_" name shows just the stat selected by itemReal.bonus: 4 reads
    // bonusKeys[3], "int_bonus". A value outside 1 to 5 adds no stat line, and the range check
    // also protects the array access.
    if (itemReal.hash != 0 && Contains(itemReal.name(), "ka_")) {
        static const char* bonusKeys[] = {"str_bonus", "dex_bonus", "hp_bonus", "int_bonus", "mp_bonus"};
        if (itemReal.bonus >= 1 && itemReal.bonus <= 5)
            bonus += PlainLine(bonusKeys[itemReal.bonus - 1], GetItemBonusAmount(id, arti));
    } else {
        // The plain stats need a value above zero, unlike the resistances, where negative values
        // are shown too.
        if (int32_t v = GetItemSTR(id, arti); v > 0) bonus += PlainLine("str_bonus", v);
        if (int32_t v = GetItemHP(id, arti); v > 0) bonus += PlainLine("hp_bonus", v);
        if (int32_t v = GetItemMP(id, arti); v > 0) bonus += PlainLine("mp_bonus", v);
        if (int32_t v = GetItemDEX(id, arti); v > 0) bonus += PlainLine("dex_bonus", v);
        if (int32_t v = GetItemINT(id, arti); v > 0) bonus += PlainLine("int_bonus", v);
    }

    // 9: fill the areas.
    text = ReplaceAll(text, "{MAINABLTY}", mainBlock);
    // The colour and bold tags opened here are closed by the {REQAREA} replacement, so a template
    // needs both markers, with {BONUSAREA} first.
    text = ReplaceAll(text, "{BONUSAREA}", "<color=#00CC44><b>" + bonus);
    text = ReplaceAll(text, "{REQAREA}", "</b></color>" + requirements);
    text = ReplaceAll(text, "{ITEMDESC}", "");

    // 10-12: notes.
    if (itemReal.cantTradable != 0) text += "\n<color=#ff0000>" + Dil::Get("cannot_tradeable") + "</color>";
    // The level notes need a viewer's level and do not apply to names containing "taki".
    if (!Contains(itemData.name, "taki") && viewer) {
        auto note = [&](const char* key) { text += "\n<color=#ff0000>  " + Dil::Get(key) + "</color>"; };
        const int32_t level = viewer->level;
        // A unique item skips the ItemClass 0 check because of the else. The bounds are inclusive:
        // level 59 still gets the level 60 note, level 60 does not.
        if (itemData.isUnique && level <= 59) note("required_level_60_toequip");
        else if (itemData.ItemClass == 0 && level <= 54) note("required_level_55_toequip");
        if (itemData.ItemClass == 1 && level <= 24) note("required_level_25_toequip");
    }
    if (equipment && equipment->ItemType == "silah")
        text += "\n<color=#FFEBCD>  " + Dil::Get(equipment->ItemKind) + "</color>";

    // 13: squeeze empty lines.
    text = ReplaceAll(text, "\n\n\n", "\n");
    // Empty sections and lines that end in their own newline leave runs of newlines. The repeated
    // pass catches pairs that remain after the one before it.
    text = ReplaceAll(text, "\n\n", "\n");
    text = ReplaceAll(text, "\n\n", "\n");
    return text;
}

// Layout for "crackable_old_" items, reached from GetItemToolTip. The numbers come from the row of
// the base item, the name and opening text from itemData. It takes neither a viewer nor an Item,
// so there is no class line, level note or trade note.
std::string ItemManager::OldItemToolTip(const ItemIdenty& row, const ScriptableItem& itemData, int32_t arti,
                                        int32_t str, int32_t dex, int32_t intel, int32_t mp) {
    // The base item's id, so all amounts below are computed for that item and not for the old one.
    const std::string& id = row.Num;
    std::string start = itemData.toolTip;
    start = ReplaceAll(start, "{ITEMNAME}", Dil::Get(itemData.name));
    start = ReplaceAll(start, "(Upgrade Item)", Dil::Get("cursed_jew"));

    std::string requirements = RequirementLine("required_str", row.ReqStr, str) +
                               RequirementLine("required_dex", row.ReqDex, dex) +
                               RequirementLine("required_int", row.ReqIntel, intel) +
                               RequirementLine("required_mp", row.ReqCha, mp);
    std::string mainBlock;
    if (row.Ac >= 1) mainBlock += PlainLine("defense", GetItemDefense(id, arti));
    if (row.Damage > 0) mainBlock += PlainLine("attack_power", GetItemDamage(id, arti));

    std::string bonus;
    // Drops only zero, so negative stats are listed here, while GetItemToolTip lists stats above
    // zero only.
    auto plainIf = [&](const char* key, int32_t v) {
        if (v != 0) bonus += PlainLine(key, v);
    };
    auto percentIf = [&](const char* key, int32_t v) {
        if (v != 0) bonus += PercentLine(key, v);
    };
    auto halfIf = [&](const char* key, int32_t v) {
        if (v != 0) bonus += PercentLine(key, v / 2);
    };
    // Each element has its own getter here, so the four amounts can differ, unlike the shared
    // amount in the ordinary tooltip.
    plainIf("flame_damage", GetItemFlameDamage(id, arti));
    plainIf("glacier_damage", GetItemGlacierDamage(id, arti));
    plainIf("lightning_damage", GetItemLightDamage(id, arti));
    plainIf("posion_damage", GetItemPosionDamage(id, arti));
    percentIf("flame_resist", GetItemFireR(id, arti));
    percentIf("posion_resist", GetItemPosionR(id, arti));
    percentIf("lightning_resist", GetItemLightR(id, arti));
    percentIf("glacier_resist", GetItemGlacierR(id, arti));
    halfIf("axe_defense", GetItemAxeAc(id, arti));
    halfIf("bow_defense", GetItemBowAc(id, arti));
    halfIf("dagger_defense", GetItemDaggerAc(id, arti));
    halfIf("mace_defense", GetItemMaceAc(id, arti));
    halfIf("spear_defense", GetItemSpearAc(id, arti));
    halfIf("sword_defense", GetItemSwordAc(id, arti));
    plainIf("str_bonus", GetItemSTR(id, arti));
    plainIf("hp_bonus", GetItemHP(id, arti));
    plainIf("dex_bonus", GetItemDEX(id, arti));
    plainIf("int_bonus", GetItemINT(id, arti));
    plainIf("mp_bonus", GetItemMP(id, arti));
    plainIf("max_health_bonus", GetItemMaxHP(id, arti));
    plainIf("max_mana_bonus", GetItemMaxMP(id, arti));

    // The bonus tags open and close within this expression, so empty blocks still leave balanced
    // markup. The lone space before the name line keeps the newlines around it from joining into
    // one run.
    std::string text = start + "\n\n\n\n\n" + " \n<color=#dec77b>" + Dil::Get(itemData.name) + "</color>" + "\n" +
                       mainBlock + "\n<color=#00CC44><b>" + bonus + "\n</b></color>" + requirements + "\n<size=30>" +
                       row.strDesc + "</size>";
    // Removes triples entirely instead of leaving one newline: the five after start shrink to two,
    // and the next call turns that pair into one.
    text = ReplaceAll(text, "\n\n\n", "");
    text = ReplaceAll(text, "\n\n", "\n");
    return text;
}
