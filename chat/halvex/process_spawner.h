#pragma once
// Starts copies of a game-server program on request, one per slot with its own port, watches them
// and reports its load to the master; and the idle shutdown of a spawned game server.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "chat/halvex/halvex_modules.h"
#include "platform/services/os_process.h"

namespace Halvex {

class HalvexNetworkMessage;
class RequestSpawnStartMsg;
class ServerAuthentication;
class ClientAuthentication;

struct RunningProcessContainer {
    std::shared_ptr<OsProcess> process;
    int pid = 0;
    std::string uniqueID;
};

class ProcessSpawner : public HalvexModule {
public:
    ProcessSpawner() { Configure(); }
    explicit ProcessSpawner(const nlohmann::json& settings);
    std::string FullName() const override { return "Halvex.ProcessSpawner"; }

    std::string SpawnerNetworkAddress = "localhost";
    std::int32_t StartingNetworkPort = 7777;
    std::int32_t allocatedPorts = 1;
    std::string ProcessPath, ProcessName, EditorPath;
    std::int32_t MaximumProcesses = 5;
    std::int32_t HealthCheckPollRate = 5;

    HalvexServer* server = nullptr;
    HalvexClient* client = nullptr;
    ServerAuthentication* serverAuth = nullptr;
    ClientAuthentication* clientAuth = nullptr;
    bool registrationComplete = false;
    std::vector<RunningProcessContainer> spawnerProcesses;

    // Sizes the slots to MaximumProcesses and arms the health check (again after settings changed).
    void Configure();
    void Awake() override;
    void FixedUpdate() override;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;
    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void HandleRequestSpawnStart(HalvexNetworkMessage& msg);
    void HandleKillSpawn(HalvexNetworkMessage& msg);
    // The request's UniqueID is filled in when it was empty.
    bool InternalStartNewProcess(RequestSpawnStartMsg& spawnProperties);
    int GetPort() const;
    int GetRunningProcessCount() const;
    int PortOfSlot(int slot) const { return StartingNetworkPort + slot * allocatedPorts; }
    // The game server's own switches for a slot: a map server of the scene on the slot's port
    // (channel 0), with the data folder and log level of the spawner's command line. The
    // spawner's other switches ("-spawner") are its own and are not passed on.
    std::vector<std::string> GameServerArgs(const std::string& sceneName, int port) const;
    void HealthCheck();

private:
    bool Allowed(int connectionId) const;
    bool awake_ = false;
    void RegisterHandlers(HalvexCommon& owner);
};

class ServerIdler : public HalvexModule {
public:
    ServerIdler() = default;
    explicit ServerIdler(const nlohmann::json& settings);
    std::string FullName() const override { return "Halvex.ServerIdler"; }
    std::int32_t MaxMinutesOfIdle = 0;
    void Initialize(HalvexClient& client, ModuleManager& manager) override;
};

void RegisterProcessSpawnerComponents();

}  // namespace Halvex
