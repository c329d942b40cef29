// The client's bank panel and the drag-and-drop table: which command each drop sends in which
// state, real pointer drags between the panel's views, the 11th-frame redraw, page limits, the
// gold format and dialog, the delayed save request and the closing checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/entity_test_fixture.h"
#include "foundation/utils.h"
#include "items/bank.h"
#include "items/bank_panel.h"
#include "items/drag_routing.h"
#include "items/item_tooltip.h"
#include "foundation/dil.h"
#include "platform/engine/scene.h"
#include "platform/input/input.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "world/npcs/npc_behaviour.h"

namespace {

// Writes the synced field directly, so a test can put the player into a state without playing
// through what leads there.
void SetState(Player& p, StateEnum s) { p.GetComponent<FastSync>()->state = static_cast<int32_t>(s); }

// Gives each test a local player with a full-size empty bank, a banker as that player's target and
// a canvas to build the panel on.
class BankPanelTest : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        NetSide::clientActive = true;
        // The component types are registered before the objects below are built, since the canvas
        // and the panel name their components by type string.
        RegisterUIComponents();
        RegisterNpcComponents();
        DragRouting::Register();
        DragRoutingHooks::ResetForTests();
        p_ = &MakePlayer("Local");
        // The tests write to bank slots such as 150 by index, so the list needs its full length
        // first.
        p_->bank.assign(Bank::kBankSlots, ItemSlot());
        // The hook captures the fixture, so TearDown has to clear it before the next test gets a
        // fixture of its own.
        Utils::ClientLocalPlayerHook() = [this] { return p_; };
        SceneObject& o = SceneObject::Create("Banker");
        o.transform().SetPosition({1, 0, 0});
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        npc_ = &o.AddComponent<NpcBehaviour>(nlohmann::json{{"bank", true}});
        // Without an Npc as target the panel would close itself on its first open frame.
        p_->SetTarget(npc_);
        canvas_ = &Scene::CreateFromJson({{"name", "Canvas"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}}})
                       .transform();
        // Drops calls recorded while the scene was built, so tests see just what they cause.
        CallTrace::Clear();
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        DragRoutingHooks::ResetForTests();
        EventSystem::ResetForTests();
        NetSide::clientActive = false;
        EntityScene::TearDown();
    }
    SyncList<ItemSlot>& Bag() { return p_->GetComponent<OnlyOwnerSync>()->inventory; }
    static ItemSlot Piece(const std::string& name, int32_t n) { return ItemSlot(Item(ScriptableItem::GetItem(name)), n); }
    // The trace also notes who sent a call; keeping the client's alone leaves server traffic out
    // of the comparisons.
    static std::vector<std::string> Sent() {
        std::vector<std::string> out;
        for (const SentCall& c : CallTrace::Calls())
            if (c.sender == "client") out.push_back(c.text);
        return out;
    }
    // Returns a panel that is open and drawn once. The first step lets Update take the player,
    // which ends that frame; the 11 frames after opening then reach the first redraw, without
    // which BagView and BankView return null.
    BankUI& OpenPanel() {
        BankUI& ui = BankUI::Create(*canvas_);
        FrameLoop::Step(0.02);  // finds the local player
        ui.ShowNormalBank();
        FrameLoop::StepFrames(11, 0.02);
        return ui;
    }

    Player* p_ = nullptr;
    NpcBehaviour* npc_ = nullptr;
    Transform* canvas_ = nullptr;
};

using Sends = std::vector<std::string>;

