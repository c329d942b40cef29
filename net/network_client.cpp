/*
 * Runs a client's end of the connection, over TCP or, in host mode, against a server object in the
 * same process. Early in the frame, transport events and locally queued frames pass through
 * HandleFrame, which splits a batch into entries and dispatches them by message id; the spawn,
 * state and removal handlers keep spawned_ in step with the server. Late in the frame the
 * connection flushes its batch, which comes back through SendFrame. A non-null connection_ means
 * active, and a non-null host_ selects the local path. Bad data only raises a flag, and the
 * teardown follows once the receive loops have ended.
 */
#include "net/network_client.h"

#include "net/network_behaviour.h"
#include "net/network_server.h"
#include "net/remote_calls.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

NetworkClient::NetworkClient(TransportLimits limits) : limits_(limits) {
    clock = [] { return Time::unscaledTimeAsDouble(); };
    RegisterLayerHandlers();
}

NetworkClient::~NetworkClient() {
    // The hooks capture this, so they have to go before anything they use is torn down.
    DetachFromFrameLoop();
    if (host_ && hostConnection_) {
        // Unlinked before the request, because the server's end sends by calling DeliverLocalFrame
        // through this pointer.
        hostConnection_->local_ = nullptr;
        host_->RequestDisconnect(*hostConnection_);
    }
    host_ = nullptr;
    ClearSpawned();
    transport_.reset();
}

void NetworkClient::RegisterLayerHandlers() {
    RegisterHandler<ObjectSpawnMessage>([this](ObjectSpawnMessage& m) { OnSpawn(m); });
    RegisterHandler<ObjectStateMessage>([this](ObjectStateMessage& m) { OnState(m); });
    RegisterHandler<ObjectRemoveMessage>([this](ObjectRemoveMessage& m) { OnRemove(m.netId, true); });
    RegisterHandler<ObjectConcealMessage>([this](ObjectConcealMessage& m) { OnRemove(m.netId, false); });
    RegisterHandler<OwnerChangeMessage>([this](OwnerChangeMessage& m) { OnOwnerChange(m); });
    RegisterHandler<ClientCallMessage>([this](ClientCallMessage& m) { OnClientCall(m); });
    // The empty handlers matter: an id that Dispatch does not accept makes HandleFrame throw,
    // which ends the connection.
    RegisterHandler<SpawnBatchStartMessage>([](SpawnBatchStartMessage&) {});
    RegisterHandler<SpawnBatchEndMessage>([](SpawnBatchEndMessage&) {});
    // The connection stays up here. With ready_ cleared, a later Ready() sends its message again
    // instead of returning early.
    RegisterHandler<ClientNotReadyMessage>([this](ClientNotReadyMessage&) {
        ready_ = false;
        ClearSpawned();
    });
    RegisterHandler<PingMessage>([this](PingMessage& m) { Send(PongMessage{m.localTime}); });
    RegisterHandler<PongMessage>([](PongMessage&) {});
    RegisterHandler<ClockSnapshotMessage>([](ClockSnapshotMessage&) {});
    RegisterHandler<SceneChangeMessage>([](SceneChangeMessage&) {});
}

void NetworkClient::Connect(const std::string& host, uint16_t port) {
    if (active()) Disconnect();
    // The transport is kept across reconnects, while the connection, with its batch and time
    // stamp, is new each time. connected_ stays false until NetworkEarlyUpdate handles the
    // Connected event, so Send fails until then.
    if (!transport_) transport_ = std::make_unique<TcpClientTransport>(limits_);
    connection_ = std::make_unique<NetworkConnectionToServer>(*this, limits_);
    // This is a copy: a clock assigned later reaches the connection only at the next connect.
    connection_->clock = clock;
    connected_ = false;
    ready_ = false;
    disconnectRequested_ = false;
    transport_->Connect(host, port);
}

void NetworkClient::ConnectHost(NetworkServer& server) {
    if (active()) Disconnect();
    host_ = &server;
    connection_ = std::make_unique<NetworkConnectionToServer>(*this, limits_);
    connection_->clock = clock;
    ready_ = false;
    disconnectRequested_ = false;
    hostConnection_ = &server.AcceptLocal(*this);
    connected_ = true;
    // There is no event to wait for in host mode, so the callback runs inside this call and must
    // be assigned beforehand.
    if (OnConnected) OnConnected();
}

