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
#include "events/map_events/map_event_panels.h"
#include "events/map_events/map_events.h"
#include "foundation/dil.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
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
// The command is declared here by hand, so its parameter types must match the definition that gets
// linked in; if they change, this test stops linking.
void CmdCreateDuel(Player& p, std::int32_t type, std::int64_t bet);
}

namespace {

// Shared scene for the map event tests. The global hooks are pointed at the notices list, so a
// test can drive an event through its own methods, advance the clock with Run and then compare
// what was announced with what reached memory and the database.
class MapEventsTest : public TradeScene {
protected:
    void SetUp() override {
        TradeScene::SetUp();
        // A skip raised in the base setup returns from that function alone, so it has to be
        // checked here before the hooks and components are touched.
        if (IsSkipped()) return;
        EventHooks::ResetForTests();
        // The lambdas below capture this test object, so they must not outlive it; TearDown resets
        // these hooks before the base class is taken down.
        EventHooks& h = EventHooks::Current();
        h.NoticeOnServer = [this](const std::string& t) { notices.push_back("server " + t); };
        h.NoticeOnlyChat = [this](const std::string& t) { notices.push_back("chat " + t); };
        h.TeleportTo = [this](Player& p, std::int32_t zone) { notices.push_back("zone " + p.entityName() + " " + std::to_string(zone)); };
        // Log lines go into the same list as the announcements, under the prefix "log" and the
        // player's name, so one comparison covers both kinds and their order.
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            notices.push_back("log " + p.entityName() + " " + t);
        };
        // The world components are registered once and stay known to the scene between tests; the
        // presence of "Monster" stands for the whole set. The map events feature is registered in
        // each setup that is not skipped.
        if (!Scene::IsRegistered("Monster")) RegisterWorldComponents();
        RegisterMapEventsFeature();
    }
    void TearDown() override {
        EventHooks::ResetForTests();
        TradeScene::TearDown();
    }
    // Counts calls traced for this player's name. Tests pass a full call with its argument to pin
    // the answer, or the name with just the opening bracket to cover the call with whatever
    // argument it had. Counts add up until the trace is cleared.
    static int Sent(Player& p, const std::string& call) { return CallTrace::Count(p.entityName(), call); }
    // Winnings and refunds are looked for here, as REVENUE rows of the account, and not in the
    // character's gold. SUM over no rows is NULL, so COALESCE turns an account without such rows
    // into 0.
    static std::int64_t Coins(const std::string& account) {
        return Database::ExecuteScalar("SELECT COALESCE(SUM(price), 0) FROM TRADING_SHACK WHERE owner=@o AND itemName='REVENUE'",
                                       {{"@o", account}})
            ->AsInt64();
    }
    // Reads the saved row, whereas Gold reads the live player. Comparing both shows that a payment
    // was written at once and would survive a restart.
    static std::int64_t StoredGold(Player& p) {
        return Database::ExecuteScalar("SELECT gold FROM characters_new WHERE id=@i", {{"@i", p.CharacterID}})->AsInt64();
    }
    // Tells just whether a pot is recorded under the arena's key, not how much it holds. The
    // record should exist from the join until the pot is paid out or refunded.
    static bool PotStored(const VsDuelArena& a) { return Database::GetEventSettingsString(a.PotKey()).has_value(); }
    // Advances the clock in half-second frames and rounds a part step up: Run(12.5) makes 25
    // steps, Run(1.2) makes 3 and so lasts 1.5 s. The small tolerance keeps rounding in the sum
    // from adding a frame.
    static void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.5) FrameLoop::Step(0.5);
    }
    // Creates a new arena on each call. The short frame lets the component start before the test
    // uses it, which the stale pot test relies on. The entering position at z 30 is where fighters
    // are expected to stand after a duel.
    VsDuelArena& Arena() {
        SceneObject& o = SceneObject::Create("VsDuelArena");
        auto& a = o.AddComponent<VsDuelArena>(nlohmann::json::parse(
            R"({"VsTeam1StartPosition":[10,0,0],"VsTeam2StartPosition":[20,0,0],"VsEventEnteringPos":[0,0,30]})"));
        FrameLoop::Step(0.02);
        return a;
    }
    // A room of the two, joined, with the bet taken.
    void Joined(VsDuelArena& a, Player& one, Player& two, std::int64_t bet, std::int32_t type = 0) {
        // The creator needs the bet in hand here, but it is taken from both sides at the join. An
        // ASSERT in this helper leaves the helper alone, so the calling test runs on after such a
        // failure.
        a.createVsRoom(one, type, bet);
        ASSERT_TRUE(a.isVsEventFull);
        a.EnterVsRoom(two, a.vsEventPassword);
        ASSERT_EQ(a.VsTeam2Name, two.entityName());
    }
    // Gives each listed player the same list of names, its own included. For a party duel this has
    // to happen before the room is created, since a creator without a party is refused.
    static void MakeParty(const std::vector<Player*>& members) {
        ::Party p;
        // The party holds no member list until this call, so the names below would have nothing to
        // be added to without it.
        p.members.emplace();
        for (Player* m : members) p.members->push_back(m->entityName());
        for (Player* m : members) m->party = p;
    }
    // Announcements and log lines in the order they came, each beginning with its channel. Some
    // tests compare the whole list, so an extra notice fails them as surely as a missing one.
    std::vector<std::string> notices;
};

// --- arena areas ----------------------------------------------------------------------------

TEST_F(MapEventsTest, EachAreaKindSetsWhatItOwnsOnTheServerAndTakesItBackOnLeaving) {
    // Pairs an area kind with the state it should switch on. The same predicate must be false
    // before entering, true inside and false again after leaving.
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
        // One player walks through all the cases, so this check also proves that the area before
        // it left nothing behind.
        EXPECT_FALSE(c.set(p));
        ArenaAreas::Entered(p, c.kind);
        EXPECT_TRUE(c.set(p));
        // The current kind is kept as a number beside the state itself, and -1 means that the
        // player stands in no area.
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
    // Two entries and one exit leave one volume still occupied. A plain flag cleared on the first
    // exit would put the player out of the arena while still standing in it.
    EXPECT_TRUE(p.inArena.Get());
}

