// The Forgotten Temple with a real "vuvoda" server: the operator's timetable row opens it, a
// player at the templar asks to enter and is placed at the temple's start, one without the gold
// is told so, and the first wave rises around the temple's centre for the entrant to see. On the
// fast test clock a whole run: two entrants wait at the start while the waves come and go; at
// the end the first entrant takes the first place's gift (equal kills keep the entry order), the
// other the second's, both saved, and both are let out: the living go to town, one the waves
// killed rises there.
#include <gtest/gtest.h>
#include <signal.h>

#include <ctime>
#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "foundation/utils.h"
#include "net/fast_sync.h"
#include "platform/engine/engine.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/map_events_support.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

constexpr std::chrono::seconds kWait{30};
constexpr uint64_t kTemplar = 33101;
constexpr const char* kMap = "vuvoda";
const Vector3 kCentre{70, 0, 140}, kStart{52, 0, 122};

class MapEventsTemple : public play::DriverTest {};

using map_events::Gm;

TEST_P(MapEventsTemple, TheTimetableOpensItAndTheTemplarLetsTheReadyIn) {
    for (const char* a : {"boss", "runa", "poor"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "admin_account=boss\nadmin_character=Admin\n";
    e2e::GameProcess server;
    const uint16_t port = e2e::StartServer(server, *folder_, kMap);
    ASSERT_NE(port, 0) << server.output();

    std::unique_ptr<ClientConnection> cGm, cRuna, cPoor;
    Player* gm = map_events::Enter(cGm, kMap, "boss", "Admin", port);
    ASSERT_NE(gm, nullptr) << server.output();
    Chat::Of(*gm)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << server.output();
    Player* runa = map_events::Enter(cRuna, kMap, "runa", "Runa", port);
    ASSERT_NE(runa, nullptr) << server.output();
    Player* poor = map_events::Enter(cPoor, kMap, "poor", "Pober", port);
    ASSERT_NE(poor, nullptr) << server.output();
    for (const char* name : {"Runa", "Pober"}) Gm(*gm, std::string("givelevel ") + name + " 45");
    Gm(*gm, "givemoney Runa 500000");
    ASSERT_TRUE(e2e::PumpUntil([&] { return runa->level.Get() == 45 && poor->level.Get() == 45 && play::Gold(*runa) >= 500000; }, kWait))
        << server.output();
    const int64_t gold = play::Gold(*runa);

    // The operator's timetable row, a few seconds ahead.
    std::time_t at = std::time(nullptr) + 8;
    std::tm t{};
    localtime_r(&at, &t);
    Gm(*gm, "scheduleEvent ForgottenTemple " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) + " " +
                std::to_string(t.tm_min) + " -1");
    e2e::PumpUntil([] { return false; }, 5500ms);  // the speed check counts walks from now on
    ASSERT_TRUE(map_events::ToNpc(*cPoor, *poor, kTemplar)) << server.output();
    ASSERT_TRUE(map_events::ToNpc(*cRuna, *runa, kTemplar)) << server.output();

    // Asked at the templar until the door opens; the entrant's client flags itself.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (runa->inForgottenTemple) return true;
        if (std::chrono::steady_clock::now() - asked > 1s) {
            asked = std::chrono::steady_clock::now();
            runa->SendCommand(play::PlayerCall("CmdEnterFT"), "CmdEnterFT");
        }
        return false;
    }, kWait)) << server.output();
    poor->SendCommand(play::PlayerCall("CmdEnterFT"), "CmdEnterFT");
    const Vector3 start = kStart;
    ASSERT_TRUE(e2e::PumpUntil([&] { return Vector3::Distance(runa->transform().position(), start) < 3.0f; }, kWait))
        << runa->transform().position().x << "," << runa->transform().position().z;
    EXPECT_EQ(play::Gold(*runa), gold) << "entering takes no gold";
    e2e::PumpUntil([] { return false; }, 1s);
    EXPECT_FALSE(poor->inForgottenTemple) << "below 500,000 gold it stays out";
    EXPECT_GT(Vector3::Distance(poor->transform().position(), start), 20.0f);
    // The first wave stands around the temple's centre.
    ASSERT_TRUE(e2e::PumpUntil([&] {
        int seen = 0;
        for (auto& [netId, id] : cRuna->client().spawned())
            if (auto* m = id->GetComponent<MonsterBehaviour>();
                m && Vector3::Distance(m->transform().position(), Vector3{70, 0, 140}) <= 12.0f)
                ++seen;
        return seen >= 6;
    }, kWait)) << server.output();

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
}


// Monsters the client sees around the temple's centre, alive.
std::vector<NetworkIdentity*> WaveOnClient(ClientConnection& c) {
    std::vector<NetworkIdentity*> wave;
    for (auto& [netId, id] : c.client().spawned())
        if (auto* m = id->GetComponent<MonsterBehaviour>();
            m && m->health() > 0 && Vector3::Distance(m->transform().position(), kCentre) <= 16.0f)
            wave.push_back(id);
    return wave;
}

