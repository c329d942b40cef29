// Gate, town and map-change rules of the server on the manual clock.
#include "world/travel/travel.h"

#include <nlohmann/json.hpp>

#include "entities/player_states.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "world/npcs/npc_behaviour.h"
#include "world/world_test_fixture.h"

namespace {

// Sets up one gate table and one keeper for each test. The tests address gates by table index: 0
// is the PvP gate to zone 1, 1 leads to zone 2 for nation 2 only, and 2 and 3 are warps inside the
// map (zone 0). Reordering the table changes what nearly every test checks.
class TravelTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        // Hooks and prefs are reached through statics, so values from an earlier test would still
        // be there. Some tests also install hooks that capture their own locals by reference, and
        // these must not be called once that test has ended.
        TravelHooks::ResetForTests();
        Prefs::UseFile(::testing::TempDir() + "travel_prefs.db");
        Prefs::DeleteAll();
        SceneObject& g = SceneObject::Create("TeleportGate");
        g.SetTag("TeleportGate");
        gates_ = &g.AddComponent<TeleportGate>(nlohmann::json::parse(R"({"teleports":[
            {"Name":"Averd-Gah","zoneID":1,"minLevel":35,"MaxLevel":60,"price":1000,"Human":true,"Vazez":true,"PvP":true},
            {"Name":"Khobrugh Ord","zoneID":2,"minLevel":35,"MaxLevel":60,"price":0,"Human":false,"Vazez":true},
            {"Name":"Hills","zoneID":0,"minLevel":50,"MaxLevel":60,"price":100,"localPosition":[40,0,40],"BlockVazez":true},
            {"Name":"Far hills","zoneID":0,"minLevel":1,"MaxLevel":60,"price":0,"localPosition":[60,0,60]}]})"));
        SceneObject& n = SceneObject::Create("[Gate Keeper] Ramon");
        n.transform().SetPosition({2, 0, 0});
        n.AddComponent<NetworkIdentity>();
        n.AddComponent<FastSync>();
        // The keeper's list holds gate indexes. Gate 3 is in the table but not on this list, which
        // lets a test tell "not offered by this NPC" from "no such gate".
        keeper_ = &n.AddComponent<NpcBehaviour>(nlohmann::json{{"TeleportAreas", "0,1,2"}});
        keeper_->OnStartServer();
        FrameLoop::Step(0.02);
    }
    void TearDown() override {
        Prefs::Close();
        WorldScene::TearDown();
    }

    // The defaults just satisfy gate 0: level 40 lies within 35 to 60, 300 national points is the
    // least accepted, and 5000 gold covers the fee of 1000. A test then spoils one value, so a
    // refusal has one cause. The keeper must be the target, because the gate commands work through
    // the targeted NPC.
    Player& Traveller(int32_t level = 40, int64_t np = 300, int64_t gold = 5000, int nation = 1) {
        // The call trace is counted by entity name, so each traveller needs its own name or the
        // counts of several players would add up.
        Player& p = MakePlayer("Traveller" + std::to_string(++made_));
        p.level = level;
        p.nationalPoint = np;
        p.onlyOwnerSync->gold = gold;
        p.nation = static_cast<uint8_t>(nation);
        p.nationTXT = nation == 2 ? "Vazez" : "Human";
        p.channel = 1;
        p.SetTarget(keeper_);
        return p;
    }
    static int Popups(Player& p, const std::string& key) {
        return CallTrace::Count(p.entityName(), "TargetShowPopupMessage(" + key + ")");
    }

    TeleportGate* gates_ = nullptr;
    NpcBehaviour* keeper_ = nullptr;
    int made_ = 0;
};

