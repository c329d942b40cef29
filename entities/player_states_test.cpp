/*
 * Runs players through the server state machine inside a simulated scene and checks the state, the
 * skill index and the traced client calls after stepped frames. Tests put a request in with a
 * command, then call Frame, since most requests take effect only in the next step; some write the
 * synced state or skill index directly to reach a branch. A fake mover stands in for the movement
 * library: it records walk orders but moves nobody. Time advances only through the stepped frames,
 * so timer expectations follow from frame counts and lengths.
 */
#include "entities/player_states.h"

#include "entities/entity_test_fixture.h"
#include "entities/player_skill_use.h"
#include "platform/engine/log.h"

namespace {

// Records the walk orders the state machine gives.
class FakeMover : public Component, public PlayerMover {
public:
    // One recorded order, in the units of TargetGoToDestination: tenths for the coordinates, whole
    // metres for the stopping distance.
    struct Order {
        int32_t x, y, z;
        uint8_t stop;
    };
    std::vector<Order> orders;
    void TargetGoToDestination(NetworkConnection*, int32_t x, int32_t y, int32_t z, uint8_t stop) override {
        orders.push_back({x, y, z, stop});
    }
};

// Gives each test fresh hooks and two known skills with equal cast times, so that timing
// expectations can be read straight from the rows filled in SetUp.
class PlayerStateMachine : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        PlayerStateHooks::ResetForTests();
        auto& t = EntitySettings::Current().SkillsTable;
        for (const char* n : {"mage_normal_attack", "mage_fire_ball"}) {
            SkillProperty row;
            // With these times a cast lands its damage halfway, at 0.5 s, and ends at 1 s. Only
            // the fire ball costs mana and cools down; the normal attack can be repeated at once,
            // which the cancel and joystick tests rely on.
            row.CastTime = 1.0f;
            row.DamageTime = 0.5f;
            row.CastRange = 8.0f;
            row.EkCarpan = 100.0f;
            row.Cooldown = std::string(n) == "mage_fire_ball" ? 4.0f : 0.0f;
            row.ManaCost = std::string(n) == "mage_fire_ball" ? 40 : 0;
            t[n] = row;
        }
    }

    Player& Mage(const std::string& name) {
        Player& p = MakePlayer(name, "Mage", 5);
        // The skills that MakePlayer gave are dropped together with their name index, so that
        // index 0 is the normal attack and index 1 the fire ball, the numbers the tests pass to
        // CmdUseSkill.
        p.skills.clear();
        p.skillIndexByName.clear();
        for (const char* s : {"mage_normal_attack", "mage_fire_ball"}) p.skills.emplace_back(ScriptableSkill::Get(std::string(s)));
        p.skills[1].level = 1;
        p.healthMax = 1000;
        p.manaMax = 1000;
        p.SetHealth(1000);
        p.SetMana(1000);
        // Ghost mode has to be off here, because CASTING falls back to IDLE under it and no skill
        // would land.
        p.GhostMode = false;
        p.everyThingSetted = true;
        // The mover sits on the player's own object, where the state machine looks up its
        // PlayerMover component.
        mover_ = &p.sceneObject().AddComponent<FakeMover>();
        return p;
    }

    static StateEnum State(Player& p) { return p.state(); }
    static void Frame(double dt = 0.1) { FrameLoop::Step(dt); }

    // Belongs to the player made last by Mage. A test with two players must create the one whose
    // orders or destination it checks second.
    FakeMover* mover_ = nullptr;
};

