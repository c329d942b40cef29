#pragma once
// The client program as a player starts it, for the roads that drive it: the web service stand-in,
// map servers of rizador and this process as the headless client, worked by taps at the widgets'
// places and typed text on the shipped scenes and starting rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "client/entry/client_web.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/camera.h"
#include "platform/engine/json.h"
#include "world/monster_behaviour.h"
#include "platform/presentation/display_backend.h"
#include "server/db/database.h"
#include "e2e_programs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/client_world.h"
#include "tests/e2e/halvex_process.h"

namespace clientroad {

using namespace std::chrono_literals;
using namespace ClientTest;

inline bool Until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    return e2e::PumpUntil(condition, limit);
}

inline bool InScene(const std::string& name, std::chrono::milliseconds limit = 20s) {
    return Until([&] { return Scene::activeSceneName() == name; }, limit);
}

inline Player* LocalPlayer() { return Utils::ClientLocalPlayer(); }

// --- the map as a player knows it ---

// A monster of the map once the server has shown it to the client (named with its level then,
// "[Lv3]Goblin").
inline MonsterBehaviour* MonsterNamed(const std::string& object) {
    for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>()) {
        const std::string& n = m->sceneObject().name();
        const bool named = n == object || (n.size() > object.size() && n.ends_with("]" + object));
        if (named && m->sceneObject().activeInHierarchy()) return m;
    }
    return nullptr;
}

// Where the shipped map places a monster, as a player knows its hunting grounds.
inline Vector3 PlaceOf(const std::string& object) {
    const char* data = std::getenv("GAME_DATA_DIR");
    const nlohmann::json scene = Json::LoadFile(std::filesystem::path(data ? data : "data") / "scenes" / "rizador.json");
    for (const auto& o : scene["objects"])
        if (o.value("name", "") == object) {
            const auto& p = o["transform"]["position"];
            return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
        }
    return {};
}

// The stick's direction on the screen that walks towards the point, as the camera looks.
inline Vector2 StickTowards(Vector3 from, Vector3 goal) {
    Vector3 d = goal - from;
    d.y = 0;
    if (d.magnitude() < 0.001f) return {};
    Camera* cam = Camera::main();
    const float yaw = cam ? cam->transform().eulerAngles().y : 0;
    const Vector3 local = Quaternion::Inverse(Quaternion::Euler({0, yaw, 0})) * d.normalized();
    return Vector2{local.x, local.z} * 80.0f;
}

// --- the processes of the world ---

using e2e::FreeBasePort;
using e2e::StartMap;
using e2e::WebStandIn;

class ClientRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<e2e::WorkFolder>(e2e::Driver::SQLite);
        e2e::PrepareClientProcess("");
        Screen::SetSize(1920, 1080);
    }
    void TearDown() override {
        WebRequests::ResetForTests();
        Database::Reset();
        // The scene goes first, with its connection, as at the end of the program.
        Scene::LoadEmptyScene("");
        Engine::ResetForTests();
        Prefs::Close();
    }
    // The client as the player starts it: its own data folder, no window.
    void StartClient(const std::string& webHost, const std::string& caFile, uint16_t basePort = 7770) {
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = (folder_->path() / "client").string();
        o.webHost = webHost;
        o.webCaFile = caFile;
        o.basePort = basePort;
        backend_ = ClientStart::Prepare(o);
        ASSERT_EQ(Scene::activeSceneName(), "splash");
    }
    // Splash, then the launcher's entrance.
    void ThroughTheLauncher() {
        ASSERT_TRUE(InScene("oyunGiris", 10s));
        ASSERT_TRUE(Until([] { return Usable("TouchToContinue"); })) << TextIn("hataTXT");
        Tap("TouchToContinue");
        ASSERT_TRUE(IsShown("LoginPanel"));
    }
    void LogIn(const std::string& account, const std::string& password) {
        TypeInto("uname", account);
        TypeInto("pass", password);
        Tap("girs");
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    std::unique_ptr<DisplayBackend> backend_;
};

}  // namespace clientroad
