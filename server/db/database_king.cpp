/*
 * Reads and changes the kings' treasuries, rules, messages and election data. KING_SETTINGS keeps
 * both nations side by side in king1 and king2 columns, so the nation picks a column there,
 * whereas in the rule, candidate and vote tables it is a column of its own. Balances are changed
 * by arithmetic inside the UPDATE, so additions from several servers add up instead of overwriting
 * each other. In an election, the check for an earlier vote belongs before the vote is stored.
 */
#include "server/db/db_detail.h"

using namespace dbdetail;

// Nation 1 is the Elf side; every other number the Ork side. Column names come from these
// fixed texts only; amounts are bound.

namespace {
std::optional<sql::Value> OnlyRowValue(const char* sql) {
    auto rows = Database::ExecuteReader(sql);
    // The settings are expected in exactly one row. With none or several there is no clear answer,
    // and the callers turn the empty result into 0 or no name.
    if (rows.size() != 1) return std::nullopt;
    return rows[0].at(0);
}
}  // namespace

std::int64_t Database::KINGNationCase(std::int32_t nation) {
    auto v = OnlyRowValue(nation == 1 ? "SELECT king1NationCase FROM KING_SETTINGS" : "SELECT king2NationCase FROM KING_SETTINGS");
    return v ? WholeNumber(*v) : 0;
}

std::int64_t Database::KINGSelfCase(std::int32_t nation) {
    auto v = OnlyRowValue(nation == 1 ? "SELECT king1SelfCase FROM KING_SETTINGS" : "SELECT king2SelfCase FROM KING_SETTINGS");
    return v ? WholeNumber(*v) : 0;
}

// A NULL column means there is no king, the same result as a missing row.
std::optional<std::string> Database::KING(std::int32_t nation) {
    auto v = OnlyRowValue(nation == 1 ? "SELECT king1 FROM KING_SETTINGS" : "SELECT king2 FROM KING_SETTINGS");
    if (!v || v->IsNull()) return std::nullopt;
    return v->AsText();
}

// Unlike KING, this takes the first row when the table holds several, so the two can differ only
// in that case.
std::optional<std::string> Database::GetKingName(std::int32_t nation) {
    auto rows = ExecuteReader(nation == 1 ? "SELECT king1 FROM KING_SETTINGS" : "SELECT king2 FROM KING_SETTINGS");
    if (rows.empty() || rows[0].at(0).IsNull()) return std::nullopt;
    return rows[0].at(0).AsText();
}

// Both arguments are amounts to add, not new balances: a treasury of 500 and a NationCase of 20
// give 520.
void Database::UpdateKingInfos(std::int64_t NationCase, std::int64_t KingCase, std::int32_t nation) {
    ExecuteNonQuery(nation == 1 ? "UPDATE KING_SETTINGS SET king1NationCase=king1NationCase + @nationCase, "
                                  "king1SelfCase = king1SelfCase + @kingCase"
                                : "UPDATE KING_SETTINGS SET king2NationCase=king2NationCase + @nationCase, "
                                  "king2SelfCase = king2SelfCase + @kingCase",
                    {{"@nationCase", NationCase}, {"@kingCase", KingCase}});
}

bool Database::UpdateNationWithdraw(std::int32_t nation, std::int64_t miktar) {
    // One statement that pays only from a treasury that covers the amount: map servers that
    // spend at once can never take it below 0.
    return Connection().ExecuteNonQuery(
               nation == 1 ? "UPDATE KING_SETTINGS SET king1NationCase = king1NationCase - @miktar "
                             "WHERE king1NationCase >= @miktar"
                           : "UPDATE KING_SETTINGS SET king2NationCase = king2NationCase - @miktar "
                             "WHERE king2NationCase >= @miktar",
               {{"@miktar", miktar}}) > 0;
}

// The old balance is not returned, so a caller that needs the amount has to read KINGSelfCase
// before this call.
void Database::UpdateKingWithdrawAll(std::int32_t nation) {
    ExecuteNonQuery(nation == 1 ? "UPDATE KING_SETTINGS SET king1SelfCase =0" : "UPDATE KING_SETTINGS SET king2SelfCase =0");
}

// Rules come back without names, so a caller knows them by their position in id order. A row added
// between others shifts those after it.
std::vector<float> Database::GetKingRules() {
    std::vector<float> out;
    for (const sql::Row& r : ExecuteReader("SELECT value FROM KING_RULES order by id asc"))
        out.push_back(ParseCommaFloat(r.at(0).ToText()));
    return out;
}

std::map<std::string, std::string> Database::GetKingRulesString() {
    std::map<std::string, std::string> out;
    for (const sql::Row& r : ExecuteReader("SELECT setting, nation, valueString FROM KING_RULES order by id asc")) {
        // The key joins setting and nation with a comma, as in "X,1", since the same setting may
        // exist once for each nation.
        std::string key = r.at(0).AsText() + "," + std::to_string(r.at(1).AsInt32());
        if (!out.emplace(key, r.at(2).AsText()).second) throw std::runtime_error("KING_RULES repeats " + key);
    }
    return out;
}

// Writes the number that GetKingRules reads and the text that GetKingRulesString reads in one go.
// A pair of setting and nation without a row is not added.
void Database::SetKingRule(const std::string& setting, std::int32_t nation, std::int32_t value, const std::string& valueString) {
    ExecuteNonQuery("UPDATE KING_RULES SET value = @value, valueString = @valueString  WHERE setting = @setting and nation = @nation",
                    {{"@value", value}, {"@valueString", valueString}, {"@setting", setting}, {"@nation", nation}});
}

// Newest first, at most eight: with ids 1 to 10 the result runs from 10 down to 3.
std::vector<std::string> Database::GetKingMessages(const std::string& king) {
    std::vector<std::string> out;
    for (const sql::Row& r :
         ExecuteReader("SELECT message FROM KING_MESSAGES WHERE king = @king order by id desc LIMIT 8", {{"@king", king}}))
        out.push_back(r.at(0).AsText());
    return out;
}

void Database::InsertKingMessage(const std::string& king, const std::string& message) {
    ExecuteNonQuery("INSERT INTO KING_MESSAGES (king,message) VALUES (@king,@message)", {{"@king", king}, {"@message", message}});
}

std::optional<std::string> Database::KingCandidates(std::int32_t nation) {
    auto rows = ExecuteReader("SELECT name FROM KING_CANDIDATE where nation = @nation", {{"@nation", nation}});
    if (rows.empty()) return std::nullopt;
    std::string text;
    // Each name is followed by a comma, the last one too: A and B give "A,B,". Splitting the text
    // leaves an empty piece at the end.
    for (const sql::Row& r : rows) text += r.at(0).AsText() + ",";
    return text;
}

bool Database::isPlayerVotedKing(const std::string& account) {
    return !ExecuteReader("SELECT id FROM KING_ELECTION where voter=@account", {{"@account", account}}).empty();
}

// The voter must be the same account text that isPlayerVotedKing is asked about, or the earlier
// vote will not be found.
void Database::VoteForAKing(const std::string& candidate, const std::string& voter, std::int32_t nation) {
    ExecuteNonQuery("INSERT INTO KING_ELECTION (voter, candidate, nation) VALUES (@voter, @candidate, @nation)",
                    {{"@voter", voter}, {"@candidate", candidate}, {"@nation", nation}});
}
