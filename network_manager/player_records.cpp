/*
 * Converts between the stored CharacterRecord and the live Player, in both directions. Apply
 * writes a record into a player and hands skills, buffs and quests to their own loaders;
 * FromPlayer builds a record from the live object, with BuffText and QuestText producing the
 * strings those loaders read. In both strings "|" ends a record and "/" separates its pieces, so
 * the writer and the reader of each must change together. A buff or quest record that cannot be
 * read is logged and skipped, so the rest of the character still loads.
 */
#include "network_manager/player_records.h"

#include <cmath>
#include <vector>

#include "entities/player.h"
#include "entities/scriptable_skill.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_quest.h"
#include "net/fast_sync.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"

namespace PlayerRecords {
namespace {

// Keeps empty pieces, so there is one more piece than separators: "a|b|" gives "a", "b" and "".
// Loaders must therefore expect an empty last piece.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// Length in UTF-16 units, not bytes, so a non-ASCII name is not measured as longer than it is by
// the limits below.
std::size_t Units(const std::string& s) { return Text::Utf16Length(s); }

// Null when the player has no such component; each caller checks for it.
OnlyOwnerSync* Owner(const Player& p) { return p.GetComponent<OnlyOwnerSync>(); }

// Drops the fraction towards zero: 12.9 gives 12 and -3.7 gives -3. Casting a float outside the
// int32 range is undefined, so such values give 0, and so does NaN, which fails both comparisons.
int32_t Truncate(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

// Without full, only the fields up to InventoryString are set. The full form expects a freshly
// made player: inventory and equipment are cleared first, but the skill tree, skills, buffs and
// quests are appended, so a second full call would double them.
void Apply(const CharacterRecord& c, Player& p, bool full) {
    p.CharacterID = c.CharacterID;
    p.sceneObject().SetName(c.name);
    p.account = c.account;
    p.className = c.className;
    p.level = c.level;
    p.setClassNumber();
    p.slot = c.slot;
    p.zone = c.zone;
    p.InventoryString = c.InventoryString;
    if (!full) return;

    OnlyOwnerSync* o = Owner(p);
    p.skillExperience = c.skillExperience;
    p.nationalPoint = c.nationalPoint;
    if (o) {
        o->_experience = c.experience;
        o->gold = c.gold;
        o->str = c.str;
        o->dex = c.dex;
        o->hp = c.hp;
        o->mp = c.mp;
        o->intt = c.intt;
    }
    p.GM = c.GM;
    p.kummandLeft = c.kummandLeft;
    p.transform().SetPosition(Vector3{static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)});
    // After level and stats, so that the maxima they are bounded by are right. Without its
    // content tables the computation fails; the template's maxima then stand.
    try {
        p.SetAbility();
    } catch (const std::exception& e) {
        Log::Warning("abilities of " + c.name + " not computed: " + e.what());
    }
    p.SetHealth(c.health);
    p.SetMana(c.mana);
    p.Muted = c.Muted;
    for (int32_t t : c.SkillTree) p.SkillTree.push_back(t);
    p.guildName = c.guildName;
    p.guildRank = c.guildRank;
    p.nationalPointMounthly = c.nationalPointMounthly;
    p.BankIndex = c.BankIndex;
    p.accountID = c.accountID;
    // An absent bank string becomes an empty one here, and FromPlayer then writes it back as
    // empty, not absent.
    p.BankString = c.BankString.value_or("");
    p.bankMoney = c.bankMoney;
    if (o) {
        o->inventory.Clear();
        for (const ItemSlot& s : c.inventory) o->inventory.Add(s);
    }
    p.equipment.Clear();
    for (const ItemSlot& s : c.equipment) p.equipment.Add(s);
    p.bank = c.bank;
    LoadSkills(p);
    LoadBuffs(p, c.buffs);
    LoadQuests(p, c.quests);
    // Once more with the equipment and buffs on: the weapon's damage and the items' bonuses count.
    try {
        p.SetAbility();
    } catch (const std::exception& e) {
        Log::Warning("abilities of " + c.name + " with its items not computed: " + e.what());
    }
    p.PremiumType = c.PremiumType;
    p.PremiumExpire = c.PremiumExpire;
    p.OnlineString = c.OnlineString;
}

// Reads the player without changing it. The position loses its fraction, so a loaded character can
// stand up to one unit per axis from where it was saved.
CharacterRecord FromPlayer(const Player& p) {
    CharacterRecord c;
    c.CharacterID = p.CharacterID;
    c.name = p.sceneObject().name();
    c.account = p.account;
    c.className = p.className;
    Vector3 pos = p.transform().position();
    c.x = Truncate(pos.x);
    c.y = Truncate(pos.y);
    c.z = Truncate(pos.z);
    c.level = p.level;
    c.health = p.health();
    c.mana = p.mana();
    c.experience = p.experience();
    c.skillExperience = p.skillExperience;
    c.nationalPoint = p.nationalPoint;
    c.slot = p.slot;
    c.zone = p.zone;
    // Without the component, gold, the stats and the inventory stay at the record's defaults.
    if (const OnlyOwnerSync* o = Owner(p)) {
        c.gold = o->gold;
        c.str = o->str;
        c.dex = o->dex;
        c.hp = o->hp;
        c.mp = o->mp;
        c.intt = o->intt;
        for (std::size_t i = 0; i < o->inventory.size(); ++i) c.inventory.push_back(o->inventory[i]);
    }
    for (std::size_t i = 0; i < p.equipment.size(); ++i) c.equipment.push_back(p.equipment[i]);
    c.GM = p.GM;
    c.kummandLeft = p.kummandLeft;
    c.InventoryString = p.InventoryString;
    c.buffs = BuffText(p);
    c.quests = QuestText(p);
    // Bounded by both sizes: entries the player lacks keep the record's default, and extra ones
    // are not stored.
    for (std::size_t i = 0; i < c.SkillTree.size() && i < p.SkillTree.size(); ++i) c.SkillTree[i] = p.SkillTree[i];
    c.guildName = p.guildName.Get();
    c.guildRank = p.guildRank;
    c.nationalPointMounthly = p.nationalPointMounthly;
    c.BankIndex = p.BankIndex;
    c.accountID = p.accountID;
    c.bank = p.bank;
    c.BankString = p.BankString;
    c.bankMoney = p.bankMoney;
    c.OnlineString = p.OnlineString;
    // These two flags travel only from player to record; Apply does not restore them.
    c.dontSaveMe = p.dontSaveMe;
    c.isInGloryArena = p.isInGloryArena;
    return c;
}

// Skills come from the player's templates, not from the record. Both lists grow together, so one
// index serves both; a null template is left out of both, which shifts later skills below their
// template index.
void LoadSkills(Player& p) {
    for (const ScriptableSkill* t : p.skillTemplates) {
        if (!t) continue;
        p.skills.push_back(Skill(*t));
        p.skillsUsing.push_back(false);
    }
}

// Reads "name/seconds left|" records. Level and the last constructor argument are not in the text,
// so each buff returns with 1 and "".
void LoadBuffs(Player& p, const std::string& text) {
    if (Units(text) < 4) return;
    for (const std::string& part : Split(text, '|')) {
        if (Units(part) <= 3) continue;
        try {
            std::vector<std::string> pieces = Split(part, '/');
            if (pieces.size() < 2) throw std::invalid_argument("no \"/\"");
            const auto& dict = ScriptableSkill::dict();
            auto it = dict.find(Extensions::GetStableHashCode(pieces[0]));
            // A name that is no longer a skill is dropped silently; a skill of another kind is
            // logged below.
            if (it == dict.end()) continue;
            const auto* buffSkill = dynamic_cast<const BuffSkill*>(it->second);
            if (!buffSkill) throw std::invalid_argument(pieces[0] + " is not a buff skill");
            Buff b(*buffSkill, 1, "");
            // The text holds time left, since the clock differs between runs: a buff ending at 130
            // and saved at 100 stores 30, and loaded at time 10 it ends at 40.
            b.buffTimeEnd = Numbers::ParseCommaFloat(pieces[1]) + Time::time();
            p.buffs.Add(b);
        } catch (const std::exception& e) {
            Log::Warning("buff record \"" + part + "\" of " + p.sceneObject().name() + " skipped: " + e.what());
        }
    }
}

std::string BuffText(const Player& p) {
    std::string out;
    for (std::size_t i = 0; i < p.buffs.size(); ++i) {
        const Buff& b = p.buffs[i];
        float left = b.buffTimeEnd - Time::time();
        // A buff already past its end is written with 0, never a negative time.
        if (left < 0) left = 0;
        std::string name;
        try {
            name = b.name();
        } catch (const std::exception&) {
            continue;  // its definition is gone: it would not load again
        }
        out += name + "/" + Numbers::FormatCommaFloat(left) + "|";
    }
    return out;
}

void LoadQuests(Player& p, const std::string& text) {
    // Not "shorter than 4": one completed quest alone ("11|") is 3 units and must load too.
    if (text.empty()) return;
    OnlyOwnerSync* o = Owner(p);
    if (!o) return;
    for (const std::string& part : Split(text, '|')) {
        std::size_t n = Units(part);
        try {
            // Two forms share the text. "Wolves/3/0" is a quest by name with 3 kills, not
            // completed; a short piece such as "11" is the id of a completed quest. The empty
            // piece after the last "|" matches neither.
            if (n >= 4) {
                std::vector<std::string> pieces = Split(part, '/');
                if (pieces.size() < 3) throw std::invalid_argument("fewer than three pieces");
                int32_t killed = Numbers::ParseInt(pieces[1]);
                bool completed = Numbers::ParseInt(pieces[2]) != 0;
                const auto& dict = ScriptableQuest::dict();
                auto it = dict.find(Extensions::GetStableHashCode(pieces[0]));
                if (it == dict.end()) continue;
                Quest q(*it->second);
                q.killed = killed;
                q.completed = completed;
                o->quests.Add(q);
            } else if (n >= 2) {
                const auto& byId = ScriptableQuest::dictById();
                auto it = byId.find(part);
                if (it == byId.end()) continue;
                Quest q(*it->second);
                q.completed = true;
                o->quests.Add(q);
            }
        } catch (const std::exception& e) {
            Log::Warning("quest record \"" + part + "\" of " + p.sceneObject().name() + " skipped: " + e.what());
        }
    }
}

// A completed quest is written as its id alone, so its kill count is not kept; an open one as
// name, kills and 0.
std::string QuestText(const Player& p) {
    std::string out;
    const OnlyOwnerSync* o = Owner(p);
    if (!o) return out;
    for (std::size_t i = 0; i < o->quests.size(); ++i) {
        const Quest& q = o->quests[i];
        // The text of a quest is built before it is appended, so a throw leaves no half record and
        // no stray "|" in the output.
        try {
            if (q.completed)
                out += q.data().questId;
            else
                out += q.name() + "/" + std::to_string(q.killed) + "/0";
            out += "|";
        } catch (const std::exception&) {
            // a quest whose definition is gone cannot be written
        }
    }
    return out;
}

}  // namespace PlayerRecords
