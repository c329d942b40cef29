#pragma once
// Base of every networked component: synchronized fields and lists with their dirty
// masks, a sync interval and mode, and the senders of remote calls.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/network_identity.h"
#include "net/remote_calls.h"
#include "net/sync_list.h"
#include "net/sync_var.h"
#include "platform/engine/scene_object.h"

class NetworkIdentity;
class NetworkConnection;
class NetworkConnectionToClient;

enum class SyncMode { Observers, Owner };

class NetworkBehaviour : public Component {
public:
    NetworkBehaviour() = default;
    NetworkBehaviour(const NetworkBehaviour& other);

    SyncMode syncMode = SyncMode::Observers;
    // Seconds between two delta serializations.
    float syncInterval() const { return syncInterval_; }
    void SetSyncInterval(float seconds) {
        syncInterval_ = seconds;
        // A shorter interval can make a waiting change due sooner than its object's entry says.
        if (HasDirtyBits()) NoteDirty();
    }

    NetworkIdentity* netIdentity() const;
    uint32_t netId() const;
    bool isServer() const;
    bool isClient() const;
    bool isOwned() const;
    bool isLocalPlayer() const;
    // The owner's connection on the server (nullptr for objects no client owns).
    NetworkConnectionToClient* connectionToClient() const;
    uint8_t ComponentIndex() const { return componentIndex_; }

    uint64_t syncVarDirtyBits() const { return syncVarDirtyBits_; }
    uint64_t syncObjectDirtyBits() const { return syncObjectDirtyBits_; }
    void SetSyncVarDirtyBit(uint64_t bit) { MarkChanged(syncVarDirtyBits_, bit); }
    // Dirty and its sync interval passed since it was last serialized.
    bool IsDirty(double now) const {
        return (syncVarDirtyBits_ | syncObjectDirtyBits_) != 0 && now - lastSyncTime_ >= syncInterval_;
    }
    // Any change not yet sent, due or not.
    bool HasDirtyBits() const { return (syncVarDirtyBits_ | syncObjectDirtyBits_) != 0; }
    void ClearAllDirtyBits(double now);
    // Forgets the lists' queued changes while the dirty bits stay: the full state written next
    // then tells the receiver that no changes follow it.
    void DropListChanges();

    // Content of one component: lists, then fields. Components with their own
    // layout override these; the default writes the registered fields and lists.
    virtual void OnSerialize(NetworkWriter& w, bool initialState);
    virtual void OnDeserialize(NetworkReader& r, bool initialState);

    // Life cycle on the networked sides.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnStartLocalPlayer() {}
    virtual void OnStartAuthority() {}
    virtual void OnStopAuthority() {}

    // Client stub of a command: writes the arguments and sends a ServerCommandMessage.
    template <class... A> void SendCommand(uint16_t callId, std::string_view name, const A&... args) {
        auto w = NetworkWriterPool::Get();
        (WireType<A>::Write(*w, args), ...);
        SendCommandPayload(callId, name, w->ToSpan());
    }
    // Call to one client: the connection chooses the receiver and is not written;
    // nullptr sends to the owner.
    template <class... A>
    void SendTargetRpc(NetworkConnection* target, uint16_t callId, std::string_view name, const A&... args) {
        auto w = NetworkWriterPool::Get();
        (WireType<A>::Write(*w, args), ...);
        SendTargetRpcPayload(target, callId, name, w->ToSpan());
    }
    // Call to every ready observer, the owner included.
    template <class... A> void SendRpc(uint16_t callId, std::string_view name, const A&... args) {
        auto w = NetworkWriterPool::Get();
        (WireType<A>::Write(*w, args), ...);
        SendRpcPayload(callId, name, w->ToSpan());
    }

    void SendCommandPayload(uint16_t callId, std::string_view name, std::span<const uint8_t> payload);
    void SendTargetRpcPayload(NetworkConnection* target, uint16_t callId, std::string_view name,
                              std::span<const uint8_t> payload);
    void SendRpcPayload(uint16_t callId, std::string_view name, std::span<const uint8_t> payload);