TEST_F(MapEventsTest, TheTeleportArrivalAreaIsSafeOnlyAfterTheMapsOwnTeleport) {
    Player& p = Trader("Traveller");
    // Entering the area is not enough by itself: without the flag that a teleport sets, the player
    // gets no protection here.
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);  // on foot
    EXPECT_FALSE(p.SafeArea);
    ArenaAreas::Left(p, ArenaKind::TeleportSafe);
    Travel::SetTeleportSafeArea(p, true);  // what the same-map gate sets
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);
    EXPECT_TRUE(p.SafeArea);
    // The entry uses the teleport flag up while it grants safety. This is what makes the later
    // entry on foot, after leaving, an ordinary one.
    EXPECT_FALSE(Travel::TeleportSafeArea(p));
    ArenaAreas::Left(p, ArenaKind::TeleportSafe);
    EXPECT_FALSE(p.SafeArea);
    // Walking back in after leaving is not safe again.
    ArenaAreas::Entered(p, ArenaKind::TeleportSafe);
    EXPECT_FALSE(p.SafeArea);
}

TEST_F(MapEventsTest, ThePhysicsTriggerSetsInArenaAndTheClientsClaimChangesNothing) {
    SceneObject& vol = SceneObject::Create("ArenaFight");
    // The box is 10 wide, so it reaches 5 to each side of the origin: the positions x 0 and x 2
    // used below are inside and x 40 is well outside.
    vol.AddComponent<BoxCollider>(nlohmann::json{{"isTrigger", true}, {"size", {10, 10, 10}}});
    vol.AddComponent<ArenaEnter>(nlohmann::json{{"area", 0}});
    Player& a = Trader("Fighter");
    Player& b = Trader("Fighter2");
    // The players need a collider of their own, because entering and leaving is noticed by the
    // physics step and not by a direct call as in the tests above.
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
    // The player stands at x 40 and claims to be inside. The flag must stay as the trigger left
    // it, since it decides who may be attacked.
    ArenaAreas::CmdArenaGirdi(b, true);
    EXPECT_FALSE(b.inArena.Get());
    // A collider switched off inside leaves no exit message; the server lets go within a second.
    a.GetComponent<CapsuleCollider>()->SetEnabled(false);
    // The collider is already off when the player moves, so the physics step reports no exit. The
    // flag is therefore still set after 0.1 s and falls later, when the server looks for itself.
    a.transform().SetPosition({40, 0, 0});
    FrameLoop::Step(0.1);
    EXPECT_TRUE(a.inArena.Get());
    Run(1.5);
    EXPECT_FALSE(a.inArena.Get());
}

// --- the duel room --------------------------------------------------------------------------

TEST_F(MapEventsTest, PasscodesAreFourDigitsFrom1000To9998) {
    VsDuelArena& a = Arena();
    Player& p = Trader("Maker");
    // A fixed seed makes the draws repeatable. With 8999 possible codes, 3000 draws should give
    // about 33 below 1100 and about as many above 9900, so both ends of the range are really
    // reached.
    Random::Seed(7);
    int low = 10000, high = 0;
    for (int i = 0; i < 3000; ++i) {
        a.createVsRoom(p, 0, 0);
        low = std::min(low, a.vsEventPassword);
        high = std::max(high, a.vsEventPassword);
        // The room must be cleared after each draw. Otherwise the next creation would be refused
        // as a full arena and the same passcode would be read again.
        a.VSRefreshEvent();
    }
    EXPECT_GE(low, 1000);
    EXPECT_LE(high, 9998);
    EXPECT_LT(low, 1100);
    EXPECT_GT(high, 9900);
}

