#pragma once
#include <unordered_set>

class NetworkIdentity;
class NetworkConnectionToClient;

// Decides which connections observe an object. Without one, every ready
// connection observes every object.
class InterestManager {
public:
    virtual ~InterestManager() = default;
    // Whether a connection that has just become ready observes an already spawned object.
    virtual bool OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) = 0;
    // Fills the (empty) set with every connection that observes the object; used
    // on spawn and on every rebuild. The owner is added by the layer in any case.
    virtual void OnRebuildObservers(NetworkIdentity& identity,
                                    std::unordered_set<NetworkConnectionToClient*>& newObservers) = 0;
    // Runs once per server network update (periodic rebuilds).
    virtual void Update() {}
};
