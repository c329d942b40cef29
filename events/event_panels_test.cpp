// The event panels on the client, worked as a person works them: pointer clicks on the widgets,
// the server's answers delivered through the calls' own client bodies.
#include "events/event_panels.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "entities/entity_test_fixture.h"
#include "entities/player_calls.h"
#include "events/event_settings.h"
#include "foundation/dil.h"
#include "foundation/utils.h"
#include "net/network_reader.h"
#include "net/network_writer.h"
#include "net/remote_calls.h"
#include "net/wire_types.h"
#include "platform/engine/log.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/color.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace {

// Plays the client side alone: one local player, one canvas and no server running. What the server
// would send is pushed in by Deliver, and what a panel sends out is seen in the log, since no
// connection carries it.
class EventPanels : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        RegisterUIComponents();
        RegisterEventPanels();
        // Hooks live behind Current() and outlast a test, so ones that hold references to another
        // test's locals must not still be there.
        EventPanelHooks::ResetForTests();
        me = &MakePlayer("Ayla", "Warrior", 80);
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        // The lambda holds this fixture, so TearDown has to clear the hook before the fixture goes
        // away.
        Utils::ClientLocalPlayerHook() = [this] { return me; };
        canvas = &Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}});
        Frame();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        NetSide::clientActive = false;
        EntityScene::TearDown();
    }
    static void Frame() { FrameLoop::Step(0.02); }
    // Press and release get a frame each, so the widgets see the button down in one frame and up
    // in the next. The position is read at click time, so the target must already have its place
    // on the canvas.
    static void Click(SceneObject& o) {
        Input::SetMousePosition(o.GetComponent<RectTransform>()->screenPosition());
        Input::PressMouseButton(0);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    // A call from the server, through its registered client body.
    template <class... A>
    void Deliver(const char* name, const A&... args) {
        // The argument types deduced from the call pick the wire format, so a caller must pass
        // exactly what the client body reads: std::int64_t{75} and not 75, std::string("a") and
        // not a literal.
        NetworkWriter w;
        (WireType<A>::Write(w, args), ...);
        // A failed ASSERT leaves only Deliver. The test itself goes on, with the call not
        // delivered.
        const RemoteCallEntry* e = RemoteCalls::Find(CallBinder::Fixed(PlayerComp::PlayerScripts, name).id);
        ASSERT_NE(e, nullptr) << name;
        NetworkReader r(w.ToSpan());
        e->invoke(*me->scripts, r, nullptr);
        Frame();
    }
    // The row must have a child of that name with a UIText on it, since both are dereferenced
    // directly.
    static std::string Text(SceneObject& row, const char* child) {
        return row.transform().Find(child)->sceneObject().GetComponent<UIText>()->text();
    }

    Player* me = nullptr;
    SceneObject* canvas = nullptr;
};

