#include "net/network_server.h"

#include "platform/engine/job_pool.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/remote_calls.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace {
// Thrown to stop reading a batch whose connection is being dropped.
struct StopBatch {};

// A connection's keys in the sums of an object's observers: two unrelated, well mixed values of
// its id, so that two different sets of connections all but never sum alike.
uint64_t Mix64(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}
uint64_t ObserverKey0(int connectionId) { return Mix64(static_cast<uint32_t>(connectionId)); }
uint64_t ObserverKey1(int connectionId) { return Mix64(static_cast<uint32_t>(connectionId) | (uint64_t{1} << 63)); }

std::string Describe(const NetworkConnectionToClient& c) {
    std::string a = c.address();
    return "connection " + std::to_string(c.connectionId) + (a.empty() ? "" : " (" + a + ")");
}
}  // namespace

NetworkServer::NetworkServer(TransportLimits limits) : limits_(limits) {
    clock = [] { return Time::unscaledTimeAsDouble(); };
    RegisterHandler<ClientReadyMessage>([this](NetworkConnectionToClient& c, ClientReadyMessage&) { SetClientReady(c); });
    RegisterHandler<ClientNotReadyMessage>(
        [this](NetworkConnectionToClient& c, ClientNotReadyMessage&) { SetClientNotReady(c); });
    RegisterHandler<ServerCommandMessage>([this](NetworkConnectionToClient& c, ServerCommandMessage& m) { OnCommand(c, m); });
    RegisterHandler<PingMessage>([](NetworkConnectionToClient& c, PingMessage& m) { c.Send(PongMessage{m.localTime}); });
    RegisterHandler<PongMessage>([](NetworkConnectionToClient&, PongMessage&) {});
    RegisterHandler<ClockSnapshotMessage>([](NetworkConnectionToClient&, ClockSnapshotMessage&) {});
}

NetworkServer::~NetworkServer() {
    DetachFromFrameLoop();
    Shutdown();
    SetInterestManager(nullptr);
}

void NetworkServer::SetGuards(TransportGuards transport, ConnectionGuards connections) {
    transportGuards_ = transport;
    guards_ = connections;
    if (transport_) transport_->SetGuards(transport);
}

uint16_t NetworkServer::Listen(uint16_t port, const std::string& address) {
    if (!transport_) transport_ = std::make_unique<TcpServerTransport>(limits_, transportGuards_);
    port_ = transport_->Listen(port, address);
    active_ = true;
    return port_;
}

void NetworkServer::StartWithoutTransport() { active_ = true; }

void NetworkServer::Shutdown() {
    if (!active_ && connections_.empty()) return;
    for (auto& c : connections_) RequestDisconnect(*c);
    FinishDisconnects();
    std::vector<NetworkIdentity*> all;
    for (auto& [id, identity] : spawned_) all.push_back(identity);
    for (NetworkIdentity* identity : all) {
        Forget(*identity);
        identity->server_ = nullptr;
    }
    if (transport_) transport_->Stop();
    active_ = false;
}

NetworkConnectionToClient* NetworkServer::FindConnection(int connectionId) const {
    return connectionsById_.Find(static_cast<uint32_t>(connectionId) + 1);
}

NetworkServer::Connections::iterator NetworkServer::ConnectionPlace(int connectionId) {
    return std::lower_bound(connections_.begin(), connections_.end(), connectionId,
                            [](const auto& c, int id) { return c->connectionId < id; });
}

void NetworkServer::AddConnection(std::unique_ptr<NetworkConnectionToClient> conn) {
    NetworkConnectionToClient* c = conn.get();
    auto at = ConnectionPlace(c->connectionId);
    if (at != connections_.end() && (*at)->connectionId == c->connectionId) *at = std::move(conn);
    else connections_.insert(at, std::move(conn));
    connectionsById_.Set(static_cast<uint32_t>(c->connectionId) + 1, c);
}

NetworkIdentity* NetworkServer::FindSpawned(uint32_t netId) const { return spawnedById_.Find(netId); }

// ---------------------------------------------------------------- receiving

void NetworkServer::NetworkEarlyUpdate() {
    if (transport_) {
        transport_->Poll();
        HandleTransportEvents();
    }
    while (!localFrames_.empty()) {
        auto [id, frame] = std::move(localFrames_.front());
        localFrames_.pop_front();
        if (auto* c = FindConnection(id)) HandleFrame(*c, frame);
    }
    CheckConnectionGuards();
    FinishDisconnects();
}

void NetworkServer::CheckConnectionGuards() {
    if (guards_.loginTimeout <= 0 && guards_.idleTimeout <= 0) return;
    double now = Now();
    for (auto& c : connections_) {
        if (c->local_ || c->disconnecting_) continue;
        if (guards_.loginTimeout > 0 && !c->isAuthenticated && now - c->connectedAt_ >= guards_.loginTimeout) {
            Drop(*c, "did not log in within " + std::to_string(static_cast<int>(guards_.loginTimeout)) + " s");
            continue;
        }
        if (guards_.idleTimeout <= 0) continue;
        double quiet = now - c->lastInputAt_;
        if (quiet >= guards_.idleTimeout) {
            Drop(*c, "sent nothing for " + std::to_string(static_cast<int>(quiet)) + " s");
            continue;
        }
        // A quiet client is asked for an answer well before its time is up.
        double pingEvery = guards_.idleTimeout / 4;
        if (quiet >= pingEvery && now - c->lastPingAt_ >= pingEvery) {
            c->lastPingAt_ = now;
            c->Send(PingMessage{now});
        }
    }
}

bool NetworkServer::CountMessage(NetworkConnectionToClient& conn) {
    if (guards_.messagesPerSecond <= 0 || conn.local_) return true;
    double now = Now();
    if (now - conn.rateWindowStart_ >= 1.0) {
        conn.floodSeconds_ = conn.floodedThisWindow_ ? conn.floodSeconds_ + 1 : 0;
        conn.floodedThisWindow_ = false;
        conn.rateWindowStart_ = now;
        conn.rateCount_ = 0;
    }
    if (++conn.rateCount_ <= guards_.messagesPerSecond) return true;
    ++conn.dropped_;
    if (!conn.floodedThisWindow_) {
        conn.floodedThisWindow_ = true;
        if (conn.floodSeconds_ + 1 >= guards_.floodSecondsToClose) {
            Drop(conn, "sent more than " + std::to_string(guards_.messagesPerSecond) + " messages a second for " +
                           std::to_string(conn.floodSeconds_ + 1) + " s (" + std::to_string(conn.dropped_) +
                           " dropped)");
        } else {
            Log::Warning(Describe(conn) + " passed " + std::to_string(guards_.messagesPerSecond) +
                         " messages a second; the rest of this second is dropped");
        }
    }
    return false;
}

