// Trade and market stall at level 35 with real processes: an operator raises two characters
// with "/gm" lines; they trade two bag slots and gold each, which survives a restart with its two
// audit rows; one opens a stall of three offers in the set-up panel by pointer events, the other
// walks up, sees the sign board, opens the viewer and buys 2 of 5 pieces in the buy dialog, then
// the rest, which closes the stall. A burst of trades and purchases cut by SIGKILL leaves every
// item on exactly one of the two and the gold where it adds up.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "client/hud/hud_panels.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "platform/input/input.h"
#include "platform/presentation/presentation.h"
#include "platform/sql/test_database.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/game_master.h"
#include "tests/e2e/nation_steps.h"
#include "tests/e2e/play_client.h"
#include "trade/pazar.h"
#include "trade/pazar_panels.h"
#include "trade/player_trade.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

void Send(Player& p, const char* name) { p.SendCommand(play::PlayerCall(name), name); }
template <class... A> void Send(Player& p, const char* name, const A&... a) {
    p.SendCommand(play::PlayerCall(name), name, a...);
}

// A character of its own account in the world.
struct Seat {
    std::string account, name;
    std::unique_ptr<ClientConnection> conn;
    Player* me = nullptr;
    bool Enter(uint16_t port) {
        conn = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*conn, "rizador");
        me = play::EnterWorld(*conn, name, 2, 1);
        // The client's account verification call is not built: an unreachable verification
        // host counts as verified, which is what it would give here.
        if (me) me->IsActivated = true;
        return me != nullptr;
    }
    void Leave() {
        conn.reset();
        me = nullptr;
    }
    Player* Sees(const std::string& other) const { return play::OtherOnClient(*conn, other); }
};

// Identifier -> amount over the bag, as the owner's client has it.
std::map<std::string, int32_t> BagIds(const Player& p) {
    std::map<std::string, int32_t> out;
    for (const ItemSlot& s : p.onlyOwnerSync->inventory)
        if (s.amount > 0) out[s.item.IdentifyID] += s.amount;
    return out;
}

class TradeRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
        RegisterUIComponents();
        if (!Scene::IsRegistered("Renderer")) RegisterPresentationComponents();
        Input::ResetForTests();
        EventSystem::ResetForTests();
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
        play::GameMaster::Prepare(*folder_);
        a_.account = "seller";
        a_.name = "Ayla";
        b_.account = "buyer";
        b_.name = "Borg";
        for (Seat* s : {&a_, &b_}) ASSERT_EQ(e2e::CreateAccount(*folder_, s->account, "pw " + s->account), 0);
    }
    void TearDown() override {
        LoginRoadClientHooks::ShowPopup() = nullptr;
        Utils::ClientLocalPlayerHook() = nullptr;
        a_.Leave();
        b_.Leave();
        gm_.Leave();
        Database::Reset();
        Engine::ResetForTests();
    }

    int64_t Scalar(const std::string& text) { return e2e::Scalar(*folder_, text); }

    uint16_t Start() {
        uint16_t port = e2e::StartServer(server_, *folder_);
        EXPECT_NE(port, 0) << server_.output();
        return port;
    }
    void Stop() {
        server_.Signal(SIGTERM);
        EXPECT_EQ(server_.Wait(30s), 0) << server_.output();
        EXPECT_EQ(server_.output().find("Hata ile"), std::string::npos) << server_.output();
    }

    // Both characters enter; the operator raises them to 35 and gives the goods of `gifts`
    // ("Name item count"). They then log out and in once, so that the start is stored.
    void EnterRaised(uint16_t port, const std::vector<std::string>& gifts, int64_t goldA, int64_t goldB) {
        ASSERT_TRUE(gm_.Enter(port)) << server_.output();
        ASSERT_TRUE(a_.Enter(port)) << server_.output();
        ASSERT_TRUE(b_.Enter(port)) << server_.output();
        for (Seat* s : {&a_, &b_}) gm_.Gm("givelevel " + s->name + " 35");
        for (const std::string& g : gifts) gm_.Gm("giveitem " + g);
        gm_.Gm("givemoney Ayla " + std::to_string(goldA));
        gm_.Gm("givemoney Borg " + std::to_string(goldB));
        size_t want = gifts.size();
        ASSERT_TRUE(e2e::PumpUntil([&] {
            return a_.me->level.Get() == 35 && b_.me->level.Get() == 35 && BagIds(*a_.me).size() + BagIds(*b_.me).size() >= want &&
                   play::Gold(*a_.me) >= goldA && play::Gold(*b_.me) >= goldB;
        })) << a_.me->level.Get() << " " << b_.me->level.Get() << " " << BagIds(*a_.me).size() << " "
            << BagIds(*b_.me).size() << " " << play::Gold(*a_.me) << " " << play::Gold(*b_.me) << server_.output();
        gm_.Leave();
        a_.Leave();
        b_.Leave();
        play::Frames(20);
        ASSERT_TRUE(a_.Enter(port)) << server_.output();
        ASSERT_TRUE(b_.Enter(port)) << server_.output();
        ASSERT_EQ(a_.me->level.Get(), 35);
        ASSERT_EQ(b_.me->level.Get(), 35);
    }

    // B walks within a metre and a half of A; both see each other.
    void Meet() {
        Player* aOnB = nullptr;
        ASSERT_TRUE(e2e::PumpUntil([&] { return (aOnB = b_.Sees("Ayla")) && a_.Sees("Borg"); }, 15s)) << server_.output();
        ASSERT_TRUE(play::WalkTo(*b_.me, [&] { return aOnB->transform().position() + Vector3{1, 0, 0}; }, 4.0f, 0.3f))
            << server_.output();
        play::Frames(10);
    }

    // One whole trade: A offers the bag slots `fromA` and `goldA`, B likewise; both lock and
    // accept. Returns when both sides left TRADING (or when `wait` is false, right after the
    // last accept was sent).
    bool Trade(const std::vector<int>& fromA, int64_t goldA, const std::vector<int>& fromB, int64_t goldB,
               bool wait = true) {
        Player& a = *a_.me;
        Player& b = *b_.me;
        // A stall keeper sees nobody: after a stall the partner shows again at the next rebuild.
        Player* bOnA = nullptr;
        Player* aOnB = nullptr;
        step_ = 0;
        if (!e2e::PumpUntil([&] { return (bOnA = a_.Sees("Borg")) && (aOnB = b_.Sees("Ayla")); }, 10s)) return false;
        Send(a, "CmdSetTarget", bOnA->GetComponent<NetworkIdentity>());
        Send(b, "CmdSetTarget", aOnB->GetComponent<NetworkIdentity>());
        if (!(step_ = 1, e2e::PumpUntil([&] { return a.target() == bOnA && b.target() == aOnB; }, 5s))) return false;
        Send(a, "CmdTradeRequestSend");
        if (!(step_ = 2, e2e::PumpUntil([&] { return b.tradeRequestFrom.Get() == "Ayla"; }, 5s))) return false;
        Send(b, "CmdTradeRequestAccept");
        if (!(step_ = 3, e2e::PumpUntil([&] { return a.state() == StateEnum::TRADING && b.state() == StateEnum::TRADING; }, 5s)))
            return false;
        // Offers go in by the drag-and-drop of a bag slot onto a trade slot.
        for (size_t i = 0; i < fromA.size(); ++i)
            Trade::OnDragAndDrop_InventorySlot_TradingSlot(a, {fromA[i], static_cast<int32_t>(i)});
        for (size_t i = 0; i < fromB.size(); ++i)
            Trade::OnDragAndDrop_InventorySlot_TradingSlot(b, {fromB[i], static_cast<int32_t>(i)});
        Send(a, "CmdTradeOfferGold", goldA);
        Send(b, "CmdTradeOfferGold", goldB);
        auto offered = [](Player& p, size_t n) {
            const auto& list = PlayerTrade::Of(p).TradeOfferedItemsList;
            return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const ItemSlot& s) { return s.amount > 0; })) >= n;
        };
        // Each side sees both offers (its own and the partner's arrive on its trade slots).
        if (!(step_ = 4, e2e::PumpUntil([&] {
                return offered(a, fromA.size()) && offered(b, fromB.size()) && a.tradeOfferGold.Get() == goldA &&
                       b.tradeOfferGold.Get() == goldB;
            }, 5s)))
            return false;
        Send(a, "CmdTradeOfferLock");
        Send(b, "CmdTradeOfferLock");
        if (!(step_ = 5, e2e::PumpUntil([&] {
                return a.tradeStatus.Get() == TradeStatus::Locked && b.tradeStatus.Get() == TradeStatus::Locked;
            }, 5s)))
            return false;
        Send(a, "CmdTradeOfferAccept");
        if (!(step_ = 6, e2e::PumpUntil([&] { return a.tradeStatus.Get() == TradeStatus::Accepted; }, 5s))) return false;
        Send(b, "CmdTradeOfferAccept");
        if (!wait) return true;
        return e2e::PumpUntil([&] { return a.state() != StateEnum::TRADING && b.state() != StateEnum::TRADING; }, 5s);
    }

    static SceneObject& Child(SceneObject& o, const std::string& name) {
        for (Transform* c : o.transform().children())
            if (c->sceneObject().name() == name) return c->sceneObject();
        throw std::runtime_error("no child " + name + " under " + o.name());
    }
    static std::string LogText(SceneObject& log) {
        std::string all;
        for (const std::string& l : log.GetComponent<LogManager>()->fullLines) all += l + "\n";
        return all;
    }
    // An order in the buy dialog: the offer's cell (between two of the viewer's rebuilds), the
    // buy button, the amount, OK.
    static void Buy(PazarGosterUI& viewer, size_t offer, int32_t pieces) {
        ASSERT_TRUE(e2e::PumpUntil([&] { return viewer.lastUpdate >= Time::time() - 0.05f; }, 2s));
        ASSERT_LT(offer, viewer.offers.size());
        ASSERT_NO_FATAL_FAILURE(play::Tap(viewer.offers[offer]->sceneObject()));
        ASSERT_NO_FATAL_FAILURE(play::Tap(viewer.buy->satinAlButton->sceneObject()));
        if (viewer.buy->amont == 1) return;  // a single piece is ordered at once
        ASSERT_TRUE(viewer.buy->amountEntry->activeSelf());
        ASSERT_NO_FATAL_FAILURE(play::TypeInto(*viewer.buy->amountText, std::to_string(pieces)));
        ASSERT_NO_FATAL_FAILURE(play::Tap(viewer.buy->amountOkButton->sceneObject()));
    }

    int step_ = 0;  // the last step a Trade waited for, for the failure text
    std::unique_ptr<e2e::WorkFolder> folder_;
    e2e::GameProcess server_;
    play::GameMaster gm_;
    Seat a_, b_;
    std::vector<std::string> popups_;
};

