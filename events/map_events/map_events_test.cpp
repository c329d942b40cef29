// The map events on the manual clock over a real SQLite database: the arena areas, the duel
// room with its bets, the Forgotten Temple, the cape raid and the desert war.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/entity_services.h"
#include "entities/player_combat.h"
#include "entities/player_skill_use.h"
#include "events/event_settings.h"
#include "events/map_events/arena_areas.h"
#include "events/map_events/map_events.h"
#include "net/network_identity.h"
#include "platform/engine/random.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "social/guild.h"
#include "trade/trade_test_fixture.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/travel/travel.h"

namespace VsDuelCommands {
void CmdCreateDuel(Player& p, std::int32_t type, std::int64_t bet);
}

namespace {

class MapEventsTest : public TradeScene {
protected:
    void SetUp() override {
        TradeScene::SetUp();
        if (IsSkipped()) return;
        EventHooks::ResetForTests();
        EventHooks& h = EventHooks::Current();
        h.NoticeOnServer = [this](const std::string& t) { notices.push_back("server " + t); };
        h.NoticeOnlyChat = [this](const std::string& t) { notices.push_back("chat " + t); };
        h.TeleportTo = [this](Player& p, std::int32_t zone) { notices.push_back("zone " + p.entityName() + " " + std::to_string(zone)); };
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            notices.push_back("log " + p.entityName() + " " + t);
        };
        if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
        RegisterMapEventsFeature();
    }
    void TearDown() override {
        EventHooks::ResetForTests();
        TradeScene::TearDown();
    }
    static int Sent(Player& p, const std::string& call) { return CallTrace::Count(p.entityName(), call); }
    static std::int64_t Coins(const std::string& account) {
        return Database::ExecuteScalar("SELECT COALESCE(SUM(price), 0) FROM TRADING_SHACK WHERE owner=@o AND itemName='REVENUE'",
                                       {{"@o", account}})
            ->AsInt64();
    }
    static std::int64_t StoredGold(Player& p) {
        return Database::ExecuteScalar("SELECT gold FROM characters_new WHERE id=@i", {{"@i", p.CharacterID}})->AsInt64();
    }
    static bool PotStored(const VsDuelArena& a) { return Database::GetEventSettingsString(a.PotKey()).has_value(); }
    static void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.5) FrameLoop::Step(0.5);
    }
    VsDuelArena& Arena() {
        SceneObject& o = SceneObject::Create("VsDuelArena");
        auto& a = o.AddComponent<VsDuelArena>(nlohmann::json::parse(
            R"({"VsTeam1StartPosition":[10,0,0],"VsTeam2StartPosition":[20,0,0],"VsEventEnteringPos":[0,0,30]})"));
        FrameLoop::Step(0.02);
        return a;
    }
    // A room of the two, joined, with the bet taken.
    void Joined(VsDuelArena& a, Player& one, Player& two, std::int64_t bet, std::int32_t type = 0) {
        a.createVsRoom(one, type, bet);
        ASSERT_TRUE(a.isVsEventFull);
        a.EnterVsRoom(two, a.vsEventPassword);
        ASSERT_EQ(a.VsTeam2Name, two.entityName());
    }
    static void MakeParty(const std::vector<Player*>& members) {
        ::Party p;
        p.members.emplace();
        for (Player* m : members) p.members->push_back(m->entityName());
        for (Player* m : members) m->party = p;
    }
    std::vector<std::string> notices;
};

// --- arena areas ----------------------------------------------------------------------------

