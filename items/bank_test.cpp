// The personal bank at a bank NPC, on both drivers: moves and gold stored in one transaction
// with the bag, refused away from the NPC, past int64 or on a failed write; the deletion rules
// of the one-piece command and the save request's limit.
#include <limits>

#include <nlohmann/json.hpp>

#include "entities/entity_test_fixture.h"
#include "items/bank_test_fixture.h"
#include "items/bank.h"
#include "items/clan_bank.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "social/guild.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace banktest;

// The moves are chained, each working on what the last one left. The sword goes from bag 2 to bank
// 150 to bank 3. The 5 potions in bag 3 change places with the 7 in bank 10, and the last move
// takes those 5 into the empty bag slot 5.
TEST_P(BankTest, ItemMovesAreStoredWithTheBagAndLogged) {
    Player& p = Customer();
    Bag(p).Set(2, Piece("sword_warrior", 1, "SWORD01"));
    Bag(p).Set(3, Piece("potion_health", 5, "POTION1"));
    p.bank[10] = Piece("potion_health", 7, "POTION2");

    Bank::CmdSwapInventoryBank(p, 2, 150, false);
    Bank::CmdSwapBankBank(p, 150, 3, false);  // any page to any page
    Bank::CmdSwapInventoryBank(p, 3, 10, false);  // stacks swap whole, never merge
    Bank::CmdSwapBankInventory(p, 10, 5, false);

    CharacterRecord s = Stored(p);
    EXPECT_EQ(s.bank[3], Piece("sword_warrior", 1, "SWORD01"));
    EXPECT_EQ(s.bank[150].amount, 0);
    EXPECT_EQ(s.bank[10].amount, 0);
    // (the stored form of a stack keeps no IdentifyID)
    EXPECT_EQ(s.inventory[3].amount, 7);
    EXPECT_EQ(s.inventory[5].amount, 5);
    EXPECT_EQ(Bag(p)[3], Piece("potion_health", 7, "POTION2"));
    EXPECT_EQ(Bag(p)[5], Piece("potion_health", 5, "POTION1"));
    EXPECT_EQ(p.bank[3], s.bank[3]);
    EXPECT_EQ(Rows("INV_TO_BANK"), 2);
    EXPECT_EQ(Rows("BANK_TO_INV"), 1);
    // By then slot 10 no longer held POTION2: the move before had swapped it for POTION1, the
    // piece that leaves here.
    EXPECT_EQ(Database::ExecuteScalar("SELECT esyaId FROM logs WHERE yol='BANK_TO_INV'")->AsText(), "POTION1");
}

