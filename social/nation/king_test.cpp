/*
 * Calls the king's commands directly on stored players and checks what they leave behind in the
 * call trace, the database and this server's settings copy. King() prepares most tests: it writes
 * the king and the treasury to KING_SETTINGS and reloads the copy. A test that then changes the
 * tables without a reload plays another server at work, which shows whether a command trusts the
 * copy or the stored value. Cases inside a test build on each other, so their order matters. The
 * suite runs once for each database dialect.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/engine/dates.h"
#include "platform/engine/scene.h"
#include "social/nation/nation_test_fixture.h"
#include "world/spawning/spawning.h"

namespace {

using namespace Nation;

class Kingdom : public NationScene {
protected:
    // The rules test fixes the clock; it is released here so that the next test does not inherit
    // the date.
    void TearDown() override {
        Dates::SetNowForTests(std::nullopt);
        NationScene::TearDown();
    }
    // The stored treasury. The server's own copy is read through NationCaseBase, and the tests
    // compare the two.
    static int64_t Treasury(int nation = 1) { return Database::KINGNationCase(nation); }
};

TEST_P(Kingdom, CandidatesAndOneVotePerAccount) {
    Player& v = Stored("Voter", 1, 0, "family");
    CmdRequestCandidatesList(v);
    EXPECT_EQ(Calls(v, "TargetSyncCandidateList(<none>)"), 1) << "no election: the text is absent";
    Database::ExecuteNonQuery("INSERT INTO KING_CANDIDATE (name, nation) VALUES ('Cand1', 1), ('Cand2', 1), ('Orky', 2)");
    CmdRequestCandidatesList(v);
    // The voter is of nation 1, so Orky is left out. A comma follows each name, the last one too.
    EXPECT_EQ(Calls(v, "TargetSyncCandidateList(Cand1,Cand2,)"), 1);

    struct Case {
        int32_t level, premium;
        const char* candidate;
        const char* answer;  // "" for none
    };
    // One voter runs through all rows, so the vote for Cand2 decides the rows after it. Level 50
    // itself is enough, whatever the key says, and a premium of 0 refuses even then.
    const std::vector<Case> cases = {
        {49, 1, "Cand1", "only_above_50lv_and_pre_vote"},
        {50, 0, "Cand1", "only_above_50lv_and_pre_vote"},
        {50, 1, "Orky", ""},     // a candidate of the other nation
        {50, 1, "cand1", ""},    // compared exactly
        {50, 1, "Cand2", "you_voted Cand2 succesfully_text"},
        {50, 1, "Cand1", "already_voted"},
        {10, 0, "Cand1", "already_voted"},  // the vote check comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + c.candidate);
        // Cleared for each row, so the counts below belong to this attempt alone.
        CallTrace::Clear();
        v.level = c.level;
        v.PremiumType = c.premium;
        CmdVoteFor(v, c.candidate);
        EXPECT_EQ(Calls(v, "TargetVoteDonut("), std::string(c.answer).empty() ? 0 : 1);
        if (*c.answer) {
            EXPECT_EQ(Calls(v, std::string("TargetVoteDonut(") + c.answer + ")"), 1);
        }
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM KING_ELECTION"), 1);
    // The vote is kept under the account, not the character, which is what the sibling below runs
    // into.
    EXPECT_EQ(Text("SELECT voter FROM KING_ELECTION"), "family");

    // Another character of the account, of the other nation.
    Player& sibling = Stored("Sibling", 2, 0, "family");
    // Level, premium and candidate would all do for this character, so the only thing left to
    // refuse the vote is the account's earlier one.
    sibling.level = 60;
    sibling.PremiumType = 1;
    CmdVoteFor(sibling, "Orky");
    EXPECT_EQ(Calls(sibling, "TargetVoteDonut(already_voted)"), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM KING_ELECTION"), 1);
}

TEST_P(Kingdom, TheBatonGoesOnlyToTheNamedKingOneMoreAtEachRequest) {
    Player& k = King("Arthur", 1, 0);
    Player& other = Stored("arthur2");
    other.King = 1;  // marked, but not the name of the reload
    CmdRequestKingItem(other);
    EXPECT_EQ(Popups(other, "not_king"), 1);
    EXPECT_EQ(other.InventoryCountWithName("silah_KingBaton"), 0);

    CmdRequestKingItem(k);
    CmdRequestKingItem(k);
    ASSERT_EQ(k.InventoryCountWithName("silah_KingBaton"), 2) << "each request adds one";
    // A set drops duplicates: two batons with the same identifier would leave one entry.
    std::set<std::string> ids;
    for (const ItemSlot& s : Bag(k))
        if (s.amount > 0 && s.item.name() == "silah_KingBaton") {
            EXPECT_EQ(s.item.IdentifyID.size(), 7u);
            ids.insert(s.item.IdentifyID);
        }
    EXPECT_EQ(ids.size(), 2u) << "each with its own identifier";

    // Replaced at a reload: the flag stays, the rights go.
    Database::ExecuteNonQuery("UPDATE KING_SETTINGS SET king1='Lancelot'");
    // The new name counts only once the copy is reloaded. k.King is still 1, so the refusal comes
    // from the name.
    Reload();
    CallTrace::Clear();
    CmdRequestKingItem(k);
    EXPECT_EQ(Popups(k, "not_king"), 1);
    // 3 is a tax within the limit, so nothing but the lost kingship can refuse it.
    CmdSetKingSetting(k, 3, "tax");
    EXPECT_TRUE(PopupsOf(k) == std::vector<std::string>{"not_king"}) << "the replaced king sets nothing";
}

TEST_P(Kingdom, RulesTaxAndTheirLimits) {
    // End texts carry minutes only, so the 20 seconds vanish: 30 minutes for charEvent give 10:30
    // and two hours for expEvent give 12:00.
    Dates::SetNowForTests(Dates::ParseOrThrow("01.06.2030 10:00", Dates::kDayMinute, Dates::Zone::Local) +
                          std::chrono::seconds(20));
    Player& k = King("Arthur", 1, 60000000);
    struct Case {
        const char* setting;
        int32_t amount;
        const char* popup;  // "" for no answer
        int64_t treasuryAfter;
        const char* end;
    };
    // The treasury runs down from row to row at 5,000,000 a point: charEvent 10 takes 50,000,000
    // of 60,000,000, expEvent 3 would need 15,000,000 of the 10,000,000 left, and expEvent 2 takes
    // exactly the rest. The tax costs nothing. Price 430 x 5,000,000 is above 2,147,483,647; in 32
    // bits it would turn negative and pass as affordable.
    const std::vector<Case> cases = {
        {"tax", 4, "succesfully_setted_tax", 60000000, ""},
        {"tax", 5, "maximum_4", 60000000, ""},
        {"tax", 0, "", 60000000, ""},
        {"tax", -1, "", 60000000, ""},
        {"fooEvent", 1, "", 60000000, ""},
        {"charEvent", 10, "succesfully_setted_event", 10000000, "01.06.2030 10:30"},
        {"charEvent", 1, "event_already_active", 10000000, "01.06.2030 10:30"},
        {"expEvent", 3, "you_dont_have_enough_money", 10000000, ""},
        {"expEvent", 2, "succesfully_setted_event", 0, "01.06.2030 12:00"},
        {"dropEvent", 430, "you_dont_have_enough_money", 0, ""},  // 2,150,000,000: no wrap
        {"dropEvent", 2147483647, "you_dont_have_enough_money", 0, ""},
    };
    int rulesReplies = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.amount));
        CallTrace::Clear();
        CmdSetKingSetting(k, c.amount, c.setting);
        // The list reads expEvent, dropEvent, bpEvent, charEvent, coinEvent, tax. It has this form
        // only after expEvent 2 is bought, so the sum over all rows is 1.
        rulesReplies += Calls(k, "TargetResponseSyncWarlordRules(2 0 0 10 0 4 )");
        std::vector<std::string> popups = PopupsOf(k);
        EXPECT_EQ(popups.size(), std::string(c.popup).empty() ? 0u : 1u);
        if (!popups.empty()) {
            EXPECT_EQ(popups[0], c.popup);
        }
        EXPECT_EQ(Treasury(), c.treasuryAfter);
        EXPECT_EQ(ItemServices::Settings().NationCaseBase(1), c.treasuryAfter);
        // The tax has no end time and fooEvent is no rule. The others are looked up as
        // "setting,nation", and a rule that was never started has an entry with an empty text.
        if (std::string(c.setting) != "tax" && std::string(c.setting) != "fooEvent") {
            EXPECT_EQ(ItemServices::Settings().KingEventsEnds.at(std::string(c.setting) + ",1"), c.end);
        }
    }
    EXPECT_EQ(ItemServices::Settings().KingTax(1), 4.0f);
    EXPECT_EQ(ItemServices::Settings().KingCharEvents[0], 10.0f);
    EXPECT_EQ(ItemServices::Settings().KingExpEvents[0], 2.0f);
    EXPECT_EQ(rulesReplies, 1) << "the rules reply after the last purchase";
    // The fixture writes a log line as kind, from>to, id/item and money. Here the receiver and the
    // item are empty, which explains the bare > and /.
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "SET_KING_RULE Arthur> charEvent/ 10"), 1);
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "SET_KING_TAX Arthur> tax/ 4"), 1);
}

TEST_P(Kingdom, AnotherServersSpendingAndRulesAreSeenInTheStatement) {
    Player& k = King("Arthur", 1, 100000000);
    // Another server spent most of it and started the drop rule since this server's reload.
    Database::ExecuteNonQuery("UPDATE KING_SETTINGS SET king1NationCase = 20000000");
    // Written to the table only: the copy still takes the drop rule for free, so the refusal below
    // must come from the store.
    Database::SetKingRule("dropEvent", 1, 5, "01.01.2099 10:00");
    CmdSetKingSetting(k, 1, "dropEvent");
    EXPECT_EQ(Popups(k, "event_already_active"), 1);
    // 10 points cost 50,000,000: the copy of 100,000,000 would allow it, the stored 20,000,000
    // does not.
    CmdSetKingSetting(k, 10, "expEvent");
    EXPECT_EQ(Popups(k, "you_dont_have_enough_money"), 1);
    EXPECT_EQ(Text("SELECT valueString FROM KING_RULES WHERE setting='expEvent' AND nation=1"), "")
        << "an unpaid rule is not started";
    EXPECT_EQ(Treasury(), 20000000);
    EXPECT_EQ(ItemServices::Settings().NationCaseBase(1), 20000000) << "the copy follows the stored value";
    CmdSpawnKingBoss(k, "");
    EXPECT_EQ(Popups(k, "not_enough_money"), 1);
    // One more than the treasury holds is refused and changes nothing; the exact sum goes through
    // and leaves 0.
    EXPECT_FALSE(Database::UpdateNationWithdraw(1, 20000001));
    EXPECT_TRUE(Database::UpdateNationWithdraw(1, 20000000));
    EXPECT_EQ(Treasury(), 0);
}

TEST_P(Kingdom, GiftsPayFromTheTreasuryIntoTheStoredReceiver) {
    Player& k = King("Arthur", 1, 1000);
    Player& b = Stored("Bob", 2, 5);
    CmdSendKingGiftToPlayer(k, "Bob", 0);
    CmdSendKingGiftToPlayer(k, "Nobody", 10);
    // One popup for two attempts: the gift of 0 gets no answer, and the only text is for the
    // unknown Nobody.
    EXPECT_TRUE(PopupsOf(k) == std::vector<std::string>{"player_is_not_online"});
    CmdSendKingGiftToPlayer(k, "Bob", 400);
    CmdSendKingGiftToPlayer(k, "Bob", 600);  // exactly what is left, tested against the lowered copy
    CmdSendKingGiftToPlayer(k, "Bob", 1);
    EXPECT_EQ(Popups(k, "succesfully_send_gift"), 2);
    EXPECT_EQ(Popups(k, "not_enough_money"), 1);
    EXPECT_EQ(Calls(k, "TargetSuccesfullySendedGiftToPlayer(Bob, 600)"), 1);
    EXPECT_EQ(Gold(b), 1005);
    // The row was inserted with gold 0 while the live player had 5, so 1005 shows that the
    // player's whole gold was written and not just the 1000 of the gifts.
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Bob'"), 1005) << "saved with the payment";
    EXPECT_EQ(Treasury(), 0);
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "GIVE_KING_GIFT Arthur>Bob / 600"), 1);

    // The copy claims more than the store holds (another server spent it): nothing moves.
    Database::ExecuteNonQuery("UPDATE KING_SETTINGS SET king1NationCase = 100");
    // This is nation 1's copy. At 1000 it lets the gift of 500 past the first check, and the
    // stored 100 then stops it. The copy ends at 100 again.
    ItemServices::Settings().ElfNationCaseBase = 1000;
    CmdSendKingGiftToPlayer(k, "Bob", 500);
    EXPECT_EQ(Popups(k, "not_enough_money"), 2);
    EXPECT_EQ(Gold(b), 1005);
    EXPECT_EQ(Scalar("SELECT gold FROM characters_new WHERE name='Bob'"), 1005);
    EXPECT_EQ(ItemServices::Settings().NationCaseBase(1), 100);
}

TEST_P(Kingdom, TheBossIsPaidOnlyWhenItCanAppear) {
    // One coin below the price of 75,000,000.
    Player& k = King("Arthur", 1, 74999999);
    SceneObject& o = SceneObject::Create("SpawnManager");
    o.SetTag("SpawnManager");
    auto& spawner = o.AddComponent<SpawnMobs>();
    CmdSpawnKingBoss(k, "ignored");
    EXPECT_EQ(Popups(k, "not_enough_money"), 1);
    Database::ExecuteNonQuery("UPDATE KING_SETTINGS SET king1NationCase = 75000000");
    Reload();
    CmdSpawnKingBoss(k, "ignored");
    EXPECT_EQ(Treasury(), 75000000) << "no template for the drawn id: nothing paid";
    EXPECT_EQ(Popups(k, "succesfully_spawned"), 0);
    const char* names[] = {"KingBossTitan", "KingBossHydra", "KingBossGolem", "KingBossWyvern", "KingBossLich",
                           "KingBossBehemoth", "KingBossPhoenix"};
    // Fills the ids 990501 to 990507, the whole range a boss can be drawn from, so the result does
    // not depend on the draw.
    for (int i = 0; i < 7; ++i) spawner.spawnables.push_back({names[i], std::to_string(kFirstKingBoss + i)});
    for (const char* n : names) EXPECT_TRUE(Scene::TemplateExists(n)) << n << " is shipped";
    CmdSpawnKingBoss(k, "ignored");
    EXPECT_EQ(Popups(k, "succesfully_spawned"), 1);
    EXPECT_EQ(Calls(k, "TargetSuccesfullySpawnedBoss()"), 1);
    EXPECT_EQ(Treasury(), 0);
    // The name passed in leaves no mark: the log has the king on both sides.
    EXPECT_EQ(std::count(logs_.begin(), logs_.end(), "KING_SPAWNED_BOSS Arthur>Arthur / 0"), 1);
}

TEST_P(Kingdom, MessagesBelongToTheKingOfTheLastReload) {
    Database::InsertKingMessage("OldKing", "from the old days");
    Player& k = King("Arthur", 1, 0);
    Player& b = Stored("Bob", 1);
    CmdRequestKingMessages(b);
    EXPECT_EQ(Calls(b, "TargetResponseKingMessages()"), 1) << "a new king starts with an empty list";
    // Bob is no king, so his line is not stored. Arthur's is, under his own name although the call
    // says OldKing: the list below holds just that one message, closed by a bar.
    CmdAddKingMessageToLogs(b, "Arthur", "fake");
    CmdAddKingMessageToLogs(k, "OldKing", "Arthur: hello (01.06.2030 10:00)");
    CmdRequestKingMessages(b);
    EXPECT_EQ(Calls(b, "TargetResponseKingMessages(Arthur: hello (01.06.2030 10:00)|)"), 1);
    CmdRequestSyncWarlords(b);
    EXPECT_EQ(Calls(b, "TargetResponseSyncWarlords(Arthur, , 0, 0)"), 1);
}

// The PostgreSQL run is skipped by the fixture when no test database is available.
INSTANTIATE_TEST_SUITE_P(Drivers, Kingdom, ::testing::Values(sql::Dialect::SQLite, sql::Dialect::PostgreSQL), DialectName);

}  // namespace