TEST_F(MapEventsTest, EachAreaKindSetsWhatItOwnsOnTheServerAndTakesItBackOnLeaving) {
    struct Case {
        ArenaKind kind;
        std::function<bool(Player&)> set;  // true while inside
    } cases[] = {
        {ArenaKind::FightingArena, [](Player& p) { return p.inArena.Get(); }},
        {ArenaKind::Safe, [](Player& p) { return p.SafeArea; }},
        {ArenaKind::LunarEntry, [](Player& p) { return ArenaAreas::IsEnterLunarWar(p); }},
        {ArenaKind::NpBonus, [](Player& p) { return PlayerCombat::Of(p).NpBonusArea == 0.15f; }},
        {ArenaKind::MiningButton, [](Player& p) { return ArenaAreas::StandsIn(p, ArenaKind::MiningButton); }},
    };
    Player& p = Trader("Walker");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_FALSE(c.set(p));
        ArenaAreas::Entered(p, c.kind);
        EXPECT_TRUE(c.set(p));
        EXPECT_EQ(ArenaAreas::KindAt(p), static_cast<std::int32_t>(c.kind));
        ArenaAreas::Left(p, c.kind);
        EXPECT_FALSE(c.set(p));
        EXPECT_EQ(ArenaAreas::KindAt(p), -1);
    }
    // The quiz floor keeps the last side stepped on; leaving it does not clear the answer.
    ArenaAreas::Entered(p, ArenaKind::OxTrue);
    ArenaAreas::Left(p, ArenaKind::OxTrue);
    EXPECT_EQ(ArenaAreas::OXCevap(p), 1);
    ArenaAreas::Entered(p, ArenaKind::OxFalse);
    EXPECT_EQ(ArenaAreas::OXCevap(p), 0);
    // Two overlapping fighting volumes: leaving one keeps the player in the arena.
    ArenaAreas::Entered(p, ArenaKind::FightingArena);
    ArenaAreas::Entered(p, ArenaKind::FightingArena);
    ArenaAreas::Left(p, ArenaKind::FightingArena);
    EXPECT_TRUE(p.inArena.Get());
}

TEST_F(MapEventsTest, TheTeleportArrivalAreaIsSafeOnlyAfterTheMapsOwnTeleport) {
    Player& p = Trader("Traveller");
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);  // on foot
    EXPECT_FALSE(p.SafeArea);
    ArenaAreas::Left(p, ArenaKind::TeleportSafe);
    Travel::SetTeleportSafeArea(p, true);  // what the same-map gate sets
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);
    EXPECT_TRUE(p.SafeArea);
    EXPECT_FALSE(Travel::TeleportSafeArea(p));
    ArenaAreas::Left(p, ArenaKind::TeleportSafe);
    EXPECT_FALSE(p.SafeArea);
    // Walking back in after leaving is not safe again.
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);
    EXPECT_FALSE(p.SafeArea);
}

TEST_F(MapEventsTest, ThePhysicsTriggerSetsInArenaAndTheClientsClaimChangesNothing) {
    SceneObject& vol = SceneObject::Create("ArenaFight");
    vol.AddComponent<BoxCollider>(nlohmann::json{{"isTrigger", true}, {"size", {10, 10, 10}}});
    vol.AddComponent<ArenaEnter>(nlohmann::json{{"area", 0}});
    Player& a = Trader("Fighter");
    Player& b = Trader("Fighter2");
    a.sceneObject().AddComponent<CapsuleCollider>();
    b.sceneObject().AddComponent<CapsuleCollider>();
    // An observer trigger under the player is not the player.
    SceneObject& aggro = SceneObject::Create("ObserverAggro", &b.sceneObject().transform());
    aggro.AddComponent<SphereCollider>(nlohmann::json{{"isTrigger", true}, {"radius", 30}});
    a.transform().SetPosition({0, 0, 0});
    b.transform().SetPosition({40, 0, 0});
    FrameLoop::Step(0.1);
    EXPECT_TRUE(a.inArena.Get());
    EXPECT_FALSE(b.inArena.Get());
    // Same nation, both inside: they may fight; one stepping out ends that.
    b.transform().SetPosition({2, 0, 0});
    FrameLoop::Step(0.1);
    EXPECT_TRUE(PlayerSkillUse::CanAttack(a, b));
    b.transform().SetPosition({40, 0, 0});
    FrameLoop::Step(0.1);
    EXPECT_FALSE(b.inArena.Get());
    EXPECT_FALSE(PlayerSkillUse::CanAttack(a, b));
    ArenaAreas::CmdArenaGirdi(b, true);
    EXPECT_FALSE(b.inArena.Get());
}

// --- the duel room --------------------------------------------------------------------------

TEST_F(MapEventsTest, PasscodesAreFourDigitsFrom1000To9998) {
    VsDuelArena& a = Arena();
    Player& p = Trader("Maker");
    Random::Seed(7);
    int low = 10000, high = 0;
    for (int i = 0; i < 3000; ++i) {
        a.createVsRoom(p, 0, 0);
        low = std::min(low, a.vsEventPassword);
        high = std::max(high, a.vsEventPassword);
        a.VSRefreshEvent();
    }
    EXPECT_GE(low, 1000);
    EXPECT_LE(high, 9998);
    EXPECT_LT(low, 1100);
    EXPECT_GT(high, 9900);
}

