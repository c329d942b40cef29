// The Lunar War on the manual clock: the event map's start, keepers and warders, score,
// decision, gates and close; the nation maps' entry and sending.
#include "events/wars/wars_test_fixture.h"
#include "events/wars/wars_internal.h"

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "net/fast_sync.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/ui/widgets.h"
#include "events/event_panels.h"

namespace {

// Entry goes through bus keys and the manager as on a live server, so these tests cover the path
// between maps as well as the war's own methods.
class LunarWar : public WarsScene {
protected:
    // Builds a guard that is either keeper or warder, never both. Health is written after
    // OnStartServer and one frame, so the guard enters the test at its full 5000.
    NpcBehaviour& Guard(const std::string& name, bool keeper, std::int32_t nation) {
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& n = o.AddComponent<NpcBehaviour>();
        n.IsKeeper = keeper;
        n.IsWarder = !keeper;
        n.nation = nation;
        // A guard set to 0 health has to stay down, because the fall of the second warder is
        // judged together with the first.
        n.respawn = false;
        n.healthMax = 5000;
        n.OnStartServer();
        FrameLoop::Step(0.02);
        n.SetHealth(5000);
        return n;
    }
    // The event map with its six guards and the war started by the bus.
    Wars& Started() {
        Wars& w = Map("event");
        Guard("ElfKeeper", true, 1);
        Guard("OrkKeeper", true, 2);
        for (const char* n : {"ElfWarder1", "ElfWarder2"}) Guard(n, false, 1);
        for (const char* n : {"OrkWarder1", "OrkWarder2"}) Guard(n, false, 2);
        Run(1.1);
        // The key is written only once the map has run; the next 1.1 s of the clock is enough for
        // the map to read it and start the war.
        Bus().WriteInt("isLunarOpen", 1);
        Run(1.1);
        EXPECT_TRUE(w.lunar.IsLunarWarOpen);
        return w;
    }
    // Writes the admission key a nation map leaves when it sends a player, then lets the manager
    // judge it. Entry can be refused, so inLunarWar tells whether the player got in.
    Player& Enter(const std::string& name, std::int32_t nation) {
        Player& p = Warrior(name, nation);
        Bus().WriteInt("lunar-" + name, 1);
        manager->IsPlayerInEvent(p);
        return p;
    }
    static NpcBehaviour& Npc(const std::string& name) { return *Scene::Find(name)->GetComponent<NpcBehaviour>(); }
};

TEST_F(LunarWar, WardersThenTheKeeperDecideTheWarForTheOtherNation) {
    Wars& w = Started();
    // The start is passed on under one key per nation map. The map "zerararo" listens to the key
    // ending in Lufer, not to one with its own name.
    EXPECT_EQ(Bus().ReadInt("isLunarOpenLufer"), 1);
    EXPECT_EQ(Bus().ReadInt("isLunarOpenemc"), 1);
    Player& killer = Enter("Killer", 1);
    EXPECT_TRUE(killer.inLunarWar);
    EXPECT_TRUE(Near(killer.transform().position(), At("LunarHumanStart")));
    // The order is fixed: keepers of nations 1 and 2, then two warders of nation 1, then two of
    // nation 2. OrkWarder2 is therefore index 5.
    const auto k = w.LunarKeepers();
    EXPECT_EQ(k[0], &Npc("ElfKeeper"));
    EXPECT_EQ(k[5], &Npc("OrkWarder2"));
    EXPECT_FALSE(Npc("OrkKeeper").ForceHidden);
    Run(10);
    EXPECT_TRUE(Npc("OrkKeeper").ForceHidden);  // hidden 10 s after the start
    Npc("OrkWarder1").SetHealth(0);
    // The argument is the nation of the fallen warder, not of the killer. OrkWarder2 still lives,
    // so the keeper must stay hidden.
    w.WarderKesildi(2, &killer);
    EXPECT_TRUE(Npc("OrkKeeper").ForceHidden);
    Npc("OrkWarder2").SetHealth(0);
    w.WarderKesildi(2, &killer);
    // One count each for two kills: the first message is plain, the second carries the suffix.
    // Calls must match whole entries, or the shorter text would count twice.
    EXPECT_EQ(Calls("chat Killer has_killed_ork_warder"), 1);
    EXPECT_EQ(Calls("chat Killer has_killed_ork_warder all_ork_warders_died"), 1);
    EXPECT_FALSE(Npc("OrkKeeper").ForceHidden);
    // Only nation 2 lost its warders, so only its keeper may appear.
    EXPECT_TRUE(Npc("ElfKeeper").ForceHidden);
    // An elf keeper falling gives the orcs the war, whatever the score says.
    for (int i = 0; i < 5; ++i) w.LunarAddPointToTeam(1);
    // The winner follows from the fallen keeper's nation alone: the argument is 1 and the killer
    // is of nation 1 too, yet nation 2 wins.
    w.KeeperKesildi(1, &killer);
    EXPECT_TRUE(w.lunar.IsLunarWarEnded);
    EXPECT_EQ(w.lunar.LunarWinnerNation, 2);
    EXPECT_TRUE(killer.IsLunarWarEnded);
    EXPECT_EQ(Calls("chat Killer has_killed_keeper"), 1);
    EXPECT_EQ(Bus().Read("rizador_notice"), "lunar_winner_orks");
    // Other code asks for the winner through this hook. It is asserted first because calling an
    // empty std::function throws.
    ASSERT_TRUE(TravelHooks::Current().LunarWinnerNation);
    EXPECT_EQ(TravelHooks::Current().LunarWinnerNation(), 2);
    // A second keeper, or the score at 3000 s, changes nothing any more.
    w.KeeperKesildi(2, &killer);
    w.CloseLunarWarIfNotKeepersKilled();
    EXPECT_EQ(w.lunar.LunarWinnerNation, 2);
    EXPECT_EQ(Calls("chat both_nations_not_killed_keeper_score_finish"), 0);
}

// Nation 1 needs strictly more points: 31 to 30 wins for it, while 30 to 30 falls to nation 2.
TEST_F(LunarWar, ScoreDecidesWithoutAKeeperKillAndATieGoesToNationTwo) {
    struct Case {
        int human, vazez, winner;
        const char* notice;
    };
    for (const Case c : {Case{30, 30, 2, "lunar_winner_orks"}, Case{31, 30, 1, "lunar_winner_elfs"}}) {
        SCOPED_TRACE(std::to_string(c.human) + ":" + std::to_string(c.vazez));
        // Each case loads the map afresh, but the recorded calls would carry over and spoil the
        // count of one below.
        calls.clear();
        Wars& w = Started();
        Warrior("Watcher", 1);
        for (int i = 0; i < c.human; ++i) w.LunarAddPointToTeam(1);
        for (int i = 0; i < c.vazez; ++i) w.LunarAddPointToTeam(2);
        w.CloseLunarWarIfNotKeepersKilled();
        EXPECT_EQ(w.lunar.LunarWinnerNation, c.winner);
        EXPECT_EQ(Bus().Read("emc_notice"), c.notice);
        EXPECT_EQ(Calls("chat both_nations_not_killed_keeper_score_finish"), 1);
        // A decision by score hides both keepers, so neither can be killed afterwards.
        EXPECT_TRUE(Npc("ElfKeeper").ForceHidden);
        EXPECT_TRUE(Npc("OrkKeeper").ForceHidden);
    }
}

TEST_F(LunarWar, TheScoreSyncsEveryFifteenSecondsUntilTheWarIsDecided) {
    Wars& w = Started();
    Player& p = Enter("P", 2);
    // One point for nation 2 must arrive as (0, 1): nation 1's score comes first.
    w.LunarAddPointToTeam(2);
    Run(15);
    EXPECT_EQ(Sent(p, "TargetLunarScore("), 1);
    EXPECT_EQ(Sent(p, "TargetLunarScore(0, 1)"), 1);
    // The decision falls between two sends. The next one still goes out, so clients get the final
    // state before the sending stops.
    w.CloseLunarWarIfNotKeepersKilled();
    Run(15);
    EXPECT_EQ(Sent(p, "TargetLunarScore("), 2);  // the last send after the decision
    // Two more periods pass, enough to show a timer that was left running.
    Run(30);
    EXPECT_EQ(Sent(p, "TargetLunarScore("), 2);
}

TEST_F(LunarWar, TheGmsScoreWordAnnouncesBothScoresOnEveryMap) {
    Wars& w = Started();
    for (int i = 0; i < 3; ++i) w.LunarAddPointToTeam(1);
    w.LunarAddPointToTeam(2);
    Player& gm = Warrior("Gm", 1);
    Chat* chat = Chat::Of(gm);
    // A chat is added only when the player has none, so an existing one is not doubled.
    if (!chat) chat = &gm.sceneObject().AddComponent<Chat>();
    GmContext ctx(gm, *chat, "lunarWarScores", {"lunarWarScores"});
    // Runs the command's body directly with a ready context, without typing the word into chat.
    GmCommands::Find(CommandLine::GM, "lunarWarScores")->body(ctx);
    // The notice is written under one key per map, since the maps share nothing but the bus. Here
    // nation 2's score comes first, the reverse of the order in TargetLunarScore.
    for (const char* scene : {"cz", "rizador", "zerararo", "emc", "vuvoda", "event"})
        EXPECT_EQ(Bus().Read(std::string(scene) + "_notice"), "lunar_war_scores - Ork: 1 - Elf: 3") << scene;
}

TEST_F(LunarWar, AGmCloseBeforeTheDecisionSendsEveryoneHomeWithoutAWinner) {
    Wars& w = Started();
    Player& a = Enter("A", 1);
    Player& b = Enter("B", 2);
    Bus().WriteInt("isLunarClosed", 1);
    Run(1.1);
    EXPECT_FALSE(w.lunar.IsLunarWarOpen);
    // The manager keeps its own entry flag beside the war's. Both must fall, or players would
    // still be admitted to a closed war.
    EXPECT_FALSE(manager->lunar.IsLunarEntryOpen);
    // The destination depends on the player's nation: 3 for nation 1, 2 for nation 2.
    EXPECT_EQ(Sent(a, "TargetTeleportTo(3)"), 1);
    EXPECT_EQ(Sent(b, "TargetTeleportTo(2)"), 1);
    EXPECT_EQ(Bus().ReadInt("lunarKapiKapatzerararo"), 1);
    EXPECT_EQ(Bus().ReadInt("lunarKapiKapatemc"), 1);
    // Left running, the decision timer would later judge the 0 to 0 score as a tie and name nation
    // 2 the winner of a war that was called off.
    EXPECT_FALSE(w.IsInvoking("CloseLunarWarIfNotKeepersKilled"));
    EXPECT_EQ(w.lunar.LunarWinnerNation, 0);
    EXPECT_EQ(Bus().Read("rizador_notice").find("lunar_winner"), std::string::npos);
    // Arriving late: the entry is closed, the key no longer admits.
    Player& late = Enter("Late", 1);
    EXPECT_FALSE(late.inLunarWar);
    EXPECT_EQ(Calls("teleport Late 0"), 1);
}

TEST_F(LunarWar, TheGatesOpenAtFiftySecondsAndCycle) {
    // Started() is not used here, because the gates have to be placed between the loading of the
    // map and the start of the war.
    Wars& w = Map("event");
    std::vector<SceneObject*> gates;
    for (const char* n : {"Gate1", "Gate2"}) {
        SceneObject& g = SceneObject::Create(n);
        // The war finds its gates by this tag.
        g.SetTag("LunarDoor");
        g.AddComponent<NavMeshObstacle>();
        gates.push_back(&g);
    }
    Run(1.1);
    Bus().WriteInt("isLunarOpen", 1);
    Run(1.1);
    Player& p = Enter("P", 1);
    struct Step {
        double at;
        bool closed;
    };
    double now = 2.26;
    // Each switch is checked half a second before and after: open at 50, closed at 70, open again
    // at 170. That makes 20 s open and 100 s closed.
    for (const Step s : {Step{49.5, true}, Step{50.5, false}, Step{69.5, false}, Step{70.5, true},
                         Step{169.5, true}, Step{170.5, false}}) {
        SCOPED_TRACE(s.at);
        // Times are absolute, so only the difference is run: 49.5 - 2.26 = 47.24 s first, then 1 s
        // to reach 50.5.
        Run(s.at - now);
        now = s.at;
        for (SceneObject* g : gates) EXPECT_EQ(g->activeSelf(), s.closed);
        // An active gate object is a closed gate, but the flag stays false until the first
        // DoorsClose: at 49.5 the gates stand closed and doorsClosed is still false.
        EXPECT_EQ(w.lunar.doorsClosed, s.closed && s.at > 60);
    }
    EXPECT_EQ(Sent(p, "TargetChangeLunarDoorStatus(false)"), 2);
    EXPECT_EQ(Sent(p, "TargetChangeLunarDoorStatus(true)"), 1);
    EXPECT_EQ(gateChanges, 3);  // the server's navigation follows every switch
}

TEST_F(LunarWar, AClosedGateBlocksTheServersNavigation) {
    Wars& w = Map("event");
    WarHooks::Current().GatesChanged = nullptr;
    RegisterWarsFeature();  // the shipped binding: the mesh follows the gates
    SceneObject& ground = SceneObject::Create("Ground");
    ground.AddComponent<NavMeshGround>().size = {40, 0, 40};
    SceneObject& gate = SceneObject::Create("Gate");
    gate.SetTag("LunarDoor");
    auto& wall = gate.AddComponent<NavMeshObstacle>();
    wall.center = {0, 1.5f, 0};
    // The wall spans the whole 40 of the ground's depth, so no path from x = -8 to x = 8 can lead
    // around it.
    wall.size = {2, 3, 40};
    FrameLoop::Step(0.02);
    auto through = [] {
        NavMeshPath path;
        // A path may be found that only reaches as far as the wall, so the status must be complete
        // as well.
        return NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path) &&
               path.status == NavMeshPathStatus::PathComplete;
    };
    w.DoorsOpen();
    EXPECT_TRUE(through());
    w.DoorsClose();
    EXPECT_FALSE(through());
    // Opening again shows that the mesh is restored, not just cut once.
    w.DoorsOpen();
    EXPECT_TRUE(through());
}

