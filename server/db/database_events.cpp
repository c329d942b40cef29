/*
 * Keeps the stored state of game events: their switches, trigger times, entry tickets and gifts,
 * along with daily dungeon marks and a few lookups by character or NPC id. A ticket is written by
 * SetEventEntering, read back by player or by event, and removed by its id or together with the
 * whole event. The ticket readers for one player return flat lists, so their callers depend on a
 * fixed number of values per row. Dungeon marks stay until a reset empties their table, while clan
 * updates are pruned by age.
 */
#include <chrono>
#include <ctime>

#include "server/db/db_detail.h"

using namespace dbdetail;

std::int32_t Database::GetEventIsActive(const std::string& eventName) {
    return Single("SELECT isActive FROM EVENT_STATUS WHERE event=@eventName", {{"@eventName", eventName}}).AsInt32();
}

// Changes existing rows only: a name that EVENT_STATUS does not hold is not added.
void Database::SetEventActive(const std::string& EventName, std::int32_t status) {
    ExecuteNonQuery("UPDATE EVENT_STATUS SET isActive=@status WHERE event=@eventName",
                    {{"@status", status}, {"@eventName", EventName}});
}

// Each entry joins the two columns with a slash, so event "A" with eventName "B" comes back as
// "A/B". A status other than 1 keeps an event out of the list.
std::vector<std::string> Database::GetActiveEventList() {
    std::vector<std::string> out;
    for (const sql::Row& r : ExecuteReader("SELECT event,eventName FROM EVENT_STATUS WHERE isActive = 1"))
        out.push_back(r.at(0).AsText() + "/" + r.at(1).AsText());
    return out;
}

// Notices share EVENT_SETTING with other settings and are told apart by their prefix: code "X"
// looks up the setting "NOTICE_X".
std::optional<std::string> Database::GetEventInfo(const std::string& eventCode) {
    return OptionalText(
        ExecuteScalar("SELECT value FROM EVENT_SETTING WHERE setting=@eventCode", {{"@eventCode", "NOTICE_" + eventCode}}));
}

// Both the map and the channel must match. The braces fill GameEvent by position, so the SELECT
// list and the order of its fields have to change together.
std::vector<GameEvent> Database::GetEventTriggers(std::int32_t channel, const std::string& map) {
    std::vector<GameEvent> out;
    for (const sql::Row& r :
         ExecuteReader("SELECT event,triggerHour,triggerMinute,triggerSecond,triggerDay FROM EVENT_TRIGGERS "
                       "WHERE map=@map and channel=@channel order by id",
                       {{"@map", map}, {"@channel", channel}}))
        out.push_back({r.at(0).AsText(), r.at(1).AsInt32(), r.at(2).AsInt32(), r.at(3).AsInt32(), r.at(4).AsInt32()});
    return out;
}

bool Database::SetEventEntering(const std::string& player, const std::string& eventName, std::int32_t extraData1,
                                const std::string& extraData2) {
    // time: seconds of the day the ticket was written (no reader uses it).
    std::time_t now = std::time(nullptr);
    // The remainder drops whole days since the epoch: 90000 gives 3600, one hour after midnight
    // UTC. It stays below 86400, so the cast cannot overflow.
    std::int32_t time = static_cast<std::int32_t>(now % 86400);
    ExecuteNonQuery("INSERT INTO EVENT_ENTERING (player, event, time, extraData1, extraData2) "
                    "VALUES (@player, @event, @time, @extraData1, @extraData2)",
                    {{"@player", player}, {"@event", eventName}, {"@time", time}, {"@extraData1", extraData1},
                     {"@extraData2", extraData2}});
    return true;
}

// Tickets are laid end to end, four values each: time, extraData1, extraData2, id. Ticket i starts
// at index i * 4, so the id that DeleteEventEntering takes is at i * 4 + 3. No tickets give an
// empty list.
std::vector<sql::Value> Database::GetEventEntering(const std::string& playerName, const std::string& EventName) {
    const sql::Rows rows = ExecuteReader("SELECT time,extraData1,extraData2,id FROM EVENT_ENTERING "
                                         "WHERE player=@user and event =@event order by id",
                                         {{"@user", playerName}, {"@event", EventName}});
    std::vector<sql::Value> out;
    out.reserve(rows.size() * 4);
    for (const sql::Row& r : rows) {
        out.emplace_back(r.at(0).AsInt32());
        out.emplace_back(r.at(1).AsInt32());
        out.emplace_back(r.at(2).AsText());
        out.emplace_back(r.at(3).AsInt32());
    }
    return out;
}

