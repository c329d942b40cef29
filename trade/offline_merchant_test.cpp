// Offline merchants, the stall search and the Dinar requests on the server, on both drivers.
#include "platform/engine/dates.h"
#include "trade/dinar_exchange.h"
#include "trade/offline_merchant.h"
#include "trade/shack_test_fixture.h"
#include "trade/stall_search.h"

namespace {

// Adds a controllable clock and shortcuts for merchants and notice lines to the auction-house
// fixture.
class MerchantTest : public ShackTest {
public:
    // Gives the real clock back first, so that a time pinned by one test does not leak into the
    // next.
    void TearDown() override {
        Dates::SetNowForTests(std::nullopt);
        ShackTest::TearDown();
    }
    OfflineSlaveMerchant* MerchantOf(const Player& p) const { return shack_->MerchantOf(p.account); }
    static std::vector<int32_t> Ids(const OfflineSlaveMerchant& m) {
        return std::vector<int32_t>(m.pazarItemsTradingShackID.begin(), m.pazarItemsTradingShackID.end());
    }
    // Counts exact matches of the whole line, player name included, as in "Busy
    // already_listing_10_items".
    int Lines(const std::string& text) const { return static_cast<int>(std::count(lines_.begin(), lines_.end(), text)); }
};

// Follows one merchant from placing to selling out, checking that bag, listing rows, merchant
// lists and gold agree after each step.
TEST_P(MerchantTest, PlacedOffersAreListingsAndPurchasesGoThroughTheAuctionHouse) {
    const Dates::Time start = Dates::Now();
    // With the clock pinned, the expiry can be compared for equality rather than within a
    // tolerance.
    Dates::SetNowForTests(start);
    Player& a = Seat("Ayla", 1000);
    a.PremiumType = 1;
    a.transform().SetPosition({10, 0, 10});
    Bag(a).Set(0, Piece("scroll_upgrade", 5));
    Bag(a).Set(4, Piece("potion_health", 3));
    // Slots 0 and 4 become offers 0 and 1, at 10 and 7 gold a piece.
    OfflineMerchant::CmdOpenSlaveMerchant(a, {0, 4}, {10, 7});
    OfflineSlaveMerchant* m = MerchantOf(a);
    ASSERT_NE(m, nullptr) << ::testing::PrintToString(lines_);
    EXPECT_EQ(Bag(a)[0].amount, 0);
    EXPECT_EQ(Bag(a)[4].amount, 0);
    EXPECT_EQ(Stored("Ayla").first[0].amount, 0) << "the emptied slots are saved with the listing rows";
    EXPECT_EQ(Database::TradingShackItemCount(a.account), 2);
    ASSERT_EQ(m->Offers(), 2u);
    EXPECT_EQ(m->PazarOwner.Get(), "Ayla");
    EXPECT_EQ(m->pazarItemsFiyat[1], 7.0f);
    EXPECT_EQ(m->lastTime, Dates::AddHours(start, 96)) << "premium: four days";
    EXPECT_EQ(m->transform().position(), a.transform().position());
    // The id held by the merchant is the id of the database row itself.
    ASSERT_EQ(static_cast<int64_t>(Ids(*m)[0]), RowsOf(a.account)[0].id);

    // The owner may not take its rows back while the merchant stands, nor buy from it.
    shack_->TakeBackItem(std::to_string(Ids(*m)[0]), a);
    EXPECT_EQ(Said("Ayla", "TargetItemListResponse(false,close_afk_merchant_before)"), 1);
    // Ayla has the gold for this order; it is the character id check that refuses it.
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(a, m->GetComponent<NetworkIdentity>(), 0, 10, 1);
    EXPECT_EQ(m->pazarItems[0].amount, 5);

    Player& b = Seat("Borg", 1000);
    const int32_t firstId = Ids(*m)[0];
    // Two pieces at 10 cost 20, which takes Borg from 1000 to 980 and leaves 3 of the 5 pieces.
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, m->GetComponent<NetworkIdentity>(), 0, 20, 2);
    EXPECT_EQ(m->pazarItems[0].amount, 3);
    EXPECT_NE(Ids(*m)[0], firstId) << "the rest lives in a new row";
    EXPECT_EQ(Utils::GetItemFromItemCode(TradingShack::ReadRow(Ids(*m)[0])->item).amount, 3);
    EXPECT_EQ(Gold(b).Get(), 980);
    EXPECT_EQ(b.InventoryCountWithName("scroll_upgrade"), 2);

