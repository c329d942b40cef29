/*
 * Builds the scene the trade tests run in. SetUp resets the shared hooks and settings before it
 * registers the trade feature and opens a fresh test database, so settings changed by an earlier
 * test do not carry over. Trader then makes a player who exists twice, as a live object with a bag
 * and as a row in characters_new, and the small helpers read or build what the tests compare.
 */
#pragma once
// A server scene with traders: level-35 players with a full bag and a stored row in a real
// SQLite database, and the trade feature registered.
#include "entities/entity_test_fixture.h"
#include "entities/player_states.h"
#include "items/item_services.h"
#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "trade/pazar.h"
#include "trade/trade_feature.h"

class TradeScene : public EntityScene {
public:
    // A derived scene can return PostgreSQL to run the same tests there; SetUp then skips them
    // when no server is available.
    virtual sql::Dialect Driver() const { return sql::Dialect::SQLite; }
    void SetUp() override {
        if (Driver() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        EntityScene::SetUp();
        PlayerStateHooks::ResetForTests();
        ItemServices::ResetForTests();
        ServerSettings& s = ItemServices::Settings();
        s.TradeActive = 1;
        s.MerchantActive = 1;
        s.Taxes = {4.0f, 10.0f};
        RegisterTradeFeature(&PlayerRecords::FromPlayer);
        db_ = std::make_unique<sql::TestDatabase>(Driver());
        Database::Open(db_->Open(), true);
    }
    void TearDown() override {
        // db_ is still null when SetUp skipped. The base SetUp did not run in that case, so the
        // base TearDown must not run either.
        if (!db_) return;  // skipped
        EntityScene::TearDown();
        Database::Reset();
    }

    Player& Trader(const std::string& name, int32_t level = 35, int64_t gold = 1000) {
        Player& p = MakePlayer(name, "Warrior", level);
        p.sceneObject().AddComponent<PazarSYNC>();
        p.healthMax = 1000;
        p.SetHealth(1000);
        p.GhostMode = false;
        p.everyThingSetted = true;
        p.nation = 1;
        p.IsActivated = true;
        p.account = name + "_acc";
        p.channel = 1;
        Gold(p) = gold;
        while (Bag(p).size() < ItemString::kInventoryEntries) Bag(p).Add(ItemSlot());
        while (p.equipment.size() < 24) p.equipment.Add(ItemSlot());
        // The row starts with gold 0 and inventory '0' whatever the live player holds, so a test
        // can tell whether a save reached it. It must exist before GetCharacterID looks the name
        // up.
        Database::ExecuteNonQuery(
            "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory) "
            "VALUES (@n, @a, 'warrior', '', 1, 0, 3, 0, '0')",
            {{"@n", name}, {"@a", p.account}});
        p.CharacterID = Database::GetCharacterID(name);
        Player::AddOnline(p);
        return p;
    }
    static SyncVar<int64_t>& Gold(Player& p) { return p.GetComponent<OnlyOwnerSync>()->gold; }
    static SyncList<ItemSlot>& Bag(Player& p) { return p.GetComponent<OnlyOwnerSync>()->inventory; }
    static ItemSlot Piece(const std::string& item, int32_t n, const std::string& id = "q") {
        Item it(ScriptableItem::GetItem(item));
        it.IdentifyID = id;
        return ItemSlot(it, n);
    }
    // Counts log rows by their yol text, for example "TO TRADING SHACK" after a listing.
    static std::int64_t Rows(const std::string& way) {
        return Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol=@w", {{"@w", way}})->AsInt64();
    }

    std::unique_ptr<sql::TestDatabase> db_;
};