TEST_P(TradeRoad, TradeSurvivesARestartAndAStallSellsThroughItsPanels) {
    // The nation's king sets a tax of 4 % before the traders come.
    ASSERT_NO_FATAL_FAILURE(play::CrownOnAFirstRun(*folder_, "kingacc", "Arthur"));
    uint16_t port = Start();
    ASSERT_NE(port, 0);
    {
        std::unique_ptr<ClientConnection> king;
        ASSERT_NO_FATAL_FAILURE(play::SetTaxAsKing(king, "kingacc", "Arthur", port, 4)) << server_.output();
    }
    ASSERT_NO_FATAL_FAILURE(EnterRaised(port,
                                        {"Ayla sword_warrior 3", "Ayla potion_speed 3", "Ayla scroll_element_fire 5",
                                         "Ayla scroll_upgrade 2", "Ayla boots_mage 1", "Borg helmet_warrior 2",
                                         "Borg potion_health_big 4"},
                                        3000, 20000));
    ASSERT_NO_FATAL_FAILURE(Meet());

    // The trade: two bag slots and gold each.
    Player* a = a_.me;
    Player* b = b_.me;
    const int swordA = play::BagIndex(*a, "sword_warrior"), speedA = play::BagIndex(*a, "potion_speed");
    const int helmB = play::BagIndex(*b, "helmet_warrior"), bigB = play::BagIndex(*b, "potion_health_big");
    ASSERT_TRUE(swordA >= 0 && speedA >= 0 && helmB >= 0 && bigB >= 0);
    const std::string sword = a->onlyOwnerSync->inventory[swordA].item.IdentifyID;
    const std::string speed = a->onlyOwnerSync->inventory[speedA].item.IdentifyID;
    const std::string helm = b->onlyOwnerSync->inventory[helmB].item.IdentifyID;
    const std::string big = b->onlyOwnerSync->inventory[bigB].item.IdentifyID;
    const int64_t goldA = play::Gold(*a), goldB = play::Gold(*b);
    ASSERT_TRUE(Trade({swordA, speedA}, 1000, {helmB, bigB}, 2500)) << "step " << step_ << server_.output();
    auto swapped = [&](Player& x, Player& y) {
        return play::BagIndexById(x, helm) >= 0 && play::BagIndexById(x, big) >= 0 && play::BagIndexById(y, sword) >= 0 &&
               play::BagIndexById(y, speed) >= 0 && play::BagIndexById(x, sword) < 0 && play::BagIndexById(y, helm) < 0;
    };
    ASSERT_TRUE(e2e::PumpUntil([&] { return swapped(*a, *b) && play::Gold(*a) == goldA + 1500; })) << server_.output();
    EXPECT_EQ(play::Gold(*b), goldB - 1500);

    // A restart: both find the swapped goods, and the two audit rows are there.
    a_.Leave();
    b_.Leave();
    Stop();
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='trade'"), 2);
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='trade' AND kim='Ayla' AND kime='Borg' AND para=1000"), 1);
    port = Start();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(a_.Enter(port) && b_.Enter(port)) << server_.output();
    a = a_.me;
    b = b_.me;
    ASSERT_TRUE(e2e::PumpUntil([&] { return swapped(*a, *b); })) << server_.output();
    EXPECT_EQ(play::Gold(*a), goldA + 1500);
    EXPECT_EQ(play::Gold(*b), goldB - 1500);
    EXPECT_EQ(a->level.Get(), 35);
    ASSERT_NO_FATAL_FAILURE(Meet());

    // A sets up a stall of three offers in its panel and opens it.
    SceneObject& canvas = play::MakeCanvas();
    // The HUD's log screen, as the zone scene ships it (this in-process client registers no HUD
    // components: the log is added to it here).
    ASSERT_NE(Scene::FindWithTag("LogScreen"), nullptr);
    SceneObject& logScreen = *Scene::FindWithTag("LogScreen");
    if (!logScreen.GetComponent<LogManager>()) logScreen.AddComponent<LogManager>();
    PazarGosterici& boards = PazarGosterici::Create(canvas.transform());
    PazarKurUI& setup = PazarKurUI::Create(canvas.transform());
    PazarKapatButton& close = PazarKapatButton::Create(canvas.transform());
    Utils::ClientLocalPlayerHook() = [&] { return a; };
    const int fire = play::BagIndex(*a, "scroll_element_fire"), scrolls = play::BagIndex(*a, "scroll_upgrade"),
              boots = play::BagIndex(*a, "boots_mage");
    ASSERT_TRUE(fire >= 0 && scrolls >= 0 && boots >= 0);
    setup.Open();
    play::Frames(2);
    for (auto [slot, price] : {std::pair{fire, "1000"}, std::pair{scrolls, "40"}, std::pair{boots, "2500"}}) {
        ASSERT_NO_FATAL_FAILURE(play::Tap(setup.cells[static_cast<size_t>(slot)]->sceneObject()));
        ASSERT_NO_FATAL_FAILURE(play::TypeInto(*setup.pazarFiyat, price));
        ASSERT_NO_FATAL_FAILURE(play::Tap(setup.pazarKoyButton->sceneObject()));
    }
    ASSERT_EQ(setup.pazardakiItemler.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(play::Tap(setup.pazariAc->sceneObject()));
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->state() == StateEnum::PAZAR; })) << server_.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return close.myButton->sceneObject().activeSelf(); }));

    // B, within 3 m, sees the board, opens the viewer from its tooltip and buys 2 of the 5 fire scrolls.
    Utils::ClientLocalPlayerHook() = [&] { return b; };
    Player* aOnB = b_.Sees("Ayla");
    ASSERT_NE(aOnB, nullptr);
    EXPECT_LE(Vector3::Distance(aOnB->transform().position(), b->transform().position()), PazarPanels::kBoardRange);
    PazarUI* board = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (board = boards.Board("Ayla")) && board->slots[2]->activeSelf(); }))
        << server_.output();
    EXPECT_EQ(board->GetComponent<Image>()->color().a, 1.0f);
    ASSERT_NO_FATAL_FAILURE(play::Tap(*board->slots[0]));
    ASSERT_TRUE(boards.tooltip->sceneObject().activeSelf());
    ASSERT_NO_FATAL_FAILURE(play::Tap(Child(boards.tooltip->sceneObject(), "PazariniAc")));
    PazarGosterUI& viewer = *boards.viewer;
    ASSERT_TRUE(viewer.sceneObject().activeSelf());
    EXPECT_EQ(board->GetComponent<Image>()->color().a, 0.5f) << "dimmed once visited";
    ASSERT_TRUE(e2e::PumpUntil([&] { return viewer.offers.size() == 3; }));

    const int64_t goldA2 = play::Gold(*a), goldB2 = play::Gold(*b);
    // The dialog takes orders 3 s after it was made; then 2 of the 5 scrolls at 1000.
    e2e::PumpUntil([] { return false; }, 3100ms);
    ASSERT_NO_FATAL_FAILURE(Buy(viewer, 0, 2));
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::BagCount(*b, "scroll_element_fire") == 2 && play::Gold(*a) == goldA2 + 1920; }))
        << server_.output();
    EXPECT_EQ(play::Gold(*b), goldB2 - 2000);
    ASSERT_TRUE(e2e::PumpUntil([&] { return LogText(logScreen).find("1920") != std::string::npos; }))
        << "the seller's log line: " << LogText(logScreen);
    EXPECT_NE(LogText(logScreen).find("Borg"), std::string::npos) << LogText(logScreen);
    EXPECT_EQ(aOnB->GetComponent<PazarSYNC>()->pazarItems[0].amount, 3);

    // The rest of every offer, 3 s apart (the seller's purchase lock); the last closes the stall.
    for (auto [offer, pieces] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{2, 1}}) {
        e2e::PumpUntil([] { return false; }, 3100ms);
        ASSERT_NO_FATAL_FAILURE(Buy(viewer, static_cast<size_t>(offer), pieces));
        // Sold out, or the stall closed and its lists went.
        auto& lists = aOnB->GetComponent<PazarSYNC>()->pazarItems;
        ASSERT_TRUE(e2e::PumpUntil([&] { return lists.size() <= static_cast<size_t>(offer) || lists[offer].amount == 0; }))
            << "offer " << offer << "\n" << server_.output();
    }
    ASSERT_TRUE(e2e::PumpUntil([&] { return a->state() == StateEnum::IDLE && aOnB->state() == StateEnum::IDLE; }))
        << server_.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return boards.Board("Ayla") == nullptr; }));
    EXPECT_EQ(play::BagCount(*b, "scroll_element_fire"), 5);
    EXPECT_EQ(play::BagCount(*b, "scroll_upgrade"), 2);
    EXPECT_EQ(play::BagCount(*b, "boots_mage"), 1);
    const int64_t paid = 5 * 1000 + 2 * 40 + 2500;
    EXPECT_EQ(play::Gold(*b), goldB2 - paid);
    // Tax per purchase: 80, 120, 3 and 100, each booked a tenth to the nation's treasury.
    EXPECT_EQ(play::Gold(*a), goldA2 + paid - (80 + 120 + 3 + 100));
    auto booked = [&] { return Scalar("SELECT king1NationCase FROM KING_SETTINGS"); };
    EXPECT_TRUE(e2e::PumpUntil([&] { return booked() == 8 + 12 + 0 + 10; }, 15s)) << booked();
    a_.Leave();
    b_.Leave();
    Stop();
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='PAZAR' AND kim='Ayla' AND kime='Borg'"), 4);
}