// Runs gate 0 once per row. The row with channel 3 and 100 points expects two popups, so the rules
// are all evaluated and do not stop at the first refusal.
TEST_F(TravelTest, PvpGateRulesEachRaiseTheirPopup) {
    struct Case {
        int32_t channel;
        uint8_t gm;
        int64_t np;
        int pvpLimit;  // -1: no key
        int limitCount;  // -1: no key
        int human, vazez;
        bool admitted;
        std::vector<std::string> popups;
    };
    // With the limit on and no count key, a surplus of 30 humans is admitted and 31 is refused, so
    // the default allowance is 30. With a count of 5, a surplus of 6 is refused. With the limit at
    // 0, even 99 passes. Channel 0 is accepted like channel 1, and GM 2 may enter from channel 2.
    const std::vector<Case> cases = {
        {0, 0, 300, -1, -1, 0, 0, true, {}},
        {1, 0, 300, -1, -1, 0, 0, true, {}},
        {2, 0, 300, -1, -1, 0, 0, false, {"pvp_is_only_ch_1"}},
        {2, 2, 300, -1, -1, 0, 0, true, {}},
        {1, 0, 299, -1, -1, 0, 0, false, {"need_300wp_for_pvp"}},
        {3, 0, 100, -1, -1, 0, 0, false, {"pvp_is_only_ch_1", "need_300wp_for_pvp"}},
        {1, 0, 300, 1, -1, 30, 0, true, {}},
        {1, 0, 300, 1, -1, 31, 0, false, {"pvp_full_atm"}},
        {1, 0, 300, 1, 5, 6, 0, false, {"pvp_full_atm"}},
        {1, 0, 300, 0, -1, 99, 0, true, {}},
    };
    for (const Case& c : cases) {
        // A -1 in the row means the key must be absent so that the server's default applies.
        // Without this wipe, the limit of the previous row would still be stored.
        Prefs::DeleteAll();
        if (c.pvpLimit >= 0) Prefs::SetInt("pvpLimit", c.pvpLimit);
        if (c.limitCount >= 0) Prefs::SetInt("pvpLimitCount", c.limitCount);
        Prefs::SetInt("czHuman", c.human);
        Prefs::SetInt("czVazez", c.vazez);
        Player& p = Traveller(40, c.np);
        p.channel = c.channel;
        p.GM = c.gm;
        Travel::CmdTeleportTo(p, 0);
        std::string label = "ch " + std::to_string(c.channel) + " np " + std::to_string(c.np) + " human " +
                            std::to_string(c.human);
        // Zone and gold are checked together: admission moves the player to zone 1 and takes 1000
        // of the 5000 gold, while a refusal must leave both untouched.
        EXPECT_EQ(p.zone, c.admitted ? 1 : 0) << label;
        EXPECT_EQ(p.onlyOwnerSync->gold.Get(), c.admitted ? 4000 : 5000) << label;
        // Unwanted popups are checked as well, so a rule that fires without cause fails the row,
        // and so does a popup sent twice.
        for (const char* key : {"pvp_is_only_ch_1", "need_300wp_for_pvp", "pvp_full_atm"}) {
            bool wanted = std::find(c.popups.begin(), c.popups.end(), key) != c.popups.end();
            EXPECT_EQ(Popups(p, key), wanted ? 1 : 0) << label << " " << key;
        }
    }
}

// Both level bounds are inclusive: 35 and 60 pass, 34 and 61 do not. Gold equal to the fee is
// enough, 999 is not. Gate 1 costs nothing, so its two rows differ by nation alone.
TEST_F(TravelTest, CrossMapGateBoundsNationAndFee) {
    struct Case {
        int32_t gate, level;
        int64_t gold;
        int nation;
        bool admitted;
    };
    for (Case c : {Case{0, 35, 1000, 1, true}, Case{0, 60, 1000, 1, true}, Case{0, 34, 5000, 1, false},
                   Case{0, 61, 5000, 1, false}, Case{0, 40, 999, 1, false}, Case{1, 40, 0, 2, true},
                   Case{1, 40, 0, 1, false}}) {
        Player& p = Traveller(c.level, 300, c.gold, c.nation);
        Travel::CmdTeleportTo(p, c.gate);
        // Gate 0 sets zone 1 and gate 1 sets zone 2, so any zone other than 0 means admitted.
        EXPECT_EQ(p.zone != 0, c.admitted) << c.gate << " level " << c.level << " gold " << c.gold;
        if (c.admitted && c.gate == 0) {
            EXPECT_EQ(p.onlyOwnerSync->gold.Get(), c.gold - 1000);
        }
    }
}

TEST_F(TravelTest, GateRequestsNeedTheNpcListingTheGateInReach) {
    Player& far = Traveller();
    // The keeper stands at x = 2, which puts this player 8 units away.
    far.transform().SetPosition({10, 0, 0});
    Travel::CmdTeleportTo(far, 0);
    EXPECT_EQ(far.zone, 0) << "away from the gate keeper";
    Player& unlisted = Traveller();
    Travel::CmdTeleportToSameMap(unlisted, 3);
    EXPECT_EQ(unlisted.position(), Vector3{}) << "gate 3 is not on this keeper's list";
    Player& noTarget = Traveller();
    noTarget.SetTarget(nullptr);
    Travel::CmdTeleportTo(noTarget, 0);
    EXPECT_EQ(noTarget.zone, 0);
    Player& outOfTable = Traveller();
    // Indexes 9 and -1 are now on the keeper's list but outside the table of four gates, so only
    // the table bounds can refuse them.
    keeper_->TeleportAreas = "0,1,2,9,-1";
    Travel::CmdTeleportTo(outOfTable, 9);
    Travel::CmdTeleportTo(outOfTable, -1);
    EXPECT_EQ(outOfTable.zone, 0);
    // This case comes last because the keeper is shared: once it is dead, every later request
    // would be refused for that reason.
    keeper_->SetHealth(0);
    Player& deadKeeper = Traveller();
    Travel::CmdTeleportTo(deadKeeper, 0);
    EXPECT_EQ(deadKeeper.zone, 0);
}

