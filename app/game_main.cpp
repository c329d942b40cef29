// The game program: a headless map server with "-doruvida", else the client; and the operator
// commands that act on a map server's data folder.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "client/entry/client_start.h"
#include "client/entry/prototype/prototype_screens.h"
#include "client/entry/zone_entry.h"
#include "network_manager/network_manager_mmo.h"
#include "platform/engine/command_line.h"
#include "platform/engine/engine.h"
#include "platform/engine/random.h"
#include "platform/render/window_display.h"
#include "presentation/mods/mods.h"
#include "presentation/presentation_feature.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "tools/devtools/diagnostics.h"

namespace {

CommandLine Switches() {
    CommandLine cl("game",
                   "The client (the default), a map server (-doruvida: one map scene and one channel per process)\n"
                   "and the operator commands on a map server's data folder.");
    cl.Flag("-doruvida", "run as a map server")
        .Text("-zone", "SCENE", "map scene (default rizador); listens on the scene's port + the channel",
              CommandLine::kNameChars)
        .Integer("-ch", "N", "channel number; given more than once, the values add up", 0, 65535, true)
        .Integer("-port", "PORT", "base port in place of the scene's (0 = any free port)", 0, 65535)
        .Flag("-nographics", "client: run without a window (tests, bots)")
        .Text("-screenshot", "FILE", "client: write the window's frame to this PNG file")
        .Integer("-screenshotFrame", "N", "client: the frame -screenshot writes (default 1)", 0, 1000000)
        .Text("-clientData", "FOLDER", "client: its data folder (default $GAME_CLIENT_DIR, else ~/.local/share/game-client)")
        .Text("-webHost", "HOST", "client: the web service's host[:port] in place of client.ini's web_host")
        .Text("-webCaFile", "FILE", "client: a PEM certificate the client trusts for the web service")
        .Text("-tool", "SCENE", "client: run a development tool scene (toolExports, toolWeaponIcons, toolDiagnostics) "
              "and quit when its tools are done; files go to the working folder", CommandLine::kNameChars)
        .Flag("-prototype", "client: start the kingdom prototype at its login screen")
        .Text("-dataPath", "FOLDER", "data folder with server.ini and the preference store (default: working folder)")
        .Text("-createAccount", "NAME", "create an account; its password is read from standard input")
        .Flag("-openEnterance", "open the zone's entrance: with -doruvida at start, else on the running server")
        // Tests only: timed events (a 600 s war) finish in seconds. Network timeouts keep real time.
        .Integer("-testTimeScale", "N", "tests only: game time runs N times faster than real time (default 1)", 1, 100)
        .Text("-logLevel", "LEVEL", "debug, info (default), warning or error", CommandLine::kNameChars)
        // Given by the Halvex process spawner to the processes it starts; a map server takes its
        // scene and port from -zone, -ch and -port.
        .Text("-NetworkAddress", "ADDRESS", "(from the process spawner; not used)")
        .Integer("-NetworkPort", "PORT", "(from the process spawner; not used)", 0, 65535)
        .Text("-SceneName", "SCENE", "(from the process spawner; not used)")
        .Text("-UniqueID", "ID", "(from the process spawner; not used)");
    return cl;
}

// Operator command: makes an account (and its bank) with the password read from standard input.
int CreateAccount(const std::string& name) {
    if (!NetworkManagerMMO::IsAllowedAccountName(name)) {
        Log::Error("account names are 1 to 16 letters, digits or \"_\"");
        return 2;
    }
    std::string password;
    if (!std::getline(std::cin, password)) password.clear();
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
        Log::Error("no password on standard input");
        return 2;
    }
    try {
        Database::Open(Application::dataPath());
        sql::Transaction t(Database::Connection());
        if (Database::ExecuteScalar("SELECT count(*) FROM accounts WHERE name=@name", {{"@name", name}})->AsInt64() > 0) {
            Log::Error("account " + name + " exists already");
            return 1;
        }
        Database::ExecuteNonQuery("INSERT INTO accounts (name, password) VALUES (@name, '')", {{"@name", name}});
        Database::ExecuteNonQuery("INSERT INTO USER_BANK (account, bank, bankMoney) VALUES (@name, '0', 0)",
                                  {{"@name", name}});
        Database::ChangePass(name, password);
        t.Commit();
    } catch (const std::exception& e) {
        Log::Error(std::string("account not created: ") + e.what());
        return 1;
    }
    Log::Info("account " + name + " created");
    return 0;
}

