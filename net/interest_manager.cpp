#include "net/interest_manager.h"

#include "net/network_connection.h"
#include "net/network_server.h"

namespace {
// One stamp a cleared set, shared by every set, so a stale mark never matches a later set.
uint64_t nextStamp = 0;
}  // namespace

void ObserverSet::Clear() {
    items_.clear();
    ++nextStamp;  // 64 bits: never wraps; 0 stays the mark of a connection never added
    stamp_ = nextStamp;
}

bool ObserverSet::Add(NetworkConnectionToClient* conn) {
    if (stamp_ == 0) Clear();  // a set never cleared starts its own stamp
    if (!conn || conn->inSetStamp_ == stamp_) return false;
    conn->inSetStamp_ = stamp_;
    items_.push_back(conn);
    return true;
}

bool ObserverSet::Contains(const NetworkConnectionToClient* conn) const {
    return conn && stamp_ != 0 && conn->inSetStamp_ == stamp_;
}

InterestManager::~InterestManager() {
    if (attached_) attached_->SetInterestManager(nullptr);
}

void InterestManager::AddObserverPair(NetworkServer& server, NetworkIdentity& identity, NetworkConnectionToClient& conn) {
    server.AddObserver(identity, conn);
}

void InterestManager::AddObserverPairs(NetworkServer& server, std::span<NetworkIdentity* const> objects,
                                       NetworkConnectionToClient& conn) {
    server.AddObservers(objects, conn);
}

void InterestManager::DropObserved(NetworkServer& server, NetworkConnectionToClient& conn, std::size_t index) {
    const NetworkConnectionToClient::Observed seen = conn.observing[index];
    const uint32_t netId = seen.identity->netId();
    server.UnlinkObserver(*seen.identity, seen.back);
    if (conn.isReady) conn.Send(ObjectConcealMessage{netId});
}

void InterestManager::DropObserved(NetworkServer& server, NetworkConnectionToClient& conn,
                                   std::span<const uint32_t> places) {
    server.UnlinkObserved(conn, places, true);
}
