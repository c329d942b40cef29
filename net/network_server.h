#pragma once
// The server side of the layer: listens, polls its sockets once per frame, reads
// batches and dispatches messages by id, spawns networked objects for their
// observers and sends their state, calls and removal.
#include <cstdint>
#include <functional>
#include <memory>
#include <ranges>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/flat_id_map.h"
#include "net/interest_manager.h"
#include "net/message_handlers.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_reader.h"
#include "net/tcp_transport.h"

class NetworkClient;

// What the server asks of each remote connection (0 turns a rule off). A connection that has not
// authenticated within `loginTimeout` is closed, as is one that sent nothing for `idleTimeout`
// (a quiet one is pinged first, and a live client's answer counts). Past `messagesPerSecond` a
// connection's messages are dropped and counted; one that floods for `floodSecondsToClose`
// seconds in a row is closed.
struct ConnectionGuards {
    double loginTimeout = 0;
    double idleTimeout = 0;
    int messagesPerSecond = 0;
    int floodSecondsToClose = 3;
};

class NetworkServer : public SpawnedLookup {
public:
    explicit NetworkServer(TransportLimits limits = {});
    ~NetworkServer() override;
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // Starts listening (port 0: a free port) and returns the port.
    uint16_t Listen(uint16_t port, const std::string& address = "");
    // Host mode without sockets, or beside them.
    void StartWithoutTransport();
    bool active() const { return active_; }
    // Disconnects every connection, unspawns every object, closes the socket.
    void Shutdown();

    // Message handlers by message id; connections need no authentication.
    template <NetworkMessage T> void RegisterHandler(std::function<void(NetworkConnectionToClient&, T&)> handler) {
        handlers_.Set<T>(std::move(handler));
    }
    template <NetworkMessage T> void UnregisterHandler() { handlers_.Erase(T::Id); }
    bool HasHandler(uint16_t id) const { return handlers_.Has(id); }

    // The frame loop's two network phases.
    void NetworkEarlyUpdate();
    void NetworkLateUpdate();
    // Runs the two updates in the frame loop: receive at frame start, send at frame end.
    void AttachToFrameLoop();
    void DetachFromFrameLoop();

    std::function<void(NetworkConnectionToClient&)> OnConnected;
    // Runs before the layer destroys the objects the connection still owns.
    std::function<void(NetworkConnectionToClient&)> OnDisconnected;
    // Runs after a connection became ready and its observed objects were sent.
    std::function<void(NetworkConnectionToClient&)> OnReady;

    // Every connection, in id order: `for (NetworkConnectionToClient& c : server.connections())`.
    auto connections() const {
        return std::views::transform(connections_, [](const std::unique_ptr<NetworkConnectionToClient>& c)
                                                       -> NetworkConnectionToClient& { return *c; });
    }
    NetworkConnectionToClient* FindConnection(int connectionId) const;
    NetworkConnectionToClient* localConnection() const { return localConnection_; }

    // Sending to connections.
    template <NetworkMessage T> void SendToAll(const T& m) {
        for (auto& c : connections_) c->Send(m);
    }
    template <NetworkMessage T> void SendToReady(const T& m) {
        for (auto& c : connections_)
            if (c->isReady) c->Send(m);
    }
    // Written once, then appended to each ready observer's batch.
    template <NetworkMessage T> void SendToObservers(NetworkIdentity& identity, const T& m) {
        WriteToObservers(identity, m, true);
    }

    // Readiness: the client is sent every object it observes.
    void SetClientReady(NetworkConnectionToClient& conn);
    void SetClientNotReady(NetworkConnectionToClient& conn);