// Map servers of one host pass notices and entrance keys through this store; it lives in the
// data folder that they share, not under a home folder a service user may not have.
bool UsePreferenceStore() {
    if (const char* p = std::getenv("GAME_PREFS_PATH"); !p || !*p)
        Prefs::UseFile(std::filesystem::path(Application::dataPath()) / "prefs.db");
    try {
        Prefs::SetInt("startup_check", 1);
        Prefs::DeleteKey("startup_check");
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("the preference store cannot be written (set GAME_PREFS_PATH or -dataPath): ") +
                   e.what());
        return false;
    }
}

// The development account of the starting rows, while it keeps its published password.
void WarnAboutDevelopmentAccount() {
    try {
        std::optional<std::string> stored = Database::LoginSecret("test", false);
        if (stored && Database::VerifySecret("test", *stored))
            Log::Warning("the development account \"test\" exists with its default password; remove it or "
                         "change its password before players come (README, \"The development account\")");
    } catch (const std::exception& e) {
        Log::Debug(std::string("development account check: ") + e.what());
    }
}

// The objects the server's start-up and placement use.
bool SceneHasWhatTheServerNeeds(const std::string& zone) {
    std::string missing;
    SceneObject* network = Scene::FindWithTag("Network");
    if (!network || !network->GetComponent<NetworkManagerMMO>()) missing += " \"Network\" (with NetworkManagerMMO)";
    for (const char* tag : {"ItemManager", "Town", "HumanTeleport", "OrkTeleport"})
        if (!Scene::FindWithTag(tag)) missing += std::string(" \"") + tag + "\"";
    if (missing.empty()) return true;
    Log::Error("scene \"" + zone + "\" lacks objects a map server needs, tagged:" + missing);
    return false;
}

// Every check before the frame loop; false stops the server with the reason logged.
bool PrepareServer(const std::string& zone, int32_t channel) {
    if (!Scene::SceneExists(zone)) {
        Log::Error("no scene file for zone \"" + zone + "\" (" + Application::contentPath() + "/scenes/" + zone +
                   ".json)");
        return false;
    }
    if (!UsePreferenceStore()) return false;
    try {
        Database::Open(Application::dataPath());
    } catch (const std::exception& e) {
        Log::Error(e.what());
        return false;
    }
    try {
        if (!Database::ChannelSettingsExist(channel)) {
            Log::Error("channel " + std::to_string(channel) + " has no row in CHANNEL_SETTINGS; add one, e.g. "
                       "INSERT INTO CHANNEL_SETTINGS (channel, isChannelOpen, RefreshCoefficents, IsKummandWorking, "
                       "CanDropWhileKummand, CanDropAnyTime, MacroDetector, LookupActivation) VALUES (" +
                       std::to_string(channel) + ", 1, 0, 1, 1, 1, 0, 0)");
            return false;
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("channel settings: ") + e.what());
        return false;
    }
    WarnAboutDevelopmentAccount();
    try {
        Scene::LoadSceneNow(zone);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + zone + "\" could not be loaded: " + e.what());
        return false;
    }
    return SceneHasWhatTheServerNeeds(zone);
}

}  // namespace

