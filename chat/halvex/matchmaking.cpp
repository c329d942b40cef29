/*
 * Turns queued users into matches on the master and forwards them to a game server once it has
 * registered. Start messages put authenticated users in the queue; a repeating poll lets
 * UpdateQueue move the whole queue into a MatchContainer, then lets UpdateMatches advance the
 * matches and remove finished ones. Building a container already sends the spawn request, and the
 * GUID in it is what later finds the registered game through the game manager. A match that times
 * out hands its users back to the queue, where a later poll picks them up.
 */
#include "chat/halvex/matchmaking.h"

#include <algorithm>

#include "chat/halvex/halvex_ids.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_spawner.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Halvex {

// Requests the server at once, so build a container only when a match is really wanted. The time
// stamp taken here starts the timeout measured by IsSpawnServerActive.
MatchContainer::MatchContainer(ServerMatchMaking& module, RequestSpawnStartMsg properties,
                               std::vector<UserContainer> users)
    : matchModule(&module), matchUsers(std::move(users)), matchProperties(std::move(properties)) {
    if (module.masterSpawner) module.masterSpawner->InternalSpawnRequest(matchProperties);
    matchStartTime = Time::UtcNow();
}

void MatchContainer::Update() {
    // The manager is used unchecked below because IsSpawnServerActive returns true only after
    // finding the game through it. Once InitMatch is set, later calls return here, so the users
    // are told to change server only once.
    if (InitMatch || !IsSpawnServerActive()) return;
    const GameContainer* g = matchModule->gameManager->GetGameByUniqueID(matchProperties.UniqueID);
    if (!g) return;
    InitMatch = true;
    MatchServer = *g;
    ChangeServerMsg m;
    m.NetworkAddress = MatchServer.NetworkAddress;
    m.NetworkPort = MatchServer.NetworkPort;
    m.SceneName = MatchServer.SceneName;
    for (const auto& u : matchUsers) matchModule->server->SendToClient(u.connectionId, m);
}

bool MatchContainer::IsSpawnServerActive() {
    if (matchModule->gameManager && matchModule->gameManager->GetGameByUniqueID(matchProperties.UniqueID)) return true;
    auto timeout = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(MatchTimeoutInSeconds));
    // With the default of 30, a match is cancelled by the first check made more than 30 seconds
    // after its start; zero or less waits without limit.
    if (MatchTimeoutInSeconds > 0 && matchStartTime + timeout < Time::UtcNow()) CancelMatch();
    Log::Info("Server not active at this time");
    return false;
}

void MatchContainer::CancelMatch() {
    Log::Error("Server failed to start within timoue period. Cancelling match.");
    for (const auto& u : matchUsers) {
        // Users who left in the meantime do not come back.
        if (matchModule->authModule && matchModule->authModule->GetUserByConnection(u.connectionId))
            matchModule->playerQueue.push_back(u);
    }
    // UpdateMatches can call Update again on a cancelled match before erasing it; the emptied list
    // keeps a second cancel from queuing the users twice.
    matchUsers.clear();
    MatchComplete = true;
}

ServerMatchMaking::ServerMatchMaking() {
    AddDependency<MasterSpawner>();
    AddDependency<ServerAuthentication>();
    AddDependency<ServerGameManager>();
}

ServerMatchMaking::ServerMatchMaking(const nlohmann::json& s) : ServerMatchMaking() {
    MinimumPlayersForGame = Json::GetInt(s, "MinimumPlayersForGame", MinimumPlayersForGame);
    MatchMakingPollRate = Json::GetFloat(s, "MatchMakingPollRate", MatchMakingPollRate);
}

void ServerMatchMaking::Initialize(HalvexServer& s, ModuleManager& manager) {
    server = &s;
    authModule = manager.GetModule<ServerAuthentication>();
    gameManager = manager.GetModule<ServerGameManager>();
    masterSpawner = manager.GetModule<MasterSpawner>();
    s.RegisterHandler<StartMatchMakingMsg>([this](HalvexNetworkMessage& m) { HandleStartMatchMaking(m); });
    s.RegisterHandler<StopMatchMakingMsg>([this](HalvexNetworkMessage& m) { HandleStopMatchMaking(m); });
    if (HalvexTransport* t = s.GetTransport()) t->OnServerDisconnected.Add([this](int id) { HandleDisconnect(id); });
    Rearm();
}

