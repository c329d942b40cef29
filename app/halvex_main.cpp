// The Halvex program: the chat server (default), the master ("-master") or a process spawner
// ("-spawner"), each one scene of Halvex components configured from server.ini.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "chat/halvex/chat_server.h"
#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/matchmaking.h"
#include "chat/halvex/process_spawner.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"

namespace {

enum class Mode { Chat, Master, Spawner, HashPassword };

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
    "  -dataPath   folder of server.ini (default: the working folder)\n"
    "  -hashPassword  reads a password on standard input and prints its stored form for an\n"
    "                 account line of [halvex_master]\n";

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
        } else if (a == "-hashPassword") {
            o.mode = Mode::HashPassword;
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

constexpr const char* kMaster = "halvex_master";

// A whole-number setting; the current value when the key is missing, nullopt when it is no number.
std::optional<int> IntSetting(const MyProg::IniFile& ini, const char* key, int current) {
    std::string v = ini.Read(key, kMaster);
    if (v.empty()) return current;
    try {
        std::size_t used = 0;
        int n = std::stoi(v, &used);
        if (used != v.size()) throw std::invalid_argument(key);
        return n;
    } catch (const std::exception&) {
        Log::Error(std::string("server.ini [halvex_master] ") + key + " \"" + v + "\" is no whole number");
        return std::nullopt;
    }
}

// "account1", "account2", ... each "name:role:hash", role "player" or "service".
bool ReadAccounts(const MyProg::IniFile& ini, Halvex::ServerAuthentication& auth) {
    for (int i = 1;; ++i) {
        std::string line = ini.Read("account" + std::to_string(i), kMaster);
        if (line.empty()) break;
        auto a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        std::string role = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
        if (b == std::string::npos || a == 0 || (role != "player" && role != "service") || b + 1 >= line.size()) {
            Log::Error("server.ini [halvex_master] account" + std::to_string(i) +
                       " is not \"name:player|service:hash\"");
            return false;
        }
        auth.accounts[line.substr(0, a)] = {line.substr(b + 1), role == "service"};
    }
    if (auth.accounts.empty()) Log::Warning("server.ini [halvex_master] names no account: every login is refused");
    auth.verifySecret = [](const std::string& password, const std::string& stored) {
        return Database::VerifySecret(password, stored);
    };
    return true;
}

bool ConfigureMaster(const MyProg::IniFile& ini) {
    auto* t = Scene::FindComponent<Halvex::HalvexTransport>();
    auto* auth = Scene::FindComponent<Halvex::ServerAuthentication>();
    auto* match = Scene::FindComponent<Halvex::ServerMatchMaking>();
    if (!t || !auth || !match) {
        Log::Error("scene \"halvex_master\" lacks its transport, login or matchmaking");
        return false;
    }
    auto minimum = IntSetting(ini, "MinimumPlayersForGame", match->MinimumPlayersForGame);
    if (!minimum) return false;
    match->MinimumPlayersForGame = *minimum;
    std::string rate = ini.Read("MatchMakingPollRate", kMaster);
    if (!rate.empty()) {
        try {
            match->MatchMakingPollRate = std::stof(rate);
        } catch (const std::exception&) {
            Log::Error("server.ini [halvex_master] MatchMakingPollRate \"" + rate + "\" is no number");
            return false;
        }
    }
    return ReadAccounts(ini, *auth) && ApplyListen(ini, kMaster, *t);
}

bool ConfigureSpawner(const MyProg::IniFile& ini) {
    auto* t = Scene::FindComponent<Halvex::HalvexTransport>();
    auto* client = Scene::FindComponent<Halvex::HalvexClient>();
    auto* login = Scene::FindComponent<Halvex::ClientAuthentication>();
    auto* spawner = Scene::FindComponent<Halvex::ProcessSpawner>();
    if (!t || !client || !login || !spawner) {
        Log::Error("scene \"halvex_spawner\" lacks its transport, client, login or process spawner");
        return false;
    }
    std::string address = ini.Read("master_address", kMaster);
    if (!address.empty()) client->networkAddress = address;
    auto port = IntSetting(ini, "master_port", t->port);
    if (!port || *port < 1 || *port > 65535) {
        Log::Error("server.ini [halvex_master] master_port must be a port number");
        return false;
    }
    t->port = static_cast<std::uint16_t>(*port);
    login->AccountName = ini.Read("service_login", kMaster);
    login->AccountPassword = ini.Read("service_password", kMaster);
    if (login->AccountName.empty()) Log::Warning("server.ini [halvex_master] has no service_login: the master will not take this spawner");
    std::string v;
    if (!(v = ini.Read("ProcessPath", kMaster)).empty()) spawner->ProcessPath = v;
    if (!(v = ini.Read("ProcessName", kMaster)).empty()) spawner->ProcessName = v;
    if (!(v = ini.Read("SpawnerNetworkAddress", kMaster)).empty()) spawner->SpawnerNetworkAddress = v;
    for (auto [key, field] : {std::pair{"StartingNetworkPort", &spawner->StartingNetworkPort},
                              std::pair{"allocatedPorts", &spawner->allocatedPorts},
                              std::pair{"MaximumProcesses", &spawner->MaximumProcesses},
                              std::pair{"HealthCheckPollRate", &spawner->HealthCheckPollRate}}) {
        auto n = IntSetting(ini, key, *field);
        if (!n) return false;
        *field = *n;
    }
    spawner->Configure();
    return true;
}

// Operator command: the stored form of a password for an account line.
int HashPassword() {
    std::string password;
    if (!std::getline(std::cin, password)) password.clear();
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        std::cerr << "halvex: no password on standard input\n";
        return 2;
    }
    std::cout << Database::HashSecret(password) << "\n";
    return 0;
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
    if (options->mode == Mode::HashPassword) return HashPassword();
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
    bool ok = options->mode == Mode::Chat     ? ConfigureChat(ini)
              : options->mode == Mode::Master ? ConfigureMaster(ini)
                                              : ConfigureSpawner(ini);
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
