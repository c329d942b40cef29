// Rewards on the manual clock over a real SQLite database: each claim once, refusals that
// store nothing, and the web answers of the lottery and the reference gift from a local double.
#include "events/rewards/rewards.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "entities/call_trace.h"
#include "foundation/utils.h"
#include "events/rewards/reward_panels.h"
#include "platform/engine/dates.h"
#include "platform/http/test_server.h"
#include "server/web_api/web_api.h"
#include "trade/trade_test_fixture.h"

namespace {

// Each test runs on the trade scene with the gift tables freshly read from the database. Popups
// are checked through the call trace, and the bag is checked twice where it matters: in memory
// with Held and in the saved row with StoredCount.
class RewardsTest : public TradeScene {
protected:
    void SetUp() override {
        TradeScene::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it is asked for
        // here; without this the code below would run on a scene that was not set up.
        if (IsSkipped()) return;
        RegisterRewardsFeature();
        ServerSettings& s = ItemServices::Settings();
        s.DailyRewards = Database::GetDailyRewards();
        s.SpinningWheelGifts = Database::GetSpinningWheelGifts();
        CallTrace::enabled = true;
        // Popups counts calls since the last clear, so every test has to start from an empty
        // trace.
        CallTrace::Clear();
    }
    // The clock, the web requests and the web API settings outlive a single test; left alone, a
    // fixed date or a dead host would leak into the next one.
    void TearDown() override {
        Dates::SetNowForTests(std::nullopt);
        WebRequests::ResetForTests();
        ServerWebApi::ResetForTests();
        TradeScene::TearDown();
    }
    static void At(const char* when) {
        Dates::SetNowForTests(Dates::ParseOrThrow(when, Dates::kDayMinute, Dates::Zone::Local));
    }
    // The key must include its parameter when the message has one, as in
    // "need_rank_point_for_this_gift 100".
    static int Popups(Player& p, const std::string& key) {
        return CallTrace::Count(p.entityName(), "TargetShowPopupMessage(" + key + ")");
    }
    static int32_t Held(Player& p, const std::string& name) { return p.InventoryCountWithName(name); }
    static int64_t Rows(const std::string& sql) { return Database::ExecuteScalar(sql, {})->AsInt64(); }
    // Stackable items all get the same id "q", while a single item gets a random one, so that two
    // swords in a bag stay two different items.
    static Item Made(const std::string& name) {
        Item item(ScriptableItem::GetItem(name));
        item.IdentifyID = item.maxStack() > 1 ? "q" : Utils::RandomIdenfier(7);
        return item;
    }
    // Overwrites all 28 slots with one sword each, so nothing given earlier remains and no slot is
    // free for a gift.
    void Fill(Player& p) {
        for (size_t i = 0; i < 28; ++i) Bag(p).Set(i, ItemSlot(Made("sword_warrior"), 1));
    }
    void Give(Player& p, const std::string& name, int32_t amount) {
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(p.InventoryAdd(Made(name), amount));
    }
    // The saved bag of the character, as a restart would load it.
    int32_t StoredCount(Player& p, const std::string& name) {
        // Counts how often the item's id occurs in the saved text, which gives slots and not
        // amounts: one stack of 20 potions counts as 1.
        const std::string id = ScriptableItem::GetItem(name).ItemID;
        std::string text = Database::ExecuteScalar("SELECT inventory FROM characters_new WHERE id=@i", {{"@i", p.CharacterID}})->AsText();
        int32_t n = 0;
        for (size_t at = 0; (at = text.find(id, at)) != std::string::npos; at += id.size()) ++n;
        return n;
    }
};

// One character walks through a whole cycle, a missed day and the start of the next cycle. The
// rule under test is that the calendar day decides, not the hours passed: 23:59 and 00:01 are two
// minutes apart but count as one day.
TEST_F(RewardsTest, DailyCycleFollowsCalendarDays) {
    Player& p = Trader("Daily");
    struct Step {
        const char* when;
        int32_t stage;
        const char* popup;  // the answer, or the grant
    };
    // The order matters, since each step builds on the claims stored by the steps before it. Stage
    // 2 is taken on the 12th, so on the 14th stage 3 is a day late and stage 0 is still refused;
    // on the 15th, three days after the last claim, only stage 0 is open again. The refusals in
    // between must not move the stored day.
    const Step steps[] = {
        {"10.03.2027 23:59", 1, "still_have_time_for_take_this_gift"},  // no row: only day 1
        {"10.03.2027 23:59", 0, "succesfully_take_your_gift"},
        {"10.03.2027 23:59", 0, "you_already_take_your_gift_today"},
        {"11.03.2027 00:01", 1, "succesfully_take_your_gift"},  // one calendar day later
        {"12.03.2027 10:00", 4, "still_have_time_for_take_this_gift"},
        {"12.03.2027 10:00", 1, "you_already_take_this_gift"},
        {"12.03.2027 10:00", 2, "succesfully_take_your_gift"},
        {"14.03.2027 10:00", 3, "you_missed_this_award"},  // one day skipped
        {"14.03.2027 10:00", 0, "you_already_take_this_gift"},
        {"15.03.2027 10:00", 3, "still_have_time_for_take_this_gift"},
        {"15.03.2027 10:00", 0, "succesfully_take_your_gift"},  // a new cycle
    };
    for (const Step& s : steps) {
        At(s.when);
        // Cleared for each step, because the same popup is expected in several steps and each must
        // show it exactly once.
        CallTrace::Clear();
        Rewards::CmdTakeDailyGiftRequest(p, s.stage);
        EXPECT_EQ(Popups(p, s.popup), 1) << s.when << " stage " << s.stage << " " << s.popup;
    }
    // The last grant opened a new cycle, so the stored stage went from 2 back to 0.
    EXPECT_EQ(Database::LastStageForDailyRewards(p.account), 0);
    // Stages 0, 1, 2, 0: the gifts are in the saved bag, not only in memory.
    EXPECT_EQ(Held(p, "potion_health"), 20);
    // The 20 potions lie in one stack, so their id occurs once in the saved bag.
    EXPECT_EQ(StoredCount(p, "potion_health"), 1);
    EXPECT_EQ(Held(p, "potion_health_big"), 5);
}

// A refusal must leave the claim untouched, otherwise the player would lose the day's gift without
// getting it. Both refusals here, the full bag and the missing points, are checked against the
// stored claim.
TEST_F(RewardsTest, DailyRefusalsStoreNothing) {
    Player& p = Trader("Refused");
    At("10.03.2027 12:00");
    Fill(p);
    Rewards::CmdTakeDailyGiftRequest(p, 0);
    EXPECT_EQ(Popups(p, "inventory_full"), 1);
    // Still no row for the account, so the first gift stays open for a later try.
    EXPECT_FALSE(Database::LastDayForDailyRewards(p.account).has_value());

    // Stage 6 needs 100 monthly points: 99 is one short.
    Database::ExecuteNonQuery("INSERT INTO DAILY_REWARDS_ENTERANCE (account, lastDay, stage) VALUES (@a, '09.03.2027', 5)",
                              {{"@a", p.account}});
    // One free slot, so that the missing points are the only reason left to refuse.
    Bag(p).Set(0, ItemSlot());
    p.nationalPointMounthly = 99;
    Rewards::CmdTakeDailyGiftRequest(p, 6);
    EXPECT_EQ(Popups(p, "need_rank_point_for_this_gift 100"), 1);
    EXPECT_EQ(Database::LastStageForDailyRewards(p.account), 5);
    // The limit itself is enough: 100 passes on the same day on which 99 was refused.
    p.nationalPointMounthly = 100;
    Rewards::CmdTakeDailyGiftRequest(p, 6);
    EXPECT_EQ(Database::LastStageForDailyRewards(p.account), 6);
    ASSERT_EQ(Held(p, "ka_necklace"), 1);
    for (size_t i = 0; i < 28; ++i)
        if (Bag(p)[i].amount > 0 && Bag(p)[i].item.name() == "ka_necklace") {
            // The necklace is lent for seven days from the moment of the claim: 10.03. 12:00
            // becomes 17.03. 12:00.
            EXPECT_EQ(Bag(p)[i].item.lastTime, "17.03.2027 12:00");
            EXPECT_EQ(Bag(p)[i].item.cantTradable, 1);
        }
}

// Both forms of a lost race are played with database triggers: an update that changes no row and a
// first insert that finds a row already there. In both the claim must fail before any item reaches
// the memory or the saved bag.
TEST_F(RewardsTest, ARaceLostToAnotherServerGivesNothing) {
    Player& p = Trader("Racer");
    At("10.03.2027 12:00");
    Database::ExecuteNonQuery("INSERT INTO DAILY_REWARDS_ENTERANCE (account, lastDay, stage) VALUES (@a, '09.03.2027', 0)",
                              {{"@a", p.account}});
    // Another server's claim lands between this one's read and its write: the conditional
    // update then changes no row.
    Database::ExecuteNonQuery("CREATE TRIGGER other_server BEFORE UPDATE ON DAILY_REWARDS_ENTERANCE BEGIN SELECT RAISE(IGNORE); END",
                              {});
    Rewards::CmdTakeDailyGiftRequest(p, 1);
    EXPECT_EQ(Popups(p, "you_already_take_your_gift_today"), 1);
    EXPECT_EQ(Held(p, "potion_mana"), 0);
    EXPECT_EQ(StoredCount(p, "potion_mana"), 0);
    // The same for a first claim: the other server's row is already there.
    Player& q = Trader("Racer2");
    // The trigger puts a row for the same account in place just before the real insert. The WHEN
    // condition keeps it from firing for its own row, whose day is 'x'.
    Database::ExecuteNonQuery("CREATE TRIGGER first_claim BEFORE INSERT ON DAILY_REWARDS_ENTERANCE WHEN NEW.lastDay <> 'x' BEGIN "
                              "INSERT INTO DAILY_REWARDS_ENTERANCE (account, lastDay, stage) VALUES (NEW.account, 'x', 0); END",
                              {});
    Rewards::CmdTakeDailyGiftRequest(q, 0);
    EXPECT_EQ(Held(q, "potion_health"), 0);
    EXPECT_EQ(Popups(q, "you_already_take_your_gift_today"), 1);
}

// Follows one spin from the payment to the prize. The drawn segment is stored as pending, so
// either later request can pay it, but only one of them does.
TEST_F(RewardsTest, WheelSpinIsPaidOnceAndItsPrizeSurvivesADisconnect) {
    for (int i = 0; i < 500; ++i) {
        Rewards::Spin s = Rewards::DrawSpin();
        ASSERT_GE(s.k, 0);
        ASSERT_LT(s.k, 12);
        // Whole division gives back the turns, because the rest is at most 30 * 11 + 15 = 345 and
        // stays below a full turn.
        const int32_t turns = s.middle / 360;
        ASSERT_TRUE(turns == 3 || turns == 4) << s.middle;
        // For 3 turns and segment 4 the middle is 1080 + 120 + 15 = 1215, and the stop lies
        // between 1200 and 1229, inside the same 30 degree segment.
        EXPECT_EQ(s.middle, turns * 360 + 30 * s.k + 15);
        EXPECT_GE(s.stop, turns * 360 + 30 * s.k);
        EXPECT_LE(s.stop, turns * 360 + 30 * s.k + 29);
    }
    Player& p = Trader("Spinner");
    // One symbol short of the price; the refusal must not use up the spin either, as the empty
    // table shows.
    Give(p, "gorev_AverdGahSymbol", 49);
    Rewards::CmdCarkifelekRequestSpin(p, 1);
    EXPECT_EQ(Popups(p, "dont_have_enough_item gorev_AverdGahSymbol"), 1);
    EXPECT_EQ(Rows("SELECT count(*) FROM SPINNING_WHEEL_FREE_ENTERANCE"), 0);
    Give(p, "gorev_AverdGahSymbol", 20);  // 50 over two stacks, 19 left over
    Rewards::CmdCarkifelekRequestSpin(p, 1);
    EXPECT_EQ(Held(p, "gorev_AverdGahSymbol"), 19);
    // The segment is random, so the test reads which one was drawn and looks up its gift from
    // there.
    const int32_t k = p.scripts->SpinGelecekSayi;
    ASSERT_GE(k, 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM SPINNING_WHEEL_PENDING"), 1);

    // The client leaves before claiming: the next gift-list request pays the segment once.
    const std::string prize = ItemServices::Settings().SpinningWheelGifts.at(k).GiftItem;
    // Counted first, since the test cannot know in advance whether the drawn prize is something
    // the bag already holds.
    const int32_t before = Held(p, prize);
    Rewards::CmdRequestSpinningWheelRewards(p);
    EXPECT_EQ(Held(p, prize), before + ItemServices::Settings().SpinningWheelGifts.at(k).Amount);
    // Both roads to the prize are tried again after it was paid; the amount and the single log row
    // prove that neither pays a second time.
    Rewards::CmdCarkifelekRequestItem(p);
    Rewards::CmdRequestSpinningWheelRewards(p);
    EXPECT_EQ(Held(p, prize), before + ItemServices::Settings().SpinningWheelGifts.at(k).Amount);
    EXPECT_EQ(Rows("SELECT count(*) FROM logs WHERE yol='SPIN GIFT OK'"), 1);
    // The 19 symbols left would not pay for a spin, yet the expected answer is the used-up spin,
    // and no symbol is taken.
    Rewards::CmdCarkifelekRequestSpin(p, 1);
    EXPECT_EQ(Popups(p, "dont_have_free_spin"), 1);
    EXPECT_EQ(Held(p, "gorev_AverdGahSymbol"), 19);
}

// Covers the ways a coupon ends: unknown, no room for the whole set, redeemed, repeated too early,
// already used and too long. The full bag is tried first, to show that a set that does not fit
// leaves the code unused for others.
TEST_F(RewardsTest, CouponOncePerAccountAndTheWholeSetMustFit) {
    Player& a = Trader("Coupa");
    Player& b = Trader("Coupb");
    Rewards::CmdUseCoupon(a, "ZUNNOPE");
    EXPECT_EQ(Popups(a, "there_is_no_coupon_like_this"), 1);
    // A refused code starts the 3 second wait as well, so the clock moves just past it before the
    // next try.
    FrameLoop::Step(3.1);
    Fill(b);
    Rewards::CmdUseCoupon(b, "ZUNWELCOME");
    EXPECT_EQ(Popups(b, "you_dont_have_enough_space"), 1);
    EXPECT_EQ(Rows("SELECT count(*) FROM GIFT_CODES_USED"), 0);

    Rewards::CmdUseCoupon(a, "ZUNWELCOME");
    EXPECT_EQ(Popups(a, "succesfully_redeem_coupon"), 1);
    EXPECT_EQ(Held(a, "potion_health"), 20);
    // The coupon's extra values must reach the items: the sword comes with arti 7, the necklace
    // with an end date, and neither can be traded.
    bool sword = false, necklace = false;
    for (size_t i = 0; i < 28; ++i) {
        const ItemSlot& s = Bag(a)[i];
        if (s.amount <= 0) continue;
        if (s.item.name() == "sword_warrior") sword = s.item.arti == 7 && s.item.cantTradable == 1;
        if (s.item.name() == "ka_necklace") necklace = !s.item.lastTime.empty() && s.item.cantTradable == 1;
    }
    EXPECT_TRUE(sword);
    EXPECT_TRUE(necklace);
    Rewards::CmdUseCoupon(a, "ZUNWELCOME");  // within the 3 s wait: refused with a word
    // The wait is checked before the use is looked up, so "already used" must not show yet.
    EXPECT_EQ(Popups(a, "this_coupon_used"), 0);
    EXPECT_EQ(Popups(a, "wait_3_seconds"), 1);
    FrameLoop::Step(3.1);
    Rewards::CmdUseCoupon(a, "ZUNWELCOME");
    EXPECT_EQ(Popups(a, "this_coupon_used"), 1);
    EXPECT_EQ(Held(a, "potion_health"), 20);
    EXPECT_EQ(Rows("SELECT count(*) FROM logs WHERE yol='COUPON_USED'"), 1);
    // 83 characters exceed the limit of 64. No time has passed since the last use, so the length
    // is refused even during the wait, with the same words as an unknown code.
    Rewards::CmdUseCoupon(a, "ZUN" + std::string(80, 'X'));  // too long: not even looked up
    EXPECT_EQ(Popups(a, "there_is_no_coupon_like_this"), 2);
    // The arguments are amount, plus level and days; a plus level or a day count is shown in place
    // of the amount.
    EXPECT_EQ(CouponAmountText("1", "7", "0"), "+7");
    EXPECT_EQ(CouponAmountText("1", "0", "30"), "30d");
    EXPECT_EQ(CouponAmountText("20", "0", "0"), "x20");
    EXPECT_EQ(WheelAmountText("20", "0"), "x20");
    EXPECT_EQ(WheelAmountText("1", "7"), "7d");
}

// The panel's road: the preview and at once the use. Neither waits for the other, and the
// invitations' wait is not theirs.
TEST_F(RewardsTest, ThePreviewFollowedAtOnceByTheUseRedeems) {
    Player& p = Trader("Coupc");
    // The wait of the other risky actions is set far into the future; if coupons shared it, both
    // calls below would be refused.
    p.nextRiskyActionTime = Time::time() + 100.0f;
    Rewards::CmdLookupCoupon(p, "ZUNWELCOME");
    EXPECT_EQ(Popups(p, "there_is_no_coupon_like_this"), 0);
    Rewards::CmdUseCoupon(p, "ZUNWELCOME");
    EXPECT_EQ(Popups(p, "succesfully_redeem_coupon"), 1);
    EXPECT_EQ(Popups(p, "wait_3_seconds"), 0);
    // The preview does have a wait of its own, and the second one inside 3 seconds meets it.
    Rewards::CmdLookupCoupon(p, "ZUNWELCOME");
    EXPECT_EQ(Popups(p, "wait_3_seconds"), 1);
}

// A database that fails during the claim is a failure, not "already taken": nothing is given,
// nothing is recorded, and the same claim succeeds once the database works again.
TEST_F(RewardsTest, AFailedClaimIsReportedAndStaysOpen) {
    Player& p = Trader("Faila");
    // RAISE(ABORT) makes the insert fail with an error, unlike the IGNORE of the race test, which
    // looks like a normal statement without effect. The two must lead to different messages.
    Database::ExecuteNonQuery("CREATE TRIGGER broken BEFORE INSERT ON GIFT_CODES_USED BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
                              {});
    Rewards::CmdUseCoupon(p, "ZUNWELCOME");
    EXPECT_EQ(Popups(p, "try_again_later"), 1);
    EXPECT_EQ(Popups(p, "this_coupon_used"), 0);
    EXPECT_EQ(Held(p, "potion_health"), 0);
    EXPECT_EQ(Rows("SELECT count(*) FROM GIFT_CODES_USED"), 0);
    Database::ExecuteNonQuery("DROP TRIGGER broken", {});
    // The failed try has also started the wait, so it must run out before the coupon is sent
    // again.
    FrameLoop::Step(3.1);
    Rewards::CmdUseCoupon(p, "ZUNWELCOME");
    EXPECT_EQ(Popups(p, "succesfully_redeem_coupon"), 1);
    EXPECT_EQ(Held(p, "potion_health"), 20);

    // The same for a first daily gift.
    Player& q = Trader("Failb");
    At("10.03.2027 12:00");
    Database::ExecuteNonQuery("CREATE TRIGGER broken2 BEFORE INSERT ON DAILY_REWARDS_ENTERANCE BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
                              {});
    Rewards::CmdTakeDailyGiftRequest(q, 0);
    EXPECT_EQ(Popups(q, "try_again_later"), 1);
    EXPECT_EQ(Popups(q, "you_already_take_your_gift_today"), 0);
    Database::ExecuteNonQuery("DROP TRIGGER broken2", {});
    // The daily gift is asked again at the same fixed time, without a wait between the tries.
    Rewards::CmdTakeDailyGiftRequest(q, 0);
    EXPECT_EQ(Popups(q, "succesfully_take_your_gift"), 1);
}

// Drives the web requests from the test's own thread until the condition holds. It gives up after
// 20000 rounds of at least half a millisecond, about ten seconds, and reports nothing then, so the
// checks after it have to catch a missing answer.
void RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
        WebRequests::Instance().Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// An entry costs one ticket, which is taken before the web is asked, and the pending row remembers
// it until an answer comes. Accepted, refused and unreachable are played in turn with two tickets:
// 17 uses one, 18 gets its ticket back, 19 uses the last.
TEST_F(RewardsTest, LotteryEntryEndsOnceWhateverTheWebAnswers) {
    testhttp::TestHttpServer web;
    std::string answer = "ok";
    // The handler reads the answer at each request, so changing the string changes what the next
    // entry is told.
    web.On("POST", "/enterLottery.php", [&](const testhttp::RecordedRequest&) { return testhttp::CannedReply{200, answer}; });
    ServerWebApi::Current().host = web.Host();
    ServerWebApi::Current().caFile = web.CaFile();
    Player& p = Trader("Lucky");
    Rewards::CmdEnterLottery(p, "17");
    EXPECT_EQ(Popups(p, "failed_lottery_join"), 1) << "no ticket: nothing else happens";
    EXPECT_EQ(web.RequestCount(), 0u);

    Give(p, "gorev_lotteryTicket", 2);
    Rewards::CmdEnterLottery(p, "17");
    EXPECT_EQ(Held(p, "gorev_lotteryTicket"), 1);
    EXPECT_EQ(StoredCount(p, "gorev_lotteryTicket"), 1) << "the ticket is gone from the saved bag too";
    RunUntil([&] { return Popups(p, "succesfully_lottery_join") == 1; });
    EXPECT_EQ(Rows("SELECT count(*) FROM LOTTERY_PENDING"), 0);
    EXPECT_EQ(web.Requests()[0].Field("username"), p.account);

    // Any failed entry shows the same popup, so the count expected below is 2: the try without a
    // ticket and this one.
    answer = "full";
    Rewards::CmdEnterLottery(p, "18");
    EXPECT_EQ(Held(p, "gorev_lotteryTicket"), 0);
    RunUntil([&] { return Popups(p, "failed_lottery_join") == 2; });
    EXPECT_EQ(Held(p, "gorev_lotteryTicket"), 1) << "a refusal gives the ticket back";
    EXPECT_EQ(Rows("SELECT count(*) FROM LOTTERY_PENDING"), 0);

    // The web API unreachable: the entry waits and is settled when asked again.
    ServerWebApi::Current().host = "127.0.0.1:1";
    Rewards::CmdEnterLottery(p, "19");
    // No popup announces this outcome, so the test waits until no request is under way.
    RunUntil([] { return WebRequests::Instance().InFlight() == 0; });
    EXPECT_EQ(Rows("SELECT count(*) FROM LOTTERY_PENDING"), 1);
    ServerWebApi::Current().host = web.Host();
    answer = "ok";
    // The resend takes no new ticket; it settles the row whose ticket was already paid.
    Rewards::ResendPendingLottery(p);
    RunUntil([&] { return Popups(p, "succesfully_lottery_join") == 2; });
    EXPECT_EQ(Rows("SELECT count(*) FROM LOTTERY_PENDING"), 0);
    EXPECT_EQ(Held(p, "gorev_lotteryTicket"), 0);
}

// The web says yes every time, so the single pack has to come from the server's own record of the
// gift.
TEST_F(RewardsTest, ReferencePackArrivesOnceHoweverOftenAsked) {
    testhttp::TestHttpServer web;
    web.Reply("POST", "/isThereAnyReferenceGift.php", 200, "listed {YES}");
    ServerWebApi::Current().host = web.Host();
    ServerWebApi::Current().caFile = web.CaFile();
    Player& p = Trader("Streamed");
    for (int i = 0; i < 3; ++i) {
        Rewards::CmdTakeReferenceGift(p);
        // Dropped while the first question is open, which is why six calls make only three
        // requests.
        Rewards::CmdTakeReferenceGift(p);  // one question in flight per account
        RunUntil([] { return WebRequests::Instance().InFlight() == 0; });
    }
    EXPECT_EQ(web.RequestCount(), 3u);
    EXPECT_EQ(web.Requests()[0].Field("username"), p.account);
    EXPECT_EQ(Held(p, "streamer_gift_pack"), 1);
}

TEST_F(RewardsTest, LevelGiftsByClassAndIncompleteRecordsSkipped) {
    // The third record names three packs instead of four and must be left out, so two records
    // remain and level 20 has no gift at all.
    nlohmann::json j = {{"levelUpGifts",
                         {{{"level", 10}, {"gift", {"pack_level_10", "pack_level_20", "pack_level_30", "pack_level_10"}}},
                          {{"level", 10}, {"gift", {"pack_level_30", "pack_level_30", "pack_level_30", "pack_level_30"}}},
                          {{"level", 20}, {"gift", {"pack_level_20", "pack_level_20", "pack_level_20"}}}}}};
    SceneObject& o = SceneObject::Create("Drops");
    o.SetTag("DropChancesManager");
    LevelGiftEditor& e = o.AddComponent<LevelGiftEditor>(j);
    ASSERT_EQ(e.levelUpGifts.size(), 2u);
    EXPECT_TRUE(e.GiftsFor(20).empty());
    Player& rogue = Trader("Sneaky");
    rogue.className = "Rogue";
    // The class picks the second pack of each record: pack_level_20 from the first and
    // pack_level_30 from the second.
    rogue.IsThereAnyLevelGift(10);
    EXPECT_EQ(Held(rogue, "pack_level_20") + Held(rogue, "pack_level_30"), 2);

    // A full bag: both packs wait as auction-house gifts of the character, none is lost.
    Player& full = Trader("Crammed");
    full.className = "Warrior";
    Fill(full);
    full.IsThereAnyLevelGift(10);
    // Both records of level 10 apply to the warrior, so two gift rows stand in his name.
    EXPECT_EQ(Rows("SELECT count(*) FROM TRADING_SHACK WHERE itemName='GIFT' AND ownerName='Crammed'"), 2);
}

}  // namespace
