/*
 * Tests the timetable against a clock set by hand, so that chosen seconds, stalls and set-back
 * clocks can be played through in frames. Registered letter codes append their own name to one
 * list, and the tests compare that list with the expected starts. The later tests cover the GM
 * words, the head counts and a reload of the timetable from the database.
 */
#include <chrono>
#include <stdexcept>

#include "events/event_settings.h"
#include "events/events_test_fixture.h"
#include "server/db/server_settings.h"

namespace {

using namespace std::chrono;

class EventScheduler : public EventsScene {
protected:
    void SetUp() override {
        EventsScene::SetUp();
        for (const char* code : {"A", "B", "C", "D", "E", "F", "G", "H"})
            EventCodes::Register(code, [this, code](EventSettings&) { fired.push_back(code); });
        EventCodes::Register("Boom", [](EventSettings&) { throw std::runtime_error("start failed"); });
    }
    // Puts the wall clock at that local (UTC) time.
    static void SetWall(sys_seconds at, double fraction = 0) {
        auto& clock = dynamic_cast<ManualClock&>(Time::clock());
        auto now = duration<double>(clock.Seconds() - fraction);
        // The wall time is this base plus the clock's seconds. At 10 s with a fraction of 0.5 the
        // base is 9.5 s before the wanted time, so the clock now reads half a second after it.
        clock.SetWall(at - duration_cast<system_clock::duration>(now));
    }
    static sys_seconds At(int y, int mo, int d, int h, int mi, int s) {
        return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
    }
    std::vector<std::string> fired;
};

TEST_F(EventScheduler, FiresTheRowsOfTheSecondInListOrder) {
    EventSettings& m = Manager("rizador");
    // The rows go in as they are listed, since the order of starts within one second is part of
    // what is tested.
    struct Case {
        const char* label;
        sys_seconds wall;  // the check runs from half a second before this second
        std::vector<GameEvent> rows;
        std::vector<std::string> fired;
    } cases[] = {
        {"day 0 on Sundays only", At(2024, 1, 7, 20, 15, 30),  // a Sunday
         {{"A", 20, 15, 30, 0}, {"B", 20, 15, 30, 1}, {"C", 20, 15, 30, -1}},
         {"A", "C"}},
        {"day 0 not on a Monday", At(2024, 1, 8, 20, 15, 30), {{"A", 20, 15, 30, 0}, {"B", 20, 15, 30, 1}}, {"B"}},
        {"second 60 and hour 24 never", At(2024, 1, 8, 23, 59, 59),
         {{"A", 23, 59, 60, -1}, {"B", 24, 0, 0, -1}, {"C", 23, 59, 59, -1}},
         {"C"}},
        {"two entries of a second in list order", At(2024, 1, 8, 9, 0, 0),
         {{"D", 9, 0, 0, -1}, {"A", 9, 0, 1, -1}, {"B", 9, 0, 0, -1}},
         {"D", "B"}},
        {"a fault skips only its own start", At(2024, 1, 8, 9, 0, 0),
         {{"A", 9, 0, 0, -1}, {"Boom", 9, 0, 0, -1}, {"B", 9, 0, 0, -1}},
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        m.ClearEvents();
        for (const GameEvent& e : c.rows)
            m.ScheduleEvent(e.EventCode, e.EventTriggerTimeHour, e.EventTriggerTimeMinute, e.EventTriggerSecond,
                            e.EventTriggerDay);
        SetWall(c.wall - seconds{1}, 0.5);
        // The cases jump back in time, from 23:59:59 to 09:00:00 for one. With the old mark kept,
        // the check would take that for a clock set back and fire nothing.
        m.scheduler.lastLookTime = -1;  // a fresh start
        Run(0.3);  // the check sees the second before
        fired.clear();
        // For 20:15:30 the clock stood at 29.8 and now reaches 30.8, so exactly one new second is
        // seen.
        Run(1.0);  // and then this one
        EXPECT_EQ(fired, c.fired) << c.label;
    }
}

TEST_F(EventScheduler, AStallFiresTheSkippedSecondsOnceAndASetBackClockNothingTwice) {
    EventSettings& m = Manager("rizador");
    m.ScheduleEvent("A", 12, 0, 1, -1);
    m.ScheduleEvent("B", 12, 0, 2, -1);
    m.ScheduleEvent("C", 12, 0, 3, -1);
    m.ScheduleEvent("D", 12, 0, 5, -1);
    SetWall(At(2024, 1, 8, 12, 0, 0), 0.1);
    Run(0.45);
    // One single step, from 0.55 to 3.75 s past noon, so the next check finds three seconds to
    // make up for at once.
    FrameLoop::Step(3.2);  // a stall over 12:00:01 .. 12:00:03
    EXPECT_EQ(fired, (std::vector<std::string>{"A", "B", "C"}));
    Run(3.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"A", "B", "C", "D"}));
    // The clock goes back 4 s: the seconds already handled fire nothing again.
    SetWall(At(2024, 1, 8, 12, 0, 2), 0.1);
    Run(5.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"A", "B", "C", "D"}));
    // A stall longer than a minute fires only the last minute's rows.
    m.ScheduleEvent("E", 12, 0, 30, -1);
    m.ScheduleEvent("F", 12, 2, 0, -1);
    fired.clear();
    // The clock lands at about 12:02:07. The last minute begins at 12:01:08, which takes in F at
    // 12:02:00 and leaves out E at 12:00:30.
    FrameLoop::Step(120);
    EXPECT_EQ(fired, (std::vector<std::string>{"F"}));
}

