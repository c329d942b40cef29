// The stall panels driven by pointer events as a player would: set up a stall of three offers,
// see its sign board from within 3 m, open the viewer and buy through the buy dialog. The
// panels' commands reach the stall's server bodies on the same objects (a host-mode process).
#include <nlohmann/json.hpp>

#include "foundation/utils.h"
#include "platform/input/input.h"
#include "platform/presentation/presentation.h"
#include "platform/presentation/rendering.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "trade/pazar_panels.h"
#include "trade/trade_test_fixture.h"

namespace {

using nlohmann::json;

// Fixture for the panel tests in a process that is server and client at once. The panels find the
// player at the screen through local_, so setting it to another trader changes whose screen the
// next frames show. Stall orders are noted in sent_ and then run at once on the server bodies,
// with no network between.
class StallPanels : public TradeScene {
protected:
    void SetUp() override {
        TradeScene::SetUp();
        // A process-wide switch; TearDown puts it back so that later tests run as a plain server.
        NetSide::clientActive = true;  // host mode: this process also runs the clients' panels
        RegisterUIComponents();
        if (!Scene::IsRegistered("Renderer")) RegisterPresentationComponents();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        // The panels' orders go straight to the server bodies of the sender's object.
        Pazar::ClientCommands& c = Pazar::ClientCommands::Current();
        // The order is noted before its server body runs, so sent_ also holds orders which that
        // body turns down.
        c.PazarAc = [this](Player& p, const std::vector<int32_t>& items, const std::vector<int64_t>& costs) {
            sent_.push_back("CmdPazarAc");
            Pazar::CmdPazarAc(p, items, costs);
        };
        c.PazarKapat = [this](Player& p) {
            sent_.push_back("CmdPazarKapat");
            Pazar::CmdPazarKapat(p);
        };
        // The price is written as a whole number: 200.0f gives "200", which keeps the expected
        // texts simple.
        c.ItemSatinAl = [this](Player& p, const std::string& seller, int32_t slot, float fiyat, int32_t amount) {
            sent_.push_back("CmdItemSatinAl " + seller + " " + std::to_string(slot) + " " +
                            std::to_string(static_cast<int64_t>(fiyat)) + " " + std::to_string(amount));
            Pazar::CmdItemSatinAl(p, seller, slot, fiyat, amount);
        };
        // The hook reads local_ at each call, so a test can change players without installing it
        // again.
        Utils::ClientLocalPlayerHook() = [this] { return local_; };
        canvas_ = &Scene::CreateFromJson({{"name", "Canvas"},
                                          {"components",
                                           {{{"type", "RectTransform"}},
                                            {{"type", "Canvas"}},
                                            {{"type", "CanvasScaler"},
                                             {"uiScaleMode", "ScaleWithScreenSize"},
                                             {"referenceResolution", {1920, 1080}},
                                             {"matchWidthOrHeight", 1}}}}});
        log_ = &Scene::CreateFromJson(
            {{"name", "LogScreen"}, {"tag", "LogScreen"}, {"components", {{{"type", "Text"}, {"text", ""}}}}});
    }
    void TearDown() override {
        // The hook and the commands above hold this fixture's pointer and must be gone before it
        // is destroyed.
        Utils::ClientLocalPlayerHook() = nullptr;
        Pazar::ClientCommands::ResetForTests();
        NetSide::clientActive = false;
        TradeScene::TearDown();
    }

