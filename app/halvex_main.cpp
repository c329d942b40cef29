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
#include "platform/engine/command_line.h"
#include "platform/engine/engine.h"
#include "server/db/ini_file.h"

namespace {

enum class Mode { Chat, Master, Spawner };

// The switches of the command line, one table with the game's (platform/engine/command_line.h).
CommandLine Switches() {
    CommandLine cl("halvex",
                   "The chat server (no mode: scene \"halvex_chat\", settings in server.ini [halvex]), the master\n"
                   "or a process spawner.");
    cl.Flag("-master", "master: scene \"halvex_master\", settings in server.ini [halvex_master]")
        .Flag("-spawner", "process spawner: scene \"halvex_spawner\", settings in server.ini [halvex_master]")
        .Text("-dataPath", "FOLDER", "folder of server.ini (default: the working folder)")
        .Text("-logLevel", "LEVEL", "debug, info (default), warning or error", CommandLine::kNameChars);
    return cl;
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
    CommandLine cl = Switches();
    if (auto end = cl.ParseOrExit(Application::GetCommandLineArgs())) return *end;
    if (cl.Has("-master") && cl.Has("-spawner")) {
        std::cerr << "halvex: -master and -spawner exclude each other\n(halvex --help lists the switches)\n";
        return 2;
    }
    if (auto level = cl.Value("-logLevel")) {
        LogLevel l{};
        if (!Log::ParseLevel(*level, l)) {
            std::cerr << "halvex: -logLevel must be debug, info, warning or error\n";
            return 2;
        }
        Log::SetMinimumLevel(l);
    }
    const Mode mode = cl.Has("-master") ? Mode::Master : cl.Has("-spawner") ? Mode::Spawner : Mode::Chat;
    Application::InstallSignalHandlers();
    if (auto dir = cl.Value("-dataPath")) Application::SetDataPath(*dir);
    Halvex::RegisterHalvexComponents();

    const char* scene = mode == Mode::Master    ? "halvex_master"
                        : mode == Mode::Spawner ? "halvex_spawner"
                                                : "halvex_chat";
    Log::SetContext(scene);
    try {
        Scene::LoadSceneNow(scene);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + scene + "\" could not be loaded: " + e.what());
        return 1;
    }
    MyProg::IniFile ini(IniPath());
    bool ok = mode == Mode::Chat ? ConfigureChat(ini) : false;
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