// The event name is added as a fifth value because the tickets may belong to different events.
// Ticket i starts at i * 5, with its id at i * 5 + 3 and its event at i * 5 + 4; a step of 4 would
// misread all but the first.
std::vector<sql::Value> Database::GetEventEnteringOnlyPlayer(const std::string& playerName) {
    const sql::Rows rows = ExecuteReader(
        "SELECT time,extraData1,extraData2,id,event FROM EVENT_ENTERING WHERE player=@user order by id",
        {{"@user", playerName}});
    std::vector<sql::Value> out;
    out.reserve(rows.size() * 5);
    for (const sql::Row& r : rows) {
        out.emplace_back(r.at(0).AsInt32());
        out.emplace_back(r.at(1).AsInt32());
        out.emplace_back(r.at(2).AsText());
        out.emplace_back(r.at(3).AsInt32());
        out.emplace_back(r.at(4).AsText());
    }
    return out;
}

std::map<std::int32_t, std::vector<std::string>> Database::GetPlayersEventEntering(const std::string& EventName) {
    // Both nations get a list up front, so a caller finds the keys 1 and 2 even when nobody has
    // entered.
    std::map<std::int32_t, std::vector<std::string>> out{{1, {}}, {2, {}}};
    for (const sql::Row& r : ExecuteReader(
             "SELECT extraData1, player FROM EVENT_ENTERING WHERE event=@event order by id", {{"@event", EventName}})) {
        std::int32_t nation = r.at(0).AsInt32();
        // For events read this way extraData1 must be the nation. One ticket with another number
        // fails the whole call, so SetEventEntering has to be given 1 or 2 for them.
        if (nation != 1 && nation != 2)
            throw std::runtime_error("EVENT_ENTERING row of " + EventName + " has extraData1 " + std::to_string(nation));
        out[nation].push_back(r.at(1).AsText());
    }
    return out;
}

void Database::DeleteEventEntering(std::int32_t id) {
    ExecuteNonQuery("DELETE FROM EVENT_ENTERING WHERE id = @id", {{"@id", id}});
}

// Despite its name, the @id parameter carries the event name here, and all tickets of that event
// go at once.
void Database::ResetEventEntering(const std::string& event) {
    ExecuteNonQuery("DELETE FROM EVENT_ENTERING WHERE event = @id", {{"@id", event}});
}

std::vector<EventGift> Database::GetEventGifts(const std::string& eventName) {
    std::vector<EventGift> out;
    for (const sql::Row& r : ExecuteReader(
             "SELECT gift,amount,rank,onlyWinners FROM EVENT_GIFTS WHERE event=@event order by id", {{"@event", eventName}})) {
        EventGift g;
        g.gift = r.at(0).ToText();
        g.amount = r.at(1).AsInt32();
        g.rank = r.at(2).ToText();
        g.onlyWinners = r.at(3).AsInt32();
        out.push_back(std::move(g));
    }
    return out;
}

// Any row of the clan counts, whichever dungeon it names.
bool Database::isDailyDungeonSetClan(const std::string& clan, const std::string&) {
    return !ExecuteReader("SELECT id FROM DAILY_DUNGEONS where clan=@clan", {{"@clan", clan}}).empty();
}

bool Database::isDailyDungeonSetPlayer(const std::string& player, const std::string&) {
    return !ExecuteReader("SELECT id FROM DAILY_DUNGEONS where player=@player", {{"@player", player}}).empty();
}

// One row marks both the player and the clan, so from then on both checks above answer true for
// them until ResetDailyDungeons runs.
void Database::SetDailyDungeon(const std::string& player, const std::string& clan, const std::string& dungeon) {
    ExecuteNonQuery("INSERT INTO DAILY_DUNGEONS (player, clan, dungeon) VALUES (@player, @clan, @dungeon)",
                    {{"@player", player}, {"@clan", clan}, {"@dungeon", dungeon}});
}

void Database::ResetDailyDungeons() { ExecuteNonQuery("DELETE FROM DAILY_DUNGEONS"); }

// The parameter called @eventName holds the NPC id.
std::int32_t Database::GetNpcIsActive(std::int32_t npcId) {
    return Single("SELECT isActive FROM NPC_LIST WHERE npcId=@eventName", {{"@eventName", npcId}}).AsInt32();
}

std::optional<std::string> Database::GetPlayerNameFromIndex(std::int32_t index) {
    return OptionalText(ExecuteScalar("SELECT name FROM characters_new WHERE id=@user", {{"@user", index}}));
}

std::int32_t Database::GetAutoryFromIndex(std::int32_t index) {
    return Single("SELECT autory FROM characters_new WHERE id=@user", {{"@user", index}}).AsInt32();
}

void Database::ResetClanUpdate() {
    // Running servers may not have read the recent rows yet: only old ones go.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The comparison needs queuedAt in seconds since the epoch, like now. If the keep time were
    // 300 and now 10000, rows queued before 9700 would go and one queued at exactly 9700 would
    // stay.
    ExecuteNonQuery("DELETE FROM CLAN_UPDATES WHERE queuedAt < @before", {{"@before", now - kClanUpdateKeepSeconds}});
}
