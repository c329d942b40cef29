/*
 * Declares the two ends of matchmaking: a server module that holds the queue and the matches by
 * value, and a client module that only sends the start and stop messages. Each match points back
 * to its server module to reach the spawner, the login lookup and the queue, so the module must
 * stay at one address while matches exist.
 */
#pragma once
// Matchmaking on the master: logged-in users queue; every poll the whole queue becomes one match,
// for which a spawner starts a game server; once it registers, the users are sent there.
#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/master_login.h"

namespace Halvex {

class HalvexNetworkMessage;
class MasterSpawner;
class ServerMatchMaking;

// Goes from waiting (both flags false) to started (InitMatch) to finished (MatchComplete); a
// timeout leads straight from waiting to finished. Finished matches are erased by UpdateMatches.
class MatchContainer {
public:
    MatchContainer(ServerMatchMaking& module, RequestSpawnStartMsg properties, std::vector<UserContainer> users);

    // A pointer rather than a reference keeps the type assignable, which erasing from the
    // matchList vector needs.
    ServerMatchMaking* matchModule = nullptr;
    // Copy taken when the users are sent off; it holds no server data while InitMatch is false.
    GameContainer MatchServer;
    std::vector<UserContainer> matchUsers;
    std::string playlistName;
    RequestSpawnStartMsg matchProperties;
    float MatchTimeoutInSeconds = 30;
    std::chrono::system_clock::time_point matchStartTime;
    bool InitMatch = false;
    bool MatchComplete = false;

    void Update();
    bool IsSpawnServerActive();
    void CancelMatch();
};

class ServerMatchMaking : public HalvexModule {
public:
    ServerMatchMaking();
    explicit ServerMatchMaking(const nlohmann::json& settings);
    std::string FullName() const override { return "Halvex.ServerMatchMaking"; }

    HalvexServer* server = nullptr;
    ServerAuthentication* authModule = nullptr;
    ServerGameManager* gameManager = nullptr;
    MasterSpawner* masterSpawner = nullptr;
    std::int32_t MinimumPlayersForGame = 1;
    float MatchMakingPollRate = 10;
    std::vector<UserContainer> playerQueue;
    std::vector<MatchContainer> matchList;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;
    void HandleStartMatchMaking(HalvexNetworkMessage& msg);
    void HandleStopMatchMaking(HalvexNetworkMessage& msg);
    void HandleDisconnect(int connectionId);
    void InvokedUpdate();
    void UpdateQueue();
    void UpdateMatches();
    void CreateMatch();
    // Polls again at the current MatchMakingPollRate (after settings changed).
    void Rearm();
};

class ClientMatchMaking : public HalvexModule {
public:
    std::string FullName() const override { return "Halvex.ClientMatchMaking"; }
    // Set by Initialize, which must run before either send method.
    HalvexClient* client = nullptr;
    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void SendStartMatchMaking(const StartMatchMakingMsg& msg);
    void SendStopMatchMaking();
};

void RegisterMatchMakingComponents();

}  // namespace Halvex
