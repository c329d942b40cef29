#pragma once
// The master's half of process spawning: spawners register and report their load; every request
// for a game-server process goes to the least-loaded spawner with a free slot.
#include <string>
#include <vector>

#include "chat/halvex/halvex_modules.h"

namespace Halvex {

class HalvexNetworkMessage;
class RequestSpawnStartMsg;
class ServerAuthentication;

struct SpawnerContainer {
    std::string uniqueId;
    int connectionId = 0;
    int MaxThreads = 0;
    int CurrentThreads = 0;
};

class MasterSpawner : public HalvexModule {
public:
    MasterSpawner();
    std::string FullName() const override { return "Halvex.MasterSpawner"; }

    HalvexServer* server = nullptr;
    ServerAuthentication* auth = nullptr;
    std::vector<SpawnerContainer> registeredSpawners;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;
    void HandleRegisterSpawner(HalvexNetworkMessage& msg);
    void HandleSpawnerStatus(HalvexNetworkMessage& msg);
    void HandleRequestSpawnStart(HalvexNetworkMessage& msg);
    void HandleDisconnect(int connectionId);
    void InternalSpawnRequest(const RequestSpawnStartMsg& msg);
    // The registered spawner with the fewest running processes that still has a slot, or nullptr.
    const SpawnerContainer* ChooseSpawner() const;
};

void RegisterMasterSpawnerComponents();

}  // namespace Halvex
