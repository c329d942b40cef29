/*
 * Runs game-server processes in a fixed set of slots, where the slot index decides the port. The
 * same module works beside a master's server or as a client of a master; as a client it also
 * registers itself and reports how many slots are in use. Spawn requests arrive through a handler,
 * pass the permission check and end in InternalStartNewProcess, which fills a slot; a kill message
 * or the repeating health check empties it. A separate idler module shuts a game server down if
 * nobody is connected after a set time.
 */
#include "chat/halvex/process_spawner.h"

#include <filesystem>

#include "chat/halvex/game_registry.h"
#include "chat/halvex/halvex_ids.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/master_login.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace Halvex {

ProcessSpawner::ProcessSpawner(const nlohmann::json& s) {
    SpawnerNetworkAddress = Json::GetString(s, "SpawnerNetworkAddress", SpawnerNetworkAddress);
    StartingNetworkPort = Json::GetInt(s, "StartingNetworkPort", StartingNetworkPort);
    allocatedPorts = Json::GetInt(s, "allocatedPorts", allocatedPorts);
    ProcessPath = Json::GetString(s, "ProcessPath", ProcessPath);
    ProcessName = Json::GetString(s, "ProcessName", ProcessName);
    MaximumProcesses = Json::GetInt(s, "MaximumProcesses", MaximumProcesses);
    HealthCheckPollRate = Json::GetInt(s, "HealthCheckPollRate", HealthCheckPollRate);
    Configure();
}

void ProcessSpawner::Configure() {
    if (MaximumProcesses < 0) MaximumProcesses = 0;
    if (allocatedPorts < 1) allocatedPorts = 1;
    spawnerProcesses.resize(static_cast<std::size_t>(MaximumProcesses));
    // The constructors call this before Awake; then only the limits and slots are set, and the
    // timer waits for Awake. Cancelling by name first keeps repeated calls from leaving two health
    // checks running.
    if (!awake_) return;
    Cancel("HealthCheck");
    float period = static_cast<float>(HealthCheckPollRate > 0 ? HealthCheckPollRate : 5);
    Repeat(period, period, [this] { HealthCheck(); }, "HealthCheck");
}

void ProcessSpawner::Awake() {
    awake_ = true;
    Configure();
}

void ProcessSpawner::Initialize(HalvexServer& s, ModuleManager& manager) {
    server = &s;
    serverAuth = manager.GetModule<ServerAuthentication>();
    RegisterHandlers(s);
}

void ProcessSpawner::Initialize(HalvexClient& c, ModuleManager& manager) {
    client = &c;
    clientAuth = manager.GetModule<ClientAuthentication>();
    // Registers again at every connection: a restarted master knows nothing of it.
    if (HalvexTransport* t = c.GetTransport()) t->OnClientDisconnected.Add([this] { registrationComplete = false; });
    RegisterHandlers(c);
}

void ProcessSpawner::RegisterHandlers(HalvexCommon& owner) {
    owner.RegisterHandler<RequestSpawnStartMsg>([this](HalvexNetworkMessage& m) { HandleRequestSpawnStart(m); });
    owner.RegisterHandler<KillSpawnMsg>([this](HalvexNetworkMessage& m) { HandleKillSpawn(m); });
}

void ProcessSpawner::FixedUpdate() {
    // Runs at each fixed step but sends once per connection: registrationComplete blocks repeats
    // until a disconnect clears it.
    if (!client || registrationComplete || !client->isConnected()) return;
    if (clientAuth && !clientAuth->loginSucessful) return;  // the master takes registrations only after a login
    Log::Warning("[ProcessSpawner] - Registering to Master");
    RegisterSpawnerMsg m;
    m.MaxThreads = MaximumProcesses;
    client->Send(m);
    registrationComplete = true;
}

// Beside a master's server the spawner serves only service accounts; as a client of the master,
// only the master talks to it.
bool ProcessSpawner::Allowed(int connectionId) const {
    if (client) return true;
    return serverAuth && serverAuth->IsService(connectionId);
}

// Returns a slot index, not a port number; PortOfSlot makes the port from it. The lowest free slot
// wins: with slots 0 and 2 in use it returns 1, which is port 7778 at the defaults. -1 means that
// all slots are taken.
int ProcessSpawner::GetPort() const {
    for (std::size_t i = 0; i < spawnerProcesses.size(); ++i)
        if (!spawnerProcesses[i].process) return static_cast<int>(i);
    return -1;
}

int ProcessSpawner::GetRunningProcessCount() const {
    int n = 0;
    for (auto& s : spawnerProcesses) n += s.process ? 1 : 0;
    return n;
}

std::vector<std::string> ProcessSpawner::GameServerArgs(const std::string& sceneName, int port) const {
    std::vector<std::string> args{"-doruvida", "-zone", sceneName, "-port", std::to_string(port)};
    // A switch missing from the spawner's own command line is left out altogether.
    for (const char* shared : {"-dataPath", "-logLevel"})
        if (auto v = Application::ArgValue(shared)) {
            args.push_back(shared);
            args.push_back(*v);
        }
    return args;
}

