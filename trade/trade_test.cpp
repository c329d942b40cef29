// Trade and market stall on the server: handshake, offers, the exchange and the purchase, each
// written with both characters in one transaction of a real database.
#include "foundation/utils.h"
#include "platform/engine/log.h"
#include "trade/player_trade.h"
#include "trade/trade_test_fixture.h"

namespace {

class TradeTest : public TradeScene {
public:
    void SetUp() override {
        TradeScene::SetUp();
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            lines_.push_back(p.entityName() + " " + t);
        };
    }
    static void Frame(double dt = 0.1) { FrameLoop::Step(dt); }

    // A and B name each other and both enter TRADING with the other as target.
    void StartTrade(Player& a, Player& b) {
        a.SetTarget(&b);
        Trade::CmdTradeRequestSend(a);
        Trade::CmdTradeRequestAccept(b);
        Frame();
        ASSERT_EQ(a.state(), StateEnum::TRADING);
        ASSERT_EQ(b.state(), StateEnum::TRADING);
        ASSERT_EQ(a.target(), &b);
    }
    static void LockAndAccept(Player& a, Player& b) {
        Trade::CmdTradeOfferLock(a);
        Trade::CmdTradeOfferLock(b);
        Trade::CmdTradeOfferAccept(a);
        Trade::CmdTradeOfferAccept(b);
    }

    // The stored row: its bag (first 28 slots) and gold.
    static std::pair<std::vector<ItemSlot>, int64_t> Stored(const std::string& name) {
        sql::Rows r = Database::ExecuteReader("SELECT inventory, gold FROM characters_new WHERE name=@n", {{"@n", name}});
        std::vector<ItemSlot> bag;
        ItemString::LoadInventory(bag, 28, r.at(0)[0].AsText());
        return {bag, r.at(0)[1].AsInt64()};
    }

    void OpenStall(Player& seller, std::vector<int32_t> slots, std::vector<int64_t> prices) {
        Pazar::CmdPazarAc(seller, slots, prices);
        Frame();
        ASSERT_EQ(seller.state(), StateEnum::PAZAR);
        FrameLoop::StepFrames(31, 0.1);  // the 3 s lock armed by the opening runs out
        ASSERT_EQ(PlayerStates::Of(seller).pazarLastCounter, 0.0f);
    }

    std::vector<std::string> lines_;
};