TEST_F(LunarWar, ANationMapSendsItsOwnNationFourteenAtATimeAndSendsEnemiesHomeAtTheClose) {
    WarHooks::Current().MapNation = [] { return 2; };
    Wars& w = Map("zerararo");
    std::vector<Player*> own;
    for (int i = 0; i < 20; ++i) {
        own.push_back(&Warrior("V" + std::to_string(i), 2));
        inEntry[own.back()->entityName()] = true;
    }
    for (int i = 0; i < 3; ++i) {
        Warrior("E" + std::to_string(i), 1);
        inEntry["E" + std::to_string(i)] = true;
    }
    Warrior("Outside", 2);
    Run(1.1);
    Bus().WriteInt("isLunarOpenLufer", 1);
    Run(1.1);
    EXPECT_TRUE(w.lunar.IsLunarWarOpen);
    // The map resets the key after reading it, so one start opens the entry once.
    EXPECT_EQ(Bus().ReadInt("isLunarOpenLufer"), 0);
    EXPECT_EQ(Calls("notice lunar_valley_entry_started"), 1);
    auto sent = [this] {
        int n = 0;
        // Counts teleports to map 6. The prefix test comes first, so the substr below never runs
        // on a text shorter than two characters.
        for (const std::string& c : calls) n += c.rfind("teleport ", 0) == 0 && c.substr(c.size() - 2) == " 6";
        return n;
    };
    Run(3);
    EXPECT_EQ(sent(), 14);
    Run(3);
    // Batches of 14 and 6. The players still stand in the entry area, so a total of 20 also shows
    // that nobody was sent twice.
    EXPECT_EQ(sent(), 20);
    // This key is what the event map admits a player by.
    for (Player* p : own) EXPECT_EQ(Bus().ReadInt("lunar-" + p->entityName()), 1);
    EXPECT_EQ(Calls("teleport E0 6") + Calls("teleport Outside 6"), 0);
    // Too many of the nation on the event map: nobody more.
    Player& more = Warrior("V20", 2);
    inEntry["V20"] = true;
    Bus().WriteInt("lunarVazez", 251);
    Run(3);
    EXPECT_EQ(Calls("teleport V20 6"), 0);
    // The limit itself still sends: 250 lets V20 go, 251 did not.
    Bus().WriteInt("lunarVazez", 250);
    Run(3);
    EXPECT_EQ(Calls("teleport V20 6"), 1);
    // The close: enemies go home 3 s later.
    Bus().WriteInt("lunarKapiKapatzerararo", 1);
    Run(1.1);
    EXPECT_FALSE(w.lunar.IsLunarWarOpen);
    EXPECT_EQ(Calls("notice lunar_war_has_ended"), 1);
    Run(3.1);
    EXPECT_EQ(Sent(*Player::FindOnline("E0"), "TargetTeleportTo(3)"), 1);
    EXPECT_EQ(Sent(more, "TargetTeleportTo("), 0);
}

