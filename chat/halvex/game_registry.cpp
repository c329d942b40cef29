/*
 * Keeps a master's list of running game servers and moves players to them. A game server reads its
 * address, port and scene from the command line, starts, registers over its master connection and
 * then repeats its player count. The master ties each entry to the connection that registered it
 * and serves list and join requests from logged-in users. A join is answered with the server's
 * address, which the player's client hands to its own networking. The game's networking is reached
 * solely through the shared GameNetworkHooks, which the host must fill before the modules
 * initialize.
 */
#include "chat/halvex/game_registry.h"

#include <algorithm>

#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/master_spawner.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace Halvex {

// One instance for the whole process, built at the first call. Its fields have no lock of their
// own.
GameNetworkHooks& GameNetworkHooks::Get() {
    static GameNetworkHooks hooks;
    return hooks;
}

ServerGameManager::ServerGameManager() {
    AddDependency<MasterSpawner>();
    AddDependency<ServerAuthentication>();
}

// The handlers and the disconnect callback capture this, so the module must outlive any call to
// them. The transport has to exist by now, because the disconnect callback is attached only here.
void ServerGameManager::Initialize(HalvexServer& s, ModuleManager& manager) {
    server = &s;
    masterSpawner = manager.GetModule<MasterSpawner>();
    auth = manager.GetModule<ServerAuthentication>();
    s.RegisterHandler<RegisterGameMsg>([this](HalvexNetworkMessage& m) { HandleRegisterGame(m); });
    s.RegisterHandler<GameStatusMsg>([this](HalvexNetworkMessage& m) { HandleGameStatus(m); });
    s.RegisterHandler<JoinGameMsg>([this](HalvexNetworkMessage& m) { HandleJoinGame(m); });
    s.RegisterHandler<GameListMsg>([this](HalvexNetworkMessage& m) { HandleGameList(m); });
    if (HalvexTransport* t = s.GetTransport()) t->OnServerDisconnected.Add([this](int id) { HandleDisconnect(id); });
}

// Accepts a game only from a connection with a service login; anything else is logged and dropped
// without a reply. MinPlayers is not part of the message and keeps the GameContainer default.
void ServerGameManager::HandleRegisterGame(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<RegisterGameMsg>();
    const int conn = msg.connectionId();
    if (!auth || !auth->IsService(conn)) {
        Log::Warning("[GameManager] - game registration from connection " + std::to_string(conn) +
                     " without a service login refused");
        return;
    }
    Log::Info("[GameManager] - Received GameRegistration request");
    GameContainer g;
    g.NetworkAddress = m.NetworkAddress;
    g.NetworkPort = m.NetworkPort;
    g.UniqueId = m.UniqueID;
    // Taken from the connection itself and not from the message body, so a sender cannot choose
    // it. Status updates and disconnects find the entry by this number.
    g.connectionId = conn;
    g.SceneName = m.SceneName;
    g.MaxPlayers = m.MaxPlayers;
    g.CurrentPlayers = m.CurrentPlayers;
    registeredGameServers.push_back(std::move(g));
}

// Changes the player count and nothing else; a new address or scene needs a registration. An id
// that is unknown, or was registered by another connection, falls through the loop without effect:
// if connection 5 registered "g1", a status for "g1" from connection 7 changes nothing.
void ServerGameManager::HandleGameStatus(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<GameStatusMsg>();
    const int conn = msg.connectionId();
    if (!auth || !auth->IsService(conn)) return;
    Log::Info("[GameManager] - Received Game status update");
    // Only what this connection registered.
    for (auto& g : registeredGameServers) {
        if (g.UniqueId == m.UniqueID && g.connectionId == conn) {
            g.CurrentPlayers = m.CurrentPlayers;
            return;
        }
    }
}

void ServerGameManager::HandleDisconnect(int connectionId) {
    auto it = std::find_if(registeredGameServers.begin(), registeredGameServers.end(),
                           [&](const GameContainer& g) { return g.connectionId == connectionId; });
    if (it != registeredGameServers.end()) registeredGameServers.erase(it);
}

