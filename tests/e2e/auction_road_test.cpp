// The auction house and the offline merchant with real processes on channel 0, as players use
// them through the panels: the GM gives the goods, A lists a stack of 50, premium B searches
// and buys 20, A collects the revenue and the rest, A leaves an offline merchant and logs out,
// B finds it by the stall search, walks there and buys its last pieces; a full bag is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include <nlohmann/json.hpp>
#include "net/fast_sync.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/input/input.h"
#include "platform/sql/test_database.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "trade/auction_panels.h"
#include "trade/offline_merchant.h"
#include "trade/pazar_panels.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// One logged-in client. The connection is owned here, while me is only borrowed from that client's
// world: it is null when entering failed and must not be used once c is reset.
struct Seat {
    std::unique_ptr<ClientConnection> c;
    Player* me = nullptr;
};

// Presses the mouse at the centre of the widget's screen rectangle, so x 100 and width 40 give
// 120. Press and release each get their own frame, so the UI sees both. A failed ASSERT leaves
// only this function, and the calling test goes on to its next check.
void Click(SceneObject& widget) {
    ASSERT_TRUE(widget.activeInHierarchy()) << widget.name() << " is not shown";
    ScreenRect r = widget.GetComponent<RectTransform>()->screenRect();
    Input::SetMousePosition({r.x + r.width / 2, r.y + r.height / 2});
    Input::PressMouseButton(0);
    FrameLoop::RunFrame();
    Input::ReleaseMouseButton(0);
    FrameLoop::RunFrame();
}

// Typing goes to the focused field, hence the click first, and is added to what the field already
// holds. Callers put a \b in front of the text for each old character that has to go.
void Type(InputField& field, const std::string& text) {
    Click(field.sceneObject());
    Input::TypeText(text);
    e2e::PumpUntil([] { return false; }, 100ms);
}

// Runs frames for the whole time given, since the condition never holds. A plain sleep would stop
// the clients, which live in this process, from handling their messages.
void Wait(std::chrono::milliseconds d) { e2e::PumpUntil([] { return false; }, d); }

// Adds up all stacks of the item, so 20 + 20 + 10 gives 50. The -1 for a player whose owner data
// has not arrived keeps "not loaded" apart from a real count of 0.
int32_t BagCount(const Player& p, const std::string& item) {
    int32_t n = 0;
    if (!p.onlyOwnerSync) return -1;
    for (const ItemSlot& s : p.onlyOwnerSync->inventory)
        if (s.amount > 0 && s.item.name() == item) n += s.amount;
    return n;
}

// Looks only at the first 28 slots, whereas BagCount reads the whole inventory, so a counted item
// can still give -1 here. The owner data must already be there: unlike BagCount, this does not
// check for it.
int32_t BagIndex(const Player& p, const std::string& item) {
    for (size_t i = 0; i < 28 && i < p.onlyOwnerSync->inventory.size(); ++i)
        if (p.onlyOwnerSync->inventory[i].amount > 0 && p.onlyOwnerSync->inventory[i].item.name() == item)
            return static_cast<int32_t>(i);
    return -1;
}

// Full means that none of the first 28 slots is empty; a slot with a partly filled stack counts as
// taken. The inventory must hold at least 28 slots.
bool BagFull(const Player& p) {
    for (size_t i = 0; i < 28; ++i)
        if (p.onlyOwnerSync->inventory[i].amount == 0) return false;
    return true;
}

// Runs the road against the database driver given as parameter. The server is a process of its
// own, while its clients, their scene and the panels share this one, so the tests steer them
// through process-wide hooks that have to be cleared again.
class AuctionRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        // Skipping returns from SetUp before folder_ is made, yet GoogleTest still calls TearDown,
        // which therefore must not touch folder_.
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::AppendAdminToServerIni(*folder_);
        e2e::PrepareClientProcess();
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
    }
    // The panels' canvas, made once the map scene is loaded.
    void MakeCanvas() {
        canvas_ = &Scene::CreateFromJson(nlohmann::json{
            {"name", "Canvas"}, {"components", nlohmann::json::array({{{"type", "RectTransform"}}, {{"type", "Canvas"}}})}});
    }
    void TearDown() override {
        // The hook holds a lambda that refers to locals of the test body, and these are already
        // gone here, so it is cleared before the engine is reset. The popup hook likewise refers
        // to this fixture.
        Utils::ClientLocalPlayerHook() = nullptr;
        LoginRoadClientHooks::ShowPopup() = nullptr;
        Database::Reset();
        Engine::ResetForTests();
    }
    // Relies on the password rule used when the accounts are created: "pw " plus the account name.
    // A failure shows as a null me, which each caller has to check, because ASSERT cannot be used
    // in a function that returns a value.
    Seat Enter(const std::string& account, const std::string& name, uint16_t port) {
        Seat s;
        s.c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*s.c, "rizador");
        s.me = play::EnterWorld(*s.c, name, 1, 1);
        return s;
    }
    // The pause gives the command time but proves nothing about its effect, so callers wait for
    // the goods or gold themselves.
    void Gm(Player& gm, const std::string& line) {
        Chat::Of(gm)->OnSubmit("/gm " + line);
        Wait(150ms);
    }
    int64_t Scalar(const std::string& q) { return e2e::Scalar(*folder_, q, 0); }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::vector<std::string> popups_;
    // Borrowed from the scene and null until MakeCanvas has run; every panel of the test is
    // created under it.
    SceneObject* canvas_ = nullptr;
};