TEST_F(MapEventsTest, RoomCreationRefusals) {
    struct Case {
        const char* what;
        std::int32_t type;
        std::int64_t bet, gold;
        const char* answer;  // nullptr: no answer and no room
        bool room;
    } cases[] = {
        {"single without bet", 0, 0, 0, nullptr, true},
        {"party without a party", 1, 0, 0, "you_re_not_in_party", false},
        {"clan side from a player", 2, 0, 0, nullptr, false},
        {"negative bet", 0, -1, 100, nullptr, false},
        {"bet above the gold", 0, 1001, 1000, "not_enough_coin", false},
        {"bet equal to the gold", 0, 1000, 1000, nullptr, true},
        {"bet whose pot would overflow", 0, INT64_MAX / 2 + 1, INT64_MAX, "not_enough_coin", false},
    };
    VsDuelArena& a = Arena();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& p = Trader("Maker" + std::to_string(i++), 35, c.gold);
        CallTrace::Clear();
        a.createVsRoom(p, c.type, c.bet);
        EXPECT_EQ(a.isVsEventFull, c.room);
        EXPECT_EQ(Sent(p, "TargetDuelPasscode("), c.room ? 1 : 0);
        if (c.answer) EXPECT_EQ(Sent(p, std::string("TargetVsEventLog(") + c.answer + ")"), 1);
        else EXPECT_EQ(Sent(p, "TargetVsEventLog("), 0);
        EXPECT_EQ(Gold(p), c.gold);  // nothing is taken before the join
        a.VSRefreshEvent();
    }
}

TEST_F(MapEventsTest, ASecondRoomIsRefusedAndAStaleRoomIsCleared) {
    VsDuelArena& a = Arena();
    Player& one = Trader("One");
    Player& two = Trader("Two");
    a.createVsRoom(one, 0, 0);
    a.createVsRoom(two, 0, 0);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(arena_is_ful)"), 1);
    EXPECT_EQ(a.VsTeam1Name, "One");
    Player::RemoveOnline(one);
    a.createVsRoom(two, 0, 0);  // refused once more, and the room with nobody left goes
    EXPECT_EQ(Sent(two, "TargetVsEventLog(arena_is_ful)"), 2);
    EXPECT_FALSE(a.isVsEventFull);
    a.createVsRoom(two, 0, 0);
    EXPECT_EQ(a.VsTeam1Name, "Two");
}

TEST_F(MapEventsTest, JoinRefusalsInTheirOrderAndTheWrongPasscodeWait) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Creator", 35, 1000);
    Player& poor = Trader("Poor", 35, 999);
    Player& two = Trader("Joiner", 35, 1000);
    Player& late = Trader("Late", 35, 1000);
    a.createVsRoom(one, 0, 1000);
    const std::int32_t pass = a.vsEventPassword;
    a.EnterVsRoom(two, pass == 9998 ? 1000 : pass + 1);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(vs_arena_wrong_passcode)"), 1);
    // Within the 3 s wait even the right passcode is not looked at.
    a.EnterVsRoom(two, pass);
    EXPECT_TRUE(a.VsTeam2Name.empty());
    Run(3.0);
    a.GetVsBetAmont(two, pass);
    EXPECT_EQ(Sent(two, "TargetDuelBetAmont(1000)"), 1);
    a.EnterVsRoom(poor, pass);
    EXPECT_EQ(Sent(poor, "TargetVsEventLog(vs_not_have_enought_money)"), 1);
    a.EnterVsRoom(one, pass);
    EXPECT_EQ(Sent(one, "TargetVsEventLog(already_entered_second_player)"), 1);
    // Two joiners in one frame: the first joins, the second is told so.
    a.EnterVsRoom(two, pass);
    a.EnterVsRoom(late, pass);
    EXPECT_EQ(a.VsTeam2Name, "Joiner");
    EXPECT_EQ(Sent(late, "TargetVsEventLog(already_entered_second_player)"), 1);
    EXPECT_EQ(Gold(late), 1000);
}

