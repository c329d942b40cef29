#pragma once
// The networked object: its net id, scene and asset ids, owner, observers,
// observer zone and nation, and its networked components in order.
#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/network_writer.h"
#include "platform/engine/scene_object.h"

class NetworkBehaviour;
class NetworkConnectionToClient;
class NetworkServer;
class NetworkClient;
class NetworkWriter;
class NetworkReader;

// One observer of an object: read as a (connection id, connection) pair (`auto& [id, c]`), and
// holding its place in the connection's own list beside them, so that the pair is dropped with
// one line of the object's list touched rather than two.
struct ObserverEntry {
    int first;                           // the connection id
    uint32_t back;                       // its place in the connection's list of observed objects
    NetworkConnectionToClient* second;   // the connection
    template <std::size_t I> auto& get() {
        if constexpr (I == 0) return first; else return second;
    }
    template <std::size_t I> const auto& get() const {
        if constexpr (I == 0) return first; else return second;
    }
};
template <> struct std::tuple_size<ObserverEntry> : std::integral_constant<std::size_t, 2> {};
template <> struct std::tuple_element<0, ObserverEntry> { using type = int; };
template <> struct std::tuple_element<1, ObserverEntry> { using type = NetworkConnectionToClient*; };

// The connections observing one object, in no particular order, each with its place in the
// connection's own list so that either side drops the pair at once.
class ObserverList {
public:
    using value_type = ObserverEntry;
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::size_t count(int connectionId) const;

private:
    friend class NetworkServer;
    friend class NetworkIdentity;
    std::vector<value_type> items_;
};

// One stream's full state (as NetworkIdentity::SerializeFull writes it) kept from frame to frame:
// the mask, then each component's check byte and content (where each piece ends, and whether it
// must be written again, its component holds).
struct KeptFullState {
    NetworkWriter bytes;
    uint64_t mask = 0;
    bool valid = false;
};

class NetworkIdentity : public Component {
public:
    NetworkIdentity() = default;
    NetworkIdentity(const NetworkIdentity& other)
        : Component(other), sceneId(other.sceneId), assetId(other.assetId), observerZone(other.observerZone),
          nation(other.nation) {}

    uint64_t sceneId = 0;  // placed in a scene; 0 for objects made from a template
    uint32_t assetId = 0;  // the template clients create it from
    int32_t observerZone = 0;
    uint8_t nation = 0;    // copied into every spawn message

    uint32_t netId() const { return netId_; }
    // The server's dense slot of a spawned object (reused once it is unspawned).
    uint32_t stateSlot() const { return stateSlot_; }
    bool isServer() const { return server_ != nullptr; }
    bool isClient() const { return client_ != nullptr; }
    bool isOwned() const { return isOwned_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }
    NetworkServer* server() const { return server_; }
    NetworkClient* client() const { return client_; }
    NetworkConnectionToClient* connectionToClient() const { return owner_; }
    // Connections that observe the object.
    const ObserverList& observers() const { return observers_; }
    // For a component that asks every frame whether anyone observes its object: the identity
    // keeps the answer in a byte of the asker's own, so that asking touches no line of the
    // identity. kUnobserved while spawned on a server with no observer, kWatched otherwise. One
    // byte at a time: the one it replaces, and the last one when the identity goes, are set back
    // to kUnwatched.
    enum : uint8_t { kUnwatched, kWatched, kUnobserved };
    void WatchObservers(uint8_t* flag) {
        if (observersWatch_ && observersWatch_ != flag) *observersWatch_ = kUnwatched;
        observersWatch_ = flag;
        NoteObservers();
    }
    void UnwatchObservers(const uint8_t* flag) {
        if (observersWatch_ == flag) observersWatch_ = nullptr;
    }

    // The networked components in the order the object holds them (their index).
    const std::vector<NetworkBehaviour*>& NetworkBehaviours();