// Runs each route from the same starting position and compares the exact list of commands sent. An
// empty list means the drop must be refused.
TEST_F(BankPanelTest, DropTable) {
    struct Case {
        const char* route;
        int32_t s, t;
        std::function<void()> arrange;
        Sends sent;
    };
    // A bank move is followed by a request for the bank, as the server's swap commands do not send
    // it back.
    const Sends bankBack = {"CmdBankSetRequest()"};
    auto withBankBack = [&](std::string first) {
        Sends v{std::move(first)};
        v.insert(v.end(), bankBack.begin(), bankBack.end());
        return v;
    };
    // Shared by reference between the hook and the rows' arrange steps, so a row switches the
    // split key on by setting it.
    bool split = false;
    DragRoutingHooks::Current().SplitKeyHeld = [&] { return split; };
    const std::vector<Case> cases = {
        {"OnDragAndDrop_InventorySlot_InventorySlot", 0, 1, [] {}, {"CmdSwapInventoryInventory(0, 1)"}},
        {"OnDragAndDrop_InventorySlot_InventorySlot", 0, 1, [&] { Bag().Set(1, Piece("potion_health", 3)); },
         {"CmdInventoryMerge(0, 1)"}},
        {"OnDragAndDrop_InventorySlot_InventorySlot", 0, 1,
         [&] {
             Bag().Set(1, Piece("potion_health", 3));
             split = true;
         },
         {"CmdInventoryMerge(0, 1)"}},  // a merge even with the split key
        {"OnDragAndDrop_InventorySlot_InventorySlot", 0, 2, [&] { split = true; }, {"CmdInventorySplit(0, 2)"}},
        {"OnDragAndDrop_InventorySlot_InventorySlot", 0, 1, [&] { SetState(*p_, StateEnum::TRADING); }, {}},
        {"OnDragAndDrop_InventorySlot_EquipmentSlot", 0, 3, [] {}, {"CmdSwapInventoryEquip(0, 3)"}},
        {"OnDragAndDrop_EquipmentSlot_InventorySlot", 3, 0, [] {}, {"CmdSwapInventoryEquip(0, 3)"}},
        {"OnDragAndDrop_EquipmentSlot_InventorySlot", 3, 0, [&] { SetState(*p_, StateEnum::PAZAR); }, {}},
        {"OnDragAndDrop_InventorySlot_BankSlot", 0, 150, [] {}, withBankBack("CmdSwapInventoryBank(0, 150, false)")},
        {"OnDragAndDrop_InventorySlot_BankSlot", 0, 150, [&] { split = true; },
         withBankBack("CmdSwapInventoryBank(0, 150, false)")},  // the split key makes no split
        {"OnDragAndDrop_InventorySlot_BankSlot", 0, 150, [&] { p_->bank[150] = Piece("potion_health", 5); }, {}},  // equal items
        {"OnDragAndDrop_InventorySlot_BankSlot", 0, 150, [&] { SetState(*p_, StateEnum::MINING); }, {}},
        {"OnDragAndDrop_BankSlot_InventorySlot", 150, 4, [] {}, withBankBack("CmdSwapBankInventory(150, 4, false)")},
        {"OnDragAndDrop_BankSlot_BankSlot", 150, 3, [] {}, withBankBack("CmdSwapBankBank(150, 3, false)")},
        {"OnDragAndDrop_TrashSlot_InventorySlot", 0, 0, [] {}, {}},
        {"OnDragAndDrop_InventorySlot_NoSuchSlot", 0, 0, [] {}, {}},
    };
    for (const Case& c : cases) {
        // Undoes what the row before may have changed: split key, state, both bag slots and bank
        // slot 150. Rows thus do not depend on their order.
        split = false;
        SetState(*p_, StateEnum::IDLE);
        Bag().Set(0, Piece("potion_health", 5));
        Bag().Set(1, ItemSlot());
        p_->bank[150] = ItemSlot();
        // Comes after the reset, so its changes stand, and before the trace is cleared, so they
        // leave no calls behind.
        c.arrange();
        CallTrace::Clear();
        DragRouting::Call(*p_, c.route, {c.s, c.t});
        EXPECT_EQ(Sent(), c.sent) << c.route << " " << c.s << "->" << c.t;
    }

    // The skill bar: items and active skills take a bar slot, passive skills do not.
    int saves = 0;
    std::vector<std::pair<int32_t, float>> cooldowns;
    DragRoutingHooks::Current().SaveSkillbar = [&](Player&) { ++saves; };
    DragRoutingHooks::Current().AddSkillbarCooldown = [&](int32_t slot, float s) { cooldowns.emplace_back(slot, s); };
    DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_SkillbarSlot", {0, 2});
    EXPECT_EQ(p_->skillbar[2].reference, "potion_health");
    DragRouting::Call(*p_, "OnDragAndDrop_SkillsSlot_SkillbarSlot", {1, 4});
    EXPECT_EQ(p_->skillbar[4].reference, p_->skills[1].name());
    // Bar slot 2 holds the potion and slot 4 the skill, so finding the potion in slot 4 shows that
    // the drop moved it there.
    DragRouting::Call(*p_, "OnDragAndDrop_SkillbarSlot_SkillbarSlot", {2, 4});
    EXPECT_EQ(p_->skillbar[4].reference, "potion_health");
    DragRouting::Call(*p_, "OnDragAndClear_SkillbarSlot", {4});
    EXPECT_EQ(p_->skillbar[4].reference, "");
    // Each of the four calls stores the bar once, clearing included.
    EXPECT_EQ(saves, 4);
    // Slot 2 is missing from the list although a potion was dropped on it; both cooldowns belong
    // to slot 4.
    EXPECT_EQ(cooldowns, (std::vector<std::pair<int32_t, float>>{{4, 10.0f}, {4, 10.0f}}));
}