TEST_F(MapEventsTest, TheCreatorGoneOrPoorRefusesTheJoin) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Creator", 35, 500);
    Player& two = Trader("Joiner", 35, 500);
    a.createVsRoom(one, 0, 500);
    Gold(one) = 499;
    a.EnterVsRoom(two, a.vsEventPassword);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(vs_other_player_not_have_enought_money)"), 1);
    EXPECT_TRUE(a.isVsEventFull);
    Player::RemoveOnline(one);
    a.EnterVsRoom(two, a.vsEventPassword);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(vs_other_player_not_in_there)"), 1);
    EXPECT_FALSE(a.isVsEventFull);
    EXPECT_EQ(Gold(two), 500);
}

TEST_F(MapEventsTest, ASingleDuelWithA60MillionBetPaysTheWinnerTwiceTheBet) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Alice", 35, 70000000);
    Player& two = Trader("Bobby", 35, 60000000);
    Joined(a, one, two, 60000000);
    // Both paid and saved with the pot, in one write.
    EXPECT_EQ(Gold(one), 10000000);
    EXPECT_EQ(Gold(two), 0);
    EXPECT_EQ(StoredGold(one), 10000000);
    EXPECT_EQ(StoredGold(two), 0);
    EXPECT_TRUE(PotStored(a));
    EXPECT_EQ(Rows("VS"), 1);
    EXPECT_EQ(Sent(two, "TargetDuelEntered()"), 1);
    EXPECT_TRUE(one.inVsEvent && two.inVsEvent);
    EXPECT_EQ(one.VsEventTeam, 1);
    EXPECT_EQ(two.VsEventTeam, 2);
    EXPECT_EQ(two.scripts->pvpType(), PVPTYPE::EVERYONE);
    // 13 s of waiting in which neither can hurt the other.
    Run(12.5);
    EXPECT_FALSE(PlayerSkillUse::CanAttack(one, two));
    Run(1.0);
    EXPECT_TRUE(a.isVsEventActive);
    EXPECT_TRUE(PlayerSkillUse::CanAttack(one, two));
    CombatHooks::Current().VSRemovePlayer(two);  // the kill hook's call
    EXPECT_EQ(Coins("Alice_acc"), 120000000);
    EXPECT_EQ(Coins("Bobby_acc"), 0);
    EXPECT_FALSE(PotStored(a));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "chat Alice vs Bobby ws_event_finished_winner_is Alice"), 1);
    Run(5.0);
    EXPECT_FALSE(a.isVsEventFull);
    EXPECT_FALSE(one.inVsEvent);
    EXPECT_EQ(one.transform().position(), (Vector3{0, 0, 30}));
    EXPECT_EQ(Coins("Alice_acc"), 120000000);
}

TEST_F(MapEventsTest, NoticesFollowTheBet) {
    struct Case {
        std::int64_t bet;
        const char* ready;   // "server", "chat" or "" (the fighters' observers)
        const char* result;
    } cases[] = {
        {0, "", ""},
        {50000000, "chat", ""},
        {50000001, "chat", "chat"},
        {100000000, "chat", "chat"},
        {100000001, "server", "server"},
    };
    VsDuelArena& a = Arena();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bet);
        Player& one = Trader("A" + std::to_string(i), 35, c.bet);
        Player& two = Trader("B" + std::to_string(i++), 35, c.bet);
        notices.clear();
        Joined(a, one, two, c.bet);
        Run(14.0);
        a.VSRemovePlayer(two);
        const std::string sides = one.entityName() + " vs " + two.entityName();
        const std::string ready = c.bet > 0 ? sides + " ws_is_starting_with_bet " + std::to_string(c.bet) + " dinar."
                                            : sides + " ws_is_starting_without_bet";
        const std::string result = sides + " ws_event_finished_winner_is " + one.entityName();
        std::vector<std::string> want;
        if (*c.ready) {
            want.push_back(std::string(c.ready) + " " + ready);
            want.push_back(std::string(c.ready) + " " +
                           (c.bet > 0 ? sides + " ws_is_started_with_bet " + std::to_string(c.bet) + " dinar." : ""));
        }
        if (*c.result) want.push_back(std::string(c.result) + " " + result);
        EXPECT_EQ(notices, want);
        Run(5.0);
    }
}

