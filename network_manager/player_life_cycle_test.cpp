#include "network_manager/player_life_cycle.h"

#include "entities/entity_test_fixture.h"
#include "platform/engine/dates.h"

namespace {

using PlayerLife = EntityScene;

// The set-up arms the worn-item expiry and the late ability pass: an expired worn item goes at
// the first pass, 300 s after set-up, and the abilities follow the buffs 15 s after set-up.
TEST_F(PlayerLife, SetUpArmsTheItemExpiryAndTheLateAbilities) {
    Player& p = MakePlayer("Ayla");
    ItemSlot old(Item(ScriptableItem::GetItem(std::string("helmet_warrior"))), 1);
    old.item.lastTime = Dates::FormatLocal(Dates::Now() - std::chrono::hours(1));
    p.equipment.Set(1, old);
    auto& life = p.sceneObject().AddComponent<PlayerServerLife>();
    FrameLoop::Step(0.02);  // Start
    FrameLoop::Step(PlayerServerLife::kSetupDelay);
    int32_t before = p.healthMax.Get();
    p.healthMax = before + 777;  // stale until the next ability pass
    FrameLoop::Step(PlayerServerLife::kAbilityDelay - 1.0);
    EXPECT_EQ(p.healthMax.Get(), before + 777);
    FrameLoop::Step(1.5);
    EXPECT_EQ(p.healthMax.Get(), before) << "the 15 s ability pass";
    EXPECT_EQ(p.equipment[1].amount, 1);
    FrameLoop::Step(300.0 - PlayerServerLife::kAbilityDelay);
    EXPECT_EQ(p.equipment[1].amount, 0) << "the worn-item expiry";
    (void)life;
}

}  // namespace

#include "network_manager/network_manager_mmo.h"

namespace {

using RealmCopies = EntityScene;

// Opening realms copies each living monster of the base population into every new realm's
// zone; closing a realm takes its copies away.
TEST_F(RealmCopies, OpeningARealmCopiesItsMonstersAndClosingRemovesThem) {
    NetworkManagerMMO m;
    m.server().StartWithoutTransport();
    Monster& wolf = MakeMonster("wolf");
    Monster& dead = MakeMonster("dead");
    wolf.isMonster = dead.isMonster = true;
    wolf.GetComponent<NetworkIdentity>()->sceneId = 10001;
    dead.GetComponent<NetworkIdentity>()->sceneId = 10002;
    m.server().Spawn(wolf.sceneObject());
    m.server().Spawn(dead.sceneObject());
    dead.SetHealth(0);
    m.CreateRealm(2);
    FrameLoop::Step(0.02);  // the copies start
    EXPECT_EQ(m.realmCount, 3);
    std::map<int32_t, int> perZone;
    for (auto& [netId, id] : m.server().spawned()) {
        ++perZone[id->observerZone];
        if (id->observerZone != 0) {
            EXPECT_EQ(id->assetId, RealmCopyAssetId(10001));
        }
    }
    EXPECT_EQ(perZone, (std::map<int32_t, int>{{0, 2}, {1, 1}, {2, 1}}));
    m.CloseRealm(2);
    FrameLoop::Step(0.02);
    perZone.clear();
    for (auto& [netId, id] : m.server().spawned()) ++perZone[id->observerZone];
    EXPECT_EQ(perZone, (std::map<int32_t, int>{{0, 2}, {1, 1}}));
    m.server().Shutdown();
}

}  // namespace

#include "network_manager/player_records.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"

namespace {

using HeldDatabase = EntityScene;

// Another process holding the SQLite file costs one short wait, not one per save: for a moment
// after a save meets the lock, the others are not tried and fail with its fault (so they are
// kept as any failed save); after that moment they are tried again and land.
TEST_F(HeldDatabase, SavesAfterOneThatMetTheLockWaitForTheRetry) {
    sql::TestDatabase db(sql::Dialect::SQLite);
    Database::Open(db.Open(), true);
    Database::UseServerJournal(Database::Connection());
    Database::SetLockWait(std::chrono::milliseconds(2));
    NetworkManagerMMO m;
    std::vector<Player*> players;
    for (const char* name : {"Ayla", "Bora", "Cem"}) {
        Player& p = MakePlayer(name);
        p.account = name;
        Database::ExecuteNonQuery("INSERT INTO accounts (name, password, nation) VALUES (@n, 'x', 1)", {{"@n", name}});
        Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@n, '0', 0)", {{"@n", name}});
        CharacterRecord c = PlayerRecords::FromPlayer(p);
        Database::CharacterSaveOnCreate(c, "", 1);
        p.CharacterID = Database::CharactersForAccount(c.account).back();
        players.push_back(&p);
    }
    auto holder = db.Open();
    holder->ExecuteScript("BEGIN EXCLUSIVE");
    std::string fault = m.SavePlayer(*players[0], true, true);
    ASSERT_FALSE(fault.empty());
    EXPECT_TRUE(Database::IsHeldElsewhere(std::runtime_error(fault))) << fault;
    holder->ExecuteScript("COMMIT");
    // Free again, but within the moment: not tried.
    players[1]->level = 9;
    EXPECT_FALSE(m.SaveOnlinePlayer(*players[1]));
    EXPECT_EQ(m.SavePlayer(*players[2], true, true), fault);

    FrameLoop::Step(NetworkManagerMMO::kHeldDatabasePause + 0.1);
    EXPECT_TRUE(m.SavePlayer(*players[2], true, true).empty());
    Player::onlinePlayersList().push_back(players[1]);
    EXPECT_EQ(m.RetryPendingSaves(), 1) << "the failed periodic save is retried";
    EXPECT_EQ(Database::ExecuteScalar("SELECT level FROM characters_new WHERE id = @id", {{"@id", players[1]->CharacterID}})
                  ->AsInt32(),
              9);
    EXPECT_FALSE(Database::IsHeldElsewhere(std::runtime_error("UNIQUE constraint failed")));
    Database::Reset();
}

}  // namespace
