#pragma once
// The client side of the layer: connects, reads batches and dispatches messages,
// creates the objects the server spawns (through spawn handlers per template),
// applies their state, runs calls from the server and sends commands.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "net/network_connection.h"
#include "net/message_handlers.h"
#include "net/network_identity.h"
#include "net/network_reader.h"
#include "net/tcp_transport.h"

class NetworkServer;

class NetworkClient : public SpawnedLookup {
public:
    explicit NetworkClient(TransportLimits limits = {});
    ~NetworkClient() override;
    NetworkClient(const NetworkClient&) = delete;
    NetworkClient& operator=(const NetworkClient&) = delete;

    // Starts connecting; OnConnected or OnDisconnected tells the outcome. Calling it
    // again after a disconnect reconnects.
    void Connect(const std::string& host, uint16_t port);
    // Host mode: connects to the server in this process through a local connection.
    void ConnectHost(NetworkServer& server);
    void Disconnect();
    bool active() const { return connection_ != nullptr; }
    bool isConnected() const { return connected_; }
    bool isHost() const { return host_ != nullptr; }
    bool ready() const { return ready_; }
    NetworkConnectionToServer* connection() const { return connection_.get(); }

    // Declares the client ready: the server then sends the objects it observes.
    bool Ready();

    template <NetworkMessage T> void RegisterHandler(std::function<void(T&)> handler) { handlers_.Set<T>(std::move(handler)); }
    template <NetworkMessage T> void UnregisterHandler() { handlers_.Erase(T::Id); }

    template <NetworkMessage T> bool Send(const T& m) {
        if (!connection_ || !connected_) {
            Log::Error(std::string("cannot send ") + T::Name + ": the client is not connected");
            return false;
        }
        return connection_->Send(m);
    }

    // Spawn handlers per template: they receive the spawn message (with its nation
    // byte) and return the object to use, with a NetworkIdentity; the unspawn
    // handler receives the object removed. Without an unspawn handler the object is destroyed.
    using SpawnHandler = std::function<SceneObject*(const ObjectSpawnMessage&)>;
    using UnspawnHandler = std::function<void(SceneObject&)>;
    void RegisterSpawnHandler(uint32_t assetId, SpawnHandler spawn, UnspawnHandler unspawn = {});
    void UnregisterSpawnHandler(uint32_t assetId);
    // Objects placed in the client's scene, found by scene id when the server spawns them.
    void RegisterSceneObject(NetworkIdentity& identity);

    void NetworkEarlyUpdate();
    void NetworkLateUpdate();
    // Runs the two updates in the frame loop: receive at frame start, send at frame end.
    void AttachToFrameLoop();
    void DetachFromFrameLoop();

    std::function<void()> OnConnected;
    std::function<void()> OnDisconnected;

    NetworkIdentity* FindSpawned(uint32_t netId) const override;
    const std::unordered_map<uint32_t, NetworkIdentity*>& spawned() const { return spawned_; }
    NetworkIdentity* localPlayer() const { return localPlayer_; }

    std::function<double()> clock;
    const TransportLimits& limits() const { return limits_; }

    // Host mode: frames from the server in this process.
    void DeliverLocalFrame(std::vector<uint8_t> frame);
    void SendFrame(std::span<const uint8_t> frame);

private:
    friend class NetworkConnectionToServer;
    friend class NetworkServer;
    friend class NetworkIdentity;

    void RegisterLayerHandlers();
    void HandleFrame(std::span<const uint8_t> frame);
    void Fail(const std::string& why);
    void FinishDisconnect();
    void OnSpawn(ObjectSpawnMessage& m);
    void OnState(ObjectStateMessage& m);
    void OnRemove(uint32_t netId, bool destroy);
    void OnOwnerChange(OwnerChangeMessage& m);
    void OnClientCall(ClientCallMessage& m);
    void ClearSpawned();
    void Forget(NetworkIdentity& identity);
    double Now() const { return clock ? clock() : 0.0; }

    TransportLimits limits_;
    uint64_t earlyHook_ = 0, lateHook_ = 0;
    std::unique_ptr<TcpClientTransport> transport_;
    std::unique_ptr<NetworkConnectionToServer> connection_;
    NetworkServer* host_ = nullptr;
    NetworkConnectionToClient* hostConnection_ = nullptr;
    std::deque<std::vector<uint8_t>> localFrames_;
    bool connected_ = false;
    bool ready_ = false;
    bool disconnectRequested_ = false;
    MessageHandlers<> handlers_;
    std::unordered_map<uint32_t, std::pair<SpawnHandler, UnspawnHandler>> spawnHandlers_;
    std::unordered_map<uint64_t, NetworkIdentity*> sceneObjects_;
    std::unordered_map<uint32_t, NetworkIdentity*> spawned_;
    NetworkIdentity* localPlayer_ = nullptr;
};