void NetworkServer::HandleTransportEvents() {
    auto& events = transport_->Events();
    while (!events.empty()) {
        TransportEvent e = std::move(events.front());
        events.pop_front();
        switch (e.kind) {
            case TransportEventKind::Connected: {
                auto conn = std::make_unique<NetworkConnectionToClient>(*this, e.connectionId, limits_);
                conn->clock = clock;
                auto* c = conn.get();
                c->connectedAt_ = c->lastInputAt_ = c->lastPingAt_ = c->rateWindowStart_ = Now();
                AddConnection(std::move(conn));
                if (OnConnected) OnConnected(*c);
                break;
            }
            case TransportEventKind::Data:
                if (auto* c = FindConnection(e.connectionId)) HandleFrame(*c, e.data);
                break;
            case TransportEventKind::Disconnected:
                if (FindConnection(e.connectionId)) RemoveConnection(e.connectionId);
                break;
        }
    }
}

void NetworkServer::HandleFrame(NetworkConnectionToClient& conn, std::span<const uint8_t> frame) {
    if (conn.disconnecting_) return;
    conn.lastInputAt_ = Now();
    try {
        ReadBatch(frame, conn.remoteTimeStamp, [&](std::span<const uint8_t> entry) {
            if (conn.disconnecting_) throw StopBatch{};
            if (!CountMessage(conn)) return;
            NetworkReader r(entry, this);
            uint16_t id = r.ReadUShort();
            if (!handlers_.Dispatch(id, r, conn)) throw WireReadError("unknown message id " + std::to_string(id));
        });
    } catch (const StopBatch&) {
    } catch (const std::exception& e) {
        Drop(conn, e.what());
    }
}

void NetworkServer::Drop(NetworkConnectionToClient& conn, const std::string& why) {
    Log::Warning(Describe(conn) + ": " + why + "; disconnecting it");
    RequestDisconnect(conn);
}

void NetworkServer::RequestDisconnect(NetworkConnectionToClient& conn) {
    if (conn.disconnecting_) return;
    conn.disconnecting_ = true;
    pendingDisconnects_.push_back(conn.connectionId);
}

void NetworkServer::FinishDisconnects() {
    while (!pendingDisconnects_.empty()) {
        int id = pendingDisconnects_.back();
        pendingDisconnects_.pop_back();
        RemoveConnection(id);
    }
}

void NetworkServer::RemoveConnection(int connectionId) {
    NetworkConnectionToClient* found = FindConnection(connectionId);
    if (!found) return;
    NetworkConnectionToClient& conn = *found;
    conn.disconnecting_ = true;
    if (OnDisconnected) OnDisconnected(conn);
    UnlinkAllObserved(conn);
    for (NetworkIdentity* identity : std::vector<NetworkIdentity*>(conn.owned.begin(), conn.owned.end()))
        if (identity->server_ == this) Destroy(identity->sceneObject());
    NetworkClient* local = conn.local_;
    if (&conn == localConnection_) {
        // Also when the local client let go of it first, by disconnecting itself.
        localConnection_ = nullptr;
    } else if (transport_) {
        // A refusal sent just before the close reaches the client: the transport writes what it
        // holds for the peer before it closes the socket.
        conn.FlushBeforeClose();
        transport_->Disconnect(connectionId);
    }
    // Found again: the calls above may have changed the list, or a call of theirs removed it.
    auto at = ConnectionPlace(connectionId);
    if (at == connections_.end() || at->get() != &conn) return;
    auto owned = std::move(*at);
    connections_.erase(at);
    connectionsById_.Erase(static_cast<uint32_t>(connectionId) + 1);
    if (local) local->FinishDisconnect();
}

void NetworkServer::SetClientReady(NetworkConnectionToClient& conn) {
    if (conn.isReady) return;
    conn.isReady = true;
    conn.Send(SpawnBatchStartMessage{});
    // A copy: a spawn may change what is spawned. The buffer is kept for the next connection.
    std::vector<NetworkIdentity*>& all = readyScratch_;
    all.clear();
    if (interestManager_ && interestManager_->CandidatesForReady(conn, all)) {
        // Only the objects near the connection, and what it owns wherever it is.
        all.insert(all.end(), conn.owned.begin(), conn.owned.end());
        std::sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->netId_ < b->netId_; });
        all.erase(std::unique(all.begin(), all.end()), all.end());
    } else {
        for (auto& [id, identity] : spawned_) all.push_back(identity);
    }
    for (NetworkIdentity* identity : all) {
        if (Observes(*identity, conn)) continue;
        bool visible = identity->owner_ == &conn ||
                       (interestManager_ ? interestManager_->OnCheckObserver(*identity, conn) : true);
        if (visible) AddObserver(*identity, conn);
    }
    conn.Send(SpawnBatchEndMessage{});
    if (interestManager_) interestManager_->OnReady(conn);
    if (OnReady) OnReady(conn);
}

void NetworkServer::SetClientNotReady(NetworkConnectionToClient& conn) {
    if (!conn.isReady) return;
    conn.isReady = false;
    UnlinkAllObserved(conn);
    conn.Send(ClientNotReadyMessage{});
}

void NetworkServer::OnCommand(NetworkConnectionToClient& conn, ServerCommandMessage& m) {
    if (!conn.isReady) {
        Log::Warning(Describe(conn) + " sent command " + std::to_string(m.callId) + " before it was ready; ignored");
        return;
    }
    NetworkIdentity* identity = FindSpawned(m.netId);
    if (!identity) {
        Log::Warning(Describe(conn) + " sent a command for the unknown object " + std::to_string(m.netId) + "; ignored");
        return;
    }
    const RemoteCallEntry* entry = RemoteCalls::Find(m.callId);
    if (!entry || entry->kind != RemoteCallKind::Command) {
        Log::Warning(Describe(conn) + " sent the unknown command " + std::to_string(m.callId) + " for object " +
                     std::to_string(m.netId) + "; ignored");
        return;
    }
    if (entry->requiresOwner && identity->owner_ != &conn) {
        Log::Warning(Describe(conn) + " sent command " + entry->name + " for object " + std::to_string(m.netId) +
                     " that it does not own; ignored");
        return;
    }
    const auto& list = identity->NetworkBehaviours();
    if (m.componentIndex >= list.size() || !entry->matches(*list[m.componentIndex])) {
        Log::Warning(Describe(conn) + " sent command " + entry->name + " for component " +
                     std::to_string(m.componentIndex) + " of object " + std::to_string(m.netId) +
                     ", which does not have it; ignored");
        return;
    }
    NetworkReader r(m.payload, this);
    entry->invoke(*list[m.componentIndex], r, &conn);
}

// ---------------------------------------------------------------- objects

