/*
 * Implements small scene components that act mostly once, at Start or Awake, and differ by process
 * role. The role comes from the command line switch or from the network manager's SERVER flag, and
 * some components look at only one of these. Settings arrive as JSON in the constructors, and the
 * registration function at the end ties each class to the type name that scene data uses.
 */
#include "network_manager/small_components.h"

#include "entities/player.h"
#include "network_manager/network_manager_mmo.h"
#include "net/wire_math.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/http/web_request.h"
#include "platform/nav/navmesh.h"
#include "platform/prefs/encrypted_prefs.h"
#include "server/web_api/web_api.h"

namespace {
// An empty string counts as blank too, since the search then finds nothing.
bool Blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
// Either sign is enough; without a manager the switch alone decides.
bool ServerProcess() {
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    return Application::HasArg("-doruvida") || (m && m->SERVER);
}
}  // namespace

const std::string& NetworkBehaviourNonAlloc::cachedObjectName() {
    // Only a blank cache is refilled, so a rename made directly on the scene object is not seen
    // here afterwards. Rename through SetCachedObjectName, which changes both.
    if (Blank(cachedName)) cachedName = sceneObject().name();
    return cachedName;
}

void NetworkBehaviourNonAlloc::SetCachedObjectName(const std::string& name) {
    sceneObject().SetName(name);
    cachedName = name;
}

// The name is no SyncVar, so no assignment marks it as changed; setting all 64 bits marks the
// component dirty once at start.
void NetworkName::Start() { SetSyncVarDirtyBit(~uint64_t{0}); }

void NetworkName::OnSerialize(NetworkWriter& w, bool) { w.WriteString(sceneObject().name()); }

void NetworkName::OnDeserialize(NetworkReader& r, bool) { sceneObject().SetName(r.ReadString()); }

// Direction depends on the side: a client applies the synced value to its transform, otherwise the
// transform's rotation fills the synced value. This happens once, so later turns of the object are
// not copied here.
void SyncRotation::Start() {
    if (isClient()) {
        transform().SetRotation(rotation.Get());
    } else {
        rotation = transform().rotation();
    }
}

HideIfServer::HideIfServer(const nlohmann::json& j)
    : destroyObject(Json::GetStrings(j, "destroyObject")), destroyObjectOnClient(Json::GetStrings(j, "destroyObjectOnClient")) {}

void HideIfServer::Start() {
    const auto& names = ServerProcess() ? destroyObject : destroyObjectOnClient;
    // A name that is not found is skipped, and each list entry removes at most one object.
    for (const std::string& n : names)
        if (SceneObject* o = Scene::Find(n)) Destroy(*o);
}

SpawnGOIfServerOrClient::SpawnGOIfServerOrClient(const nlohmann::json& j)
    : SERVER(Json::GetBool(j, "SERVER")), CLIENT(Json::GetBool(j, "CLIENT")), templates(Json::GetStrings(j, "templates")) {}

void SpawnGOIfServerOrClient::Start() {
    After(1.0f, [this] {
        // The manager is looked up when the delay ends, not at Start, so one created in between
        // still counts.
        NetworkManagerMMO* m = NetworkManagerMMO::singleton();
        bool server = m && m->SERVER;
        // With both flags set only the server creates the templates; a process without a manager
        // is treated as a client.
        bool make = server ? SERVER : (CLIENT && !SERVER);
        if (!make) return;
        for (const std::string& t : templates) {
            Scene::Instantiate(t);
            ++created;
        }
    });
}

void OnlineCount::Start() {
    // A client never starts the timer, though Report itself does not check the role.
    if (!ServerProcess()) return;
    Repeat(10, 10, [this] { Report(); }, "OnlineCount");
}

void OnlineCount::Report() {
    // Zone and channel tell the web API which map server counts: a world runs one per pair.
    NetworkManagerMMO* m = NetworkManagerMMO::singleton();
    // With 37 players and no manager the path starts "/onlineCount.php?sayi=37" and ends "&ch=0".
    // It is stored before the request, so it can be read even when nothing is sent.
    lastPath = "/onlineCount.php?sayi=" + std::to_string(Player::onlinePlayers().size()) +
               "&zone=" + Scene::activeSceneName() + "&ch=" + std::to_string(m ? m->channel : 0);
    // The reply is not read; without a web API host nothing is sent.
    ServerWebApi::Get(lastPath);
}

NavMeshPathfindingIterationsPerFrame::NavMeshPathfindingIterationsPerFrame(const nlohmann::json& j)
    : iterations(Json::GetInt(j, "iterations", 100)) {}

void NavMeshPathfindingIterationsPerFrame::Awake() {
    Log::Info("path-finding iterations per frame: " + std::to_string(NavMesh::pathfindingIterationsPerFrame()) +
              " -> " + std::to_string(iterations));
    NavMesh::SetPathfindingIterationsPerFrame(iterations);
}

// The check before each registration lets this be called repeatedly. The strings must equal the
// "type" values in scene data.
void RegisterSmallNetworkComponents() {
    if (!Scene::IsRegistered("NetworkName")) Scene::RegisterComponent<NetworkName>("NetworkName");
    if (!Scene::IsRegistered("SyncRotation")) Scene::RegisterComponent<SyncRotation>("SyncRotation");
    if (!Scene::IsRegistered("HideIfServer")) Scene::RegisterComponent<HideIfServer>("HideIfServer");
    if (!Scene::IsRegistered("SpawnGOIfServerOrClient"))
        Scene::RegisterComponent<SpawnGOIfServerOrClient>("SpawnGOIfServerOrClient");
    if (!Scene::IsRegistered("OnlineCount")) Scene::RegisterComponent<OnlineCount>("OnlineCount");
    if (!Scene::IsRegistered("NavMeshPathfindingIterationsPerFrame"))
        Scene::RegisterComponent<NavMeshPathfindingIterationsPerFrame>("NavMeshPathfindingIterationsPerFrame");
}
