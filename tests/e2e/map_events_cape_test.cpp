// The cape raid with a real "vuvoda" server: a master founds a clan and takes a member in; the
// member's cape button sends nothing; the master presses it with the price in hand, the two are
// taken to the raid and the price is saved, another player stays; a raider's town command is
// held. The game master fells the boss the raiders stand by: 10 s later the raid is over and
// both are back at the town point.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "events/event_panels.h"
#include "events/event_settings.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/map_events_support.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr std::chrono::seconds kWait{30};
constexpr uint64_t kClanNpc = 33103;
constexpr uint64_t kBoss = 33102;
constexpr const char* kMap = "vuvoda";

float Flat(Vector3 a, Vector3 b) { return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z}); }

class MapEventsCape : public play::DriverTest {
protected:
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        play::DriverTest::TearDown();
    }
    template <class... A> static void Send(Player& p, const char* name, const A&... args) {
        p.SendCommand(play::PlayerCall(name), name, args...);
    }
};

TEST_P(MapEventsCape, AMasterPaysAndTakesTheOnlineClanToTheBoss) {
    for (const char* a : {"boss", "kaan", "lale", "emre"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "admin_account=boss\nadmin_character=Admin\n";
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, kMap);
    ASSERT_NE(port, 0) << server.output();

    std::unique_ptr<ClientConnection> cGm, cKaan, cLale, cEmre;
    Player* gm = map_events::Enter(cGm, kMap, "boss", "Admin", port);
    ASSERT_NE(gm, nullptr) << server.output();
    Chat::Of(*gm)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << server.output();
    Player* kaan = map_events::Enter(cKaan, kMap, "kaan", "Kaan", port);
    Player* lale = map_events::Enter(cLale, kMap, "lale", "Lale", port);
    Player* emre = map_events::Enter(cEmre, kMap, "emre", "Emre", port);
    ASSERT_TRUE(kaan && lale && emre) << server.output();
    map_events::Gm(*gm, "givemoney Kaan 60000000");
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*kaan) >= 60000000; }, kWait)) << server.output();
    e2e::PumpUntil([] { return false; }, 5500ms);  // the speed check counts walks from now on

    // The clan, founded at the clan NPC; the member taken in face to face.
    ASSERT_TRUE(map_events::ToNpc(*cKaan, *kaan, kClanNpc)) << server.output();
    Send(*kaan, "CmdCreateGuild", std::string("Hawks"));
    ASSERT_TRUE(e2e::PumpUntil([&] { return kaan->guildName.Get() == "Hawks"; }, kWait)) << server.output();
    ASSERT_TRUE(play::WalkTo(*lale, kaan->transform().position() + Vector3{1, 0, 0}, 4.0f));
    Player* laleOnKaan = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (laleOnKaan = play::OtherOnClient(*cKaan, "Lale")) != nullptr; }, kWait));
    Send(*kaan, "CmdSetTarget", laleOnKaan->GetComponent<NetworkIdentity>());
    ASSERT_TRUE(e2e::PumpUntil([&] { return kaan->target() == laleOnKaan; }, kWait));
    Send(*kaan, "CmdGuildInviteTarget");
    ASSERT_TRUE(e2e::PumpUntil([&] { return lale->guildInviteFrom.Get() == "Kaan"; }, kWait)) << server.output();
    Send(*lale, "CmdGuildInviteAccept");
    ASSERT_TRUE(e2e::PumpUntil([&] { return lale->guildName.Get() == "Hawks"; }, kWait)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return !kaan->guild.members.value_or(std::vector<GuildMember>{}).empty(); }, kWait));

    // A member who is not the master presses the cape button: nothing is sent.
    CanvasOutScripts& hud = play::MakeCanvas().AddComponent<CanvasOutScripts>();
    hud.eventManager = EventSettings::Find();
    ASSERT_NE(hud.eventManager, nullptr);
    Utils::ClientLocalPlayerHook() = [&] { return lale; };
    hud.EnterCapeRequest();
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_LT(Flat(lale->transform().position(), {150, 0, 125}), 200.0f);
    EXPECT_GT(Flat(lale->transform().position(), {150, 0, 125}), 10.0f) << "nobody went";
    // The master with the price: both members go; the other player stays.
    const Vector3 emreAt = emre->transform().position();
    const int64_t gold = play::Gold(*kaan);
    Utils::ClientLocalPlayerHook() = [&] { return kaan; };
    hud.EnterCapeRequest();
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return Flat(kaan->transform().position(), {150, 0, 125}) < 3.0f && Flat(lale->transform().position(), {150, 0, 125}) < 3.0f;
    }, kWait)) << server.output();
    ASSERT_TRUE(e2e::PumpUntil([&] { return play::Gold(*kaan) == gold - 50000000; }, kWait)) << play::Gold(*kaan);
    EXPECT_LT(Flat(emre->transform().position(), emreAt), 1.0f);
    // A raider's way back to town is held until the raid ends.
    ASSERT_GT(kaan->health(), 0);
    Send(*kaan, "CmdTown");
    e2e::PumpUntil([] { return false; }, 1500ms);
    EXPECT_LT(Flat(kaan->transform().position(), {150, 0, 125}), 3.0f) << "a raider went to town";

    NetworkIdentity* boss = nullptr;
    ASSERT_TRUE(e2e::PumpUntil([&] { return (boss = play::SceneObjectOnClient(*cKaan, kBoss)) != nullptr; }, kWait));
    Entity* body = boss->GetComponent<Entity>();
    ASSERT_GT(body->health(), 0);
    map_events::Gm(*gm, "killEntityById " + std::to_string(boss->netId()));
    const auto died = std::chrono::steady_clock::now();
    const Vector3 town{120, 0, 80};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return Flat(kaan->transform().position(), town) < 3.0f && Flat(lale->transform().position(), town) < 3.0f;
    }, kWait)) << server.output();
    EXPECT_GE(std::chrono::steady_clock::now() - died, 8s) << "the raid ends 10 s after the boss's death";

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    EXPECT_EQ(server.output().find("Hata ile"), std::string::npos) << server.output();
    cGm.reset();
    cKaan.reset();
    cLale.reset();
    cEmre.reset();
    folder_->OpenDatabase();
    EXPECT_EQ(Database::ExecuteScalar("SELECT gold FROM characters_new WHERE name='Kaan'")->AsInt64(), gold - 50000000);
    Database::Reset();
}

E2E_ROAD_ON_SQLITE(MapEventsCape);

}  // namespace
