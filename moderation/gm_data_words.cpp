// GM words of the data tools and the debug helpers: content tables, coefficients, the area
// effect and the drop test.
#include <cmath>
#include <cstdlib>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "foundation/item.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "items/item_services.h"
#include "moderation/gm_commands.h"
#include "moderation/moderation_feature.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/random.h"
#include "platform/prefs/encrypted_prefs.h"
#include "server/db/database.h"
#include "world/monster_behaviour.h"

namespace {

using Ctx = GmContext;
constexpr CommandLine GM = CommandLine::GM;

// One simulated kill of the GM's target with every drop into the GM's bag. Unlike a corpse,
// the bag has a fixed number of slots: a drop that does not fit is left out.
void FarmOnce(Player& gm, MonsterBehaviour& m) {
    const ServerSettings& settings = ItemServices::Settings();
    auto give = [&](const ScriptableItem& def, int32_t arti, bool nonTradeable) {
        ItemSlot s = MonsterBehaviour::MakeDrop(def, arti, nonTradeable);
        if (gm.InventoryCanAdd(s.item, s.amount)) gm.InventoryAdd(s.item, s.amount);
    };
    const int32_t lv = m.level.Get(), gl = gm.level.Get();
    // The key has its own roll, open for monsters from 5 levels below the GM to 15 above: at GM
    // level 60 that is 55 to 75. It comes before the level gap check and is not scaled by
    // GlobalDrop.
    if (lv >= gl - 5 && lv <= gl + 15 && Random::Range(0, 1300) == 385) {
        const ScriptableItem& key = ScriptableItem::GetItem("gorev_CursedValleyKey");
        // The name is compared again so that a lookup which returned some other item gives
        // nothing.
        if (key.name == "gorev_CursedValleyKey") give(key, 0, false);
    }
    // More than 15 levels apart in either direction ends both the table drops and the custom
    // drops, unless the monster's loot is for everyone.
    if (!m.LootForEveryone && std::abs(gl - lv) > 15) return;
    auto row = settings.MonstersTable.find(m.MonsterID);
    const bool onlyCustom = row != settings.MonstersTable.end() && row->second.OnlyCustomDrops;
    // OnlyCustomDrops switches off the shared drop tables for this monster; the custom list below
    // is still rolled.
    if (!onlyCustom && m.dropChances)
        for (int32_t n : m.dropLevels) {
            // dropLevels holds indexes into types. A negative one is refused before the cast,
            // which would turn it into a huge index.
            if (n < 0 || static_cast<size_t>(n) >= m.dropChances->types.size()) continue;
            // Each row rolls for itself, so one kill can give several items or none. With
            // probability 0.1 and GlobalDrop 2, a roll below 0.2 gives the item.
            for (const ItemDropChance& r : m.dropChances->types[static_cast<size_t>(n)].dropChances)
                if (r.item && Random::value() < r.probability * settings.GlobalDrop) give(*r.item, r.arti, r.NonTradeable);
        }
    // An exception in the custom drops is logged and ends only this kill's list. Items already
    // given stay, and farmTest goes on with the next kill.
    try {
        auto custom = settings.CustomDrops.find(m.MonsterID);
        if (custom == settings.CustomDrops.end()) return;
        for (const CustomDropChance& r : custom->second) {
            // Absolute rows skip the roll and GlobalDrop altogether.
            if (!r.Absolute && Random::value() >= r.probability * settings.GlobalDrop) continue;
            const ScriptableItem& def = ScriptableItem::GetItem(r.item);
            if (def.name == r.item) give(def, r.arti, r.NonTradeable);
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("DROP VERIRKEN HATA: ") + e.what());
    }
}

// Packs the rewards into one text column as "name,count|" per item: a Sword and five Potions
// become "Sword,1|Potion,5|". Empty reward slots are left out, and a reward without a matching
// count is written as 1. The index runs over both lists, so they must keep the same order.
std::string RewardText(const ScriptableQuest& q) {
    std::string out;
    for (size_t i = 0; i < q.rewardItem.size(); ++i) {
        if (!q.rewardItem[i]) continue;
        int32_t count = i < q.rewardItemCounts.size() ? q.rewardItemCounts[i] : 1;
        out += q.rewardItem[i]->name + "," + std::to_string(count) + "|";
    }
    return out;
}

}  // namespace

