/*
 * Gives each test its own database and a scene in which the social and nation features are freshly
 * registered. Every player exists twice, as a live object and as rows in accounts and
 * characters_new, and so does the king, in KING_SETTINGS and in the settings copy that Reload
 * fills. The helpers write or read one side at a time, which lets a test set the two apart and see
 * which one a command follows. Answers to clients are counted from the call trace, and log entries
 * gather in logs_.
 */
#pragma once
// A map server scene on the manual clock with the nation feature bound to a real database:
// stored players, a king named in KING_SETTINGS and the server's settings copy.
#include <gtest/gtest.h>

#include "entities/entity_test_fixture.h"
#include "entities/player_states.h"
#include "items/item_services.h"
#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "server/db/server_settings.h"
#include "social/nation/nation.h"
#include "social/social_feature.h"

class NationScene : public EntityScene, public ::testing::WithParamInterface<sql::Dialect> {
protected:
    void SetUp() override {
        // Returns before db_ is created; TearDown takes the null pointer as the sign that there is
        // nothing to undo.
        if (GetParam() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        EntityScene::SetUp();
        // The resets come before the two registrations, which fill these hooks again. The other
        // way round they would wipe what was just bound.
        SocialHooks::ResetForTests();
        PlayerStateHooks::ResetForTests();
        ItemServices::ResetForTests();
        Nation::Hooks::ResetForTests();
        RegisterSocialFeature(&PlayerRecords::FromPlayer);
        RegisterNationFeature(&PlayerRecords::FromPlayer, [] { return std::vector<std::string>{"Warrior", "Mage"}; });
        db_ = std::make_unique<sql::TestDatabase>(GetParam());
        Database::Open(db_->Open(), true);
        logs_.clear();
        EntityHooks::Current().InsertLog = [this](const std::string& a, const std::string& b, const std::string& kind,
                                                  const std::string& id, const std::string& item, int64_t money) {
            // For example "GIVE_KING_GIFT Arthur>Bob / 600": an empty id and item leave only the
            // slash between two spaces.
            logs_.push_back(kind + " " + a + ">" + b + " " + id + "/" + item + " " + std::to_string(money));
        };
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            hooks_.push_back(p.entityName() + " only " + t);
        };
    }
    void TearDown() override {
        if (!db_) return;
        SocialHooks::ResetForTests();
        PlayerStateHooks::ResetForTests();
        Nation::Hooks::ResetForTests();
        // The scene goes first, while the database is still open; the connection is dropped after
        // it.
        EntityScene::TearDown();
        Database::Reset();
    }

    // A stored character online on this server, of the account name + "_acc" unless given.
    Player& Stored(const std::string& name, uint8_t nation = 1, int64_t gold = 0, const std::string& account = "") {
        Player& p = MakePlayer(name);
        p.account = account.empty() ? name + "_acc" : account;
        p.channel = 1;
        p.nation = nation;
        p.healthMax = 1000;
        p.SetHealth(1000);
        // Only the live player gets this gold. The row below starts at 0, so gold found in
        // characters_new was put there by a save.
        p.GetComponent<OnlyOwnerSync>()->gold = gold;
        while (Bag(p).size() < ItemString::kInventoryEntries) Bag(p).Add(ItemSlot());
        while (p.equipment.size() < 24) p.equipment.Add(ItemSlot());
        // Several characters may share an account, so its row is inserted only once and keeps the
        // nation of the first. With Voter of nation 1 and then Sibling of nation 2 in "family",
        // the account stays at nation 1.
        if (Database::ExecuteScalar("SELECT count(*) FROM accounts WHERE name=@a", {{"@a", p.account}})->AsInt64() == 0)
            Database::ExecuteNonQuery("INSERT INTO accounts (name, password, nation) VALUES (@a, '', @n)",
                                      {{"@a", p.account}, {"@n", int32_t{nation}}});
        Database::ExecuteNonQuery(
            "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory) "
            "VALUES (@n, @a, 'Warrior', '', 1, 0, 3, 0, '0')",
            {{"@n", name}, {"@a", p.account}});
        // The id exists only once the row is inserted. The player goes online last, when all its
        // fields are set.
        p.CharacterID = Database::GetCharacterID(name);
        Player::AddOnline(p);
        return p;
    }
    // Names the king of a nation in the stored row and in this server's last reload.
    Player& King(const std::string& name, uint8_t nation, int64_t treasury) {
        // The king's own nation is the only one changed, so a test may name both kings in turn.
        // The flag on the player is set by hand because no character selection runs here.
        Database::ExecuteNonQuery(nation == 1 ? "UPDATE KING_SETTINGS SET king1=@k, king1NationCase=@t"
                                              : "UPDATE KING_SETTINGS SET king2=@k, king2NationCase=@t",
                                  {{"@k", name}, {"@t", treasury}});
        Reload();
        Player& k = Stored(name, nation);
        k.King = 1;
        return k;
    }
    static void Reload() {
        ServerSettings& s = ItemServices::Settings();
        // The first entry fills index 0, so that the nation number 1 or 2 is the index of its
        // king.
        s.KING = {std::string("BOS"), Database::KING(1), Database::KING(2)};
        GetKingInfos(s);
    }
    static SyncList<ItemSlot>& Bag(Player& p) { return p.GetComponent<OnlyOwnerSync>()->inventory; }
    static int64_t Gold(Player& p) { return p.GetComponent<OnlyOwnerSync>()->gold.Get(); }
    static void Give(Player& p, const std::string& item, int32_t slot = 0) {
        Item it(ScriptableItem::GetItem(item));
        // Each item given this way has the same identifier, and whatever lay in the slot is
        // replaced.
        it.IdentifyID = "ABCDEFG";
        Bag(p).Set(static_cast<size_t>(slot), ItemSlot(it, 1));
    }
    static int64_t Scalar(const std::string& sql, const sql::Params& args = {}) {
        return Database::ExecuteScalar(sql, args)->AsInt64();
    }
    static std::string Text(const std::string& sql, const sql::Params& args = {}) {
        return Database::ExecuteScalar(sql, args)->AsText();
    }
    // Matches the start of the recorded text: "TargetVoteDonut(" counts every answer, the full
    // text with its bracket just that one.
    static int Calls(const Player& p, const std::string& prefix) { return CallTrace::Count(p.entityName(), prefix); }
    static int Popups(const Player& p, const std::string& key) { return Calls(p, "TargetShowPopupMessage(" + key + ")"); }
    // Every popup the player got, in order.
    static std::vector<std::string> PopupsOf(const Player& p) {
        std::vector<std::string> out;
        const std::string prefix = "TargetShowPopupMessage(";
        for (const SentCall& c : CallTrace::Calls())
            if (c.sender == p.entityName() && c.text.rfind(prefix, 0) == 0)
                out.push_back(c.text.substr(prefix.size(), c.text.size() - prefix.size() - 1));
        return out;
    }

    std::unique_ptr<sql::TestDatabase> db_;
    std::vector<std::string> logs_;
};

// GoogleTest appends this to the test's name, where it must be unique and made of plain letters
// and digits.
inline std::string DialectName(const ::testing::TestParamInfo<sql::Dialect>& i) {
    return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL";
}