TEST_F(TravelTest, SameMapGateWarpsWithGhostModeAndSkipsLevelRules) {
    // Level 10 is far below the gate's minimum of 50, and 150 gold less the price of 100 leaves
    // 50.
    Player& p = Traveller(10, 0, 150);
    p.GhostMode = false;
    Travel::CmdTeleportToSameMap(p, 2);
    EXPECT_EQ(p.position(), (Vector3{40, 0, 40})) << "level bounds are not read here";
    EXPECT_EQ(p.onlyOwnerSync->gold.Get(), 50);
    EXPECT_TRUE(p.GhostMode);
    EXPECT_FLOAT_EQ(p.GhostModeRemain, 1.0f);
    EXPECT_TRUE(Travel::TeleportSafeArea(p));
    // 60 steps of 0.02 s make 1.2 s, just past the 1 s of ghost mode.
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_FALSE(p.GhostMode) << "ghost mode lasts 1 s";

    // Level 55 fits the gate and 500 gold covers it, so only the nation block can refuse this
    // player. The next one has the right nation but is one gold short.
    Player& vazez = Traveller(55, 0, 500, 2);
    Travel::CmdTeleportToSameMap(vazez, 2);
    EXPECT_EQ(vazez.position(), Vector3{}) << "closed to nation 2";
    Player& poor = Traveller(55, 0, 99);
    Travel::CmdTeleportToSameMap(poor, 2);
    EXPECT_EQ(poor.position(), Vector3{});
    // A cross-map gate sent as a same-map one skips its PvP, nation and level rules: refused.
    Player& sneaky = Traveller(1, 0, 5000);
    Travel::CmdTeleportToSameMap(sneaky, 0);
    EXPECT_EQ(sneaky.zone, 0);
    EXPECT_EQ(sneaky.onlyOwnerSync->gold.Get(), 5000);
}

TEST_F(TravelTest, TownReturnWaitsTwoSecondsAfterAHitAndRefusesTheDeadAndMiners) {
    Player& p = Traveller();
    PlayerStates& s = PlayerStates::Of(p);
    // The town point is far from the origin, so a completed return cannot be mistaken for a player
    // who stayed put.
    s.start = {100, 0, 100};
    s.startSet = true;
    p.transform().SetPosition({0, 0, 0});
    // These 200 steps add 4 s to the clock, which keeps the hit times set below above zero.
    FrameLoop::StepFrames(200, 0.02);  // well past any hit
    p.scripts->dealDamageLastTime = Time::time() - 1.9f;
    Travel::CmdTown(p);
    EXPECT_EQ(p.position(), Vector3{});
    EXPECT_EQ(logs_.back(), p.entityName() + " cant_town_because_damage");
    // The wait ends at exactly 2.0 s, while 1.9 s is still refused.
    p.scripts->dealDamageLastTime = Time::time() - 2.0f;
    Travel::CmdTown(p);
    // The return may land anywhere within 5 units of the start point, so the test checks distance
    // and not equality. The height must stay that of the start.
    EXPECT_LE(Vector3::Distance(p.position(), s.start), 5.0f);
    EXPECT_EQ(p.position().y, 0);

    for (auto refuse : std::vector<std::function<void(Player&)>>{
             [](Player& q) { q.SetHealth(0); }, [](Player& q) { q.fastSync->state = static_cast<int32_t>(StateEnum::MINING); },
             [](Player& q) { q.inVsEvent = true; }}) {
        Player& q = Traveller();
        PlayerStates::Of(q).start = {100, 0, 100};
        PlayerStates::Of(q).startSet = true;
        // A hit this long ago rules out the damage wait, so each refusal must come from the state
        // that the lambda sets.
        q.scripts->dealDamageLastTime = -100;
        refuse(q);
        Travel::CmdTown(q);
        EXPECT_EQ(q.position(), Vector3{});
    }
}