    // Its identity lists it by its index, which the wire's component masks name on both sides.
    bool GoesOnlyWithItsObject() const override { return identity_ != nullptr; }

protected:
    // One call per class level, base first, fields in wire order.
    void SyncFields(std::initializer_list<SyncVarBase*> fields);
    // Lists in registration order (their bit in the list dirty mask).
    void SyncLists(std::initializer_list<SyncListBase*> lists);

private:
    friend class NetworkIdentity;
    friend class NetworkServer;
    friend class SyncMember;
    friend class SyncVarBase;
    friend class SyncListBase;

    // A field's or a list's bit in its dirty mask, and what the full state and the server learn of it.
    void MarkChanged(uint64_t& mask, uint64_t bit) {
        const bool wasClean = !HasDirtyBits();
        mask |= bit;
        fullStale_ = kAllStreams;
        if (wasClean) NoteDirty();
    }
    // The server walks only the objects with changes: a spawned object joins its list when a
    // component's first change comes, and its entry there holds when the next may fall due. A
    // component already dirty is in that time, as long as its interval does not shrink.
    void NoteDirty() {
        if (identity_) identity_->NoteDirty(DueFrom());
    }
    // A time before which this component's changes are surely not due: its last send and interval,
    // less a margin for the rounding of IsDirty's test (nothing if that is not a number).
    double DueFrom() const {
        const double from = lastSyncTime_ + syncInterval_ -
                            1e-9 * (1 + std::abs(lastSyncTime_) + std::abs(static_cast<double>(syncInterval_)));
        return from == from ? from : -HUGE_VAL;
    }

    struct Level {
        std::vector<SyncVarBase*> fields;
    };
    std::vector<Level> levels_;
    std::vector<SyncListBase*> lists_;
    int fieldCount_ = 0;
    uint64_t syncVarDirtyBits_ = 0;
    uint64_t syncObjectDirtyBits_ = 0;
    double lastSyncTime_ = 0;
    float syncInterval_ = 0.1f;
    // The server keeps each object's full state of each stream (observers', owner's) from frame
    // to frame; a stream's bit here says that this component's piece of it must be written again.
    // Every change to what the full state holds (a field, a list, a list's queued changes) sets them all.
    static constexpr uint8_t kAllStreams = 3;
    uint8_t fullStale_ = kAllStreams;
    bool refersToObjects_ = false;  // a field holds another object, whose net id can change under it
    uint32_t keptEnd_[2] = {0, 0};  // where its piece ends in each stream's kept full state
    // Where this class's own writer put the last full state (kNoFull: it did not); a content that
    // is exactly that came from the fields and lists alone.
    static constexpr uint32_t kNoFull = UINT32_MAX;
    uint32_t ownFullFrom_ = kNoFull, ownFullTo_ = kNoFull;
    NetworkIdentity* identity_ = nullptr;
    uint8_t componentIndex_ = 0;
};

// A networked object reference travels as its uint32 net id; 0 for none.
template <> struct WireType<NetworkIdentity*> {
    static constexpr const char* Name = "NetworkIdentity";
    static void Write(NetworkWriter& w, NetworkIdentity* const& v);
    static NetworkIdentity* Read(NetworkReader& r);
};

// The same for a reference kept across frames (it yields none once the object is gone).
template <> struct WireType<Handle<NetworkIdentity>> {
    static constexpr const char* Name = "NetworkIdentity";
    static void Write(NetworkWriter& w, const Handle<NetworkIdentity>& v) { WireType<NetworkIdentity*>::Write(w, v.Get()); }
    static Handle<NetworkIdentity> Read(NetworkReader& r) { return Handle<NetworkIdentity>(WireType<NetworkIdentity*>::Read(r)); }
};

// A networked component reference: the object's net id and, when not 0, the component's index.
void WriteNetworkBehaviourRef(NetworkWriter& w, const NetworkBehaviour* b);
NetworkBehaviour* ReadNetworkBehaviourRef(NetworkReader& r);

template <class T> struct WireType<T*, std::enable_if_t<std::is_base_of_v<NetworkBehaviour, T>>> {
    static constexpr const char* Name = "NetworkBehaviour";
    static void Write(NetworkWriter& w, T* const& v) { WriteNetworkBehaviourRef(w, v); }
    static T* Read(NetworkReader& r) { return dynamic_cast<T*>(ReadNetworkBehaviourRef(r)); }
};