TEST_F(LunarWar, AnEventMapStartingAgainStopsTheSendingIntoAWarThatNoLongerRuns) {
    Map("event");
    // Its war, if one ran, was lost with the old process: the nation maps close their entries.
    EXPECT_EQ(Bus().ReadInt("lunarKapiKapatzerararo"), 1);
    EXPECT_EQ(Bus().ReadInt("lunarKapiKapatemc"), 1);
    EXPECT_EQ(Bus().ReadInt(wars::kBdwWarGone), 1) << "and the border defence war's";
    // A nation map whose entry is not open has nothing to close: no notice, nobody sent home.
    WarHooks::Current().MapNation = [] { return 1; };
    // The bus outlives the change of map, so this map finds the close key that the event map wrote
    // above.
    Map("emc");
    Player& enemy = Warrior("Enemy", 2);
    // Longer than the reading of the key plus the 3 s before enemies are sent home, so a wrong
    // teleport would show by now.
    Run(5.5);
    EXPECT_EQ(Bus().ReadInt("lunarKapiKapatemc"), 0);
    EXPECT_EQ(Calls("notice lunar_war_has_ended"), 0);
    EXPECT_EQ(Sent(enemy, "TargetTeleportTo("), 0);
}

TEST_F(LunarWar, AClanLeaderBecomesItsNationsCommanderAndKeepsTheMarkOnOtherMaps) {
    Wars& w = Started();
    Player& leader = Warrior("Leader", 1);
    leader.isGuildLeader = true;
    Player& second = Warrior("Second", 1);
    second.isGuildLeader = true;
    Player& fighter = Warrior("Fighter", 2);
    // Loading order decides: Leader takes nation 1's only place, Second comes too late although
    // also a clan leader, and Fighter leads no clan.
    for (Player* p : {&leader, &second, &fighter}) w.LoadPlayerToClient(*p);
    EXPECT_TRUE(leader.isLunarCommander.Get());
    EXPECT_FALSE(second.isLunarCommander.Get());
    EXPECT_FALSE(fighter.isLunarCommander.Get());
    EXPECT_EQ(Bus().Read("humanCommander"), "Leader");
    Wars& elsewhere = Map("emc");
    // This new object is not made a clan leader; the mark comes from the name stored on the bus.
    Player& again = Warrior("Leader", 1);
    elsewhere.LoadPlayerToClient(again);
    EXPECT_TRUE(again.isLunarCommander.Get());
}

}  // namespace

