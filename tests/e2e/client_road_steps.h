#pragma once
// The client program as a player starts it, for the roads that drive it: the web service stand-in,
// map servers of rizador and this process as the headless client, worked by taps at the widgets'
// places and typed text on the shipped scenes and starting rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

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
#include "platform/presentation/display_backend.h"
#include "server/db/database.h"
#include "e2e_programs.h"
#include "tests/e2e/e2e_support.h"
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

// --- the processes of the world ---

struct WebStandIn {
    e2e::HalvexChild process;
    uint16_t port = 0;
    std::string certificate;
    // Starts game-web on the folder at a free port; false when it did not come up.
    bool Start(const std::filesystem::path& folder, const std::string& log = "web.log") {
        process.Start(GAME_WEB_BINARY, {"-dataPath", folder.string(), "-port", "0"}, folder / log);
        const std::regex line(R"(listening on https://127\.0\.0\.1:(\d+) \(certificate ([^)]+)\))");
        std::smatch m;
        std::string out;
        bool up = e2e::PumpUntil([&] {
            out = process.Output();
            return std::regex_search(out, m, line) || process.WaitExit(0ms) >= 0;
        }, 30s);
        if (up && m.empty()) return false;
        if (!up) return false;
        port = static_cast<uint16_t>(std::stoi(m[1].str()));
        certificate = m[2].str();
        return true;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
};

// A base port whose channels 0 to 2 are free now.
inline uint16_t FreeBasePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        TcpServerTransport probe;
        uint16_t base = probe.Listen(0, "127.0.0.1");
        probe.Stop();
        if (base == 0 || base > 65000) continue;
        bool free = true;
        for (int ch = 1; ch <= 2 && free; ++ch) {
            TcpServerTransport t;
            free = t.Listen(static_cast<uint16_t>(base + ch), "127.0.0.1") != 0;
            t.Stop();
        }
        if (free) return base;
    }
    return 0;
}

// A map server of rizador on the channel at the base port, entrance open, reporting to the web
// service as server.ini says.
inline bool StartMap(e2e::GameProcess& p, const e2e::WorkFolder& folder, uint16_t base, int ch) {
    p.Start({"-doruvida", "-zone", "rizador", "-ch", std::to_string(ch), "-port", std::to_string(base), "-dataPath",
             folder.path().string(), "-openEnterance"},
            {"GAME_PREFS_PATH=" + folder.prefsFile()});
    return p.WaitFor("channel " + std::to_string(ch) + " is open", 60s);
}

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
