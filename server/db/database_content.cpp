/*
 * Loads the game's content tables (level experience, skills, quests, custom drops and monster
 * flags) and rewrites some of them. Each reader runs one SELECT and picks columns by position, so
 * a changed column list must be matched in the r.at() indexes. Repeated names are treated
 * differently: the skill and monster loads throw, while the quest load keeps the later row and
 * carries on past rows it cannot convert. Skills and quests can be emptied and inserted again row
 * by row, in a text form that the matching reader parses.
 */
#include "platform/engine/log.h"
#include "server/db/db_detail.h"

using namespace dbdetail;

namespace {
// Decimals of the skill table are written with "." or ",".
float TextDecimal(const sql::Value& v) { return Numbers::ParseDecimalText(v.AsText()); }
}  // namespace

// The place in the result follows id, not levelid: the row with the lowest id lands at index 0.
// The ids must therefore rise with the level.
std::vector<std::int64_t> Database::ExpsForLevel() {
    std::vector<std::int64_t> out;
    for (const sql::Row& r : ExecuteReader("SELECT exp FROM EXP_FOR_LEVEL order by id ASC")) out.push_back(WholeNumber(r.at(0)));
    return out;
}

// The statement sets no id, although ExpsForLevel sorts by it, so the order of the inserts matters
// as well as the level number.
void Database::InsertExpForLevel(std::int32_t index, std::int64_t exp) {
    ExecuteNonQuery("INSERT INTO EXP_FOR_LEVEL (levelid, exp) VALUES (@level, @exp)", {{"@level", index}, {"@exp", exp}});
}

std::map<std::string, SkillProperty> Database::GetSkillsDB() {
    std::map<std::string, SkillProperty> out;
    for (const sql::Row& r : ExecuteReader("SELECT skill, ManaCost, CastTime, DamageTime, Cooldown, CastRange, EkCarpan, "
                                           "RequiredLevel, EverySecondDamageCoef FROM SKILL_TABLE")) {
        SkillProperty p;
        p.ManaCost = r.at(1).AsInt32();
        // The decimal columns hold text that SetSkillDB wrote with FormatCommaFloat. TextDecimal
        // lets both 1,5 and 1.5 load.
        p.CastTime = TextDecimal(r.at(2));
        p.DamageTime = TextDecimal(r.at(3));
        p.Cooldown = TextDecimal(r.at(4));
        p.CastRange = TextDecimal(r.at(5));
        p.EkCarpan = TextDecimal(r.at(6));
        p.RequiredLevel = r.at(7).AsInt32();
        p.EverySecondDamageCoef = TextDecimal(r.at(8));
        std::string name = r.at(0).ToText();
        // emplace leaves an existing entry alone and reports false, so a repeated skill ends the
        // whole load instead of one row silently winning.
        if (!out.emplace(name, p).second) throw std::runtime_error("SKILL_TABLE repeats " + name);
    }
    return out;
}

void Database::ResetSkillDB() { ExecuteNonQuery("DELETE FROM SKILL_TABLE"); }

// Adds a row and does not update an existing one, so empty the table with ResetSkillDB before
// writing a full set again. EverySecondDamageCoef is no parameter: it is stored as '0' and loads
// as 0.
bool Database::SetSkillDB(const std::string& skillName, std::int32_t ManaCost, float CastTime, float DamageTime,
                          float Cooldown, float CastRange, float EkCarpan, std::int32_t RequiredLevel) {
    ExecuteNonQuery("INSERT INTO SKILL_TABLE (skill, ManaCost, CastTime, DamageTime, Cooldown, CastRange, EkCarpan, "
                    "RequiredLevel, EverySecondDamageCoef) VALUES (@skill, @ManaCost, @CastTime, @DamageTime, @Cooldown, "
                    "@CastRange, @EkCarpan, @RequiredLevel, '0')",
                    {{"@skill", skillName}, {"@ManaCost", ManaCost}, {"@CastTime", FormatCommaFloat(CastTime)},
                     {"@DamageTime", FormatCommaFloat(DamageTime)}, {"@Cooldown", FormatCommaFloat(Cooldown)},
                     {"@CastRange", FormatCommaFloat(CastRange)}, {"@EkCarpan", FormatCommaFloat(EkCarpan)},
                     {"@RequiredLevel", RequiredLevel}});
    return true;
}