// Every failure returns before the slot is written, so a refused or failed start takes up no
// capacity. A UniqueID generated on the way stays in p even then.
bool ProcessSpawner::InternalStartNewProcess(RequestSpawnStartMsg& p) {
    int slot = GetPort();
    if (slot < 0) {
        Log::Error("[ProcessSpawner] - Maximum Process Count Reached");
        return false;
    }
    // Filled in before the word check, so generated and received ids pass the same test.
    // HandleKillSpawn later finds the process by this id.
    if (p.UniqueID.empty()) {
        p.UniqueID = NewGuid();
        Log::Warning("[ProcessSpawner] - UniqueID was not provided for spawn. Generating: " + p.UniqueID);
    }
    // These go onto another program's command line: only plain words.
    if (p.SceneName.empty() || !SafeArgumentText(p.SceneName) || !SafeArgumentText(p.UniqueID) ||
        !SafeArgumentText(p.NetworkAddress)) {
        Log::Error("[ProcessSpawner] - spawn request refused: scene name, unique id or address holds characters "
                   "outside letters, digits, \".\", \"_\" and \"-\"");
        return false;
    }
    // The path operator adds a separator where needed: "/bin" and "true" give "/bin/true". An
    // absolute ProcessName replaces ProcessPath entirely.
    std::string file = (std::filesystem::path(ProcessPath) / ProcessName).string();
    std::vector<std::string> args = GameServerArgs(p.SceneName, PortOfSlot(slot));
    for (std::string a : {std::string("-NetworkAddress"), SpawnerNetworkAddress, std::string("-NetworkPort"),
                          std::to_string(PortOfSlot(slot)), std::string("-SceneName"), p.SceneName,
                          std::string("-UniqueID"), p.UniqueID})
        args.push_back(std::move(a));
    std::shared_ptr<OsProcess> process = OsProcess::Start(file, args);
    if (!process) {
        Log::Error("[ProcessSpawner] - Process Creation Failed.");
        return false;
    }
    // Joined for the log only: OsProcess::Start was given the separate strings, so a space inside
    // one of them, as in a data path, blurs the boundaries here but not there.
    std::string joined;
    for (auto& a : args) joined += (joined.empty() ? "" : " ") + a;
    Log::Info("[ProcessSpawner]: spawning: " + file + "; args=" + joined);
    Log::Info("[ProcessSpawner] - process " + std::to_string(process->Id()) + " runs in slot " + std::to_string(slot));
    spawnerProcesses[static_cast<std::size_t>(slot)] = {process, static_cast<int>(process->Id()), p.UniqueID};
    if (client) {
        SpawnerStatusMsg status;
        status.CurrentThreads = GetRunningProcessCount();
        client->Send(status);
    }
    return true;
}

void ProcessSpawner::HandleRequestSpawnStart(HalvexNetworkMessage& msg) {
    auto request = msg.ReadMessage<RequestSpawnStartMsg>();
    if (!Allowed(msg.connectionId())) {
        Log::Warning("[ProcessSpawner] - spawn request from connection " + std::to_string(msg.connectionId()) +
                     " refused");
        return;
    }
    bool started = InternalStartNewProcess(request);
    // Without a callback id the sender gets no answer, whether or not the process started.
    if (msg.callbackId == 0) return;
    RequestSpawnStartMsg answer;
    answer.SceneName = request.SceneName;
    // InternalStartNewProcess may have generated this id, so the reply is how the caller learns
    // it.
    answer.UniqueID = request.UniqueID;
    answer.NetworkAddress = SpawnerNetworkAddress;
    answer.Status = started ? CallbackStatus::Success : CallbackStatus::Error;
    msg.Reply(answer);
}

void ProcessSpawner::HandleKillSpawn(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<KillSpawnMsg>();
    if (!Allowed(msg.connectionId())) return;
    for (auto& slot : spawnerProcesses) {
        // Testing process first skips free slots, whose empty uniqueID would match an empty id in
        // the message.
        if (slot.process && slot.uniqueID == m.UniqueID) {
            slot.process->Kill();
            slot = {};
            return;
        }
    }
}

void ProcessSpawner::HealthCheck() {
    // A pass that frees a slot sends no status: if two processes have exited, the first two passes
    // free one each and the third reports the count.
    for (auto& slot : spawnerProcesses) {
        if (slot.process && slot.process->HasExited()) {
            Log::Info("Removing process that has exited");
            slot = {};
            return;  // one per check
        }
    }
    if (client) {
        SpawnerStatusMsg status;
        status.CurrentThreads = GetRunningProcessCount();
        client->Send(status);
    }
}

ServerIdler::ServerIdler(const nlohmann::json& s) { MaxMinutesOfIdle = Json::GetInt(s, "MaxMinutesOfIdle", 0); }

void ServerIdler::Initialize(HalvexClient&, ModuleManager&) {
    if (MaxMinutesOfIdle <= 0) return;
    // Armed once: a value of 2 gives a single check after 120 seconds, and players who leave later
    // do not trigger another.
    After(static_cast<float>(MaxMinutesOfIdle) * 60.0f, [] {
        auto& hooks = GameNetworkHooks::Get();
        // A missing playerCount hook counts as nobody connected.
        if ((hooks.playerCount ? hooks.playerCount() : 0) > 0) return;
        Log::Warning("[ServerIdler] - No players connected within the allowed time. Shutting down server");
        if (hooks.stopServer) hooks.stopServer();
        Application::Quit();
    }, "IdleCheck");
}

void RegisterProcessSpawnerComponents() {
    Scene::RegisterComponent<ProcessSpawner>("ProcessSpawner");
    Scene::RegisterComponent<ServerIdler>("ServerIdler");
}

}  // namespace Halvex
