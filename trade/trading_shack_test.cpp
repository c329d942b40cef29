// The auction house on the server, on both drivers: listing, purchase and take-back each move the
// goods between the rows and the character's stored row in one transaction.
#include "trade/shack_test_fixture.h"

namespace {

// Follows one stack through its whole life: listed, found, bought in part, paid out and collected.
// Each step is checked three ways, in the live player, in the stored save and in the rows, because
// a move that reached only one of them would lose or duplicate goods.
TEST_P(ShackTest, AStackOf50IsListedBoughtInPartAndCollectedBack) {
    Player& a = Seat("Ayla", 1000000);
    Player& b = Seat("Borg", 10000);
    // Searching is for premium accounts; a seat left at its default is refused, as the end of the
    // search test below shows.
    b.PremiumType = 1;
    Bag(a).Set(3, Piece("scroll_upgrade", 50));

    // The price is per piece, not for the stack: 20 pieces at 100 later cost 2000.
    TradingShackCommands::CmdListItemOnTradingShack(a, 3, 100);
    EXPECT_EQ(Said("Ayla", "TargetTradingShackSellPanelResponse(item_listed_succesfully)"), 1);
    EXPECT_EQ(Bag(a)[3].amount, 0);
    // 1000000 less the listing fee of 100000.
    EXPECT_EQ(Gold(a).Get(), 900000);
    EXPECT_EQ(Stored("Ayla").second, 900000) << "the fee and the emptied slot are saved with the row";
    EXPECT_EQ(Stored("Ayla").first[3].amount, 0);
    EXPECT_EQ(Rows("TO TRADING SHACK"), 1);
    ASSERT_EQ(RowsOf("Ayla_acc").size(), 1u);
    const TradingShackRow listed = RowsOf("Ayla_acc")[0];
    EXPECT_EQ(Utils::GetItemFromItemCode(listed.item).amount, 50);
    EXPECT_EQ(listed.itemName, "scroll_upgrade");
    EXPECT_EQ(listed.ownerName, "Ayla");

    TradingShackCommands::CmdTradingShackSearchItems(b, "scroll_upgrade", true, 20);
    EXPECT_EQ(Said("Borg", "TargetTradingShackGetItems(1)"), 1);
    // A partial purchase does not shrink the row in place. The listed row is deleted, the 30
    // pieces left go into a new row with a new id, and the seller's money becomes a REVENUE row.
    TradingShackCommands::CmdBuyTradingShackItem(b, std::to_string(listed.id), 20);
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully(true,"), 1);
    EXPECT_EQ(Gold(b).Get(), 10000 - 2000);
    EXPECT_EQ(b.InventoryCountWithName("scroll_upgrade"), 20);
    EXPECT_EQ(Stored("Borg").second, 8000);
    std::vector<TradingShackRow> rows = RowsOf("Ayla_acc");
    ASSERT_EQ(rows.size(), 2u) << "the rest and the revenue";
    EXPECT_EQ(Utils::GetItemFromItemCode(rows[0].item).amount, 30);
    EXPECT_EQ(rows[0].price, 100);
    EXPECT_EQ(rows[1].itemName, "REVENUE");
    EXPECT_EQ(rows[1].price, 2000) << "no tax: the listing fee is the cost";
    // The old id must be gone even though pieces are left, or a second buyer could still buy from
    // the full 50.
    EXPECT_FALSE(TradingShack::ReadRow(listed.id));

    // The same id again within the window, and after the reset: already sold either way.
    TradingShackCommands::CmdBuyTradingShackItem(b, std::to_string(listed.id), 1);
    // 61 steps of 1.0 outlast kSoldWindow (60), so the second refusal cannot come from the
    // remembered ids and has to come from the missing row.
    FrameLoop::StepFrames(61, 1.0);
    TradingShackCommands::CmdBuyTradingShackItem(b, std::to_string(listed.id), 1);
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully(false,already_sold)"), 2);

    // The seller collects the revenue and the unsold rest.
    for (const TradingShackRow& r : rows) shack_->TakeBackItem(std::to_string(r.id), a);
    EXPECT_EQ(Said("Ayla", "TargetItemListResponse(true,succesfully_take_your_revenue)"), 1);
    EXPECT_EQ(Said("Ayla", "TargetItemListResponse(true,you_succesfully_take_your_item)"), 1);
    // 900000 left after the fee plus the revenue of 2000. The unsold 30 pieces come back without
    // any refund of the fee.
    EXPECT_EQ(Gold(a).Get(), 902000);
    EXPECT_EQ(a.InventoryCountWithName("scroll_upgrade"), 30);
    EXPECT_EQ(Stored("Ayla").second, 902000);
    EXPECT_TRUE(RowsOf("Ayla_acc").empty());
    EXPECT_EQ(Rows("REVENUE TS") + Rows("TAKE BACK FROM TS"), 2);
    // The audit rows carry the item name first and the item code second.
    auto columns = [](const std::string& way) {
        // Returns the two item columns of the oldest log row of the given kind; at(0) relies on
        // such a row existing, which the counts above have established.
        sql::Rows r = Database::ExecuteReader("SELECT esyaId, esyaIsim FROM logs WHERE yol=@w ORDER BY id", {{"@w", way}});
        return std::make_pair(r.at(0)[0].AsText(), r.at(0)[1].AsText());
    };
    EXPECT_EQ(columns("TO TRADING SHACK"), std::make_pair(std::string("scroll_upgrade"), listed.item));
    EXPECT_EQ(columns("REVENUE TS"), std::make_pair(std::string("COIN"), std::string("COINS")));
    EXPECT_EQ(columns("TAKE BACK FROM TS"), std::make_pair(std::string("scroll_upgrade"), rows[0].item));
}

// Each refusal runs with its own freshly seated player, so the count of answers under one name
// belongs to one case. Gold and item are compared afterwards, since a refusal must take neither
// the fee nor the goods.
TEST_P(ShackTest, ListingRefusalsChangeNothing) {
    struct Case {
        const char* what;
        int64_t gold;
        int32_t channel, slot;
        ItemSlot item;
        const char* answer;
    };
    // A bound item carries cantTradable 1 and the locked one below carries 2; both values must
    // block a listing, as must a definition that is itself untradable.
    Item bound(ScriptableItem::GetItem("sword_warrior"));
    bound.IdentifyID = "ABCDEFG";
    bound.cantTradable = 1;
    // The numbers sit on the edges: 99999 is one short of the fee, and slot 28 is the first index
    // past a bag whose last slot is 27.
    const std::vector<Case> cases = {
        {"poor", 99999, 0, 0, Piece("scroll_upgrade", 5), "offline_merchant_cost_100k"},
        {"second channel", 200000, 1, 0, Piece("scroll_upgrade", 5), "only_on_ch_1"},
        {"empty slot", 200000, 0, 5, Piece("scroll_upgrade", 5), "there_is_no_item"},
        {"slot out of range", 200000, 0, 28, Piece("scroll_upgrade", 5), "there_is_no_item"},
        {"bound item", 200000, 0, 0, ItemSlot(bound, 1), "this_item_not_tradeable"},
        {"untradable definition", 200000, 0, 0, Piece("pack_starter", 1), "this_item_not_tradeable"},
        {"locked item", 200000, 0, 0, [] { ItemSlot s = Piece("potion_health", 3); s.item.cantTradable = 2; return s; }(),
         "this_item_not_tradeable"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player& p = Seat("Lister" + std::to_string(n++), c.gold, c.channel);
        // The item goes into slot 0 whatever slot the case asks for. That is what makes slot 5
        // empty in the third case, and why slot 0 is the one compared afterwards.
        Bag(p).Set(0, c.item);
        TradingShackCommands::CmdListItemOnTradingShack(p, c.slot, 10);
        EXPECT_EQ(Said(p.entityName(), std::string("TargetTradingShackSellPanelResponse(") + c.answer + ")"), 1);
        EXPECT_EQ(Gold(p).Get(), c.gold);
        EXPECT_EQ(Bag(p)[0], c.item);
    }
    // Has to run before the next block, which writes rows of its own.
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK"), 0);

    // The tenth listing is taken, the eleventh refused; revenue and gift rows do not count.
    Player& many = Seat("Many", 10000000);
    // These two rows belong to the same account. If they counted towards the limit, the listings
    // would stop at eight instead of ten.
    GiftRow("Many_acc", "COINS", 5, 0, "0", "REVENUE");
    GiftRow("Many_acc", Code("potion_health", 2), 0);
    // Eleven fees come to 1100000 of the 10000000 gold, so the limit is the only thing that can
    // refuse the last attempt.
    for (int i = 0; i < 11; ++i) {
        // An accepted listing empties the slot, so it is refilled on each pass; otherwise the
        // second attempt would fail for lack of an item.
        Bag(many).Set(0, Piece("potion_health", 1));
        TradingShackCommands::CmdListItemOnTradingShack(many, 0, 10);
    }
    EXPECT_EQ(Database::TradingShackItemCount("Many_acc"), 10);
    EXPECT_EQ(Said("Many", "TargetTradingShackSellPanelResponse(already_listing_10_items)"), 1);

    // A price of 0 bans the account; the item and the gold stay.
    Player& cheat = Seat("Cheat", 200000);
    Bag(cheat).Set(0, Piece("potion_health", 3));
    TradingShackCommands::CmdListItemOnTradingShack(cheat, 0, 0);
    EXPECT_EQ(Bag(cheat)[0].amount, 3);
    EXPECT_EQ(Gold(cheat).Get(), 200000);
}

// One buyer meets the refusals in turn while gold, bag and rows must stay as they were. The
// answers are counted cumulatively, so adding or moving a purchase changes the later totals.
TEST_P(ShackTest, PurchaseRefusalsLeaveBuyerAndRowsAsTheyWere) {
    Player& a = Seat("Ayla", 1000000);
    Bag(a).Set(0, Piece("scroll_upgrade", 10));
    TradingShackCommands::CmdListItemOnTradingShack(a, 0, 100);
    Bag(a).Set(1, Piece("sword_warrior", 1, "ABCDEFG"));
    TradingShackCommands::CmdListItemOnTradingShack(a, 1, 50);
    const std::vector<TradingShackRow> rows = RowsOf("Ayla_acc");
    // Relies on RowsOf giving the rows in the order they were listed: the stack first, then the
    // sword.
    const std::string stack = std::to_string(rows[0].id), sword = std::to_string(rows[1].id);

    Player& b = Seat("Borg", 500);
    Fill(b);
    const std::vector<ItemSlot> before(Bag(b).begin(), Bag(b).end());
    // 5 pieces at 100 cost exactly the 500 gold held, so only the full bag stands in the way.
    TradingShackCommands::CmdBuyTradingShackItem(b, stack, 5);
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully(false,dont_have_enough_space)"), 1);
    // 600 is more than the 500 held and the bag is still full. The answer names the money, so the
    // price is checked before the space.
    TradingShackCommands::CmdBuyTradingShackItem(b, stack, 6);
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully(false,dont_have_enought_money)"), 1);
    // None of these is a positive decimal that fits 64 bits: the fourth has 20 digits while the
    // largest such number has 19, and the last starts with a space. The buyer hears the same
    // answer as for a row that is gone.
    for (const char* id : {"", "abc", "-1", "99999999999999999999", " 1"}) TradingShackCommands::CmdBuyTradingShackItem(b, id, 1);
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully(false,already_sold)"), 5);
    // The row holds 10 pieces, so valid amounts run from 1 to 10. INT32_MAX times the price of 100
    // would also overflow a 32-bit total.
    for (int32_t amount : {0, -3, 11, INT32_MAX}) TradingShackCommands::CmdBuyTradingShackItem(b, stack, amount);
    TradingShackCommands::CmdBuyTradingShackItem(b, sword, 2);  // equipment holds one piece
    // One refusal for space, one for money and five for ids make seven; the five bad amounts add
    // nothing.
    EXPECT_EQ(Said("Borg", "TargetItemBoughtSuccesfully"), 7) << "bad amounts get no answer";
    EXPECT_EQ(Gold(b).Get(), 500);
    EXPECT_EQ(std::vector<ItemSlot>(Bag(b).begin(), Bag(b).end()), before);
    EXPECT_EQ(RowsOf("Ayla_acc").size(), 2u);

    // Exactly the price is enough once there is room.
    Bag(b).Set(27, ItemSlot());
    // The same purchase that failed for space now passes, and 500 less 5 times 100 leaves 0.
    TradingShackCommands::CmdBuyTradingShackItem(b, stack, 5);
    EXPECT_EQ(Gold(b).Get(), 0);
    EXPECT_EQ(b.InventoryCountWithName("scroll_upgrade"), 5);
}

TEST_P(ShackTest, OneRowIsHandedOutOnceAcrossServers) {
    // A second map server on the same table: its own sold-ids window knows nothing of the first.
    SceneObject& other = SceneObject::Create("OtherServerShack");
    // This component starts with an empty selledItems, so its refusals can rest only on the shared
    // table, not on what shack_ remembers.
    TradingShack& shack2 = other.AddComponent<TradingShack>();
    Player& a = Seat("Ayla", 1000000);
    Bag(a).Set(0, Piece("scroll_upgrade", 4));
    TradingShackCommands::CmdListItemOnTradingShack(a, 0, 100);
    const std::string id = std::to_string(RowsOf("Ayla_acc")[0].id);
    Player& b = Seat("Borg", 1000);
    Player& c = Seat("Cem", 1000);

    // BuyItem is called on the component itself to choose which server handles the purchase.
    // Taking all 4 pieces leaves no rest row behind.
    EXPECT_TRUE(shack_->BuyItem(id, 4, b, true).isSuccesfull);
    EXPECT_FALSE(shack2.BuyItem(id, 4, c, true).isSuccesfull);
    EXPECT_EQ(Said("Cem", "TargetItemBoughtSuccesfully(false,already_sold)"), 1);
    EXPECT_EQ(Gold(c).Get(), 1000);
    // The owner's take-back on the other server finds the row sold too.
    shack2.TakeBackItem(id, a);
    EXPECT_EQ(a.InventoryCountWithName("scroll_upgrade"), 0);
    EXPECT_EQ(b.InventoryCountWithName("scroll_upgrade"), 4);
    // A second revenue row would mean the seller was paid twice for one stack.
    EXPECT_EQ(Scalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='REVENUE'"), 1);
}

// Runs the kinds of row an owner can collect through TakeBackItem. Revenue is pure gold and needs
// no room, a gift may hold gold, an item or both, and an unsold listing returns the item while its
// asking price is not paid out.
TEST_P(ShackTest, TakeBackKinds) {
    struct Case {
        const char* what;
        std::string kind, item;
        int64_t price;
        bool fullBag;
        const char* answer;
        int64_t gold;      // gold gained
        int32_t pieces;    // potion pieces gained
        bool rowLeft;
    };
    // In the full-bag gift the gold waits too: the 500 is not paid out ahead of the potions, since
    // the row is handed over whole or not at all.
    const std::vector<Case> cases = {
        {"revenue with a full bag", "REVENUE", "COINS", 700, true, "succesfully_take_your_revenue", 700, 0, false},
        {"gift of gold", "GIFT", "COINS", 300, false, "succesfully_take_your_gift", 300, 0, false},
        {"item gift with gold", "GIFT", Code("potion_health", 4), 500, false, "you_succesfully_take_your_item", 500, 4, false},
        {"item gift, full bag", "GIFT", Code("potion_health", 4), 500, true, "dont_have_enough_space", 0, 0, true},
        {"unsold listing", "potion_health", Code("potion_health", 6), 90, false, "you_succesfully_take_your_item", 0, 6, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Owner" + std::to_string(n++);
        Player& p = Seat(name, 1000);
        if (c.fullBag) Fill(p);
        // Any row of the layout, whoever wrote it: another owner name, a level on a gift.
        const int64_t id = GiftRow(p.account, c.item, c.price, c.kind == "GIFT" ? 2 : 0, "Someone", c.kind);
        shack_->TakeBackItem(std::to_string(id), p);
        // The first argument is true even when the bag is full, so it does not signal success; the
        // text carries the result.
        EXPECT_EQ(Said(name, std::string("TargetItemListResponse(true,") + c.answer + ")"), 1);
        EXPECT_EQ(Gold(p).Get(), 1000 + c.gold);
        // A refused take-back writes no save, so the stored gold is still 0 although the live
        // player holds 1000.
        EXPECT_EQ(Stored(name).second, c.rowLeft ? 0 : 1000 + c.gold);
        // The full-bag cases expect 0 here, which holds only while Fill uses something other than
        // potion_health.
        EXPECT_EQ(p.InventoryCountWithName("potion_health"), c.pieces);
        EXPECT_EQ(TradingShack::ReadRow(id).has_value(), c.rowLeft);
        if (c.rowLeft) {
            // Room made, the second attempt succeeds at once.
            Bag(p).Set(0, ItemSlot());
            // A refusal for space must not leave the id in the sold window, or this retry would
            // answer already_sold.
            shack_->TakeBackItem(std::to_string(id), p);
            EXPECT_EQ(p.InventoryCountWithName("potion_health"), 4);
            EXPECT_EQ(Gold(p).Get(), 1500);
        }
    }
    // The gold gift, the item gift and the full-bag gift on its second attempt; revenue and the
    // unsold listing are logged under other names.
    EXPECT_EQ(Rows("GIFT FROM TS"), 3);

    // Another account's row: the asker is cut off, the row stays.
    Player& thief = Seat("Thief", 0);
    const int64_t foreign = GiftRow("Owner0_acc", "COINS", 5, 0, "0", "REVENUE");
    // The id names a stored row, so it enters the sold window although the asker does not own it.
    // That is why the real owner is told already_sold just below.
    shack_->TakeBackItem(std::to_string(foreign), thief);
    EXPECT_EQ(Gold(thief).Get(), 0);
    EXPECT_TRUE(TradingShack::ReadRow(foreign));
    EXPECT_EQ(Said("Thief", "TargetItemListResponse"), 0);
    // Within the window the id answers "already_sold"; on the second channel nothing moves.
    Player& owner = *Player::FindOnline("Owner0");
    shack_->TakeBackItem(std::to_string(foreign), owner);
    EXPECT_EQ(Said("Owner0", "TargetItemListResponse(true,already_sold)"), 1);
    owner.channel = 1;
    // Forgets the id so that the next answer comes from the channel check and not from the sold
    // window.
    shack_->ResetSoldItems();
    shack_->TakeBackItem(std::to_string(foreign), owner);
    EXPECT_EQ(Said("Owner0", "TargetItemListResponse(false,only_on_ch_1)"), 1);
    EXPECT_TRUE(TradingShack::ReadRow(foreign));
}

// Take-back ids come from the client: only the number of a stored row is kept for the sold
// window, never the text itself.
TEST_P(ShackTest, TakeBackKeepsOnlyTheNumberOfAStoredRow) {
    Player& owner = Seat("Keeper", 0);
    const int64_t row = GiftRow("Keeper_acc", "COINS", 5, 0, "0", "REVENUE");
    // 61440 characters, far longer than any row number; keeping such texts would let the list grow
    // with whatever clients send.
    const std::string junk(60 * 1024, 'x');
    // Covers text, a number too large for 64 bits, digits with a tail, a negative, nothing, and a
    // well-formed number with no row. Six ids sent 50 times each would leave 300 entries if they
    // were kept.
    for (const std::string& id : {junk, std::string(60 * 1024, '9'), std::string("12abc"), std::string("-3"),
                                  std::string(""), std::string("999999")})
        for (int i = 0; i < 50; ++i) shack_->TakeBackItem(id, owner);
    EXPECT_TRUE(shack_->selledItems.empty()) << shack_->selledItems.size() << " ids kept";
    EXPECT_EQ(Gold(owner).Get(), 0);
    // A padded number names its row and is kept as the number.
    shack_->TakeBackItem(std::string(60 * 1024, '0') + std::to_string(row), owner);
    // Keeping the number instead of the padded text lets the plain id sent next match the entry
    // and be refused.
    EXPECT_EQ(shack_->selledItems, std::vector<std::string>{std::to_string(row)});
    EXPECT_EQ(Gold(owner).Get(), 5);
    shack_->TakeBackItem(std::to_string(row), owner);
    EXPECT_EQ(Said("Keeper", "TargetItemListResponse(true,already_sold)"), 1);
}

// Seven listings by one seller stay under the limit of ten, and the gold covers their fees. Prices
// are set so that the order of results shows the sorting.
TEST_P(ShackTest, SearchTakesTheExactNameCheapestFirstByLevelOrPieces) {
    Player& a = Seat("Ayla", 100000000);
    // The price falls as arti rises (1000, 998, 996, 994), so cheapest first means highest arti
    // first, the reverse of the listing order.
    for (int arti : {0, 2, 4, 6}) {
        Item sword(ScriptableItem::GetItem("sword_warrior"));
        sword.IdentifyID = "ABCDEFG";
        sword.arti = arti;
        Bag(a).Set(0, ItemSlot(sword, 1));
        TradingShackCommands::CmdListItemOnTradingShack(a, 0, 1000 - arti);
    }
    // Prices become 105, 120 and 120, which lets the stack of 5 be recognised by its price.
    for (int pieces : {5, 20, 20}) {
        Bag(a).Set(0, Piece("potion_health", pieces));
        TradingShackCommands::CmdListItemOnTradingShack(a, 0, 100 + pieces);
    }
    auto arts = [](const std::vector<TradingShackRow>& rows) {
        std::vector<int32_t> v;
        for (const auto& r : rows) v.push_back(r.itemArti);
        return v;
    };
    // Shown level 3 is arti 2.
    EXPECT_EQ(arts(TradingShack::Search("sword_warrior", 3, true)), (std::vector<int32_t>{6, 4, 2}));
    EXPECT_EQ(arts(TradingShack::Search("sword_warrior", 3, false)), (std::vector<int32_t>{2}));
    // Arti 0 is shown as level 1, so a minimum of 0 lets all four swords through.
    EXPECT_EQ(TradingShack::Search("sword_warrior", 0, true).size(), 4u);
    EXPECT_EQ(TradingShack::Search("potion_health", 20, false).size(), 2u);
    // A minimum of 6 drops the stack of 5 and keeps both stacks of 20.
    EXPECT_EQ(TradingShack::Search("potion_health", 6, true).size(), 2u);
    EXPECT_EQ(TradingShack::Search("potion_health", 1, true).front().price, 105);
    // The name match is case-sensitive: one capital letter finds nothing.
    EXPECT_TRUE(TradingShack::Search("Potion_health", 1, true).empty());
    EXPECT_TRUE(TradingShack::Search("GIFT", 0, true).empty());

    Player& plain = Seat("Plain", 0);
    TradingShackCommands::CmdTradingShackSearchItems(plain, "potion_health", true, 1);
    EXPECT_EQ(Said("Plain", "TargetTradingShackCloseLoading(only_for_premium_users)"), 1);
}

TEST_P(ShackTest, SearchReturnsAtMost50) {
    // The expected front price holds only when no other potion_health rows are in the table.
    Database::ExecuteNonQuery("DELETE FROM TRADING_SHACK");
    const std::string code = Code("potion_health", 3);
    // Prices run from 1000 down to 881, so the cheapest row is written last. A limit applied
    // before the sort would return the first 50 rows and put 951 in front.
    for (int i = 0; i < 120; ++i)
        GiftRow("seller_acc", code, 1000 - i, 0, "Seller", "potion_health");
    std::vector<TradingShackRow> rows = TradingShack::Search("potion_health", 3, false);
    ASSERT_EQ(rows.size(), TradingShack::kSearchRows);
    EXPECT_EQ(rows.front().price, 881);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.price < y.price; }));
}

// Runs each test of the suite once per SQL dialect, so a query that works on only one driver fails
// here.
INSTANTIATE_TEST_SUITE_P(Drivers, ShackTest, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL), DriverName);

}  // namespace
