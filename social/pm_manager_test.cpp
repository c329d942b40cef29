/*
 * Drives the private-message windows and the friend list through small scenes built from JSON, and
 * checks the resulting objects, texts and pictures. The fixture starts from an empty engine, marks
 * the process as a client, builds a manager with a window template and steps one frame before the
 * test body. Tests then call the manager or the list directly with the strings a message or reply
 * would bring. Where a result may need a frame, such as the blink picture or the removal of
 * destroyed objects, they step the loop before looking.
 */
#include "social/pm_manager.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/ui/graphics.h"
#include "platform/ui/widgets.h"
#include "social/friend_list.h"

namespace {

using nlohmann::json;

// One component is enough for a part, because the windows and rows find their parts by object
// name.
json Named(const char* name, const char* type) { return {{"name", name}, {"components", {{{"type", type}}}}}; }

class PMWindows : public ::testing::Test {
protected:
    // The order matters: the reset comes first so that nothing from an earlier test remains, and
    // the component types are registered before the JSON names them.
    void SetUp() override {
        Engine::ResetForTests();
        RegisterUIComponents();
        RegisterPMComponents();
        RegisterFriendListComponents();
        NetSide::serverActive = false;
        NetSide::clientActive = true;
        // The template leaves out the input field and the buttons inside "Message", so these tests
        // also cover a window for which Part returns nullptr on those paths. "Message" starts
        // inactive, which makes a new window start folded.
        json slot = {{"name", "Slot"},
                     {"active", false},
                     {"components", {{{"type", "PM"}}}},
                     {"children",
                      {Named("Closed", "Image"), Named("isimClosed", "Text"), Named("isimOpened", "Text"),
                       Named("isimClosedWithSymbol", "Text"), Named("isimOpenedWithSymbol", "Text"),
                       Named("isimClosedSymbol", "Image"), Named("isimOpenedSymbol", "Image"),
                       {{"name", "Message"}, {"active", false}, {"children", {Named("messages", "Text")}}},
                       Named("Hide", "Button")}}};
        // "AutoHeader" sits among the windows without being one, so that the clearing test can
        // tell whether foreign children survive. Settings that are not given here, such as
        // "pmReport" and "newPmName", leave the manager without those objects.
        SceneObject& o = Scene::CreateFromJson(
            {{"name", "PMs"},
             {"tag", "PMManager"},
             {"components",
              {{{"type", "PMManager"},
                {"parent", "Windows"},
                {"pmSlot", "Slot"},
                {"showButtonNotificaiton", "Marker"},
                {"Symbols", {"r1", "r2", "r3", "r4", "r5", "r6"}}}}},
             {"children", {{{"name", "Windows"}, {"children", {{{"name", "AutoHeader"}}}}}, slot, {{"name", "Marker"}, {"active", false}}}}});
        manager = o.GetComponent<PMManager>();
        // Start-up work that waits for the loop gets its frame here, before a test touches the
        // manager.
        FrameLoop::Step(0.02);
    }
    // The network flag is static and outlives the fixture, so it is put back by hand.
    void TearDown() override {
        NetSide::clientActive = false;
        Engine::ResetForTests();
    }
    // Both helpers dereference what Part returns, so the part must exist in the SetUp template and
    // carry the matching component.
    static std::string Sprite(PM& w, const char* part) { return w.Part(part)->GetComponent<Image>()->sprite(); }
    static std::string Text(PM& w, const char* part) { return w.Part(part)->GetComponent<UIText>()->text(); }

