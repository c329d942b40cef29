// The Halvex program: the chat server (default), the master ("-master") or a process spawner
// ("-spawner"), each one scene of Halvex components configured from server.ini.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/engine.h"
#include "server/db/ini_file.h"

namespace {

enum class Mode { Chat, Master, Spawner };

struct Options {
    Mode mode = Mode::Chat;
    std::string dataPath;
    bool help = false;
};

constexpr const char* kUsage =
    "usage: halvex [-master | -spawner] [-dataPath DIR]\n"
    "  (no mode)   chat server: scene \"halvex_chat\", settings in server.ini [halvex]\n"
    "  -master     master: scene \"halvex_master\", settings in server.ini [halvex_master]\n"
    "  -spawner    process spawner: scene \"halvex_spawner\", settings in server.ini [halvex_master]\n"
    "  -dataPath   folder of server.ini (default: the working folder)\n";

// The switches of the command line; nullopt (after a message) for an unknown or incomplete one.
std::optional<Options> ParseSwitches(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-help") {
            o.help = true;
        } else if (a == "-master") {
            o.mode = Mode::Master;
        } else if (a == "-spawner") {
            o.mode = Mode::Spawner;
        } else if (a == "-dataPath" && i + 1 < args.size()) {
            o.dataPath = args[++i];
        } else {
            std::cerr << "halvex: unknown or incomplete switch \"" << a << "\"\n" << kUsage;
            return std::nullopt;
        }
    }
    return o;
}

std::string IniPath() { return (std::filesystem::path(Application::dataPath()) / "server.ini").string(); }

// Listen address and port of the scene's transport from a section of server.ini.
bool ApplyListen(const MyProg::IniFile& ini, const char* section, Halvex::HalvexTransport& t) {
    std::string address = ini.Read("listen_address", section);
    std::string port = ini.Read("port", section);
    if (!address.empty()) t.address = address;
    if (!port.empty()) {
        try {
            int p = std::stoi(port);
            if (p < 0 || p > 65535) throw std::out_of_range("port");
            t.port = static_cast<std::uint16_t>(p);
        } catch (const std::exception&) {
            Log::Error(std::string("server.ini [") + section + "] port \"" + port + "\" is no port number");
            return false;
        }
    }
    return true;
}

bool ConfigureChat(const MyProg::IniFile& ini) {
    auto* t = Scene::FindComponent<Halvex::HalvexTransport>();
    auto* chat = Scene::FindComponent<Halvex::ChatServer>();
    if (!t || !chat) {
        Log::Error("scene \"halvex_chat\" lacks its transport or chat server");
        return false;
    }
    std::string key = ini.Read("chat_key", "halvex");
    if (key.empty()) {
        Log::Error("server.ini [halvex] has no chat_key: the chat server cannot check registrations");
        return false;
    }
    chat->chatKey = key;
    return ApplyListen(ini, "halvex", *t);
}

}  // namespace

int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    auto options = ParseSwitches(Application::GetCommandLineArgs());
    if (!options) return 2;
    if (options->help) {
        std::cout << kUsage;
        return 2;
    }
    Application::InstallSignalHandlers();
    if (!options->dataPath.empty()) Application::SetDataPath(options->dataPath);
    Halvex::RegisterHalvexComponents();

    const char* scene = options->mode == Mode::Master    ? "halvex_master"
                        : options->mode == Mode::Spawner ? "halvex_spawner"
                                                         : "halvex_chat";
    try {
        Scene::LoadSceneNow(scene);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + scene + "\" could not be loaded: " + e.what());
        return 1;
    }
    MyProg::IniFile ini(IniPath());
    bool ok = options->mode == Mode::Chat ? ConfigureChat(ini) : false;
    if (!ok) {
        Scene::LoadEmptyScene("");
        return 1;
    }
    Log::Info(std::string("halvex running scene \"") + scene + "\", data folder " + Application::dataPath());
    int code = FrameLoop::Run();
    Scene::LoadEmptyScene("");
    Log::Info("halvex stopped");
    return code;
}