void NetworkClient::Disconnect() {
    if (!connection_) return;
    if (host_) {
        if (hostConnection_) {
            // Both ends are unlinked before the server is told, so neither can deliver a frame to
            // the other during the request.
            NetworkConnectionToClient* c = hostConnection_;
            hostConnection_ = nullptr;
            c->local_ = nullptr;
            host_->RequestDisconnect(*c);
        }
    } else if (transport_) {
        transport_->Disconnect();
        // The transport outlives this connection; events left in its queue would be taken for
        // those of the next one.
        transport_->Events().clear();
    }
    FinishDisconnect();
}

void NetworkClient::FinishDisconnect() {
    // Makes the teardown run once per connection, whether Disconnect or the transport's event
    // comes first.
    if (!connection_) return;
    bool wasConnected = connected_;
    connected_ = false;
    ready_ = false;
    hostConnection_ = nullptr;
    localFrames_.clear();
    // Must come while host_ is still set: OnRemove checks it to leave the shared objects to the
    // server.
    ClearSpawned();
    connection_.reset();
    host_ = nullptr;
    // A connection attempt that failed reports a disconnect too.
    (void)wasConnected;
    // Last, when all state is reset, so the callback may call Connect at once.
    if (OnDisconnected) OnDisconnected();
}

bool NetworkClient::Ready() {
    if (!connection_ || !connected_) {
        Log::Error("Ready called without a connection to the server");
        return false;
    }
    // A repeated call succeeds without sending the message a second time.
    if (ready_) return true;
    ready_ = true;
    connection_->isReady = true;
    return connection_->Send(ClientReadyMessage{});
}

void NetworkClient::RegisterSpawnHandler(uint32_t assetId, SpawnHandler spawn, UnspawnHandler unspawn) {
    spawnHandlers_[assetId] = {std::move(spawn), std::move(unspawn)};
}

// Drops the unspawn handler too, so objects of this template that are still spawned will be
// destroyed by OnRemove instead of being handed back.
void NetworkClient::UnregisterSpawnHandler(uint32_t assetId) { spawnHandlers_.erase(assetId); }

// Stores a raw pointer, so the object must stay alive for as long as a spawn can name its scene
// id. A second object with the same id replaces the first.
void NetworkClient::RegisterSceneObject(NetworkIdentity& identity) { sceneObjects_[identity.sceneId] = &identity; }

