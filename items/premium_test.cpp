// Paid items on both drivers: the premium box stored with the account in one transaction, the
// globe chest kept when the globe cannot fit, coupons, the in-game mall paid from the stored
// coins, rental packs; the web purchase granting once, on an exact reply, also after the player
// left.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "items/bank_test_fixture.h"
#include "items/inventory.h"
#include "items/item_mall.h"
#include "items/premium.h"
#include "platform/engine/dates.h"
#include "platform/http/test_server.h"
#include "server/web_api/web_api.h"

namespace {

using namespace banktest;

class PaidItemTest : public BankTest {
protected:
    void SetUp() override {
        BankTest::SetUp();
        if (IsSkipped()) return;
        Dates::SetNowForTests(Dates::ParseLocal("01.03.2030 12:00"));
        EntityHooks::Current().InsertLog = &Database::InsertLog;
    }
    void TearDown() override {
        Dates::SetNowForTests(std::nullopt);
        BankTest::TearDown();
    }
    Player& Buyer(int64_t gold = 0) {
        Player& p = Customer(gold);
        Database::ExecuteNonQuery("INSERT INTO accounts (name) VALUES (@a)", {{"@a", p.account}});
        return p;
    }
    static std::string StoredPremium(const Player& p) {
        return Database::ExecuteScalar("SELECT premiumExpire FROM accounts WHERE name=@a", {{"@a", p.account}})->AsText();
    }
    static int32_t Count(Player& p, const std::string& name) { return Inventory::InventoryCount(p, name); }
};

TEST_P(PaidItemTest, PremiumBoxSetsTheAccountWithTheBoxTakenInOneTransaction) {
    Player& p = Buyer();
    Bag(p).Set(4, Piece("kc_GoldPremium", 1, "BOXGOLD"));
    ItemSlot dated = Piece("kc_silverPremium", 1, "BOXSILV");
    dated.item.lastTime = "11.03.2030 13:00";
    Bag(p).Set(5, dated);
    Bag(p).Set(6, Piece("kc_pathosGlove", 1, "BOXPATH"));

    for (int32_t refused : {2, 3, 7, -1}) Premium::CmdCrackPremiumItem(p, refused);
    EXPECT_EQ(Count(p, "kc_pathosGlove"), 1);
    EXPECT_EQ(StoredPremium(p), "0");

    Premium::CmdCrackPremiumItem(p, 0);
    EXPECT_EQ(p.PremiumType, 1);
    EXPECT_EQ(p.PremiumExpire, 31);
    EXPECT_EQ(StoredPremium(p), "1/01.04.2030");
    EXPECT_EQ(Bag(p)[4].amount, 0);
    EXPECT_EQ(Stored(p).inventory[4].amount, 0);  // taken in the same transaction
    Premium::CmdCrackPremiumItem(p, 1);             // a premium is active
    EXPECT_EQ(Bag(p)[5].amount, 1);

    // A dated box grants its whole days left; a missing account row stores nothing.
    p.PremiumType = 0;
    Premium::CmdCrackPremiumItem(p, 1);
    EXPECT_EQ(p.PremiumType, 2);
    EXPECT_EQ(p.PremiumExpire, 10);
    EXPECT_EQ(StoredPremium(p), "2/11.03.2030");
    p.PremiumType = 0;
    Bag(p).Set(5, Piece("kc_GoldPremium", 1, "BOXGOL2"));
    Database::ExecuteNonQuery("DELETE FROM accounts");
    Premium::CmdCrackPremiumItem(p, 0);
    EXPECT_EQ(p.PremiumType, 0);
    EXPECT_EQ(Bag(p)[5].amount, 1);
}

TEST_P(PaidItemTest, ChestCouponAndRentalPack) {
    Player& p = Buyer();
    for (int32_t i = 0; i < 28; ++i) Bag(p).Set(i, Piece("sword_warrior", 1, "FULLBAG"));
    // The globe does not fit beside two chests: both stay.
    Bag(p).Set(0, Piece("kc_HalvexGlobeCracable", 2, "q"));
    Premium::CmdCrackHalvexGlobeChest(p);
    EXPECT_EQ(Bag(p)[0].amount, 2);
    Bag(p).Set(0, Piece("kc_HalvexGlobeCracable", 1, "q"));
    Premium::CmdCrackHalvexGlobeChest(p);  // the last chest frees its own slot
    EXPECT_EQ(Bag(p)[0].item.name(), "kc_HalvexGlobe");
    EXPECT_EQ(Bag(p)[0].item.lastTime, "01.04.2030 12:00");

    // A coupon with a full bag stays and logs nothing; with room it becomes its jewel.
    Bag(p).Set(1, Piece("crackable_old_taki_ring", 1, "COUPON1"));
    Premium::CmdCrackOldJeweleryCoupon(p);
    EXPECT_EQ(Bag(p)[1].item.name(), "crackable_old_taki_ring");
    EXPECT_EQ(Rows("CRACK"), 0);
    Bag(p).Set(2, ItemSlot());
    Premium::CmdCrackOldJeweleryCoupon(p);
    EXPECT_EQ(Count(p, "crackable_old_taki_ring"), 0);
    EXPECT_EQ(Count(p, "old_taki_ring"), 1);
    EXPECT_EQ(Bag(p)[1].item.IdentifyID.size(), 7u);
    EXPECT_EQ(Rows("CRACK"), 1);

    // The rental pack: 99,999,999 gold buys nothing; a full bag answers with the popup.
    Gold(p) = Premium::kRentalPackPrice - 1;
    Premium::CmdBuyPvPRentalPack(p, 1);
    Gold(p) = Premium::kRentalPackPrice;
    Bag(p).Set(1, Piece("sword_warrior", 1, "FULLBAG"));
    Bag(p).Set(2, Piece("sword_warrior", 1, "FULLBAG"));
    Premium::CmdBuyPvPRentalPack(p, 1);
    EXPECT_EQ(CallTrace::Count("Kaya", "TargetShowPopupMessage(dont_have_space_in_bag)"), 1);
    Bag(p).Set(2, ItemSlot());
    Premium::CmdBuyPvPRentalPack(p, 5);
    EXPECT_EQ(Gold(p).Get(), Premium::kRentalPackPrice);
    Premium::CmdBuyPvPRentalPack(p, 3);
    EXPECT_EQ(Gold(p).Get(), 0);
    EXPECT_EQ(Bag(p)[2].item.name(), "mage_pk_pack");
}

TEST_P(PaidItemTest, MallPaysFromTheStoredCoinsAndCouponsAreThrottled) {
    Player& p = Buyer();
    PlayerMallState& mall = PlayerMallState::Of(p);
    mall.itemMallCategories = {{"scrolls", {"kc_exp_scroll", "potion_health"}}};  // potion_health has no price
    Database::ExecuteNonQuery("INSERT INTO ITEM_MALL_COINS (characterID, coins) VALUES (@id, 250)", {{"@id", p.CharacterID}});
    ItemMall::LoadCoins(p);
    EXPECT_EQ(p.coins, 250);
    for (auto [c, i] : {std::pair{0, 2}, std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, -1}, std::pair{0, 1}})
        Premium::CmdUnlockItem(p, c, i);
    EXPECT_EQ(p.coins, 250);
    Premium::CmdUnlockItem(p, 0, 0);
    EXPECT_EQ(p.coins, 50);
    EXPECT_EQ(Count(p, "kc_exp_scroll"), 1);
    EXPECT_EQ(Database::ExecuteScalar("SELECT coins FROM ITEM_MALL_COINS WHERE characterID=@id", {{"@id", p.CharacterID}})->AsInt64(), 50);
    // A balance spent elsewhere: the stored coins refuse and are shown.
    p.coins = 400;
    Database::ExecuteNonQuery("UPDATE ITEM_MALL_COINS SET coins=10 WHERE characterID=@id", {{"@id", p.CharacterID}});
    Premium::CmdUnlockItem(p, 0, 0);
    EXPECT_EQ(Count(p, "kc_exp_scroll"), 1);
    EXPECT_EQ(p.coins, 10);