// Each row has its own try block, so a bad column costs one quest and the rest still load.
// Inactive quests are returned too, with isActive false.
std::map<std::string, QuestProperty> Database::GetQuests() {
    std::map<std::string, QuestProperty> out;
    auto rows = ExecuteReader("SELECT questName, questLevel, completable, rewardGold, rewardExp, rewardItems, nonTradable,"
                              "killMonster, killAmount,gatherItem,gatherAmount, isActive FROM QUEST_TABLE");
    for (const sql::Row& r : rows) {
        // Declared outside the try so that the handler can name the quest; it is still empty if
        // reading the name itself failed.
        std::string name;
        try {
            name = r.at(0).ToText();
            QuestProperty q;
            q.requiredLevel = r.at(1).AsInt32();
            q.Completable = r.at(2).AsInt32() == 1;
            // Points become commas before WholeNumber sees the text, so "1.500" is passed on as
            // "1,500".
            auto whole = [](const sql::Value& v) {
                std::string t = v.ToText();
                for (char& c : t)
                    if (c == '.') c = ',';
                return WholeNumber(sql::Value(t));
            };
            q.rewardGold = whole(r.at(3));
            q.rewardExperience = whole(r.at(4));
            q.rewardItemNonTradeable = r.at(6).AsInt32() == 1;
            q.KillMonster = r.at(7).AsText();
            q.killAmount = r.at(8).AsInt32();
            q.gatherItem = r.at(9).AsText();
            q.gatherAmount = r.at(10).AsInt32();
            q.isActive = r.at(11).AsInt32() == 1;
            // The list is written as item,count pieces split by bars: "Sword,1|Potion,20" gives
            // the items Sword and Potion with the counts 1 and 20 at the same indexes.
            std::string items = r.at(5).AsText();
            size_t start = 0;
            // The test allows start to equal the size, which happens after a closing bar:
            // "Sword,1|" has size 8 and start becomes 8. The last piece is then empty, has no
            // comma and is skipped.
            while (!items.empty() && start <= items.size()) {
                size_t bar = items.find('|', start);
                std::string piece = items.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                size_t comma = piece.find(',');
                if (comma != std::string::npos) {
                    // Text after a second comma is left out of the count: "Potion,20,7" still
                    // gives 20.
                    size_t comma2 = piece.find(',', comma + 1);
                    std::string count = piece.substr(comma + 1, comma2 == std::string::npos ? std::string::npos : comma2 - comma - 1);
                    std::int64_t n = WholeNumber(sql::Value(count));
                    // The range is checked while the count is still 64 bits wide, because the cast
                    // below would change a value such as 3000000000. The throw drops the whole
                    // quest, not just this item.
                    if (n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("item count out of range: " + count);
                    q.rewardItems.push_back(piece.substr(0, comma));
                    q.rewardItemCounts.push_back(static_cast<std::int32_t>(n));
                }
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            // Stored only after the whole row has parsed, so a failed quest leaves no half-filled
            // entry.
            out[name] = std::move(q);
        } catch (const std::exception& e) {
            Log::Error(name + " : " + e.what());
        }
    }
    return out;
}

void Database::ResetQuestsDB() { ExecuteNonQuery("DELETE FROM QUEST_TABLE"); }

// New quests are stored as active. Gold and experience go in as plain digits, the text form
// GetQuests reads. The value of canTradeable lands in nonTradable, where GetQuests takes 1 as
// rewardItemNonTradeable.
bool Database::SetQuestDB(const std::string& questName, std::int64_t questLevel, std::int64_t completable,
                          std::int64_t rewardGold, std::int64_t rewardExp, const std::string& rewardItems,
                          std::int64_t canTradeable, std::int64_t killAmount, const std::string& killMonster,
                          const std::string& gatherItem, std::int64_t gatherAmount) {
    ExecuteNonQuery("INSERT INTO QUEST_TABLE (questName, questLevel, completable, rewardGold, rewardExp, rewardItems, "
                    "nonTradable, killMonster, killAmount, gatherItem, gatherAmount, isActive) VALUES (@questName, "
                    "@questLevel, @completable, @rewardGold, @rewardExp, @rewardItems, @nonTradable, @killMonster, "
                    "@killAmount, @gatherItem, @gatherAmount, 1)",
                    {{"@questName", questName}, {"@questLevel", questLevel}, {"@completable", completable},
                     {"@rewardGold", std::to_string(rewardGold)}, {"@rewardExp", std::to_string(rewardExp)},
                     {"@rewardItems", rewardItems}, {"@nonTradable", canTradeable}, {"@killMonster", killMonster},
                     {"@killAmount", killAmount}, {"@gatherItem", gatherItem}, {"@gatherAmount", gatherAmount}});
    return true;
}

// The grouping gives one entry per monster, however many drops it has; each name can then be
// passed to GetCustomDrops.
std::vector<std::string> Database::GetCustomDropMonsters() {
    std::vector<std::string> out;
    for (const sql::Row& r : ExecuteReader("SELECT monster FROM CUSTOM_DROPS GROUP BY monster")) out.push_back(r.at(0).AsText());
    return out;
}

std::vector<CustomDropChance> Database::GetCustomDrops(const std::string& monster) {
    std::vector<CustomDropChance> out;
    for (const sql::Row& r : ExecuteReader("SELECT item,probability,arti,nonTradable,absolute FROM CUSTOM_DROPS "
                                           "WHERE monster=@monster order by id",
                                           {{"@monster", monster}})) {
        CustomDropChance d;
        d.item = r.at(0).AsText();
        // The column counts thousandths: 250 becomes 0.25 and 1000 becomes 1.
        d.probability = static_cast<float>(r.at(1).AsInt32()) / 1000.0f;
        d.arti = r.at(2).AsInt32();
        d.NonTradeable = r.at(3).AsInt32() == 1;
        d.Absolute = r.at(4).AsInt32() == 1;
        out.push_back(std::move(d));
    }
    return out;
}

// Any value but 0 sets a flag here, unlike the quest and drop flags, which are true only for
// exactly 1.
std::map<std::string, MonsterDB> Database::GetMonstersTable() {
    std::map<std::string, MonsterDB> out;
    for (const sql::Row& r : ExecuteReader("SELECT monsterID, OnlyCustomDrops, IsNotAggresive FROM MONSTER_TABLE")) {
        std::string id = r.at(0).ToText();
        if (!out.emplace(id, MonsterDB{r.at(1).AsInt32() != 0, r.at(2).AsInt32() != 0}).second)
            throw std::runtime_error("MONSTER_TABLE repeats " + id);
    }
    return out;
}