// A person drags a bag item onto a bank page with the pointer; a drop onto nothing sends nothing.
TEST_F(BankPanelTest, PointerDragsBetweenTheViews) {
    BankUI& ui = OpenPanel();
    // The bag changes after the panel was drawn, so 11 more frames are needed before the view of
    // slot 2 becomes draggable.
    Bag().Set(2, Piece("sword_warrior", 1));
    FrameLoop::StepFrames(11, 0.02);
    ui.RightButton();
    FrameLoop::StepFrames(11, 0.02);  // page 2 shows bank slots 28..55
    UIBankSlot* from = ui.BagView(2);
    // Slot 30 is the third view of the second page (30 - 28 = 2), which only accepts a drop while
    // that page is showing.
    UIBankSlot* to = ui.BankView(30);
    ASSERT_TRUE(from && to);
    auto at = [](UIBankSlot* v) { return v->GetComponent<RectTransform>()->screenPosition(); };
    EventSystem::PointerDown(-1, at(from));
    // The views are 56 wide, so 30 units from the centre already leaves the slot; the next move
    // carries the drag to its target.
    EventSystem::PointerMove(-1, at(from) + Vector2{30, 0});
    EventSystem::PointerMove(-1, at(to));
    EventSystem::PointerUp(-1, at(to));
    EXPECT_EQ(Sent(), (Sends{"CmdSwapInventoryBank(2, 30, false)", "CmdBankSetRequest()"}));
    // lastCall starts at 0, so a value this high shows that the drop itself set the hold of 6.9
    // seconds.
    EXPECT_GT(ui.lastCall, 6.0f);  // the block page holds the save back

    CallTrace::Clear();
    EventSystem::PointerDown(-1, at(from));
    EventSystem::PointerMove(-1, at(from) + Vector2{30, 0});
    // A point away from the slot views, so the release finds no drop target.
    EventSystem::PointerMove(-1, {5, 5});
    EventSystem::PointerUp(-1, {5, 5});
    EXPECT_TRUE(Sent().empty());
    // An empty slot is not dragged.
    EventSystem::PointerDown(-1, at(ui.BagView(5)));
    EventSystem::PointerMove(-1, at(to));
    EventSystem::PointerUp(-1, at(to));
    EXPECT_TRUE(Sent().empty());
}

// Without a hook the shift keys split a bag-to-bag drop.
TEST_F(BankPanelTest, AShiftKeySplitsABagDrop) {
    // Target slot 3 stays empty, so no merge can take the place of the split.
    Bag().Set(0, Piece("potion_health", 4));
    for (const char* key : {"LeftShift", "RightShift", ""}) {
        CallTrace::Clear();
        if (*key) Input::PressKey(key);
        Input::BeginFrame();
        DragRouting::Call(*p_, "OnDragAndDrop_InventorySlot_InventorySlot", {0, 3});
        EXPECT_EQ(Sent(), Sends{*key ? "CmdInventorySplit(0, 3)" : "CmdSwapInventoryInventory(0, 3)"}) << key;
        // Released at once, so the next round tests its own key and not the one before.
        if (*key) Input::ReleaseKey(key);
    }
}

// OpenPanel ends exactly on a redraw, which leaves the frame counter at 0. That is what lets the
// test expect nothing after 10 frames and the new values after one more.
TEST_F(BankPanelTest, PanelRedrawsEvery11thFramePagesAndGold) {
    BankUI& ui = OpenPanel();
    EXPECT_EQ(ui.goldText->text(), "0");
    p_->bankMoney = 1234567;
    p_->bank[0] = Piece("potion_health", 3);
    FrameLoop::StepFrames(10, 0.02);
    EXPECT_EQ(ui.goldText->text(), "0");  // not yet
    FrameLoop::Step(0.02);
    EXPECT_EQ(ui.goldText->text(), "1,234,567");
    // Three pieces are enough for the amount overlay, which a single piece would not show.
    EXPECT_TRUE(ui.BankView(0)->amountOverlay->activeSelf());
    EXPECT_EQ(ui.BankView(0)->amountText->text(), "3");
    EXPECT_EQ(ui.BankView(0)->image->sprite(), ScriptableItem::GetItem(std::string("potion_health")).image);
    // Bank slot 1 is empty and so must not be draggable.
    EXPECT_FALSE(ui.BankView(1)->dragAndDropable->dragable);
    // The last view, 5 * 28 + 27 = 167, exists although its page is still hidden.
    EXPECT_EQ(ui.BankView(167)->sceneObject().name(), "167");

    // Nine presses against five possible turns: the page has to stop at index 5, shown as "6", and
    // on the way back at 0.
    for (int i = 0; i < 9; ++i) ui.RightButton();
    EXPECT_EQ(ui.simdiSayfa, 5);
    FrameLoop::StepFrames(11, 0.02);
    EXPECT_EQ(ui.sayfaText->text(), "6");
    EXPECT_TRUE(ui.contents[5]->activeSelf());
    EXPECT_FALSE(ui.contents[0]->activeSelf());
    for (int i = 0; i < 9; ++i) ui.LeftButton();
    EXPECT_EQ(ui.simdiSayfa, 0);
    // Covers zero, both sides of the first comma at 999 and 1000, and a negative amount whose sign
    // must stay out of the grouping.
    for (auto [v, t] : {std::pair<int64_t, const char*>{0, "0"}, {999, "999"}, {1000, "1,000"}, {-45000, "-45,000"}})
        EXPECT_EQ(BankGoldText(v), t);
}

