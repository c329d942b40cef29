// The game program: a headless map server with "-doruvida", else the client.
#include <charconv>
#include <iostream>
#include <string>

#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "platform/prefs/prefs.h"
#include "server/db/shared_bus.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"

namespace {
// "-ch" must be followed by an integer; the network start-up reads it again itself.
bool ChannelArgumentValid() {
    const auto& args = Application::GetCommandLineArgs();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-ch") continue;
        if (i + 1 >= args.size()) return false;
        const std::string& v = args[i + 1];
        int n = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
        if (ec != std::errc() || end != v.data() + v.size()) return false;
    }
    return true;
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
}  // namespace

int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    Application::InstallSignalHandlers();
    if (auto dir = Application::ArgValue("-dataPath")) Application::SetDataPath(*dir);
    RegisterNetworkManagerComponents();

    if (auto name = Application::ArgValue("-createAccount")) return CreateAccount(*name);

    const bool server = Application::HasArg("-doruvida");
    const std::string zone = Application::ArgValue("-zone").value_or("rizador");
    // Operator command: opens the entrance of the map server of this zone (read within a second).
    if (Application::HasArg("-openEnterance")) {
        try {
            // The bus the map servers use, as server.ini chooses it.
            Database::Open(Application::dataPath());
            SharedBus::Current().Write(zone + "_openEnterance", "1");
        } catch (const std::exception& e) {
            Log::Error(std::string("shared bus: ") + e.what());
            return 1;
        }
        Log::Info("entrance of " + zone + " will open");
        return 0;
    }
    if (!ChannelArgumentValid()) Log::Error("\"-ch\" must be followed by a channel number");

    try {
        if (Scene::SceneExists(zone))
            Scene::LoadSceneNow(zone);
        else
            Scene::LoadEmptyScene(zone);
    } catch (const std::exception& e) {
        Log::Error(std::string("scene \"") + zone + "\" could not be loaded: " + e.what());
        return 1;
    }
    Log::Info(std::string(server ? "map server" : "client") + " running scene \"" + zone + "\", data folder " +
              Application::dataPath());
    int code = FrameLoop::Run();
    // Every object goes while the registries they leave are still alive.
    Scene::LoadEmptyScene("");
    Log::Info("game stopped");
    return code;
}
