// The border defence war on the manual clock: the entry map's window, pairing and batches, the
// event map's zones, points, monument and finish, the blocking areas and the join window.
#include "events/wars/wars_test_fixture.h"
#include "events/wars/wars_internal.h"

#include "net/network_identity.h"

namespace {

// The tests run one side of the war at a time, either the entry map that collects and sends
// players or the event map that receives them. The helpers stand in for the other side: SentToWar
// reads what the entry map sent, while OpenEventMap and Arrive write the bus keys that the entry
// map would have written.
class BorderDefence : public WarsScene {
protected:
    // The names sent to gate 6, in order.
    std::vector<std::string> SentToWar() const {
        std::vector<std::string> out;
        // An entry counts only in the form "teleport NAME 6". The prefix takes 9 characters and
        // the suffix 2, so "teleport H0 6" with its 13 characters yields the 2 of "H0".
        for (const std::string& c : calls)
            if (c.rfind("teleport ", 0) == 0 && c.size() > 11 && c.substr(c.size() - 2) == " 6")
                out.push_back(c.substr(9, c.size() - 11));
        return out;
    }
    // The event map with the war open (the entry map's signal read).
    Wars& OpenEventMap() {
        Wars& w = Map("event");
        Run(1.1);  // the event map's first tick clears a stale signal
        // The signal has to be written after that first tick or it would be cleared as stale. The
        // second run gives the map a tick to read it.
        Bus().WriteInt("isBDWOpen", 1);
        Run(1.1);
        EXPECT_TRUE(manager->bdw.BDWOpen);
        return w;
    }
    // The key must be on the bus before IsPlayerInEvent runs, because that call consumes it and
    // sends an unplaced player without a key to zone 0.
    Player& Arrive(const std::string& name, std::int32_t nation) {
        Player& p = Warrior(name, nation);
        Bus().WriteInt("bdw-" + name, 1);
        manager->IsPlayerInEvent(p);
        return p;
    }
    static std::int32_t Zone(const Player& p) { return p.GetComponent<NetworkIdentity>()->observerZone; }
};

TEST_F(BorderDefence, PairingSendsNationsInTurnInBatchesOfFourteen) {
    struct Case {
        int humans, vazez;
        std::size_t firstTick;  // sent by the first sending tick
        bool canStartAfterFirst;
    };
    // Ten against four makes four pairs, so the first sending tick moves 8 players and raises
    // bdwCanStart at once. Seven against seven fills a batch of exactly 14, and the start signal
    // comes one tick later.
    for (const Case c : {Case{10, 4, 8, true}, Case{7, 7, 14, false}}) {
        SCOPED_TRACE(std::to_string(c.humans) + " and " + std::to_string(c.vazez));
        // Both cases run in one test body, so recorded calls and the start key of the first case
        // would otherwise count in the second.
        calls.clear();
        CallTrace::Clear();
        Bus().Delete("bdwCanStart");
        Wars& w = Map("rizador");
        std::vector<Player*> humans, vazez;
        for (int i = 0; i < c.humans; ++i) humans.push_back(&Warrior("H" + std::to_string(i), 1, 59, 700));
        for (int i = 0; i < c.vazez; ++i) vazez.push_back(&Warrior("V" + std::to_string(i), 2, 59, 700));
        w.OpenBDW();
        EXPECT_EQ(Sent(*humans[0], "TargetBDWDoorOpen(70)"), 1);
        EXPECT_EQ(Calls("notice dwm_has_starting"), 1);
        // All humans ask before the first vazez does, so the alternating order expected below can
        // only come from the pairing, not from the order of the requests.
        for (Player* p : humans) w.EnterBDWRequest(*p);
        for (Player* p : vazez) w.EnterBDWRequest(*p);
        Run(70.5);
        EXPECT_TRUE(w.bdw.BDWDoorOpen);  // 70 s counted down, closed on the 71st tick
        Run(1);
        EXPECT_FALSE(w.bdw.BDWDoorOpen);
        EXPECT_EQ(Bus().ReadInt("isBDWOpen"), 1);
        // Closing the door and sending are separate ticks: on the closing one the war is signalled
        // but nobody has left yet.
        EXPECT_TRUE(SentToWar().empty());
        Run(1);
        const std::vector<std::string> sent = SentToWar();
        ASSERT_EQ(sent.size(), c.firstTick);
        // Pairs leave vazez first: index 0 is V0, 1 is H0, 2 is V1, 3 is H1.
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(sent[i], (i % 2 == 0 ? "V" : "H") + std::to_string(i / 2));
        EXPECT_EQ(Bus().ReadInt("bdw-" + sent.back()), 1);
        EXPECT_EQ(Bus().ReadInt("bdwCanStart"), c.canStartAfterFirst ? 1 : 0);
        // One more tick must not send anyone a second time, and by then the start signal is up in
        // both cases.
        Run(1);
        EXPECT_EQ(SentToWar().size(), c.firstTick);
        EXPECT_EQ(Bus().ReadInt("bdwCanStart"), 1);
        // The requesters beyond the smaller nation stay home.
        if (c.humans > c.vazez) {
            EXPECT_EQ(Bus().Read("bdw-H9"), "");
        }
    }
}

// Ten pairs need two batches, 14 and then 6. An event map that starts after the signal has lost
// the war it was told about, so the second batch must stay home and bdwCanStart must stay down; a
// start during the window comes before the signal and changes nothing.
TEST_F(BorderDefence, AnEventMapStartingAfterTheSignalStopsTheSendingOneStartingBeforeDoesNot) {
    // The key is what the event map writes as it starts (see the Lunar test of its start).
    for (const bool afterSignal : {false, true}) {
        SCOPED_TRACE(afterSignal ? "started after the signal" : "started during the window");
        calls.clear();
        CallTrace::Clear();
        Bus().Delete("bdwCanStart");
        Wars& w = Map("rizador");
        std::vector<Player*> all;
        for (int i = 0; i < 10; ++i) {
            all.push_back(&Warrior("H" + std::to_string(i), 1, 59, 700));
            all.push_back(&Warrior("V" + std::to_string(i), 2, 59, 700));
        }
        w.OpenBDW();
        for (Player* p : all) w.EnterBDWRequest(*p);
        // After 60 of the 70 seconds the window is still open, so a key written here precedes the
        // signal.
        Run(60);
        if (!afterSignal) Bus().WriteInt(wars::kBdwWarGone, 1);
        Run(12.5);  // closed, and the first batch of 14 sent
        ASSERT_EQ(SentToWar().size(), 14u);
        if (afterSignal) Bus().WriteInt(wars::kBdwWarGone, 1);
        Run(3);
        EXPECT_EQ(SentToWar().size(), afterSignal ? 14u : 20u);
        EXPECT_EQ(Bus().ReadInt("bdwCanStart"), afterSignal ? 0 : 1);
        // H9 belongs to the last pair, so its arrival key exists only if the second batch went
        // out.
        EXPECT_EQ(Bus().Read("bdw-H9"), afterSignal ? "" : "1");
    }
}

TEST_F(BorderDefence, RequestsBelowTheBarTwiceOrOutsideTheWindowAreNotListed) {
    Wars& w = Map("rizador");
    Player& low = Warrior("Low", 1, 57, 600);
    // One point under the bar that Ok meets exactly, at the same level, so only the points can
    // refuse this one.
    Player& edge = Warrior("Edge", 1, 59, 699);
    Player& ok = Warrior("Ok", 1, 59, 700);
    // Far above the bar, so when this request is refused at the end the closed window is the only
    // possible reason.
    Player& late = Warrior("Late", 2, 70, 5000);
    w.EnterBDWRequest(ok);  // the window is not open yet
    EXPECT_TRUE(w.bdw.PlayersWhoEnterBDW.empty());
    w.OpenBDW();
    // Ok asks twice in a row and must still be listed once.
    for (Player* p : {&low, &edge, &ok, &ok}) w.EnterBDWRequest(*p);
    EXPECT_EQ(w.bdw.PlayersWhoEnterBDW, std::vector<std::string>{"Ok"});
    w.CancelBDWRequest(ok);
    EXPECT_TRUE(w.bdw.PlayersWhoEnterBDW.empty());
    // The 70 second window closes on its 71st tick, so 72 seconds is just past it.
    Run(72);
    w.EnterBDWRequest(late);
    EXPECT_TRUE(w.bdw.PlayersWhoEnterBDW.empty());
}

TEST_F(BorderDefence, ArrivalsFillZonesOfSevenByNation) {
    OpenEventMap();
    Wars& w = Wars::Of(*manager);
    std::vector<Player*> humans;
    for (int i = 0; i < 15; ++i) humans.push_back(&Arrive("H" + std::to_string(i), 1));
    // Nations are counted separately: after fifteen humans the first vazez still lands in zone 1.
    Player& vazez = Arrive("V0", 2);
    EXPECT_EQ(w.bdw.BDWHumans[1].size(), 7u);
    EXPECT_EQ(w.bdw.BDWHumans[2].size(), 7u);
    EXPECT_EQ(w.bdw.BDWHumans[3], std::vector<std::string>{"H14"});
    // Indexes 6 and 7 are the two sides of the first zone border, and 14 is the first player of
    // the third zone.
    EXPECT_EQ(Zone(*humans[6]), 1);
    EXPECT_EQ(Zone(*humans[7]), 2);
    EXPECT_EQ(Zone(*humans[14]), 3);
    EXPECT_EQ(Zone(vazez), 1);
    EXPECT_TRUE(humans[0]->inBDW);
    EXPECT_TRUE(Near(humans[0]->transform().position(), At("BDWHumanStart")));
    EXPECT_TRUE(Near(vazez.transform().position(), At("BDWVazezStart")));
    EXPECT_EQ(Bus().Read("bdw-H0"), "");  // the key is taken on arrival
    // Without a key the arrival goes to zone 0.
    Player& stranger = Warrior("Stranger", 1);
    manager->IsPlayerInEvent(stranger);
    EXPECT_EQ(Calls("teleport Stranger 0"), 1);
    EXPECT_FALSE(stranger.inBDW);
}

TEST_F(BorderDefence, ZoneResultsPayTheWinnersAndEveryoneGoesHome) {
    struct Case {
        std::int32_t h, k;
        const char* winner;  // "H", "V" or ""
    };
    // A human lead of 20 to 10 pays the humans and 14 to 10 pays nobody. 10 to 21 pays the vazez,
    // and so does the tie at 25.
    const Case cases[] = {{20, 10, "H"}, {14, 10, ""}, {10, 21, "V"}, {25, 25, "V"}};
    Wars& w = OpenEventMap();
    // Points are refused until the fighting has begun, so without this call the scores below would
    // stay at 0.
    w.StartBdwForPlayers();
    // One zone per case: seven of each nation fill a zone.
    std::vector<std::pair<Player*, Player*>> firsts;
    // The zones fill in order, so the players of round z land in zone z + 1 and firsts[z] holds
    // one player of each nation from it.
    for (int z = 0; z < 4; ++z)
        for (int i = 0; i < 7; ++i) {
            Player& h = Arrive("H" + std::to_string(z) + std::to_string(i), 1);
            Player& v = Arrive("V" + std::to_string(z) + std::to_string(i), 2);
            if (i == 0) firsts.push_back({&h, &v});
        }
    for (int z = 0; z < 4; ++z) {
        w.AddPointToTeam(z + 1, 1, cases[z].h);
        w.AddPointToTeam(z + 1, 2, cases[z].k);
    }
    // Each change of points is shown to the whole zone, the other nation included. The pair (20,
    // 10) appears only after the second call.
    EXPECT_EQ(Sent(*firsts[0].second, "TargetBrodcastBDWScore(20, 10)"), 1);
    w.FinishBDW();
    for (int z = 0; z < 4; ++z) {
        SCOPED_TRACE(std::to_string(cases[z].h) + ":" + std::to_string(cases[z].k));
        Player& h = *firsts[z].first;
        Player& v = *firsts[z].second;
        EXPECT_EQ(Count(h, "crack_redchest"), std::string(cases[z].winner) == "H" ? 1 : 0);
        EXPECT_EQ(Count(v, "crack_redchest"), std::string(cases[z].winner) == "V" ? 1 : 0);
        // The chest is for winners only, but the five potions go to everyone, also in the
        // undecided zone.
        EXPECT_EQ(Count(h, "potion_health"), 5);
        EXPECT_EQ(Count(v, "potion_health"), 5);
        EXPECT_EQ(Sent(h, "TargetTeleportTo(3)"), 1);
        EXPECT_EQ(Sent(v, "TargetTeleportTo(2)"), 1);
    }
    EXPECT_FALSE(manager->bdw.BDWOpen);
    // The finish puts the placing state back, so the next war starts filling from zone 1 again.
    EXPECT_TRUE(w.bdw.BDWHumans.empty());
    EXPECT_EQ(w.bdw.BDWnowHumanIndex, 1);
    EXPECT_EQ(w.bdw.BDWhumanCount, 0);
}

TEST_F(BorderDefence, TheWarRunsFromTheSignalToTheFinishAndScoresTheMonumentOncePerLivingPlayer) {
    Wars& w = OpenEventMap();
    Player& a = Arrive("A", 1);
    Player& b = Arrive("B", 1);
    Player& dead = Arrive("Dead", 1);
    Player& far = Arrive("Far", 1);
    Player& v = Arrive("V", 2);
    // A body with several colliders still counts once: it is the player that scores.
    for (Player* p : {&a, &b, &dead}) p->transform().SetPosition(At("BDWCenter") + Vector3{3, 0, 0});
    // Dead stands at the monument like A and B, so only its health keeps it from scoring. Far is
    // alive but never moved there.
    dead.SetHealth(0);
    Bus().WriteInt("bdwCanStart", 1);
    Run(1.05);
    EXPECT_EQ(Bus().ReadInt("bdwCanStart"), 0);
    // The fighting starts 20 seconds after the start signal is read: not yet here, but within the
    // next 0.6 seconds.
    Run(19.5);
    EXPECT_FALSE(w.bdw.IsBdwStarted);
    EXPECT_EQ(w.bdw.BDWremainTimeInt, 600);
    w.AddPointToTeam(1, 2, 15);  // refused before the fighting
    EXPECT_EQ(w.bdw.BDWVazezPoints[1], 0);
    Run(0.6);
    ASSERT_TRUE(w.bdw.IsBdwStarted);
    EXPECT_EQ(Sent(v, "TargetBdwHasStarted(600)"), 1);
    Run(6.5);  // the ticks at 600 and 595 seconds left
    // Two ticks with two living players at the monument give 4.
    EXPECT_EQ(w.bdw.BDWHumanPoints[1], 4);
    // A kill: 15 for the killer's zone and nation, shown to the zone.
    manager->CallPlayerKilledPvP(v, far);
    EXPECT_EQ(w.bdw.BDWVazezPoints[1], 15);
    EXPECT_EQ(Sent(a, "TargetBrodcastBDWScore(4, 15)"), 1);
    // The monument scores every 5 seconds from 600 down to 0, and counting both ends makes 121
    // ticks.
    Run(600);
    EXPECT_FALSE(manager->bdw.BDWOpen);
    // 121 monument ticks of two players: 242 against 15, and a relog now goes to zone 0.
    EXPECT_EQ(Count(a, "crack_redchest"), 1);
    EXPECT_EQ(Count(v, "crack_redchest"), 0);
    EXPECT_EQ(Count(far, "potion_health"), 5);
    EXPECT_EQ(Sent(a, "TargetBrodcastBDWScore(242, 15)"), 1);
    Player& again = Warrior("Again", 1);
    manager->IsPlayerInEvent(again);
    EXPECT_EQ(Calls("teleport Again 0"), 1);
}

// H7 is the eighth arrival and so alone in zone 2. The lists hold names, which is how a new Player
// object of the same name gets its old place back.
TEST_F(BorderDefence, APlacedPlayerWhoRelogsReturnsToItsZoneAndSeesTheClock) {
    Wars& w = OpenEventMap();
    for (int i = 0; i < 8; ++i) Arrive("H" + std::to_string(i), 1);
    w.StartBdwForPlayers();
    Scene::DestroyImmediate(Player::FindOnline("H7")->sceneObject());
    ASSERT_EQ(Player::FindOnline("H7"), nullptr);
    CallTrace::Clear();
    Player& back = Warrior("H7", 1);
    manager->IsPlayerInEvent(back);  // no key any more
    EXPECT_EQ(Calls("teleport H7 0"), 0);
    EXPECT_TRUE(back.inBDW);
    EXPECT_EQ(Zone(back), 2);
    EXPECT_TRUE(Near(back.transform().position(), At("BDWHumanStart")));
    // Still one entry: returning must not list the name a second time.
    EXPECT_EQ(w.bdw.BDWHumans[2], std::vector<std::string>{"H7"});
    w.LoadPlayerToClient(back);
    EXPECT_EQ(Sent(back, "TargetBdwHasStarted(600)"), 1);
    EXPECT_EQ(Sent(back, "TargetEnterBDW()"), 1);
}

TEST_F(BorderDefence, TheBlockingAreaKillsAnIntruderWhoStaysThreeSeconds) {
    Map("event");
    struct Case {
        double stay;
        bool dies;
    };
    int n = 0;
    // Two seconds inside plus the two seconds after leaving pass the three second mark, so the
    // first case also proves that leaving calls off the kill.
    for (const Case c : {Case{2, false}, Case{3.1, true}}) {
        SCOPED_TRACE(c.stay);
        BDWBlocks& block = SceneObject::Create("Block" + std::to_string(n)).AddComponent<BDWBlocks>();
        block.vazezBlock = true;
        Player& intruder = Warrior("V" + std::to_string(n), 2);
        Player& owner = Warrior("H" + std::to_string(n++), 1);
        hooks_.clear();
        block.Entered(intruder);
        block.Entered(owner);
        // Only the intruder is warned. The human gets no message, as a vazezBlock does not act on
        // that nation.
        EXPECT_EQ(hooks_, std::vector<std::string>{intruder.entityName() + " only exit_area_in_3_sec_bdw"});
        Run(c.stay);
        block.Left(intruder);
        Run(2);
        EXPECT_EQ(intruder.health() <= 0, c.dies);
        EXPECT_GT(owner.health(), 0);
    }
}

TEST_F(BorderDefence, TheJoinWindowShowsItsOwnBarAndSendsTheRequest) {
    Map("rizador");
    Player& local = Warrior("Local", 1, 57, 600);
    // The window reads the local player through this hook, so the level changes made below reach
    // it.
    Utils::ClientLocalPlayerHook() = [&local] { return &local; };
    BDWScreen& s = BDWScreen::FindOrCreate();
    s.StartWindow(70);
    FrameLoop::Step(0.1);
    EXPECT_TRUE(s.katilButtonEnabled);  // the window's bar is 55 and 500
    EXPECT_EQ(s.katilButtonName, "KATIL");
    EXPECT_EQ(s.mainText, "Defence The Monument etkinliği 70 saniye içinde başlayacak!");
    s.PressButton();
    EXPECT_TRUE(s.katildi);
    EXPECT_EQ(s.katilButtonName, "İptal");
    s.PressButton();
    EXPECT_EQ(s.katilButtonName, "Katıl");
    local.level = 50;
    // The second that passes both lowers the countdown to 69 and checks the level again, now 50
    // and under the bar.
    Run(1.5);
    EXPECT_FALSE(s.katilButtonEnabled);
    EXPECT_EQ(s.katilButtonName, "+55LV-500NP");
    EXPECT_EQ(s.mainText, "Defence The Monument etkinliği 69 saniye içinde başlayacak!");
    Run(1);  // after 2 s the button is no longer re-evaluated
    // Level 60 would pass, so a button that stays disabled shows that the checking has ended.
    local.level = 60;
    Run(1);
    EXPECT_FALSE(s.katilButtonEnabled);
    Run(70);
    EXPECT_FALSE(s.shown);
}

}  // namespace