void RegisterGmDataWords() {
    GmCommands::Add(GM, "areaEffectTest", [](Ctx& c) {
        // Both numbers are parsed before the first effect is sent, so a bad count shows nothing.
        // Zero or a negative count skips the loop.
        const int32_t effect = c.Int(1), count = c.Int(2);
        for (int32_t i = 0; i < count; ++i) {
            // A random angle over the full circle and a distance of up to 5 place the effect
            // around the GM. The distance is drawn evenly, so the effects lie denser near the
            // middle; the height stays the GM's own.
            const float a = Random::Range(0.0f, 6.2831853f), r = Random::Range(0.0f, 5.0f);
            Vector3 at = c.gm.position();
            at.x += std::cos(a) * r;
            at.z += std::sin(a) * r;
            c.gm.TargetShowAreaEffect(c.gm.connectionToClient(), effect, at);
        }
    });
    GmCommands::Add(GM, "farmTest", [](Ctx& c) {
        // The cast gives null both for no target and for a target that is no monster; either way
        // the command ends without a reply.
        auto* m = dynamic_cast<MonsterBehaviour*>(c.gm.target());
        if (!m) return;
        const int32_t kills = c.Int(1);
        for (int32_t i = 0; i < kills; ++i) FarmOnce(c.gm, *m);
    });
    GmCommands::Add(GM, "getCofi", [](Ctx& c) {
        // The table key joins the two words with an "X": "Warrior" and "Armor" look up
        // "WarriorXArmor". setCofi builds its key the same way, and the two must stay alike.
        const std::string key = c.Word(1) + "X" + c.Word(2);
        const auto& table = EntitySettings::Current().PlayerCoofients;
        auto it = table.find(key);
        if (it == table.end()) throw std::out_of_range("no coefficient " + key);
        c.Notice("Cooffient of " + c.Word(1) + " is: " + Numbers::FormatCommaFloat(it->second));
    });
    GmCommands::Add(GM, "setCofi", [](Ctx& c) {
        // Has(3) keeps a missing value from raising a fault; text that does not parse changes
        // nothing.
        const std::optional<float> v = Numbers::TryParseCommaFloat(c.Has(3) ? c.Word(3) : std::string());
        if (!v) return;
        // The database is written first, so if that call throws, the table in memory keeps its old
        // value.
        Database::SetCoefients(c.Word(1), c.Word(2), *v);
        EntitySettings::Current().PlayerCoofients[c.Word(1) + "X" + c.Word(2)] = *v;
    });
    GmCommands::Add(GM, "getIP", [](Ctx& c) {
        Player* p = Player::FindOnline(c.Word(1));
        if (!p) return;
        c.Notice("Player " + c.Word(1) + ", IP: " + EncryptedPrefs::GetString("IP-" + p->account));
    });
    GmCommands::Add(GM, "getQuests", [](Ctx& c) {
        for (const auto& [name, q] : ItemServices::Settings().QuestsTable) c.Reply(name);
    });
    GmCommands::Add(GM, "getSkills", [](Ctx& c) {
        for (const auto& [name, s] : ItemServices::Settings().SkillsTable)
            c.Reply(name + ": " + Numbers::FormatCommaFloat(s.CastTime) + "-" + Numbers::FormatCommaFloat(s.DamageTime));
    });
    GmCommands::Add(GM, "saveQuestsToDB", [](Ctx&) {
        // The reset has to come before the loop, which then writes the quests one by one from the
        // loaded dictionary.
        Database::ResetQuestsDB();
        for (const auto& [hash, q] : ScriptableQuest::dict())
            Database::SetQuestDB(q->name, q->requiredLevel, q->isCompletable ? 1 : 0, q->rewardGold, q->rewardExperience,
                                 RewardText(*q), q->rewardItemNonTradeable ? 1 : 0, q->killAmount, q->killTarget,
                                 q->gatherItem ? q->gatherItem->name : std::string(), q->gatherAmount);
    });
    GmCommands::Add(GM, "saveSkillsToDB", [](Ctx&) {
        Database::ResetSkillDB();
        // Only the baseValue of the levelled fields is passed on.
        for (const auto& [hash, s] : ScriptableSkill::dict())
            Database::SetSkillDB(s->name, s->manaCosts.baseValue, s->castTime.baseValue, s->damageTime.baseValue,
                                 s->cooldown.baseValue, s->castRange.baseValue, s->EkCarpan, s->requiredLevel.baseValue);
    });
}
