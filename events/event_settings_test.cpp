/*
 * Checks the manager's bus tick, the admission to the event map and the Frozen Palace entry by
 * what they leave behind: entries in calls, bus keys, database rows and client call traces. A test
 * writes bus keys or sets the manager's flags, then either lets time pass with Run or makes one
 * tick with BusStep. Since calls keeps growing, tests clear it after the set-up and between steps.
 * The tables of cases reuse one manager, so each case sets again the state it depends on.
 */
#include "events/event_settings.h"

#include "entities/call_trace.h"
#include "entities/player_scripts.h"
#include "events/events_test_fixture.h"

namespace {

class EventBusTick : public EventsScene {};

// The keys are written in another order than they act: the whisper is written after both entrance
// keys, yet it comes before them in the expected list. The tick's own order therefore decides. The
// close comes before the open, so a tick that finds both ends with the entrance open.
TEST_F(EventBusTick, ActsInOrderOncePerSecond) {
    EventSettings& m = Manager("cz");
    Player& a = MakePlayer("Ayla");
    Player& gm = MakePlayer("Gm");
    gm.GM = 2;
    calls.clear();
    Bus().Write("cz_notice", "first");
    Bus().Write("cz_notice", "second");  // one slot: the second shows
    Bus().Write("cz_closeEnterance", "1");
    Bus().Write("cz_openEnterance", "1");
    Bus().Write("cz_pm", "hello");
    Bus().Write("cz_notice_onlyChat", "boss");
    // Keys carry the scene's name as prefix. The manager here is "cz", so this one must leave no
    // entry in calls.
    Bus().Write("rizador_notice", "not ours");
    Run(1.2);
    std::vector<std::string> expected{"chat boss"};
    // The whisper goes to every player online, the GM included, so the expected entries are built
    // from the same list and follow its order.
    for (Player* p : Player::onlinePlayersList()) expected.push_back("pm " + p->entityName() + " [Kaldrith] hello");
    for (const char* c : {"notice second", "close", "open"}) expected.push_back(c);
    EXPECT_EQ(calls, expected);
    // Nothing acts twice.
    calls.clear();
    Run(2.0);
    EXPECT_TRUE(calls.empty());

    // Disconnect: the entrance closes and stays closed; GM level 2 stays.
    Bus().Write("cz_disconnect", "disconnect");
    Run(1.0);
    // Ayla has GM level 0 and is disconnected, while the GM of level 2 gets no entry. No "open"
    // follows the "close".
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "disconnect Ayla"}));
    (void)a;
    (void)m;
}

// One manager plays both channels: the reader name is made of scene and channel, so changing
// channel between steps makes it read the bus as another server.
TEST_F(EventBusTick, EveryChannelOfASceneActsOnceAlsoAfterARestart) {
    EventSettings& m = Manager("cz");
    MakePlayer("Ayla");
    for (std::int32_t ch : {1, 2}) {  // both channels have been up once
        channel = ch;
        m.BusStep();
    }
    calls.clear();
    Bus().Write("cz_notice", "for both");
    // The first pass delivers the notice once to each channel; the second pass must add nothing,
    // which leaves two entries and not four.
    for (std::int32_t ch : {1, 2, 1, 2}) {
        channel = ch;
        m.BusStep();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"notice for both", "notice for both"}));

    // Written while channel 2 is down: it acts when it comes back, and only then.
    calls.clear();
    Bus().Write("cz_openEnterance", "1");
    channel = 1;
    m.BusStep();
    // What channel 2 has already read has to outlast the connection. After the reset its first
    // step must still find the "open" written earlier, and its second step must not repeat it. The
    // two entries expected are one from each channel.
    SharedBus::ResetForTests();  // a new connection, as after a restart
    channel = 2;
    m.BusStep();
    m.BusStep();
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "open"}));
}

TEST_F(EventBusTick, NoticeWithNobodyOnlineIsDropped) {
    EventSettings& m = Manager("cz");
    Bus().Write("cz_notice", "lost");
    // This step takes the notice with no player to show it through. Ayla arrives before the next
    // step and must not see the old text.
    m.BusStep();
    MakePlayer("Ayla");
    m.BusStep();
    EXPECT_TRUE(calls.empty());
}