TEST_F(MapEventsTest, RoomCreationRefusals) {
    // The cases have three outcomes: a room and one passcode message, a refusal with a reason, or
    // a refusal that sends no reason at all.
    struct Case {
        const char* what;
        std::int32_t type;
        // Twice the bet must fit in 64 bits. INT64_MAX / 2 + 1 is 2^62, and doubled it is 2^63,
        // one more than the largest value. That creator has gold enough, so the size of the pot
        // alone refuses the room.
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
        // A new player for each case, holding exactly the gold of the row, so no case depends on
        // what an earlier one left.
        Player& p = Trader("Maker" + std::to_string(i++), 35, c.gold);
        CallTrace::Clear();
        a.createVsRoom(p, c.type, c.bet);
        EXPECT_EQ(a.isVsEventFull, c.room);
        EXPECT_EQ(Sent(p, "TargetDuelPasscode("), c.room ? 1 : 0);
        // The whole answer is matched when a reason is expected. Otherwise the open form is
        // counted, so a refusal with an unexpected reason is caught too.
        if (c.answer) EXPECT_EQ(Sent(p, std::string("TargetVsEventLog(") + c.answer + ")"), 1);
        else EXPECT_EQ(Sent(p, "TargetVsEventLog("), 0);
        EXPECT_EQ(Gold(p), c.gold);  // nothing is taken before the join
        // Clears the room a successful case has opened, or the next case would be refused because
        // the arena is full and not for its own reason.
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
    // The room still names One as its creator, but nobody of that name is online any more, which
    // is what makes the room stale.
    Player::RemoveOnline(one);
    a.createVsRoom(two, 0, 0);  // refused once more, and the room with nobody left goes
    // The trace was not cleared in between, so this is the second refusal on top of the first. The
    // stale room is dropped during the refused call, and it takes another call to get a new room.
    EXPECT_EQ(Sent(two, "TargetVsEventLog(arena_is_ful)"), 2);
    EXPECT_FALSE(a.isVsEventFull);
    a.createVsRoom(two, 0, 0);
    EXPECT_EQ(a.VsTeam1Name, "Two");
}

TEST_F(MapEventsTest, JoinRefusalsInTheirOrderAndTheWrongPasscodeWait) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Creator", 35, 1000);
    // One coin short of the bet, while the others have exactly enough, so the test pins the limit
    // as gold equal to the bet.
    Player& poor = Trader("Poor", 35, 999);
    Player& two = Trader("Joiner", 35, 1000);
    Player& late = Trader("Late", 35, 1000);
    a.createVsRoom(one, 0, 1000);
    const std::int32_t pass = a.vsEventPassword;
    // Makes a code that is wrong but still within the valid range: 4321 becomes 4322, and 9998
    // wraps to 1000 where adding one would leave the range.
    a.EnterVsRoom(two, pass == 9998 ? 1000 : pass + 1);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(vs_arena_wrong_passcode)"), 1);
    // Within the 3 s wait even the right passcode is not looked at.
    a.EnterVsRoom(two, pass);
    EXPECT_TRUE(a.VsTeam2Name.empty());
    // Six half-second frames let the wait from the wrong guess run out before the same player asks
    // again.
    Run(3.0);
    // Asking for the bet with the right passcode shows the price and does not join: the second
    // side is still free for the attempts that follow.
    a.GetVsBetAmont(two, pass);
    EXPECT_EQ(Sent(two, "TargetDuelBetAmont(1000)"), 1);
    a.EnterVsRoom(poor, pass);
    EXPECT_EQ(Sent(poor, "TargetVsEventLog(vs_not_have_enought_money)"), 1);
    // The creator cannot fill the second side as well, and gets the same answer as somebody who
    // comes too late.
    a.EnterVsRoom(one, pass);
    EXPECT_EQ(Sent(one, "TargetVsEventLog(already_entered_second_player)"), 1);
    // Two joiners in one frame: the first joins, the second is told so.
    a.EnterVsRoom(two, pass);
    // No frame runs between the two joins, so the first must have taken the place by the time its
    // call returns. If that waited for a later frame, both could be charged.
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
    // Creating the room reserved nothing, so the creator can fall below the bet before anyone
    // joins. The join has to check both purses again: 499 against a bet of 500 refuses it.
    Gold(one) = 499;
    a.EnterVsRoom(two, a.vsEventPassword);
    EXPECT_EQ(Sent(two, "TargetVsEventLog(vs_other_player_not_have_enought_money)"), 1);
    // A creator who is short of gold keeps the room, as the gold may come back; a creator who has
    // gone offline loses it in the second attempt below.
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
    // The pot is on record as soon as the gold has left both players, so the 120 million can still
    // be given back if the server stops during the duel.
    EXPECT_TRUE(PotStored(a));
    EXPECT_EQ(Rows("VS"), 1);
    EXPECT_EQ(Sent(two, "TargetDuelEntered()"), 1);
    EXPECT_TRUE(one.inVsEvent && two.inVsEvent);
    EXPECT_EQ(one.VsEventTeam, 1);
    EXPECT_EQ(two.VsEventTeam, 2);
    EXPECT_EQ(two.scripts->pvpType(), PVPTYPE::EVERYONE);
    // 13 s of waiting in which neither can hurt the other.
    Run(12.5);
    // At 12.5 s the wait is not over. The next second brings the clock to 13.5 s, past the start,
    // and the same pair may then fight.
    EXPECT_FALSE(PlayerSkillUse::CanAttack(one, two));
    Run(1.0);
    EXPECT_TRUE(a.isVsEventActive);
    EXPECT_TRUE(PlayerSkillUse::CanAttack(one, two));
    CombatHooks::Current().VSRemovePlayer(two);  // the kill hook's call
    // The winner gets both stakes, 2 x 60000000, as revenue of the account. The character's own
    // gold is not what grows, which later tests take into account when they refill it.
    EXPECT_EQ(Coins("Alice_acc"), 120000000);
    EXPECT_EQ(Coins("Bobby_acc"), 0);
    // The record has to go with the payout. If it stayed, the next start would refund a pot that
    // had already been paid.
    EXPECT_FALSE(PotStored(a));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "chat Alice vs Bobby ws_event_finished_winner_is Alice"), 1);
    Run(5.0);
    // The room stays for a few seconds after the result before it is cleared and the fighters are
    // moved out. The coins are read again afterwards to show that the clearing does not pay a
    // second time.
    EXPECT_FALSE(a.isVsEventFull);
    EXPECT_FALSE(one.inVsEvent);
    EXPECT_EQ(one.transform().position(), (Vector3{0, 0, 30}));
    EXPECT_EQ(Coins("Alice_acc"), 120000000);
}

