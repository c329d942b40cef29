/*
 * Exercises the popup, the late-loaded panels, the layout refresh and the UI helpers in scenes
 * built for each test, with time advanced by hand. SetUp resets the engine, input, services,
 * cached components and content, then registers the component types that the JSON scenes name.
 * Frame drives one step of the loop, in which Start methods and waiting routines run, so the
 * number of Frame calls between an action and its check matters. LogCapture and the local
 * analytics service record what the code reports so that it can be checked.
 */
#include "foundation/popup_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/components.h"
#include "foundation/panels.h"
#include "foundation/test_content.h"
#include "foundation/ui_utils.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "platform/input/input.h"
#include "platform/services/services.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"

namespace {

using nlohmann::json;

class PanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        Services::ResetForTests();
        // These two caches are static handles that outlive a scene, so without the resets a test
        // could start with one left by the test before.
        PopupManager::ResetForTests();
        LateLoadPanels::ResetForTests();
        ResetContent();
        RegisterUIComponents();
        RegisterFoundationComponents();
    }
    void TearDown() override {
        Engine::ResetForTests();
        ResetContent();
    }
    static void Frame() { FrameLoop::Step(0.02); }

    // The client's canvas with its popup panel, closed.
    static SceneObject& MakePopupCanvas() {
        // popupGO is given as a plain child name and popupTXT as a path. The popup starts
        // inactive, so that opening it can be observed.
        return Scene::CreateFromJson(
            {{"name", "Canvas"},
             {"components",
              {{{"type", "RectTransform"}},
               {{"type", "Canvas"}},
               {{"type", "PopupManager"}, {"popupGO", "PopupPanel"}, {"popupTXT", "PopupPanel/Message"}}}},
             {"children",
              {{{"name", "PopupPanel"},
                {"active", false},
                {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}},
                {"children", {{{"name", "Message"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}}}}}}}}}});
    }
};

TEST_F(PanelsTest, ShowPopupTranslatesEveryKeyAndOpensThePanel) {
    MakePopupCanvas();
    PopupManager* popup = PopupManager::Instance();
    ASSERT_NE(popup, nullptr);
    // No ShowPopup has run yet, so the handle must have been filled by Awake.
    SceneObject& panel = *popup->popupGO.Get();
    EXPECT_FALSE(panel.activeSelf());

    popup->ShowPopup("dont_have_space_inventory");
    EXPECT_TRUE(panel.activeSelf());
    EXPECT_EQ(popup->popupTXT->text(), "You don't have enough space in your inventory.");

    // Words that are keys are translated where they stand; the 100 between them passes through
    // unchanged.
    popup->ShowPopup("attack_power 100 defence_ability");
    EXPECT_EQ(popup->popupTXT->text(), "Attack Power 100 Defense Ability");
    EXPECT_EQ(PopupManager::Instance(), popup);
}

TEST_F(PanelsTest, InstanceIsSearchedAgainAfterTheSceneChanges) {
    {
        LogCapture log;
        EXPECT_EQ(PopupManager::Instance(), nullptr);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "no popup manager"));
    }
    SceneObject& first = MakePopupCanvas();
    PopupManager* a = PopupManager::Instance();
    ASSERT_NE(a, nullptr);
    // Leaves the cache referring to the first manager, which Instance must then pass over in
    // favour of the second.
    Scene::Destroy(first);
    Frame();
    SceneObject& second = MakePopupCanvas();
    PopupManager* b = PopupManager::Instance();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(&b->sceneObject(), &second);
}

TEST_F(PanelsTest, PopupStartInitialisesAnalyticsAndLogsAppEvents) {
    MakePopupCanvas();
    Frame();
    LocalAnalytics* analytics = Services::LocalAnalyticsService();
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(analytics->initializeCalls, 1);

    PopupManager::AddLogToFacebook("cash_loaded");
    PopupManager::AddLogToFacebook("level_up", 42);
    ASSERT_EQ(analytics->events.size(), 2u);
    EXPECT_EQ(analytics->events[0].name, "cash_loaded");
    EXPECT_FALSE(analytics->events[0].valueToSum.has_value());
    EXPECT_TRUE(analytics->events[0].parameters.empty());
    // The integer overload ends up as a string parameter with a value of 0, while the event
    // without a parameter has no value at all.
    EXPECT_EQ(analytics->events[1].valueToSum, 0.0);
    EXPECT_EQ(analytics->events[1].parameters, (std::map<std::string, std::string>{{"parameter", "42"}}));
}