void NetworkServer::Spawn(SceneObject& object, NetworkConnectionToClient* owner) {
    auto* identity = object.GetComponent<NetworkIdentity>();
    if (!identity) throw std::logic_error("Spawn: " + object.name() + " has no NetworkIdentity");
    if (!active_) {
        Log::Warning("Spawn of " + object.name() + " called while the server was not active");
        return;
    }
    if (identity->server_ == this && identity->netId_ != 0) {
        Log::Warning(object.name() + " is already spawned");
        return;
    }
    identity->netId_ = nextNetId_++;
    if (freeStateSlots_.empty()) {
        identity->stateSlot_ = static_cast<uint32_t>(frameStateSlots_.size());
        frameStateSlots_.emplace_back();
        spawnPayloads_.emplace_back();
    } else {
        identity->stateSlot_ = freeStateSlots_.back();
        freeStateSlots_.pop_back();
        frameStateSlots_[identity->stateSlot_] = {};
    }
    identity->server_ = this;
    identity->NoteObservers();
    identity->owner_ = owner;
    if (owner) owner->owned.insert(identity);
    spawned_[identity->netId_] = identity;
    spawnedById_.Set(identity->netId_, identity);
    for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->lastSyncTime_ = Now();
    for (NetworkBehaviour* b : identity->NetworkBehaviours()) b->OnStartServer();
    // Changes made before the object had a server were not listed.
    if (identity->AnyComponentChanged()) identity->NoteDirty();
    RebuildObservers(*identity, true);
}

bool NetworkServer::AddPlayerForConnection(NetworkConnectionToClient& conn, SceneObject& player) {
    auto* identity = player.GetComponent<NetworkIdentity>();
    if (!identity) throw std::logic_error("AddPlayerForConnection: " + player.name() + " has no NetworkIdentity");
    if (conn.identity) {
        Log::Warning(Describe(conn) + " already has a player object");
        return false;
    }
    conn.identity = identity;
    Spawn(player, &conn);
    return true;
}

void NetworkServer::AssignClientAuthority(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    if (identity.server_ != this) return;
    if (identity.owner_ == &conn) return;
    RemoveClientAuthority(identity);
    identity.owner_ = &conn;
    conn.owned.insert(&identity);
    if (Observes(identity, conn))
        conn.Send(OwnerChangeMessage{identity.netId_, true, conn.identity == &identity});
    else if (conn.isReady)
        AddObserver(identity, conn);
}

void NetworkServer::RemoveClientAuthority(NetworkIdentity& identity) {
    NetworkConnectionToClient* old = identity.owner_;
    if (!old) return;
    if (old->identity == &identity) {
        Log::Warning("the player object of " + Describe(*old) + " cannot lose its owner");
        return;
    }
    identity.owner_ = nullptr;
    old->owned.erase(&identity);
    if (Observes(identity, *old)) old->Send(OwnerChangeMessage{identity.netId_, false, false});
}

void NetworkServer::UnSpawn(SceneObject& object) {
    auto* identity = object.GetComponent<NetworkIdentity>();
    if (!identity || identity->server_ != this) return;
    Forget(*identity);
}

void NetworkServer::Destroy(SceneObject& object) {
    UnSpawn(object);
    if (!object.IsDestroyRequested()) Scene::Destroy(object);
}

void NetworkServer::Forget(NetworkIdentity& identity) {
    if (identity.server_ != this || identity.netId_ == 0) return;
    if (!spawned_.count(identity.netId_)) return;
    ObjectRemoveMessage remove{identity.netId_};
    for (const ObserverEntry& e : identity.observers_.items_)
        if (e.second->isReady) e.second->Send(remove);
    std::vector<uint32_t>& all = scratchDropped_;
    all.resize(identity.observers_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint32_t>(all.size() - 1 - i);
    UnlinkObservers(identity, all);
    if (interestManager_) interestManager_->OnUnspawn(identity);
    if (identity.owner_) {
        identity.owner_->owned.erase(&identity);
        if (identity.owner_->identity == &identity) identity.owner_->identity = nullptr;
    }
    for (NetworkBehaviour* b : identity.NetworkBehaviours()) b->OnStopServer();
    spawned_.erase(identity.netId_);
    spawnedById_.Erase(identity.netId_);
    SpawnPayload& payload = spawnPayloads_[identity.stateSlot_];  // its buffers stay for the slot's next object
    payload.stamp = payload.ownerStamp = 0;
    payload.observers.valid = payload.owner.valid = false;
    UnlistDirty(identity);
    frameStateSlots_[identity.stateSlot_] = {};
    freeStateSlots_.push_back(identity.stateSlot_);
    identity.owner_ = nullptr;
    // In host mode the client shares the object: let it go there too.
    if (identity.client_) identity.client_->Forget(identity);
    identity.netId_ = 0;
    identity.server_ = nullptr;
    identity.NoteObservers();
}

void NetworkServer::LinkObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    auto& items = identity.observers_.items_;
    items.push_back({conn.connectionId, static_cast<uint32_t>(conn.observing.size()), &conn});
    conn.observing.push_back({&identity, static_cast<uint32_t>(items.size() - 1), identity.stateSlot_});
    identity.observersSum_[0] += ObserverKey0(conn.connectionId);
    identity.observersSum_[1] += ObserverKey1(conn.connectionId);
    if (items.size() == 1) identity.NoteObservers();
    ++observerPairs_;
}

// Both lists drop the pair by moving their last entry into its place, and the moved entry's
// mirror in the other list learns the new place.
void NetworkServer::UnlinkObserver(NetworkIdentity& identity, std::size_t position) {
    auto& items = identity.observers_.items_;
    const ObserverEntry gone = items[position];
    const ObserverEntry& last = items.back();
    if (&last != &items[position]) {
        items[position] = last;
        last.second->observing[last.back].back = static_cast<uint32_t>(position);
    }
    items.pop_back();
    if (items.empty()) identity.NoteObservers();
    NetworkConnectionToClient& conn = *gone.second;
    identity.observersSum_[0] -= ObserverKey0(gone.first);
    identity.observersSum_[1] -= ObserverKey1(gone.first);
    auto& observing = conn.observing;
    const NetworkConnectionToClient::Observed& tail = observing.back();
    if (&tail != &observing[gone.back]) {
        observing[gone.back] = tail;
        tail.identity->observers_.items_[tail.back].back = gone.back;
    }
    observing.pop_back();
    --observerPairs_;
}

// Each drop waits on entries scattered over memory (both lists, and the mirrors of the entries
// moved into the gaps). In a row of drops, what the drop a few steps ahead will touch is asked
// for now, first the lists and then their entries, so that the waits overlap instead of adding
// up. Places and positions go in descending order: a swap-remove then never moves an entry that
// is still to be dropped, and a prefetch read ahead stays inside its list.
namespace {
constexpr std::size_t kListsAhead = 8, kEntriesAhead = 4, kMirrorsAhead = 2;
}