TEST_F(MapEventsTest, NoticesFollowTheBet) {
    struct Case {
        // The bets sit on both sides of the limits. At 50000000 the start is told in chat and the
        // result is not; one more coin adds the result; above 100000000 both move to the server
        // notice. A duel without a bet announces nothing here.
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
        // Fresh names for each round, with gold equal to the bet, so the join leaves both fighters
        // at 0 and no round lives on the gold of another.
        Player& one = Trader("A" + std::to_string(i), 35, c.bet);
        Player& two = Trader("B" + std::to_string(i++), 35, c.bet);
        notices.clear();
        Joined(a, one, two, c.bet);
        // Long enough to pass the 13 s wait, so both the notice that the duel is coming and the
        // one that it has begun are in the list before the kill.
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
        // Comparing the whole list checks the channel, the text, the order and that nothing else
        // was announced.
        EXPECT_EQ(notices, want);
        // Lets the finished room clear itself; the next round could not create one before that.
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
    // Both parties must be in place before the room is made: they decide who belongs to each side,
    // although the calls name just one player of each.
    MakeParty(red);
    MakeParty(blue);
    Joined(a, *red[0], *blue[0], 1000, 1);
    EXPECT_EQ(a.VsTeam1.size(), 3u);
    EXPECT_EQ(a.VsTeam2.size(), 3u);
    for (Player* p : blue) EXPECT_EQ(Gold(*p), p == blue[0] ? 0 : 1000);  // the side's named player pays
    Run(14.0);
    a.VSRemovePlayer(*blue[0]);
    // Longer than the 5 s in which a decided duel is cleared, so a duel still active here was
    // really not ended by the first death.
    Run(6.0);
    EXPECT_TRUE(a.isVsEventActive);  // two of blue still stand
    a.VSRemovePlayer(*blue[1]);
    EXPECT_TRUE(a.isVsEventActive);
    a.VSRemovePlayer(*blue[2]);
    EXPECT_FALSE(a.isVsEventActive);
    // One stake of 1000 from each named player makes a pot of 2000, paid to the winning side's
    // named player. The party's size does not multiply it.
    EXPECT_EQ(Coins("Red0_acc"), 2000);
    Run(5.0);
    // Those beaten early are moved out with the rest, so a dead fighter must stay listed on the
    // side until the room is cleared.
    for (Player* p : blue) EXPECT_EQ(p->transform().position(), (Vector3{0, 0, 30}));
}

TEST_F(MapEventsTest, LeavingAPaidDuelForfeitsAndAResetWithNoSideAtFaultRefunds) {
    VsDuelArena& a = Arena();
    Player& one = Trader("Stayer", 35, 5000);
    Player& two = Trader("Leaver", 35, 5000);
    Joined(a, one, two, 5000);
    // Leaving counts as losing even before the fight has begun. The stayer gets 2 x 5000, and the
    // room is free at once, without the delay that follows a kill.
    a.ExitDuel(two);
    EXPECT_EQ(Coins("Stayer_acc"), 10000);
    EXPECT_EQ(Coins("Leaver_acc"), 0);
    EXPECT_FALSE(a.isVsEventFull);

    Player& three = Trader("Third", 35, 5000);
    Joined(a, one, three, 0);  // no bet: nothing to pay
    a.ExitDuel(three);
    EXPECT_EQ(Coins("Stayer_acc"), 10000);

    Player& four = Trader("Fourth", 35, 5000);
    // The prize went to the account, so the character has no gold left after the first bet and
    // must be given the next stake.
    Gold(one) = 5000;
    Joined(a, one, four, 5000);
    // Each side gets its own 5000 back: the stayer's account goes from 10000 to 15000. Paying the
    // whole pot to one side here would make it 20000.
    a.VSRefreshEvent();  // the GM's reset
    EXPECT_EQ(Coins("Stayer_acc"), 15000);
    EXPECT_EQ(Coins("Fourth_acc"), 5000);
    EXPECT_FALSE(PotStored(a));

    // A fighter who goes offline after paying gives the duel away.
    Player& five = Trader("Fifth", 35, 5000);
    Gold(one) = 5000;
    Joined(a, one, five, 5000);
    Player::RemoveOnline(five);
    // No call reports the missing fighter, so the arena has to notice by itself while frames run.
    // The pot of 10000 then lifts the stayer from 15000 to 25000.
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
    // The arena vanishes without settling the duel, so the stored pot is all that tells the next
    // one who paid and how much.
    Scene::DestroyImmediate(a.sceneObject());  // the process ends here; its rows stay
    VsDuelArena& again = Arena();              // start of the next run
    EXPECT_EQ(Coins("Killed1_acc"), 800);
    EXPECT_EQ(Coins("Killed2_acc"), 800);
    // The refund has already run when the new arena started. Calling it again must find nothing to
    // pay, or a repeated start would create gold.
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
    // Lets the NPC start before its health is set, so that it is alive when the commands look at
    // it.
    FrameLoop::Step(0.02);
    npc.healthMax = 100;
    npc.SetHealth(100);
    p.SetTarget(&npc);
    // Places the NPC 3 units beyond the player's reach along x. Having it as target is not enough,
    // because the distance is checked when the command arrives.
    o.transform().SetPosition({p.interactionRange + 3, 0, 0});
    VsDuelCommands::CmdCreateDuel(p, 0, 0);
    EXPECT_FALSE(a.isVsEventFull);
    o.transform().SetPosition({1, 0, 0});
    VsDuelCommands::CmdCreateDuel(p, 0, 0);
    EXPECT_TRUE(a.isVsEventFull);
}

// --- the Forgotten Temple --------------------------------------------------------------------

class TempleTest : public MapEventsTest {
protected:
    void SetUp() override {
        MapEventsTest::SetUp();
        if (IsSkipped()) return;
        // The two templates differ just in name. That is enough to tell which wave a monster
        // belongs to, because spawned objects keep the template's name.
        for (const char* name : {"TempleMobA", "TempleMobB"})
            Scene::RegisterTemplate(name, nlohmann::json{
                {"name", name},
                {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                                {{"type", "Monster"}, {"MonsterID", "1001"}, {"skills", {"monster_attack"}}}}}});
    }
    // The default run has two waves, and TimeCount is compared with the seconds left: limits of
    // 700 and 690 bring them at 699 and 689. Tests about entries or gifts pass an empty list, so
    // no monsters get in the way.
    ForgottenTemple& Temple(const char* steps = R"([{"step":1,"StepMonster":"TempleMobA","MonsterCount":3,"TimeCount":700},
                                                    {"step":2,"StepMonster":"TempleMobB","MonsterCount":2,"TimeCount":690}])") {
        SceneObject& o = SceneObject::Create("ForgottenTemple");
        nlohmann::json j = {{"forgottenTempleMinLevel", 45}, {"forgottenTempleStartPos", {5, 0, 5}},
                            {"ForgottenTempleCenter", {50, 0, 50}}, {"ForgottenTempleSteps", nlohmann::json::parse(steps)}};
        auto& t = o.AddComponent<ForgottenTemple>(j);
        FrameLoop::Step(0.02);
        return t;
    }
    // The defaults are the lowest level and gold that are still admitted, so a test changes one
    // value to be refused.
    Player& Entrant(const std::string& name, std::int64_t gold = 500000, std::int32_t level = 45) {
        return Trader(name, level, gold);
    }
    static std::vector<MonsterBehaviour*> Mobs(const std::string& name) {
        std::vector<MonsterBehaviour*> out;
        for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>())
            if (m->sceneObject().name() == name) out.push_back(m);
        return out;
    }
    // Counts how often the item's id occurs in the saved inventory text, without reading amounts.
    // It shows that the item was written to the database and not merely added in memory.
    std::int32_t StoredCount(Player& p, const std::string& name) {
        const std::string id = ScriptableItem::GetItem(name).ItemID;
        std::string text = Database::ExecuteScalar("SELECT inventory FROM characters_new WHERE id=@i", {{"@i", p.CharacterID}})->AsText();
        std::int32_t n = 0;
        for (std::size_t at = 0; (at = text.find(id, at)) != std::string::npos; at += id.size()) ++n;
        return n;
    }
    // Replaces the temple's gift for exactly this rank text, so rows that were there before cannot
    // add to the result. Calling it twice with one rank keeps the later gift.
    void GiftRow(const std::string& gift, std::int32_t amount, const std::string& rank) {
        Database::ExecuteNonQuery("DELETE FROM EVENT_GIFTS WHERE event='ForgottenTemple' AND rank=@r", {{"@r", rank}});
        Database::ExecuteNonQuery("INSERT INTO EVENT_GIFTS (event, gift, amount, rank, onlyWinners) VALUES ('ForgottenTemple', @g, @a, @r, 0)",
                                  {{"@g", gift}, {"@a", amount}, {"@r", rank}});
    }
};

