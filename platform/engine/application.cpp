/*
 * Holds the process-wide state behind the static Application calls: arguments, quit request, frame
 * rate and folders. All of it sits in one lazily created struct, except the signal number, which a
 * signal handler writes. Quitting is only recorded here; a loop has to poll quitRequested to act
 * on it.
 */
#include "platform/engine/application.h"

#include "game_build_paths.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace {
struct AppState {
    std::vector<std::string> args;
    bool quit = false;
    int exitCode = 0;
    int targetFrameRate = 0;
    std::string dataPath;
    std::string contentOverride;
};
AppState& S() {
    static AppState s;
    return s;
}
// Kept outside the struct so that the handler does a single store, in the type the language allows
// a handler to write.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnQuitSignal(int sig) { g_signal = sig; }
}  // namespace

void Application::SetCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // A null argument becomes an empty string, because a std::string must not be built from null.
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(std::move(args));
}

void Application::SetCommandLine(std::vector<std::string> args) { S().args = std::move(args); }

const std::vector<std::string>& Application::GetCommandLineArgs() { return S().args; }

bool Application::HasArg(std::string_view flag) {
    for (const auto& a : S().args)
        if (a == flag) return true;
    return false;
}

std::optional<std::string> Application::ArgValue(std::string_view flag) {
    const auto& a = S().args;
    // Stops one short of the end, so a switch in last place has no value. The following word is
    // returned as it is, even if it looks like a switch.
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] == flag) return a[i + 1];
    return std::nullopt;
}

void Application::Quit(int exitCode) {
    S().quit = true;
    S().exitCode = exitCode;
}

// A signal leaves the exit code untouched, so it remains 0 unless Quit set another.
bool Application::quitRequested() { return S().quit || g_signal != 0; }
int Application::exitCode() { return S().exitCode; }
int Application::quitSignal() { return static_cast<int>(g_signal); }

void Application::InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = &OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, a blocking system call may return early with EINTR when a signal
    // arrives.
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Application::targetFrameRate() { return S().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { S().targetFrameRate = fps; }

const std::string& Application::dataPath() {
    // The working folder is read on first use and kept, so a later change of folder has no effect.
    if (S().dataPath.empty()) S().dataPath = std::filesystem::current_path().string();
    return S().dataPath;
}
void Application::SetDataPath(std::string path) { S().dataPath = std::move(path); }

std::string Application::contentPath() {
    if (!S().contentOverride.empty()) return S().contentOverride;
    // An empty variable counts as unset.
    if (const char* env = std::getenv("GAME_DATA_DIR"); env && *env) return env;
    // Installed (and in the build tree, through a link) at the same place beside the program.
    std::error_code ec;
    // The link names the running program itself, so the result does not depend on the working
    // folder; if it cannot be read, the relative "data" is used.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "data";
    return (exe.parent_path() / GAME_DATA_RELATIVE).lexically_normal().string();
}
void Application::SetContentPath(std::string path) { S().contentOverride = std::move(path); }

// Used by Engine::ResetForTests.
void ApplicationResetForTests() {
    S() = AppState{};
    // Reset separately, since the struct does not contain it; installed handlers remain in place.
    g_signal = 0;
}