    Premium::CmdEnterCoupon(p, "FIRST");
    const float next = p.nextRiskyActionTime.Get();
    EXPECT_GT(next, 0);
    Premium::CmdEnterCoupon(p, "SECOND");
    EXPECT_EQ(p.nextRiskyActionTime.Get(), next);
}

// The operator's credit is the mall's source of coins: stored with its log row, seen by a player
// online here at once and by one who was loaded before it at the next purchase.
TEST_P(PaidItemTest, OperatorCreditsMallCoins) {
    Player& p = Buyer();
    PlayerMallState::Of(p).itemMallCategories = {{"scrolls", {"kc_exp_scroll"}}};
    EXPECT_FALSE(ItemMall::CreditCoins("Nobody", 100, "Admin"));
    EXPECT_FALSE(ItemMall::CreditCoins("Kaya", 0, "Admin"));
    EXPECT_FALSE(ItemMall::CreditCoins("Kaya", ItemMall::kMaxCredit + 1, "Admin"));
    EXPECT_EQ(Rows("GIVE MALL COINS"), 0);
    ASSERT_TRUE(ItemMall::CreditCoins("Kaya", 150, "Admin"));
    ASSERT_TRUE(ItemMall::CreditCoins("Kaya", 100, "Admin"));
    EXPECT_EQ(Database::ExecuteScalar("SELECT coins FROM ITEM_MALL_COINS WHERE characterID=@id", {{"@id", p.CharacterID}})->AsInt64(), 250);
    EXPECT_EQ(Rows("GIVE MALL COINS"), 2);
    // A balance at the top of int64 takes no more.
    Database::ExecuteNonQuery("UPDATE ITEM_MALL_COINS SET coins=@c WHERE characterID=@id",
                              {{"@c", std::numeric_limits<int64_t>::max() - 10}, {"@id", p.CharacterID}});
    EXPECT_FALSE(ItemMall::CreditCoins("Kaya", 11, "Admin"));
    EXPECT_EQ(Rows("GIVE MALL COINS"), 2);
    Database::ExecuteNonQuery("UPDATE ITEM_MALL_COINS SET coins=250 WHERE characterID=@id", {{"@id", p.CharacterID}});
    // Credited after the load (another server): the purchase reads the stored balance.
    p.coins = 0;
    Premium::CmdUnlockItem(p, 0, 0);
    EXPECT_EQ(Count(p, "kc_exp_scroll"), 1);
    EXPECT_EQ(p.coins, 50);
}