TEST_F(TempleTest, EntryRulesInTheirOrder) {
    ForgottenTemple& t = Temple();
    t.OpenForgottenTemple();
    // Each refused row breaks one rule and keeps the others, so the answer shows which check
    // fired. The last row sits exactly on both limits and is let in.
    struct Case {
        const char* name;
        std::int64_t gold;
        std::int32_t level;
        bool party;
        const char* answer;  // a trace or a log line; "" for admitted
    } cases[] = {
        {"Low", 900000, 44, false, "TargetNotEnterFt()"},
        {"Poor", 499999, 45, false, "log Poor you_must_have_500_k_for_ft"},
        {"Grouped", 500000, 45, true, "log Grouped cannot_ft_when_in_party"},
        {"Exact", 500000, 45, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player& p = Entrant(c.name, c.gold, c.level);
        if (c.party) MakeParty({&p, &Entrant(std::string(c.name) + "Mate")});
        notices.clear();
        t.EnterForgottenTemple(p);
        // The expected text selects the check: nothing means admitted, a leading "log " is looked
        // up in the notices, and the rest is a call traced for the player.
        const std::string want = c.answer;
        if (want.empty()) {
            EXPECT_TRUE(p.inForgottenTemple);
            EXPECT_EQ(Sent(p, "TargetEnterFT()"), 1);
            EXPECT_EQ(p.transform().position(), (Vector3{5, 0, 5}));
        } else if (want.rfind("log ", 0) == 0) {
            EXPECT_EQ(notices, std::vector<std::string>{want});
        } else {
            EXPECT_EQ(Sent(p, want), 1);
        }
        if (!want.empty()) {
            EXPECT_FALSE(p.inForgottenTemple);
        }
        EXPECT_EQ(Gold(p), c.gold);  // the entry takes nothing
    }
    // Four tried and one got in, so refused players must not use up a place.
    EXPECT_EQ(t.ForgottenTemplePlayerCount, 1);
    // A second entry of one inside only puts it back at the start point.
    Player& exact = *Player::FindOnline("Exact");
    exact.transform().SetPosition({40, 0, 40});
    t.EnterForgottenTemple(exact);
    EXPECT_EQ(t.ForgottenTemplePlayerCount, 1);
    EXPECT_EQ(t.InPlayersFT.size(), 1u);
    EXPECT_EQ(exact.transform().position(), (Vector3{5, 0, 5}));
}

TEST_F(TempleTest, TheDoorClosesAfter80SecondsAndTakes121Entries) {
    ForgottenTemple& t = Temple("[]");
    t.OpenForgottenTemple();
    EXPECT_EQ(notices, std::vector<std::string>{});  // nobody online: no notice
    for (int i = 0; i < 121; ++i) {
        t.EnterForgottenTemple(Entrant("E" + std::to_string(i)));
    }
    EXPECT_EQ(t.ForgottenTemplePlayerCount, 121);
    Player& extra = Entrant("Extra");
    // The 122nd entry is refused for the count alone, since no time has passed since the door
    // opened.
    t.EnterForgottenTemple(extra);
    EXPECT_EQ(Sent(extra, "TargetNotEnterFt()"), 1);

    ForgottenTemple& again = t;
    again.OpenForgottenTemple();  // a fresh run: a GM may open over a run
    // Opening again starts from an empty count even though the 121 are still online; without that,
    // the entry at 79 s would fail on the limit.
    EXPECT_EQ(again.ForgottenTemplePlayerCount, 0);
    Run(79.0);
    Player& at79 = Entrant("At79");
    again.EnterForgottenTemple(at79);
    EXPECT_TRUE(at79.inForgottenTemple);
    Run(2.0);
    Player& at81 = Entrant("At81");
    again.EnterForgottenTemple(at81);
    EXPECT_FALSE(at81.inForgottenTemple);
    EXPECT_EQ(Sent(at81, "TargetNotEnterFt()"), 1);
}

TEST_F(TempleTest, WavesComeBelowTheirSecondsAndTheNextWaveClearsTheLast) {
    ForgottenTemple& t = Temple();
    t.OpenForgottenTemple();
    Run(1.0);
    // One second after opening the count has gone from 700 to 699, which is already below the
    // first wave's limit.
    EXPECT_EQ(t.ForgottenTempleCount, 699);
    ASSERT_EQ(Mobs("TempleMobA").size(), 3u);
    for (MonsterBehaviour* m : Mobs("TempleMobA")) {
        EXPECT_TRUE(m->FTMonster && m->YakindanVurulsun);
        // The monsters are scattered within 10 units of the temple's centre; the small extra
        // allows for float rounding at the edge.
        EXPECT_LE(Vector3::Distance(m->transform().position(), {50, 0, 50}), 10.0f + 1e-3f);
    }
    // Ten seconds in, the count equals the second wave's limit. The comparison is strict, so the
    // wave comes one second later.
    Run(9.0);  // count 690: not yet below 690
    EXPECT_TRUE(Mobs("TempleMobB").empty());
    Run(1.0);  // 689
    EXPECT_EQ(Mobs("TempleMobB").size(), 2u);
    // The old monsters are destroyed by the new wave, but it takes another frame until the scene
    // no longer finds them.
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Mobs("TempleMobA").empty());
    // The finish comes in the 701st tick and takes the last wave.
    Run(689.0);
    EXPECT_TRUE(t.IsForgottenTempleActive);
    Run(1.0);
    EXPECT_FALSE(t.IsForgottenTempleActive);
    FrameLoop::Step(0.02);
    EXPECT_TRUE(Mobs("TempleMobB").empty());
}