TEST_F(PanelsTest, LateLoadPanelsBuildOnceAndHide) {
    // The template is inactive and its name differs from the panel name, which shows that GetPanel
    // searches by PanelName, instantiates Panel and does the activation itself.
    Scene::RegisterTemplate("AddElementTemplate", {{"name", "AddElementPanel"},
                                                   {"active", false},
                                                   {"components", {{{"type", "RectTransform"}}}}});
    Scene::CreateFromJson({{"name", "Panels"},
                           {"components",
                            {{{"type", "RectTransform"}},
                             {{"type", "LateLoadPanels"},
                              {"lateLoadPanels", {{{"PanelName", "AddElementPanel"}, {"Panel", "AddElementTemplate"}}}}}}}});
    LateLoadPanels* panels = LateLoadPanels::Instance();
    ASSERT_NE(panels, nullptr);

    panels->HidePanel("AddElementPanel");  // never shown: nothing
    EXPECT_EQ(panels->sceneObject().transform().childCount(), 0);

    SceneObject* a = panels->GetPanel("AddElementPanel");
    SceneObject* b = panels->GetPanel("AddElementPanel");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform().parent(), &panels->transform());
    EXPECT_EQ(panels->sceneObject().transform().childCount(), 1);

    panels->HidePanel("AddElementPanel");
    EXPECT_FALSE(a->activeSelf());
    panels->ShowPanel("AddElementPanel");
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(panels->GetPanel("ClanNameChange"), nullptr);  // no entry: nothing built
    EXPECT_EQ(panels->sceneObject().transform().childCount(), 1);

    // A panel someone destroyed is built again, never used dead.
    Scene::Destroy(*a);
    // Lets the destruction complete, so the stored handle no longer yields a usable panel.
    Frame();
    SceneObject* c = panels->GetPanel("AddElementPanel");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->activeInHierarchy());
}

TEST_F(PanelsTest, LateLoadPanelsMissingIsLogged) {
    LogCapture log;
    EXPECT_EQ(LateLoadPanels::Instance(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "late-loaded panel"));
}

// A layout group that notes the frames in which it was laid out (once per
// frame: a fitter's rebuild lays out the groups under it again).
struct CountingLayout : VerticalLayoutGroup {
    // Not owned: the vector belongs to the test body and must exist whenever Rebuild runs.
    std::vector<int>* frames;
    explicit CountingLayout(std::vector<int>* f) : frames(f) {}
    void Rebuild() override {
        // A row with a size fitter is rebuilt twice in one frame, once directly and once through
        // the forced rebuild; the second is not counted. The empty() test comes first because
        // back() needs an element.
        if (frames->empty() || frames->back() != Time::frameCount()) frames->push_back(Time::frameCount());
        VerticalLayoutGroup::Rebuild();
    }
};

TEST_F(PanelsTest, ContentFitterRefreshSettlesOneLevelPerFrame) {
    SceneObject& root = Scene::CreateFromJson(
        {{"name", "List"},
         {"components", {{{"type", "RectTransform"}}}},
         {"children",
          {{{"name", "Row"}, {"components", {{{"type", "RectTransform"}}}}},
           {{"name", "Hidden"}, {"active", false}, {"components", {{{"type", "RectTransform"}}}}}}}});
    std::vector<int> rootFrames, rowFrames, hiddenFrames;
    // Disabled so that only the refresher lays them out, not their own LateUpdate.
    root.AddComponent<CountingLayout>(&rootFrames).SetEnabled(false);
    SceneObject& row = root.transform().GetChild(0).sceneObject();
    row.AddComponent<CountingLayout>(&rowFrames).SetEnabled(false);
    row.AddComponent<ContentSizeFitter>().verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    // Inactive, so its routine ends at the activeInHierarchy check and the vector stays empty.
    root.transform().GetChild(1).sceneObject().AddComponent<CountingLayout>(&hiddenFrames).SetEnabled(false);

    ContentFitterRefresh& refresh = root.AddComponent<ContentFitterRefresh>();
    EXPECT_TRUE(refresh.firstime);
    Frame();  // frame 1: Start begins the refresh
    // Six frames in all, two past the last expected pass in frame 4, so an extra pass would show
    // up.
    for (int i = 0; i < 5; ++i) Frame();
    // The first refresh after creation runs twice for the top rectangle; each
    // child follows one frame after its parent.
    EXPECT_EQ(rootFrames, (std::vector<int>{2, 3}));
    // The root's pass in frame 2 starts the row for frame 3, and its pass in frame 3 starts it
    // again for frame 4.
    EXPECT_EQ(rowFrames, (std::vector<int>{3, 4}));
    EXPECT_TRUE(hiddenFrames.empty());
    EXPECT_FALSE(refresh.firstime);

    rootFrames.clear();
    rowFrames.clear();
    // firstime is now false, so this runs a single pass on the row; the parent is not touched.
    refresh.RefreshContentFitter(*row.GetComponent<RectTransform>());
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(rootFrames.empty());
    EXPECT_EQ(rowFrames.size(), 1u);

    // A rectangle gone before its turn ends the routine quietly.
    refresh.RefreshContentFitter(*row.GetComponent<RectTransform>());
    // Removed between the start of the routine and its first resume, so the handle comes back
    // empty. The count of 1 below is from the refresh before.
    Scene::DestroyImmediate(row);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(rowFrames.size(), 1u);
}