TEST_F(EventScheduler, RemoveEventAndTheGmWords) {
    EventSettings& m = Manager("rizador");
    std::string reply;
    // The words are code, second, hour, minute and weekday, so the first row means 20:15:30 on
    // Sundays. Code A gets three rows, for the removal below.
    for (auto w : std::vector<std::vector<std::string>>{{"scheduleEvent", "A", "30", "20", "15", "0"},
                                                        {"scheduleEvent", "B", "1", "2", "3", "-1"},
                                                        {"scheduleEvent", "A", "0", "1", "0", "-1"},
                                                        {"scheduleEvent", "A", "0", "2", "0", "-1"}})
        ASSERT_TRUE(RunEventGmWord(m, w, reply));
    EXPECT_EQ(m.scheduler.Events[0].EventTriggerTimeHour, 20);
    EXPECT_EQ(m.scheduler.Events[0].EventTriggerTimeMinute, 15);
    EXPECT_EQ(m.scheduler.Events[0].EventTriggerSecond, 30);
    EXPECT_EQ(m.scheduler.Events[0].EventTriggerDay, 0);
    // A word that is no number and a row cut short are both refused, and neither adds anything.
    EXPECT_FALSE(RunEventGmWord(m, {"scheduleEvent", "A", "x", "1", "2", "3"}, reply));
    EXPECT_FALSE(RunEventGmWord(m, {"scheduleEvent", "A", "1"}, reply));

    ASSERT_TRUE(RunEventGmWord(m, {"removeEvent", "A"}, reply));
    // All three rows of A are gone after one removeEvent.
    ASSERT_EQ(m.scheduler.Events.size(), 1u);
    EXPECT_EQ(m.scheduler.Events[0].EventCode, "B");
    m.RemoveEvent("none");
    ASSERT_TRUE(RunEventGmWord(m, {"scheduledEventList"}, reply));
    // The list names hour and minute only.
    EXPECT_EQ(reply, "Events: \nEvent: B - Hour: 2 - Minute: 3\n");
    ASSERT_TRUE(RunEventGmWord(m, {"triggerEvent", "B"}, reply));
    // The trigger runs at once, whatever time the row has.
    EXPECT_EQ(fired, (std::vector<std::string>{"B"}));
    ASSERT_TRUE(RunEventGmWord(m, {"clearScheduledEvents"}, reply));
    EXPECT_TRUE(m.scheduler.Events.empty());
}

// The head counts of the PvP map follow who is online.
TEST_F(EventScheduler, CzPublishesItsNationCounts) {
    Manager("cz");
    MakePlayer("H1").nation = 1;
    MakePlayer("H2").nation = 1;
    MakePlayer("V1").nation = 2;
    // One second is long enough for the repeated check to run and publish.
    Run(1.0);
    EXPECT_EQ(Bus().ReadInt("czHuman"), 2);
    EXPECT_EQ(Bus().ReadInt("czVazez"), 1);
    // Only the event map writes the lunar counts, so here the key was never set.
    EXPECT_EQ(Bus().Read("lunarHuman"), "");
}

using EventTimetable = WithDatabase<EventScheduler>;

TEST_F(EventTimetable, AReloadRestoresTheRowsOnceAndTheBuiltInCodesAct) {
    EventSettings& m = Manager("rizador");
    ServerSettings settings;
    SettingsContext ctx;
    ctx.channel = [] { return 1; };
    ctx.sceneName = "rizador";
    // The reload empties the timetable through this hook before adding rows, which is why a second
    // reload does not double them.
    ctx.clearEvents = [&] { m.ClearEvents(); };
    ctx.scheduleEvent = [&](const GameEvent& e) {
        m.ScheduleEvent(e.EventCode, e.EventTriggerTimeHour, e.EventTriggerTimeMinute, e.EventTriggerSecond,
                        e.EventTriggerDay);
    };
    SetCoefficient(settings, ctx);
    m.ScheduleEvent("A", 1, 2, 3, -1);  // a GM's entry lives until the reload
    SetCoefficient(settings, ctx);
    // Two reloads still give four rows, and the GM's A is gone.
    ASSERT_EQ(m.scheduler.Events.size(), 4u);
    EXPECT_EQ(m.scheduler.Events[0].EventCode, "LunarWar");
    EXPECT_EQ(m.scheduler.Events[0].EventTriggerDay, 6);
    EXPECT_EQ(m.scheduler.Events[1].EventCode, "ResetDailyDungeons");
    EXPECT_EQ(m.scheduler.Events[2].EventCode, "DMW");
    EXPECT_EQ(m.scheduler.Events[3].EventCode, "FrozenPalace");

    // Saturday 21:00:00: the war's flags for the event map.
    Bus().WriteInt("isLunarClosed", 1);
    // 6 January 2024 is a Saturday, day 6. Two seconds from 20:59:59.5 cross 21:00:00.
    SetWall(At(2024, 1, 6, 20, 59, 59), 0.5);
    Run(2.0);
    // This scene is not the event map, so no tick takes the flag and it can still be read. The
    // closed flag was 1 before, so its 0 comes from the start.
    EXPECT_EQ(Bus().ReadInt("isLunarOpen"), 1);
    EXPECT_EQ(Bus().ReadInt("isLunarClosed"), 0);
    // The daily reset runs through the database.
    EXPECT_NO_THROW(m.TriggerEvent("ResetDailyDungeons"));
}

}  // namespace