TEST_F(TravelTest, HomeMapAndEnemyMap) {
    // A map change reaches the client as a call, so the test looks for that call and its zone in
    // the trace.
    auto sent = [](Player& p, int zone) { return CallTrace::Count(p.entityName(), "TargetTeleportTo(" + std::to_string(zone) + ")"); };
    // Below level 35 the home map is zone 0, here even for nation 2. From 35 on, nation 1 goes to
    // zone 3 and nation 2 to zone 2.
    Player& young = Traveller(34, 0, 0, 2);
    Travel::TeleportHomeMap(young);
    EXPECT_EQ(sent(young, 0), 1);
    Player& elf = Traveller(35, 0, 0, 1);
    Player& orc = Traveller(35, 0, 0, 2);
    Travel::TeleportHomeMap(elf);
    Travel::TeleportHomeMap(orc);
    EXPECT_EQ(sent(elf, 3), 1);
    EXPECT_EQ(sent(orc, 2), 1);

    bool ended = false;
    int32_t winner = 1;
    // The hooks read the locals by reference, so changing ended or winner below changes what the
    // server sees. Each of the first three calls breaks one condition, and the last one meets them
    // all and sends nation 1 to zone 2.
    TravelHooks::Current().IsLunarWarEnded = [&] { return ended; };
    TravelHooks::Current().LunarWinnerNation = [&] { return winner; };
    Player& p = Traveller(40, 0, 0, 1);
    keeper_->isLunarEnemyGate = true;
    Travel::CmdTeleportEnemyMap(p);
    ended = true;
    winner = 2;
    Travel::CmdTeleportEnemyMap(p);
    EXPECT_EQ(sent(p, 2), 0) << "before the end and for the losing nation nothing happens";
    winner = 1;
    keeper_->isLunarEnemyGate = false;
    Travel::CmdTeleportEnemyMap(p);
    EXPECT_EQ(sent(p, 2), 0) << "only at the enemy-map NPC";
    keeper_->isLunarEnemyGate = true;
    Travel::CmdTeleportEnemyMap(p);
    EXPECT_EQ(sent(p, 2), 1);
}

TEST_F(TravelTest, TheMainSceneLoadsTheStoredZone) {
    std::vector<std::string> loaded;
    TravelHooks::Current().LoadScene = [&](const std::string& s) { loaded.push_back(s); };
    // The entries carry no zoneID, so the stored zone selects by position: 5 gives the sixth
    // entry, "vuvoda". Both 9 and -1 fall back to the first entry and reset the stored value to 0.
    LoadedGame g(nlohmann::json::parse(R"({"ZonesList":[{"zoneName":"rizador"},{"zoneName":"cz"},{"zoneName":"zerararo"},
        {"zoneName":"emc"},{"zoneName":"event"},{"zoneName":"vuvoda"},{"zoneName":"rizador"},{"zoneName":"dungeons"},
        {"zoneName":"desert"}]})"));
    struct Case {
        int stored;
        const char* scene;
        int after;
    };
    for (Case c : {Case{1, "cz", 1}, Case{5, "vuvoda", 5}, Case{9, "rizador", 0}, Case{-1, "rizador", 0}}) {
        EncryptedPrefs::SetInt("zone", c.stored);
        EXPECT_EQ(g.SceneForStoredZone(), c.scene) << c.stored;
        EXPECT_EQ(EncryptedPrefs::GetInt("zone"), c.after);
    }
}

TEST_F(TravelTest, ThePvpMapCountsItsPlayersByNationAndGmsSetTheLimit) {
    for (int nation : {1, 1, 2}) Player::AddOnline(Traveller(40, 300, 0, nation));
    Travel::WritePvpCounts();
    EXPECT_EQ(Prefs::GetInt("czHuman"), 2);
    EXPECT_EQ(Prefs::GetInt("czVazez"), 1);
    // Two humans against one of nation 2 is a surplus of 1, over the allowance of 0. The new
    // traveller joins after the counts were written and is not part of them.
    Travel::SetPvpLimit(1);
    Travel::SetPvpLimitCount(0);
    Player& p = Traveller(40, 300, 5000, 1);
    Travel::CmdTeleportTo(p, 0);
    EXPECT_EQ(Popups(p, "pvp_full_atm"), 1) << "one human more than orcs with no surplus allowed";
    // A value other than 1 is stored as 0, not kept as given.
    Travel::SetPvpLimit(7);
    EXPECT_EQ(Prefs::GetInt("pvpLimit"), 0);
}

TEST_F(TravelTest, ChannelChangeStoresThePortValueAndReloadsTheMap) {
    std::vector<std::string> loaded;
    // The hook records the scene name in place of loading it, so the test can see that the active
    // map itself is loaded again, exactly once.
    TravelHooks::Current().LoadScene = [&](const std::string& s) { loaded.push_back(s); };
    Player& p = Traveller();
    Travel::ChangePlayerCH(p, 2);  // no connection here: nothing is sent, nothing breaks
    Travel::ChangeChannelClient(p, 2);
    EXPECT_EQ(EncryptedPrefs::GetInt("serverPort"), 23);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], Scene::activeSceneName());
}

}  // namespace