template <class PlaceAt>
void NetworkServer::UnlinkObservedAt(NetworkConnectionToClient& conn, std::size_t count, PlaceAt placeAt,
                                     bool conceal) {
    auto& observing = conn.observing;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = observing.size();
        if (i + kListsAhead < count) __builtin_prefetch(&observing[placeAt(i + kListsAhead)].identity->observers_);
        if (kListsAhead < size) __builtin_prefetch(&observing[size - 1 - kListsAhead].identity->observers_);
        if (i + kEntriesAhead < count) {
            const NetworkConnectionToClient::Observed& s = observing[placeAt(i + kEntriesAhead)];
            const auto& items = s.identity->observers_.items_;
            __builtin_prefetch(items.data() + s.back);
            __builtin_prefetch(items.data() + items.size() - 1);
        }
        if (kEntriesAhead < size) {
            const NetworkConnectionToClient::Observed& t = observing[size - 1 - kEntriesAhead];
            __builtin_prefetch(t.identity->observers_.items_.data() + t.back);
        }
        if (i + kMirrorsAhead < count) {
            const ObserverEntry& moved = observing[placeAt(i + kMirrorsAhead)].identity->observers_.items_.back();
            __builtin_prefetch(moved.second->observing.data() + moved.back);
        }
        const NetworkConnectionToClient::Observed seen = observing[placeAt(i)];
        const uint32_t netId = seen.identity->netId_;
        UnlinkObserver(*seen.identity, seen.back);
        if (conceal && conn.isReady) conn.Send(ObjectConcealMessage{netId});
    }
}

void NetworkServer::UnlinkObserved(NetworkConnectionToClient& conn, std::span<const uint32_t> places, bool conceal) {
    UnlinkObservedAt(conn, places.size(), [places](std::size_t i) { return places[i]; }, conceal);
}

void NetworkServer::UnlinkAllObserved(NetworkConnectionToClient& conn) {
    const std::size_t n = conn.observing.size();
    UnlinkObservedAt(conn, n, [n](std::size_t i) { return n - 1 - i; }, false);
}

void NetworkServer::UnlinkObservers(NetworkIdentity& identity, std::span<const uint32_t> positions) {
    const auto& items = identity.observers_.items_;
    const std::size_t count = positions.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kEntriesAhead < count) {
            const ObserverEntry& e = items[positions[i + kEntriesAhead]];
            __builtin_prefetch(e.second->observing.data() + e.back);
            __builtin_prefetch(e.second->observing.data() + e.second->observing.size() - 1);
        }
        if (i + kMirrorsAhead < count) {
            const NetworkConnectionToClient::Observed& tail = items[positions[i + kMirrorsAhead]].second->observing.back();
            __builtin_prefetch(tail.identity->observers_.items_.data() + tail.back);
        }
        UnlinkObserver(identity, positions[i]);
    }
}

void NetworkServer::ListDirty(NetworkIdentity& identity, double dueFrom) {
    if (identity.dirtyAt_ != NetworkIdentity::kNotListed) {
        double& due = dirtyDue_[identity.dirtyAt_];
        if (dueFrom < due) due = dueFrom;
        return;
    }
    identity.dirtyAt_ = static_cast<uint32_t>(dirtyObjects_.size());
    dirtyObjects_.push_back(&identity);
    dirtyDue_.push_back(dueFrom);
}

void NetworkServer::UnlistDirty(NetworkIdentity& identity) {
    const uint32_t at = identity.dirtyAt_;
    if (at == NetworkIdentity::kNotListed) return;
    NetworkIdentity* last = dirtyObjects_.back();
    dirtyObjects_[at] = last;
    dirtyDue_[at] = dirtyDue_.back();
    last->dirtyAt_ = at;
    dirtyObjects_.pop_back();
    dirtyDue_.pop_back();
    identity.dirtyAt_ = NetworkIdentity::kNotListed;
}

std::size_t NetworkServer::ObserverPosition(const NetworkIdentity& identity, const NetworkConnectionToClient& conn) {
    const ObserverList& list = identity.observers_;
    if (list.items_.size() <= conn.observing.size()) {
        for (std::size_t i = 0; i < list.items_.size(); ++i)
            if (list.items_[i].second == &conn) return i;
    } else {
        for (const auto& o : conn.observing)
            if (o.identity == &identity) return o.back;
    }
    return SIZE_MAX;
}

void NetworkServer::AddObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    LinkObserver(identity, conn);
    SendSpawn(identity, conn);
}

// The objects' lists, transforms and frame payloads lie all over memory: asked for a few spawns
// ahead, each step reading what the step before asked for.
void NetworkServer::AddObservers(std::span<NetworkIdentity* const> objects, NetworkConnectionToClient& conn) {
    const std::size_t count = objects.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kListsAhead < count) {
            const NetworkIdentity* o = objects[i + kListsAhead];
            __builtin_prefetch(o);  // its scene object
            __builtin_prefetch(&o->observers_);
            __builtin_prefetch(&o->stateSlot_);
        }
        if (i + kEntriesAhead < count) {
            const NetworkIdentity& o = *objects[i + kEntriesAhead];
            __builtin_prefetch(o.observers_.items_.data() + o.observers_.items_.size(), 1);
            __builtin_prefetch(&spawnPayloads_[o.stateSlot_]);
            __builtin_prefetch(o.behaviours_.data());
            // The spawn's header reads its place, turn and scale.
            const char* t = reinterpret_cast<const char*>(&o.sceneObject().transform());
            __builtin_prefetch(t + 48);
            __builtin_prefetch(t + sizeof(Transform) - 1);
        }
        if (i + kMirrorsAhead < count) {
            const NetworkIdentity& o = *objects[i + kMirrorsAhead];
            const SpawnPayload& payload = spawnPayloads_[o.stateSlot_];
            // An object whose full state is still to be written this frame: its components too.
            if (payload.stamp != spawnStamp_)
                for (const NetworkBehaviour* b : o.behaviours_)
                    for (int line = 0; line < 3; ++line) __builtin_prefetch(reinterpret_cast<const char*>(b) + 64 * line);
            // The payload the spawn copies (its first lines).
            const std::span<const uint8_t> bytes = (o.owner_ == &conn ? payload.owner : payload.observers).bytes.ToSpan();
            for (std::size_t at = 0; at < bytes.size() && at < 256; at += 64) __builtin_prefetch(bytes.data() + at);
        }
        AddObserver(*objects[i], conn);
    }
}

void NetworkServer::RemoveObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn, bool conceal) {
    std::size_t at = ObserverPosition(identity, conn);
    if (at == SIZE_MAX) return;
    UnlinkObserver(identity, at);
    if (conceal && conn.isReady) conn.Send(ObjectConcealMessage{identity.netId_});
}

ObjectSpawnMessage NetworkServer::SpawnHeader(const NetworkIdentity& identity, const NetworkConnectionToClient& conn) {
    const Transform& t = identity.transform();
    ObjectSpawnMessage m;
    m.netId = identity.netId_;
    m.isLocalPlayer = conn.identity == &identity;
    m.isOwner = identity.owner_ == &conn;
    m.sceneId = identity.sceneId;
    m.assetId = identity.assetId;
    m.position = t.localPosition();
    m.rotation = t.localRotation();
    m.scale = t.localScale();
    m.nation = identity.nation;
    return m;
}