TEST_F(PlayerStateMachine, SkillCastsOnTheTableTimesAndCoolsDown) {
    Player& p = Mage("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    p.m_sTotalHit = 100;
    // 3 m away is inside the 8 m cast range, so the request leads to a cast and not to a walk.
    m.transform().SetPosition({3, 0, 0});
    p.SetTarget(&m);
    PlayerSkillUse::CmdUseSkill(p, 1);
    ASSERT_EQ(p.fastSync->currentSkill.Get(), 1);
    Frame();
    EXPECT_EQ(State(p), StateEnum::CASTING);
    Frame(0.2);
    EXPECT_EQ(m.health(), 100000);  // damage time 0.5 s not reached
    // 0.2 + 0.4 = 0.6 s into the cast, past the damage time but short of the 1 s cast time.
    // Damage, mana cost (1000 - 40 = 960) and cooldown message are all due by now, while the state
    // is still CASTING.
    Frame(0.4);
    int64_t dealt = m.damageFromPlayers["Ayla"];
    EXPECT_GT(dealt, 0);
    EXPECT_EQ(p.mana(), 960);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetSetCooldownSkill(1, 4000ms)"), 1);
    Frame(0.5);  // cast time 1 s over
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    EXPECT_EQ(m.damageFromPlayers["Ayla"], dealt);  // applied once
    // On cooldown the request is dropped, but regeneration still pauses.
    PlayerSkillUse::CmdUseSkill(p, 1);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
    EXPECT_FLOAT_EQ(p.lastUseSkillTimeServer, Time::time() + 10.0f);
    // 40 frames of 0.1 s add 4 s to the 0.5 s already stepped since the damage, which outlasts the
    // 4 s cooldown.
    FrameLoop::StepFrames(40, 0.1);
    PlayerSkillUse::CmdUseSkill(p, 1);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), 1);
}

TEST_F(PlayerStateMachine, OutOfRangeFollowsAndCancelDelaysTheNextStart) {
    Player& p = Mage("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    m.transform().SetPosition({20, 0, 0});
    p.SetTarget(&m);
    PlayerSkillUse::CmdUseSkill(p, 0);
    Frame();
    EXPECT_EQ(State(p), StateEnum::MOVING);
    ASSERT_EQ(mover_->orders.size(), 1u);
    // The stopping distance equals the skill's cast range, so the walk would end where the cast
    // can start.
    EXPECT_EQ(mover_->orders[0].stop, 8);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), 0);  // the request waits
    // Not moving on the server: MOVING ends in IDLE, which walks again.
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    // In range: the cast starts; a cancel ends it and holds the next start 0.25 s.
    m.transform().SetPosition({2, 0, 0});
    Frame();
    Frame();
    EXPECT_EQ(State(p), StateEnum::CASTING);
    PlayerStates::Of(p).CmdCancelAction();
    p.SetTarget(&m);
    PlayerSkillUse::CmdUseSkill(p, 1);  // refused: the state is CASTING
    // Still 0 because the refused request leaves the index of the running skill alone; had it been
    // accepted, the index would be 1.
    EXPECT_EQ(p.fastSync->currentSkill.Get(), 0);
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    PlayerSkillUse::CmdUseSkill(p, 0);
    // The first frame is 0.1 s, inside the hold; the next brings it to 0.3 s. No second request is
    // made in between, so the held one must survive the refused frame.
    Frame(0.1);
    EXPECT_EQ(State(p), StateEnum::IDLE);  // within 0.25 s
    Frame(0.2);
    EXPECT_EQ(State(p), StateEnum::CASTING);
}

// A touch of the stick stops the skill; only an idle player that asks drops its target.
TEST_F(PlayerStateMachine, JoystickPressStopsTheSkillAndKeepsTheTargetUnlessIdleAndAsked) {
    Player& p = Mage("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    m.transform().SetPosition({2, 0, 0});
    struct Case {
        bool casting, clearTarget, targetKept;
    } cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
    // All cases share one player. The ten frames at the top let 1 s pass, so that a start delay
    // left by the previous case cannot hold up the next cast, and the target is set again because
    // a case may have dropped it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.casting ? "casting" : "idle") + (c.clearTarget ? ", clear" : ", keep"));
        FrameLoop::StepFrames(10, 0.1);
        p.SetTarget(&m);
        if (c.casting) {
            PlayerSkillUse::CmdUseSkill(p, 0);
            Frame();
            ASSERT_EQ(State(p), StateEnum::CASTING);
        }
        PlayerStates::Of(p).CmdPressedJoystick(c.clearTarget);
        // Read before any frame runs: the press clears the skill index inside the command itself,
        // whereas the state follows in the next step.
        EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
        Frame();
        EXPECT_EQ(State(p), StateEnum::IDLE);
        EXPECT_EQ(p.target() == &m, c.targetKept);
    }
}