// The bag slots of tradable goods, in bag order.
std::vector<int> Tradables(const Player& p) {
    std::vector<int> out;
    const auto& bag = p.onlyOwnerSync->inventory;
    for (size_t i = 0; i < bag.size(); ++i)
        if (bag[i].amount > 0 && bag[i].item.cantTradable == 0 && bag[i].item.tradable()) out.push_back(static_cast<int>(i));
    return out;
}

TEST_P(TradeRoad, ASigkillInABurstOfTradesAndPurchasesLeavesEachItemOnOneSide) {
    uint16_t port = Start();
    ASSERT_NE(port, 0);
    ASSERT_NO_FATAL_FAILURE(EnterRaised(port,
                                        {"Ayla sword_warrior 1", "Ayla staff_mage 2", "Ayla boots_mage 0",
                                         "Ayla helmet_mage 1", "Ayla gloves_mage 0", "Borg helmet_warrior 1",
                                         "Borg armor_mage 0", "Borg gloves_warrior 2", "Borg pants_mage 1"},
                                        50000, 50000));
    ASSERT_NO_FATAL_FAILURE(Meet());
    Player* a = a_.me;
    Player* b = b_.me;
    // Every item by its identifier, and where it starts.
    std::map<std::string, std::string> owner;
    for (Seat* s : {&a_, &b_})
        for (int i : Tradables(*s->me)) owner[s->me->onlyOwnerSync->inventory[static_cast<size_t>(i)].item.IdentifyID] = s->name;
    ASSERT_EQ(owner.size(), 9u);
    const int64_t goldSum = play::Gold(*a) + play::Gold(*b);

    // The burst: trade, stall purchase, trade, stall purchase, and a last trade whose accept is
    // on its way when the map server is killed.
    auto purchase = [&] {
        std::vector<int> goods = Tradables(*a);
        ASSERT_FALSE(goods.empty());
        Pazar::acPazari(*a, {{goods.front(), 700}});
        Player* aOnB = b_.Sees("Ayla");
        ASSERT_TRUE(e2e::PumpUntil([&] { return aOnB->state() == StateEnum::PAZAR && PazarSYNC::Of(*aOnB)->Offers() == 1; }))
            << server_.output();
        const int64_t before = play::Gold(*b);
        e2e::PumpUntil([] { return false; }, 3100ms);  // the seller's lock after opening
        Pazar::SendItemSatinAl(*b, "Ayla", 0, 700.0f, 1);
        ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*b) == before - 700; })) << server_.output();
        ASSERT_TRUE(e2e::PumpUntil([&] { return a->state() == StateEnum::IDLE; })) << "a sold-out stall closes";
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Trade({Tradables(*a).front()}, 300, {Tradables(*b).front()}, 120)) << "step " << step_ << server_.output();
        ASSERT_NO_FATAL_FAILURE(purchase());
    }
    ASSERT_TRUE(Trade({Tradables(*a).front(), Tradables(*a).back()}, 999, {Tradables(*b).back()}, 1, false))
        << "step " << step_ << server_.output();
    e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(std::random_device()() % 40));
    server_.Signal(SIGKILL);
    ASSERT_EQ(server_.Wait(10s), 128 + SIGKILL);
    a_.Leave();
    b_.Leave();

    port = Start();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(a_.Enter(port) && b_.Enter(port)) << server_.output();
    play::Frames(20);
    std::map<std::string, int> seen;
    for (Seat* s : {&a_, &b_})
        for (const auto& [id, n] : BagIds(*s->me))
            if (owner.count(id)) {
                seen[id] += n;
            }
    for (const auto& [id, first] : owner) EXPECT_EQ(seen[id], 1) << id << " (first on " << first << ")";
    EXPECT_EQ(play::Gold(*a_.me) + play::Gold(*b_.me), goldSum);
    a_.Leave();
    b_.Leave();
    Stop();
    // The two whole trades and purchases are stored; the last trade wholly or not at all.
    const int64_t trades = Scalar("SELECT count(*) FROM logs WHERE yol='trade'");
    EXPECT_TRUE(trades == 4 || trades == 6) << trades;
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='PAZAR'"), 2);
}

E2E_ROAD_ON_BOTH_DRIVERS(TradeRoad);

}  // namespace