NetworkIdentity* NetworkClient::FindSpawned(uint32_t netId) const {
    auto it = spawned_.find(netId);
    return it == spawned_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- receiving

void NetworkClient::NetworkEarlyUpdate() {
    // A transport from an earlier Connect may still exist in host mode, hence the check of host_.
    if (transport_ && !host_) {
        transport_->Poll();
        auto& events = transport_->Events();
        // connection_ is tested on each pass because a callback or handler can end the connection.
        while (!events.empty() && connection_) {
            // Taken off the queue before it is handled, since a callback that calls Disconnect
            // clears the queue.
            TransportEvent e = std::move(events.front());
            events.pop_front();
            switch (e.kind) {
                case TransportEventKind::Connected:
                    connected_ = true;
                    if (OnConnected) OnConnected();
                    break;
                case TransportEventKind::Data: HandleFrame(e.data); break;
                case TransportEventKind::Disconnected: FinishDisconnect(); break;
            }
        }
    }
    while (!localFrames_.empty() && connection_) {
        auto frame = std::move(localFrames_.front());
        localFrames_.pop_front();
        HandleFrame(frame);
    }
    // Carries out what Fail asked for, now that no loop is walking the queues.
    if (disconnectRequested_) Disconnect();
}

void NetworkClient::HandleFrame(std::span<const uint8_t> frame) {
    if (!connection_ || disconnectRequested_) return;
    // Any standard exception, whether from the batch format or from a handler, ends up in Fail and
    // costs the connection.
    try {
        ReadBatch(frame, connection_->remoteTimeStamp, [&](std::span<const uint8_t> entry) {
            // The handler of an earlier entry may have disconnected; the rest of the batch is then
            // skipped.
            if (disconnectRequested_ || !connection_) return;
            NetworkReader r(entry, this);
            // An entry starts with its 16-bit message id; the reader then stands at the fields the
            // handler's message is read from.
            uint16_t id = r.ReadUShort();
            if (!handlers_.Dispatch(id, r)) throw WireReadError("unknown message id " + std::to_string(id));
        });
    } catch (const std::exception& e) {
        Fail(e.what());
    }
}

void NetworkClient::Fail(const std::string& why) {
    Log::Error("bad data from the server: " + why + "; disconnecting");
    disconnectRequested_ = true;
}

// Creates or finds the object for a net id and applies its first state. A spawn for an id already
// known refreshes the flags and, outside host mode, the payload, but neither moves the object nor
// repeats the start callbacks.
void NetworkClient::OnSpawn(ObjectSpawnMessage& m) {
    // Zero marks an object that is not spawned; OnRemove writes it back.
    if (m.netId == 0) throw WireReadError("spawn message with net id 0");
    NetworkIdentity* identity = FindSpawned(m.netId);
    bool fresh = identity == nullptr;
    if (fresh && host_) {
        // Host mode: the client uses the server's own object.
        identity = host_->FindSpawned(m.netId);
        // Local frames wait in a queue, so the server may have dropped the object by now.
        if (!identity) return;
    }
    if (fresh && !host_) {
        SceneObject* object = nullptr;
        if (m.sceneId != 0) {
            auto it = sceneObjects_.find(m.sceneId);
            if (it == sceneObjects_.end()) {
                Log::Warning("no scene object with scene id " + std::to_string(m.sceneId) + " to spawn");
                return;
            }
            object = &it->second->sceneObject();
            // A scene object that was removed earlier (a dead monster) comes back.
            object->SetActive(true);
        } else {
            auto it = spawnHandlers_.find(m.assetId);
            if (it == spawnHandlers_.end() || !it->second.first) {
                Log::Warning("no spawn handler for asset id " + std::to_string(m.assetId));
                return;
            }
            object = it->second.first(m);
        }
        identity = object ? object->GetComponent<NetworkIdentity>() : nullptr;
        if (!identity) {
            Log::Warning("the spawn handler of asset id " + std::to_string(m.assetId) +
                         " returned no object with a NetworkIdentity");
            return;
        }
        // OnRemove later reads sceneId and assetId to choose between hiding the object and
        // unspawning it.
        identity->netId_ = m.netId;
        identity->assetId = m.assetId;
        identity->sceneId = m.sceneId;
        identity->nation = m.nation;
        Transform& t = identity->transform();
        t.SetLocalPosition(m.position);
        t.SetLocalRotation(m.rotation);
        t.SetLocalScale(m.scale);
    }
    identity->client_ = this;
    identity->isOwned_ = m.isOwner;
    identity->isLocalPlayer_ = m.isLocalPlayer;
    if (!host_) {
        NetworkReader r(m.payload, this);
        if (!m.payload.empty()) identity->DeserializeAll(r, true);
    }
    // Entered before the start callbacks, so they can already find the object by its id.
    spawned_[m.netId] = identity;
    if (m.isLocalPlayer) localPlayer_ = identity;
    if (fresh) {
        // Every component gets OnStartClient before any gets OnStartAuthority, and
        // OnStartLocalPlayer comes last; the state is already in place for all three.
        for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->OnStartClient();
        if (m.isOwner)
            for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->OnStartAuthority();
        if (m.isLocalPlayer)
            for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->OnStartLocalPlayer();
    }
}

void NetworkClient::OnState(ObjectStateMessage& m) {
    if (host_) return;  // the object is shared with the server
    NetworkIdentity* identity = FindSpawned(m.netId);
    // An unknown object costs only a warning; a malformed message would end the connection.
    if (!identity) {
        Log::Warning("state for the unknown object " + std::to_string(m.netId));
        return;
    }
    NetworkReader r(m.payload, this);
    if (!m.payload.empty()) identity->DeserializeAll(r, false);
}

void NetworkClient::OnRemove(uint32_t netId, bool destroy) {
    NetworkIdentity* identity = FindSpawned(netId);
    if (!identity) return;
    // Erased before the callbacks, so a nested removal of the same id finds nothing and returns.
    spawned_.erase(netId);
    if (localPlayer_ == identity) localPlayer_ = nullptr;
    // Runs while client_ and the ownership flags still hold, so OnStopClient can read them.
    for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->OnStopClient();
    identity->client_ = nullptr;
    identity->isOwned_ = false;
    identity->isLocalPlayer_ = false;
    if (host_) return;  // the server owns the object's life
    identity->netId_ = 0;
    (void)destroy;
    SceneObject& object = identity->sceneObject();
    // Scene objects are only hidden, because OnSpawn activates the same object again when its
    // scene id returns.
    if (identity->sceneId != 0) {
        object.SetActive(false);
        return;
    }
    // The template's unspawn handler takes charge of the object if there is one; otherwise it is
    // destroyed, unless that was already requested.
    auto it = spawnHandlers_.find(identity->assetId);
    if (it != spawnHandlers_.end() && it->second.second) it->second.second(object);
    else if (!object.IsDestroyRequested()) Scene::Destroy(object);
}

void NetworkClient::OnOwnerChange(OwnerChangeMessage& m) {
    NetworkIdentity* identity = FindSpawned(m.netId);
    if (!identity) return;
    // The old flag is kept so that only a real change calls back: owner to owner triggers neither
    // callback.
    bool was = identity->isOwned_;
    identity->isOwned_ = m.isOwner;
    identity->isLocalPlayer_ = m.isLocalPlayer;
    if (m.isLocalPlayer) localPlayer_ = identity;
    for (NetworkBehaviour* b : identity->NetworkBehaviours()) {
        if (!was && m.isOwner) b->OnStartAuthority();
        if (was && !m.isOwner) b->OnStopAuthority();
    }
}

void NetworkClient::OnClientCall(ClientCallMessage& m) {
    NetworkIdentity* identity = FindSpawned(m.netId);
    if (!identity) {
        Log::Warning("call " + std::to_string(m.callId) + " for the unknown object " + std::to_string(m.netId));
        return;
    }
    const RemoteCallEntry* entry = RemoteCalls::Find(m.callId);
    // Commands travel from client to server, so one arriving here counts as bad data.
    if (!entry || entry->kind == RemoteCallKind::Command)
        throw WireReadError("unknown client call " + std::to_string(m.callId));
    const auto& list = identity->NetworkBehaviours();
    // The index is checked first because matches dereferences the element: with two components,
    // index 2 is refused before the list is touched.
    if (m.componentIndex >= list.size() || !entry->matches(*list[m.componentIndex]))
        throw WireReadError("call " + entry->name + " for a component object " + std::to_string(m.netId) +
                            " does not have");
    NetworkReader r(m.payload, this);
    entry->invoke(*list[m.componentIndex], r, connection_.get());
}

void NetworkClient::ClearSpawned() {
    // The ids are copied first, since OnRemove erases from the map that would otherwise be
    // iterated.
    std::vector<uint32_t> ids;
    for (auto& [id, identity] : spawned_) ids.push_back(id);
    for (uint32_t id : ids) OnRemove(id, true);
    spawned_.clear();
    localPlayer_ = nullptr;
}

// Drops the references to an object without calling its components or destroying it.
void NetworkClient::Forget(NetworkIdentity& identity) {
    if (identity.client_ != this) return;
    auto it = spawned_.find(identity.netId_);
    // The pointer is compared as well, so an entry that now belongs to another object under the
    // same id stays.
    if (it != spawned_.end() && it->second == &identity) spawned_.erase(it);
    if (localPlayer_ == &identity) localPlayer_ = nullptr;
    identity.client_ = nullptr;
}

// ---------------------------------------------------------------- sending

void NetworkClient::NetworkLateUpdate() {
    if (connection_ && connected_) connection_->Flush();
    // Polls again after the flush; events that arrive here wait for the next NetworkEarlyUpdate.
    if (transport_ && !host_) transport_->Poll();
}

void NetworkClient::SendFrame(std::span<const uint8_t> frame) {
    if (host_) {
        // Copied because the span only views the batch's buffer, while the server is given a
        // vector of its own.
        if (hostConnection_) host_->DeliverLocalFrame(*hostConnection_, std::vector<uint8_t>(frame.begin(), frame.end()));
    } else if (transport_) {
        transport_->Send(frame);
    }
}

// Only queues, so the server's sending code does not run client handlers in the middle of its own
// work.
void NetworkClient::DeliverLocalFrame(std::vector<uint8_t> frame) { localFrames_.push_back(std::move(frame)); }

void NetworkClient::AttachToFrameLoop() {
    // Keeps a second call from running both updates twice a frame.
    DetachFromFrameLoop();
    earlyHook_ = FrameLoop::AddHook(FramePhase::EarlyUpdate, [this] { NetworkEarlyUpdate(); });
    lateHook_ = FrameLoop::AddHook(FramePhase::PostLateUpdate, [this] { NetworkLateUpdate(); });
}

void NetworkClient::DetachFromFrameLoop() {
    if (earlyHook_) FrameLoop::RemoveHook(earlyHook_);
    if (lateHook_) FrameLoop::RemoveHook(lateHook_);
    // Zero means no hook, which makes repeated calls harmless.
    earlyHook_ = lateHook_ = 0;
}