// A tapped slot of the clan bank view shows the clan bank's item, of the personal view the own.
TEST_F(BankPanelTest, ATappedSlotShowsTheItemOfTheBankOnDisplay) {
    BankUI& ui = OpenPanel();
    // Create attaches no tooltip, and without one showTooltip returns at once, so the test
    // supplies it.
    ui.iTooltip = &ItemTooltip::Create(*canvas_);
    p_->bank[0] = Piece("potion_health", 3);
    // The fixture sizes the personal bank alone; the clan bank needs its slots before one is
    // filled.
    p_->clanBank.assign(Bank::kBankSlots, ItemSlot());
    p_->clanBank[0] = Piece("sword_warrior", 1);
    // Waits for a redraw before the click, so the view already shows the bank just selected.
    auto tapped = [&] {
        FrameLoop::StepFrames(11, 0.02);
        ui.BankView(0)->button->onClick.Invoke();
        return ui.iTooltip->tooltipPanelHeader->text();
    };
    EXPECT_NE(tapped().find(Dil::Get("potion_health")), std::string::npos);
    ui.ShowClanBank();
    EXPECT_NE(tapped().find(Dil::Get("sword_warrior")), std::string::npos) << ui.iTooltip->tooltipPanelHeader->text();
    // Going back checks that the tooltip lets go of the clan bank again.
    ui.ShowNormalBank();
    EXPECT_NE(tapped().find(Dil::Get("potion_health")), std::string::npos);
}

TEST_F(BankPanelTest, GoldDialogSaveRequestAndClosing) {
    BankUI& ui = OpenPanel();
    BankMoneyTransfer& t = *ui.transfer;
    t.SetTransfer(true);
    // "0" and "-5" parse but are not positive, "12a" leaves a letter over, and 99999999999 does
    // not fit an int32. Each must leave the text and the open dialog untouched.
    for (const char* bad : {"0", "-5", "12a", "", "99999999999"}) {
        t.amount->SetText(bad);
        t.TransferMoney();
        EXPECT_EQ(t.amount->text(), bad);
        EXPECT_TRUE(t.dialog->activeSelf());
    }
    EXPECT_TRUE(Sent().empty());
    t.amount->SetText("1500");
    t.TransferMoney();
    // The first transfer closed the dialog, so this opens it again, now for the other direction.
    t.SetTransfer(false);
    t.amount->SetText("20");
    t.TransferMoney();
    EXPECT_FALSE(t.dialog->activeSelf());
    EXPECT_EQ(Sent(), (Sends{"CmdSwapMoneyInvToBank(1500, false)", "CmdSwapMoneyBankToInv(20, false)"}));

    // The save request 7 s after the block page was hidden, held back by a move meanwhile.
    CallTrace::Clear();
    ui.HideBlockPage();
    // 360 frames of 0.02 s pass both the 6.9 s hold and the 7.0 s due time.
    FrameLoop::StepFrames(360, 0.02);  // 7.2 s
    EXPECT_EQ(Sent(), Sends{"CmdSaveMe()"});
    CallTrace::Clear();
    ui.HideBlockPage();
    // 150 frames make 3 s. The move then extends the hold to 9.9 s, so the request due at 7 s is
    // dropped; the 250 frames that follow run to 8 s, past the due time.
    FrameLoop::StepFrames(150, 0.02);
    ui.ShowBlockPage();  // a move at 3 s
    FrameLoop::StepFrames(250, 0.02);
    EXPECT_TRUE(Sent().empty());

    // Leaving the NPC or starting to trade closes the panel within one frame.
    npc_->transform().SetPosition({p_->interactionRange + 3, 0, 0});
    // A single frame is enough because the closing checks come before the redraw counter.
    FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.panel->activeSelf());
    // The banker has to be back in reach first, otherwise the next frame would close the panel for
    // distance and the trading check would prove nothing.
    npc_->transform().SetPosition({1, 0, 0});
    ui.ShowClanBank();
    // The trace was last cleared before the dropped save and has stayed empty, so this request
    // stands alone in it.
    EXPECT_EQ(Sent(), Sends{"CmdSyncClanBank()"});
    SetState(*p_, StateEnum::TRADING);
    FrameLoop::Step(0.02);
    EXPECT_FALSE(ui.panel->activeSelf());
}

}  // namespace
