/*
 * Fires the rows of a timetable at their wall-clock second and runs the action registered for each
 * row's code. ControlEventsHour, repeated by a timer, works out which seconds have passed since
 * lastLookTime and gives each to FireSecond, which matches the rows and calls TriggerEvent, which
 * looks the code up in the EventCodes table. The same check then publishes head counts on the
 * shared bus. RunEventGmWord lets a GM edit the same rows or start a code at once.
 */
#include <algorithm>
#include <chrono>
#include <exception>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "events/event_settings.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"

namespace {

// Fills the map it is given and never calls Table(), because it also runs inside Table()'s own
// initialiser.
void BuiltInCodes(std::map<std::string, EventCodes::Action>& t) {
    // The event map starts the war on its next tick.
    t["LunarWar"] = [](EventSettings&) {
        SharedBus& bus = SharedBus::Current();
        // The closed flag goes first. The event map looks at open and then closed in one tick, so
        // a leftover 1 would close the war just as it opened.
        bus.WriteInt("isLunarClosed", 0);
        bus.WriteInt("isLunarOpen", 1);
    };
    t["ResetDailyDungeons"] = [](EventSettings&) {
        Database::ResetDailyDungeons();
        Database::ResetDailySpinningWheelSpins();
    };
}

}  // namespace

std::map<std::string, EventCodes::Action>& EventCodes::Table() {
    static std::map<std::string, Action> table = [] {
        std::map<std::string, Action> t;
        BuiltInCodes(t);
        return t;
    }();
    return table;
}

// The last registration of a code wins, over a built-in one too.
void EventCodes::Register(const std::string& code, Action action) { Table()[code] = std::move(action); }

void EventCodes::ResetForTests() {
    Table().clear();
    BuiltInCodes(Table());
}

void EventSettings::ScheduleEvent(const std::string& eventCode, std::int32_t triggerHour, std::int32_t triggerMinute,
                                  std::int32_t triggerSec, std::int32_t triggerDay) {
    scheduler.Events.push_back({eventCode, triggerHour, triggerMinute, triggerSec, triggerDay});
}

void EventSettings::RemoveEvent(const std::string& eventCode) {
    // Removes every row with this code; a code with no rows is no error.
    std::erase_if(scheduler.Events, [&](const GameEvent& e) { return e.EventCode == eventCode; });
}

void EventSettings::TriggerEvent(const std::string& eventCode) {
    auto& table = EventCodes::Table();
    auto it = table.find(eventCode);
    // An unknown code or an empty action does nothing and leaves no log line.
    if (it == table.end() || !it->second) return;
    Log::Info("event " + eventCode + " starts");
    it->second(*this);
}

void EventSettings::ControlEventsHour() {
    if (!NetSide::serverActive) return;
    const std::time_t now = std::chrono::system_clock::to_time_t(Time::UtcNow());
    // A second handled already, or a clock set back: nothing fires twice.
    if (scheduler.lastLookTime >= 0 && now <= scheduler.lastLookTime) return;
    // After a stall the missed seconds fire once, in order (at most the last minute).
    std::time_t from = now;
    // On the first check only the current second fires. Later ones go on from the last: after 100,
    // a check at 103 fires 101, 102 and 103. The -1 counts the current second within the limit.
    if (scheduler.lastLookTime >= 0)
        from = std::max<std::time_t>(scheduler.lastLookTime + 1, now - (kMaxCatchUpSeconds - 1));
    std::tm local{};
    localtime_r(&now, &local);
    // Marked before the starts run, so a start that leads back here does not fire the same seconds
    // again.
    scheduler.lastLookTime = now;
    scheduler.lastLookSecond = local.tm_sec;
    for (std::time_t t = from; t <= now; ++t) FireSecond(t);
    // A bus failure costs only this round of counts; the events have already fired.
    try {
        WriteHeadCounts();
    } catch (const std::exception& e) {
        Log::Error(std::string("head counts: ") + e.what());
    }
}

void EventSettings::FireSecond(std::time_t second) {
    std::tm at{};
    localtime_r(&second, &at);
    // A copy: an event's start may change the timetable.
    const std::vector<GameEvent> events = scheduler.Events;
    for (const GameEvent& e : events) {
        // Hour, minute and second must all match in the server's local time. Weekdays count from 0
        // for Sunday, and -1 means every day.
        if (e.EventTriggerTimeHour != at.tm_hour || e.EventTriggerTimeMinute != at.tm_min ||
            e.EventTriggerSecond != at.tm_sec || (e.EventTriggerDay != -1 && e.EventTriggerDay != at.tm_wday))
            continue;
        // Each start on its own: a fault in one leaves the others of that second.
        try {
            TriggerEvent(e.EventCode);
        } catch (...) {
            Fault::Report("event " + e.EventCode, Scene::activeSceneName(), std::current_exception());
        }
    }
}

void EventSettings::WriteHeadCounts() {
    const std::string scene = Scene::activeSceneName();
    const bool lunarCounts = scene == "event" && lunar.IsLunarEntryOpen;
    // Other maps write nothing, nor does the event map while the war's entry is closed, so the
    // last numbers stay on the bus.
    if (!lunarCounts && scene != "cz") return;
    std::int32_t human = 0, vazez = 0;
    for (Player* p : Player::onlinePlayersList()) {
        if (!p) continue;
        // A player of neither nation is not counted.
        if (p->nation.Get() == 1) ++human;
        else if (p->nation.Get() == 2) ++vazez;
    }
    SharedBus& bus = SharedBus::Current();
    const char* h = lunarCounts ? "lunarHuman" : "czHuman";
    const char* v = lunarCounts ? "lunarVazez" : "czVazez";
    bus.WriteInt(h, human);
    bus.WriteInt(v, vazez);
}

// True means the word was known and its arguments usable. It does not mean that anything changed:
// triggerEvent with an unknown code is still true.
bool RunEventGmWord(EventSettings& m, const std::vector<std::string>& w, std::string& reply) {
    reply.clear();
    if (w.empty()) return false;
    // The whole word must be a number: "12x" stops after two characters and is refused. Text and
    // overflow make stoi throw, which also ends as nullopt, as does an index past the end.
    auto number = [&](std::size_t i) -> std::optional<std::int32_t> {
        if (i >= w.size()) return std::nullopt;
        try {
            std::size_t used = 0;
            int v = std::stoi(w[i], &used);
            if (used != w[i].size()) return std::nullopt;
            return v;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const std::string& word = w[0];
    if (word == "scheduleEvent") {
        // code, second, hour, minute, weekday
        auto sec = number(2), hour = number(3), minute = number(4), day = number(5);
        if (w.size() < 6 || !sec || !hour || !minute || !day) return false;
        // The GM types the second first, so "A 30 20 15 0" becomes 20:15:30 on Sundays.
        m.ScheduleEvent(w[1], *hour, *minute, *sec, *day);
        return true;
    }
    if (word == "clearScheduledEvents") {
        m.ClearEvents();
        return true;
    }
    if (word == "scheduledEventList") {
        reply = "Events: \n";
        for (const GameEvent& e : m.scheduler.Events)
            reply += "Event: " + e.EventCode + " - Hour: " + std::to_string(e.EventTriggerTimeHour) +
                     " - Minute: " + std::to_string(e.EventTriggerTimeMinute) + "\n";
        return true;
    }
    if ((word == "removeEvent" || word == "triggerEvent") && w.size() >= 2) {
        if (word == "removeEvent") m.RemoveEvent(w[1]);
        else m.TriggerEvent(w[1]);
        return true;
    }
    return false;
}