    // One frame is 0.05 s of game time, so 12 frames are 0.6 s and 60 frames are 3 s. The waits in
    // the tests are counted this way.
    static void Frame() { FrameLoop::Step(0.05); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Moves the pointer to the object and clicks there. Press and release get a frame each, so a
    // click costs 0.1 s. A failed ASSERT leaves this helper, not the calling test, which goes on.
    static void Click(SceneObject& o) {
        ASSERT_TRUE(o.activeInHierarchy()) << o.name() << " is not shown";
        Vector2 p = o.GetComponent<RectTransform>()->screenPosition();
        Input::SetMousePosition(p);
        Input::PressMouseButton(0);
        Frame();
        Input::ReleaseMouseButton(0);
        Frame();
    }
    // The old text is dropped first, because typing adds to what the field holds. The click gives
    // the field the focus, and the last frame lets it take the typed text.
    static void Type(InputField& field, const std::string& text) {
        field.SetText("");
        Click(field.sceneObject());
        Input::TypeText(text);
        Frame();
    }
    // Looks at direct children and takes the first with that name. It returns a reference, so a
    // missing child is reported by throwing, which fails the test.
    static SceneObject& Child(SceneObject& o, const std::string& name) {
        for (Transform* c : o.transform().children())
            if (c->sceneObject().name() == name) return c->sceneObject();
        throw std::runtime_error("no child " + name + " under " + o.name());
    }
    // The viewer rebuilds its cells every 0.5 s; a tap lands between two rebuilds.
    static void ClickOffer(PazarGosterUI& viewer, size_t i) {
        // Waits until the viewer was rebuilt in the current frame, for at most 20 frames (1 s),
        // twice the rebuild interval. The cell is looked up after the wait, since pointers from
        // before a rebuild may be stale; the click then takes 0.1 s of the 0.5 s available.
        for (int n = 0; n < 20 && viewer.lastUpdate < Time::time() - 0.01f; ++n) Frame();
        ASSERT_LT(i, viewer.offers.size());
        Click(viewer.offers[i]->sceneObject());
    }
    std::string LogText() const { return log_->GetComponent<UIText>()->text(); }

    std::vector<std::string> sent_;
    Player* local_ = nullptr;
    SceneObject* canvas_ = nullptr;
    SceneObject* log_ = nullptr;
};

TEST_F(StallPanels, SetUpBoardViewerAndBuyDialog) {
    Player& a = Trader("Ayla", 35, 0);
    Player& b = Trader("Borg", 35, 10000);
    Bag(a).Set(0, Piece("potion_health", 5));
    Bag(a).Set(1, Piece("sword_warrior", 1, "ABCDEFG"));
    Bag(a).Set(2, Piece("potion_mana", 3));
    Bag(a).Set(3, Piece("bag_inventory", 1, "GFEDCBA"));  // not tradeable: its cell does nothing
    PazarGosterici& boards = PazarGosterici::Create(canvas_->transform());
    PazarKurUI& setup = PazarKurUI::Create(canvas_->transform());
    PazarKapatButton& close = PazarKapatButton::Create(canvas_->transform());

    // A sets up three offers and opens the stall.
    local_ = &a;
    // The panel shows the local player's bag, so local_ has to be set before it opens.
    setup.Open();
    Frame();
    Click(setup.cells[3]->sceneObject());
    EXPECT_FALSE(setup.pazaraKoyPanel->activeSelf());
    // Slot 1 comes twice on purpose: the price 0 adds nothing and leaves its cell free to choose,
    // then 2500 is taken. Four tries give three offers.
    for (auto [slot, price] : {std::pair{0, "100"}, std::pair{1, "0"}, std::pair{1, "2500"}, std::pair{2, "7"}}) {
        Click(setup.cells[static_cast<size_t>(slot)]->sceneObject());
        ASSERT_TRUE(setup.pazaraKoyPanel->activeSelf());
        Type(*setup.pazarFiyat, price);
        Click(setup.pazarKoyButton->sceneObject());
    }
    ASSERT_EQ(setup.pazardakiItemler.size(), 3u) << "a price of 0 is not added";
    EXPECT_FALSE(setup.cells[0]->sceneObject().activeSelf()) << "a chosen slot cannot be chosen twice";
    Click(setup.pazariAc->sceneObject());
    EXPECT_EQ(sent_, std::vector<std::string>{"CmdPazarAc"});
    EXPECT_FALSE(setup.sceneObject().activeSelf());
    // The click sent the order; the seller's state machine needs a step of its own to reach PAZAR.
    Frames(2);
    ASSERT_EQ(a.state(), StateEnum::PAZAR);
    // 0.6 s covers two rounds of the 0.3 s stall step, which places the prop under the seller.
    Frames(12);
    EXPECT_TRUE(close.myButton->sceneObject().activeSelf());
    ASSERT_TRUE(Child(a.sceneObject(), "PazarProp").GetComponent<Renderer>()) << "the stall prop under the seller";

    // B, within 3 m, sees the board with the three offers.
    local_ = &b;
    b.transform().SetPosition({2.5f, 0, 0});
    // 0.4 s is more than one stall step, so B's client has asked for the board by then.
    Frames(8);
    PazarUI* board = boards.Board("Ayla");
    ASSERT_NE(board, nullptr);
    // Cells count from 0: the third offer fills cell 2, and the fourth cell stays hidden.
    EXPECT_TRUE(board->slots[2]->activeSelf());
    EXPECT_FALSE(board->slots[3]->activeSelf());
    EXPECT_EQ(board->GetComponent<Image>()->color().a, 1.0f);

    // Tooltip, then the viewer: the board is dimmed once visited.
    Click(*board->slots[0]);
    // A click on a board cell opens the tooltip, and the tooltip's button leads on to the viewer.
    ASSERT_TRUE(boards.tooltip->sceneObject().activeSelf());
    Click(Child(boards.tooltip->sceneObject(), "PazariniAc"));
    ASSERT_TRUE(boards.viewer->sceneObject().activeSelf());
    EXPECT_EQ(board->GetComponent<Image>()->color().a, 0.5f);
    ASSERT_EQ(boards.viewer->offers.size(), 3u);

    // The buy dialog waits 3 s from its creation, then orders 2 of the 5 pieces.
    Frames(60);
    ClickOffer(*boards.viewer, 0);
    Click(boards.viewer->buy->satinAlButton->sceneObject());
    // The first offer is a stack of 5, so the dialog asks for an amount before it orders.
    ASSERT_TRUE(boards.viewer->buy->amountEntry->activeSelf());
    Type(*boards.viewer->buy->amountText, "2");
    Click(boards.viewer->buy->amountOkButton->sceneObject());
    // The order carries the price of the whole purchase, not of one piece: 2 x 100 = 200.
    ASSERT_EQ(sent_.back(), "CmdItemSatinAl Ayla 0 200 2");
    EXPECT_EQ(Gold(b).Get(), 10000 - 200);
    // The buyer pays the full 200; the seller gets 200 - 8 = 192.
    EXPECT_EQ(Gold(a).Get(), 192) << "the tax of 4 % is withheld";
    EXPECT_EQ(Bag(b)[0].amount, 2);
    EXPECT_EQ(PazarSYNC::Of(a)->pazarItems[0].amount, 3);

    // A second order within 3 s is refused locally.
    Frames(12);
    // Offer 1 is the single sword, so the buy button is enough to reach the refusal.
    ClickOffer(*boards.viewer, 1);
    Click(boards.viewer->buy->satinAlButton->sceneObject());
    EXPECT_NE(LogText().find("Wait 3 seconds before buying again."), std::string::npos) << LogText();
    // The stall opening and the first purchase; the refused try sent nothing.
    EXPECT_EQ(sent_.size(), 2u);

    // Walking away removes the board; coming back makes it again, dimmed.
    boards.viewer->Close();
    b.transform().SetPosition({6, 0, 0});
    // The board has to go within 0.15 s, while its return below is given 0.4 s because it waits
    // for a stall step.
    Frames(3);
    EXPECT_EQ(boards.Board("Ayla"), nullptr);
    b.transform().SetPosition({1, 0, 0});
    Frames(8);
    ASSERT_NE(boards.Board("Ayla"), nullptr);
    // The old board is gone, so the visited mark has to be kept outside it, under the seller's
    // key.
    EXPECT_EQ(boards.Board("Ayla")->GetComponent<Image>()->color().a, 0.5f);

    // A closes the stall with the close button; the board goes with it.
    local_ = &a;
    Frames(12);
    Click(close.myButton->sceneObject());
    Frames(3);
    EXPECT_EQ(a.state(), StateEnum::IDLE);
    local_ = &b;
    Frames(3);
    EXPECT_EQ(boards.Board("Ayla"), nullptr);
}

// The offline merchant's set-up panel asks whether the account has one; the answer shows the
// dialog whose buttons teleport to it or close it. The panel closes while the anvil panel is open.
TEST_F(StallPanels, TheMerchantSetUpAsksForAnExistingMerchantAndYieldsToTheAnvil) {
    Player& a = Trader("Ayla", 35, 0);
    local_ = &a;
    PazarKurUI& setup = PazarKurUI::Create(canvas_->transform());
    // Set before Open, which sends the question in this mode.
    setup.IsSlaveMerchant = true;
    // These commands are read from the call trace, not from sent_. The filter leaves out calls the
    // server sent.
    auto sent = [] {
        std::vector<std::string> out;
        for (const SentCall& c : CallTrace::Calls())
            if (c.sender == "client") out.push_back(c.text);
        return out;
    };
    CallTrace::Clear();
    setup.Open();
    Frame();
    EXPECT_EQ(sent(), std::vector<std::string>{"CmdGetIsThereAnySlaveMerchant"});
    EXPECT_FALSE(setup.AlreadySlaveMerchant->activeSelf());
    // The answer comes through a static function that finds the panel by itself. "No" leaves the
    // dialog hidden; "yes" shows it.
    PazarKurUI::AnswerIsThereAnySlaveMerchant(false);
    EXPECT_FALSE(setup.AlreadySlaveMerchant->activeSelf());
    PazarKurUI::AnswerIsThereAnySlaveMerchant(true);
    Frame();
    ASSERT_TRUE(setup.AlreadySlaveMerchant->activeSelf());
    Click(setup.teleportToMerchant->sceneObject());
    EXPECT_EQ(sent().back(), "CmdTeleportToMineSlaveMerchant");
    EXPECT_FALSE(setup.AlreadySlaveMerchant->activeSelf());
    EXPECT_FALSE(setup.sceneObject().activeSelf());
    // Either button closes the whole panel, so it is opened and answered again for the second one.
    setup.Open();
    PazarKurUI::AnswerIsThereAnySlaveMerchant(true);
    Frame();
    Click(setup.closeMerchant->sceneObject());
    EXPECT_EQ(sent().back(), "CmdCloseSlaveMerchant");
    EXPECT_FALSE(setup.sceneObject().activeSelf());

    // The anvil panel opens: the set-up panel goes.
    setup.Open();
    Frame();
    ASSERT_TRUE(setup.sceneObject().activeSelf());
    // The panel knows the anvil by its object name, so a bare object called "MagicAnvil" is
    // enough, and one frame is enough to react.
    SceneObject& anvil = Scene::CreateFromJson({{"name", "MagicAnvil"}, {"components", {{{"type", "RectTransform"}}}}},
                                               &canvas_->transform());
    Frame();
    EXPECT_FALSE(setup.sceneObject().activeSelf());
    anvil.SetActive(false);
    setup.Open();
    Frame();
    EXPECT_TRUE(setup.sceneObject().activeSelf()) << "a closed anvil panel keeps nothing shut";
}

TEST_F(StallPanels, OfferListLimitAndTakingBack) {
    Player& a = Trader("Ayla", 35, 0);
    // 14 single potions are two more than the 12 offers a stall may hold, which leaves cells to
    // try beyond the limit.
    for (int i = 0; i < 14; ++i) Bag(a).Set(i, Piece("potion_health", 1));
    PazarKurUI& setup = PazarKurUI::Create(canvas_->transform());
    local_ = &a;
    setup.Open();
    Frame();
    for (size_t i = 0; i < 13; ++i) {
        Click(setup.cells[i]->sceneObject());
        // Cells 0 to 11 fill the list. The click on cell 12 must not even open the price panel, so
        // there is no price to type.
        if (i == 12) {
            EXPECT_FALSE(setup.pazaraKoyPanel->activeSelf()) << "the 13th offer cannot be added";
            break;
        }
        Type(*setup.pazarFiyat, "10");
        Click(setup.pazarKoyButton->sceneObject());
    }
    ASSERT_EQ(setup.pazardakiItemler.size(), 12u);
    // The cells were chosen in order, so Offer4 stands for bag slot 4, and taking it back must
    // show cell 4 again.
    Click(Child(*setup.offerList, "Offer4"));
    Frame();
    EXPECT_EQ(setup.pazardakiItemler.size(), 11u);
    EXPECT_TRUE(setup.cells[4]->sceneObject().activeSelf());
    // This opens the price panel without adding an offer, so the list stays at 11.
    Click(setup.cells[12]->sceneObject());
    EXPECT_TRUE(setup.pazaraKoyPanel->activeSelf()) << "taking one back frees a place";

    // An offline merchant within 2 m: nothing is sent.
    SceneObject& merchant = SceneObject::Create("Merchant");
    // The panel looks for the tag, so an object without any merchant component will do.
    merchant.SetTag("AFKMerchant");
    merchant.transform().SetPosition({1, 0, 0});
    Click(setup.pazariAc->sceneObject());
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(setup.OneSlaveMerchantOneMeter->activeSelf());
}

TEST(StallPanelTexts, CellsAndPrices) {
    // The "#,##" pattern has no digit that must be shown, so 0 gives an empty text. In -1234 the
    // sign is not counted when the digits are grouped.
    EXPECT_EQ(PazarPanels::Price(0), "");
    EXPECT_EQ(PazarPanels::Price(999), "999");
    EXPECT_EQ(PazarPanels::Price(20000000), "20,000,000");
    EXPECT_EQ(PazarPanels::Price(-1234), "-1,234");
}

}  // namespace