TEST_F(TradeTest, ExchangeSwapsOffersAndGoldAndStoresBothWithTwoRows) {
    Player& a = Trader("Ayla", 35, 1000);
    Player& b = Trader("Borg", 35, 500);
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    Bag(a).Set(1, Piece("potion_health", 7, "q"));
    Bag(b).Set(0, Piece("staff_mage", 1, "BBBBBBB"));
    Bag(b).Set(5, Piece("potion_mana", 3, "q"));
    Bag(b).Set(2, Piece("armor_mage", 1, "CCCCCCC"));  // kept
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 1, 0);
    Trade::CmdTradeOfferItem(a, 0, 3);
    Trade::CmdTradeOfferItem(b, 5, 0);
    Trade::CmdTradeOfferItem(b, 0, 1);
    Trade::CmdTradeOfferGold(a, 300);
    Trade::CmdTradeOfferGold(b, 20);

    // After A locks, nothing can be added any more on either side.
    Trade::CmdTradeOfferLock(a);
    Trade::CmdTradeOfferGold(b, 400);
    Trade::CmdTradeOfferItem(b, 2, 2);
    EXPECT_EQ(b.tradeOfferGold.Get(), 20);
    EXPECT_EQ(PlayerTrade::Of(b).tradeOfferItems[2], -1);
    // Accepting while the partner is still Free does nothing.
    Trade::CmdTradeOfferAccept(a);
    EXPECT_EQ(a.tradeStatus.Get(), TradeStatus::Locked);
    LockAndAccept(a, b);

    // Received goods fill free slots in ascending order, in the giver's offer order; the
    // giver's own emptied slots count as free.
    EXPECT_EQ(Bag(a)[0], Piece("potion_mana", 3, "q"));
    EXPECT_EQ(Bag(a)[1], Piece("staff_mage", 1, "BBBBBBB"));
    EXPECT_EQ(Bag(b)[0], Piece("potion_health", 7, "q"));
    EXPECT_EQ(Bag(b)[1], Piece("sword_warrior", 1, "AAAAAAA"));
    EXPECT_EQ(Bag(b)[2], Piece("armor_mage", 1, "CCCCCCC"));
    EXPECT_EQ(Bag(b)[5].amount, 0);
    EXPECT_EQ(Gold(a).Get(), 1000 - 300 + 20);
    EXPECT_EQ(Gold(b).Get(), 500 - 20 + 300);
    auto [bagA, goldA] = Stored("Ayla");
    auto [bagB, goldB] = Stored("Borg");
    EXPECT_EQ(goldA, Gold(a).Get());
    EXPECT_EQ(goldB, Gold(b).Get());
    EXPECT_EQ(bagA[1], Bag(a)[1]);
    EXPECT_EQ(bagB[1], Bag(b)[1]);
    ASSERT_EQ(Rows("trade"), 2);
    sql::Rows r = Database::ExecuteReader("SELECT esyaId, esyaIsim, para FROM logs WHERE kim='Ayla'");
    EXPECT_EQ(r.at(0)[0].AsText(), "0,q,AAAAAAA");
    EXPECT_EQ(r.at(0)[1].AsText(), "0,potion_health(+0)-7pcs,sword_warrior(+0)-1pcs");
    EXPECT_EQ(r.at(0)[2].AsInt64(), 300);

    // Both request fields are cleared: both leave TRADING on their next step.
    Frame();
    EXPECT_EQ(a.state(), StateEnum::IDLE);
    EXPECT_EQ(b.state(), StateEnum::IDLE);
    EXPECT_EQ(PlayerTrade::Of(a).tradeOfferItems[0], -1);
    EXPECT_EQ(a.tradeStatus.Get(), TradeStatus::Free);
}

TEST_F(TradeTest, MutualRequestsStartATradeAndTradersRefuseAThirdSilently) {
    Player& a = Trader("Ayla");
    Player& b = Trader("Borg");
    Player& c = Trader("Cem");
    a.SetTarget(&b);
    b.SetTarget(&a);
    Trade::CmdTradeRequestSend(a);
    Trade::CmdTradeRequestSend(b);
    Frame();
    EXPECT_EQ(a.state(), StateEnum::TRADING);
    EXPECT_EQ(b.state(), StateEnum::TRADING);
    c.SetTarget(&a);
    Trade::CmdTradeRequestSend(c);
    EXPECT_EQ(a.tradeRequestFrom.Get(), "Borg");
    EXPECT_EQ(CallTrace::Count("Cem", "TargetShowPopupMessage"), 0);
    // A partner that is gone ends the trade of the one left behind.
    Trade::CmdTradeCancel(a);
    Frame();
    EXPECT_EQ(a.state(), StateEnum::IDLE);
    EXPECT_EQ(b.state(), StateEnum::IDLE);
}

// A partner or seller that leaves takes nothing with it and leaves nothing behind.
TEST_F(TradeTest, LeavingMidTradeOrMidOrderMovesNothing) {
    Player& a = Trader("Ayla");
    Player& b = Trader("Borg");
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 0, 0);
    Trade::CmdTradeOfferGold(a, 100);
    Trade::CmdTradeOfferLock(a);
    Trade::CmdTradeOfferLock(b);
    Trade::CmdTradeOfferAccept(b);
    Scene::DestroyImmediate(b.sceneObject());
    Frame();
    EXPECT_EQ(a.state(), StateEnum::IDLE);
    EXPECT_EQ(a.tradeOfferGold.Get(), 0);
    EXPECT_EQ(PlayerTrade::Of(a).tradeOfferItems[0], -1);
    EXPECT_EQ(Bag(a)[0].amount, 1);
    EXPECT_EQ(Gold(a).Get(), 1000);

    Player& s = Trader("Sela");
    Bag(s).Set(0, Piece("potion_health", 5, "q"));
    OpenStall(s, {0}, {10});
    Scene::DestroyImmediate(s.sceneObject());
    Pazar::CmdItemSatinAl(a, "Sela", 0, 10.0f, 1);
    EXPECT_EQ(Gold(a).Get(), 1000);
    EXPECT_EQ(Rows("trade") + Rows("PAZAR"), 0);
}

