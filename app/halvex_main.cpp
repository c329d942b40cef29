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
#include "platform/engine/command_line.h"
#include "platform/engine/engine.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"

namespace {

// Starts one of three long-running servers, or prints the stored form of a password and ends. main
// loads the scene of the chosen role, then the matching Configure function finds that scene's
// components by type and overwrites their fields from server.ini; for most settings an absent key
// keeps the scene's value. The order is fixed: components must be registered before the scene
// loads, the scene must exist before it is configured, and the frame loop starts only after that
// succeeded. When a Configure function returns false, main empties the scene and ends with status
// 1; command line errors end with 2.
enum class Mode { Chat, Master, Spawner, HashPassword };

// The switches of the command line, one table with the game's (platform/engine/command_line.h).
CommandLine Switches() {
    CommandLine cl("halvex",
                   "The chat server (no mode: scene \"halvex_chat\", settings in server.ini [halvex]), the master\n"
                   "or a process spawner.");
    // The modes are independent flags to the parser, so main itself has to refuse -master together
    // with -spawner.
    cl.Flag("-master", "master: scene \"halvex_master\", settings in server.ini [halvex_master]")
        .Flag("-spawner", "process spawner: scene \"halvex_spawner\", settings in server.ini [halvex_master]")
        .Flag("-hashPassword", "reads a password on standard input and prints its stored form for an account line of [halvex_master]")
        .Text("-dataPath", "FOLDER", "folder of server.ini (default: the working folder)")
        .Text("-logLevel", "LEVEL", "debug, info (default), warning or error", CommandLine::kNameChars);
    return cl;
}

// Depends on the data path, so main calls it only after applying -dataPath.
std::string IniPath() { return (std::filesystem::path(Application::dataPath()) / "server.ini").string(); }

// Listen address and port of the scene's transport from a section of server.ini.
bool ApplyListen(const MyProg::IniFile& ini, const char* section, Halvex::HalvexTransport& t) {
    std::string address = ini.Read("listen_address", section);
    std::string port = ini.Read("port", section);
    if (!address.empty()) t.address = address;
    if (!port.empty()) {
        try {
            int p = std::stoi(port);
            // Checked before the cast to 16 bits, where 70000 would silently become 4464. The
            // throw shares the catch below with text that is no number. Zero is accepted here,
            // unlike for master_port.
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
    // Must be set before LoadState on the next line. A failed LoadState also skips ApplyListen, as
    // && stops at the first false.
    chat->statePath = (std::filesystem::path(Application::dataPath()) / "chat_state.json").string();
    return chat->LoadState() && ApplyListen(ini, "halvex", *t);
}

// Master and spawner both read this section, so one server.ini can serve the two.
constexpr const char* kMaster = "halvex_master";

// A whole-number setting; the current value when the key is missing, nullopt when it is no number.
std::optional<int> IntSetting(const MyProg::IniFile& ini, const char* key, int current) {
    std::string v = ini.Read(key, kMaster);
    if (v.empty()) return current;
    try {
        std::size_t used = 0;
        int n = std::stoi(v, &used);
        // stoi stops at the first character that does not fit: "30s" yields 30 with used = 2 of 3,
        // and is refused here. A number too large for int throws inside stoi and ends in the same
        // catch.
        if (used != v.size()) throw std::invalid_argument(key);
        return n;
    } catch (const std::exception&) {
        Log::Error(std::string("server.ini [halvex_master] ") + key + " \"" + v + "\" is no whole number");
        return std::nullopt;
    }
}

// "account1", "account2", ... each "name:role:hash", role "player" or "service".
bool ReadAccounts(const MyProg::IniFile& ini, Halvex::ServerAuthentication& auth) {
    // Numbering must have no gaps: with account1 and account3 but no account2, reading ends after
    // account1.
    for (int i = 1;; ++i) {
        std::string line = ini.Read("account" + std::to_string(i), kMaster);
        if (line.empty()) break;
        // For "spawn1:service:h1" a is 6 and b is 14, so the role is the 7 characters from index 7
        // and the hash starts at 15. Only the first two colons separate, so the hash may contain
        // more. Without a first colon b is npos as well.
        auto a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        std::string role = b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
        // Also refuses an empty name (a is 0) and an empty hash (nothing after b).
        if (b == std::string::npos || a == 0 || (role != "player" && role != "service") || b + 1 >= line.size()) {
            Log::Error("server.ini [halvex_master] account" + std::to_string(i) +
                       " is not \"name:player|service:hash\"");
            return false;
        }
        // A name given twice keeps the later line.
        auth.accounts[line.substr(0, a)] = {line.substr(b + 1), role == "service"};
    }
    if (auth.accounts.empty()) Log::Warning("server.ini [halvex_master] names no account: every login is refused");
    // Captures nothing, so it stays valid after this function has returned.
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
    // Tests whether a number was read, not its value; a setting of 0 passes.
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
    // For the spawner the transport's port is the master's port to connect to, not one to listen
    // on; the scene's value is the fallback.
    auto port = IntSetting(ini, "master_port", t->port);
    // The first test guards the two dereferences. Zero is refused because a connection needs a
    // real port. The range also applies to the scene's own value when the key is missing.
    if (!port || *port < 1 || *port > 65535) {
        Log::Error("server.ini [halvex_master] master_port must be a port number");
        return false;
    }
    t->port = static_cast<std::uint16_t>(*port);
    // Unlike the settings around them, the two login fields are assigned even when the key is
    // missing, so the scene's values never remain.
    login->AccountName = ini.Read("service_login", kMaster);
    login->AccountPassword = ini.Read("service_password", kMaster);
    if (login->AccountName.empty()) Log::Warning("server.ini [halvex_master] has no service_login: the master will not take this spawner");
    std::string v;
    if (!(v = ini.Read("ProcessPath", kMaster)).empty()) spawner->ProcessPath = v;
    if (!(v = ini.Read("ProcessName", kMaster)).empty()) spawner->ProcessName = v;
    if (!(v = ini.Read("SpawnerNetworkAddress", kMaster)).empty()) spawner->SpawnerNetworkAddress = v;
    // Pairs each key with a pointer to its field, so the field supplies the current value and
    // takes the result. The list's type is deduced, so further entries must point to the same
    // field type.
    for (auto [key, field] : {std::pair{"StartingNetworkPort", &spawner->StartingNetworkPort},
                              std::pair{"allocatedPorts", &spawner->allocatedPorts},
                              std::pair{"MaximumProcesses", &spawner->MaximumProcesses},
                              std::pair{"HealthCheckPollRate", &spawner->HealthCheckPollRate}}) {
        auto n = IntSetting(ini, key, *field);
        if (!n) return false;
        *field = *n;
    }
    // Comes last, once all the fields above have their final values.
    spawner->Configure();
    return true;
}

// Operator command: the stored form of a password for an account line.
int HashPassword() {
    std::string password;
    if (!std::getline(std::cin, password)) password.clear();
    // Input with CRLF line ends leaves a carriage return behind getline, which would otherwise
    // become part of the hashed password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        // Errors go to standard error, so redirected standard output holds nothing but the hash.
        std::cerr << "halvex: no password on standard input\n";
        return 2;
    }
    std::cout << Database::HashSecret(password) << "\n";
    return 0;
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
    // Handled before the log level, data path and scene, none of which it needs.
    if (cl.Has("-hashPassword")) return HashPassword();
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
    // Set before loading, so that a load failure is already logged under the scene's name.
    Log::SetContext(scene);
    try {
        Scene::LoadSceneNow(scene);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + scene + "\" could not be loaded: " + e.what());
        return 1;
    }
    MyProg::IniFile ini(IniPath());
    bool ok = mode == Mode::Chat     ? ConfigureChat(ini)
              : mode == Mode::Master ? ConfigureMaster(ini)
                                              : ConfigureSpawner(ini);
    if (!ok) {
        Scene::LoadEmptyScene("");
        return 1;
    }
    Log::Info(std::string("halvex running scene \"") + scene + "\", data folder " + Application::dataPath());
    int code = FrameLoop::Run();
    // Removes the components here, before main returns and static objects are destroyed.
    Scene::LoadEmptyScene("");
    Log::Info("halvex stopped");
    return code;
}