TEST_P(BankTest, NothingMovesWithoutABankNpcInReachOrWhenARuleRefuses) {
    Player& p = Customer();
    // Stands at the banker's own spot with full health, so what is left to refuse it is the
    // missing bank service.
    NpcBehaviour& smith = Npc(false, {1, 0, 0});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t from, to;
        bool goldGate = true;  // gold moves have no state or index gate
    };
    // 28 is the first slot of the second bag page and kBankSlots is one past the last bank slot,
    // 167.
    const std::vector<Case> cases = {
        {"no target", [&] { p.SetTarget(nullptr); }, 0, 0},
        {"target offers no bank", [&] { p.SetTarget(&smith); }, 0, 0},
        {"bank NPC out of reach", [&] { banker_->transform().SetPosition({p.interactionRange + 3, 0, 0}); }, 0, 0},
        {"bank NPC dead", [&] { banker_->SetHealth(0); }, 0, 0},
        {"trading", [&] { SetState(p, StateEnum::TRADING); }, 0, 0, false},
        {"second bag page", [] {}, 28, 0},
        {"negative bag index", [] {}, -1, 0},
        {"bank index 168", [] {}, 0, Bank::kBankSlots},
    };
    for (const Case& c : cases) {
        Bag(p).Set(0, Piece("sword_warrior", 1, "SWORDS1"));
        Bag(p).Set(28, Piece("sword_warrior", 1, "SWORDS2"));
        Gold(p) = 1000;
        p.bank[0] = Piece("potion_health", 2, "POTION1");
        p.bankMoney = 500;
        c.arrange();
        Bank::CmdSwapInventoryBank(p, c.from, c.to, false);
        Bank::CmdSwapBankInventory(p, c.to, c.from, false);
        // True for the first four cases, where the NPC check must stop all five commands. Trading
        // opts out through goldGate and the index cases fail the zero test, because a gold move
        // there would go through and be stored.
        const bool gateCase = c.from == 0 && c.to == 0 && c.goldGate;
        if (gateCase) {
            Bank::CmdSwapBankBank(p, 0, 5, false);
            Bank::CmdSwapMoneyInvToBank(p, 100, false);
            Bank::CmdSwapMoneyBankToInv(p, 100, false);
        }
        EXPECT_EQ(p.bank[0], Piece("potion_health", 2, "POTION1")) << c.what;
        EXPECT_EQ(Bag(p)[c.from < 0 ? 0 : c.from].amount, 1) << c.what;
        if (gateCase) {
            EXPECT_EQ(Gold(p).Get(), 1000) << c.what;
            EXPECT_EQ(p.bankMoney, 500) << c.what;
        }
        // back beside a live bank NPC, idle
        p.SetTarget(banker_);
        // Undoes what the case arranged, so the next one is refused for its own reason and the
        // bound item below meets a live banker.
        banker_->transform().SetPosition({1, 0, 0});
        banker_->SetHealth(100);
        SetState(p, StateEnum::IDLE);
    }
    EXPECT_EQ(Stored(p).bankMoney, 0);
    // A move into the bank and the same move back leave memory as it was, so the slot checks alone
    // could not see the pair. The log rows would show it.
    EXPECT_EQ(Rows("INV_TO_BANK") + Rows("BANK_TO_INV"), 0);

    // A bound item never enters a bank.
    Bag(p).Set(0, Piece("sword_warrior", 1, "BOUND01", 1));
    Bank::CmdSwapInventoryBank(p, 0, 20, false);
    EXPECT_EQ(p.bank[20].amount, 0);
    EXPECT_EQ(CallTrace::Count("Kaya", "TargetShowPopupMessage(can_not)"), 1);
}

// Limits are tried from both sides: 1000 of 1000 moves and 1001 does not, 200 of 200 is drawn and
// 201 is not. With top - 5 on the receiving side, 10 would pass the int64 maximum by 5, so it is
// refused though the paying side holds enough.
TEST_P(BankTest, GoldMovesOnlyWithinTheBalancesAndInt64) {
    Player& p = Customer(1000);
    struct Case {
        int32_t amount;
        bool intoBank;
        int64_t gold, bankMoney;  // before
        bool moves;
    };
    const int64_t top = std::numeric_limits<int64_t>::max();
    for (Case c : {Case{300, true, 1000, 0, true}, Case{0, true, 1000, 0, false}, Case{-5, true, 1000, 0, false},
                   Case{1001, true, 1000, 0, false}, Case{1000, true, 1000, 0, true},
                   Case{200, false, 0, 200, true}, Case{201, false, 0, 200, false},
                   Case{10, true, 1000, top - 5, false}, Case{10, false, top - 5, 100, false}}) {
        Gold(p) = c.gold;
        p.bankMoney = c.bankMoney;
        // Balances set by hand are not stored, so the row still holds the last accepted move.
        // After the first case it reads 700 and 300 while memory is back at 1000 and 0, and the
        // refused 0 must leave the row at 700 and 300.
        CharacterRecord before = Stored(p);
        if (c.intoBank) Bank::CmdSwapMoneyInvToBank(p, c.amount, false);
        else Bank::CmdSwapMoneyBankToInv(p, c.amount, false);
        // Counted as flow into the bank, so one pair of sums serves both directions: drawing 200
        // gives -200, hence gold 0 + 200 and bank 200 - 200.
        int64_t moved = c.moves ? (c.intoBank ? c.amount : -c.amount) : 0;
        EXPECT_EQ(Gold(p).Get(), c.gold - moved) << c.amount;
        EXPECT_EQ(p.bankMoney, c.bankMoney + moved) << c.amount;
        CharacterRecord s = Stored(p);
        if (c.moves) {
            EXPECT_EQ(s.gold, Gold(p).Get());
            EXPECT_EQ(s.bankMoney, p.bankMoney);
        } else {
            EXPECT_EQ(s.gold, before.gold) << c.amount;
            EXPECT_EQ(s.bankMoney, before.bankMoney) << c.amount;
        }
    }
    EXPECT_EQ(CallTrace::Count("Kaya", "TargetBankMoneySync"), 0);  // no client on this object
}