void NetworkServer::SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    // The full state is brought up to date once a frame and reused for every observer that gets
    // the object: a change after it reaches them all with the frame's state message (a list's
    // full state carries the count of changes already in it, which the receiver skips). Each
    // stream is looked at when the frame first needs it: most spawns go to observers alone,
    // and they never need the owner's fields.
    SpawnPayload& c = spawnPayloads_[identity.stateSlot_];
    const bool isOwner = identity.owner_ == &conn;
    KeptFullState& kept = isOwner ? c.owner : c.observers;
    uint64_t& stamp = isOwner ? c.ownerStamp : c.stamp;
    if (stamp != spawnStamp_) {
        stamp = spawnStamp_;
        identity.KeepFull(isOwner, kept, spawnFresh_, spawnSpare_);
    }
    ObjectSpawnMessage m = SpawnHeader(identity, conn);
    m.payload = kept.bytes.ToSpan();
    // Written straight into the batch.
    if (2 + m.WireSize() > limits_.LargestMessage()) {
        SendSpawnInParts(identity, conn, m);
        return;
    }
    conn.Send(m);
}

// A full state too large for one batch goes as several spawn messages of the same object, each
// with the components that fit; the client makes the object from the first and fills in the
// rest from the others. Only a single component larger than a batch cannot travel.
void NetworkServer::SendSpawnInParts(NetworkIdentity& identity, NetworkConnectionToClient& conn,
                                     ObjectSpawnMessage& m) {
    const auto& list = identity.NetworkBehaviours();
    auto probe = NetworkWriterPool::Get();
    m.payload = {};
    WriteMessage(*probe, m);
    // Room for the components: the message without a payload, less the mask's widest form.
    const std::size_t empty = probe->Position();
    const std::size_t largest = limits_.LargestMessage();
    const std::size_t room = largest > empty + 9 ? largest - empty - 9 : 0;
    auto part = NetworkWriterPool::Get();
    auto piece = NetworkWriterPool::Get();
    uint64_t mask = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> payload;  // the message's payload is a view of this
    auto send = [&] {
        if (mask == 0) return;
        auto head = NetworkWriterPool::Get();
        head->WriteCompact(mask);
        payload.assign(head->ToSpan().begin(), head->ToSpan().end());
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        m.payload = payload;
        conn.Send(m);
        mask = 0;
        bytes.clear();
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!m.isOwner && list[i]->syncMode != SyncMode::Observers) continue;
        piece->Reset();
        identity.SerializeComponentContent(i, true, *piece);
        if (piece->Position() > room) {
            Log::Error("the full state of component " + std::to_string(i) + " of " + identity.name() + " is " +
                       std::to_string(piece->Position()) + " bytes, more than one batch can hold (" +
                       std::to_string(room) + "); it is not sent");
            continue;
        }
        if (bytes.size() + piece->Position() > room) send();
        mask |= uint64_t{1} << i;
        bytes.insert(bytes.end(), piece->ToSpan().begin(), piece->ToSpan().end());
    }
    send();
}

void NetworkServer::RebuildObservers(NetworkIdentity& identity, bool initialize) {
    ObserverSet& fresh = scratchObservers_;
    fresh.Clear();
    if (interestManager_) {
        interestManager_->OnRebuildObservers(identity, fresh);
    } else {
        for (auto& c : connections_) fresh.Add(c.get());
    }
    if (identity.owner_) fresh.Add(identity.owner_);
    const uint64_t stamp = fresh.stamp();
    // Each connection is met once or twice here, with its marks, its batch and its list of
    // observed objects on lines of their own: asked for a few connections ahead.
    // From the back: dropping a pair moves the last one, already looked at, into its place.
    auto& current = identity.observers_.items_;
    std::vector<uint32_t>& dropped = scratchDropped_;
    dropped.clear();
    for (std::size_t p = current.size(); p-- > 0;) {
        if (p >= kListsAhead) {
            const NetworkConnectionToClient* ahead = current[p - kListsAhead].second;
            __builtin_prefetch(ahead);
            ObserverSet::Prefetch(ahead);
        }
        NetworkConnectionToClient* c = current[p].second;
        if (fresh.Contains(c) && c->isReady) {
            c->keptStamp_ = stamp;
            continue;
        }
        dropped.push_back(static_cast<uint32_t>(p));
    }
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        if (i + kEntriesAhead < dropped.size()) {
            const NetworkConnectionToClient* ahead = current[dropped[i + kEntriesAhead]].second;
            ahead->PrefetchState();
            __builtin_prefetch(&ahead->clock);  // a message's time stamp
        }
        if (i + kMirrorsAhead < dropped.size()) current[dropped[i + kMirrorsAhead]].second->PrefetchBatchEnd();
        NetworkConnectionToClient* c = current[dropped[i]].second;
        if (c->isReady) c->Send(ObjectConcealMessage{identity.netId_});
    }
    UnlinkObservers(identity, dropped);
    auto& added = scratchAdded_;
    added.clear();
    for (NetworkConnectionToClient* c : fresh)
        if (c->isReady && !c->disconnecting_ && c->keptStamp_ != stamp) added.push_back(c);
    std::sort(added.begin(), added.end(), [](auto* a, auto* b) { return a->connectionId < b->connectionId; });
    const std::size_t count = added.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kListsAhead < count) {
            const NetworkConnectionToClient* ahead = added[i + kListsAhead];
            ahead->PrefetchState();
            __builtin_prefetch(&ahead->observing);
            __builtin_prefetch(&ahead->identity);  // the spawn's header, and the message's time stamp
        }
        if (i + kEntriesAhead < count) {
            const NetworkConnectionToClient* ahead = added[i + kEntriesAhead];
            ahead->PrefetchBatchEnd();
            __builtin_prefetch(ahead->observing.data() + ahead->observing.size(), 1);
        }
        AddObserver(identity, *added[i]);
    }
    (void)initialize;
}

void NetworkServer::SetInterestManager(InterestManager* manager) {
    if (manager == interestManager_) return;
    if (interestManager_) interestManager_->attached_ = nullptr;
    // A manager serves one server at a time.
    if (manager && manager->attached_) manager->attached_->SetInterestManager(nullptr);
    interestManager_ = manager;
    if (!manager) return;
    manager->attached_ = this;
    manager->OnAttached();
}

void NetworkServer::RebuildAllObservers() {
    std::vector<NetworkIdentity*> all;
    all.reserve(spawned_.size());
    for (auto& [id, identity] : spawned_) all.push_back(identity);
    for (NetworkIdentity* identity : all)
        if (identity->server_ == this) RebuildObservers(*identity, false);
}

// ---------------------------------------------------------------- sending

void NetworkServer::SendTargetRpc(NetworkBehaviour& b, NetworkConnection* target, uint16_t callId,
                                  std::string_view name, std::span<const uint8_t> payload) {
    NetworkIdentity* identity = b.netIdentity();
    NetworkConnection* to = target ? target : identity->owner_;
    if (!to) {
        Log::Warning("TargetRPC " + std::string(name) + " on object " + std::to_string(identity->netId_) +
                     " has no receiver");
        return;
    }
    to->Send(CallMessage(b, callId, payload));
}

ClientCallMessage NetworkServer::CallMessage(NetworkBehaviour& b, uint16_t callId, std::span<const uint8_t> payload) {
    ClientCallMessage m;
    m.netId = b.netIdentity()->netId_;
    m.componentIndex = b.ComponentIndex();
    m.callId = callId;
    m.payload = payload;
    return m;
}

