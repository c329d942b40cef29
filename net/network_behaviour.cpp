/*
 * Turns a component's changes into bytes and back, and passes its remote calls on to the client or
 * the server. A changed field or list sets a bit in one of two masks; OnSerialize writes either
 * everything or what the masks name, and ClearAllDirtyBits ends the round, as writing resets no
 * mask. OnDeserialize walks the same lists and levels, so both sides must register the same
 * members in the same order. References travel as net ids and are looked up again on arrival.
 */
#include "net/network_behaviour.h"

#include "net/network_client.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"

// owner_ is set by SyncFields, so a change made before registration marks nothing.
void SyncVarBase::MarkDirty() {
    if (owner_) owner_->SetSyncVarDirtyBit(Bit());
}

// Makes the kept full states stale without setting a dirty bit, so this alone causes no delta.
void SyncMember::NoteFullChanged() {
    if (owner_) owner_->fullStale_ = NetworkBehaviour::kAllStreams;
}

// True only on the server and once the object has a net id; 0 means it is not spawned.
bool SyncListBase::Recording() const {
    return owner_ && owner_->identity_ && owner_->identity_->isServer() && owner_->identity_->netId() != 0;
}

void SyncListBase::MarkDirty() {
    if (owner_) owner_->MarkChanged(owner_->syncObjectDirtyBits_, Bit());
}

// Registered members, dirty bits and identity are left at their defaults: levels_ and lists_ hold
// pointers into the other component, and copying them would make this one serialize the other's
// fields. The copy has to register its own.
NetworkBehaviour::NetworkBehaviour(const NetworkBehaviour& other)
    : Component(other), syncMode(other.syncMode), syncInterval_(other.syncInterval_) {}

void NetworkBehaviour::SyncFields(std::initializer_list<SyncVarBase*> fields) {
    Level level;
    for (SyncVarBase* f : fields) {
        // The dirty mask has 64 bits, one for each field. The count runs on across levels: after a
        // base with two fields, the derived class's first field gets index 2.
        if (fieldCount_ >= 64) throw std::logic_error("a networked component holds at most 64 synchronized fields");
        f->owner_ = this;
        f->index_ = fieldCount_++;
        refersToObjects_ = refersToObjects_ || f->RefersToObjects();
        level.fields.push_back(f);
    }
    levels_.push_back(std::move(level));
}

void NetworkBehaviour::SyncLists(std::initializer_list<SyncListBase*> lists) {
    for (SyncListBase* l : lists) {
        if (lists_.size() >= 64) throw std::logic_error("a networked component holds at most 64 synchronized lists");
        l->owner_ = this;
        l->index_ = static_cast<int>(lists_.size());
        refersToObjects_ = refersToObjects_ || l->RefersToObjects();
        lists_.push_back(l);
    }
}

// Without an identity these getters answer as for an object that is neither spawned nor owned:
// nullptr, 0 or false.
NetworkIdentity* NetworkBehaviour::netIdentity() const { return identity_; }
uint32_t NetworkBehaviour::netId() const { return identity_ ? identity_->netId() : 0; }
bool NetworkBehaviour::isServer() const { return identity_ && identity_->isServer(); }
bool NetworkBehaviour::isClient() const { return identity_ && identity_->isClient(); }
bool NetworkBehaviour::isOwned() const { return identity_ && identity_->isOwned(); }
bool NetworkBehaviour::isLocalPlayer() const { return identity_ && identity_->isLocalPlayer(); }
NetworkConnectionToClient* NetworkBehaviour::connectionToClient() const {
    return identity_ ? identity_->connectionToClient() : nullptr;
}

void NetworkBehaviour::ClearAllDirtyBits(double now) {
    // A list's full state counts its queued changes.
    if (syncObjectDirtyBits_ != 0) fullStale_ = kAllStreams;
    // The masks are reset only after the test above, which needs the list bits. Field bits do not
    // matter there: sending a field leaves its value, and so the full state, as it was.
    syncVarDirtyBits_ = 0;
    syncObjectDirtyBits_ = 0;
    // Restarts the interval: with 0.1 seconds and now at 5.0, a new change is not due until about
    // 5.1.
    lastSyncTime_ = now;
    for (SyncListBase* l : lists_) l->ClearChanges();
}

void NetworkBehaviour::DropListChanges() {
    fullStale_ = kAllStreams;
    for (SyncListBase* l : lists_) l->ClearChanges();
}

void NetworkBehaviour::OnSerialize(NetworkWriter& w, bool initialState) {
    if (initialState) {
        // A full state reads every field and list, spread over the component and its arrays of
        // them: all are asked for first, so that their misses overlap instead of queueing one
        // behind the other's write.
        for (const Level& level : levels_) __builtin_prefetch(level.fields.data());
        for (const SyncListBase* l : lists_) __builtin_prefetch(l);
        for (const Level& level : levels_)
            for (const SyncVarBase* f : level.fields) __builtin_prefetch(f);
        // The range between the two positions is what this writer produced. An override that adds
        // bytes of its own yields content larger than the range, which shows that fields and lists
        // are not all of it.
        ownFullFrom_ = static_cast<uint32_t>(w.Position());
        for (SyncListBase* l : lists_) l->WriteFull(w);
        for (const Level& level : levels_)
            for (SyncVarBase* f : level.fields) f->Write(w);
        ownFullTo_ = static_cast<uint32_t>(w.Position());
        return;
    }
    // A delta starts with the list mask, even when it is 0. Then each level that has fields
    // repeats the component's whole field mask before its own dirty fields: with fields 0 and 1 in
    // the base and 2 in the derived class, a change to field 2 alone writes list mask, mask, mask,
    // field 2.
    w.WriteULong(syncObjectDirtyBits_);
    for (SyncListBase* l : lists_)
        if (syncObjectDirtyBits_ & l->Bit()) l->WriteDelta(w);
    for (const Level& level : levels_) {
        if (level.fields.empty()) continue;
        w.WriteULong(syncVarDirtyBits_);
        for (SyncVarBase* f : level.fields)
            if (syncVarDirtyBits_ & f->Bit()) f->Write(w);
    }
}