// A write that fails half-way (the log table is gone) stores nothing and changes nothing.
TEST_P(BankTest, AFailedWriteLeavesPlayerAndRowsAsTheyWere) {
    Player& p = Customer(1000);
    Bag(p).Set(0, Piece("sword_warrior", 1, "SWORDS1"));
    // An item move writes a log row and a gold move does not, so without this table the first must
    // fail as a whole while the second still succeeds.
    Database::ExecuteNonQuery("DROP TABLE logs");
    Bank::CmdSwapInventoryBank(p, 0, 0, false);
    Bank::CmdSwapMoneyInvToBank(p, 100, false);  // no log row: stored
    EXPECT_EQ(Bag(p)[0], Piece("sword_warrior", 1, "SWORDS1"));
    EXPECT_EQ(p.bank[0].amount, 0);
    // What the row holds now comes from the gold move, whose save carries bag and bank along. Had
    // the failed item move stayed in memory, this save would have stored it after all.
    CharacterRecord s = Stored(p);
    EXPECT_EQ(s.bank[0].amount, 0);
    EXPECT_EQ(s.inventory[0], Piece("sword_warrior", 1, "SWORDS1"));  // stored by the gold move, still in the bag
    EXPECT_EQ(s.bankMoney, 100);
}


// --- the clan bank ---

void JoinClan(Player& p, const std::string& clan, std::vector<GuildMember> members) {
    // Membership is set on the live player alone, so a test can change rank between two commands
    // without touching the database.
    p.guildName = clan;
    p.guild.clanName = clan;
    p.guild.members = std::move(members);
}

CharacterRecord StoredOf(const Player& p) { return *Database::CharacterLoad(p.CharacterID, false); }

struct StoredClanBank {
    std::vector<ItemSlot> slots;
    int64_t money = 0;
};
// LoadClanBank fills the slots through its argument and returns the money. The row is read
// directly because a player's clanBank copy can be out of date.
StoredClanBank ClanRow(const std::string& clan) {
    StoredClanBank b;
    b.money = ItemString::LoadClanBank(b.slots, clan);
    return b;
}

TEST_P(BankTest, ClanBankMovesAreStoredWithTheBagAndLogged) {
    Player& p = Customer(1000);
    JoinClan(p, "Wolves", {{"Kaya", GuildRank::Master}});
    Database::GetClanBank("Wolves");  // the clan's row
    Database::SaveClanBank("Wolves", ItemString::Write({Piece("potion_health", 4, "q")}), 50);
    Bank::CmdSwapInventoryBank(p, 0, 0, true);  // no copy yet: nothing
    ClanBankOps::CmdSyncClanBank(p);
    ASSERT_EQ(p.clanBank.size(), static_cast<size_t>(Bank::kBankSlots));
    EXPECT_EQ(p.clanBank[0].amount, 4);
    EXPECT_EQ(p.clanBankMoney, 50);
    ClanBankOps::CmdSyncClanBank(p);  // loaded once
    EXPECT_EQ(CallTrace::Count("Kaya", "TargetClanBankSync"), 0);  // (no client on this object)

    Bag(p).Set(2, Piece("sword_warrior", 1, "SWORD01"));
    // The sword goes from bag 2 to clan slot 100 to clan slot 7, which frees bag 2 for the 4
    // potions of clan slot 0. Gold runs 1000 - 300 + 100 = 800, the clan balance 50 + 300 - 100 =
    // 250.
    Bank::CmdSwapInventoryBank(p, 2, 100, true);
    Bank::CmdSwapBankBank(p, 100, 7, true);
    Bank::CmdSwapBankInventory(p, 0, 2, true);
    Bank::CmdSwapMoneyInvToBank(p, 300, true);
    Bank::CmdSwapMoneyBankToInv(p, 100, true);

    StoredClanBank row = ClanRow("Wolves");
    EXPECT_EQ(row.slots[7], Piece("sword_warrior", 1, "SWORD01"));
    EXPECT_EQ(row.slots[0].amount, 0);
    EXPECT_EQ(row.slots[100].amount, 0);
    EXPECT_EQ(row.money, 250);
    EXPECT_EQ(p.clanBankMoney, 250);
    EXPECT_EQ(p.clanBank[7], row.slots[7]);
    CharacterRecord s = StoredOf(p);
    EXPECT_EQ(s.inventory[2].amount, 4);
    EXPECT_EQ(s.gold, 800);
    EXPECT_EQ(Gold(p).Get(), 800);
    EXPECT_EQ(Bag(p)[2].amount, 4);
    // One row of each kind, so the move tried before the copy was loaded has logged nothing.
    for (const char* way : {"INV_TO_CLAN_BANK", "CLAN_BANK_SWIPE", "CLAN_BANK_TO_INV"}) EXPECT_EQ(Rows(way), 1) << way;
    EXPECT_EQ(Database::ExecuteScalar("SELECT kime FROM logs WHERE yol='INV_TO_CLAN_BANK'")->AsText(), "Wolves");
}