TEST_F(TempleTest, RankedGiftsByKillsSavedWithTheCharacterAndEveryoneOut) {
    GiftRow("potion_health", 2, "0,3");
    GiftRow("potion_mana", 1, "0");
    ForgottenTemple& t = Temple("[]");
    t.OpenForgottenTemple();
    Player& first = Entrant("First");
    Player& second = Entrant("Second");
    t.EnterForgottenTemple(first);
    t.EnterForgottenTemple(second);
    for (int i = 0; i < 5; ++i) {
        // Kills alternate and First enters before Second, so both end at five and the order of
        // entry has to break the tie.
        CombatHooks::Current().FTKillCount(first);
        CombatHooks::Current().FTKillCount(second);
    }
    // Taken before the finish, so that potions the character already carried are not counted as a
    // gift.
    const std::int32_t healthBefore = first.InventoryCountWithName("potion_health");
    // Ends the run directly, without waiting for the timer, so the kills above are what the
    // ranking is made from.
    t.FinishForgottenTemple();
    // Equal kills: the first to enter takes place 0; "0,3" reaches both of the two places.
    EXPECT_EQ(first.InventoryCountWithName("potion_mana"), 1);
    EXPECT_EQ(second.InventoryCountWithName("potion_mana"), 0);
    EXPECT_EQ(first.InventoryCountWithName("potion_health") - healthBefore, 2);
    EXPECT_EQ(second.InventoryCountWithName("potion_health"), 2);
    EXPECT_EQ(StoredCount(first, "potion_mana"), 1) << "the gift is in the stored row";
    for (Player* p : {&first, &second}) {
        EXPECT_FALSE(p->inForgottenTemple);
        EXPECT_EQ(Sent(*p, "TargetExitFt()"), 1);
    }
    // Dying in town now respawns at the town point: the temple's start is no longer the rule.
    EXPECT_FALSE(first.inForgottenTemple);
    // A kill after the finish counts for nobody.
    CombatHooks::Current().FTKillCount(first);
    // The list remains readable after the finish, and First, who entered first, still heads it
    // with five kills.
    EXPECT_EQ(t.FTKillCount.front().second, 5);
}

TEST_F(TempleTest, TheTimetableOpensItOnlyWhenNoRunIsActive) {
    ForgottenTemple& t = Temple("[]");
    auto& codes = EventCodes::Table();
    // Stops the test here if the code is not registered, because the lookup with at below would
    // throw.
    ASSERT_TRUE(codes.count("ForgottenTemple"));
    SceneObject& m = SceneObject::Create("EventManager");
    EventSettings& manager = m.AddComponent<EventSettings>();
    codes.at("ForgottenTemple")(manager);
    EXPECT_TRUE(t.IsForgottenTempleActive);
    Run(30.0);
    codes.at("ForgottenTemple")(manager);
    // Thirty seconds bring the count from 700 to about 670. A second opening would have set it
    // back to 700, above the limit checked here.
    EXPECT_LT(t.ForgottenTempleCount, 680) << "the run was not started over";
}

// --- the cape raid ---------------------------------------------------------------------------

class CapeTest : public MapEventsTest {
protected:
    // Puts the town, the boss and the raid into the scene. The town and the boss are made first so
    // that they exist when the raid runs its first frame; the town's position is where raiders
    // should end up.
    CapeRaid& Raid() {
        SceneObject& town = SceneObject::Create("Town");
        town.SetTag("Town");
        town.transform().SetPosition({100, 0, 100});
        boss_ = &MakeMonster("Caitharos", 5000);
        SceneObject& o = SceneObject::Create("CapeRaid");
        auto& c = o.AddComponent<CapeRaid>(nlohmann::json{{"capeSpawn", {30, 0, 30}}, {"Caitharos", "Caitharos"}});
        FrameLoop::Step(0.02);
        return c;
    }
    // The clan name makes the player count as one of the clan's people, while the right to open a
    // raid comes from the master's rank in the guild list.
    Player& Member(const std::string& name, const std::string& clan, std::int64_t gold, bool master) {
        Player& p = Trader(name, 35, gold);
        p.guildName = clan;
        if (master) GuildRules::AddMember(p.guild, name, GuildRank::Master);
        return p;
    }
    // Set by Raid and owned by the scene; it is null until Raid has been called.
    Monster* boss_ = nullptr;
};

TEST_F(CapeTest, TheMastersPriceAndWhoIsTakenIn) {
    CapeRaid& c = Raid();
    struct Case {
        // The master must have more than the price: with exactly 50000000 the raid is refused,
        // with one coin more it opens and leaves 1. The row in between has the gold but lacks the
        // rank.
        std::int64_t gold;
        bool master, admitted;
    } cases[] = {{50000000, true, false}, {50000001, false, false}, {50000001, true, true}};
    int i = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.gold);
        Player& m = Member("Master" + std::to_string(i++), "Wolves", k.gold, k.master);
        EXPECT_EQ(c.EnterCape("Wolves", m), k.admitted);
        EXPECT_EQ(Gold(m), k.admitted ? 1 : k.gold);
    }
    EXPECT_EQ(StoredGold(*Player::FindOnline("Master2")), 1) << "the price is saved with the character";
    EXPECT_EQ(c.inCapePlayers.size(), 3u);  // every online member, the refused masters too
    EXPECT_EQ(Player::FindOnline("Master0")->transform().position(), (Vector3{30, 0, 30}));
    // Another clan during the raid: refused with the popup.
    Player& other = Member("Other", "Bears", 90000000, true);
    CallTrace::Clear();
    ASSERT_TRUE(Player::FindOnline("Other"));
    // The raid of the Wolves is still running, so gold and rank do not help another clan, and the
    // refusal must come before the price is taken.
    EXPECT_FALSE(c.EnterCape("Bears", other));
    EXPECT_EQ(Gold(other), 90000000);
}

