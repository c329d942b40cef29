/*
 * Runs each auction-house test once per database dialect the suite is instantiated with, on top of
 * the shared trade scene. SetUp adds the service object and captures log lines. The helpers then
 * seat characters, fill bags and write gift rows, and read stored rows back through SQL, so a test
 * can compare live players with what was saved.
 */
#pragma once
// A first-channel server scene with the auction-house service and traders on a real database of
// the driver the test is run with.
#include "entities/call_trace.h"
#include "foundation/utils.h"
#include "platform/engine/frame_loop.h"
#include "platform/physics/physics.h"
#include "trade/trade_test_fixture.h"
#include "trade/trading_shack.h"

class ShackTest : public TradeScene, public ::testing::WithParamInterface<sql::Dialect> {
public:
    sql::Dialect Driver() const override { return GetParam(); }
    void SetUp() override {
        TradeScene::SetUp();
        // Without a database the setup ends here and shack_ stays null, so a test must not use it
        // then.
        if (!db_) return;
        // Registered only when absent, so a second SetUp in the same process does not register a
        // name twice.
        if (!Scene::IsRegistered("CapsuleCollider")) Physics::RegisterComponents();
        if (!Scene::IsRegistered("NetworkIdentity")) Scene::RegisterComponent<NetworkIdentity>("NetworkIdentity");
        ServerSettings& s = ItemServices::Settings();
        s.TradingShackActive = 1;
        s.OfflineMerchantActive = 1;
        SceneObject& o = SceneObject::Create("TradingShack");
        o.SetTag("TradingShack");
        shack_ = &o.AddComponent<TradingShack>();
        EntityHooks::Current().ChatTargetAddLogOnlyMessage = [this](Player& p, const std::string& t) {
            lines_.push_back(p.entityName() + " " + t);
        };
    }
    // Level 35 is the lowest that may trade, so a seated player passes the level checks.
    Player& Seat(const std::string& name, int64_t gold, int32_t channel = 0) {
        Player& p = Trader(name, 35, gold);
        p.channel = channel;
        return p;
    }
    // The result is dereferenced unchecked: the query must yield a value.
    static int64_t Scalar(const std::string& q, const sql::Params& args = {}) {
        return Database::ExecuteScalar(q, args)->AsInt64();
    }
    // Reads the saved row, not the live player; a character with that name must already have one.
    static std::pair<std::vector<ItemSlot>, int64_t> Stored(const std::string& name) {
        sql::Rows r = Database::ExecuteReader("SELECT inventory, gold FROM characters_new WHERE name=@n", {{"@n", name}});
        std::vector<ItemSlot> bag;
        ItemString::LoadInventory(bag, 28, r.at(0)[0].AsText());
        return {bag, r.at(0)[1].AsInt64()};
    }
    static int64_t Said(const std::string& who, const std::string& call) { return CallTrace::Count(who, call); }
    static std::vector<TradingShackRow> RowsOf(const std::string& account) {
        std::vector<TradingShackRow> out;
        for (const sql::Row& r : Database::ExecuteReader("SELECT id FROM TRADING_SHACK WHERE owner=@o ORDER BY id", {{"@o", account}}))
            out.push_back(*TradingShack::ReadRow(r.at(0).AsInt64()));
        return out;
    }
    // Occupied slots keep their goods: with 3 taken, the other 25 are filled.
    static void Fill(Player& p, const std::string& item = "sword_warrior") {
        for (size_t i = 0; i < 28; ++i)
            if (Bag(p)[i].amount == 0) Bag(p).Set(i, Piece(item, 1, "ABCDEFG"));
    }
    // A row as other features write it (gift packs, GM gifts, event prizes).
    static int64_t GiftRow(const std::string& account, const std::string& item, int64_t price, int32_t arti = 0,
                           const std::string& ownerName = "Anyone", const std::string& kind = "GIFT") {
        Database::ExecuteNonQuery("INSERT INTO TRADING_SHACK (owner, item, price, itemName, itemArti, ownerName) "
                                  "VALUES (@o, @i, @p, @k, @a, @n)",
                                  {{"@o", account}, {"@i", item}, {"@p", price}, {"@k", kind}, {"@a", arti}, {"@n", ownerName}});
        // The highest id is the row just written as long as ids ascend and nothing else inserts in
        // between.
        return Scalar("SELECT max(id) FROM TRADING_SHACK");
    }

    TradingShack* shack_ = nullptr;
    // One entry per log line: the receiver's name, a space, then the text.
    std::vector<std::string> lines_;
};

// The fixed id makes equal arguments build equal slots.
inline std::string Code(const std::string& item, int32_t n, int32_t arti = 0) {
    Item it(ScriptableItem::GetItem(item));
    it.IdentifyID = "q";
    it.arti = arti;
    return Utils::GetItemCodeFromItem(ItemSlot(it, n));
}

inline std::string DriverName(const ::testing::TestParamInfo<sql::Dialect>& i) {
    return i.param == sql::Dialect::SQLite ? "SQLite" : "PostgreSQL";
}