// The same message type serves as request and answer. The request's content is read but not used,
// and a connection without a logged-in user gets no reply.
void ServerGameManager::HandleGameList(HalvexNetworkMessage& msg) {
    msg.ReadMessage<GameListMsg>();
    if (!auth || !auth->GetUserByConnection(msg.connectionId())) return;
    Log::Info("[MatchMaking] - Player Requesting Match list");
    GameListMsg answer;
    answer.Load(registeredGameServers);
    msg.Reply(answer);
}

// Answers with where to connect, copied from the registry entry. A missing login or an unknown id
// ends without a reply, so the client sees no difference between the two.
void ServerGameManager::HandleJoinGame(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<JoinGameMsg>();
    if (!auth || !auth->GetUserByConnection(msg.connectionId())) return;
    Log::Info("[MatchMaking] - Player joining Match.");
    const GameContainer* g = GetGameByUniqueID(m.UniqueID);
    if (!g) return;
    ChangeServerMsg answer;
    answer.NetworkAddress = g->NetworkAddress;
    answer.NetworkPort = g->NetworkPort;
    answer.SceneName = g->SceneName;
    msg.Reply(answer);
}

// The first match wins, and nullptr means no such game. The pointer leads into
// registeredGameServers, so it is valid only until the next registration or disconnect changes
// that vector; use it at once, as HandleJoinGame does, and do not store it.
const GameContainer* ServerGameManager::GetGameByUniqueID(const std::string& uniqueID) const {
    for (const auto& g : registeredGameServers)
        if (g.UniqueId == uniqueID) return &g;
    return nullptr;
}

// Without a spawner module the request is dropped silently.
void ServerGameManager::RequestGameSpawnStart(const RequestSpawnStartMsg& requestSpawn) {
    if (masterSpawner) masterSpawner->InternalSpawnRequest(requestSpawn);
}

GameRegistration::GameRegistration() { AddOptionalDependency<ClientAuthentication>(); }

// Chooses the event that triggers registration, then reads the arguments and starts the game
// server, then begins the repeated status. The callbacks only send what GatherCmdArgs has put into
// the fields.
void GameRegistration::Initialize(HalvexClient& c, ModuleManager& manager) {
    client = &c;
    auth = manager.GetModule<ClientAuthentication>();
    // Register at every connection (after the login, where the master wants one).
    if (auth) {
        // With authentication present, registering waits for the login, since HandleRegisterGame
        // refuses a connection that has no service login yet.
        auth->OnLoginSuccess.Add([this] { SendGameRegistrationToGameManager(); });
    } else if (HalvexTransport* t = c.GetTransport()) {
        t->OnClientConnected.Add([this] { SendGameRegistrationToGameManager(); });
    }
    GatherCmdArgs(HalvexArgs());
    Repeat(StatusInterval, StatusInterval, [this] { SendGameStatusToGameManager(); }, "GameStatus");
}

// An argument that was not provided leaves its field as it was and its hook uncalled. Address,
// port and scene are passed on before startServer at the end, so the server starts with them
// already set.
void GameRegistration::GatherCmdArgs(const HalvexArgs& args) {
    auto& hooks = GameNetworkHooks::Get();
    if (args.IsProvided(args.Names.NetworkAddress)) {
        Log::Info("[Args] - NetworkAddress: " + args.NetworkAddress);
        NetworkAddress = args.NetworkAddress;
        if (hooks.setNetworkAddress) hooks.setNetworkAddress(NetworkAddress);
    }
    if (args.IsProvided(args.Names.NetworkPort)) {
        Log::Info("[Args] - NetworkPort: " + std::to_string(args.NetworkPort));
        // Checked before the narrowing cast, which would otherwise turn 70000 into 4464. A port
        // out of range keeps the former NetworkPort.
        if (args.NetworkPort >= 0 && args.NetworkPort <= 65535) {
            NetworkPort = static_cast<std::uint16_t>(args.NetworkPort);
            if (hooks.setPort) hooks.setPort(NetworkPort);
        }
    }
    if (args.IsProvided(args.Names.SceneName)) {
        Log::Info("[Args] - SceneName: " + args.SceneName);
        GameScene = args.SceneName;
        if (hooks.loadScene) hooks.loadScene(GameScene);
    }
    if (args.IsProvided(args.Names.UniqueID)) {
        Log::Info("[Args] - UniqueID: " + args.UniqueID);
        UniqueID = args.UniqueID;
    }
    MaxPlayers = hooks.maxConnections ? hooks.maxConnections() : 0;
    if (hooks.startServer) hooks.startServer();
}

