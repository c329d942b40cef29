#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "net/network_connection.h"

class NetworkIdentity;
class NetworkConnectionToClient;
class NetworkServer;

// The connections that observe one object, as a flat list without duplicates. Membership is a
// stamp on the connection, so adding and testing cost no lookup; only the set cleared last
// answers Contains for a connection (the server fills one at a time).
class ObserverSet {
public:
    void Clear();
    // Adds the connection once; false when it was already in.
    bool Add(NetworkConnectionToClient* conn);
    bool Contains(const NetworkConnectionToClient* conn) const;
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    uint64_t stamp() const { return stamp_; }
    // For a loop that adds many connections: asks for the connection's mark ahead of Add.
    static void Prefetch(const NetworkConnectionToClient* conn) { __builtin_prefetch(&conn->inSetStamp_); }

private:
    std::vector<NetworkConnectionToClient*> items_;
    uint64_t stamp_ = 0;
};

// Decides which connections observe an object. Without one, every ready
// connection observes every object.
class InterestManager {
public:
    InterestManager() = default;
    InterestManager(const InterestManager&) = delete;
    InterestManager& operator=(const InterestManager&) = delete;
    // Leaves the server it serves, so that neither outlives the other's pointer.
    virtual ~InterestManager();
    // Whether a connection that has just become ready observes an already spawned object.
    virtual bool OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) = 0;
    // Fills the (empty) set with every connection that observes the object; used
    // on spawn and on every rebuild. The owner is added by the layer in any case.
    virtual void OnRebuildObservers(NetworkIdentity& identity, ObserverSet& newObservers) = 0;
    // Runs once per server network update (periodic rebuilds).
    virtual void Update() {}
    // A connection became ready and was sent what it observes by the quick check.
    virtual void OnReady(NetworkConnectionToClient&) {}
    // The objects that the quick check at readiness may find, besides those the connection owns
    // (in any order, repeats allowed); false when the manager cannot tell, and every spawned
    // object is asked.
    virtual bool CandidatesForReady(NetworkConnectionToClient&, std::vector<NetworkIdentity*>&) { return false; }
    // An object of the server it serves is being unspawned (its pairs are already dropped; its
    // net id and state slot still hold).
    virtual void OnUnspawn(NetworkIdentity&) {}
    // The server took the manager on: unspawns while it served no server went unannounced.
    virtual void OnAttached() {}
    // The server it serves, which tells it of every unspawn; nullptr while it serves none.
    NetworkServer* attachedServer() const { return attached_; }

protected:
    // One pair at a time, for managers that follow changes instead of rebuilding whole sets: the
    // object is spawned for the connection, or the connection's observed object at `index` is
    // concealed from it.
    static void AddObserverPair(NetworkServer& server, NetworkIdentity& identity, NetworkConnectionToClient& conn);
    // Many objects spawned for one connection in a row, in the given order.
    static void AddObserverPairs(NetworkServer& server, std::span<NetworkIdentity* const> objects,
                                 NetworkConnectionToClient& conn);
    static void DropObserved(NetworkServer& server, NetworkConnectionToClient& conn, std::size_t index);
    // Many of them in a row: the places in the connection's list, in descending order.
    static void DropObserved(NetworkServer& server, NetworkConnectionToClient& conn, std::span<const uint32_t> places);

private:
    friend class NetworkServer;
    NetworkServer* attached_ = nullptr;
};