    // Garbage orders change nothing.
    for (auto [slot, amount] : {std::pair{-1, 1}, std::pair{2, 1}, std::pair{0, 0}, std::pair{0, -5}, std::pair{0, 4}})
        OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, m->GetComponent<NetworkIdentity>(), slot, 1, amount);
    // Neither a missing identity nor the identity of an object without a merchant component may
    // reach the lists.
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, nullptr, 0, 1, 1);
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, a.GetComponent<NetworkIdentity>(), 0, 1, 1);
    EXPECT_EQ(Gold(b).Get(), 980);

    // The last pieces: the merchant goes, the revenue waits on the auction house.
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, m->GetComponent<NetworkIdentity>(), 0, 30, 3);
    OfflineMerchant::CmdSlaveMerchantItemSatinAl(b, m->GetComponent<NetworkIdentity>(), 1, 21, 3);
    // A frame is stepped so that the destroyed object is gone from the scene before InScene is
    // asked.
    FrameLoop::Step(0.1);
    EXPECT_EQ(MerchantOf(a), nullptr);
    EXPECT_TRUE(OfflineMerchant::InScene().empty());
    // Borg paid 20 and 30 for the scrolls and 21 for the potions, which leaves 929.
    EXPECT_EQ(Gold(b).Get(), 1000 - 50 - 21);
    EXPECT_EQ(Database::TradingShackItemCount(a.account), 0);
    // The owner's proceeds are 50 + 21 = 71, kept as REVENUE rows and not paid out to the bag.
    EXPECT_EQ(Scalar("SELECT sum(price) FROM TRADING_SHACK WHERE owner=@o AND itemName='REVENUE'", {{"@o", a.account}}), 71);
}

// Covers the refusals, both the silent ones and those with a notice, and checks that the bag keeps
// its goods.
TEST_P(MerchantTest, RequestsThatMakeNoMerchant) {
    Player& busy = Seat("Busy", 0);
    // Five existing rows bring this account close to the listing limit for the checks after the
    // table.
    for (int i = 0; i < 5; ++i) GiftRow(busy.account, Code("potion_health", 1), 5, 0, "Busy", "potion_health");
    Item bound(ScriptableItem::GetItem("potion_health"));
    bound.IdentifyID = "q";
    bound.cantTradable = 1;
    struct Case {
        const char* what;
        std::vector<int32_t> slots;
        std::vector<int64_t> prices;
        int32_t channel;
        const char* line;  // "" for none
    };
    // An empty line means a silent refusal. The malformed requests are silent, while a wrong
    // channel or unsuitable goods are explained to the player. In the cases with two slots, slot 0
    // is valid, so the other entry or the price array is what fails.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, 0, ""},
        {"second channel", {0}, {5}, 1, "only_on_ch_1"},
        {"repeated slot", {0, 0}, {5, 5}, 0, ""},
        {"slot out of range", {0, 28}, {5, 5}, 0, ""},
        {"negative slot", {-1}, {5}, 0, ""},
        {"short price array", {0, 1}, {5}, 0, ""},
        {"empty slot", {0, 9}, {5, 5}, 0, "there_is_nontradable_item"},
        {"bound item", {0, 2}, {5, 5}, 0, "there_is_nontradable_item"},
        {"only prices of 0", {0}, {0}, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each case, so no earlier request can influence the result.
        Player& p = Seat("Placer" + std::to_string(n++), 0, c.channel);
        Bag(p).Set(0, Piece("potion_health", 2));
        Bag(p).Set(1, Piece("scroll_upgrade", 2));
        Bag(p).Set(2, ItemSlot(bound, 1));
        // Cleared after the bag is set up, so the count below covers this request alone.
        lines_.clear();
        OfflineMerchant::CmdOpenSlaveMerchant(p, c.slots, c.prices);
        EXPECT_EQ(MerchantOf(p), nullptr);
        EXPECT_EQ(Bag(p)[0].amount, 2);
        // The number of lines is checked as well as the text, which catches an extra notice.
        EXPECT_EQ(lines_.size(), std::string(c.line).empty() ? 0u : 1u);
        if (!std::string(c.line).empty()) {
            EXPECT_EQ(Lines(p.entityName() + " " + c.line), 1);
        }
    }
    // Five listings leave room for four offers, not five.
    for (int i = 0; i < 5; ++i) Bag(busy).Set(i, Piece("potion_health", 1));
    // 5 rows + 5 offers = 10 reaches the limit and is refused.
    OfflineMerchant::CmdOpenSlaveMerchant(busy, {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1});
    EXPECT_EQ(Lines("Busy already_listing_10_items"), 1);
    // 5 rows + 4 offers = 9 stays below it.
    OfflineMerchant::CmdOpenSlaveMerchant(busy, {0, 1, 2, 3}, {1, 1, 1, 1});
    ASSERT_NE(MerchantOf(busy), nullptr);
    // One per account, and none within 2 m of another.
    Bag(busy).Set(4, Piece("potion_health", 1));
    const Vector3 stand = busy.transform().position();
    // The distance check runs before the one-per-account check. Without moving 10 m away, the
    // near-merchant notice would come instead of the expected one.
    busy.transform().SetPosition(stand + Vector3{10, 0, 0});
    OfflineMerchant::CmdOpenSlaveMerchant(busy, {4}, {1});
    EXPECT_EQ(Lines("Busy only_one_slave_merchant_one_time"), 1);
    Player& near = Seat("Near", 0);
    // 1.5 m is inside the 2 m radius. This account has no merchant, so distance is the reason for
    // the refusal.
    near.transform().SetPosition(stand + Vector3{1.5f, 0, 0});
    Bag(near).Set(0, Piece("potion_health", 1));
    FrameLoop::Step(0.1);
    OfflineMerchant::CmdOpenSlaveMerchant(near, {0}, {1});
    EXPECT_EQ(Lines("Near one_slave_merchant_in_2_meter"), 1);
    EXPECT_EQ(MerchantOf(near), nullptr);
}

