// A stand-in game server for the spawner's end-to-end test: reads the four Halvex arguments,
// listens on the given port with the game's TCP transport, registers with the master as the
// service account of server.ini [halvex_master] and idles out when nobody comes.
#include <filesystem>
#include <set>
#include <string>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_components.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/process_spawner.h"
#include "net/tcp_transport.h"
#include "platform/engine/engine.h"
#include "server/db/ini_file.h"

// Fills the game network hooks with a bare TCP listener, builds a scene object that links to the
// master, and then runs the frame loop until it ends. The hooks and the frame callback share
// main's locals: setPort stores the port that startServer listens on, and the callback keeps the
// set that playerCount reports. They capture by reference, so they may only run while main is
// active. The hooks are in place before the components that link to the master are added.
int main(int argc, char** argv) {
    Application::SetCommandLine(argc, argv);
    Application::InstallSignalHandlers();
    if (auto dir = Application::ArgValue("-dataPath")) Application::SetDataPath(*dir);
    Halvex::RegisterHalvexComponents();
    MyProg::IniFile ini((std::filesystem::path(Application::dataPath()) / "server.ini").string());
    const char* section = "halvex_master";

    TcpServerTransport game;
    // Connection ids, not accounts: if 4 and 7 connect and 4 drops, the count is 1.
    std::set<int> players;
    // Stays 0 until setPort is called; listening on 0 takes a free port, which is why the log line
    // prints the returned number.
    std::uint16_t port = 0;
    auto& hooks = Halvex::GameNetworkHooks::Get();
    hooks.setPort = [&](std::uint16_t p) { port = p; };
    hooks.maxConnections = [] { return 50; };
    hooks.playerCount = [&] { return static_cast<int>(players.size()); };
    hooks.startServer = [&] {
        std::uint16_t got = game.Listen(port, "127.0.0.1");
        Log::Info("game server stand-in listening on port " + std::to_string(got));
    };
    hooks.stopServer = [&] { game.Stop(); };
    FrameLoop::AddHook(FramePhase::EarlyUpdate, [&] {
        game.Poll();
        for (auto& e : game.Events()) {
            if (e.kind == TransportEventKind::Connected) players.insert(e.connectionId);
            if (e.kind == TransportEventKind::Disconnected) players.erase(e.connectionId);
        }
        // Cleared once read, so that an old connect is not counted again in a later frame.
        game.Events().clear();
    });

    Scene::LoadEmptyScene("game");
    SceneObject& o = SceneObject::Create("MasterLink");
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    try {
        // stoi throws on an empty or non-numeric value, so a missing port ends the process with
        // status 1 before the loop starts.
        t.port = static_cast<std::uint16_t>(std::stoi(ini.Read("master_port", section)));
    } catch (const std::exception&) {
        Log::Error("server.ini [halvex_master] has no master_port");
        return 1;
    }
    auto& client = o.AddComponent<Halvex::HalvexClient>();
    std::string address = ini.Read("master_address", section);
    client.networkAddress = address.empty() ? "127.0.0.1" : address;
    o.AddComponent<Halvex::ModuleManager>();
    auto& login = o.AddComponent<Halvex::ClientAuthentication>();
    login.AccountName = ini.Read("service_login", section);
    login.AccountPassword = ini.Read("service_password", section);
    o.AddComponent<Halvex::GameRegistration>();
    auto& idler = o.AddComponent<Halvex::ServerIdler>();
    try {
        // A missing or non-numeric setting falls back to 0 instead of ending the process, unlike
        // the port above.
        idler.MaxMinutesOfIdle = std::stoi(ini.Read("MaxMinutesOfIdle", section));
    } catch (const std::exception&) {
        idler.MaxMinutesOfIdle = 0;
    }
    int code = FrameLoop::Run();
    // Replaces the scene while the listener and the player set still exist, as the hooks refer to
    // both.
    Scene::LoadEmptyScene("");
    return code;
}
