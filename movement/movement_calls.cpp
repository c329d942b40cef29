#include "movement/movement_calls.h"

#include "entities/player.h"
#include "entities/player_calls.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "platform/engine/log.h"
#include "platform/nav/nav_components.h"

namespace {

// A client puts a player where the server moved it at once (respawn, teleports): the object,
// the point the movement check measures from, and the navigation agent. A failed warp is ignored.
void PutAt(Player& p, Vector3 q) {
    p.transform().SetPosition(q);
    if (auto* m = p.GetComponent<NetworkNavMeshAgentRubberbanding>()) m->myDestination = q;
    try {
        if (auto* a = p.GetComponent<NavMeshAgent>(); a && a->enabled()) a->Warp(q);
    } catch (const std::exception& e) {
        Log::Warning(std::string("warp of ") + p.entityName() + " failed: " + e.what());
    }
}

void TargetAgentWarp(Player& p, Vector3 q) {
    if (p.isLocalPlayer()) PutAt(p, q);
}

void RpcSendClient(Player& p, Vector3 q) { PutAt(p, q); }

}  // namespace


void RegisterMovementFeature() {
    NetworkNavMeshAgentRubberbanding::RegisterRemoteCalls();
    PlayerCalls::Client(PlayerComp::Player, "TargetAgentWarp", &TargetAgentWarp);
    PlayerCalls::Client(PlayerComp::Player, "RpcSendClient", &RpcSendClient);
}
