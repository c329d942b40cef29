// The tutorial's two commands, its step driver, the mining panel's refusals and the aggro area.
#include "world/tutorial/tutorial.h"

#include "world/aggro_area.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "entities/player_states.h"
#include "platform/physics/collider.h"
#include "platform/prefs/prefs.h"
#include "world/world_test_fixture.h"

namespace {

// Gives each test a tutorial area around (300, 0, 300) with a radius of 30, and characters whose
// town is the origin. The two places lie over 400 units apart, so a position alone shows where a
// command sent someone.
class TutorialTest : public WorldScene {
protected:
    void SetUp() override {
        WorldScene::SetUp();
        SceneObject& t = SceneObject::Create("Tutorial");
        tutorial_ = &t.AddComponent<IsThereATutorial>(
            nlohmann::json{{"tutorialStartPoint", {300, 0, 300}}, {"areaRadius", 30}});
    }
    Player& Newcomer(int32_t level) {
        // The counter keeps the names apart (New1, New2 and so on) when one test makes several
        // characters.
        Player& p = MakePlayer("New" + std::to_string(++made_), "Warrior", level);
        PlayerStates::Of(p).start = {0, 0, 0};
        PlayerStates::Of(p).startSet = true;
        return p;
    }
    IsThereATutorial* tutorial_ = nullptr;
    int made_ = 0;
};

TEST_F(TutorialTest, OnlyALevelOneCharacterIsTakenInAndOnlyItMaySkip) {
    Player& veteran = Newcomer(2);
    Tutorial::CmdPlayerInTutorial(veteran);
    EXPECT_EQ(veteran.position(), Vector3{});
    Tutorial::CmdSkipTutorial(veteran);
    EXPECT_EQ(veteran.position(), Vector3{}) << "a skip from outside the tutorial is no free town return";

    Player& p = Newcomer(1);
    p.transform().SetPosition({50, 0, 50});
    Tutorial::CmdPlayerInTutorial(p);
    EXPECT_EQ(p.position(), (Vector3{300, 0, 300}));
    EXPECT_TRUE(Tutorial::InTutorial(p));
    Tutorial::CmdSkipTutorial(p);
    EXPECT_LE(Vector3::Distance(p.position(), {0, 0, 0}), 5.0f) << "the skip sends it to town";
    EXPECT_FALSE(Tutorial::InTutorial(p));
    // Moved away from town first, because a second skip that still worked would otherwise land
    // about where the character already stands and go unnoticed.
    p.transform().SetPosition({50, 0, 50});
    Tutorial::CmdSkipTutorial(p);
    EXPECT_EQ(p.position(), (Vector3{50, 0, 50})) << "once only";

    Player& wanderer = Newcomer(1);
    Tutorial::CmdPlayerInTutorial(wanderer);
    // 100 units from the start point against a radius of 30, so the skip leaves the character
    // alone although the server did send it in.
    wanderer.transform().SetPosition({400, 0, 300});  // left the tutorial area
    Tutorial::CmdSkipTutorial(wanderer);
    EXPECT_EQ(wanderer.position(), (Vector3{400, 0, 300}));
}

// Time is counted in frames of 0.02 s, with checks close to each limit: 14 s is still inside the
// opening wait, 60 more frames make 15.2 s, and another 110 add 2.2 s, enough for the 2 s clip to
// end.
TEST_F(TutorialTest, StepDriverWaitsFifteenSecondsAndNeedsAStepDuration) {
    SceneObject& o = SceneObject::Create("TutorialObject");
    auto& m = o.AddComponent<TutorialManager>(nlohmann::json::parse(R"({"steps":[
        {"autoNext":true,"stepDuration":1,"clipLength":2},{"autoNext":true,"stepDuration":0},{"stepDuration":1}]})"));
    FrameLoop::StepFrames(700, 0.02);  // 14 s
    EXPECT_EQ(m.step, 0);
    EXPECT_EQ(m.NoticeText, "") << "not even the first voice";
    FrameLoop::StepFrames(60, 0.02);
    EXPECT_EQ(m.NoticeText, "tutorial_english_0");
    FrameLoop::StepFrames(110, 0.02);  // the voice's 2 s
    EXPECT_EQ(m.step, 1);
    FrameLoop::StepFrames(200, 0.02);
    EXPECT_EQ(m.step, 1) << "autoNext without a duration never advances";
}

TEST_F(TutorialTest, StepElevenNeedsAWeaponInTheRightOrLeftHand) {
    // Each slot gets a fresh scene, so SetUp and TearDown run by hand on top of the calls
    // GoogleTest makes around the test; both have to bear repeated runs.
    for (auto [slot, met] : {std::pair{7, false}, std::pair{6, true}, std::pair{8, true}}) {
        Engine::ResetForTests();
        SetUp();
        Player& p = Newcomer(1);
        SceneObject& o = SceneObject::Create("TutorialObject");
        nlohmann::json steps = nlohmann::json::array();
        // Thirteen steps give indices 0 to 12, so step 11 has a following step to advance to.
        for (int i = 0; i < 13; ++i) steps.push_back({{"stepDuration", 1}});
        auto& m = o.AddComponent<TutorialManager>(nlohmann::json{{"steps", steps}});
        m.step = 11;
        m.myPlayer = &p;
        p.equipment.Set(static_cast<size_t>(slot), ItemSlot(Item(ScriptableItem::GetItem(std::string("sword_warrior"))), 1));
        // 16 s, past the driver's opening wait; a run under 15 s would leave step at 11 whatever
        // the slot holds.
        FrameLoop::StepFrames(800, 0.02);
        EXPECT_EQ(m.step, met ? 12 : 11) << "slot " << slot;
        TearDown();
    }
}