TEST_F(MapEventsTest, APartyDuelEndsWhenASideIsBeatenNotAtTheFirstDeath) {
    VsDuelArena& a = Arena();
    std::vector<Player*> red, blue;
    for (int i = 0; i < 3; ++i) {
        red.push_back(&Trader("Red" + std::to_string(i), 35, 1000));
        blue.push_back(&Trader("Blue" + std::to_string(i), 35, 1000));
    }
    MakeParty(red);
    MakeParty(blue);
    Joined(a, *red[0], *blue[0], 1000, 1);
    EXPECT_EQ(a.VsTeam1.size(), 3u);
    EXPECT_EQ(a.VsTeam2.size(), 3u);
    for (Player* p : blue) EXPECT_EQ(Gold(*p), p == blue[0] ? 0 : 1000);  // the side's named player pays
    Run(14.0);
    a.VSRemovePlayer(*blue[0]);
    Run(6.0);
    EXPECT_TRUE(a.isVsEventActive);  // two of blue still stand
    a.VSRemovePlayer(*blue[1]);
    EXPECT_TRUE(a.isVsEventActive);
    a.VSRemovePlayer(*blue[2]);
    EXPECT_FALSE(a.isVsEventActive);
    EXPECT_EQ(Coins("Red0_acc"), 2000);
    Run(5.0);
    for (Player* p : blue) EXPECT_EQ(p->transform().position(), (Vector3{0, 0, 30}));
}

TEST_F(MapEventsTest, LeavingAPaidDuelForfeitsAndAResetWithNoSideAtFaultRefunds) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Stayer", 35, 5000);
    Player& two = Trader("Leaver", 35, 5000);
    Joined(a, one, two, 5000);
    a.ExitDuel(two);
    EXPECT_EQ(Coins("Stayer_acc"), 10000);
    EXPECT_EQ(Coins("Leaver_acc"), 0);
    EXPECT_FALSE(a.isVsEventFull);

    Player& three = Trader("Third", 35, 5000);
    Joined(a, one, three, 0);  // no bet: nothing to pay
    a.ExitDuel(three);
    EXPECT_EQ(Coins("Stayer_acc"), 10000);

    Player& four = Trader("Fourth", 35, 5000);
    Gold(one) = 5000;
    Joined(a, one, four, 5000);
    a.VSRefreshEvent();  // the GM's reset
    EXPECT_EQ(Coins("Stayer_acc"), 15000);
    EXPECT_EQ(Coins("Fourth_acc"), 5000);
    EXPECT_FALSE(PotStored(a));

    // A fighter who goes offline after paying gives the duel away.
    Player& five = Trader("Fifth", 35, 5000);
    Gold(one) = 5000;
    Joined(a, one, five, 5000);
    Player::RemoveOnline(five);
    Run(1.5);
    EXPECT_EQ(Coins("Stayer_acc"), 25000);
    EXPECT_FALSE(a.isVsEventFull);
}

TEST_F(MapEventsTest, APotLeftByAKilledServerIsRefundedOnceAtItsNextStart) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Killed1", 35, 800);
    Player& two = Trader("Killed2", 35, 800);
    Joined(a, one, two, 800);
    EXPECT_TRUE(PotStored(a));
    Scene::DestroyImmediate(a.sceneObject());  // the process ends here; its rows stay
    VsDuelArena& again = Arena();              // start of the next run
    EXPECT_EQ(Coins("Killed1_acc"), 800);
    EXPECT_EQ(Coins("Killed2_acc"), 800);
    again.RefundStalePot();
    EXPECT_EQ(Coins("Killed1_acc"), 800);
}

TEST_F(MapEventsTest, DuelCommandsNeedALiveArenaNpcInReach) {
    VsDuelArena& a = Arena();
    Player& p = Trader("Asker");
    VsDuelCommands::CmdCreateDuel(p, 0, 0);
    EXPECT_FALSE(a.isVsEventFull);  // no target at all
    SceneObject& o = SceneObject::Create("[Arena] Master");
    o.AddComponent<NetworkIdentity>();
    auto& npc = o.AddComponent<NpcBehaviour>(nlohmann::json{{"isArenaManager", true}});
    FrameLoop::Step(0.02);
    npc.healthMax = 100;
    npc.SetHealth(100);
    p.SetTarget(&npc);
    o.transform().SetPosition({p.interactionRange + 3, 0, 0});
    VsDuelCommands::CmdCreateDuel(p, 0, 0);
    EXPECT_FALSE(a.isVsEventFull);
    o.transform().SetPosition({1, 0, 0});
    VsDuelCommands::CmdCreateDuel(p, 0, 0);
    EXPECT_TRUE(a.isVsEventFull);
}

}  // namespace