// The same CmdSit request means sit down, stand up or sit again, depending on the state that
// consumes it. From IDLE, sitting down takes about 8 s: 78 frames (7.8 s) are still SIT, three
// more (8.1 s) reach SITTING.
TEST_F(PlayerStateMachine, SitStandUpAndForceWalk) {
    Player& p = Mage("Ayla");
    PlayerStates& s = PlayerStates::Of(p);
    s.CmdSit();
    Frame();
    EXPECT_EQ(State(p), StateEnum::SIT);
    FrameLoop::StepFrames(78, 0.1);
    EXPECT_EQ(State(p), StateEnum::SIT);
    FrameLoop::StepFrames(3, 0.1);
    EXPECT_EQ(State(p), StateEnum::SITTING);
    s.CmdSit();
    Frame();
    EXPECT_EQ(State(p), StateEnum::STENDUP);
    s.CmdSit();  // sit again from standing up: 3 s
    Frame();
    EXPECT_EQ(State(p), StateEnum::SIT);
    FrameLoop::StepFrames(30, 0.1);
    EXPECT_EQ(State(p), StateEnum::SITTING);
    // Force walk leaves SITTING for IDLE in one frame, without passing through STENDUP.
    s.CmdForceWalk();
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    s.CmdSit();
    Frame();
    // This request arrives while the player is still in SIT, so standing up need not wait for
    // SITTING. It then takes its full time, over after 81 frames or 8.1 s.
    s.CmdSit();
    Frame();
    EXPECT_EQ(State(p), StateEnum::STENDUP);
    FrameLoop::StepFrames(81, 0.1);
    EXPECT_EQ(State(p), StateEnum::IDLE);
}

TEST_F(PlayerStateMachine, DeathRespawnAndRespawnHere) {
    Player& p = Mage("Ayla");
    PlayerStates& s = PlayerStates::Of(p);
    // The respawn point is written directly, away from where the player dies, so that the position
    // check after Respawn proves a real move.
    s.start = {50, 0, 50};
    p.transform().SetPosition({5, 0, 5});
    // A pending SIT wins over the death test for one frame.
    s.CmdSit();
    p.SetHealth(0);
    Frame();
    EXPECT_EQ(State(p), StateEnum::SIT);
    Frame();
    EXPECT_EQ(State(p), StateEnum::DEAD);
    Frame();
    EXPECT_EQ(State(p), StateEnum::DEAD);
    s.CmdRespawnHere();
    s.CmdRespawn();  // both pending: Respawn wins, RespawnHere stays
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_EQ(p.health(), p.healthMax.Get());
    EXPECT_TRUE(p.GhostMode);
    EXPECT_NEAR(p.GhostModeRemain, 2.9f, 1e-5f);  // the after-frame step counted this frame
    EXPECT_EQ(p.position(), (Vector3{50, 0, 50}));
    // The destination has to move with the player; it is the point the server keeps the character
    // moving to, and an old one would draw them away from the respawn point.
    EXPECT_EQ(mover_->myDestination, (Vector3{50, 0, 50}));
    EXPECT_EQ(p.cmdEvents.count("RespawnHere"), 1u);
    p.SetHealth(0);
    Frame();
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);  // revived on the spot by the pending request
    EXPECT_EQ(p.position(), (Vector3{50, 0, 50}));
    // On a PvP map, respawning here is refused with a popup.
    p.scripts->PvpType = PVPTYPE::NATION;
    s.CmdRespawnHere();
    // The refusal happens in the command, so the name never enters cmdEvents and no later step can
    // consume it.
    EXPECT_EQ(p.cmdEvents.count("RespawnHere"), 0u);
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetShowPopupMessage(cannot_respawn_here_this_map)"), 1);
}