// Walks the whole way in one go: HUD button, list, event page, arena panel, class. Each step
// starts from the state the one before it left.
TEST_F(EventPanels, EventsPanelLeadsFromTheListToTheArenaClassChoice) {
    EventsManagerUI& ui = EventsManagerUI::Create(canvas->transform());
    // Only the arena has a picture of its own here. ONEPLUS has none, which is how the stock image
    // gets tested below.
    ui.eventInformations = {{"GLORY_ARENA", "aog_picture"}};
    Frame();
    EXPECT_FALSE(ui.EventsShowButton->activeSelf());
    // The arena runs: the game start shows the HUD button and the arena's page.
    Deliver("TargetSetEventActivePanel", std::string("GLORY_ARENA"), std::string("a"), true);
    EXPECT_TRUE(ui.EventsShowButton->activeSelf());
    EXPECT_EQ(ui.SelectedEvent, "GLORY_ARENA");

    LogCapture log;
    Click(*ui.EventsShowButton);
    EXPECT_TRUE(ui.EventsListPanel->activeSelf());
    EXPECT_TRUE(ui.loading->activeSelf());
    // With no connection the command cannot leave, and this log line is the proof that the panel
    // tried to send it.
    EXPECT_TRUE(log.Contains("command CmdRequestActiveEvents not sent")) << "the request goes out";
    // Each entry is an event code, a slash and a name. The name may be a text key, as the first
    // one is, and the button shows its translation.
    Deliver("TargetActiveEventsList", std::vector<std::string>{"GLORY_ARENA/event_glory_arena", "ONEPLUS/One Plus One"});
    EXPECT_FALSE(ui.loading->activeSelf());
    // These children are used again after a row is clicked, so the test counts on a selection
    // leaving the list as it is.
    auto buttons = ui.ListParent->transform().children();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(Text(buttons[0]->sceneObject(), "Text"), Dil::Get("event_glory_arena"));

    Click(buttons[1]->sceneObject());
    EXPECT_EQ(ui.SelectedEvent, "ONEPLUS");
    // Only the arena has a panel to go on to, so the go button hides for ONEPLUS and comes back
    // for GLORY_ARENA.
    EXPECT_FALSE(ui.GoToEventButton->activeSelf());
    EXPECT_EQ(ui.EventImage->sprite(), ui.stockImage);
    Deliver("TargetResponseEventInfo", std::string());  // no description row: empty fields
    EXPECT_TRUE(ui.EventInfoPanel->activeSelf());
    EXPECT_EQ(ui.EventName->text(), "");
    EXPECT_EQ(ui.EventChannel->text(), "");

    Click(buttons[0]->sceneObject());
    EXPECT_EQ(ui.SelectedEvent, "GLORY_ARENA");
    EXPECT_TRUE(ui.GoToEventButton->activeSelf());
    EXPECT_EQ(ui.EventImage->sprite(), "aog_picture");
    // Five fields split by slashes: name key, description key, time, map key, channel. The time is
    // plain text in which {n} stands for a line break, and the channel is shown as it came.
    Deliver("TargetResponseEventInfo", std::string("event_glory_arena/event_glory_arena_desc/Sundays{n}late/map_cz/1"));
    EXPECT_EQ(ui.EventName->text(), Dil::Get("event_glory_arena"));
    EXPECT_EQ(ui.EventDescrip->text(), Dil::Get("event_glory_arena_desc"));
    EXPECT_EQ(ui.EventTime->text(), "Sundays\nlate");
    EXPECT_EQ(ui.EventMap->text(), Dil::Get("map_cz"));
    EXPECT_EQ(ui.EventChannel->text(), "1");

    Click(*ui.GoToEventButton);
    EXPECT_TRUE(ui.AoGPanel->activeSelf());
    EXPECT_FALSE(ui.EventsListPanel->activeSelf());
    // The class choices are children of the panel, found by the class name.
    Click(ui.AoGPanel->transform().Find("Mage")->sceneObject());
    EXPECT_TRUE(log.Contains("command CmdGloryArenaSelectClass not sent"));
    // A refreshed list starts empty.
    ui.ShowPanel();
    Frame();
    EXPECT_TRUE(ui.ListParent->transform().children().empty());
}

// Both panels get the same call except for the time. The player's points differ, 999 against a
// demand of 1000, so the pair pins the limit: exactly 1000 is enough.
TEST_F(EventPanels, EnteringPanelCountsDownAndRefusesWhatTheServerWould) {
    EventsManagerUI& ui = EventsManagerUI::Create(canvas->transform());
    Frame();
    me->nationalPointMounthly = 999;
    Deliver("TargetShowEventEnteringPanel", std::string("FROZEN_PALACE"), std::int64_t{0}, std::int64_t{1000},
            std::int64_t{75}, std::string("frozen_palace"), 60.0f);
    // Raising the points now does not open the first panel, which is still refused when it is
    // checked below.
    me->nationalPointMounthly = 1000;
    Deliver("TargetShowEventEnteringPanel", std::string("FROZEN_PALACE"), std::int64_t{0}, std::int64_t{1000},
            std::int64_t{75}, std::string("frozen_palace"), 30.0f);
    auto panels = ui.EventEnteringParent->transform().children();
    ASSERT_EQ(panels.size(), 2u);
    auto* refused = panels[0]->sceneObject().GetComponent<EventEnteringPanelUI>();
    auto* open = panels[1]->sceneObject().GetComponent<EventEnteringPanelUI>();
    // At most two frames have passed, so about 59.96 s remain. The text cuts to whole seconds;
    // rounding would still show 01:00.
    EXPECT_EQ(refused->remainTimeTXT->text(), "00:59") << "one frame after 60 s";
    EXPECT_FALSE(refused->EnterButton->interactable());
    EXPECT_EQ(refused->EnterButtonText->text(), Dil::Get("cant_enter"));
    EXPECT_TRUE(open->EnterButton->interactable());
    LogCapture log;
    // One click both sends the request and locks the button, so the same panel cannot ask twice.
    Click(open->EnterButton->sceneObject());
    EXPECT_EQ(open->EnterButtonText->text(), "Entered");
    EXPECT_FALSE(open->EnterButton->interactable());
    EXPECT_TRUE(log.Contains("command CmdEnterEventRequest not sent"));
    // The 30 s panel has run out and removed itself, while the 60 s one has about 28 s left.
    FrameLoop::StepFrames(1600, 0.02);  // 32 s
    EXPECT_EQ(ui.EventEnteringParent->transform().children().size(), 1u);
    // Another 30 s brings the total to 62 s, past the end of the longer panel too.
    FrameLoop::StepFrames(1500, 0.02);
    EXPECT_TRUE(ui.EventEnteringParent->transform().children().empty());
    // 65.7 is cut to 65 s and so reads 01:05. A negative time shows as zero and not with a minus
    // sign.
    for (auto [s, text] : {std::pair{65.7f, "01:05"}, {60.0f, "01:00"}, {0.4f, "00:00"}, {-3.0f, "00:00"}})
        EXPECT_EQ(MinutesSeconds(s), text) << s;
}

