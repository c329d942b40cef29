// The personal bank with a real map server: away from the bank NPC of "rizador" nothing moves;
// at it a client moves gold into the bank (its bound starting item stays out), reconnects and
// finds the gold there.
#include <gtest/gtest.h>

#include "entities/player.h"
#include "items/bank.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr uint64_t kBankerSceneId = 20031;

class BankRoad : public ::testing::TestWithParam<Driver> {
protected:
    void SetUp() override {
        if (GetParam() == Driver::PostgreSQL && !sql::TestDatabase::PgAvailable())
            GTEST_SKIP() << "GAME_TEST_PG is not set: PostgreSQL tests skipped";
        folder_ = std::make_unique<e2e::WorkFolder>(GetParam());
        e2e::PrepareClientProcess();
    }
    void TearDown() override {
        Database::Reset();
        Engine::ResetForTests();
    }
    std::unique_ptr<e2e::WorkFolder> folder_;
};

// The first item of the main page (the starting items are all bound).
int32_t FirstFilled(const Player& p) {
    for (int32_t i = 0; i < 28 && i < static_cast<int32_t>(p.onlyOwnerSync->inventory.size()); ++i)
        if (p.onlyOwnerSync->inventory[i].amount > 0) return i;
    return -1;
}

void Send(Player& me, const char* name, const auto&... args) { me.SendCommand(play::PlayerCall(name), name, args...); }

// Asks for the bank and waits for the answer.
bool FreshBank(Player& me) {
    PlayerBankState::Of(me).BankSet = false;
    Send(me, "CmdBankSetRequest");
    return e2e::PumpUntil([&] { return PlayerBankState::Of(me).BankSet; }, 5s);
}

TEST_P(BankRoad, GoldMovesOnlyAtTheBankerAndStaysAfterReconnecting) {
    e2e::WorkFolder& folder = *folder_;
    ASSERT_EQ(e2e::CreateAccount(folder, "saver", "safe road"), 0);
    e2e::GameProcess riz;
    uint16_t port = e2e::StartServer(riz, folder, "rizador", 1);
    ASSERT_NE(port, 0) << riz.output();

    auto c = play::Connect("saver", "safe road", port);
    play::LoadMapScene(*c, "rizador");
    ASSERT_TRUE(play::EnterLobby(*c, 1)) << riz.output();
    ASSERT_NE(play::MakeCharacter(*c, "Saver", 0), 0) << riz.output();
    folder.OpenDatabase();
    Database::ExecuteNonQuery("UPDATE characters_new SET gold=5000 WHERE name='Saver'");
    Database::Reset();
    Player* me = play::SelectCharacter(*c, "Saver", 1);
    ASSERT_NE(me, nullptr) << riz.output();
    e2e::PumpUntil([] { return false; }, 5500ms);  // the server takes commands once the player is set up

    NetworkIdentity* bankerId = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (bankerId = play::SceneObjectOnClient(*c, kBankerSceneId)) != nullptr; }))
        << riz.output();
    auto* banker = bankerId->GetComponent<NpcBehaviour>();
    ASSERT_NE(banker, nullptr);
    const int32_t slot = FirstFilled(*me);
    ASSERT_GE(slot, 0) << "the starting bag is empty";
    const ItemSlot item = me->onlyOwnerSync->inventory[static_cast<size_t>(slot)];

    // Targeted from ten steps away: nothing moves.
    ASSERT_TRUE(play::WalkTo(*me, banker->transform().position() + Vector3{0, 0, 10}, 4.0f));
    Send(*me, "CmdSetTarget", bankerId);
    ASSERT_TRUE(e2e::PumpUntil([&] { return me->target() == banker; })) << riz.output();
    Send(*me, "CmdSwapInventoryBank", slot, int32_t{0}, false);
    Send(*me, "CmdSwapMoneyInvToBank", int32_t{1000}, false);
    ASSERT_TRUE(FreshBank(*me)) << riz.output();
    ASSERT_EQ(me->bank.size(), static_cast<size_t>(Bank::kBankSlots));
    EXPECT_EQ(me->bank[0].amount, 0);
    EXPECT_EQ(me->bankMoney, 0);
    EXPECT_EQ(play::Gold(*me), 5000);
    EXPECT_EQ(me->onlyOwnerSync->inventory[static_cast<size_t>(slot)].amount, item.amount);

    // Beside the banker the gold goes in; the bound starting item stays in the bag.
    ASSERT_TRUE(play::WalkTo(*me, banker->transform().position() + Vector3{-1.5f, 0, 0}, 4.0f));
    Send(*me, "CmdSwapInventoryBank", slot, int32_t{0}, false);
    Send(*me, "CmdSwapMoneyInvToBank", int32_t{1000}, false);
    ASSERT_TRUE(FreshBank(*me)) << riz.output();
    EXPECT_TRUE(e2e::PumpUntil([&] { return me->bankMoney == 1000 && play::Gold(*me) == 4000; }, 5s)) << riz.output();
    EXPECT_EQ(me->bank[0].amount, 0);
    EXPECT_EQ(me->onlyOwnerSync->inventory[static_cast<size_t>(slot)].amount, item.amount);
    c.reset();
    e2e::PumpUntil([] { return false; }, 1s);

    // After reconnecting the gold is in the bank.
    Engine::ResetForTests();
    e2e::PrepareClientProcess();
    auto again = play::Connect("saver", "safe road", port);
    play::LoadMapScene(*again, "rizador");
    Player* back = play::EnterWorld(*again, "Saver", 0, 1);
    ASSERT_NE(back, nullptr) << riz.output();
    ASSERT_TRUE(FreshBank(*back)) << riz.output();
    ASSERT_EQ(back->bank.size(), static_cast<size_t>(Bank::kBankSlots));
    EXPECT_EQ(back->bank[0].amount, 0);
    EXPECT_EQ(back->bankMoney, 1000);
    EXPECT_TRUE(e2e::PumpUntil([&] { return play::Gold(*back) == 4000; }, 5s));
    EXPECT_EQ(back->onlyOwnerSync->inventory[static_cast<size_t>(slot)].amount, item.amount);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BankRoad, ::testing::Values(Driver::SQLite, Driver::PostgreSQL),
                         [](const auto& i) { return e2e::DriverName(i.param); });

}  // namespace