void NetworkServer::SendRpc(NetworkBehaviour& b, uint16_t callId, std::string_view, std::span<const uint8_t> payload) {
    WriteToObservers(*b.netIdentity(), CallMessage(b, callId, payload), true);
}

void NetworkServer::SendTargetRpcToObservers(NetworkBehaviour& b, uint16_t callId, std::span<const uint8_t> payload) {
    WriteToObservers(*b.netIdentity(), CallMessage(b, callId, payload), false);
}

void NetworkServer::SendWrittenToObservers(const NetworkIdentity& identity, std::span<const uint8_t> message,
                                           std::string_view typeName, bool readyOnly) {
    // A crowd's connections lie far apart in memory: each is asked for well before its turn (the
    // one line a copied message reads), the end of its batch once that line is near.
    constexpr std::size_t kStateAhead = 12, kBatchAhead = 6;
    const auto observers = identity.observers_.begin();
    const std::size_t count = identity.observers_.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kStateAhead < count) observers[k + kStateAhead].second->PrefetchFirstLine();
        if (k + kBatchAhead < count) observers[k + kBatchAhead].second->PrefetchMessageEnd();
        NetworkConnectionToClient* c = observers[k].second;
        if (!readyOnly || c->isReady) c->SendWritten(message, typeName);
    }
}

// A state too large for one batch goes one component at a time, each message written once for
// every observer. A component whose changes alone pass a batch (a long run of list changes) goes
// as its full state in a spawn message of the object instead, which the client applies to the
// object it has; only a component whose full state passes a batch cannot travel.
// The changes come from the owner's stream the frame already wrote, which holds every changed component.
void NetworkServer::SendLargeState(NetworkIdentity& identity, std::span<const uint8_t> ownerStream,
                                   const NetworkIdentity::ComponentSpans& spans) {
    const auto& list = identity.NetworkBehaviours();
    const size_t largest = limits_.LargestMessage();
    auto content = NetworkWriterPool::Get();
    auto message = NetworkWriterPool::Get();
    auto receives = [&](NetworkConnectionToClient& c, const NetworkBehaviour& b) {
        return c.isReady && (b.syncMode == SyncMode::Observers || &c == identity.owner_);
    };
    for (size_t i = 0; i < list.size(); ++i) {
        NetworkBehaviour& b = *list[i];
        if (!(spans.mask & (uint64_t{1} << i))) continue;
        content->Reset();
        content->WriteCompact(uint64_t{1} << i);
        content->WriteBytes(ownerStream.data() + spans.start[i], spans.end[i] - spans.start[i]);
        ObjectStateMessage state{identity.netId_, content->ToSpan()};
        if (2 + state.WireSize() <= largest) {
            message->Reset();
            WriteMessage(*message, state);
            for (auto& [id, c] : identity.observers_)
                if (receives(*c, b)) c->SendWritten(message->ToSpan(), ObjectStateMessage::Name);
            continue;
        }
        // The changes are not sent, so the full state must not count them as still to come.
        b.DropListChanges();
        content->Reset();
        identity.SerializeComponent(i, true, *content);
        for (auto& [id, c] : identity.observers_) {
            if (!receives(*c, b)) continue;
            ObjectSpawnMessage m = SpawnHeader(identity, *c);
            m.payload = content->ToSpan();
            message->Reset();
            WriteMessage(*message, m);
            if (message->Position() > largest) {
                Log::Error("the state of component " + std::to_string(i) + " of " + identity.name() + " is " +
                           std::to_string(message->Position()) + " bytes even in full, more than one batch can hold (" +
                           std::to_string(largest) + "); it is not sent");
                break;
            }
            c->SendWritten(message->ToSpan(), ObjectSpawnMessage::Name);
        }
    }
}

void NetworkServer::BroadcastState() {
    const double now = Now();
    // Past this a state message would not fit one batch.
    const size_t largest = limits_.LargestMessage();
    auto ownerW = NetworkWriterPool::Get();
    auto observersW = NetworkWriterPool::Get();
    // Each dirty object's state message is written once per stream into the frame buffer; the
    // bytes are then appended to each observer's batch.
    NetworkWriter& states = frameStates_;
    states.Reset();
    const uint64_t stamp = ++stateStamp_;
    auto encode = [&](uint32_t netId, std::span<const uint8_t> payload, uint32_t& at, uint32_t& size) {
        at = static_cast<uint32_t>(states.Position());
        if (!payload.empty()) {
            states.WriteUShort(ObjectStateMessage::Id);
            states.WriteUInt(netId);
            states.WriteBytesAndSize(payload);
        }
        size = static_cast<uint32_t>(states.Position() - at);
    };
    std::vector<NetworkIdentity*>& dirty = dirtyScratch_;
    dirty.clear();
    NetworkIdentity::ComponentSpans spans;
    // Only the objects with changes are looked at; one whose changes are not yet due stays listed,
    // and is passed over without a look at its components until the time its entry holds.
    // The objects due lie all over memory: the next one due, and the last one (which an object
    // that leaves the list moves into its place), are asked for while this one is written.
    auto prefetch = [](const NetworkIdentity* o) {
        __builtin_prefetch(&o->dirtyAt_);
        __builtin_prefetch(&o->observers_);
    };
    size_t nextDue = 0;
    for (size_t k = 0; k < dirtyObjects_.size();) {
        if (now < dirtyDue_[k]) {
            ++k;
            continue;
        }
        if (nextDue <= k)
            for (nextDue = k + 1; nextDue < dirtyDue_.size() && now < dirtyDue_[nextDue];) ++nextDue;
        if (nextDue < dirtyObjects_.size()) prefetch(dirtyObjects_[nextDue]);
        prefetch(dirtyObjects_.back());
        NetworkIdentity* identity = dirtyObjects_[k];
        // A component's first change while the object is written lowers this again.
        dirtyDue_[k] = HUGE_VAL;
        const bool observed = !identity->observers_.empty();
        if (observed) {
            ownerW->Reset();
            observersW->Reset();
            spans.mask = 0;
        }
        double waitingFrom;
        const uint64_t due = identity->SerializeDue(now, observed ? &*ownerW : nullptr,
                                                    observed ? &*observersW : nullptr, &spans, waitingFrom);
        if (due != 0 && observed) {
            const uint32_t netId = identity->netId_;
            FrameState& f = frameStateSlots_[identity->stateSlot_];
            encode(netId, ownerW->ToSpan(), f.ownerAt, f.ownerSize);
            encode(netId, observersW->ToSpan(), f.othersAt, f.othersSize);
            if (f.ownerSize > largest || f.othersSize > largest) {
                states.SetPosition(f.ownerAt);
                SendLargeState(*identity, ownerW->ToSpan(), spans);
            } else {
                f.stamp = stamp;
                f.owner = identity->owner_;
                dirty.push_back(identity);
            }
        }
        identity->ClearComponents(due, now);
        if (waitingFrom < dirtyDue_[k]) dirtyDue_[k] = waitingFrom;
        if (dirtyDue_[k] != HUGE_VAL) {
            ++k;
        } else {
            UnlistDirty(*identity);  // the last one moves into place k
        }
    }
    if (dirty.empty()) return;
    // Objects with the same observers (a crowd's neighbours in one place) go to them as one run of
    // messages. Only where nearly every pair changed, objects apart, each connection takes its
    // messages in one pass over what it observes instead: a (group, observer) pair costs about as
    // much as four pairs that pass looks at, and each message it sends as three.
    std::size_t changedPairs = 0;
    const std::size_t groupPairs = GroupByObservers(dirty, changedPairs);
    if (groupPairs * 4 < observerPairs_ + changedPairs * 3) {
        SendGroupedStates();
        return;
    }
    const uint8_t* base = states.Data();
    const FrameState* slots = frameStateSlots_.data();
    // A bit per slot marks the changed objects: the test for each observed object reads a
    // table small enough to stay near, and only a changed object's entry is read.
    std::vector<uint64_t>& changed = changedSlots_;
    changed.resize((frameStateSlots_.size() + 63) / 64);
    for (const NetworkIdentity* identity : dirty)
        changed[identity->stateSlot_ >> 6] |= uint64_t{1} << (identity->stateSlot_ & 63);
    const uint64_t* bits = changed.data();
    // Each connection writes only its own batch, in the order it would alone: the pool's pieces
    // of connections give the same bytes as one pass.
    JobPool::Shared().For(connections_.size(), kSendPiece, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            NetworkConnectionToClient& c = *connections_[i];
            if (!c.isReady) continue;
            for (const NetworkConnectionToClient::Observed& seen : c.observing) {
                if (!((bits[seen.stateSlot >> 6] >> (seen.stateSlot & 63)) & 1)) continue;
                const FrameState& f = slots[seen.stateSlot];
                if (f.stamp == stamp) f.SendTo(c, base);
            }
        }
    });
    for (const NetworkIdentity* identity : dirty) changed[identity->stateSlot_ >> 6] = 0;
}