// The gates in their order; a refused state or index stores, re-sends and logs nothing.
TEST_P(BankTest, ClanBankGatesRefuse) {
    Player& p = Customer(1000);
    JoinClan(p, "Wolves", {{"Kaya", GuildRank::Vice}, {"Boss", GuildRank::Master}});
    // The player is Vice here: loading the bank works below master rank, moving things does not.
    ClanBankOps::CmdSyncClanBank(p);
    ASSERT_EQ(p.clanBank.size(), static_cast<size_t>(Bank::kBankSlots));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int32_t bagSlot, bankSlot;
        const char* popup;  // nullptr: silent
    };
    // A piece bound by its own lock is refused with a popup, an item untradable by kind silently,
    // as are the state, index and reach cases.
    const std::vector<Case> cases = {
        {"not the master", [] {}, 0, 0, "only_clan_master_do_it"},
        {"clan changed since connecting",
         [&] {
             p.guild.members = std::vector<GuildMember>{{"Kaya", GuildRank::Master}};
             p.scripts->clanChanged = true;
         },
         0, 0, "can_not"},
        {"bound item, before the master gate", [&] { Bag(p).Set(0, Piece("sword_warrior", 1, "BOUND01", 1)); }, 0, 0,
         "can_not"},
        {"untradable item", [&] { Bag(p).Set(0, Piece("kc_exp_scroll", 1, "SCROLL1")); }, 0, 0, nullptr},
        {"trading", [&] { SetState(p, StateEnum::TRADING); }, 0, 0, nullptr},
        {"bank index 168", [] {}, 0, Bank::kBankSlots, nullptr},
        {"second bag page", [] {}, 28, 0, nullptr},
        {"banker out of reach", [&] { banker_->transform().SetPosition({p.interactionRange + 3, 0, 0}); }, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        // Popups are counted per case, so the trace starts empty, and the state is rebuilt before
        // arrange so that no case inherits a refusal.
        CallTrace::Clear();
        p.guild.members = std::vector<GuildMember>{{"Kaya", GuildRank::Master}};
        p.scripts->clanChanged = false;
        SetState(p, StateEnum::IDLE);
        banker_->transform().SetPosition({1, 0, 0});
        Bag(p).Set(0, Piece("sword_warrior", 1, "SWORDS1"));
        Bag(p).Set(28, Piece("sword_warrior", 1, "SWORDS2"));
        // The reset above has just made the player master and this case's arrange does nothing, so
        // the rank is taken away here, found by the label. If the two texts differ, the player
        // stays master and the move is accepted.
        if (std::string(c.what) == "not the master") p.guild.members = std::vector<GuildMember>{{"Boss", GuildRank::Master}};
        c.arrange();
        const ItemSlot before = Bag(p)[static_cast<size_t>(c.bagSlot)];
        Bank::CmdSwapInventoryBank(p, c.bagSlot, c.bankSlot, true);
        EXPECT_EQ(Bag(p)[static_cast<size_t>(c.bagSlot)], before) << c.what;
        EXPECT_EQ(p.clanBank[0].amount, 0) << c.what;
        EXPECT_EQ(CallTrace::Count("Kaya", "TargetShowPopupMessage"), c.popup ? 1 : 0) << c.what;
        if (c.popup) {
            EXPECT_EQ(CallTrace::Count("Kaya", std::string("TargetShowPopupMessage(") + c.popup + ")"), 1) << c.what;
        }
    }
    EXPECT_EQ(Rows("INV_TO_CLAN_BANK"), 0);
    EXPECT_EQ(ClanRow("Wolves").slots[0].amount, 0);

    // A non-master is answered first whatever the amount; a master's zero or overdraft moves nothing.
    CallTrace::Clear();
    p.guild.members = std::vector<GuildMember>{{"Boss", GuildRank::Master}};
    Bank::CmdSwapMoneyInvToBank(p, 0, true);
    Bank::CmdSwapMoneyBankToInv(p, -4, true);
    EXPECT_EQ(CallTrace::Count("Kaya", "TargetShowPopupMessage(only_clan_master_do_it)"), 2);
    p.guild.members = std::vector<GuildMember>{{"Kaya", GuildRank::Master}};
    Bank::CmdSwapMoneyInvToBank(p, 1001, true);
    Bank::CmdSwapMoneyBankToInv(p, 1, true);
    EXPECT_EQ(Gold(p).Get(), 1000);
    EXPECT_EQ(ClanRow("Wolves").money, 0);
}