// One auction panel serves both players, and ClientLocalPlayerHook says who is sitting at it. The
// gold can be followed in sums: A pays two fees of 100000 and collects 20 x 100 = 2000, ending at
// goldA - 198000; B pays 2000 and then 30 x 150 = 4500, ending at goldB - 6500.
TEST_P(AuctionRoad, ListSearchBuyTakeBackAndAnOfflineMerchant) {
    for (const char* a : {"boss", "seller", "buyer"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, "rizador", 0);
    ASSERT_NE(port, 0) << server.output();

    Seat admin = Enter("boss", "Admin", port);
    ASSERT_NE(admin.me, nullptr) << server.output();
    Chat::Of(*admin.me)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return admin.me->GM.Get() == 2; })) << server.output();
    Seat a = Enter("seller", "Ayla", port);
    ASSERT_NE(a.me, nullptr) << server.output();
    Seat b = Enter("buyer", "Borg", port);
    ASSERT_NE(b.me, nullptr) << server.output();
    Gm(*admin.me, "giveitem Ayla scroll_upgrade 50");
    Gm(*admin.me, "giveitem Ayla sword_warrior 3");
    Gm(*admin.me, "givemoney Ayla 300000");
    Gm(*admin.me, "givemoney Borg 100000");
    Gm(*admin.me, "givelevel Borg 35");
    Gm(*admin.me, "giveitem Borg kc_GoldPremium 1");
    // The gifts arrive on their own time. Gold is compared with >= so that anything a character
    // already owned does not matter.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return BagCount(*a.me, "scroll_upgrade") == 50 && BagCount(*a.me, "sword_warrior") >= 1 &&
               play::Gold(*a.me) >= 300000 && play::Gold(*b.me) >= 100000 && b.me->level.Get() == 35 &&
               BagCount(*b.me, "kc_GoldPremium") == 1;
    })) << server.output();
    // B opens the gold premium box: a month of premium.
    b.me->SendCommand(play::PlayerCall("CmdCrackPremiumItem"), "CmdCrackPremiumItem", int32_t{0});
    ASSERT_TRUE(e2e::PumpUntil([&] { return b.me->PremiumType == 1; })) << server.output();
    // Taken after all gifts have arrived, because every later gold check is a difference from
    // these two figures.
    const int64_t goldA = play::Gold(*a.me), goldB = play::Gold(*b.me);
    MakeCanvas();

    // A lists the stack of 50 at 100 a piece and a sword, through the sell form.
    Utils::ClientLocalPlayerHook() = [&] { return a.me; };
    TradingShackUI& ui = TradingShackUI::Create(canvas_->transform());
    Wait(400ms);
    for (const std::string item : {"scroll_upgrade", "sword_warrior"}) {
        // The text after << is built only when the check fails, so the lambda that lists the bag
        // costs nothing on a good run.
        ASSERT_GE(BagIndex(*a.me, item), 0) << item << [&] {
            std::string t;
            for (size_t i = 0; i < a.me->onlyOwnerSync->inventory.size(); ++i)
                if (a.me->onlyOwnerSync->inventory[i].amount > 0)
                    t += std::to_string(i) + ":" + a.me->onlyOwnerSync->inventory[i].item.name() + " ";
            return t;
        }();
        // Cells are numbered like bag slots. The slot is looked up anew for each item rather than
        // remembered; -1 in the selection below would mean that the click chose nothing.
        Click(ui.inventoryCells.at(static_cast<size_t>(BagIndex(*a.me, item)))->sceneObject());
        ASSERT_NE(ui.SellPanelSelectedInventoryID, -1);
        Type(*ui.SellPanelPrice, item == "sword_warrior" ? "5000" : "100");
        Click(ui.ListButton->sceneObject());
        ASSERT_TRUE(e2e::PumpUntil([&] { return ui.SellPanelResponseText->text() == Dil::Get("item_listed_succesfully"); }))
            << ui.SellPanelResponseText->text() << server.output();
        Click(ui.SellPanelResponseButton->sceneObject());
        // Cleared so that the success text of the first item cannot satisfy the wait for the
        // second.
        ui.SellPanelResponseText->SetText("");
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*a.me) == goldA - 200000; })) << "the fee, twice";
    EXPECT_EQ(BagCount(*a.me, "scroll_upgrade"), 0);

    // Premium B searches: the name from the suggestions, at least 20 pieces.
    Utils::ClientLocalPlayerHook() = [&] { return b.me; };
    Type(*ui.ItemName, "scroll");
    MerchantScrollSlot1* pick = nullptr;
    for (MerchantScrollSlot1* row : ui.suggestions)
        if (row->ItemCode == "scroll_upgrade") pick = row;
    ASSERT_NE(pick, nullptr);
    Click(pick->sceneObject());
    Type(*ui.ItemArti, "20");
    // The listed stack holds 50, so the amount filter of 20 has to accept larger stacks for the
    // single result expected below.
    Click(ui.isArtiExactOrBigger->sceneObject());
    Click(*Scene::Find("SearchItem"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.results.size() == 1; })) << server.output();
    Click(ui.results[0]->buyButton->sceneObject());
    // The backspace removes the one character the field opens with; otherwise 20 would be added
    // behind it.
    Type(*ui.BuyItemPanelAmount, "\b20");
    Click(ui.ButItemPanelButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.buySuccesfully == 1; })) << ui.BuyItemPanelHataText->text() << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return BagCount(*b.me, "scroll_upgrade") == 20; }));
    EXPECT_EQ(play::Gold(*b.me), goldB - 2000);
    // Closing the message repeats the search (after its 5 s pause): the rest, 30 pieces.
    Wait(5s);
    Click(ui.CloseTabButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return ui.results.size() == 1 && ui.results[0]->item.amount == 30;
    })) << server.output();

    // A collects the revenue and the unsold rest from its own rows.
    Utils::ClientLocalPlayerHook() = [&] { return a.me; };
    Click(*Scene::Find("RefreshMyListings"));
    // Three rows: the 30 unsold scrolls, the revenue of 2000 and the sword.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.myRows.size() == 3; })) << server.output();
    // Takes back everything but the sword, which B needs for the refusal at the end. The row is
    // searched for again in each round, after the list has shrunk by one, so no pointer to a
    // removed row is used.
    for (int round = 0; round < 2; ++round) {
        TradingShackItemSlot* row = nullptr;
        for (TradingShackItemSlot* r : ui.myRows)
            if (r->itemName->text() != Dil::Get("sword_warrior")) row = r;
        ASSERT_NE(row, nullptr);
        const size_t before = ui.myRows.size();
        Click(row->buyButton->sceneObject());
        ASSERT_TRUE(e2e::PumpUntil([&] { return ui.myRows.size() == before - 1; })) << server.output();
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return BagCount(*a.me, "scroll_upgrade") == 30; })) << server.output();
    EXPECT_EQ(play::Gold(*a.me), goldA - 200000 + 2000);

    // A leaves an offline merchant with the 30 pieces and logs out. Its account is verified (the
    // operator's account is active); no call tells a client so yet, so its copy is told here.
    a.me->IsActivated = true;
    PazarKurUI& setup = PazarKurUI::Create(canvas_->transform());
    setup.IsSlaveMerchant = true;
    setup.Open();
    Wait(200ms);
    ASSERT_GE(BagIndex(*a.me, "scroll_upgrade"), 0);
    Click(setup.cells.at(static_cast<size_t>(BagIndex(*a.me, "scroll_upgrade")))->sceneObject());
    Type(*setup.pazarFiyat, "\b150");
    Click(setup.pazarKoyButton->sceneObject());
    Click(setup.pazariAc->sceneObject());
    // Three clients are connected from this process and share its scene, which accounts for 3: one
    // copy of the merchant for each.
    ASSERT_TRUE(e2e::PumpUntil([&] { return OfflineMerchant::InScene().size() == 3; })) << server.output();
    EXPECT_EQ(BagCount(*a.me, "scroll_upgrade"), 0);
    // Switched to B before A's connection goes, so that the panels are not left asking for a
    // player who no longer exists.
    Utils::ClientLocalPlayerHook() = [&] { return b.me; };
    a.c.reset();
    a.me = nullptr;
    Wait(1s);
    ASSERT_FALSE(OfflineMerchant::InScene().empty()) << "the merchant stays after its owner left";

    // B finds it by the stall search and walks there.
    MerchantScroll& search = MerchantScroll::Create(canvas_->transform());
    Wait(200ms);
    Type(*search.itemName, "scroll");
    // Suggestions here are matched by the ItemID of the scriptable item, whereas those of the
    // auction search above carry the item's name as ItemCode.
    MerchantScrollSlot1* hit = nullptr;
    for (MerchantScrollSlot1* row : search.suggestions)
        if (row->ItemCode == ScriptableItem::GetItem("scroll_upgrade").ItemID) hit = row;
    ASSERT_NE(hit, nullptr);
    Click(hit->sceneObject());
    Click(search.searchButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return search.rows.size() == 1; })) << server.output();
    const Vector3 stall = search.listedItems[0].position;
    Click(search.rows[0]->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return Vector3::Distance(b.me->transform().position(), stall) < 0.1f; }))
        << server.output();

    // The board over the merchant, its viewer and the buy dialog: all 30 pieces.
    PazarGosterici& boards = PazarGosterici::Create(canvas_->transform());
    ASSERT_TRUE(e2e::PumpUntil([&] { return !boards.eklenenler.empty(); }));
    PazarUI* board = boards.Board(boards.eklenenler.front());
    ASSERT_NE(board, nullptr);
    Click(*board->slots[0]);
    ASSERT_TRUE(e2e::PumpUntil([&] { return !boards.viewer->offers.empty(); }));
    Wait(3200ms);  // the buy dialog's first pause
    Click(boards.viewer->offers[0]->sceneObject());
    Click(boards.viewer->buy->satinAlButton->sceneObject());
    Type(*boards.viewer->buy->amountText, "\b30");
    Click(boards.viewer->buy->amountOkButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return BagCount(*b.me, "scroll_upgrade") == 50; })) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return OfflineMerchant::InScene().empty(); })) << "sold out, the merchant goes";
    EXPECT_EQ(play::Gold(*b.me), goldB - 2000 - 4500);

    // With a full bag B is refused the sword and loses nothing. The stall panels are closed.
    search.sceneObject().SetActive(false);
    // Clicks go by mouse position, so a panel left open over the auction form could take them.
    setup.sceneObject().SetActive(false);
    boards.viewer->Close();
    // Bounded so that a server that stops answering cannot hold the loop forever; the wait after
    // it is what proves the bag full.
    for (int i = 0; i < 30 && !BagFull(*b.me); ++i) {
        Gm(*admin.me, "giveitem Borg potion_health 20");
        e2e::PumpUntil([] { return false; }, 150ms);
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return BagFull(*b.me); })) << server.output();
    Wait(5s);
    // Six backspaces remove the six letters of "scroll" typed earlier. The amount field is treated
    // the same way below, where two of them remove "20" so that the old minimum no longer applies.
    Type(*ui.ItemName, "\b\b\b\b\b\bsword");
    MerchantScrollSlot1* sword = nullptr;
    for (MerchantScrollSlot1* row : ui.suggestions)
        if (row->ItemCode == "sword_warrior") sword = row;
    ASSERT_NE(sword, nullptr);
    Click(sword->sceneObject());
    Type(*ui.ItemArti, "\b\b0");
    Click(*Scene::Find("SearchItem"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.results.size() == 1 && ui.results[0]->itemName->text() == Dil::Get("sword_warrior"); }))
        << server.output();
    const int64_t goldBefore = play::Gold(*b.me);
    Click(ui.results[0]->buyButton->sceneObject());
    Click(ui.ButItemPanelButton->sceneObject());
    ASSERT_TRUE(e2e::PumpUntil([&] { return ui.BuyItemPanelHataText->text() == Dil::GetParcali("dont_have_enough_space"); }))
        << ui.BuyItemPanelHataText->text();
    // A charge arriving late would show within this time; checking at once could miss it.
    Wait(500ms);
    EXPECT_EQ(play::Gold(*b.me), goldBefore);

    // The server has to end by itself with code 0 before the stored rows are read, so that the
    // figures below are its final ones.
    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
    admin.c.reset();
    b.c.reset();
    // What is stored adds up: every piece once, every coin accounted for.
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='sword_warrior'"), 1);
    // Only the merchant's sale of 30 x 150 is left as revenue, since A was away by then; the
    // earlier 2000 has already been collected.
    EXPECT_EQ(Scalar("SELECT sum(price) FROM TRADING_SHACK WHERE itemName='REVENUE'"), 4500);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='TO TRADING SHACK'"), 3);
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Borg'"), goldB - 6500);
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Ayla'"), goldA - 198000);
}

E2E_ROAD_ON_SQLITE(AuctionRoad);

}  // namespace