    // Where each component's check byte and content sit in the owner's stream (mask: the ones written).
    struct ComponentSpans {
        uint64_t mask = 0;
        uint32_t start[64], end[64];
    };
    // The server's pass over an object with changes, in one walk of its components: the changes
    // now due written into the owner's and the observers' streams (when there are streams to
    // write): a compact component mask each (only when not zero), then per component a check
    // byte and its content, owner-only components in the owner's stream alone. Returns the
    // components that were due (for ClearComponents once they are sent); waitingFrom is a time
    // before which none of the other changes falls due (+infinity: no other waits).
    uint64_t SerializeDue(double now, NetworkWriter* ownerWriter, NetworkWriter* observersWriter,
                          ComponentSpans* spans, double& waitingFrom);
    // Clears the dirty masks of the components of the mask.
    void ClearComponents(uint64_t mask, double now);
    // The full state as one of those streams alone (the same bytes): a spawn for an observer
    // writes no owner-only component.
    void SerializeFull(bool forOwner, NetworkWriter& writer);
    // Brings a kept full state up to date: the same bytes as SerializeFull now, written again
    // only for the components whose full state may have changed since (fresh and spare are scratch).
    void KeepFull(bool forOwner, KeptFullState& kept, NetworkWriter& fresh, NetworkWriter& spare);
    // One component's state alone: the mask of its bit, then its bytes (a state too large for
    // one message travels as one message per component).
    void SerializeComponent(size_t index, bool initialState, NetworkWriter& writer);
    // The check byte and content of one component, without a mask.
    void SerializeComponentContent(size_t index, bool initialState, NetworkWriter& writer);
    // Reads one stream; fails (WireReadError) on a mask naming a missing component.
    void DeserializeAll(NetworkReader& r, bool initialState);
    // Whether a component holds changes not yet sent, due or not.
    bool AnyComponentChanged();
    // A component changed (from clean, or its interval did): a spawned object joins its server's
    // list of objects with changes, and its entry there learns that a change may be due from dueFrom.
    void NoteDirty(double dueFrom = -HUGE_VAL) {
        if (server_) ListDirty(dueFrom);
    }

    void OnDestroy() override;
    // Its components, once listed, point back at it.
    bool GoesOnlyWithItsObject() const override { return !behaviours_.empty(); }

private:
    friend class NetworkServer;
    friend class NetworkClient;

    // One component's check byte and content, as the full streams write it; for a kept full
    // state's stream (0 observers', 1 owner's), the component learns whether its piece may stay.
    void WriteContent(size_t index, bool initialState, NetworkWriter& writer, int keptStream = -1);
    uint64_t FullMask(bool forOwner);
    void WriteStreams(bool initialState, uint64_t ownerMask, uint64_t observersMask, NetworkWriter& ownerWriter,
                      NetworkWriter& observersWriter, ComponentSpans* spans);

    uint32_t netId_ = 0;
    uint32_t stateSlot_ = 0;  // the server's dense slot of the object's frame state
    static constexpr uint32_t kNotListed = UINT32_MAX;
    uint32_t dirtyAt_ = kNotListed;  // its place in the server's list of objects with changes
    void ListDirty(double dueFrom);
    NetworkServer* server_ = nullptr;
    // Called where the server comes or goes, and where the observer list turns empty or not.
    void NoteObservers() {
        if (observersWatch_) *observersWatch_ = server_ && observers_.empty() ? kUnobserved : kWatched;
    }
    uint8_t* observersWatch_ = nullptr;
    NetworkClient* client_ = nullptr;
    NetworkConnectionToClient* owner_ = nullptr;
    bool isOwned_ = false;
    bool isLocalPlayer_ = false;
    bool hasSpawned_ = false;
    ObserverList observers_;
    // Two sums of a key per observer: objects that agree on both (and on the count) have the
    // same observers, and their state messages of a frame go to them as one run.
    uint64_t observersSum_[2] = {0, 0};
    std::vector<NetworkBehaviour*> behaviours_;
    bool behavioursCollected_ = false;
};
