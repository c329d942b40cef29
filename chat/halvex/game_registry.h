#pragma once
// The master's registry of running game servers, the game server's registration with it, and the
// player client's side (game list, join, switch to a game server).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_modules.h"

namespace Halvex {

class HalvexNetworkMessage;
class MasterSpawner;
class ServerAuthentication;
class ClientAuthentication;

// What the Halvex modules need of the game's own networking layer; the program that hosts them
// fills it. Unset hooks do nothing (and count 0).
struct GameNetworkHooks {
    std::function<void(const std::string&)> setNetworkAddress;
    // Sets the port of the game transport (each part of a combined transport gets port + i).
    std::function<void(std::uint16_t)> setPort;
    std::function<void(const std::string&)> loadScene;
    std::function<void()> startServer;
    std::function<void()> stopServer;
    std::function<void()> startClient;
    std::function<int()> maxConnections;
    std::function<int()> playerCount;
    static GameNetworkHooks& Get();
};

class ServerGameManager : public HalvexModule {
public:
    ServerGameManager();
    std::string FullName() const override { return "Halvex.ServerGameManager"; }

    HalvexServer* server = nullptr;
    MasterSpawner* masterSpawner = nullptr;
    ServerAuthentication* auth = nullptr;
    std::vector<GameContainer> registeredGameServers;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;
    void HandleRegisterGame(HalvexNetworkMessage& msg);
    void HandleGameStatus(HalvexNetworkMessage& msg);
    void HandleJoinGame(HalvexNetworkMessage& msg);
    void HandleGameList(HalvexNetworkMessage& msg);
    void HandleDisconnect(int connectionId);
    const GameContainer* GetGameByUniqueID(const std::string& uniqueID) const;
    void RequestGameSpawnStart(const RequestSpawnStartMsg& requestSpawn);
};

class GameRegistration : public HalvexModule {
public:
    GameRegistration();
    std::string FullName() const override { return "Halvex.GameRegistration"; }

    HalvexClient* client = nullptr;
    ClientAuthentication* auth = nullptr;
    std::string GameScene, NetworkAddress, UniqueID;
    std::uint16_t NetworkPort = 0;
    std::int32_t MaxPlayers = 0, CurrentPlayers = 0;
    float StatusInterval = 30;

    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void GatherCmdArgs(const HalvexArgs& args);
    void SendGameRegistrationToGameManager();
    void SendGameStatusToGameManager();
};

class ClientGameManager : public HalvexModule {
public:
    std::string FullName() const override { return "Halvex.ClientGameManager"; }
    HalvexClient* client = nullptr;
    std::vector<GameContainer> gamesList;
    // The last switch the master asked for (address, port, scene).
    ChangeServerMsg lastChange;

    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void HandleChangeServer(HalvexNetworkMessage& msg);
    void HandleGameList(HalvexNetworkMessage& msg);
    void SendGetGameListMsg();
    void SendJoinGameMsg(const std::string& uniqueID);
    void SendRequestSpawnStart(const RequestSpawnStartMsg& msg);
};

void RegisterGameRegistryComponents();

}  // namespace Halvex