// Sends the stored CurrentPlayers without asking the hook, so a registration before the first
// status reports 0 and a later one repeats the last status value.
void GameRegistration::SendGameRegistrationToGameManager() {
    Log::Info("[GameRegistration] - registering with master");
    RegisterGameMsg m;
    m.UniqueID = UniqueID;
    m.NetworkAddress = NetworkAddress;
    m.NetworkPort = NetworkPort;
    m.SceneName = GameScene;
    m.MaxPlayers = MaxPlayers;
    m.CurrentPlayers = CurrentPlayers;
    client->Send(m);
}

void GameRegistration::SendGameStatusToGameManager() {
    auto& hooks = GameNetworkHooks::Get();
    CurrentPlayers = hooks.playerCount ? hooks.playerCount() : 0;
    Log::Info("[GameRegistration] - status update");
    GameStatusMsg m;
    m.UniqueID = UniqueID;
    m.CurrentPlayers = CurrentPlayers;
    client->Send(m);
}

void ClientGameManager::Initialize(HalvexClient& c, ModuleManager&) {
    client = &c;
    c.RegisterHandler<ChangeServerMsg>([this](HalvexNetworkMessage& m) { HandleChangeServer(m); });
    c.RegisterHandler<GameListMsg>([this](HalvexNetworkMessage& m) { HandleGameList(m); });
}

// Port and address are set before startClient, which takes no arguments and depends on them.
// lastChange is stored first, so code run by a hook already sees the new target.
void ClientGameManager::HandleChangeServer(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<ChangeServerMsg>();
    Log::Info("[HalvexClient] - Connecting to GameServer: " + m.NetworkAddress + ":" + std::to_string(m.NetworkPort) +
              "/" + m.SceneName);
    lastChange = m;
    auto& hooks = GameNetworkHooks::Get();
    if (hooks.setPort) hooks.setPort(m.NetworkPort);
    if (hooks.setNetworkAddress) hooks.setNetworkAddress(m.NetworkAddress);
    if (hooks.startClient) hooks.startClient();
    if (hooks.loadScene) hooks.loadScene(m.SceneName);
}

void ClientGameManager::HandleGameList(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<GameListMsg>();
    Log::Info("[HalvexClient] - Received Games List");
    // Cleared before the null check, so an answer without an array leaves an empty list and not
    // the previous one.
    gamesList.clear();
    if (!m.gamesArray) return;
    for (const auto& g : *m.gamesArray) {
        Log::Info(g.SceneName);
        // Address, port and connection id are left at their defaults here. To join, the client
        // sends the UniqueId and learns the address from the ChangeServerMsg.
        GameContainer kept;
        kept.UniqueId = g.UniqueId;
        kept.SceneName = g.SceneName;
        kept.CurrentPlayers = g.CurrentPlayers;
        kept.MaxPlayers = g.MaxPlayers;
        kept.MinPlayers = g.MinPlayers;
        gamesList.push_back(std::move(kept));
    }
}

void ClientGameManager::SendGetGameListMsg() { client->Send(GameListMsg()); }

void ClientGameManager::SendJoinGameMsg(const std::string& uniqueID) {
    JoinGameMsg m;
    m.UniqueID = uniqueID;
    client->Send(m);
}

void ClientGameManager::SendRequestSpawnStart(const RequestSpawnStartMsg& msg) { client->Send(msg); }

// These names are separate from FullName(), which carries the "Halvex." prefix.
void RegisterGameRegistryComponents() {
    Scene::RegisterComponent<ServerGameManager>("ServerGameManager");
    Scene::RegisterComponent<GameRegistration>("GameRegistration");
    Scene::RegisterComponent<ClientGameManager>("ClientGameManager");
}

}  // namespace Halvex