TEST_F(PanelsTest, BalancePrefabsAddsAndTrimsKeepingGold) {
    SceneObject& parent = SceneObject::Create("Content");
    SceneObject& prefab = SceneObject::Create("Row");
    prefab.transform().SetLocalPosition({1, 2, 3});
    prefab.SetActive(false);

    // The parent has no children yet, so three copies are added; the first is checked for the
    // prefab's local position.
    UIUtils::BalancePrefabs(prefab, 3, parent.transform());
    ASSERT_EQ(parent.transform().childCount(), 3);
    EXPECT_EQ(parent.transform().GetChild(0).localPosition(), (Vector3{1, 2, 3}));

    // Five children, the one at index 4 named with "Gold": only index 3 goes.
    for (const char* name : {"Row3", "GoldRow"}) SceneObject::Create(name, &parent.transform());
    // With 5 children and a target of 3, indexes 3 and 4 are surplus. GoldRow is kept, which
    // leaves 4.
    UIUtils::BalancePrefabs(prefab, 3, parent.transform());
    Frame();
    ASSERT_EQ(parent.transform().childCount(), 4);
    EXPECT_EQ(parent.transform().GetChild(3).sceneObject().name(), "GoldRow");

    UIUtils::BalancePrefabs(prefab, -1, parent.transform());  // counts as 0
    Frame();
    ASSERT_EQ(parent.transform().childCount(), 1);

    Scene::RegisterTemplate("RowTemplate", {{"name", "Row"}});
    // The overload taking a template name counts GoldRow as one of the two and adds a single row.
    UIUtils::BalancePrefabs("RowTemplate", 2, parent.transform());
    EXPECT_EQ(parent.transform().childCount(), 2);
}

TEST_F(PanelsTest, InputFocusAndCarefulDeselect) {
    SceneObject& canvas = Scene::CreateFromJson(
        {{"name", "Canvas"},
         {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
         {"children", {{{"name", "Name"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}, {{"type", "InputField"}}}}}}}});
    InputField& field = *canvas.transform().GetChild(0).sceneObject().GetComponent<InputField>();
    EXPECT_FALSE(UIUtils::AnyInputActive());
    field.Select();
    field.ActivateInputField();
    EXPECT_TRUE(UIUtils::AnyInputActive());

    Input::PressMouseButton(1);
    Frame();
    UIUtils::DeselectCarefully();  // a button is held: the selection stays
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), &field.sceneObject());
    Input::ReleaseMouseButton(1);
    Frame();
    // With the button up, the same call clears the selection, after which AnyInputActive is false
    // too.
    UIUtils::DeselectCarefully();
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);
    EXPECT_FALSE(UIUtils::AnyInputActive());
}

TEST_F(PanelsTest, DontDestroySurvivesSceneLoadsAndTipIsOneOfNine) {
    Scene::CreateFromJson({{"name", "Keeper"}, {"components", {{{"type", "DontDestroy"}}}}});
    Scene::CreateFromJson({{"name", "Tip"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Text"}}, {{"type", "GetATip"}}}}});
    // A fixed seed makes the tip repeatable; it must be set before the frame in which
    // GetATip::Start draws.
    Random::Seed(7);
    // Both Start methods run here; DontDestroy has to mark its object before the scene load below.
    Frame();
    std::string tip = Scene::Find("Tip")->GetComponent<UIText>()->text();
    bool known = false;
    // The drawn number is not exposed, so the text is compared with the lookups for 1 to 9.
    for (int i = 1; i <= 9; ++i) known = known || tip == Dil::Get("tips_" + std::to_string(i));
    EXPECT_TRUE(known) << tip;

    Scene::LoadEmptyScene("next");
    EXPECT_NE(Scene::Find("Keeper"), nullptr);
    EXPECT_EQ(Scene::Find("Tip"), nullptr);
}

}  // namespace