std::size_t NetworkServer::GroupByObservers(const std::vector<NetworkIdentity*>& dirty, std::size_t& changedPairs) {
    groups_.clear();
    std::size_t cap = 16;
    while (cap < 2 * dirty.size()) cap <<= 1;
    groupTable_.assign(cap, 0);
    groupOf_.resize(dirty.size());
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        const NetworkIdentity* o = dirty[i];
        const std::size_t size = o->observers_.size();
        changedPairs += size;
        std::size_t h = static_cast<std::size_t>(o->observersSum_[0] ^ (size * 0x9e3779b97f4a7c15ULL)) & (cap - 1);
        for (;; h = (h + 1) & (cap - 1)) {
            uint32_t& entry = groupTable_[h];
            if (entry == 0) {
                groups_.push_back({dirty[i], 0, 0});
                entry = static_cast<uint32_t>(groups_.size());
                pairs += size;
                break;
            }
            const NetworkIdentity* l = groups_[entry - 1].leader;
            if (l->observers_.size() == size && l->observersSum_[0] == o->observersSum_[0] &&
                l->observersSum_[1] == o->observersSum_[1])
                break;
        }
        groupOf_[i] = groupTable_[h] - 1;
        ++groups_[groupOf_[i]].count;
    }
    uint32_t at = 0;
    for (ObjectGroup& g : groups_) {
        g.first = at;
        at += g.count;
        g.count = 0;
    }
    groupedObjects_.resize(dirty.size());
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        ObjectGroup& g = groups_[groupOf_[i]];
        groupedObjects_[g.first + g.count++] = dirty[i];
    }
    return pairs;
}

// Each group's messages to observers are laid out once as batch entries, and each observer's
// batches refer to the run instead of copying it. An object with an owner is in the run too, but
// not for its owner: an observer that owns one of the group's objects takes the others' messages
// one by one.
void NetworkServer::SendGroupedStates() {
    const uint8_t* base = frameStates_.Data();
    const FrameState* slots = frameStateSlots_.data();
    // Every group's run is laid out before any is sent, so that the buffer no longer moves. Batches
    // not yet written out still hold earlier frames' buffers: this one takes one that none holds.
    if (!groupRuns_ || groupRuns_.use_count() > 1) TakeFreeRuns();
    NetworkWriter& block = *groupRuns_;
    block.Reset();
    groupEnds_.clear();
    groupOwned_.clear();
    for (ObjectGroup& g : groups_) {
        NetworkIdentity* const* objects = groupedObjects_.data() + g.first;
        const size_t runAt = block.Position();
        auto lay = [&](const FrameState& f) {
            const uint32_t size = f.othersSize;
            if (size == 0) return;
            uint8_t* at = block.Reserve(NetworkWriter::CompactSize(size) + size);
            at += NetworkWriter::EncodeCompact(size, at);
            CopyBytes(at, base + f.othersAt, size);
            groupEnds_.push_back(static_cast<uint32_t>(block.Position() - runAt));
        };
        g.runAt = static_cast<uint32_t>(runAt);
        g.endsAt = static_cast<uint32_t>(groupEnds_.size());
        g.ownedAt = static_cast<uint32_t>(groupOwned_.size());
        for (uint32_t k = 0; k < g.count; ++k) {
            const FrameState& f = slots[objects[k]->stateSlot_];
            if (f.owner) groupOwned_.push_back(objects[k]->stateSlot_);
            else lay(f);
        }
        g.unowned = static_cast<uint32_t>(groupEnds_.size()) - g.endsAt;
        g.owned = static_cast<uint32_t>(groupOwned_.size()) - g.ownedAt;
        for (uint32_t i = 0; i < g.owned; ++i) lay(slots[groupOwned_[g.ownedAt + i]]);
        g.entries = static_cast<uint32_t>(groupEnds_.size()) - g.endsAt;
    }
    // Each observer takes all its groups in one visit, in the groups' order: its connection and
    // the end of its batch are fetched once a frame instead of once a group.
    MarkGroupObservers();
    const std::shared_ptr<const void> keep = groupRuns_;
    const uint8_t* runs = block.Data();
    const std::size_t observers = sendConns_.size(), words = groupWords_;
    // Each observer writes only its own batch: the pool's pieces of observers give the same bytes
    // as one pass.
    JobPool::Shared().For(observers, kSendPiece, [&](std::size_t first, std::size_t last) {
        // The connection's lines two observers ahead, the ends of its batch (read from those lines) one ahead.
        if (first < last) sendConns_[first]->PrefetchState();
        if (first + 1 < last) sendConns_[first + 1]->PrefetchState();
        if (first < last) sendConns_[first]->PrefetchBatchEnd();
        for (std::size_t d = first; d < last; ++d) {
            if (d + 2 < last) sendConns_[d + 2]->PrefetchState();
            if (d + 1 < last) sendConns_[d + 1]->PrefetchBatchEnd();
            SendGroupsTo(d, words, runs, base, slots, keep);
        }
    });
}