TEST_F(TradeTest, RequestsBelowLevel35AndSwitchedOffTrade) {
    Player& low = Trader("Low", 34);
    Player& b = Trader("Borg");
    low.SetTarget(&b);
    Trade::CmdTradeRequestSend(low);
    EXPECT_EQ(b.tradeRequestFrom.Get(), "");
    EXPECT_EQ(CallTrace::Count("Low", "TargetShowPopupMessage(must_above_35_for_trading)"), 1);
    // Refused for the partner's level: silent for the requester.
    b.SetTarget(&low);
    Trade::CmdTradeRequestSend(b);
    EXPECT_EQ(CallTrace::Count("Borg", "TargetShowPopupMessage"), 0);
    ItemServices::Settings().TradeActive = 0;
    Player& c = Trader("Cem");
    c.SetTarget(&b);
    Trade::CmdTradeRequestSend(c);
    EXPECT_EQ(b.tradeRequestFrom.Get(), "");
}

TEST_F(TradeTest, OfferRefusalsChangeNothing) {
    Player& a = Trader("Ayla");
    Player& b = Trader("Borg");
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    Bag(a).Set(1, Piece("potion_health", 2, "q"));
    Bag(a).Set(2, Piece("bag_inventory", 1, "DDDDDDD"));  // the definition is not tradable
    ItemSlot bound = Piece("staff_mage", 1, "EEEEEEE");
    bound.item.cantTradable = 1;
    Bag(a).Set(3, bound);
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 0, 0);
    struct Case {
        int32_t inventoryIndex, offerIndex;
        const char* why;
    };
    for (Case c : {Case{1, 6, "offer slot past the end"}, Case{1, -1, "negative offer slot"},
                   Case{28, 1, "bag index past the bag"}, Case{-5, 1, "negative bag index"},
                   Case{0, 1, "bag slot already offered"}, Case{1, 0, "offer slot taken"},
                   Case{2, 1, "definition not tradable"}, Case{3, 1, "bound instance"},
                   Case{4, 1, "empty slot"}, Case{1, INT32_MAX, "huge offer slot"}}) {
        Trade::CmdTradeOfferItem(a, c.inventoryIndex, c.offerIndex);
        std::array<int32_t, 6> expect{0, -1, -1, -1, -1, -1};
        EXPECT_EQ(PlayerTrade::Of(a).tradeOfferItems, expect) << c.why;
    }
    Trade::CmdTradeOfferGold(a, -1);
    Trade::CmdTradeOfferGold(a, 1001);
    EXPECT_EQ(a.tradeOfferGold.Get(), 0);
}

TEST_F(TradeTest, SlotsNeededAndAFailedWriteEndTheTradeWithNothingMoved) {
    Player& a = Trader("Ayla");
    Player& b = Trader("Borg");
    for (int i = 0; i < 28; ++i) Bag(b).Set(i, Piece("potion_mana", 1, "q"));
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    Bag(a).Set(1, Piece("staff_mage", 1, "BBBBBBB"));
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 0, 0);
    Trade::CmdTradeOfferItem(a, 1, 1);
    Trade::CmdTradeOfferItem(b, 7, 0);  // B frees one slot but needs two
    EXPECT_EQ(Trade::InventorySlotsNeededForTrade(b), 1);
    EXPECT_EQ(Trade::InventorySlotsNeededForTrade(a), 0);
    Bag(b).Set(9, ItemSlot());  // now B has one free slot besides the offered one
    ItemSlot before0 = Bag(a)[0];
    b.dontSaveMe = true;        // the write of B's row is refused: nothing may move
    LockAndAccept(a, b);
    EXPECT_EQ(Bag(a)[0], before0);
    EXPECT_EQ(Bag(b)[7], Piece("potion_mana", 1, "q"));
    EXPECT_EQ(Rows("trade"), 0);
    EXPECT_EQ(Stored("Ayla").second, 0) << "A's row untouched too";
    Frame();
    EXPECT_EQ(a.state(), StateEnum::IDLE);
    EXPECT_EQ(b.state(), StateEnum::IDLE);
}

