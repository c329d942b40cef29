/*
 * Keeps the master's list of process spawners and passes spawn requests on to them. Only service
 * logins may register a spawner, while any logged-in user may ask for a spawn. A request goes to
 * the spawner picked by ChooseSpawner, and a successful answer travels back to the client under
 * the callback id that client used. Entries are tied to connections and vanish with them.
 */
#include "chat/halvex/master_spawner.h"

#include <algorithm>

#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace Halvex {

// Initialize looks this module up through the manager. If it finds none, auth stays null and
// registrations and client requests are refused.
MasterSpawner::MasterSpawner() { AddDependency<ServerAuthentication>(); }

void MasterSpawner::Initialize(HalvexServer& s, ModuleManager& manager) {
    server = &s;
    auth = manager.GetModule<ServerAuthentication>();
    s.RegisterHandler<RegisterSpawnerMsg>([this](HalvexNetworkMessage& m) { HandleRegisterSpawner(m); });
    s.RegisterHandler<RequestSpawnStartMsg>([this](HalvexNetworkMessage& m) { HandleRequestSpawnStart(m); });
    s.RegisterHandler<SpawnerStatusMsg>([this](HalvexNetworkMessage& m) { HandleSpawnerStatus(m); });
    if (HalvexTransport* t = s.GetTransport()) t->OnServerDisconnected.Add([this](int id) { HandleDisconnect(id); });
}

const SpawnerContainer* MasterSpawner::ChooseSpawner() const {
    const SpawnerContainer* best = nullptr;
    // Compares running processes, not the share of slots used: 2 of 3 wins over 3 of 100. The
    // strict comparison keeps the earlier entry on a tie, and a full spawner such as 5 of 5 is
    // skipped. The result points into the vector and is valid only until the list changes.
    for (const auto& s : registeredSpawners)
        if (s.CurrentThreads < s.MaxThreads && (!best || s.CurrentThreads < best->CurrentThreads)) best = &s;
    return best;
}

void MasterSpawner::HandleRegisterSpawner(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<RegisterSpawnerMsg>();
    const int conn = msg.connectionId();
    if (!auth || !auth->IsService(conn)) {
        Log::Warning("[MasterSpawner] - spawner registration from connection " + std::to_string(conn) +
                     " without a service login refused");
        return;
    }
    // A spawner that registers again on its connection replaces its entry.
    std::erase_if(registeredSpawners, [&](const SpawnerContainer& s) { return s.connectionId == conn; });
    // A negative maximum becomes 0, which leaves the spawner registered but never chosen. The load
    // starts at 0, also after registering again, until a status message reports it.
    registeredSpawners.push_back({m.UniqueID, conn, std::max(0, m.MaxThreads), 0});
    Log::Info("[MasterSpawner] - New Process Spawner Regsitered");
}

void MasterSpawner::HandleSpawnerStatus(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<SpawnerStatusMsg>();
    // Needs no login check of its own: a sender can only change the entry of its own connection,
    // and such an entry exists only after a service login. Reports from others fall through
    // without effect.
    for (auto& s : registeredSpawners) {
        if (s.connectionId == msg.connectionId()) {
            s.CurrentThreads = m.CurrentThreads;
            return;
        }
    }
}

void MasterSpawner::HandleDisconnect(int connectionId) {
    // One search is enough, because registration removes the old entry first and so leaves at most
    // one per connection.
    auto it = std::find_if(registeredSpawners.begin(), registeredSpawners.end(),
                           [&](const SpawnerContainer& s) { return s.connectionId == connectionId; });
    if (it != registeredSpawners.end()) registeredSpawners.erase(it);
}

void MasterSpawner::HandleRequestSpawnStart(HalvexNetworkMessage& msg) {
    auto request = msg.ReadMessage<RequestSpawnStartMsg>();
    const int conn = msg.connectionId();
    // A refusal here or below is only logged. No answer is sent, so a client that waits with a
    // callback learns of it through its own timeout.
    if (!auth || !auth->GetUserByConnection(conn)) {
        Log::Warning("[MasterSpawner] - spawn request from connection " + std::to_string(conn) + " without a login refused");
        return;
    }
    if (registeredSpawners.empty()) {
        Log::Warning("[MasterSpawner] - No Spawner Regsitered To Handle Spawn Request");
        return;
    }
    const SpawnerContainer* spawner = ChooseSpawner();
    if (!spawner) {
        Log::Error("[MasterSpawner] - No Spawners with slots free available to service SpawnRequest.");
        return;
    }
    // These are copied because the lambda runs in a later frame, when msg no longer exists. The
    // two legs have separate callback ids: if the client asked with 7 and the server asks the
    // spawner with 12, the answer comes in under 12 and is forwarded under 7.
    const std::int32_t clientCallback = msg.callbackId;
    const std::string uniqueID = request.UniqueID;
    server->SendToClient(spawner->connectionId, request, [this, conn, clientCallback, uniqueID](HalvexNetworkMessage* r) {
        if (!r) {
            Log::Error("[Spawn Callback] Createion Timed Out: " + uniqueID);
            return;
        }
        auto answer = r->ReadMessage<RequestSpawnStartMsg>();
        switch (answer.Status) {
            case CallbackStatus::Success: {
                Log::Info("[Spawn Callback] Game Created on Child Spawner: " + answer.UniqueID);
                // Id 0 means that the client wants no answer. The client may also have left while
                // the spawner was working, so its connection is looked up again before use.
                if (clientCallback == 0 || !server->HasConnection(conn)) return;
                server->connections[conn]->Send(WriteFrame(answer, clientCallback));
                break;
            }
            case CallbackStatus::Error: Log::Error("[Spawn Callback] Error in SpawnRequest."); break;
            case CallbackStatus::Timeout: Log::Error("[Spawn Callback] Createion Timed Out: " + uniqueID); break;
            default: break;
        }
    });
}

// For requests raised inside the server: there is no sender to check or to answer, so the message
// goes out without a callback.
void MasterSpawner::InternalSpawnRequest(const RequestSpawnStartMsg& msg) {
    if (registeredSpawners.empty()) {
        Log::Warning("[MasterSpawner] - No Spawner Regsitered To Handle Internal Spawn Request");
        return;
    }
    const SpawnerContainer* spawner = ChooseSpawner();
    if (!spawner) {
        Log::Error("[MasterSpawner] - No Spawners with slots free available to service SpawnRequest.");
        return;
    }
    server->SendToClient(spawner->connectionId, msg);
}

void RegisterMasterSpawnerComponents() { Scene::RegisterComponent<MasterSpawner>("MasterSpawner"); }

}  // namespace Halvex
