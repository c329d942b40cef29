// A player standing on the event map when its map server is killed: after the restart the
// character logs in again, on the event map its row names, and is sent on to the town as
// anyone who arrives there without an event is.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/travel/travel.h"

namespace {

using namespace std::chrono_literals;
using e2e::Driver;

// The stored zone and online marker of the character.
std::pair<int32_t, std::string> ZoneAndOnline(const e2e::WorkFolder& folder, const std::string& name) {
    folder.OpenDatabase();
    auto rows = Database::ExecuteReader("SELECT zone, online FROM characters_new WHERE name=@name", {{"@name", name}});
    Database::Reset();
    if (rows.empty()) return {-1, "?"};
    return {rows[0][0].AsInt32(), rows[0][1].ToText()};
}

// The scene the client's zone list loads for a zone number.
std::string SceneOfZone(int32_t zone) {
    const char* data = std::getenv("GAME_DATA_DIR");
    std::ifstream in(std::filesystem::path(data ? data : "data") / "scenes" / "mainScene.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    for (const auto& o : scene["objects"])
        for (const auto& c : o["components"])
            if (c.value("type", "") == "LoadedGame") return c["ZonesList"].at(static_cast<size_t>(zone))["zoneName"];
    return "";
}

class EventMapRestart : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
    }
    void TearDown() override {
        TravelHooks::ResetForTests();
        play::DriverTest::TearDown();
    }
};

TEST_P(EventMapRestart, PlayerOnTheKilledEventMapLogsInAgainAfterTheRestart) {
    ASSERT_EQ(e2e::CreateAccount(*folder_, "eve", "pw eve"), 0);
    e2e::GameProcess server;
    uint16_t port = e2e::StartServer(server, *folder_, "event", 1);
    ASSERT_NE(port, 0) << server.output();

    auto c = play::Connect("eve", "pw eve", port);
    play::LoadMapScene(*c, "event");
    ASSERT_NE(play::EnterWorld(*c, "Eve", 0, 1), nullptr) << server.output();
    // The row names the map she is on while she is there.
    ASSERT_TRUE(e2e::PumpUntil([&] { return ZoneAndOnline(*folder_, "Eve").first == 6; })) << server.output();
    EXPECT_EQ(SceneOfZone(6), "event") << "the client's zone list loads the event map for its zone";

    server.Signal(SIGKILL);
    ASSERT_EQ(server.Wait(10s), 128 + SIGKILL);
    c.reset();
    EXPECT_NE(ZoneAndOnline(*folder_, "Eve").second, "") << "the killed server left her marked online";

    port = e2e::StartServer(server, *folder_, "event", 1);
    ASSERT_NE(port, 0) << server.output();
    EXPECT_EQ(ZoneAndOnline(*folder_, "Eve").second, "") << "the restart cleared the marker it left";
    c = play::Connect("eve", "pw eve", port);
    ASSERT_TRUE(play::EnterLobby(*c, 1)) << server.output();
    ASSERT_EQ(c->charactersAvailableMsg->characters.size(), 1u);
    EXPECT_EQ(c->charactersAvailableMsg->characters[0].zone, 6);
    EncryptedPrefs::SetInt("zone", 6);  // the client travels by the zone its character list names
    ASSERT_NE(play::SelectCharacter(*c, "Eve", 1), nullptr) << server.output();
    // No event runs: the event map sends her on to the town, a map that takes her.
    EXPECT_TRUE(e2e::PumpUntil([] { return EncryptedPrefs::GetInt("zone") == 0; }, 15s)) << server.output();
    EXPECT_EQ(server.output().find("DUPE TRY"), std::string::npos);
}

E2E_ROAD_ON_BOTH_DRIVERS(EventMapRestart);

}  // namespace