// Polls the web requests as the frame loop does until `done`.
bool PollUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
        WebRequests::Instance().Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

// Polls the web requests for a while, for what must not happen.
void PollFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        WebRequests::Instance().Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

TEST_P(PaidItemTest, WebPurchaseGrantsOnceOnAnExactReply) {
    testhttp::TestHttpServer web;
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    ServerWebApi::Current() = ServerWebApi::Settings{web.Host(), "mall-key", web.CaFile()};
    Player& p = Buyer();
    Bag(p).Set(0, Piece("sword_warrior", 1, "SWORDS1"));

    web.Reply("POST", ItemMall::kDefaultBuyPath, 200, "\xEF\xBB\xBF{ok}|5|0");
    ItemMall::CmdBuyPusItem(p, "potion_health");
    ItemMall::CmdBuyPusItem(p, "potion_health");  // one purchase waits at a time
    ASSERT_TRUE(PollUntil([&] { return Count(p, "potion_health") == 5; }));
    ASSERT_EQ(web.RequestCount(), 1u);
    const auto req = web.Requests()[0];
    EXPECT_EQ(req.Field("username"), p.account);
    EXPECT_EQ(req.Field("item"), "potion_health");
    EXPECT_EQ(req.Header("Authorization"), "Bearer mall-key");
    const std::string purchase = req.Field("purchase");
    EXPECT_EQ(Stored(p).inventory[1].amount, 5);  // stored with the grant
    ItemMall::OnReply(purchase, true, "{ok}|5|0");  // the same reply again
    EXPECT_EQ(Count(p, "potion_health"), 5);

    // Days: the piece expires days + 1 later.
    web.Reply("POST", ItemMall::kDefaultBuyPath, 200, "{ok}|1|7");
    ItemMall::CmdBuyPusItem(p, "kc_sword_premium");
    ASSERT_TRUE(PollUntil([&] { return Count(p, "kc_sword_premium") == 1; }));
    EXPECT_EQ(Bag(p)[Inventory::InventorySearch(p, "kc_sword_premium")].item.lastTime, "09.03.2030 12:00");

    // Replies that grant nothing; an unknown item is not even sent.
    for (const char* reply : {"ok {ok}|1|0", "{ok}|0|0", "{ok}|10000|0", "{ok}|1|-1", "{ok}|1", "{ok}|1x|0", "{OK}|1|0"}) {
        web.Reply("POST", ItemMall::kDefaultBuyPath, 200, reply);
        const size_t before = web.RequestCount();
        ItemMall::CmdBuyPusItem(p, "potion_mana");
        ASSERT_TRUE(PollUntil([&] { return PlayerMallState::Of(p).waitingPurchases == 0 && web.RequestCount() > before; }));
        EXPECT_EQ(Count(p, "potion_mana"), 0) << reply;
    }
    ItemMall::CmdBuyPusItem(p, "no_such_item");
    EXPECT_EQ(PlayerMallState::Of(p).waitingPurchases, 0);
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM ITEM_MALL_PURCHASES WHERE state=3")->AsInt64(), 7);
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
}

