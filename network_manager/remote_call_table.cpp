#include "network_manager/remote_call_table.h"

#include "entities/player.h"
#include "entities/player_death.h"
#include "entities/player_skill_use.h"
#include "entities/player_states.h"
#include "entities/player_scripts.h"
#include "net/fixed_call_ids.h"
#include "network_manager/feature_wiring.h"
#include "network_manager/network_manager_mmo.h"
#include "net/network_connection.h"
#include "platform/engine/log.h"

std::function<void(const std::string&)>& LoginRoadClientHooks::ShowPopup() {
    static std::function<void(const std::string&)> f;
    return f;
}

std::function<void(int32_t, int32_t)>& LoginRoadClientHooks::SetRealms() {
    static std::function<void(int32_t, int32_t)> f;
    return f;
}

namespace {
bool IsPlayerScripts(NetworkBehaviour& b) { return dynamic_cast<PlayerScripts*>(&b) != nullptr; }

RemoteCallEntry Entry(uint16_t id, const char* name, RemoteCallKind kind,
                      std::function<void(NetworkBehaviour&, NetworkReader&, NetworkConnection*)> body) {
    RemoteCallEntry e;
    e.id = id;
    e.name = name;
    e.componentType = "PlayerScripts";
    e.kind = kind;
    e.requiresOwner = kind == RemoteCallKind::Command;
    e.matches = &IsPlayerScripts;
    e.invoke = std::move(body);
    return e;
}

void SendRealmCount(PlayerScripts& s, int32_t count, int32_t realm) {
    auto w = NetworkWriterPool::Get();
    w->WriteInt(count);
    w->WriteInt(realm);
    s.SendTargetRpcPayload(s.connectionToClient(), 0x5BD2, "TargetSetRealmCount", w->ToSpan());
}

void RegisterLoginRoadBodies() {
    // The client asks to leave (a channel switch): the server closes its connection.
    RemoteCalls::Register(Entry(0x6581, "CmdDisconnectFromServer", RemoteCallKind::Command,
                                [](NetworkBehaviour&, NetworkReader&, NetworkConnection* sender) {
                                    if (auto* c = dynamic_cast<NetworkConnectionToClient*>(sender)) c->Disconnect();
                                }));
    RemoteCalls::Register(Entry(0x827A, "CmdChangeRealm", RemoteCallKind::Command,
                                [](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) {
                                    int32_t realm = r.ReadInt();
                                    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
                                    auto& s = static_cast<PlayerScripts&>(b);
                                    Player* p = s.GetComponent<Player>();
                                    NetworkIdentity* id = s.netIdentity();
                                    if (!m || !p || !id || realm < 0 || realm >= m->realmCount) return;
                                    id->observerZone = m->RealmZone(realm, p->nation.Get());
                                    Log::Info(p->sceneObject().name() + " changed to realm " + std::to_string(realm));
                                    SendRealmCount(s, m->realmCount, realm);
                                }));
    RemoteCalls::Register(Entry(0x5BD2, "TargetSetRealmCount", RemoteCallKind::TargetRpc,
                                [](NetworkBehaviour&, NetworkReader& r, NetworkConnection*) {
                                    int32_t count = r.ReadInt();
                                    int32_t realm = r.ReadInt();
                                    if (auto& f = LoginRoadClientHooks::SetRealms()) f(count, realm);
                                }));
    RemoteCalls::Register(Entry(0x2D2C, "TargetShowPopupMessage", RemoteCallKind::TargetRpc,
                                [](NetworkBehaviour&, NetworkReader& r, NetworkConnection*) {
                                    std::string key = r.ReadString();
                                    if (auto& f = LoginRoadClientHooks::ShowPopup())
                                        f(key);
                                    else
                                        Log::Info("popup: " + key);
                                }));
}

void AddPlaceholders(std::span<const FixedCallId> calls, bool (*matches)(NetworkBehaviour&),
                     std::vector<std::string>& missing) {
    for (const FixedCallId& f : calls) {
        if (RemoteCalls::Find(f.id)) continue;
        RemoteCallEntry e;
        e.id = f.id;
        e.name = f.name;
        e.componentType = f.component;
        e.kind = f.kind;
        e.requiresOwner = f.kind == RemoteCallKind::Command;
        e.matches = matches;
        std::string label = std::string(f.component) + "." + f.name;
        e.invoke = [label](NetworkBehaviour&, NetworkReader&, NetworkConnection*) {
            Log::Warning("remote call " + label + " refused: it has no body in this build");
        };
        RemoteCalls::Register(std::move(e));
        missing.push_back(label);
    }
}
}  // namespace

std::vector<std::string> RegisterPlayerCallTable() {
    RegisterLoginRoadBodies();
    std::vector<std::string> missing;
    AddPlaceholders(
        PlayerCallIds(), [](NetworkBehaviour& b) { return dynamic_cast<Player*>(&b) != nullptr; }, missing);
    AddPlaceholders(
        PlayerScriptsCallIds(), [](NetworkBehaviour& b) { return dynamic_cast<PlayerScripts*>(&b) != nullptr; },
        missing);
    return missing;
}

std::vector<std::string> RegisterAllRemoteCalls() {
    Entity::RegisterRemoteCalls();
    Player::RegisterRemoteCalls();
    PlayerStates::RegisterRemoteCalls();
    PlayerSkillUse::RegisterRemoteCalls();
    PlayerDeath::RegisterRemoteCalls();
    RegisterFeatureCalls();
    return RegisterPlayerCallTable();
}