TEST_F(TradeTest, GoldBeyondTheRangeRefusesTheExchange) {
    Player& a = Trader("Ayla", 35, INT64_MAX);
    Player& b = Trader("Borg", 35, 10);
    StartTrade(a, b);
    Trade::CmdTradeOfferGold(b, 10);
    LockAndAccept(a, b);
    EXPECT_EQ(Gold(a).Get(), INT64_MAX);
    EXPECT_EQ(Gold(b).Get(), 10);
    EXPECT_EQ(Rows("trade"), 0);
}

// What a buyer or trader saw must be what moves: an offered slot changed after the offer, a
// stall's backing slot swapped before it opened, a stall re-priced while an order is on its way.
TEST_F(TradeTest, WhatWasSeenIsWhatMoves) {
    struct Case {
        const char* name;
        std::function<void(TradeTest&, Player& seller, Player& buyer)> run;
    };
    const std::vector<Case> cases = {
        {"altered trade offer",
         [](TradeTest& t, Player& a, Player& b) {
             Bag(a).Set(0, Piece("potion_health", 2, "q"));
             t.StartTrade(a, b);
             Trade::CmdTradeOfferItem(a, 0, 0);
             Bag(a).Set(0, Piece("potion_health", 20, "q"));  // topped up by the server after the offer
             LockAndAccept(a, b);
             EXPECT_EQ(Bag(b)[0].amount, 0);
             EXPECT_EQ(Bag(a)[0].amount, 20);
             EXPECT_EQ(Rows("trade"), 0);
         }},
        {"swapped backing slot",
         [](TradeTest& t, Player& s, Player& b) {
             Bag(s).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
             t.OpenStall(s, {0}, {100});
             ItemSlot other = Piece("sword_warrior", 1, "ZZZZZZZ");
             other.item.bonus = 3;
             Bag(s).Set(0, other);  // same name, level and amount, another item
             Pazar::CmdItemSatinAl(b, "Sela", 0, 100.0f, 1);
             EXPECT_EQ(CallTrace::Count("Buyer", "TargetShowPopupMessage(already_sold)"), 1);
             EXPECT_EQ(Bag(s)[0], other);
             EXPECT_EQ(Bag(b)[0].amount, 0);
         }},
        {"re-priced stall",
         [](TradeTest& t, Player& s, Player& b) {
             Bag(s).Set(0, Piece("potion_health", 5, "q"));
             t.OpenStall(s, {0}, {10});
             Pazar::CmdPazarAc(s, {0}, {1000});  // the order below was placed on the price 10
             FrameLoop::StepFrames(31, 0.1);
             Pazar::CmdItemSatinAl(b, "Sela", 0, 10.0f, 1);
             EXPECT_EQ(Gold(b).Get(), 100000);
             EXPECT_EQ(Bag(s)[0].amount, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::ResetForTests();
        Player::onlinePlayers().clear();
        Player::onlinePlayersList().clear();
        Database::ExecuteNonQuery("DELETE FROM characters_new");
        CallTrace::Clear();
        Player& s = Trader("Sela");
        Player& b = Trader("Buyer", 35, 100000);
        c.run(*this, s, b);
        EXPECT_EQ(Rows("PAZAR"), 0);
    }
}

TEST_F(TradeTest, PurchasePaysTheSellerLessTheBuyersNationTaxAndClosesWhenSoldOut) {
    Player& s = Trader("Sela", 35, 0);
    Player& b = Trader("Buyer", 35, 1000);
    s.nation = 2;  // the rate is the buyer's nation's (4), the booking the seller's
    Bag(s).Set(3, Piece("potion_health", 5, "q"));
    Bag(s).Set(4, Piece("sword_warrior", 1, "AAAAAAA"));
    OpenStall(s, {3, 4}, {100, 20000001});
    PazarSYNC& stall = *PazarSYNC::Of(s);
    EXPECT_EQ(stall.pazarItemsFiyat[1], 20000000.0f) << "single precision";

    Pazar::CmdItemSatinAl(b, "Sela", 0, 300.0f, 3);
    EXPECT_EQ(Gold(b).Get(), 700);
    EXPECT_EQ(Gold(s).Get(), 288);
    EXPECT_EQ(ItemServices::Settings().OrkNationCase, 12 / 10);
    EXPECT_EQ(Bag(b)[0], Piece("potion_health", 3, "q"));
    EXPECT_EQ(Bag(s)[3].amount, 2);
    EXPECT_EQ(stall.pazarItems[0].amount, 2);
    EXPECT_EQ(Stored("Sela").second, 288);
    EXPECT_EQ(Stored("Buyer").first[0].amount, 3);
    ASSERT_EQ(Rows("PAZAR"), 1);
    sql::Rows r = Database::ExecuteReader("SELECT kim, kime, esyaIsim, para FROM logs WHERE yol='PAZAR'");
    EXPECT_EQ(r.at(0)[0].AsText(), "Sela");
    EXPECT_EQ(r.at(0)[2].AsText(), "potion_health(+0)-3pcs");
    EXPECT_EQ(r.at(0)[3].AsInt64(), 288);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], "Sela <color=#f79c09> item_sold 288 coins_buyer Buyer item_name_for_merchant potion_health</color>");

    // A second order within 3 s is refused, whoever places it.
    Pazar::CmdItemSatinAl(b, "Sela", 0, 200.0f, 2);
    EXPECT_EQ(CallTrace::Count("Buyer", "TargetShowPopupMessage(wait_3_seconds)"), 1);
    EXPECT_EQ(stall.pazarItems[0].amount, 2);
    FrameLoop::StepFrames(31, 0.1);
    // Sold out: the stall stays open while another offer is left.
    Pazar::CmdItemSatinAl(b, "Sela", 0, 200.0f, 2);
    EXPECT_EQ(stall.pazarItems[0].amount, 0);
    Frame();
    EXPECT_EQ(s.state(), StateEnum::PAZAR);
    FrameLoop::StepFrames(31, 0.1);
    Gold(b) = 30000000;
    Pazar::CmdItemSatinAl(b, "Sela", 1, 20000000.0f, 1);
    EXPECT_EQ(Gold(b).Get(), 10000000);
    EXPECT_EQ(Bag(s)[4].amount, 0);
    Frame();
    EXPECT_EQ(s.state(), StateEnum::IDLE) << "the last piece closes the stall at the next frame";
    EXPECT_EQ(stall.pazarItems.size(), 0u);
}

// The audit row is written last in the transaction: when it fails, both characters' rows,
// already written, are rolled back and nothing moves in memory.
TEST_F(TradeTest, APurchaseWhoseAuditRowFailsMovesNothing) {
    Player& s = Trader("Sela", 35, 0);
    Player& b = Trader("Buyer", 35, 1000);
    Bag(s).Set(0, Piece("potion_health", 5, "q"));
    OpenStall(s, {0}, {100});
    Database::ExecuteNonQuery("DROP TABLE logs");
    Pazar::CmdItemSatinAl(b, "Sela", 0, 100.0f, 1);
    EXPECT_EQ(Gold(b).Get(), 1000);
    EXPECT_EQ(Bag(s)[0].amount, 5);
    EXPECT_EQ(PazarSYNC::Of(s)->pazarItems[0].amount, 5);
    EXPECT_EQ(Stored("Buyer").second, 0);
    EXPECT_EQ(Stored("Sela").first[0].amount, 0) << "the seller's row was never saved with the sale";
    EXPECT_TRUE(lines_.empty());
}

TEST_F(TradeTest, ATradeTheDatabaseRefusesMovesNothingAndTellsBothTraders) {
    Player& a = Trader("Ayla", 35, 1000);
    Player& b = Trader("Borg", 35, 500);
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 0, 0);
    Trade::CmdTradeOfferGold(b, 50);
    Database::ExecuteNonQuery("DROP TABLE logs");
    LockAndAccept(a, b);
    EXPECT_EQ(Bag(a)[0], Piece("sword_warrior", 1, "AAAAAAA"));
    EXPECT_EQ(Gold(b).Get(), 500);
    for (const char* who : {"Ayla", "Borg"})
        EXPECT_EQ(CallTrace::Count(who, "TargetShowPopupMessage(try_again_later)"), 1) << who;
}