// Without a definite answer (an error status, a time-out) the web side may have charged: the
// purchase stays pending and is asked again with its own id until one comes, for the character
// it was bought for whatever its name is by then.
TEST_P(PaidItemTest, APurchaseWithoutAnAnswerIsAskedAgainUntilOneComes) {
    testhttp::TestHttpServer web;
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
    ServerWebApi::Current() = ServerWebApi::Settings{web.Host(), "mall-key", web.CaFile()};
    ServerWebApi::Current().timeoutSeconds = 1;
    Player& p = Buyer();
    auto state = [](const std::string& purchase) {
        return Database::ExecuteScalar("SELECT state FROM ITEM_MALL_PURCHASES WHERE purchase=@p", {{"@p", purchase}})->AsInt64();
    };
    auto later = [t = *Dates::ParseLocal("01.03.2030 12:00")]() mutable {
        t += std::chrono::seconds(ItemMall::kAskAgainAfterSeconds + 1);
        Dates::SetNowForTests(t);
    };
    web.Reply("POST", ItemMall::kDefaultBuyPath, 503, "busy");
    ItemMall::CmdBuyPusItem(p, "potion_health");
    ASSERT_TRUE(PollUntil([&] { return web.RequestCount() == 1 && PlayerMallState::Of(p).waitingPurchases == 0; }));
    const std::string purchase = web.Requests()[0].Field("purchase");
    EXPECT_EQ(state(purchase), 0);
    ItemMall::AskPendingAgain();  // asked a moment ago
    PollFor(std::chrono::milliseconds(300));
    EXPECT_EQ(web.RequestCount(), 1u);

    // The next ask times out; the server asks again from its own clock (also at start).
    web.Hold(ItemMall::kDefaultBuyPath);
    later();
    ItemMall::AskPendingAgain();
    ItemMall::AskPendingAgain();  // waiting for that answer: not asked twice
    ASSERT_TRUE(PollUntil([&] { return web.RequestCount() == 2; }));
    PollFor(std::chrono::milliseconds(1500));  // the time-out
    EXPECT_EQ(state(purchase), 0);
    web.ReleaseHeld();

    // Renamed since: the grant still goes to the character.
    Database::ExecuteNonQuery("UPDATE ITEM_MALL_PURCHASES SET charName='OldName' WHERE purchase=@p", {{"@p", purchase}});
    web.Reply("POST", ItemMall::kDefaultBuyPath, 200, "{ok}|2|0");
    later();
    ItemMall::AskPendingAgain();
    ASSERT_TRUE(PollUntil([&] { return Count(p, "potion_health") == 2; }));
    for (const auto& r : web.Requests()) EXPECT_EQ(r.Field("purchase"), purchase);
    EXPECT_EQ(state(purchase), 2);
    const size_t asked = web.RequestCount();
    later();
    ItemMall::AskPendingAgain();
    PollFor(std::chrono::milliseconds(300));
    EXPECT_EQ(web.RequestCount(), asked) << "answered: never asked again";
    WebRequests::ResetForTests();
    ServerWebApi::ResetForTests();
}