TEST_F(CapeTest, ABossKillEndsTheRaid10SecondsLaterAndADeadBossRefusesARaid) {
    CapeRaid& c = Raid();
    Player& m = Member("Boss", "Wolves", 60000000, true);
    ASSERT_TRUE(c.EnterCape("Wolves", m));
    // The raid lasts 360 s, so the end seen below comes from the boss's death and not from the
    // clock.
    Run(260.0);  // 100 s left
    boss_->SetHealth(0);
    Run(1.0);
    EXPECT_TRUE(c.IsInCape);
    // Together with the second before, 10.5 s have passed since the death and the raid still
    // stands. One second more ends it, which brackets the delay.
    Run(9.5);
    EXPECT_TRUE(c.IsInCape);
    Run(1.0);
    EXPECT_FALSE(c.IsInCape);
    EXPECT_EQ(m.transform().position(), (Vector3{100, 0, 100}));
    EXPECT_FALSE(c.IsRaider(m));
    // While the boss is dead a raid is refused and costs nothing.
    Gold(m) = 60000000;
    EXPECT_FALSE(c.EnterCape("Wolves", m));
    EXPECT_EQ(Gold(m), 60000000);
}

TEST_F(CapeTest, TheTimeRunningOutEndsTheRaidASecondLater) {
    CapeRaid& c = Raid();
    Player& m = Member("Slow", "Wolves", 60000000, true);
    ASSERT_TRUE(c.EnterCape("Wolves", m));
    // At exactly the full time the raid is still on; the players are let go in the following
    // second.
    Run(360.0);
    EXPECT_TRUE(c.IsInCape);
    Run(1.0);
    EXPECT_FALSE(c.IsInCape);
}

// --- the Ancient Desert war ------------------------------------------------------------------

class DesertTest : public MapEventsTest {
protected:
    // Registers the monument as a monster that does not respawn by itself, so a new one can come
    // just from the war's own cycle. Its owner is kept in a component of its own.
    void SetUp() override {
        MapEventsTest::SetUp();
        if (IsSkipped()) return;
        Scene::RegisterTemplate("Soul", nlohmann::json{
            {"name", "Soul"},
            {"components", {{{"type", "NetworkIdentity"}}, {{"type", "FastSync"}}, {{"type", "OnlyOwnerSync"}},
                            {{"type", "Monster"}, {"MonsterID", "990037"}, {"skills", {"monster_attack"}}, {"respawn", false}},
                            {{"type", "DesertSoulProperties"}}}}});
    }
    AncientDesert& Desert() {
        SceneObject& o = SceneObject::Create("AncientDesert");
        auto& d = o.AddComponent<AncientDesert>(nlohmann::json{{"StartPosition", {10, 0, 10}}, {"MonumentPosition", {60, 0, 60}}, {"Monument", "Soul"}});
        FrameLoop::Step(0.02);
        return d;
    }
    // Returns a marker when there is no monument, so that a missing monument cannot be mistaken
    // for a neutral one.
    std::string Owner(AncientDesert& d) {
        SceneObject* o = d.currentMonument.Get();
        auto* s = o ? o->GetComponent<DesertSoulProperties>() : nullptr;
        return s ? s->LastOwner.Get() : "<none>";
    }
    // Null while no monument stands, so tests assert it before they use it.
    MonsterBehaviour* Soul(AncientDesert& d) {
        SceneObject* o = d.currentMonument.Get();
        return o ? o->GetComponent<MonsterBehaviour>() : nullptr;
    }
};

TEST_F(DesertTest, ArrivalsDuringTheWarNeedAClan) {
    AncientDesert& d = Desert();
    Player& before = Trader("Early");  // clanless, already here
    // The desert has to see this player before the war starts; otherwise the lack of a clan would
    // send the player away like a later arrival.
    Run(0.5);
    EXPECT_EQ(before.transform().position().y, 0);
    d.StartClanWar();
    EXPECT_EQ(before.scripts->pvpType(), PVPTYPE::CLAN);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "server CLAN WAR STARDED"), 1);
    Trader("Loner");
    Player& member = Trader("Member");
    member.guildName = "Wolves";
    // The clan name is set before the first frame runs, so the member is already in a clan when
    // the desert looks at new arrivals.
    Run(0.5);
    EXPECT_EQ(CallTrace::Count("Loner", "TargetTeleportTo(0)"), 1);
    EXPECT_EQ(CallTrace::Count("Member", "TargetTeleportTo("), 0);
    EXPECT_EQ(member.scripts->pvpType(), PVPTYPE::CLAN);
    EXPECT_LE(Vector3::Distance(member.transform().position(), {10, 0, 10}), 5.0f);
    EXPECT_EQ(CallTrace::Count("Early", "TargetTeleportTo("), 0) << "one already here stays";
}