void NetworkServer::SendGroupsTo(std::size_t d, std::size_t words, const uint8_t* runs, const uint8_t* base,
                                 const FrameState* slots, const std::shared_ptr<const void>& keep) {
    NetworkConnectionToClient* c = sendConns_[d];
    if (!c->isReady) return;
    const uint64_t* seen = observedGroups_.data() + d * words;
    const uint64_t* owns = ownedGroups_.data() + d * words;
    for (std::size_t w = 0; w < words; ++w) {
        for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(bits));
            const ObjectGroup& g = groups_[w * 64 + bit];
            const std::span<const uint32_t> ends(groupEnds_.data() + g.endsAt, g.entries);
            const std::span<const uint8_t> run(runs + g.runAt, ends.empty() ? 0 : ends.back());
            if (!((owns[w] >> bit) & 1)) {
                c->SendEntries(run, ends, keep);
                continue;
            }
            // The run, but for the observer's own objects, which take their owner's stream in
            // their place: the other owned objects' messages lie in the run in the same order.
            uint32_t from = 0, at = g.unowned;  // the stretch of entries not yet sent, and the next owned one's
            auto stretch = [&](uint32_t to) {
                if (to > from) c->SendEntries(run, ends.subspan(from, to - from), keep, from ? ends[from - 1] : 0);
            };
            for (uint32_t i = 0; i < g.owned; ++i) {
                const FrameState& f = slots[groupOwned_[g.ownedAt + i]];
                const uint32_t next = at + (f.othersSize != 0);
                if (f.owner == c) {
                    stretch(at);
                    f.SendTo(*c, base);
                    from = next;
                }
                at = next;
            }
            stretch(g.entries);
        }
    }
}

void NetworkServer::TakeFreeRuns() {
    // Where every earlier buffer is still held, a new one is made, as large as the last.
    const std::size_t room = groupRuns_ ? groupRuns_->Capacity() : 0;
    if (groupRuns_) spareRuns_.push_back(std::move(groupRuns_));
    for (auto it = spareRuns_.begin(); it != spareRuns_.end(); ++it)
        if (it->use_count() == 1) {
            groupRuns_ = std::move(*it);
            spareRuns_.erase(it);
            return;
        }
    // The oldest are let go of: the batches that hold them free them once written out.
    if (spareRuns_.size() > kSpareRuns) spareRuns_.erase(spareRuns_.begin());
    groupRuns_ = std::make_shared<NetworkWriter>();
    groupRuns_->SetCapacity(room);
}

void NetworkServer::GrowSendTable() {
    std::vector<SendSlot> old = std::move(sendTable_);
    sendTable_.assign(std::max<std::size_t>(64, old.size() * 2), SendSlot{});
    const std::size_t mask = sendTable_.size() - 1;
    for (const SendSlot& s : old) {
        if (!s.conn) continue;
        std::size_t h = SendHome(s.conn, mask);
        while (sendTable_[h].conn) h = (h + 1) & mask;
        sendTable_[h] = s;
    }
}

void NetworkServer::NewSendSlot(SendSlot& s, const NetworkConnectionToClient* c) {
    s.conn = c;
    s.dense = static_cast<uint32_t>(sendConns_.size());
    sendConns_.push_back(const_cast<NetworkConnectionToClient*>(c));
    const std::size_t rows = sendConns_.size() * groupWords_;
    if (observedGroups_.size() < rows) {
        observedGroups_.resize(rows);
        ownedGroups_.resize(rows);
    }
}

// A bit per (observer, group): the observers of every group, and the groups in which an observer owns an object.
void NetworkServer::MarkGroupObservers() {
    // Sized for the server's connections (or last frame's observers, where more).
    const std::size_t expected = std::max(connections_.size(), sendConns_.size());
    std::size_t cap = 64;
    while (cap < 2 * (expected + 1)) cap <<= 1;
    sendTable_.assign(cap, SendSlot{});
    sendConns_.clear();
    const std::size_t words = groupWords_ = (groups_.size() + 63) / 64;
    observedGroups_.assign(expected * words, 0);
    ownedGroups_.assign(expected * words, 0);
    const FrameState* slots = frameStateSlots_.data();
    for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
        const ObjectGroup& g = groups_[gi];
        const auto& observers = g.leader->observers_.items_;
        // The table stays at most half full: room for every observer of the group is made first.
        while (2 * (sendConns_.size() + observers.size() + g.owned) > sendTable_.size()) GrowSendTable();
        const std::size_t word = gi >> 6;
        const uint64_t bit = uint64_t{1} << (gi & 63);
        for (uint32_t i = 0; i < g.owned; ++i)
            ownedGroups_[SendSlotOf(slots[groupOwned_[g.ownedAt + i]].owner).dense * words + word] |= bit;
        const SendSlot* const table = sendTable_.data();
        const std::size_t mask = sendTable_.size() - 1;
        uint64_t* seen = observedGroups_.data();
        for (const auto& [id, c] : observers) {
            std::size_t h = SendHome(c, mask);
            while (table[h].conn != c) [[unlikely]] {
                if (!table[h].conn) {
                    NewSendSlot(sendTable_[h], c);
                    seen = observedGroups_.data();
                    break;
                }
                h = (h + 1) & mask;
            }
            seen[table[h].dense * words + word] |= bit;
        }
    }
}

void NetworkServer::NetworkLateUpdate() {
    if (!active_) return;
    if (interestManager_) interestManager_->Update();
    BroadcastState();
    ++spawnStamp_;  // the full states written this frame are not reused in the next
    FlushConnections();
    FinishDisconnects();
    if (transport_) transport_->Poll();
}

void NetworkServer::FlushConnections() {
    for (auto& c : connections_) c->Flush();
}

// ---------------------------------------------------------------- host mode

NetworkConnectionToClient& NetworkServer::AcceptLocal(NetworkClient& client) {
    if (localConnection_) throw std::logic_error("the server already has a local client");
    auto conn = std::make_unique<NetworkConnectionToClient>(*this, 0, limits_);
    conn->clock = clock;
    conn->local_ = &client;
    localConnection_ = conn.get();
    AddConnection(std::move(conn));
    if (OnConnected) OnConnected(*localConnection_);
    return *localConnection_;
}

void NetworkServer::DeliverLocalFrame(NetworkConnectionToClient& conn, std::vector<uint8_t> frame) {
    localFrames_.emplace_back(conn.connectionId, std::move(frame));
}

void NetworkServer::AttachToFrameLoop() {
    DetachFromFrameLoop();
    earlyHook_ = FrameLoop::AddHook(FramePhase::EarlyUpdate, [this] { NetworkEarlyUpdate(); });
    lateHook_ = FrameLoop::AddHook(FramePhase::PostLateUpdate, [this] { NetworkLateUpdate(); });
}

void NetworkServer::DetachFromFrameLoop() {
    if (earlyHook_) FrameLoop::RemoveHook(earlyHook_);
    if (lateHook_) FrameLoop::RemoveHook(lateHook_);
    earlyHook_ = lateHook_ = 0;
}