// A grant for a player whose bag is full (or who left) waits for the next load.
TEST_P(PaidItemTest, AGrantThatDoesNotFitWaitsForTheNextLoad) {
    Player& p = Buyer();
    for (int32_t i = 0; i < 28; ++i) Bag(p).Set(i, Piece("sword_warrior", 1, "FULLBAG"));
    Database::ExecuteNonQuery(
        "INSERT INTO ITEM_MALL_PURCHASES (purchase, account, charName, characterID, item) "
        "VALUES ('P1', @a, 'Kaya', @id, 'potion_mana')",
        {{"@a", p.account}, {"@id", p.CharacterID}});
    ItemMall::OnReply("P1", true, "{ok}|3|0");
    EXPECT_EQ(Count(p, "potion_mana"), 0);
    ItemMall::OnReply("P1", true, "{ok}|3|0");
    Bag(p).Set(7, ItemSlot());
    ItemMall::ApplyPendingGrants(p);
    ItemMall::ApplyPendingGrants(p);
    EXPECT_EQ(Count(p, "potion_mana"), 3);
    EXPECT_EQ(Database::ExecuteScalar("SELECT state FROM ITEM_MALL_PURCHASES WHERE purchase='P1'")->AsInt64(), 2);
}

// A table made before purchases were asked again and bound to their character: the next start
// adds the columns, and grants that waited by the character's name reach that character.
TEST_P(PaidItemTest, AnOlderPurchaseTableIsUpgradedWithItsWaitingGrantsKept) {
    Player& p = Buyer();
    Database::ExecuteNonQuery("DROP TABLE ITEM_MALL_PURCHASES");
    Database::ExecuteNonQuery(
        "CREATE TABLE ITEM_MALL_PURCHASES (purchase VARCHAR(40) PRIMARY KEY, account VARCHAR(50) NOT NULL, "
        "charName VARCHAR(50) NOT NULL, item VARCHAR(100) NOT NULL, amount INT NOT NULL DEFAULT 0, "
        "days INT NOT NULL DEFAULT 0, state INT NOT NULL DEFAULT 0, sentAt BIGINT NOT NULL DEFAULT 0)");
    struct Row {
        const char* purchase;
        const char* character;
        const char* item;
        int amount, state;
    };
    for (const Row& r : {Row{"GRANTED", "Kaya", "potion_mana", 3, 1}, Row{"PENDING", "Kaya", "potion_health", 0, 0},
                         Row{"DONE", "Kaya", "potion_health", 1, 2}, Row{"STRAY", "Nobody", "potion_mana", 1, 1}})
        Database::ExecuteNonQuery(
            "INSERT INTO ITEM_MALL_PURCHASES (purchase, account, charName, item, amount, state, sentAt) "
            "VALUES (@p, @a, @c, @i, @n, @s, 1)",
            {{"@p", std::string(r.purchase)}, {"@a", p.account}, {"@c", std::string(r.character)},
             {"@i", std::string(r.item)}, {"@n", r.amount}, {"@s", r.state}});
    Database::CreateSchema(Database::Connection());
    Database::CreateSchema(Database::Connection());  // the next start finds it done
    auto bound = [](const char* purchase) {
        return Database::ExecuteScalar("SELECT characterID FROM ITEM_MALL_PURCHASES WHERE purchase=@p",
                                       {{"@p", std::string(purchase)}})->AsInt64();
    };
    EXPECT_EQ(bound("GRANTED"), p.CharacterID);
    EXPECT_EQ(bound("PENDING"), p.CharacterID);
    EXPECT_EQ(bound("DONE"), 0) << "a finished purchase is left as it was";
    EXPECT_EQ(bound("STRAY"), 0);
    ItemMall::ApplyPendingGrants(p);
    EXPECT_EQ(Count(p, "potion_mana"), 3);
    EXPECT_EQ(Count(p, "potion_health"), 0);
    EXPECT_EQ(Database::ExecuteScalar("SELECT state FROM ITEM_MALL_PURCHASES WHERE purchase='GRANTED'")->AsInt64(), 2);
    // The pending one is asked again at start, as a purchase made now would be.
    EXPECT_EQ(Database::ExecuteScalar("SELECT count(*) FROM ITEM_MALL_PURCHASES WHERE askedAt=0 AND state=0")->AsInt64(), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PaidItemTest, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         DriverName);

}  // namespace