TEST_F(TradeTest, GarbageStallArgumentsAreRefusedBeforeUse) {
    Player& s = Trader("Sela");
    Player& b = Trader("Buyer", 35, 1000);
    Bag(s).Set(0, Piece("potion_health", 5, "q"));
    Pazar::CmdPazarAc(s, {0, 1}, {10});
    Pazar::CmdPazarAc(s, {28}, {10});
    Pazar::CmdPazarAc(s, {-1}, {10});
    EXPECT_FALSE(PlayerStates::Of(s).pazar);
    // Offers that cannot be sold are skipped; the stall opens anyway.
    Bag(s).Set(1, Piece("bag_inventory", 1, "DDDDDDD"));
    Bag(s).Set(2, Piece("potion_mana", 20, "q"));
    OpenStall(s, {0, 1, 0, 2, 0}, {10, 10, 0, -5, INT64_MAX});
    PazarSYNC& stall = *PazarSYNC::Of(s);
    ASSERT_EQ(stall.pazarItems.size(), 1u);
    struct Case {
        int32_t slot, amount;
        float fiyat;
    };
    for (Case c : {Case{0, 0, 0.0f}, Case{0, -3, 0.0f}, Case{1, 1, 10.0f}, Case{-1, 1, 10.0f}, Case{INT32_MAX, 1, 10.0f},
                   Case{0, 6, 60.0f}, Case{0, INT32_MAX, 3e38f}, Case{0, 1, 9.0f}}) {
        Pazar::CmdItemSatinAl(b, "Sela", c.slot, c.fiyat, c.amount);
        EXPECT_EQ(Gold(b).Get(), 1000) << c.slot << "/" << c.amount;
        EXPECT_EQ(stall.pazarItems[0].amount, 5);
    }
    EXPECT_EQ(PlayerStates::Of(s).pazarLastCounter, 0.0f) << "refused before the lock";
    Pazar::CmdItemSatinAl(b, "Nobody", 0, 10.0f, 1);
    Pazar::CmdItemSatinAl(s, "Sela", 0, 10.0f, 1);
    EXPECT_EQ(stall.pazarItems[0].amount, 5) << "a seller cannot buy from itself";
    EXPECT_EQ(Rows("PAZAR"), 0);
}