// Expiry and closing by the owner both remove the merchant but leave the unsold goods listed.
TEST_P(MerchantTest, AMerchantEndsAfterItsTimeAndItsListingsStay) {
    const Dates::Time start = Dates::Now();
    Dates::SetNowForTests(start);
    Player& a = Seat("Ayla", 0);
    Bag(a).Set(0, Piece("potion_health", 3));
    OfflineMerchant::CmdOpenSlaveMerchant(a, {0}, {10});
    ASSERT_NE(MerchantOf(a), nullptr);
    // No premium is set here, so the shorter time of 48 hours applies.
    EXPECT_EQ(MerchantOf(a)->lastTime, Dates::AddHours(start, 48));
    // Exactly at lastTime the strict comparison still keeps the merchant.
    Dates::SetNowForTests(Dates::AddHours(start, 48));
    // 121 seconds of frames cover the first expiry check at 120 seconds, so the merchant survived
    // a check and not merely the wait for one.
    FrameLoop::StepFrames(121, 1.0);
    EXPECT_NE(MerchantOf(a), nullptr) << "not later than its time yet";
    Dates::SetNowForTests(Dates::AddHours(start, 48) + std::chrono::seconds(1));
    // The frames now add up to 241 seconds, past the second check at 240.
    FrameLoop::StepFrames(120, 1.0);
    EXPECT_EQ(MerchantOf(a), nullptr);
    const std::vector<TradingShackRow> rows = RowsOf(a.account);
    ASSERT_EQ(rows.size(), 1u);
    // With the merchant gone the owner may take the row back, which was refused while one stood.
    shack_->TakeBackItem(std::to_string(rows[0].id), a);
    EXPECT_EQ(a.InventoryCountWithName("potion_health"), 3);

    // Closing by the owner ends it the same way.
    OfflineMerchant::CmdOpenSlaveMerchant(a, {0}, {10});
    ASSERT_NE(MerchantOf(a), nullptr);
    OfflineMerchant::CmdCloseSlaveMerchant(a);
    FrameLoop::Step(0.1);
    EXPECT_EQ(MerchantOf(a), nullptr);
    // The row is still there: closing does not return the goods to the bag.
    EXPECT_EQ(Database::TradingShackItemCount(a.account), 1);
}