    PMManager* manager = nullptr;
};

TEST_F(PMWindows, IncomingMessagesOpenAnUnreadWindowThatBlinksUntilRead) {
    manager->PMAdd("Bora", "selam");
    // The second message from the same partner must land in the existing window, hence one map
    // entry and two lines in its text.
    manager->PMAdd("Bora", "orada misin");
    ASSERT_EQ(manager->PMs.size(), 1u);
    PM& w = *manager->PMs["Bora"];
    EXPECT_EQ(w.messages, "<color=#ed7768>selam</color>\n<color=#ed7768>orada misin</color>");
    // rfind with position 0 is a starts-with test; what follows the bracket is left open.
    EXPECT_EQ(w.PMGecmis.rfind("Bora: selam [", 0), 0u) << w.PMGecmis;
    EXPECT_FALSE(w.okundu);
    FrameLoop::Step(0.02);
    EXPECT_EQ(Sprite(w, "Closed"), "pm_blink_on");
    // The blink period is 1.5 s. Whether or not the earlier 0.02 s step counts, the sum is 1.0 to
    // 1.02 s here, still below it, and 1.6 to 1.62 s after the next step, which is past it.
    FrameLoop::Step(1.0);
    EXPECT_EQ(Sprite(w, "Closed"), "pm_blink_on") << "not past 1.5 s yet";
    FrameLoop::Step(0.6);
    EXPECT_EQ(Sprite(w, "Closed"), "pm_blink_off");
    // Opening the window counts as reading it: blinking ends with the read picture, and the open
    // view replaces the folded one.
    w.ShowMessage(true);
    FrameLoop::Step(0.02);
    EXPECT_EQ(Sprite(w, "Closed"), "pm_read");
    EXPECT_TRUE(w.Part("Message")->activeSelf());
    EXPECT_FALSE(w.Part("Hide")->activeSelf());
}

TEST_F(PMWindows, SymbolRanksPickPicturesByHowTheWindowWasOpened) {
    // Rank n picks entry n - 1 of Symbols, so "6" gives "r6" and "3" gives "r3". "9" lies outside
    // the six entries, and "Plain" has no rank at all.
    manager->PlayerSymbols = {{"Six", "6"}, {"Three", "3"}, {"Odd", "9"}};
    struct Case {
        const char* partner;
        bool incoming;
        const char* picture;
    };
    for (const Case& c : std::vector<Case>{{"Six", true, "r6"}, {"Three", false, "r3"}, {"Odd", true, ""}, {"Plain", true, ""}}) {
        if (c.incoming) manager->PMAdd(c.partner, "x");
        else manager->NewPM(c.partner);
        PM& w = *manager->PMs[c.partner];
        // The symbol texts depend on the player having a rank entry, not on a picture being found:
        // "Odd" uses them with an empty sprite.
        bool symbol = std::string(c.partner) != "Plain";
        EXPECT_EQ(w.Part("isimClosedWithSymbol")->activeSelf(), symbol) << c.partner;
        EXPECT_EQ(w.Part("isimClosed")->activeSelf(), !symbol) << c.partner;
        EXPECT_EQ(Text(w, symbol ? "isimOpenedWithSymbol" : "isimOpened"), c.partner);
        EXPECT_EQ(Sprite(w, "isimOpenedSymbol"), c.picture) << c.partner;
    }
    // Rank 6 on a window the player opens: the symbol texts, no picture.
    manager->PMDestroy("Six");
    // The earlier window for this name came from PMAdd and shows "r6". It is destroyed first so
    // that NewPM has to build its own, where the same rank yields no picture.
    manager->NewPM("Six");
    EXPECT_EQ(Sprite(*manager->PMs["Six"], "isimClosedSymbol"), "");
    EXPECT_TRUE(manager->PMs["Six"]->Part("isimClosedWithSymbol")->activeSelf());
}

TEST_F(PMWindows, BlockingHidingAndClearing) {
    manager->BlockPM = true;
    manager->PMAdd("Bora", "x");
    // Blocking works in both directions: neither an incoming message nor the player's own request
    // may create a window.
    manager->NewPM("Bora");
    EXPECT_TRUE(manager->PMs.empty());
    manager->BlockPM = false;
    manager->HideMessages();
    // The marker is inactive in the scene, so only this arrival while the area is folded away can
    // have switched it on.
    manager->PMAdd("Bora", "x");
    EXPECT_TRUE(manager->showButtonNotificaiton.Get()->activeSelf()) << "arrived while hidden";
    manager->ShowMessages();
    EXPECT_FALSE(manager->showButtonNotificaiton.Get()->activeSelf());
    // A second window makes ClearAll deal with more than one entry.
    manager->NewPM("Cem");
    manager->ClearAll();
    // The map and the children are read after a frame, which gives destroyed windows time to leave
    // their parent.
    FrameLoop::Step(0.02);
    EXPECT_TRUE(manager->PMs.empty());
    SceneObject* windows = manager->parent.Get();
    ASSERT_EQ(windows->transform().childCount(), 1);
    EXPECT_EQ(windows->transform().children()[0]->sceneObject().name(), "AutoHeader");
}

// GetMapName is static, so this test needs neither the fixture nor a scene.
TEST(FriendListRows, MapNamesByZone) {
    struct Case {
        int32_t zone, ch;
        const char* text;
    };
    // The channel counts from 0 while the text counts from 1, so zone 4 with channel 2 reads
    // "Event 3". Zones without a name of their own, here 9 and -1, fall back to "Dizedaro" with no
    // number, whatever the channel. The escaped bytes are the UTF-8 form of one accented letter.
    for (const Case& c : std::vector<Case>{{0, 0, "Dizedaro 1"}, {2, 0, "Khobrugh Ord 1"}, {4, 2, "Event 3"},
                                           {1, 1, "Averd-G\xC3\xA2h 2"}, {8, 0, "Desert 1"}, {9, 0, "Dizedaro"},
                                           {-1, 3, "Dizedaro"}})
        EXPECT_EQ(UIFriendList::GetMapName(c.zone, c.ch), c.text) << c.zone;
}

TEST_F(PMWindows, FriendRepliesBuildRowsAndSkipWhatCannotBeRead) {
    json row = {{"name", "Row"},
                {"active", false},
                {"components", {{{"type", "UIFriendListSlot"}}}},
                {"children", {Named("characterName", "Text"), Named("map", "Text"), {{"name", "location"}}, {{"name", "yesNo"}}}}};
    SceneObject& o = Scene::CreateFromJson({{"name", "Friends"},
                                            {"components", {{{"type", "UIFriendList"}, {"ListParent", "List"}, {"ListSlot", "Row"}, {"RequestListParent", "Req"}}}},
                                            {"children", {row, {{"name", "List"}}, {{"name", "Req"}}}}});
    auto& list = *o.GetComponent<UIFriendList>();
    // A friend record holds two names, and the row shows the one that is not this user:
    // "Ayla,Bora" and "Ece,Ayla" give "Bora" and "Ece".
    list.username = "Ayla";
    // Replies without a usable record must leave both lists empty and must not throw. "a|" counts
    // among them for friends and requests alike.
    for (const char* empty : {"", "|||", "a|"}) {
        list.RebuildFriends(empty);
        list.RebuildRequests(empty);
        FrameLoop::Step(0.02);
        EXPECT_TRUE(list.slots.empty()) << empty;
        EXPECT_EQ(list.ListParent.Get()->transform().childCount(), 0) << empty;
        EXPECT_EQ(list.RequestListParent.Get()->transform().childCount(), 0) << empty;
    }
    // Four records go in and two rows come out: the one with "x" as a number and the one with
    // three fields drop out without stopping the records after them.
    list.RebuildFriends("Ayla,Bora,0,1,1|Cem,Ayla,x,1,1|Dora,Ayla,1|Ece,Ayla,1,3,0|");
    ASSERT_EQ(list.slots.size(), 2u) << "a non-numeric channel and a short record are skipped";
    EXPECT_EQ(list.slots[0]->Name(), "Bora");
    EXPECT_EQ(list.slots[1]->Name(), "Ece");
    EXPECT_FALSE(list.slots[1]->Part("location")->activeSelf());
    // A request needs just a name: what follows the comma is no obstacle, and the closing bar adds
    // no empty row.
    list.RebuildRequests("Fatma,extra|Gul|");
    FrameLoop::Step(0.02);
    EXPECT_EQ(list.RequestListParent.Get()->transform().childCount(), 2);
    EXPECT_EQ(list.slots.size(), 2u) << "request rows are not friend rows";
}

}  // namespace