// Time that has run out marks the war as over. From then on SyncTime changes nothing, and only a
// SyncScore that brings time with it starts the clock again.
TEST_F(EventPanels, ScoreboardRunsDownAndAWarOverIgnoresTimeSyncs) {
    UIScoreBoardNations& b = UIScoreBoardNations::Create(canvas->transform());
    b.SyncScore(3, 5, 61.0f);
    Frame();
    EXPECT_EQ(b.Score->text(), "3 - 5");
    EXPECT_EQ(b.remainTime->text(), "01:00");
    // 3100 frames are 62 s, just past the 61 s given.
    FrameLoop::StepFrames(3100, 0.02);
    EXPECT_LE(b.RemainTime, 0);
    b.SyncTime(100);
    EXPECT_LE(b.RemainTime, 0) << "time ran out: the sync is ignored";
    // A score sync with no time left must not revive the board either.
    b.SyncScore(4, 5, 0);
    EXPECT_LE(b.RemainTime, 0);
    // A positive time begins a new run: 90 s less one frame is 89.98 s, cut to 01:29.
    b.SyncScore(4, 6, 90);
    Frame();
    EXPECT_EQ(b.remainTime->text(), "01:29");
    EXPECT_EQ(b.Score->text(), "4 - 6");
}

TEST_F(EventPanels, ExperienceBannerFollowsThePreference) {
    // The process id in the name keeps test processes that run side by side off each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("event_ui_" + std::to_string(::getpid()) + ".db");
    Prefs::UseFile(file);
    Prefs::DeleteAll();
    // A value of -1 leaves the preference unset, to test the default. 100 is the normal rate and
    // shows nothing, and 150 shows the part above it, 150 - 100 = 50.
    for (auto [value, shown] : {std::pair{-1, ""}, {100, ""}, {150, "EXP EVENT +%50"}}) {
        if (value >= 0) Prefs::SetInt("expKatsayi", value);
        EventUI& e = EventUI::Create(canvas->transform());
        Frame();
        // An empty expected text means a hidden panel: its first character is the terminating
        // zero.
        EXPECT_EQ(e.panel->activeSelf(), *shown != 0) << value;
        EXPECT_EQ(e.panelText->text(), shown);
    }
    // The store lets go of the file before it is deleted.
    Prefs::Close();
    Prefs::UseFile({});
    std::filesystem::remove(file);
}