TEST_F(PlayerStateMachine, AfkDeadCountsFramesAfterTenMinutes) {
    Player& p = Mage("Ayla");
    p.SetHealth(0);
    Frame();
    PlayerStates& s = PlayerStates::Of(p);
    // 6000 frames of 0.1 s make the ten minutes, up to which the counter stays at 0. After that it
    // goes up by one per frame, not per second, and the player stays DEAD while it counts.
    FrameLoop::StepFrames(6000, 0.1);
    EXPECT_EQ(s.Disconnectcounter, 0);
    FrameLoop::StepFrames(110, 0.1);
    EXPECT_EQ(s.Disconnectcounter, 101);
    EXPECT_EQ(State(p), StateEnum::DEAD);
}

TEST_F(PlayerStateMachine, TradingStallMiningAndGreetings) {
    Player& q = Mage("Bora");
    Player& p = Mage("Ayla");
    PlayerStates& s = PlayerStates::Of(p);
    bool trade = true, cleaned = false, stallCleared = false;
    int rolls = 0;
    auto& h = PlayerStateHooks::Current();
    // Answers for Ayla alone, since the frame loop steps Bora's state machine as well.
    h.EventTradeStarted = [&](Player& who) { return &who == &p && trade; };
    h.FindPlayerFromTradeInvitation = [&](Player&) -> Entity* { return &q; };
    h.TradeCleanup = [&](Player&) { cleaned = true; };
    h.PazarTemizle = [&](Player&) { stallCleared = true; };
    h.GiveRandomItem = [&](Player&, bool) { ++rolls; };
    Frame();
    EXPECT_EQ(State(p), StateEnum::TRADING);
    EXPECT_EQ(p.target(), &q);
    // The start event is off from here on. TRADING persists without it, and IDLE cannot enter the
    // trade again after the cancel.
    trade = false;
    s.CmdRespawn();
    Frame();
    EXPECT_EQ(State(p), StateEnum::TRADING);
    EXPECT_EQ(p.cmdEvents.count("Respawn"), 0u);  // dropped while trading
    s.CmdCancelAction();
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_TRUE(cleaned);

    s.pazar = true;
    Frame();
    EXPECT_EQ(State(p), StateEnum::PAZAR);
    s.pazar = false;
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_TRUE(stallCleared);

    // Mining needs IDLE, level 30 and a mattock in the right hand.
    s.CmdStartMine();
    EXPECT_FALSE(p.isMining.Get());
    p.level = 30;
    s.CmdStartMine();
    EXPECT_FALSE(p.isMining.Get());
    // Slot 6 is the right hand. The two refused calls above isolate one condition each: first the
    // level, then the tool.
    p.equipment.Set(6, ItemSlot(Item(ScriptableItem::GetItem(std::string("silah_mattock"))), 1));
    s.CmdStartMine();
    EXPECT_TRUE(p.isMining.Get());
    Frame();
    EXPECT_EQ(State(p), StateEnum::MINING);
    Frame();
    EXPECT_EQ(rolls, 1);  // the first roll comes at once
    FrameLoop::StepFrames(100, 0.1);
    // The total includes the immediate first roll, so these 10 s may bring one or two more.
    EXPECT_GE(rolls, 2);
    EXPECT_LE(rolls, 3);
    s.CmdStopMine();
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    // A party member cannot mine; a recent party entry refuses with a popup.
    p.party.members = std::vector<std::string>{"Ayla", "Bora"};
    s.CmdStartMine();
    EXPECT_FALSE(p.isMining.Get());
    p.party.members.reset();
    // The entry time is now, well within the ten minutes, so the refusal comes from the recent
    // entry although the party itself is gone.
    float entered = Time::time();
    h.LastPartyEnterTime = [&](Player&) { return entered; };
    s.CmdStartMine();
    EXPECT_FALSE(p.isMining.Get());
    EXPECT_EQ(CallTrace::Count("Ayla", "TargetShowPopupMessage(cannot_mining_until_exit_party_10_minute)"), 1);

    for (StateEnum g : {StateEnum::GREETINGS1, StateEnum::GREETINGS2}) {
        mover_->myDestination = p.position();
        s.greetingsTimeEnd = Time::time() + 0.5f;
        p.fastSync->state = static_cast<int32_t>(g);
        Frame();
        EXPECT_EQ(State(p), g);
        Frame(0.5);
        EXPECT_EQ(State(p), StateEnum::IDLE);
        p.fastSync->state = static_cast<int32_t>(g);
        // The greeting time has already run out by now, yet the result is MOVING and not IDLE: a
        // destination away from the player takes precedence over the timer.
        mover_->myDestination = p.position() + Vector3{1, 0, 0};
        Frame();
        EXPECT_EQ(State(p), StateEnum::MOVING);
    }
}