void ServerMatchMaking::Rearm() {
    Cancel("MatchMakingPoll");
    // Zero or a negative rate falls back to 10 seconds. The same value is the first delay, so
    // nothing is matched until one full period has passed.
    float rate = MatchMakingPollRate > 0 ? MatchMakingPollRate : 10;
    Repeat(rate, rate, [this] { InvokedUpdate(); }, "MatchMakingPoll");
}

void ServerMatchMaking::HandleStartMatchMaking(HalvexNetworkMessage& msg) {
    msg.ReadMessage<StartMatchMakingMsg>();
    Log::Info("[MatchMaking] - Player joining MatchMaking.");
    const UserContainer* user = authModule ? authModule->GetUserByConnection(msg.connectionId()) : nullptr;
    if (!user) return;
    // Each user once, in the queue or in a waiting match.
    for (const auto& q : playerQueue)
        if (q.connectionId == user->connectionId) return;
    for (const auto& m : matchList)
        if (!m.InitMatch)
            for (const auto& u : m.matchUsers)
                if (u.connectionId == user->connectionId) return;
    playerQueue.push_back(*user);
}

void ServerMatchMaking::HandleStopMatchMaking(HalvexNetworkMessage& msg) {
    msg.ReadMessage<StopMatchMakingMsg>();
    auto it = std::find_if(playerQueue.begin(), playerQueue.end(),
                           [&](const UserContainer& u) { return u.connectionId == msg.connectionId(); });
    if (it != playerQueue.end()) playerQueue.erase(it);
}

void ServerMatchMaking::HandleDisconnect(int connectionId) {
    auto it = std::find_if(playerQueue.begin(), playerQueue.end(),
                           [&](const UserContainer& u) { return u.connectionId == connectionId; });
    if (it != playerQueue.end()) playerQueue.erase(it);
    // The search goes on through the whole list because a user may sit in a started match and,
    // having queued again, in a waiting one too.
    for (auto& m : matchList) {
        auto u = std::find_if(m.matchUsers.begin(), m.matchUsers.end(),
                              [&](const UserContainer& x) { return x.connectionId == connectionId; });
        if (u != m.matchUsers.end()) m.matchUsers.erase(u);
    }
}

void ServerMatchMaking::InvokedUpdate() {
    // Queue first: a match made here gets its first look in the same poll, while users returned by
    // a timeout wait for the next one.
    UpdateQueue();
    UpdateMatches();
}

void ServerMatchMaking::UpdateQueue() {
    // The empty test matters when MinimumPlayersForGame is zero or negative, which would otherwise
    // create a match without users.
    if (static_cast<std::int32_t>(playerQueue.size()) < MinimumPlayersForGame || playerQueue.empty()) {
        Log::Info("[MatchMaking] - Minimum players in queue not reached.");
        return;
    }
    if (!masterSpawner || masterSpawner->registeredSpawners.empty()) {
        Log::Info("[MatchMaking] - No spawners for players in queue.");
        return;
    }
    CreateMatch();
}

void ServerMatchMaking::CreateMatch() {
    RequestSpawnStartMsg request;
    request.SceneName = "SuperAwesomeGame";
    request.UniqueID = NewGuid();
    // Copied back to front: a queue of A, B, C gives the match C, B, A. The queue is emptied in
    // full, with no upper limit on the size of a match.
    std::vector<UserContainer> users(playerQueue.rbegin(), playerQueue.rend());
    playerQueue.clear();
    matchList.emplace_back(*this, std::move(request), std::move(users));
}

void ServerMatchMaking::UpdateMatches() {
    for (auto& m : matchList) {
        // A started match ends when its server is no longer registered.
        if (m.InitMatch && gameManager && !gameManager->GetGameByUniqueID(m.MatchServer.UniqueId)) m.MatchComplete = true;
        m.Update();
    }
    // Walks backwards by index, so an erase shifts only entries already visited.
    for (std::size_t i = matchList.size(); i-- > 0;) {
        if (matchList[i].MatchComplete) matchList.erase(matchList.begin() + static_cast<std::ptrdiff_t>(i));
        else matchList[i].Update();
    }
}

void ClientMatchMaking::Initialize(HalvexClient& c, ModuleManager&) { client = &c; }

void ClientMatchMaking::SendStartMatchMaking(const StartMatchMakingMsg& msg) { client->Send(msg); }

void ClientMatchMaking::SendStopMatchMaking() { client->Send(StopMatchMakingMsg()); }

void RegisterMatchMakingComponents() {
    Scene::RegisterComponent<ServerMatchMaking>("ServerMatchMaking");
    Scene::RegisterComponent<ClientMatchMaking>("ClientMatchMaking");
}

}  // namespace Halvex