TEST_F(EventPanels, LiveRankingFillsBothSidesWithOnlineMarksAndClassIcons) {
    LiveRanking& r = LiveRanking::Create(canvas->transform());
    LogCapture log;
    // Becoming active is what makes the panel ask for the ranking; no click is needed.
    r.sceneObject().SetActive(true);
    Frame();
    EXPECT_TRUE(r.loading->activeSelf());
    EXPECT_TRUE(log.Contains("command CmdRankingRequest not sent"));
    // The bar splits the two sides and a slash ends each player. The fields are name, points,
    // online mark, level and class, so "Gone,10,0,65,Priest" is an offline priest of level 65 with
    // 10 points.
    Deliver("TargetRankingResponse", std::string("Ayla,20,1,70,Warrior/Gone,10,0,65,Priest/|Orc,112,1,1200,Mage/Zero,5,0,0,Rogue/"));
    EXPECT_FALSE(r.loading->activeSelf());
    // Rows are picked by position, and unused rows still count as children.
    auto row = [](SceneObject* side, size_t i) -> SceneObject& { return side->transform().children()[i]->sceneObject(); };
    auto color = [&](SceneObject& o) { return o.transform().Find("Online")->sceneObject().GetComponent<Image>()->color(); };
    auto icon = [&](SceneObject& o) { return o.transform().Find("Image")->sceneObject().GetComponent<Image>()->sprite(); };
    SceneObject& ayla = row(r.ElvenContent, 0);
    EXPECT_EQ(Text(ayla, "Name"), "Ayla");
    EXPECT_EQ(Text(ayla, "NP"), "20");
    EXPECT_EQ(Text(ayla, "Level"), "70");
    EXPECT_EQ(color(ayla), (Color{0, 1, 0, 1}));
    // Together the four icon checks pin the order of classIcons: Warrior, Rogue, Mage, Priest.
    EXPECT_EQ(icon(ayla), r.classIcons[0]);
    SceneObject& gone = row(r.ElvenContent, 1);
    EXPECT_EQ(color(gone), (Color{1, 0, 0, 1})) << "offline, still listed";
    EXPECT_EQ(icon(gone), r.classIcons[3]);
    // The side has only two players. The third row stays in place, with its children hidden.
    EXPECT_FALSE(row(r.ElvenContent, 2).transform().Find("Name")->sceneObject().activeSelf());
    EXPECT_EQ(Text(row(r.OrcContent, 0), "Level"), "1,200");
    EXPECT_EQ(icon(row(r.OrcContent, 0)), r.classIcons[2]);
    EXPECT_EQ(Text(row(r.OrcContent, 1), "Level"), "") << "0 in the format #,##";
    EXPECT_EQ(icon(row(r.OrcContent, 1)), r.classIcons[1]);

    // One player of nation 1 and nobody of the other: 14 empty rows on the second side.
    Deliver("TargetRankingResponse", std::string("Ayla,20,1,70,Warrior/|"));
    // Row 0 stays filled, while row 1, which showed Gone a moment ago, has to be blank again.
    EXPECT_TRUE(row(r.ElvenContent, 0).transform().Find("Sıra")->sceneObject().activeSelf());
    EXPECT_FALSE(row(r.ElvenContent, 1).transform().Find("Sıra")->sceneObject().activeSelf());
    // The first two of these rows held Orc and Zero, so the loop also shows that a new answer
    // clears the old one.
    for (size_t i = 0; i < 14; ++i) EXPECT_FALSE(row(r.OrcContent, i).transform().Find("Name")->sceneObject().activeSelf()) << i;
}

TEST_F(EventPanels, ScreenButtonsReachTheEventManagerAndTheGate) {
    SceneObject& manager = SceneObject::Create("EventManager");
    // EventSettings::Find goes by the tag and not by the object's name, so the tag is needed here.
    manager.SetTag("EventManager");
    manager.AddComponent<EventSettings>();
    SceneObject& gate = SceneObject::Create("Gate");
    gate.SetTag("TeleportGate");
    std::vector<std::string> got;
    EventPanelHooks& h = EventPanelHooks::Current();
    // The hooks write into got, a local of this test, so they are only good while it runs.
    h.EnterCapeRequestLocal = [&](EventSettings&) { got.push_back("cape"); };
    h.TeleportGateTo = [&](SceneObject& g) { got.push_back("gate " + g.name()); };
    h.VSArenaCinematic = [&](SceneObject& o, bool on) { got.push_back(o.name() + (on ? " on" : " off")); };
    SceneObject& o = SceneObject::Create("CanvasOut");
    auto& c = o.AddComponent<CanvasOutScripts>();
    Frame();
    c.EnterCapeRequest();
    c.TeleportTo();
    c.StartCinematic();
    c.StopCinematic();
    // One list for all the hooks checks the order and the objects passed, as well as the number of
    // calls.
    EXPECT_EQ(got, (std::vector<std::string>{"cape", "gate Gate", "EventManager on", "EventManager off"}));
}

}  // namespace