TEST_F(TradeTest, StallRulesForOpeningAndBuying) {
    Player& low = Trader("Low", 34);
    Pazar::CmdPazarAc(low, {}, {});
    EXPECT_EQ(CallTrace::Count("Low", "TargetShowPopupMessage(above_35_for_merchant)"), 1);
    Player& s = Trader("Sela");
    Bag(s).Set(0, Piece("potion_health", 5, "q"));
    OpenStall(s, {0}, {10});
    Pazar::CmdItemSatinAl(low, "Sela", 0, 10.0f, 1);
    EXPECT_EQ(CallTrace::Count("Low", "TargetShowPopupMessage(cannot_buy_under_35)"), 1);
    // Closing while the switch is off keeps the stall open.
    ItemServices::Settings().MerchantActive = 0;
    Pazar::CmdPazarKapat(s);
    Frame();
    EXPECT_EQ(s.state(), StateEnum::PAZAR);
    ItemServices::Settings().MerchantActive = 1;
    Pazar::CmdPazarKapat(s);
    Frame();
    EXPECT_EQ(s.state(), StateEnum::IDLE);
    EXPECT_EQ(PazarSYNC::Of(s)->pazarItems.size(), 0u);
}

}  // namespace

namespace {

// The client's drag-and-drop dispatcher reaches the offer hook by name; only a tradable slot is
// sent (here the command finds no connection, which the log tells).
TEST_F(TradeTest, DragIntoAnOfferSlotSendsOnlyTradableItems) {
    Player& a = Trader("Ayla");
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    Bag(a).Set(1, Piece("bag_inventory", 1, "BBBBBBB"));
    for (int32_t from : {1, 0}) {
        LogCapture log;
        const std::vector<int32_t> indices{from, 2};
        Utils::InvokeMany("Player", &a, "OnDragAndDrop_InventorySlot_TradingSlot", indices);
        bool sent = false;
        for (const auto& l : log.Lines()) sent |= l.text.find("CmdTradeOfferItem") != std::string::npos;
        EXPECT_EQ(sent, from == 0) << from;
    }
}

}  // namespace