    // Networked objects. The object needs a NetworkIdentity.
    void Spawn(SceneObject& object, NetworkConnectionToClient* owner = nullptr);
    // Gives the connection its player object (owned, and its local player on the client).
    bool AddPlayerForConnection(NetworkConnectionToClient& conn, SceneObject& player);
    // Removes the object from every client (ObjectRemoveMessage) and stops serving it.
    void UnSpawn(SceneObject& object);
    // UnSpawn, then destroy the scene object.
    void Destroy(SceneObject& object);
    void AssignClientAuthority(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void RemoveClientAuthority(NetworkIdentity& identity);

    NetworkIdentity* FindSpawned(uint32_t netId) const override;
    const std::unordered_map<uint32_t, NetworkIdentity*>& spawned() const { return spawned_; }

    // Interest management (not owned). Without one every ready connection observes every object.
    // The manager is told of every unspawn while it serves this server.
    void SetInterestManager(InterestManager* manager);
    InterestManager* interestManager() const { return interestManager_; }
    // Recomputes the observers of one object: spawns it for those that entered, conceals it from those that left.
    void RebuildObservers(NetworkIdentity& identity, bool initialize = false);
    void RebuildAllObservers();

    // Remote calls from the server.
    void SendTargetRpc(NetworkBehaviour& b, NetworkConnection* target, uint16_t callId, std::string_view name,
                       std::span<const uint8_t> payload);
    void SendRpc(NetworkBehaviour& b, uint16_t callId, std::string_view name, std::span<const uint8_t> payload);
    // The same call to one client sent to each observer of the object in turn.
    void SendTargetRpcToObservers(NetworkBehaviour& b, uint16_t callId, std::span<const uint8_t> payload);

    // The local clock (seconds): batch time stamps and sync intervals.
    std::function<double()> clock;
    const TransportLimits& limits() const { return limits_; }
    uint16_t port() const { return port_; }
    // Set before Listen, or at any time for the connection rules.
    void SetGuards(TransportGuards transport, ConnectionGuards connections);
    const ConnectionGuards& connectionGuards() const { return guards_; }
    TcpServerTransport* transport() const { return transport_.get(); }

    // Host mode: the client in this process connects through a local connection.
    NetworkConnectionToClient& AcceptLocal(NetworkClient& client);
    void DeliverLocalFrame(NetworkConnectionToClient& conn, std::vector<uint8_t> frame);

private:
    friend class NetworkConnectionToClient;
    friend class NetworkClient;
    friend class NetworkIdentity;
    friend class InterestManager;

    // Written once, then appended to each observer's batch (each ready one only, if so asked).
    template <NetworkMessage T> void WriteToObservers(NetworkIdentity& identity, const T& m, bool readyOnly) {
        if (identity.observers_.empty()) return;
        auto w = NetworkWriterPool::Get();
        try {
            WriteMessage(*w, m);
        } catch (const WireWriteError& e) {
            Log::Error(std::string("cannot write ") + T::Name + ": " + e.what());
            return;
        }
        SendWrittenToObservers(identity, w->ToSpan(), T::Name, readyOnly);
    }
    void SendWrittenToObservers(const NetworkIdentity& identity, std::span<const uint8_t> message,
                                std::string_view typeName, bool readyOnly);
    static ClientCallMessage CallMessage(NetworkBehaviour& b, uint16_t callId, std::span<const uint8_t> payload);
    void HandleTransportEvents();
    using Connections = std::vector<std::unique_ptr<NetworkConnectionToClient>>;
    // Where the connection with the id is, or would go, in connections_.
    Connections::iterator ConnectionPlace(int connectionId);
    void AddConnection(std::unique_ptr<NetworkConnectionToClient> conn);
    // Every connection's batches to the transport (or the local client).
    void FlushConnections();
    void HandleFrame(NetworkConnectionToClient& conn, std::span<const uint8_t> frame);
    void Drop(NetworkConnectionToClient& conn, const std::string& why);
    void RequestDisconnect(NetworkConnectionToClient& conn);
    void FinishDisconnects();
    void RemoveConnection(int connectionId);
    void OnCommand(NetworkConnectionToClient& conn, ServerCommandMessage& msg);
    void SendSpawn(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void SendSpawnInParts(NetworkIdentity& identity, NetworkConnectionToClient& conn, ObjectSpawnMessage& m);
    void AddObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void AddObservers(std::span<NetworkIdentity* const> objects, NetworkConnectionToClient& conn);
    void RemoveObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn, bool conceal);
    // The pair in both lists; dropping it moves the last entry of each list into its place.
    void LinkObserver(NetworkIdentity& identity, NetworkConnectionToClient& conn);
    void UnlinkObserver(NetworkIdentity& identity, std::size_t position);
    // Many pairs of one connection (its places, in descending order), or of one object (its
    // observers at the positions, in descending order), dropped in a row with a conceal for a
    // ready connection where asked.
    void UnlinkObserved(NetworkConnectionToClient& conn, std::span<const uint32_t> places, bool conceal);
    void UnlinkAllObserved(NetworkConnectionToClient& conn);
    void UnlinkObservers(NetworkIdentity& identity, std::span<const uint32_t> positions);
    template <class PlaceAt>
    void UnlinkObservedAt(NetworkConnectionToClient& conn, std::size_t count, PlaceAt placeAt, bool conceal);
    static std::size_t ObserverPosition(const NetworkIdentity& identity, const NetworkConnectionToClient& conn);
    static bool Observes(const NetworkIdentity& identity, const NetworkConnectionToClient& conn) {
        return ObserverPosition(identity, conn) != SIZE_MAX;
    }
    void BroadcastState();
    // Sorts the objects with state to send into groups with the same observers; returns the
    // (group, observer) pairs and adds the (object, observer) pairs to changedPairs.
    std::size_t GroupByObservers(const std::vector<NetworkIdentity*>& dirty, std::size_t& changedPairs);
    void SendGroupedStates();
    // Observers a piece of the job pool takes in the state pass.
    static constexpr std::size_t kSendPiece = 64;
    // The objects whose components hold changes not yet sent, each once, with a time before which
    // none of the object's changes is due (lowered by a change that may come due sooner).
    void ListDirty(NetworkIdentity& identity, double dueFrom);
    void UnlistDirty(NetworkIdentity& identity);
    void SendLargeState(NetworkIdentity& identity, std::span<const uint8_t> ownerStream,
                        const NetworkIdentity::ComponentSpans& spans);
    static ObjectSpawnMessage SpawnHeader(const NetworkIdentity& identity, const NetworkConnectionToClient& conn);
    void CheckConnectionGuards();
    bool CountMessage(NetworkConnectionToClient& conn);
    void Forget(NetworkIdentity& identity);
    double Now() const { return clock ? clock() : 0.0; }

    TransportLimits limits_;
    TransportGuards transportGuards_;
    ConnectionGuards guards_;
    uint64_t earlyHook_ = 0, lateHook_ = 0;
    std::unique_ptr<TcpServerTransport> transport_;
    bool active_ = false;
    uint16_t port_ = 0;
    // The connections in id order, which every pass over them keeps; and the same by id + 1, for
    // the look-ups of received frames.
    Connections connections_;
    FlatIdMap<NetworkConnectionToClient*> connectionsById_;
    std::vector<int> pendingDisconnects_;
    NetworkConnectionToClient* localConnection_ = nullptr;
    std::deque<std::pair<int, std::vector<uint8_t>>> localFrames_;
    MessageHandlers<NetworkConnectionToClient> handlers_;
    std::unordered_map<uint32_t, NetworkIdentity*> spawned_;
    FlatIdMap<NetworkIdentity*> spawnedById_;  // the same, for lookups by net id
    uint32_t nextNetId_ = 1;
    InterestManager* interestManager_ = nullptr;
    ObserverSet scratchObservers_;
    std::vector<NetworkConnectionToClient*> scratchAdded_;
    std::vector<uint32_t> scratchDropped_;
    // Per state slot, the full state of each stream kept from frame to frame. A frame brings a
    // stream up to date when it first needs it (stamp: the frame it last did so, for the
    // observers' stream; ownerStamp for the owner's) and sends that to every observer it spawns
    // the object for.
    struct SpawnPayload {
        uint64_t stamp = 0, ownerStamp = 0;
        KeptFullState observers, owner;
    };
    std::vector<SpawnPayload> spawnPayloads_;
    NetworkWriter spawnFresh_, spawnSpare_;  // scratch of KeepFull
    uint64_t spawnStamp_ = 1;
    NetworkWriter frameStates_;  // the state messages written this frame, each once
    // Per spawned object, dense: where its state messages of this frame sit in frameStates_,
    // valid while stamp is the frame's. A pass over a connection's observed objects reads these
    // instead of the objects themselves, which lie all over memory.
    struct FrameState {
        uint64_t stamp = 0;
        uint32_t ownerAt = 0, ownerSize = 0, othersAt = 0, othersSize = 0;
        NetworkConnectionToClient* owner = nullptr;
        // The owner's stream to the owner, the observers' to anyone else (base: frameStates_).
        void SendTo(NetworkConnectionToClient& c, const uint8_t* base) const {
            const bool toOwner = owner == &c;
            const uint32_t size = toOwner ? ownerSize : othersSize;
            if (size != 0) c.SendWritten({base + (toOwner ? ownerAt : othersAt), size}, ObjectStateMessage::Name);
        }
    };
    // One observer's groups of this frame, in the groups' order.
    void SendGroupsTo(std::size_t d, std::size_t words, const uint8_t* runs, const uint8_t* base,
                      const FrameState* slots, const std::shared_ptr<const void>& keep);
    std::vector<FrameState> frameStateSlots_;
    std::vector<uint32_t> freeStateSlots_;
    uint64_t stateStamp_ = 0;
    std::vector<NetworkIdentity*> dirtyScratch_;
    std::vector<NetworkIdentity*> dirtyObjects_;
    std::vector<double> dirtyDue_;  // beside dirtyObjects_: the pass skips an object not yet due unseen
    std::vector<NetworkIdentity*> readyScratch_;
    std::vector<uint64_t> changedSlots_;  // the pass over connections' objects: a bit per state slot
    std::size_t observerPairs_ = 0;  // (object, connection) pairs in all observer lists
    // The state pass's groups of objects with the same observers: groupedObjects_[first, first + count).
    // Each group's messages to observers are laid out as one run of batch entries in groupRuns_ (from
    // runAt; their ends, relative to it, in groupEnds_[endsAt, endsAt + entries)), the messages of
    // objects without an owner first (`unowned` of them); the slots of the objects with an owner
    // are groupOwned_[ownedAt, ownedAt + owned).
    struct ObjectGroup {
        NetworkIdentity* leader;
        uint32_t first, count;
        uint32_t runAt = 0, endsAt = 0, entries = 0, unowned = 0, ownedAt = 0, owned = 0;
    };
    std::vector<ObjectGroup> groups_;
    std::vector<NetworkIdentity*> groupedObjects_;
    std::vector<uint32_t> groupOf_;     // per dirty object
    std::vector<uint32_t> groupTable_;  // open addressing: group index + 1, 0 for empty
    // The frame's runs; observers' batches refer to them and hold them until they are flushed.
    std::shared_ptr<NetworkWriter> groupRuns_;
    // Earlier frames' runs, kept for reuse once no batch holds them any more.
    std::vector<std::shared_ptr<NetworkWriter>> spareRuns_;
    static constexpr std::size_t kSpareRuns = 4;
    void TakeFreeRuns();
    std::vector<uint32_t> groupEnds_;
    std::vector<uint32_t> groupOwned_;
    // The observers of the frame's groups, each once in the order first met (sendConns_), found
    // through an open-addressed table by connection; observer d's row of groupWords_ words holds
    // a bit per group it observes (observedGroups_) and per group in which it owns an object (ownedGroups_).
    struct SendSlot {
        const NetworkConnectionToClient* conn = nullptr;
        uint32_t dense = 0;
    };
    static std::size_t SendHome(const NetworkConnectionToClient* c, std::size_t mask) {
        return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(c) >> 4) * 0x9e3779b97f4a7c15ULL >> 20) & mask;
    }
    void NewSendSlot(SendSlot& s, const NetworkConnectionToClient* c);
    // The frame's slot of an observer, made on first use (the caller keeps room in the table).
    SendSlot& SendSlotOf(const NetworkConnectionToClient* c) {
        const std::size_t mask = sendTable_.size() - 1;
        std::size_t h = SendHome(c, mask);
        while (sendTable_[h].conn && sendTable_[h].conn != c) h = (h + 1) & mask;
        if (!sendTable_[h].conn) NewSendSlot(sendTable_[h], c);
        return sendTable_[h];
    }
    void GrowSendTable();
    void MarkGroupObservers();
    std::vector<SendSlot> sendTable_;
    std::vector<NetworkConnectionToClient*> sendConns_;
    std::vector<uint64_t> observedGroups_, ownedGroups_;
    std::size_t groupWords_ = 0;
};