TEST_P(MapEventsTemple, AWholeRunOnTheFastClockGivesTheRankedGiftsAndLetsEveryoneOut) {
    constexpr int kScale = 20;  // the door is open 4 s, the second wave comes after 12 s, the run lasts 35 s
    for (const char* a : {"boss", "runa", "vale"}) ASSERT_EQ(e2e::CreateAccount(*folder_, a, std::string("pw ") + a), 0);
    std::ofstream(folder_->path() / "server.ini", std::ios::app) << "admin_account=boss\nadmin_character=Admin\n";
    e2e::GameProcess server;
    const uint16_t port = map_events::StartScaled(server, *folder_, kMap, kScale);
    ASSERT_NE(port, 0) << server.output();

    std::unique_ptr<ClientConnection> cGm, cRuna, cVale;
    Player* gm = map_events::Enter(cGm, kMap, "boss", "Admin", port);
    ASSERT_NE(gm, nullptr) << server.output();
    Chat::Of(*gm)->OnSubmit("/makegm Admin");
    ASSERT_TRUE(e2e::PumpUntil([&] { return gm->GM.Get() == 2; }, kWait)) << server.output();
    Player* runa = map_events::Enter(cRuna, kMap, "runa", "Runa", port);
    Player* vale = map_events::Enter(cVale, kMap, "vale", "Vale", port);
    ASSERT_TRUE(runa && vale) << server.output();
    for (const char* name : {"Runa", "Vale"}) {
        Gm(*gm, std::string("givelevel ") + name + " 60");
        Gm(*gm, std::string("givemoney ") + name + " 500000");
    }
    ASSERT_TRUE(e2e::PumpUntil([&] {
        return runa->level.Get() == 60 && vale->level.Get() == 60 && play::Gold(*runa) >= 500000 && play::Gold(*vale) >= 500000;
    }, kWait)) << server.output();
    e2e::PumpUntil([] { return false; }, 5500ms);  // the speed check counts walks from now on
    ASSERT_TRUE(map_events::ToNpc(*cRuna, *runa, kTemplar)) << server.output();
    ASSERT_TRUE(map_events::ToNpc(*cVale, *vale, kTemplar, {1.5f, 0, 0})) << server.output();

    std::time_t at = std::time(nullptr) + 4;
    std::tm t{};
    localtime_r(&at, &t);
    Gm(*gm, "scheduleEvent ForgottenTemple " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) + " " +
                std::to_string(t.tm_min) + " -1");
    // Both ask at the templar until they are in, Runa first.
    auto asked = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        if (runa->inForgottenTemple && vale->inForgottenTemple) return true;
        if (std::chrono::steady_clock::now() - asked > 100ms) {
            asked = std::chrono::steady_clock::now();
            if (!runa->inForgottenTemple) runa->SendCommand(play::PlayerCall("CmdEnterFT"), "CmdEnterFT");
            else vale->SendCommand(play::PlayerCall("CmdEnterFT"), "CmdEnterFT");
        }
        return false;
    }, kWait)) << server.output();
    const auto opened = std::chrono::steady_clock::now();

    // The first wave stands around the centre, out of reach of the start; nobody fights it here.
    ASSERT_TRUE(e2e::PumpUntil([&] { return WaveOnClient(*cRuna).size() >= 6; }, kWait)) << server.output();

    // The finish: both are let out; the living go back to town, and one the waves killed rises
    // at the town point, not in the temple.
    ASSERT_TRUE(e2e::PumpUntil([&] { return !runa->inForgottenTemple && !vale->inForgottenTemple; }, 700s / kScale + kWait))
        << server.output();
    EXPECT_GE(std::chrono::steady_clock::now() - opened, (700s - 80s) / kScale) << "the run is 700 s from its opening";
    const Vector3 town{120, 0, 80};
    auto pressed = std::chrono::steady_clock::time_point{};
    ASSERT_TRUE(e2e::PumpUntil([&] {
        bool home = true;
        for (Player* p : {runa, vale}) {
            if (p->health() <= 0 && std::chrono::steady_clock::now() - pressed > 1s) p->SendCommand(play::PlayerCall("CmdRespawn"), "CmdRespawn");
            home = home && p->health() > 0 && Vector3::Distance(p->transform().position(), town) < 6.0f;
        }
        if (std::chrono::steady_clock::now() - pressed > 1s) pressed = std::chrono::steady_clock::now();
        return home;
    }, kWait)) << runa->transform().position().x << "," << runa->transform().position().z << " health "
               << runa->health() << "; " << vale->transform().position().x << "," << vale->transform().position().z
               << " health " << vale->health() << server.output();
    EXPECT_TRUE(WaveOnClient(*cRuna).empty()) << "the last wave is gone";

    server.Signal(SIGTERM);
    ASSERT_EQ(server.Wait(30s), 0) << server.output();
    cGm.reset();
    cRuna.reset();
    cVale.reset();
    // Equal kills keep the entry order: place 0 (Runa) takes the row "0", place 1 the row "1,3";
    // the row "3,10" has nobody.
    const auto green = [&](const char* who) { return map_events::Kept(*folder_, who, "crack_greenChest"); };
    const auto blue = [&](const char* who) { return map_events::Kept(*folder_, who, "crack_blueChest"); };
    EXPECT_EQ(green("Runa"), std::make_pair(1, 0)) << server.output();
    EXPECT_EQ(blue("Runa").first, 0);
    EXPECT_EQ(blue("Vale"), std::make_pair(1, 0)) << server.output();
    EXPECT_EQ(green("Vale").first, 0);
    EXPECT_EQ(map_events::Kept(*folder_, "Vale", "potion_health_big").first, 0);
}

E2E_ROAD_ON_SQLITE(MapEventsTemple);

}  // namespace