TEST_F(PlayerStateMachine, GhostModeBlockedSkillsAndInvalidState) {
    Player& p = Mage("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    m.transform().SetPosition({2, 0, 0});
    p.SetTarget(&m);
    PlayerStates& s = PlayerStates::Of(p);
    s.BlockCharacterSkills(1.0f);
    // Written directly, past the checks of CmdUseSkill, so that the block is met by the IDLE step
    // itself.
    p.fastSync->currentSkill = 0;
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_TRUE(s.IsCharacterSkillsBlocked());
    EXPECT_EQ(hooks_.back(), "Ayla log10 skills_blocked");
    FrameLoop::StepFrames(11, 0.1);
    EXPECT_FALSE(s.CharacterSkillsBlocked);
    // Ghost mode: IDLE starts the cast, CASTING returns IDLE, and so on.
    p.GhostMode = true;
    // State 0 is IDLE. Setting it makes the ghost case independent of what the eleven frames did
    // with the skill index that was still pending.
    p.fastSync->state = 0;
    Frame();
    EXPECT_EQ(State(p), StateEnum::CASTING);
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), 0);
    EXPECT_EQ(m.health(), 100000);

    LogCapture log;
    p.fastSync->state = 12;
    Frame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "invalid state:12"));
    EXPECT_EQ(State(p), StateEnum::IDLE);
    // The flag is static and shared, so it is switched back on at the end. The checks in between
    // are EXPECTs, which carry on after a failure and still reach that line.
    NetSide::serverActive = false;
    EXPECT_EQ(s.UpdateServer_CASTING(), StateEnum::IDLE);
    EXPECT_TRUE(log.Contains("[Server] function 'StateEnum Player::UpdateServer_CASTING()' called when server was not active"));
    NetSide::serverActive = true;
}

TEST_F(PlayerStateMachine, TargetDeathEndsTheCast) {
    Player& p = Mage("Ayla");
    Monster& m = MakeMonster("wolf", 100000);
    m.transform().SetPosition({2, 0, 0});
    p.SetTarget(&m);
    PlayerSkillUse::CmdUseSkill(p, 0);
    Frame();
    ASSERT_EQ(State(p), StateEnum::CASTING);
    // State and health are both set by hand, so the death does not depend on the monster's own
    // step. Only 0.1 s frames have run, so the cast ends before its damage time.
    m.fastSync->state = static_cast<int32_t>(StateEnum::DEAD);
    m.SetHealth(0);
    Frame();
    EXPECT_EQ(State(p), StateEnum::IDLE);
    EXPECT_EQ(p.fastSync->currentSkill.Get(), -1);
}

}  // namespace
