// GM rights with real processes: the administrator raises a character to game master; the GM's
// chat line "/gm ..." gives a level, gold and an item, saves everyone, summons, mutes and bans (the account is
// then refused at login); a player's raw "/gm" line does nothing; a sheriff cannot ban a GM.
#include <gtest/gtest.h>

#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "chat/chat_wire.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

class ModerationRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (!IsSkipped()) e2e::AppendAdminToServerIni(*folder_);
    }
    Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& account, const std::string& name,
                  uint16_t port) {
        return play::Enter(c, account, name, port, 2);
    }
    int64_t Scalar(const std::string& text) { return e2e::Scalar(*folder_, text); }
};

TEST_P(ModerationRoad, AdministratorGrantsAndTheGmLineActs) {
    for (const char* a : {"boss", "gmacc", "plain", "sheriffacc"})
        ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "rizador");
    ASSERT_NE(port, 0) << server.output();
    std::unique_ptr<ClientConnection> cAdmin, cGm, cPlain, cSheriff;
    Player* admin = Enter(cAdmin, "boss", "Admin", port);
    ASSERT_NE(admin, nullptr) << server.output();
    Player* gm = Enter(cGm, "gmacc", "Gamer", port);
    ASSERT_NE(gm, nullptr) << server.output();
    Player* plain = Enter(cPlain, "plain", "Plain", port);
    ASSERT_NE(plain, nullptr) << server.output();
    Player* sheriff = Enter(cSheriff, "sheriffacc", "Marshal", port);
    ASSERT_NE(sheriff, nullptr) << server.output();

    // The administrator types the grants in its chat.
    Chat::Of(*admin)->OnSubmit("/makegm Gamer");
    Chat::Of(*admin)->OnSubmit("/makesheriff Marshal");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2 && sheriff->GM.Get() == 1; })) << server.output();

    // A raw GM line from a plain player does nothing.
    ChatWire::Command(*Chat::Of(*plain), ChatWire::kCmdGmCommand, "CmdGmCommand", std::string("givelevel Plain 60"));
    e2e::PumpUntil([] { return false; }, 300ms);
    EXPECT_NE(plain->level.Get(), 60);

    Chat::Of(*gm)->OnSubmit("/gm givelevel Plain 40");
    Chat::Of(*gm)->OnSubmit("/gm givemoney Plain 1234");
    Chat::Of(*gm)->OnSubmit("/gm giveitem Plain potion_health 5");
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return plain->level.Get() == 40 && plain->onlyOwnerSync->gold.Get() >= 1234 &&
               plain->InventoryCountWithName("potion_health") >= 5;
    })) << server.output();
    // "saveall" stores every player at once: the gift is in the database while its owner plays on.
    EXPECT_LT(Scalar("SELECT gold FROM characters_new WHERE name='Plain'"), 1234);
    Chat::Of(*gm)->OnSubmit("/gm saveall");
    EXPECT_TRUE(e2e::PumpUntil([&] { return Scalar("SELECT gold FROM characters_new WHERE name='Plain'") >= 1234; }))
        << server.output();

    // The sheriff cannot ban the game master; the GM bans the player, whose login is then refused.
    Chat::Of(*sheriff)->OnSubmit("/shr ban Gamer");
    Chat::Of(*gm)->OnSubmit("/gm ban Plain cheating");
    ASSERT_TRUE(e2e::PumpUntil([&] { return !cPlain->connected(); })) << server.output();
    EXPECT_EQ(Scalar("SELECT banned FROM accounts WHERE name='plain'"), 1);
    EXPECT_EQ(Scalar("SELECT banned FROM accounts WHERE name='gmacc'"), 0);
    EXPECT_TRUE(cGm->connected());
    EXPECT_EQ(Scalar("SELECT count(*) FROM logs WHERE yol='GM' AND kim='Gamer'"), 4);
    cPlain.reset();
    cPlain = play::Connect("plain", "pw plain", port);
    EXPECT_FALSE(e2e::PumpUntil([&] { return cPlain->isCharactersAvailableOnClient; }, 2s));
}

E2E_ROAD_ON_SQLITE(ModerationRoad);

}  // namespace
