#include "entities/player_calls.h"

#include "entities/entity_settings.h"
#include "net/network_server.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"

namespace CallBinder {

const FixedCallId& Fixed(PlayerComp c, const char* name) {
    const FixedCallId* f = FindFixedCallId(ComponentName(c), name);
    if (!f) throw std::logic_error(std::string("no call id for ") + ComponentName(c) + "." + name);
    return *f;
}

const char* ComponentName(PlayerComp c) { return c == PlayerComp::Player ? "Player" : "PlayerScripts"; }

bool MatchesComponent(PlayerComp c, NetworkBehaviour& b) {
    return c == PlayerComp::Player ? RemoteCalls::IsA<Player>(b) : RemoteCalls::IsA<PlayerScripts>(b);
}

Player* PlayerOf(NetworkBehaviour& b) {
    if (auto* p = dynamic_cast<Player*>(&b)) return p;
    // A call can arrive in the frame the object spawns, before the companion's start has
    // linked the two: the object's own Player is the one.
    if (auto* s = dynamic_cast<PlayerScripts*>(&b)) return s->player ? s->player : s->GetComponent<Player>();
    return nullptr;
}

void RunCommand(NetworkBehaviour& b, NetworkConnection* sender, const CallRule& rule, const char* label,
                const std::function<void(Player&)>& body) {
    if (!NetSide::serverActive) return;
    Player* p = PlayerOf(b);
    if (!p) return;
    // The table's owner check runs in the server's dispatch; this repeats it for bodies
    // that a test or another feature invokes directly.
    if (rule.requiresOwner && sender && b.connectionToClient() && sender != b.connectionToClient()) return;
    if (!rule.Allows(p->state())) return;
    Fault::Guard(p->entityName(), NetSide::sceneName, [&] { body(*p); });
}

bool OnClient() { return !NetSide::serverActive; }

void RegisterEntry(RemoteCallEntry e) { RemoteCalls::Register(std::move(e)); }

}  // namespace CallBinder

void ComponentCalls::SendTargetPayloadToObservers(NetworkBehaviour& b, uint16_t callId, std::string_view name,
                                                  std::span<const uint8_t> payload) {
    NetworkIdentity* identity = b.netIdentity();
    if (!identity) return;
    NetworkServer* server = identity->server();
    if (server && server->active()) {
        server->SendTargetRpcToObservers(b, callId, payload);
        return;
    }
    // Each call tells that it was not sent, as one sent by itself would.
    for (const auto& [id, conn] : identity->observers()) b.SendTargetRpcPayload(conn, callId, name, payload);
}
