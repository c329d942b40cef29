/*
 * Gives access to global, event and channel settings and to the coefficients between two
 * characters. Global and event settings are rows found by name, whereas a channel has one column
 * per setting, so its column name must be put into the statement text. The setters here update
 * rows and do not create them.
 */
#include "server/db/db_detail.h"

using namespace dbdetail;

namespace {
// Column names of CHANNEL_SETTINGS: the statement text takes its column from this list only.
const char* ChannelColumn(const std::string& setting) {
    // SQL parameters can stand for values but not for column names, so a new channel setting must
    // be listed here before it can be read or written. The match is exact, including upper and
    // lower case.
    static const char* columns[] = {"isChannelOpen", "RefreshCoefficents", "IsKummandWorking", "CanDropWhileKummand",
                                    "CanDropAnyTime", "MacroDetector", "LookupActivation"};
    for (const char* c : columns)
        if (setting == c) return c;
    throw std::invalid_argument("not a channel setting: " + setting);
}
}  // namespace

float Database::GetGlobalSettings(const std::string& setting) {
    return ParseCommaFloat(
        Single("SELECT value FROM GLOBAL_SETTINGS WHERE setting=@setting", {{"@setting", setting}}).AsText());
}

// Returns the same column as GetGlobalSettings but as unparsed text, so it also suits values that
// are not numbers.
std::optional<std::string> Database::GetGlobalSettingsString(const std::string& setting) {
    return OptionalText(ExecuteScalar("SELECT value FROM GLOBAL_SETTINGS WHERE setting=@setting", {{"@setting", setting}}));
}

std::optional<std::string> Database::GetEventSettingsString(const std::string& setting) {
    return OptionalText(ExecuteScalar("SELECT value FROM EVENT_SETTING WHERE setting=@setting", {{"@setting", setting}}));
}

std::int32_t Database::GetChannelSetting(std::int32_t channel, const std::string& setting) {
    std::string sql = std::string("SELECT ") + ChannelColumn(setting) + " FROM CHANNEL_SETTINGS WHERE channel=@channel";
    return Single(sql, {{"@channel", channel}}).AsInt32();
}

bool Database::ChannelSettingsExist(std::int32_t channel) {
    // A count without grouping gives one row even when nothing matches, so the result can be
    // dereferenced directly.
    return ExecuteScalar("SELECT count(*) FROM CHANNEL_SETTINGS WHERE channel=@channel", {{"@channel", channel}})
               ->AsInt64() > 0;
}

// A channel without a row stays without one; ChannelSettingsExist tells the two cases apart.
void Database::SetChannelSetting(std::int32_t channel, const std::string& setting, std::int32_t value) {
    std::string sql = std::string("UPDATE CHANNEL_SETTINGS set ") + ChannelColumn(setting) + "=@value WHERE channel=@channel";
    ExecuteNonQuery(sql, {{"@value", value}, {"@channel", channel}});
}

// The pair is ordered: the value for A and B is a different row from the one for B and A.
float Database::GetCoefients(const std::string& character1, const std::string& character2) {
    return ParseCommaFloat(Single("SELECT value FROM CHARACTER_COOFIENTS WHERE character1=@character1 and character2=@character2",
                                  {{"@character1", character1}, {"@character2", character2}})
                               .AsText());
}

// The number is stored as comma text because GetCoefients reads it with ParseCommaFloat.
void Database::SetCoefients(const std::string& character1, const std::string& character2, float coefient) {
    ExecuteNonQuery("UPDATE CHARACTER_COOFIENTS SET value = @value WHERE character1=@character1 and character2=@character2",
                    {{"@value", FormatCommaFloat(coefient)}, {"@character1", character1}, {"@character2", character2}});
}
