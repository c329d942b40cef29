#pragma once
// The fixture of the client in a window: the web service stand-in and a map server of rizador as
// their own processes, an account on the folder's database, and the client started here with its
// real start-up and window, stepped in frames of 20 ms of game time.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "e2e_programs.h"
#include "client/entry/client_start.h"
#include "platform/presentation/display_backend.h"
#include "platform/render/window_display.h"
#include "platform/render/windowed/window_test_support.h"
#include "presentation/presentation_feature.h"
#include "tests/e2e/e2e_support.h"

namespace WindowTest {
using namespace std::chrono_literals;

// game-web as a child, its output in a file of the folder.
class WebProcess {
public:
    ~WebProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void Start(const std::filesystem::path& folder, int port) {
        log_ = folder / "web.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            std::FILE* f = std::fopen(log_.c_str(), "w");
            if (f) ::dup2(::fileno(f), 2);
            std::string p = std::to_string(port), dir = folder.string();
            ::execl(GAME_WEB_BINARY, GAME_WEB_BINARY, "-dataPath", dir.c_str(), "-port", p.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(log_);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

inline int FreePort() {
    std::mt19937 rng(static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return 21000 + static_cast<int>(rng() % 18000) * 2;
}

class ClientWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        Input::ResetForTests();
        Screen::ResetForTests();
        EventSystem::ResetForTests();
        folder_ = std::make_unique<e2e::WorkFolder>(e2e::Driver::SQLite);
        ASSERT_EQ(e2e::CreateAccount(*folder_, "gezgin", "yol12345"), 0);
        base_ = FreePort();
        webPort_ = base_ + 7;
        // The web stand-in first: its certificate is in the folder when the map server starts,
        // and the map server reports its channel to it.
        web_.Start(folder_->path(), webPort_);
        ASSERT_TRUE(web_.WaitFor("listening on", 30s));
        e2e::AppendWebApiToServerIni(*folder_, "127.0.0.1:" + std::to_string(webPort_), (folder_->path() / "web-cert.pem").string());
        map_.Start({"-doruvida", "-zone", "rizador", "-ch", "1", "-port", std::to_string(base_), "-openEnterance", "-dataPath",
                    folder_->path().string()});
        ASSERT_TRUE(map_.WaitFor("channel 1 is open", 60s)) << map_.output();
        // The web stand-in lists a channel once its map server has reported (every 10 s).
        std::this_thread::sleep_for(11s);

        RegisterWindowDisplay();
        RegisterClientPresentation();
        ClientOptions o;
        o.dataFolder = (folder_->path() / "client").string();
        o.webHost = "127.0.0.1:" + std::to_string(webPort_);
        o.webCaFile = (folder_->path() / "web-cert.pem").string();
        o.basePort = base_;
        backend_ = ClientStart::Prepare(o);
        if (!Window::windowed()) GTEST_SKIP() << "no OpenGL window here: " << Window::lastError();
        DisplayBackend* b = backend_.get();
        FrameLoop::AddHook(FramePhase::EarlyUpdate, [b] { b->PollInput(); }, -2000);
        FrameLoop::AddHook(FramePhase::FrameEnd, [b] { b->Present(); }, 100);
    }
    void TearDown() override {
        Scene::LoadEmptyScene("");
        if (backend_) backend_->Close();
        DisplayBackends::ResetForTests();
    }

    // Frames of 20 ms of game time, each after a few real milliseconds for the sockets.
    bool RunUntil(const std::function<bool()>& done, int frames = 1500) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(4ms);
            FrameLoop::Step(0.02);
        }
        return done();
    }
    static std::string Tail(const std::string& s) { return s.size() > 3000 ? s.substr(s.size() - 3000) : s; }
    static bool Shown(const char* name) { return Scene::Find(name) != nullptr; }
    static bool Interactable(const char* name) {
        SceneObject* o = Scene::Find(name);
        auto* b = o ? o->GetComponent<Selectable>() : nullptr;
        return b && b->IsInteractable();
    }
    // The first active child of a list that holds a button, once the list is filled.
    static SceneObject* FirstEntry(const char* list, int index = 0) {
        SceneObject* parent = Scene::Find(list);
        if (!parent) return nullptr;
        for (Transform* c : parent->transform().children())
            if (c->sceneObject().activeSelf())
                if (auto* b = c->sceneObject().GetComponentInChildren<Button>(); b && b->IsInteractable() && index-- == 0)
                    return &b->sceneObject();
        return nullptr;
    }
    static void TapObject(SceneObject& o) {
        ScreenRect r = o.GetComponent<RectTransform>()->screenRect();
        Tap({r.x + r.width * 0.5f, r.y + r.height * 0.5f});
    }
    void Save(const RgbaImage& img, const std::string& name) {
        if (const char* keep = std::getenv("GAME_KEEP_SCREENSHOTS")) WritePng(std::string(keep) + "/" + name + ".png", img);
    }

    std::unique_ptr<e2e::WorkFolder> folder_;
    e2e::GameProcess map_;
    WebProcess web_;
    int base_ = 0, webPort_ = 0;
    std::unique_ptr<DisplayBackend> backend_;
};

}  // namespace WindowTest