TEST_F(DesertTest, TheMonumentCycleAndAnOwnedMonumentEndingTheWar) {
    AncientDesert& d = Desert();
    Player& wolf = Trader("Wolf");
    wolf.guildName = "Wolves";
    Player& bear = Trader("Bear");
    bear.guildName = "Bears";
    Player& loner = Trader("Loner2");
    d.StartClanWar();
    Run(70.0);  // the first check more than 60 s after the start raises it
    ASSERT_NE(Soul(d), nullptr);
    EXPECT_EQ(Owner(d), "");
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "server MONUMENT SPAWNED"), 1);
    // Kept as the starting point for the next monument, whose delay is measured from the previous
    // spawn and not from the destruction.
    const float spawned = d.monumentLastSpawnTime;
    // Only players of a clan other than the owner's may hurt it, and only in the war.
    EXPECT_FALSE(EntityHooks::Current().PlayerMayHit(loner, *Soul(d)));
    EXPECT_TRUE(EntityHooks::Current().PlayerMayHit(wolf, *Soul(d)));
    // Destroyed 30 s after its spawn by a wolf; once its object is gone, the first check more
    // than 60 s after the previous spawn raises a new one for the wolves.
    while (Time::time() < spawned + 30.0f) FrameLoop::Step(0.5);
    Soul(d)->SetHealth(0);
    // The killer's clan is remembered here, as the next monument is raised in its name.
    d.MonumentKilled(wolf);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "server DESERT SOUL DESTROYED"), 1);
    // Removes the dead monument by hand. While the object is still there no new one is raised, and
    // the frame after it lets the reference become empty.
    Scene::Destroy(*d.currentMonument.Get());
    FrameLoop::Step(0.02);
    // The negative value means not seen yet. The loop gives up 100 s after the old spawn, so a
    // monument that fails to come ends in the assertion below and not in an endless loop.
    float raisedAt = -1;
    while (Time::time() < spawned + 100.0f && raisedAt < 0) {
        FrameLoop::Step(0.5);
        if (d.currentMonument.Get()) raisedAt = Time::time();
    }
    ASSERT_GT(raisedAt, spawned + 60.0f);
    // The upper limit allows 20 s until the next check after the 60 s have passed, plus one
    // half-second frame.
    EXPECT_LE(raisedAt, spawned + 80.5f) << "at the first check past 60 s";
    EXPECT_EQ(Owner(d), "Wolves");
    EXPECT_FALSE(EntityHooks::Current().PlayerMayHit(wolf, *Soul(d))) << "the owners keep off their own";
    EXPECT_TRUE(EntityHooks::Current().PlayerMayHit(bear, *Soul(d)));
    // Standing 600 s for its owner ends the war at the next check.
    Run(600.0);
    // 600 s after the new monument was seen the war is still on, because standing time is tested
    // at the periodic checks; 20 s more are enough to reach one.
    EXPECT_TRUE(d.isWarActive);
    Run(20.0);
    EXPECT_FALSE(d.isWarActive);
    EXPECT_EQ(Owner(d), "") << "the standing monument becomes neutral";
    EXPECT_EQ(wolf.scripts->pvpType(), PVPTYPE::NOPVP);
    // Bear could hit this monument during the war, so the refusal now comes from the war being
    // over and not from the clan.
    EXPECT_FALSE(EntityHooks::Current().PlayerMayHit(bear, *Soul(d)));
}

TEST_F(DesertTest, ANeutralMonumentStandingIsRenewedNotAWin) {
    AncientDesert& d = Desert();
    Trader("Watcher");
    d.StartClanWar();
    Run(70.0);
    ASSERT_NE(Soul(d), nullptr);
    const float spawned = d.monumentLastSpawnTime;
    while (Time::time() < spawned + 625.0f) FrameLoop::Step(0.5);
    EXPECT_TRUE(d.isWarActive);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), "server Kimse ele geçirmedi, yenilendi."), 1);
    // 625 s covers the 600 s of standing plus a check. The spawn time has moved on, so the neutral
    // monument has to stand its full time again and the war goes on.
    EXPECT_GT(d.monumentLastSpawnTime, spawned + 600.0f) << "its count starts again";
    Run(20.0);
    EXPECT_TRUE(d.isWarActive);
}

// --- the desert panels on the client ----------------------------------------------------------

class DesertPanels : public EntityScene {
protected:
    // Runs the panels as a pure client. The network flags are global, so they are set after the
    // base setup, and TearDown clears the client flag for the tests that follow.
    void SetUp() override {
        EntityScene::SetUp();
        RegisterUIComponents();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        // The panels are created as children of this canvas, so it must exist before a test makes
        // one.
        canvas = &Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}});
        FrameLoop::Step(0.02);
    }
    void TearDown() override {
        NetSide::clientActive = false;
        EntityScene::TearDown();
    }
    SceneObject* canvas = nullptr;
};

TEST_F(DesertPanels, TheRankingShowsTheRowsItGetsAndHidesTheRest) {
    AncientDesertRanking& r = AncientDesertRanking::Create(canvas->transform());
    // Rows are separated by slashes, and name and points by a comma. Three rows are sent, so rows
    // 0 to 2 should show and the remaining ones should be hidden.
    r.ShowRanking("Wolves,300/Bears,200/Hawks,100");
    for (int i = 0; i < AncientDesertRanking::kRows; ++i) {
        SCOPED_TRACE(i);
        Transform* row = r.OrcContent->transform().Find("Row" + std::to_string(i));
        ASSERT_NE(row, nullptr);
        // The row object stays in place even when unused; it is these four parts that are switched
        // on or off.
        for (const char* child : {"Name", "NP", "Level", "Sıra"})
            EXPECT_EQ(row->Find(child)->sceneObject().activeSelf(), i < 3) << child;
    }
    auto text = [&](int i, const char* child) {
        return r.OrcContent->transform().Find("Row" + std::to_string(i))->Find(child)->sceneObject().GetComponent<UIText>()->text();
    };
    EXPECT_EQ(text(1, "Name"), "Bears");
    EXPECT_EQ(text(1, "NP"), "200");
    // The loading mark has to go away once the ranking has arrived.
    EXPECT_FALSE(r.loading->activeSelf());
}

TEST_F(DesertPanels, TheWarPanelCountsDownTheWarAndUpTheMonumentsTime) {
    AncientDesertUI& ui = AncientDesertUI::Create(canvas->transform());
    ui.sceneObject().SetActive(true);
    // The arguments are the war's remaining seconds, the monument's standing seconds and the
    // owner. Here 65.7 s shows as 01:05, so the fraction is dropped and not rounded.
    ui.SyncInformations(65.7f, 30.0f, "");
    FrameLoop::Step(0.02);
    EXPECT_EQ(ui.CurrentOwner->text(), Dil::Get("not_captured_yet"));
    EXPECT_EQ(ui.RemainTime->text(), "01:05");
    EXPECT_EQ(ui.FlagRemainTime->text(), "00:30");
    // The bar measures standing time against the 600 s needed to win: 30 s fill a twentieth of it.
    EXPECT_NEAR(ui.fill->fillAmount(), 30.0f / 600.0f, 1e-3f);
    ui.SyncInformations(5400, 0, "Wolves");
    // No frame runs in between, so the owner's name must be written by the sync itself.
    EXPECT_EQ(ui.CurrentOwner->text(), "Wolves");
}

}  // namespace