TEST_F(TutorialTest, HudGuideByLevelAndPreference) {
    Prefs::UseFile(::testing::TempDir() + "tutorial_prefs_" + std::to_string(getpid()) + ".db");  // one per test process
    Prefs::DeleteAll();
    // The guide is tested as a client would run it. These flags are static and outlive the test,
    // hence the switch back to server at the end.
    NetSide::serverActive = false;
    NetSide::clientActive = true;
    auto guide = [&](int32_t level) -> InGameTutorial& {
        SceneObject& o = SceneObject::Create("Guide");
        auto& g = o.AddComponent<InGameTutorial>();
        g.player = &Newcomer(level);
        return g;
    };
    guide(5);
    FrameLoop::StepFrames(110, 0.02);
    EXPECT_TRUE(Scene::FindComponents<InGameTutorial>().empty()) << "a level-5 guide goes at its first test";

    InGameTutorial& fresh = guide(3);
    FrameLoop::StepFrames(110, 0.02);
    EXPECT_TRUE(fresh.windowShown);
    EXPECT_EQ(fresh.ZKeyOnlySelect, 0);
    EXPECT_EQ(fresh.simdiIndex, 0);
    fresh.NextStep(24);
    fresh.KummandPanelKucukGosterici();
    EXPECT_TRUE(fresh.kummandPanelKucukShown);
    FrameLoop::StepFrames(26, 0.02);
    EXPECT_FALSE(fresh.kummandPanelKucukShown) << "it blinks while the window is at step 24";
    fresh.NextStep(25);
    // Which state the blink stops in is left open: the first 2 s let it settle, and the next 2 s
    // must end in the same state.
    FrameLoop::StepFrames(100, 0.02);
    bool after = fresh.kummandPanelKucukShown;
    FrameLoop::StepFrames(100, 0.02);
    EXPECT_EQ(fresh.kummandPanelKucukShown, after);

    // With this key at 1 a level-2 character gets no window although its level allows one. The
    // support prompt comes later instead: absent after 2.2 s, there by 22.2 s.
    Prefs::SetInt("tutorial", 1);
    InGameTutorial& asked = guide(2);
    FrameLoop::StepFrames(110, 0.02);
    EXPECT_FALSE(asked.windowShown);
    EXPECT_FALSE(asked.supportPromptShown);
    FrameLoop::StepFrames(1000, 0.02);
    EXPECT_TRUE(asked.supportPromptShown);
    EXPECT_EQ(Prefs::GetInt("DoYouNeedSupport"), 1);
    NetSide::serverActive = true;
    NetSide::clientActive = false;
    Prefs::Close();
}

TEST_F(TutorialTest, MiningPanelRefusesWithLogLines) {
    struct Case {
        int32_t level;
        const char* weapon;
        StateEnum state;
        const char* line;
        bool shown;
    };
    // The first three rows each break one condition, the last none. Level 29 is refused and 30
    // passes, so the limit includes 30; a moving character is refused silently, which the empty
    // line stands for.
    for (Case c : {Case{29, "silah_mattock", StateEnum::IDLE, "<color=#ff0000> above_30_for_mining </color>", false},
                   Case{30, "sword_warrior", StateEnum::IDLE, "<color=#ff0000> need_mattock_for_mining </color>", false},
                   Case{30, "silah_mattock", StateEnum::MOVING, "", false},
                   Case{30, "silah_mattock", StateEnum::IDLE, "", true}}) {
        Player& p = Newcomer(c.level);
        p.equipment.Set(6, ItemSlot(Item(ScriptableItem::GetItem(std::string(c.weapon))), 1));
        // No frame runs between this write and StartMining, so no update can replace the state
        // first.
        p.fastSync->state = static_cast<int32_t>(c.state);
        SceneObject& o = SceneObject::Create("MiningPanel");
        auto& mining = o.AddComponent<Mining>();
        mining.StartMining(p);
        EXPECT_EQ(mining.panelShown, c.shown) << c.level << " " << c.weapon;
        EXPECT_EQ(mining.logLines.empty() ? "" : mining.logLines.back(), c.line);
    }
}

TEST_F(TutorialTest, AggroAreaReportsOnlyPlayers) {
    Monster& owner = MakeMonster("Owner");
    SceneObject& area = SceneObject::Create("Aggro", &owner.transform());
    auto& aggro = area.AddComponent<AggroArea>(nlohmann::json{{"ObserverAggro", true}});
    struct Spy : Monster {
        std::vector<std::string>* seen = nullptr;
        void OnAggro(Entity& e) override { seen->push_back(e.entityName()); }
    };
    std::vector<std::string> seen;
    SceneObject& spyObject = SceneObject::Create("Spy");
    spyObject.AddComponent<FastSync>();
    auto& spy = spyObject.AddComponent<Spy>();
    spy.seen = &seen;
    // The area moves from owner to the spy so that its reports reach the recording override; owner
    // then only serves as a monster that enters.
    area.transform().SetParent(&spyObject.transform());

    Player& p = MakePlayer("Walker");
    auto& pc = p.sceneObject().AddComponent<SphereCollider>();
    aggro.OnTriggerEnter(pc);
    // Sits under the player, yet its collider must not be reported as the player entering again.
    SceneObject& observer = SceneObject::Create("Monster ObserverAggro", &p.transform());
    auto& oc = observer.AddComponent<SphereCollider>();
    aggro.OnTriggerEnter(oc);
    auto& mc = owner.sceneObject().AddComponent<SphereCollider>();
    aggro.OnTriggerEnter(mc);
    EXPECT_EQ(seen, (std::vector<std::string>{"Walker"}));
    aggro.ObserverAggro = false;
    aggro.OnTriggerEnter(pc);
    EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