// This key has no scene prefix, so every server sees the same value. A server without the named
// player must leave it for the others: "Bora" stays after the step, while "Ayla" is disconnected
// and the key is emptied.
TEST_F(EventBusTick, DisconnectCharWaitsForTheServerThatHoldsIt) {
    EventSettings& m = Manager("cz");
    MakePlayer("Ayla");
    calls.clear();
    Bus().Write("disconnectChar", "Bora");
    m.BusStep();
    EXPECT_EQ(Bus().Read("disconnectChar"), "Bora");
    Bus().Write("disconnectChar", "Ayla");
    m.BusStep();
    EXPECT_EQ(calls, (std::vector<std::string>{"disconnect Ayla"}));
    EXPECT_EQ(Bus().Read("disconnectChar"), "");
}

TEST_F(EventBusTick, OnlyTheEventMapResetsTheWarDoorAndItTakesTheSignalOnce) {
    Bus().WriteInt("isBDWOpen", 1);
    Manager("cz").BusStep();
    EXPECT_EQ(Bus().ReadInt("isBDWOpen"), 1);  // a nation map restarting cancels nothing

    int started = 0, lunar = 0, closed = 0;
    EventHooks::Current().StartBDWServer = [&](EventSettings&) { ++started; };
    EventHooks::Current().StartLunarWar = [&](EventSettings&) { ++lunar; };
    EventHooks::Current().CloseLunarWar = [&](EventSettings&) { ++closed; };
    EventSettings& ev = Manager("event");
    // The first step on the event map sets the door back to 0, so the signals of this test are
    // written only after it. Written earlier, the door signal would be wiped and the war would not
    // start.
    ev.BusStep();
    EXPECT_EQ(Bus().ReadInt("isBDWOpen"), 0);  // reset at the event map's start
    Bus().WriteInt("isBDWOpen", 1);
    Bus().WriteInt("isLunarOpen", 1);
    ev.BusStep();
    // The second step finds the signals already taken: started and lunar must both stay at 1.
    ev.BusStep();
    EXPECT_TRUE(ev.bdw.BDWOpen);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(lunar, 1);
    EXPECT_EQ(Bus().Read("isLunarOpen"), "");
    Bus().WriteInt("isLunarClosed", 1);
    ev.BusStep();
    EXPECT_EQ(closed, 1);
}

// Closing makes ordinary monsters invincible and opening lifts that again. The boss is skipped, so
// it can still be hurt while the others are closed.
TEST_F(EventBusTick, OpenAndCloseMobsSpareBosses) {
    EventSettings& m = Manager("cz");
    Monster& mob = MakeMonster("Goblin");
    Monster& boss = MakeMonster("Dragon");
    boss.BOSS = true;
    m.CloseMobs();
    EXPECT_TRUE(mob.invincible);
    EXPECT_FALSE(boss.invincible);
    m.OpenMobs();
    EXPECT_FALSE(mob.invincible);
}

// Arrival on the event map: the key of a running event admits once; anything else sends the
// player to zone 0 unless it is a GM of level 2.
TEST_F(EventsScene, AdmissionToTheEventMap) {
    EventSettings& m = Manager("event");
    std::vector<std::string> placed;
    EventHooks::Current().PlaceInBDW = [&](EventSettings&, Player& p) { placed.push_back("bdw " + p.entityName()); };
    EventHooks::Current().AddPlayerToOx = [&](EventSettings&, Player& p) { placed.push_back("ox " + p.entityName()); };
    EventHooks::Current().AddPlayerToLunarWar = [&](EventSettings&, Player& p) {
        placed.push_back("lunar " + p.entityName());
    };
    struct Case {
        const char* name;
        const char* key;  // written before arrival (value 1), "" for none
        bool bdw, ox, lunar;
        int gm;
        const char* expect;
    } cases[] = {
        {"P1", "bdw-", true, false, false, 0, "bdw P1"},
        {"P2", "ox-", false, true, false, 0, "ox P2"},
        {"P3", "lunar-", false, false, true, 0, "lunar P3"},
        {"P4", "bdw-", false, true, true, 0, "teleport P4 0"},  // key of an event that is not running
        {"P5", "", true, true, true, 0, "teleport P5 0"},
        {"P6", "", false, false, false, 2, ""},
        {"P7", "", false, false, false, 1, "teleport P7 0"},
    };
    for (const Case& c : cases) {
        // All three flags are set for every case, because the manager keeps those of the case
        // before. P4 shows why: it holds a bdw key while only the other two events run, and is
        // sent to zone 0.
        m.bdw.BDWOpen = c.bdw;
        m.ox.OXEtkinligiAktif = c.ox;
        m.lunar.IsLunarEntryOpen = c.lunar;
        // The key is the prefix plus the player's name, such as "bdw-P1" with value 1. It has to
        // be on the bus before IsPlayerInEvent looks for it.
        if (*c.key) Bus().WriteInt(std::string(c.key) + c.name, 1);
        Player& p = MakePlayer(c.name);
        p.GM = static_cast<std::uint8_t>(c.gm);
        calls.clear();
        placed.clear();
        m.IsPlayerInEvent(p);
        // A placement wins over a recorded call; with neither the result is "", which is what P6,
        // the GM of level 2, expects for staying on the map.
        std::string got = !placed.empty() ? placed.front() : calls.empty() ? "" : calls.front();
        EXPECT_EQ(got, c.expect) << c.name;
        // The key is used up even when the player is refused: P4's "bdw-P4" must be gone too, so
        // it can't admit the player later.
        for (const char* k : {"bdw-", "ox-", "lunar-"}) EXPECT_EQ(Bus().Read(k + std::string(c.name)), "") << c.name;
    }
}