int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    CommandLine cl = Switches();
    std::vector<std::string> args = Application::GetCommandLineArgs();
    // A "zun://" link is how the system opens the client for it.
    const std::optional<std::string> deepLink = ClientStart::TakeDeepLink(args);
    if (auto end = cl.ParseOrExit(args)) return *end;
    if (auto level = cl.Value("-logLevel")) {
        LogLevel l{};
        if (!Log::ParseLevel(*level, l)) {
            std::cerr << "game: -logLevel must be debug, info, warning or error\n";
            return 2;
        }
        Log::SetMinimumLevel(l);
    }
    Application::InstallSignalHandlers();
    if (auto dir = cl.Value("-dataPath")) Application::SetDataPath(*dir);
    RegisterNetworkManagerComponents();
    // Both roles load the zone scenes' client half; a map server skips those objects.
    RegisterClientEntryComponents();

    if (auto name = cl.Value("-createAccount")) return CreateAccount(*name);

    const bool server = cl.Has("-doruvida");
    // Tests replay a map server's draws with a fixed seed.
    if (const char* seed = std::getenv("GAME_RANDOM_SEED"); seed && *seed) Random::Seed(static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)));
    const std::string zone = cl.Value("-zone").value_or("rizador");
    if (!server && cl.Has("-openEnterance")) {
        // Operator command: the running server of this zone reads the key within a second.
        if (!UsePreferenceStore()) return 1;
        try {
            // The bus the map servers use, as server.ini chooses it.
            Database::Open(Application::dataPath());
            // One key that a single server of the zone takes (the GM word reaches every channel).
            SharedBus::Current().Write(zone + "_operatorOpenEnterance", "1");
        } catch (const std::exception& e) {
            Log::Error(std::string("shared bus: ") + e.what());
            return 1;
        }
        Log::Info("entrance of " + zone + " will open");
        return 0;
    }
    if (!server) {
        RegisterWindowDisplay();
        RegisterClientPresentation();
        DevTools::RegisterComponents();
        Prototype::RegisterComponents();
        Mods::RegisterComponents();
        ClientOptions o;
        o.nographics = cl.Has("-nographics");
        o.dataFolder = cl.Value("-clientData");
        o.webHost = cl.Value("-webHost");
        o.webCaFile = cl.Value("-webCaFile");
        if (auto p = cl.Value("-port")) o.basePort = std::stoi(*p);
        if (cl.Has("-prototype")) o.firstScene = "prototypeGiris";
        if (auto tool = cl.Value("-tool")) {
            if (tool->rfind("tool", 0) != 0 || !Scene::SceneExists(*tool)) {
                Log::Error("-tool: no tool scene \"" + *tool + "\" (toolExports, toolWeaponIcons, toolDiagnostics)");
                return 2;
            }
            o.firstScene = *tool;
        }
        o.deepLink = deepLink;
        return ClientStart::Run(o);
    }

    const std::vector<std::string> channels = cl.Values("-ch");
    const int32_t channel = channels.empty() ? 0 : static_cast<int32_t>(std::stol(channels.back()));
    Log::SetContext(zone + " ch" + std::to_string(channel));
    Log::Info("map server of zone \"" + zone + "\", channel " + std::to_string(channel) + ", data folder " +
              Application::dataPath() + ", content " + Application::contentPath());
    if (!PrepareServer(zone, channel)) {
        Scene::LoadEmptyScene("");
        if (int sig = Application::quitSignal()) {
            Log::Info("signal " + std::to_string(sig) + " received during start-up; game stopped");
            return 0;
        }
        Log::Error("the map server did not start");
        return 1;
    }
    if (auto scale = cl.Value("-testTimeScale"); scale && *scale != "1") {
        Time::SetTimeScale(static_cast<float>(std::stoi(*scale)));
        Log::Warning("game time runs " + *scale + " times faster than real time (-testTimeScale)");
    }
    int code = FrameLoop::Run();
    // Every object goes while the registries they leave are still alive.
    Scene::LoadEmptyScene("");
    Log::Info("game stopped");
    Log::FlushRepeats(true);
    return code;
}
