/*
 * Gives each test an open database, the hooks the bank code calls, and a live player whose account
 * and character also exist as rows. Tests change the live player through Gold, Bag and Piece, run
 * a bank command, and then use Stored and Rows to see what reached the tables. Live and stored
 * state start out different on purpose of comparison: gold is set in memory while the row says 0.
 * Customer has to run before a test uses banker_, which is null until then.
 */
#pragma once
// A scene with a real database on either driver, stored characters and a bank NPC: the fixture
// of the bank and paid-item tests.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "entities/entity_test_fixture.h"
#include "items/bank.h"
#include "items/clan_bank.h"
#include "items/item_services.h"
#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "social/guild.h"
#include "world/npcs/npc_behaviour.h"

namespace banktest {

inline void SetState(Player& p, StateEnum s) { p.GetComponent<FastSync>()->state = static_cast<int32_t>(s); }

class BankTest : public EntityScene, public ::testing::WithParamInterface<sql::Dialect> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so db_ stays null and TearDown knows there is
        // nothing to undo.
        if (GetParam() == sql::Dialect::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        EntityScene::SetUp();
        ItemServices::ResetForTests();
        BankHooks::ResetForTests();
        RegisterNpcComponents();  // the bank NPC test of the world feature
        // Set after the resets above, which would otherwise drop these links to the player records
        // and guild rules.
        BankHooks::Current().RecordOf = &PlayerRecords::FromPlayer;
        ClanBankHooks::Current().MasterName = &GuildRules::MasterName;
        db_ = std::make_unique<sql::TestDatabase>(GetParam());
        Database::Open(db_->Open(), true);
    }
    void TearDown() override {
        if (!db_) return;
        // The scene goes first, while the database is still open. db_ itself is destroyed later,
        // with the fixture object.
        EntityScene::TearDown();
        BankHooks::ResetForTests();
        ClanBankHooks::ResetForTests();
        Database::Reset();
    }

    NpcBehaviour& Npc(bool bankService, Vector3 at) {
        SceneObject& o = SceneObject::Create(bankService ? "Banker" : "Smith");
        o.transform().SetPosition(at);
        o.AddComponent<NetworkIdentity>();
        o.AddComponent<FastSync>();
        o.AddComponent<OnlyOwnerSync>();
        auto& n = o.AddComponent<NpcBehaviour>(nlohmann::json{{"bank", bankService}});
        n.OnStartServer();
        FrameLoop::Step(0.02);
        n.healthMax = 100;
        // A bank NPC with zero health is refused as dead, so it needs health before a test can use
        // it.
        n.SetHealth(100);
        return n;
    }

    // A stored character with 1000 gold beside a bank NPC it targets.
    Player& Customer(int64_t gold = 1000, const std::string& name = "Kaya") {
        Player& p = MakePlayer(name);
        p.GhostMode = false;
        p.account = name + "_acc";
        p.channel = 1;
        p.healthMax = 100;
        p.SetHealth(100);
        while (Bag(p).size() < ItemString::kInventoryEntries) Bag(p).Add(ItemSlot());
        p.bank.assign(Bank::kBankSlots, ItemSlot());
        // The bank row comes first because the character row below stores its index.
        Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@a, '0', 0)",
                                  {{"@a", p.account}});
        p.BankIndex = Database::GetBankIndex(p.account);
        Database::ExecuteNonQuery(
            "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory, bankIndex) "
            "VALUES (@n, @a, 'warrior', '', 1, 0, 3, 0, '0', @b)",
            {{"@n", name}, {"@a", p.account}, {"@b", p.BankIndex}});
        p.CharacterID = Database::GetCharacterID(name);
        Gold(p) = gold;
        // Each call makes another banker and points banker_ at the newest; earlier customers keep
        // their own as target.
        banker_ = &Npc(true, {1, 0, 0});
        p.SetTarget(banker_);
        return p;
    }
    static SyncVar<int64_t>& Gold(Player& p) { return p.GetComponent<OnlyOwnerSync>()->gold; }
    static SyncList<ItemSlot>& Bag(Player& p) { return p.GetComponent<OnlyOwnerSync>()->inventory; }
    static ItemSlot Piece(const std::string& item, int32_t n, const std::string& id, int8_t bound = 0) {
        Item it(ScriptableItem::GetItem(item));
        it.IdentifyID = id;
        it.cantTradable = bound;
        return ItemSlot(it, n);
    }
    // Reads the row anew on each call and dereferences the result unchecked, so the player must
    // have come from Customer.
    static CharacterRecord Stored(const Player& p) { return *Database::CharacterLoad(p.CharacterID, false); }
    static int64_t Rows(const std::string& way) {
        return Database::ExecuteScalar("SELECT count(*) FROM logs WHERE yol=@w", {{"@w", way}})->AsInt64();
    }

    NpcBehaviour* banker_ = nullptr;
    std::unique_ptr<sql::TestDatabase> db_;
};


// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
inline std::string DriverName(const ::testing::TestParamInfo<sql::Dialect>& i) {
    return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace banktest