// Sets up one live stall and one offline merchant, then checks that both are found by search and
// can be walked to, and that searching sets the upgrade and crack locks.
TEST_P(MerchantTest, StallSearchFindsLiveStallsAndMerchantsAndBlocksUpgrades) {
    Player& s = Seat("Stall", 0);
    // Two swords that differ in arti, 2 and 1, so that the level filter has something to separate.
    // They sell for 300 and 200.
    Bag(s).Set(0, [] { ItemSlot x = Piece("sword_warrior", 1, "ABCDEFG"); x.item.arti = 2; return x; }());
    Bag(s).Set(1, [] { ItemSlot x = Piece("sword_warrior", 1, "BBCDEFG"); x.item.arti = 1; return x; }());
    Bag(s).Set(2, Piece("potion_health", 0));
    s.transform().SetPosition({20, 0, 20});
    Pazar::CmdPazarAc(s, {0, 1}, {300, 200});
    FrameLoop::Step(0.1);
    ASSERT_EQ(s.state(), StateEnum::PAZAR);
    Player& m = Seat("Afk", 0);
    m.transform().SetPosition({30, 0, 30});
    Bag(m).Set(0, Piece("potion_health", 4));
    OfflineMerchant::CmdOpenSlaveMerchant(m, {0}, {9});
    ASSERT_NE(MerchantOf(m), nullptr);

    const std::string sword = ScriptableItem::GetItem("sword_warrior").ItemID;
    // Reduces the hits to their prices, which identify the offers and show their order.
    auto prices = [](const std::vector<MerchantScrollItems>& h) {
        std::vector<float> v;
        for (auto& x : h) v.push_back(x.price);
        return v;
    };
    // Level 3 is arti 2; a non-upgradable item matches whatever the level.
    EXPECT_EQ(prices(StallSearch::Gather(sword, 3, true)), (std::vector<float>{300}));
    // With the filter on, -4 still finds both swords; with it off, the level 9 has no effect.
    EXPECT_EQ(prices(StallSearch::Gather(sword, -4, true)), (std::vector<float>{300, 200}));
    EXPECT_EQ(prices(StallSearch::Gather(sword, 9, false)), (std::vector<float>{300, 200}));
    std::vector<MerchantScrollItems> potions = StallSearch::Gather("I00000001", 9, true);
    ASSERT_EQ(potions.size(), 1u);
    // The offline merchant appears under its owner's name and at its own position.
    EXPECT_EQ(potions[0].owner, "Afk");
    EXPECT_EQ(potions[0].position, (Vector3{30, 0, 30}));

    Player& b = Seat("Seeker", 0);
    // Two characters are too short for a search, and a refused search must not set the locks.
    StallSearch::CmdSearchPazar(b, 0, false, "I0");
    EXPECT_EQ(CallTrace::Count("Seeker", "TargetShowPopupMessage(at_least_3_for_search)"), 1);
    EXPECT_FALSE(b.scripts->CantUpgrade);
    // A search that finds nothing sets both locks all the same.
    StallSearch::CmdSearchPazar(b, 0, false, "nothing here");
    EXPECT_TRUE(b.scripts->CantUpgrade);
    EXPECT_TRUE(b.scripts->CantCrackItems);

    // Walking to a hit: only to an open stall, within half a metre.
    const Vector3 home = b.transform().position();
    // No stall stands at this place, so the player does not move.
    StallSearch::CmdGetWeaponPos(b, {50, 0, 50});
    EXPECT_EQ(b.transform().position(), home);
    // 0.3 m from the merchant is within reach. The player lands on the requested point, not on the
    // merchant's.
    StallSearch::CmdGetWeaponPos(b, {30.3f, 0, 30});
    EXPECT_EQ(b.transform().position(), (Vector3{30.3f, 0, 30}));
    StallSearch::CmdGetWeaponPos(b, {20, 0, 20});
    EXPECT_EQ(b.transform().position(), (Vector3{20, 0, 20}));
    Pazar::CmdPazarKapat(s);
    FrameLoop::Step(0.1);
    // Going to the merchant first gives a known position. The second call is 0.1 m from the stall
    // that has just closed and must leave the player there.
    StallSearch::CmdGetWeaponPos(b, {30, 0, 30});
    StallSearch::CmdGetWeaponPos(b, {20, 0, 20.1f});
    EXPECT_EQ(b.transform().position(), (Vector3{30, 0, 30})) << "a closed stall is no destination";
}

