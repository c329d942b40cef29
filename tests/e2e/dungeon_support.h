#pragma once
// What the dungeon roads share: a map server on the fast test clock, the client's engine made
// afresh for the next map, the monsters a client sees, and the stored bag.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "foundation/utils.h"
#include "net/network_identity.h"
#include "net/remote_calls.h"
#include "network_manager/login_road_calls.h"
#include "platform/engine/engine.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

#include "server/db/database.h"
#include "tests/e2e/e2e_support.h"

namespace dungeon_e2e {

// A map server with its entrance open, like e2e::StartServer; with timeScale > 1 its game time
// runs that many times faster than real time. Returns its port, 0 when it did not come up.
inline uint16_t StartMap(e2e::GameProcess& p, const e2e::WorkFolder& folder, const std::string& zone, int timeScale = 1,
                         int ch = 1) {
    return e2e::StartServer(p, folder, zone, ch, true, timeScale);
}

// A road on each driver, with this process as the client that travels between map servers.
class DungeonRoad : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
        LoginRoadClientHooks::ShowPopup() = [this](const std::string& key) { popups_.push_back(key); };
    }
    void TearDown() override {
        LoginRoadClientHooks::ShowPopup() = nullptr;
        Utils::ClientLocalPlayerHook() = nullptr;
        TravelHooks::ResetForTests();
        play::DriverTest::TearDown();
    }
    // The client's engine made afresh, as when it loads the next map.
    static void ResetClient() {
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
        RemoteCalls::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
    }
    // The monsters this client has whose name holds `part` (the living ones unless asked).
    // The popups this client was shown, in order.
    std::vector<std::string> popups_;
    bool Popped(const std::string& key) const { return std::find(popups_.begin(), popups_.end(), key) != popups_.end(); }

    static std::vector<MonsterBehaviour*> Seen(ClientConnection& c, const std::string& part, bool livingOnly = true) {
        std::vector<MonsterBehaviour*> out;
        for (auto& [netId, id] : c.client().spawned())
            if (auto* m = id->GetComponent<MonsterBehaviour>(); m && (!livingOnly || m->health() > 0) &&
                                                               id->sceneObject().name().find(part) != std::string::npos)
                out.push_back(m);
        return out;
    }
};

// Pieces of an item in a character's stored bag.
inline int Stored(const e2e::WorkFolder& folder, const std::string& name, const std::string& item) {
    return e2e::StoredPieces(folder, name, item);
}

}  // namespace dungeon_e2e
