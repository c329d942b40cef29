/*
 * Drives the UI from the outside: each test builds a canvas from JSON, feeds in mouse, touch or
 * typed input, steps frames and checks the callbacks, widget state and geometry that result. The
 * fixture resets the shared static state before each test and supplies the helpers for building,
 * finding and clicking widgets. Layouts are written for 1920 x 1080 with the origin at the centre,
 * while pointer positions are in pixels from the lower left. Except where a test sets another
 * screen size, its numbers rely on one unit being one pixel, so a widget at (0,0) is clicked at
 * (960,540).
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace {

using nlohmann::json;

// An inventory slot handle as the HUD builds them: drags itself, takes drops.
struct Slot : Component, IBeginDragHandler, IDragHandler, IEndDragHandler, IDropHandler, IPointerClickHandler,
              IPointerEnterHandler, IPointerExitHandler {
    // The log is borrowed and shared by several slots, which puts their events in one sequence. It
    // must outlive any event sent to them.
    explicit Slot(std::vector<std::string>* log) : log(log) {}
    std::vector<std::string>* log;
    void OnBeginDrag(PointerEventData&) override { log->push_back("begin " + name()); }
    // Counted, not logged, so the log holds only the order of the other events.
    void OnDrag(PointerEventData&) override { ++drags; }
    void OnEndDrag(PointerEventData&) override { log->push_back("end " + name()); }
    // The receiver is this slot; the dragged object comes from the event data.
    void OnDrop(PointerEventData& e) override { log->push_back("drop " + e.pointerDrag->name() + " on " + name()); }
    void OnPointerClick(PointerEventData&) override { log->push_back("click " + name()); }
    void OnPointerEnter(PointerEventData&) override { log->push_back("enter " + name()); }
    void OnPointerExit(PointerEventData&) override { log->push_back("exit " + name()); }
    int drags = 0;
};

class UITest : public ::testing::Test {
protected:
    // The engine, input, screen and event system keep static state that would otherwise carry over
    // from the test before. The component types must be registered before any JSON names them.
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        RegisterUIComponents();
    }

    static void Frame() { FrameLoop::Step(0.02); }
    // Press and release get a frame each with the pointer held still, so both land on the same
    // widget.
    static void Click(Vector2 p) {
        Input::SetMousePosition(p);
        Input::PressMouseButton(0);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    // Takes four frames: press, halfway, end, and a release without movement. The halfway stop
    // gives the drag a step before it reaches its target.
    static void MouseDrag(Vector2 from, Vector2 to) {
        Input::SetMousePosition(from);
        Input::PressMouseButton(0);
        Frame();
        Input::SetMousePosition(Vector2::Lerp(from, to, 0.5f));
        Frame();
        Input::SetMousePosition(to);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }

    // A canvas that scales a 1920 x 1080 layout to the screen by its height.
    static SceneObject& MakeCanvas(json children) {
        // A match of 1 uses the height ratio alone, so a 540 pixel high screen gives 540 / 1080 =
        // 0.5 and a 1080 high one gives 1.
        return Scene::CreateFromJson({{"name", "Canvas"},
                                      {"components",
                                       {{{"type", "RectTransform"}},
                                        {{"type", "Canvas"}},
                                        {{"type", "CanvasScaler"},
                                         {"uiScaleMode", "ScaleWithScreenSize"},
                                         {"referenceResolution", {1920, 1080}},
                                         {"matchWidthOrHeight", 1}}}},
                                      {"children", children}});
    }
    // The Image is what makes the widget hittable by the pointer; the extra components are
    // appended after it.
    static json Widget(const std::string& name, Vector2 pos, Vector2 size, json extra = json::array()) {
        json comps = {{{"type", "RectTransform"}, {"anchoredPosition", {pos.x, pos.y}}, {"sizeDelta", {size.x, size.y}}},
                      {{"type", "Image"}}};
        for (auto& c : extra) comps.push_back(c);
        return {{"name", name}, {"components", comps}};
    }
    template <class T> static T& Find(const std::string& path) {
        SceneObject* o = Scene::Find(path);
        EXPECT_NE(o, nullptr) << path;
        return *o->GetComponent<T>();
    }
};

TEST_F(UITest, ClickThroughAScreenPointHitsOnlyTheTopmostButton) {
    Screen::SetSize(960, 540);  // half the layout size: canvas scale 0.5
    // The two overlap from 50 to 200 units right of the centre. "Over" comes later among the
    // siblings and so lies on top there.
    MakeCanvas({Widget("Under", {0, 0}, {400, 200}, {{{"type", "Button"}}}),
                Widget("Over", {150, 0}, {200, 200}, {{{"type", "Button"}}})});
    int under = 0, over = 0;
    Find<Button>("Under").onClick.AddListener([&] { ++under; });
    Find<Button>("Over").onClick.AddListener([&] { ++over; });
    // Screen centre is (480, 270); "Over" spans x 50..250 layout units right of centre = 505..605 px.
    Click({560, 270});
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);  // lies below "Over" there
    Click({400, 270});    // only "Under" is here (-80 px = -160 units)
    EXPECT_EQ(under, 1);
    // 220 px right of the centre is 440 units, past the right edge of "Over" at 250.
    Click({700, 270});    // nothing
    EXPECT_EQ(under + over, 2);

    // A press on one button released on another is no click; a disabled button takes none.
    Input::SetMousePosition({400, 270});
    Input::PressMouseButton(0);
    Frame();
    Input::SetMousePosition({560, 270});
    // The move and the release fall in the same frame, so the button comes up over "Over" although
    // it went down on "Under".
    Input::ReleaseMouseButton(0);
    Frame();
    EXPECT_EQ(under + over, 2);
    Find<Button>("Over").SetInteractable(false);
    Click({560, 270});
    EXPECT_EQ(over, 1);
    Scene::Find("Over")->SetActive(false);
    Click({560, 270});  // an inactive widget neither takes nor blocks the click
    // The count was 1 before the disabled button was clicked. Reaching exactly 2 also shows that
    // the disabled button had blocked that click from "Under".
    EXPECT_EQ(under, 2);
}

TEST_F(UITest, TypingIntoAnInputField) {
    MakeCanvas({Widget("Name", {0, 0}, {600, 80}, {{{"type", "InputField"}, {"characterLimit", 10}}}),
                Widget("Elsewhere", {0, -300}, {100, 100})});
    InputField& field = Find<InputField>("Name");
    std::vector<std::string> changes, ends;
    field.onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });

    // Text typed without focus must be dropped, not kept for the field that gains focus next.
    Input::TypeText("lost");  // no focus: nothing happens
    Frame();
    EXPECT_EQ(field.text(), "");
    Click({960, 540});
    ASSERT_TRUE(field.isFocused());
    EXPECT_TRUE(EventSystem::AnyInputFieldFocused());

    Input::TypeText("Ağa Şükrü Bey");  // 13 characters, limit 10
    Frame();
    // The limit counts characters, not bytes: these ten take 14 bytes in UTF-8.
    EXPECT_EQ(field.text(), "Ağa Şükrü ");
    // One notification for each accepted character; the three beyond the limit cause none.
    EXPECT_EQ(changes.size(), 10u);
    // The backspaces remove the trailing space and then the whole two-byte "ü", before the x is
    // added.
    Input::TypeText("\b\bx");
    Frame();
    EXPECT_EQ(field.text(), "Ağa Şükrx");
    // Enter ends the edit and drops the focus without adding a line break to the text.
    Input::TypeText("\n");
    Frame();
    EXPECT_EQ(ends, std::vector<std::string>{"Ağa Şükrx"});
    EXPECT_FALSE(field.isFocused());
    EXPECT_FALSE(EventSystem::AnyInputFieldFocused());

    // Focus again and click elsewhere: the edit ends once.
    Click({960, 540});
    // Focusing again keeps the old text, and typing goes on at its end.
    Input::TypeText("!");
    Frame();
    // Hits "Elsewhere", 300 units below the centre. It has only an Image, so nothing is selected
    // afterwards.
    Click({960, 240});
    EXPECT_EQ(ends, (std::vector<std::string>{"Ağa Şükrx", "Ağa Şükrx!"}));
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);

    // Read-only stops typing even with the field activated, but not SetText from code, which still
    // cuts 14 digits down to the limit of 10.
    field.SetReadOnly(true);
    field.ActivateInputField();
    Input::TypeText("zz");
    Frame();
    EXPECT_EQ(field.text(), "Ağa Şükrx!");
    field.SetText("01234567890123");
    EXPECT_EQ(field.text(), "0123456789");
}

TEST_F(UITest, DraggingAnItemFromOneSlotOntoAnother) {
    std::vector<std::string> log;
    MakeCanvas({Widget("3", {-300, 0}, {100, 100}), Widget("7", {300, 0}, {100, 100})});
    // Slot takes a constructor argument and is added in code, to widgets that JSON has already
    // built.
    for (const char* n : {"3", "7"}) Scene::Find(n)->AddComponent<Slot>(&log);
    Slot& from = *Scene::Find("3")->GetComponent<Slot>();

    // One finger, as on the phone: press on slot 3, move, release over slot 7.
    Input::SetTouches({{0, {660, 540}, {}, TouchPhase::Began}});
    Frame();
    // This point is over neither slot, which is why "exit 3" is logged, and it comes before "begin
    // 3".
    Input::SetTouches({{0, {960, 560}, {300, 20}, TouchPhase::Moved}});
    Frame();
    Input::SetTouches({{0, {1260, 540}, {300, -20}, TouchPhase::Moved}});
    Frame();
    Input::SetTouches({{0, {1260, 540}, {}, TouchPhase::Ended}});
    Frame();
    // The drop reaches the target before the source hears that the drag ended. The lifted finger
    // then leaves slot 7, hence the last exit.
    EXPECT_EQ(log, (std::vector<std::string>{"enter 3", "exit 3", "begin 3", "enter 7", "drop 3 on 7", "end 3", "exit 7"}));
    EXPECT_EQ(from.drags, 2);

    // Released over nothing: the drag ends without a drop; a short press is a click.
    log.clear();
    // Both the halfway point (810,720) and the end lie outside the slots, so no other slot is
    // entered and nothing takes a drop.
    MouseDrag({660, 540}, {960, 900});
    EXPECT_EQ(log, (std::vector<std::string>{"enter 3", "exit 3", "begin 3", "end 3"}));
    log.clear();
    Input::SetMousePosition({1260, 540});
    Input::PressMouseButton(0);
    Frame();
    Input::SetMousePosition({1265, 543});  // under the drag threshold
    Input::ReleaseMouseButton(0);
    Frame();
    // No "exit 7" here: unlike a lifted finger, the mouse stays over the slot after its release.
    EXPECT_EQ(log, (std::vector<std::string>{"enter 7", "click 7"}));
}

TEST_F(UITest, RectTransformsPlaceAndHitByAnchorsPivotScaleAndRotation) {
    MakeCanvas({{{"name", "Panel"},
                 {"components",
                  {{{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 0}}, {"pivot", {0, 0}},
                    {"sizeDelta", {-100, 200}}, {"anchoredPosition", {50, 10}}}}},
                 {"children", {Widget("Icon", {0, 0}, {100, 50})}}}});
    RectTransform& panel = Find<RectTransform>("Panel");
    // The anchors span the bottom edge: the width is 1920 - 100 = 1820, and the height is the
    // delta alone, as both y anchors are 0.
    EXPECT_EQ(panel.size(), Vector2(1820, 200));
    EXPECT_EQ(panel.screenPosition(), Vector2(50, 10));
    EXPECT_EQ(panel.screenRect(), (ScreenRect{50, 10, 1820, 200}));
    RectTransform& icon = Find<RectTransform>("Icon");
    // From the panel's lower left corner at (50,10), half its size of (1820,200) leads to
    // (960,110).
    EXPECT_EQ(icon.screenPosition(), Vector2(960, 110));  // centre of the panel

    icon.SetScreenPosition({100, 60});
    EXPECT_EQ(icon.screenPosition(), Vector2(100, 60));
    // The icon started at an anchored position of zero, so it now holds the whole move: 100 - 960
    // = -860 and 60 - 110 = -50.
    EXPECT_EQ(icon.anchoredPosition(), Vector2(-860, -50));

    // Doubling the 100 wide icon about its central pivot puts its edges 100 px to each side,
    // between the two points tried.
    icon.transform().SetLocalScale({2, 2, 1});
    EXPECT_TRUE(icon.ContainsScreenPoint({100 + 99, 60}));
    EXPECT_FALSE(icon.ContainsScreenPoint({100 + 101, 60}));
    icon.transform().SetLocalScale({1, 1, 1});
    icon.transform().SetLocalEulerAngles({0, 0, 90});  // now 50 wide and 100 tall on screen
    // The half extents are now 25 across and 50 up, so 45 px up is inside and 45 px to the right
    // is outside.
    EXPECT_TRUE(icon.ContainsScreenPoint({100, 60 + 45}));
    EXPECT_FALSE(icon.ContainsScreenPoint({100 + 45, 60}));

    // Sibling order decides what lies on top.
    MakeCanvas({Widget("A", {0, 0}, {100, 100}), Widget("B", {0, 0}, {100, 100})});
    EXPECT_EQ(EventSystem::RaycastTopmost({960, 540})->name(), "B");
    Scene::Find("A")->transform().SetAsLastSibling();
    EXPECT_EQ(EventSystem::RaycastTopmost({960, 540})->name(), "A");
    EXPECT_EQ(EventSystem::RaycastAll({960, 540}).size(), 2u);
}

TEST_F(UITest, PointerOverUiAndRaycastTargets) {
    MakeCanvas({Widget("Bar", {0, 0}, {200, 200})});
    Input::SetMousePosition({960, 540});
    Frame();
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
    // No frame is stepped before the check, so the answer has to follow the change at once.
    Find<Image>("Bar").SetRaycastTarget(false);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject());
    Find<Image>("Bar").SetRaycastTarget(true);
    // Disabling the canvas takes its widgets out of hit testing although they stay active
    // themselves.
    Scene::Find("Canvas")->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject());
    Scene::Find("Canvas")->GetComponent<Canvas>()->SetEnabled(true);
    Input::SetMousePosition({10, 10});
    Input::SetTouches({{4, {960, 540}, {}, TouchPhase::Began}});
    Frame();
    // Id -1 asks for the mouse, now in the corner, and 4 for the touch on the bar. Without an id,
    // one pointer over the UI is enough.
    EXPECT_FALSE(EventSystem::IsPointerOverGameObject(-1));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject(4));
    EXPECT_TRUE(EventSystem::IsPointerOverGameObject());
}

TEST_F(UITest, ToggleSliderDropdownAndScrollViewFollowThePointer) {
    MakeCanvas({Widget("Music", {-400, 300}, {80, 80}, {{{"type", "Toggle"}, {"isOn", true}}}),
                Widget("Fps", {0, 300}, {400, 40}, {{{"type", "Slider"}, {"minValue", 20}, {"maxValue", 60}, {"wholeNumbers", true}}}),
                Widget("Lang", {400, 300}, {200, 40}, {{{"type", "Dropdown"}, {"options", {"English", "Türkçe", "中文", "Deutsch"}}}}),
                {{"name", "List"},
                 {"components", {{{"type", "RectTransform"}, {"sizeDelta", {300, 200}}}, {{"type", "Image"}}, {{"type", "ScrollRect"}, {"content", "Content"}}}},
                 {"children",
                  {{{"name", "Content"},
                    {"components", {{{"type", "RectTransform"}, {"anchorMin", {0, 1}}, {"anchorMax", {0, 1}}, {"pivot", {0, 1}}, {"sizeDelta", {300, 600}}}}}}}}}});
    Toggle& music = Find<Toggle>("Music");
    std::vector<bool> flips;
    music.onValueChanged.AddListener([&](bool on) { flips.push_back(on); });
    Click({560, 840});
    EXPECT_FALSE(music.isOn());
    // The silent setter turns the toggle on again, so SetIsOn(true) changes nothing and must not
    // notify. Only the click is recorded.
    music.SetIsOnWithoutNotify(true);
    music.SetIsOn(true);
    EXPECT_EQ(flips, std::vector<bool>{false});

    Slider& fps = Find<Slider>("Fps");
    std::vector<float> values;
    fps.onValueChanged.AddListener([&](float v) { values.push_back(v); });
    Click({960 + 100, 840});  // three quarters along: 20 + 0.75 x 40
    EXPECT_EQ(fps.value(), 50);
    // The slider ends at 1160 px, so 1260 is held to the maximum of 60.
    MouseDrag({1060, 840}, {960 + 300, 840});  // past the end
    EXPECT_EQ(fps.value(), 60);
    // Whole numbers round a value set from code as well: 33.6 becomes 34.
    fps.SetValue(33.6f);
    EXPECT_EQ(fps.value(), 34);
    EXPECT_EQ(values.front(), 50);

    Dropdown& lang = Find<Dropdown>("Lang");
    Click({1360, 840});
    EXPECT_TRUE(lang.expanded());
    // Options count from 0, so 2 is the third. Choosing one also closes the list.
    lang.ChooseOption(2);
    EXPECT_EQ(lang.captionText(), "中文");
    EXPECT_FALSE(lang.expanded());
    // An index past the end is held to the last of the four options, 3.
    lang.SetValue(9);
    EXPECT_EQ(lang.value(), 3);

    ScrollRect& list = Find<ScrollRect>("List");
    RectTransform& content = Find<RectTransform>("Content");
    // The content is 600 tall in a 200 tall view, which leaves 400 units to scroll. Position 1 is
    // the top and 0 the end.
    EXPECT_EQ(list.verticalNormalizedPosition(), 1.0f);
    // The pointer leaves the list, whose top edge is at 640 px, but the drag goes on: 1 - 200 /
    // 400 = 0.5.
    MouseDrag({960, 500}, {960, 700});  // drag the content up by 200 of its 400 hidden units
    EXPECT_FLOAT_EQ(list.verticalNormalizedPosition(), 0.5f);
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 200.0f);
    list.SetVerticalNormalizedPosition(0);  // to the end
    EXPECT_FLOAT_EQ(content.anchoredPosition().y, 400.0f);
}

TEST_F(UITest, TextMetricsAndLayout) {
    MakeCanvas({{{"name", "Log"},
                 {"components",
                  {{{"type", "RectTransform"}, {"sizeDelta", {400, 10}}},
                   {{"type", "VerticalLayoutGroup"}, {"padding", {5, 5, 10, 10}}, {"spacing", 4}, {"childControlHeight", true}},
                   {{"type", "ContentSizeFitter"}, {"verticalFit", "PreferredSize"}}}},
                 {"children",
                  {{{"name", "Line1"},
                    {"components", {{{"type", "RectTransform"}, {"sizeDelta", {390, 0}}}, {{"type", "Text"}, {"fontSize", 20}, {"text", "<color=#ff0000> inventory_full </color>"}}}}},
                   {{"name", "Line2"},
                    {"components", {{{"type", "RectTransform"}, {"sizeDelta", {100, 0}}}, {{"type", "Text"}, {"fontSize", 10}, {"text", "one two three four five"}}}}}}}}});
    UIText& line1 = Find<UIText>("Line1");
    EXPECT_EQ(line1.visibleText(), " inventory_full ");
    // The tags are not measured but the outer spaces are: 16 characters at half the font size of
    // 20 make 160.
    EXPECT_FLOAT_EQ(line1.preferredWidth(), 16 * 0.5f * 20);
    EXPECT_FLOAT_EQ(line1.preferredHeight(), 1.2f * 20);
    line1.SetSupportRichText(false);
    // With rich text off the tags count as text: 15 + 16 + 8 = 39 characters.
    EXPECT_FLOAT_EQ(line1.preferredWidth(), 39 * 0.5f * 20);
    line1.SetSupportRichText(true);
    // 23 characters at 5 px in a 100 px line: "one two three four " fits 19, "five" wraps.
    UIText& line2 = Find<UIText>("Line2");
    EXPECT_FLOAT_EQ(line2.preferredHeight(), 2 * 1.2f * 10);

    RectTransform& log = Find<RectTransform>("Log");
    // Lays out at once, without a frame step, so the new sizes can be read straight away.
    LayoutRebuilder::ForceRebuildLayoutImmediate(log);
    // Top padding, first line, spacing, second line and bottom padding add up to 72, which the
    // fitter makes the height in place of the 10 set in the JSON.
    EXPECT_FLOAT_EQ(log.height(), 10 + 24 + 4 + 24 + 10);
    RectTransform& r2 = Find<RectTransform>("Line2");
    // Measured from the top edge down to the second line's central pivot, so half its height of 24
    // is added; down is negative.
    EXPECT_FLOAT_EQ(r2.anchoredPosition().y, -(10 + 24 + 4 + 12));

    UIText link;
    // A link target is read with or without quotes, and the targets are listed in text order.
    link.SetText("see <link=\"https://a.b/c\">this</link> and <link=x>that</link>");
    EXPECT_EQ(link.links(), (std::vector<std::string>{"https://a.b/c", "x"}));
    EXPECT_EQ(link.visibleText(), "see this and that");
    // The last pair is alpha: hex 80 is 128 of 255. A form with four digits gives no colour.
    EXPECT_EQ(Color::ParseHtml("#ff000080"), (Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_FALSE(Color::ParseHtml("#ff00").has_value());
}

TEST_F(UITest, TemplateCopiesStartWithoutListenersAndFindTheirOwnContent) {
    Scene::RegisterTemplate("Row", Widget("Row", {0, 0}, {100, 30}, {{{"type", "Button"}}}));
    SceneObject& canvas = MakeCanvas(json::array());
    SceneObject& a = Scene::Instantiate("Row", &canvas.transform());
    int clicks = 0;
    a.GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // Copies the live object, not the template. The listener stays behind because copying a
    // UIEvent yields an empty one.
    SceneObject& b = Scene::Instantiate(a, &canvas.transform());
    EXPECT_EQ(b.GetComponent<Button>()->onClick.GetListenerCount(), 0);
    Click({960, 540});  // b lies on top of a
    // The copy takes the click without a listener and also keeps it from the original underneath.
    EXPECT_EQ(clicks, 0);
    b.SetActive(false);
    Click({960, 540});
    EXPECT_EQ(clicks, 1);
}

}  // namespace