namespace {

// The same goods moves on the shared database of several map servers.
class TradeOnPostgreSQL : public TradeTest {
public:
    sql::Dialect Driver() const override { return sql::Dialect::PostgreSQL; }
};

TEST_F(TradeOnPostgreSQL, ExchangeAndPurchaseEachInOneTransaction) {
    Player& a = Trader("Ayla", 35, 1000);
    Player& b = Trader("Borg", 35, 500);
    Bag(a).Set(0, Piece("sword_warrior", 1, "AAAAAAA"));
    Bag(b).Set(0, Piece("potion_health", 5, "q"));
    StartTrade(a, b);
    Trade::CmdTradeOfferItem(a, 0, 0);
    Trade::CmdTradeOfferGold(b, 50);
    LockAndAccept(a, b);
    EXPECT_EQ(Bag(b)[1], Piece("sword_warrior", 1, "AAAAAAA"));
    EXPECT_EQ(Stored("Ayla").second, 1050);
    EXPECT_EQ(Rows("trade"), 2);
    Frame();

    OpenStall(b, {0}, {100});
    Pazar::CmdItemSatinAl(a, "Borg", 0, 200.0f, 2);
    EXPECT_EQ(Stored("Ayla").second, 850);
    EXPECT_EQ(Stored("Borg").second, 450 + 192);
    EXPECT_EQ(Stored("Borg").first[0].amount, 3);
    EXPECT_EQ(Rows("PAZAR"), 1);
}

// Five stacks a side make audit texts far longer than a short column; PostgreSQL would refuse
// them and with them the whole trade.
TEST_F(TradeOnPostgreSQL, TenStacksLandWithTheirWholeAuditText) {
    Player& a = Trader("Ayla", 35, 1000);
    Player& b = Trader("Borg", 35, 500);
    for (int32_t i = 0; i < 5; ++i) {
        Bag(a).Set(i, Piece("potion_health", 20 + i, "q"));
        Bag(b).Set(i, Piece("potion_mana", 10 + i, "q"));
    }
    StartTrade(a, b);
    for (int32_t i = 0; i < 5; ++i) {
        Trade::CmdTradeOfferItem(a, i, i);
        Trade::CmdTradeOfferItem(b, i, i);
    }
    LockAndAccept(a, b);
    EXPECT_EQ(Bag(a)[4], Piece("potion_mana", 14, "q"));
    EXPECT_EQ(Bag(b)[4], Piece("potion_health", 24, "q"));
    EXPECT_EQ(Stored("Borg").first[4].amount, 24);
    ASSERT_EQ(Rows("trade"), 2);
    sql::Rows r = Database::ExecuteReader("SELECT esyaIsim FROM logs WHERE kim='Ayla'");
    EXPECT_EQ(r.at(0)[0].AsText(),
              "0,potion_health(+0)-20pcs,potion_health(+0)-21pcs,potion_health(+0)-22pcs,potion_health(+0)-23pcs,"
              "potion_health(+0)-24pcs");
}

}  // namespace