using FrozenPalaceRequest = WithDatabase<>;

// The limits are tested on both sides: level 75 passes and 74 fails, 0 points pass and -1 fails.
// "Poor" with 999 points is below the 1000 shown on the panel and is still admitted.
TEST_F(FrozenPalaceRequest, OnlyThePanelsNumbersInTheWindowAdmit) {
    EventSettings& m = Manager("rizador");
    struct Case {
        const char* name;
        int level;
        long long points;
        const char* event;
        bool windowOpen;
        bool admitted;
    } cases[] = {
        {"Ok", 75, 1000, "FROZEN_PALACE", true, true},
        {"Low", 74, 5000, "FROZEN_PALACE", true, false},
        {"Poor", 80, 999, "FROZEN_PALACE", true, true},
        {"None", 80, 0, "FROZEN_PALACE", true, true},
        {"Negative", 80, -1, "FROZEN_PALACE", true, false},
        {"Other", 80, 5000, "CURSED_VALLEY", true, false},
        {"Late", 80, 5000, "FROZEN_PALACE", false, false},
    };
    for (const Case& c : cases) {
        m.entering.LastEnteringEvent = "FROZEN_PALACE";
        // The window is an end time on the game clock: 60 seconds ahead is open, one second back
        // is over.
        m.entering.LastEventEntering = Time::time() + (c.windowOpen ? 60.0f : -1.0f);
        Player& p = MakePlayer(c.name, "Warrior", c.level);
        p.nation = 2;
        p.nationalPointMounthly = c.points;
        calls.clear();
        EXPECT_EQ(m.RequestPlayerEnterAnEvent(p, c.event), c.admitted) << c.name;
        EXPECT_EQ(calls, c.admitted ? std::vector<std::string>{"teleport " + std::string(c.name) + " 7"}
                                    : std::vector<std::string>{})
            << c.name;
        // Ticket and teleport go together: a refused player has no row, an admitted one has both.
        EXPECT_EQ(Database::GetEventEntering(c.name, "FROZEN_PALACE").empty(), !c.admitted) << c.name;
    }
    // A repeated press sends again but writes no second ticket; the nation is kept.
    Player& ok = *Player::FindOnline("Ok");
    // The last case, "Late", left the window closed, so it is opened again before the second
    // press.
    m.entering.LastEventEntering = Time::time() + 60.0f;
    EXPECT_TRUE(m.RequestPlayerEnterAnEvent(ok, "FROZEN_PALACE"));
    std::vector<sql::Value> rows = Database::GetEventEntering("Ok", "FROZEN_PALACE");
    ASSERT_EQ(rows.size(), 4u);  // one row of four values
    EXPECT_EQ(rows[1].AsInt32(), 2);
}

// A player who comes while the entering window is open gets the panel at game start; after the
// window, nobody does.
TEST_F(FrozenPalaceRequest, ThePanelReachesThoseWhoComeDuringTheWindow) {
    // This binds the hook that shows the panel at game start; without it GameStartControls would
    // not reach the entering window.
    RegisterEventsFeature();
    EventSettings& m = Manager("rizador");
    m.entering.LastEnteringEvent = "FROZEN_PALACE";
    m.entering.LastEventEntering = Time::time() + 30.0f;
    Player& early = MakePlayer("Early", "Warrior", 80);
    Connect(early);
    early.scripts->GameStartControls();
    EXPECT_EQ(CallTrace::Count("Early", "TargetShowEventEnteringPanel(FROZEN_PALACE)"), 1);
    m.entering.LastEventEntering = Time::time() - 1.0f;
    Player& late = MakePlayer("Late", "Warrior", 80);
    Connect(late);
    late.scripts->GameStartControls();
    EXPECT_EQ(CallTrace::Count("Late", "TargetShowEventEnteringPanel(FROZEN_PALACE)"), 0);
}

}  // namespace