// More than 30 hits are cut to 15 from the cheap end followed by 15 from the dear end.
TEST(StallSearchTrim, ThirtyOneHitsKeepTheCheapestAndTheDearest) {
    auto hits = [](std::vector<float> prices) {
        std::vector<MerchantScrollItems> h;
        for (size_t i = 0; i < prices.size(); ++i) h.push_back({"s" + std::to_string(i), {}, {}, prices[i], 0});
        return h;
    };
    std::vector<float> distinct;
    // 7 and 31 have no common factor, so this yields each price from 0 to 30 once in shuffled
    // order: 0, 7, 14, 21, 28, 4 and so on.
    for (int i = 0; i < 31; ++i) distinct.push_back(static_cast<float>((i * 7) % 31));
    std::vector<MerchantScrollItems> out = StallSearch::Trim(hits(distinct));
    ASSERT_EQ(out.size(), 30u);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[static_cast<size_t>(i)].price, static_cast<float>(i));
    // The second half runs downwards from 30 to 16, so 15, the middle price, is the one dropped.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(out[15 + static_cast<size_t>(i)].price, static_cast<float>(30 - i));

    // With equal prices both halves begin at s0, so the same hit may appear twice in the result.
    out = StallSearch::Trim(hits(std::vector<float>(31, 5.0f)));
    ASSERT_EQ(out.size(), 30u);
    EXPECT_EQ(out[0].owner, "s0");
    EXPECT_EQ(out[14].owner, "s14");
    EXPECT_EQ(out[15].owner, "s0") << "both halves keep the gathering order";
    // Exactly 30 hits are not shortened.
    EXPECT_EQ(StallSearch::Trim(hits(std::vector<float>(30, 1.0f))).size(), 30u);
}

// Checks the pause between recorded requests and the switches that turn the exchange off.
TEST_P(MerchantTest, DinarBuyRequestsAreRecordedOncePerFiveSeconds) {
    Player& p = Seat("Dinar", 0);
    // An amount of 0 is not recorded and does not start the pause, since the 3 right after it is
    // recorded.
    DinarExchange::CmdBuyDinarWithCash(p, 0);
    DinarExchange::CmdBuyDinarWithCash(p, 3);
    FrameLoop::StepFrames(30, 0.1);
    // Refused 3 seconds after the recorded request. The next one comes 5.5 seconds after it and is
    // recorded, although only 2.5 seconds have passed since this refusal. The sum is 3 + 5 = 8.
    DinarExchange::CmdBuyDinarWithCash(p, 4);
    FrameLoop::StepFrames(25, 0.1);
    DinarExchange::CmdBuyDinarWithCash(p, 5);
    EXPECT_EQ(Rows("BUY_DINAR_REQ"), 2);
    EXPECT_EQ(Scalar("SELECT sum(para) FROM logs WHERE yol='BUY_DINAR_REQ'"), 8);
    // A recorded request by itself gives no gold.
    EXPECT_EQ(Gold(p).Get(), 0);

    Database::ExecuteNonQuery("UPDATE GLOBAL_SETTINGS SET value='0' WHERE setting IN ('BUY_DINAR_ACTIVE', 'SELL_DINAR_ACTIVE')");
    // 6 seconds of frames, so the pause between requests cannot be what stops the next one.
    FrameLoop::StepFrames(60, 0.1);
    DinarExchange::CmdBuyDinarWithCash(p, 1);
    DinarExchange::CmdSellDinarWithCash(p, 1);
    DinarExchange::CmdSellDinarWithCash(p, 0);
    EXPECT_EQ(CallTrace::Count("Dinar", "TargetShowPopupMessage(not_active_atm)"), 2);
    EXPECT_EQ(Rows("BUY_DINAR_REQ"), 2);
}

TEST(DinarText, ServerLettersAndPriceHistory) {
    // Capital letters are kept; lower-case letters, digits and spaces are dropped.
    EXPECT_EQ(DinarExchange::ServerLetters("Ch 1 VAZEZ"), "CVAZEZ");
    // The entry without a comma and the empty one after the last separator yield no points.
    auto points = DinarExchange::PriceHistory("27.12.2026 10:00,5|28.12.2026 10:00,7|bad|");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], (std::pair<std::string, int32_t>{"28.12.2026 10:00", 7}));
}

// Runs each MerchantTest case once per SQL dialect; the two plain TEST cases need no database and
// run once.
INSTANTIATE_TEST_SUITE_P(Drivers, MerchantTest, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL),
                         DriverName);

}  // namespace