namespace {

class WarsScoreboard : public WarsScene {};

TEST_F(WarsScoreboard, TheHudBoardShowsTheBorderWarWithItsClockAndTheLunarWarWithout) {
    Map("event");
    RegisterUIComponents();
    // The board is made under the first canvas. Without one only the client's state would change
    // and there would be no board to read.
    Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}});
    WarsClient& c = WarsClient::FindOrCreate();
    c.BDWremainTimeInt = 61;
    c.ShowScoreboard("Defence The Monument", true);
    c.UpdateScores(20, 15);
    FrameLoop::Step(0.02);
    UIScoreBoardNations* board = c.Scoreboard(false);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Score->text(), "20 - 15");
    // The board reads one second less than the 61 set above.
    EXPECT_EQ(board->remainTime->text(), "01:00");
    EXPECT_TRUE(board->remainTime->sceneObject().activeSelf());
    c.ShowScoreboard("Lunar War", false);
    // The pointer from the first war is still used: the second ShowScoreboard reuses the same
    // board and only hides its clock.
    board->SyncScore(3, 4, 0);
    FrameLoop::Step(0.02);
    EXPECT_EQ(board->Score->text(), "3 - 4");
    EXPECT_FALSE(board->remainTime->sceneObject().activeSelf());
    c.HideScoreboard();
    EXPECT_FALSE(board->sceneObject().activeSelf());
}

}  // namespace