void NetworkBehaviour::OnDeserialize(NetworkReader& r, bool initialState) {
    // Reading changes values without setting dirty bits, so the kept full states are made stale
    // here in either mode.
    fullStale_ = kAllStreams;
    if (initialState) {
        for (SyncListBase* l : lists_) l->ReadFull(r);
        for (const Level& level : levels_)
            for (SyncVarBase* f : level.fields) f->Read(r);
        return;
    }
    uint64_t listMask = r.ReadULong();
    for (SyncListBase* l : lists_)
        if (listMask & l->Bit()) l->ReadDelta(r);
    for (const Level& level : levels_) {
        // Must skip the same levels as the writer, which sends no mask for an empty one; otherwise
        // the next eight bytes would be taken for a mask.
        if (level.fields.empty()) continue;
        uint64_t mask = r.ReadULong();
        for (SyncVarBase* f : level.fields)
            if (mask & f->Bit()) f->Read(r);
    }
}

// Each failed check logs a warning and drops the call; nothing is queued for later.
void NetworkBehaviour::SendCommandPayload(uint16_t callId, std::string_view name, std::span<const uint8_t> payload) {
    NetworkClient* client = identity_ ? identity_->client() : nullptr;
    std::string what = "command " + std::string(name);
    if (!client || !client->isConnected()) {
        Log::Warning(what + " not sent: no active client");
        return;
    }
    if (!client->ready()) {
        Log::Warning(what + " not sent: the client is not ready");
        return;
    }
    const RemoteCallEntry* entry = RemoteCalls::Find(callId);
    // identity_ needs no null test here, since a client could only come from it. An owner is
    // demanded only if the call is registered with requiresOwner.
    if (entry && entry->requiresOwner && !identity_->isOwned()) {
        Log::Warning(what + " not sent: the object " + std::to_string(netId()) + " is not owned by this client");
        return;
    }
    ServerCommandMessage m;
    m.netId = netId();
    m.componentIndex = componentIndex_;
    m.callId = callId;
    m.payload = payload;
    client->Send(m);
}

void NetworkBehaviour::SendTargetRpcPayload(NetworkConnection* target, uint16_t callId, std::string_view name,
                                            std::span<const uint8_t> payload) {
    NetworkServer* server = identity_ ? identity_->server() : nullptr;
    if (!server || !server->active()) {
        Log::Warning("TargetRPC " + std::string(name) + " called when the server was not active");
        return;
    }
    // A null target is passed on as it is, and the server turns it into the owner's connection.
    server->SendTargetRpc(*this, target, callId, name, payload);
}

void NetworkBehaviour::SendRpcPayload(uint16_t callId, std::string_view name, std::span<const uint8_t> payload) {
    NetworkServer* server = identity_ ? identity_->server() : nullptr;
    if (!server || !server->active()) {
        Log::Warning("RPC " + std::string(name) + " called when the server was not active");
        return;
    }
    server->SendRpc(*this, callId, name, payload);
}

void WireType<NetworkIdentity*>::Write(NetworkWriter& w, NetworkIdentity* const& v) {
    // The object is still written, as id 0, so the field keeps its four bytes and the receiver
    // reads none.
    if (v && v->netId() == 0) Log::Warning("a reference to the object " + v->name() + " that is not spawned travels as 0");
    w.WriteUInt(v ? v->netId() : 0);
}

NetworkIdentity* WireType<NetworkIdentity*>::Read(NetworkReader& r) {
    uint32_t id = r.ReadUInt();
    if (id == 0 || !r.Lookup()) return nullptr;
    return r.Lookup()->FindSpawned(id);
}

void WriteNetworkBehaviourRef(NetworkWriter& w, const NetworkBehaviour* b) {
    NetworkIdentity* identity = b ? b->netIdentity() : nullptr;
    uint32_t id = identity ? identity->netId() : 0;
    if (b && id == 0) Log::Warning("a reference to a component of " + b->name() + " that is not spawned travels as 0");
    w.WriteUInt(id);
    // The index is left out for id 0, so a reference takes 4 bytes for none and 5 otherwise; the
    // reader has to branch in the same way.
    if (id != 0) w.WriteByte(b->ComponentIndex());
}

NetworkBehaviour* ReadNetworkBehaviourRef(NetworkReader& r) {
    uint32_t id = r.ReadUInt();
    if (id == 0) return nullptr;
    // Read before the lookup, so that the byte is consumed even when the object is unknown here
    // and the next value starts in the right place.
    uint8_t index = r.ReadByte();
    NetworkIdentity* identity = r.Lookup() ? r.Lookup()->FindSpawned(id) : nullptr;
    if (!identity) return nullptr;
    const auto& list = identity->NetworkBehaviours();
    // An index past the list yields nullptr: with two components, 0 and 1 are found and 2 is not.
    return index < list.size() ? list[index] : nullptr;
}