// Two map servers on one database: each master holds a copy; a move from a stale copy is refused
// and the stored bank is sent again, so nothing is duplicated or lost.
TEST_P(BankTest, AMoveFromAStaleCopyIsRefused) {
    // Two players in one process stand in for two servers: each keeps its own clanBank copy and
    // they share the stored row.
    Player& a = Customer(1000, "Kaya");
    Player& b = Customer(1000, "Deniz");
    JoinClan(a, "Wolves", {{"Kaya", GuildRank::Master}});
    JoinClan(b, "Wolves", {{"Deniz", GuildRank::Master}});  // master on both servers
    ClanBankOps::CmdSyncClanBank(a);
    ClanBankOps::CmdSyncClanBank(b);
    Bag(a).Set(0, Piece("sword_warrior", 1, "SWORDAA"));
    Bag(b).Set(0, Piece("sword_warrior", 1, "SWORDBB"));

    Bank::CmdSwapInventoryBank(a, 0, 5, true);
    Bank::CmdSwapMoneyInvToBank(a, 400, true);
    Bank::CmdSwapInventoryBank(b, 0, 5, true);  // b's copy still shows slot 5 empty
    // The refusal leaves b's sword in the bag and replaces b's whole copy, balance included, with
    // the stored one.
    EXPECT_EQ(Bag(b)[0].item.IdentifyID, "SWORDBB");
    EXPECT_EQ(b.clanBank[5].item.IdentifyID, "SWORDAA");  // the stored bank, sent again
    EXPECT_EQ(b.clanBankMoney, 400);

    // Taking the same sword out on both: once.
    b.clanBank = a.clanBank;  // (both copies current)
    // This empties slot 5 in the row, so b's copy, current a moment ago, is stale when b asks for
    // the same sword.
    Bank::CmdSwapBankInventory(a, 5, 3, true);
    Bank::CmdSwapBankInventory(b, 5, 3, true);
    EXPECT_EQ(Bag(a)[3].item.IdentifyID, "SWORDAA");
    EXPECT_EQ(Bag(b)[3].amount, 0);
    b.clanBankMoney = 900;  // a stale balance cannot be drawn
    // 900 is within the balance b sees, so b's copy would allow it. The stored 400 decides, and
    // then replaces the 900.
    Bank::CmdSwapMoneyBankToInv(b, 900, true);
    EXPECT_EQ(Gold(b).Get(), 1000);
    EXPECT_EQ(b.clanBankMoney, 400);

    StoredClanBank row = ClanRow("Wolves");
    EXPECT_EQ(row.slots[5].amount, 0);
    EXPECT_EQ(row.money, 400);
    EXPECT_EQ(StoredOf(a).inventory[3].item.IdentifyID, "SWORDAA");
    EXPECT_EQ(Bag(b)[0].item.IdentifyID, "SWORDBB");
    // The row was created with 0 gold while b holds 1000 live, so a save of b would show here as
    // 1000.
    EXPECT_EQ(StoredOf(b).gold, 0);  // b's row was never written
    EXPECT_EQ(Rows("CLAN_BANK_TO_INV"), 1);

    // A member loading the bank afterwards sees the master's moves.
    Player& m = Customer(0, "Ece");
    // This player is no master and has made no move, so the 400 and the emptied slot 5 can only
    // come from the row.
    JoinClan(m, "Wolves", {{"Kaya", GuildRank::Master}, {"Ece", GuildRank::Member}});
    ClanBankOps::CmdSyncClanBank(m);
    EXPECT_EQ(m.clanBankMoney, 400);
    EXPECT_EQ(m.clanBank[5].amount, 0);
}

// Runs each BankTest once per SQL dialect; without a PostgreSQL server that half is skipped in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Drivers, BankTest, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL), DriverName);

// The one-piece command keeps the deletion rules and writes the "sildi" row.
class PieceTest : public EntityScene {};

TEST_F(PieceTest, AmountDusurKeepsTheDeletionRules) {
    std::vector<std::string> rows;
    // Collects log calls in a list instead of a table. The lambda holds rows by reference, so it
    // must not be called after the test returns.
    EntityHooks::Current().InsertLog = [&](const std::string& giver, const std::string& receiver,
                                           const std::string& way, const std::string& id, const std::string& name,
                                           int64_t) { rows.push_back(giver + "/" + receiver + "/" + way + "/" + id + "/" + name); };
    Player& p = MakePlayer("Ece");
    p.GhostMode = false;
    auto& bag = p.GetComponent<OnlyOwnerSync>()->inventory;
    while (bag.size() < 40) bag.Add(ItemSlot());
    auto piece = [](int8_t lock) {
        Item it(ScriptableItem::GetItem("potion_health"));
        it.IdentifyID = "ID" + std::to_string(lock);
        it.cantTradable = lock;
        return ItemSlot(it, 3);
    };
    bag.Set(1, piece(0));
    bag.Set(2, piece(2));
    bag.Set(30, piece(0));
    // Five refusals, then one accepted slot: -1 and 40 lie outside the 40-slot bag, 2 is locked,
    // 30 is off the main page and 5 is empty. Slot 1 alone goes from 3 to 2, which leaves a single
    // log row.
    for (int32_t slot : {-1, 2, 30, 40, 5, 1}) Inventory::CmdAmountDusur(p, slot);
    EXPECT_EQ(bag[1].amount, 2);
    EXPECT_EQ(bag[2].amount, 3);   // locked
    EXPECT_EQ(bag[30].amount, 3);  // off the main page
    EXPECT_EQ(rows, std::vector<std::string>{"Ece/Cop/sildi/potion_health/ID0"}) << "the item name, then its id";
    SetState(p, StateEnum::TRADING);
    Inventory::CmdAmountDusur(p, 1);
    EXPECT_EQ(bag[1].amount, 2);

    // A log that throws does not keep the item.
    SetState(p, StateEnum::IDLE);
    EntityHooks::Current().InsertLog = [](auto&&...) { throw std::runtime_error("down"); };
    // Removes the whole remaining stack of 2, not one piece. The exception has to end inside the
    // command, since escaping it would fail the test here.
    Inventory::CmdInventoryDelete(p, 1);
    EXPECT_EQ(bag[1].amount, 0);
}

TEST_F(PieceTest, SaveRequestsAreLimited) {
    Player& p = MakePlayer("Ece");
    EXPECT_TRUE(Bank::SaveMeAllowed(p));
    FrameLoop::StepFrames(100, 0.04);  // 4 s
    // This refusal must not restart the wait, or the request at 5.2 s, only 1.2 s after it, would
    // be refused as well.
    EXPECT_FALSE(Bank::SaveMeAllowed(p));
    FrameLoop::StepFrames(30, 0.04);   // 5.2 s after the first
    EXPECT_TRUE(Bank::SaveMeAllowed(p));
    EXPECT_FALSE(Bank::SaveMeAllowed(p));
}

}  // namespace
