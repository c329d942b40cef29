#include "net/network_identity.h"

#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "platform/engine/log.h"

std::size_t ObserverList::count(int connectionId) const {
    for (const auto& [id, c] : items_)
        if (id == connectionId) return 1;
    return 0;
}

const std::vector<NetworkBehaviour*>& NetworkIdentity::NetworkBehaviours() {
    if (!behavioursCollected_) {
        behaviours_ = sceneObject().GetComponents<NetworkBehaviour>();
        if (behaviours_.size() > 64) throw std::logic_error("a networked object holds at most 64 networked components");
        for (size_t i = 0; i < behaviours_.size(); ++i) {
            behaviours_[i]->identity_ = this;
            behaviours_[i]->componentIndex_ = static_cast<uint8_t>(i);
        }
        behavioursCollected_ = true;
    }
    return behaviours_;
}

void NetworkIdentity::SerializeAll(bool initialState, NetworkWriter& ownerWriter, NetworkWriter& observersWriter,
                                   double now, ComponentSpans* spans) {
    const auto& list = NetworkBehaviours();
    uint64_t ownerMask = 0, observersMask = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        NetworkBehaviour* b = list[i];
        bool dirty = b->IsDirty(now);
        uint64_t bit = uint64_t{1} << i;
        if (initialState || dirty) ownerMask |= bit;
        if (b->syncMode == SyncMode::Observers && (initialState || dirty)) observersMask |= bit;
    }
    if (ownerMask != 0) ownerWriter.WriteCompact(ownerMask);
    if (observersMask != 0) observersWriter.WriteCompact(observersMask);
    uint64_t either = ownerMask | observersMask;
    for (size_t i = 0; i < list.size(); ++i) {
        uint64_t bit = uint64_t{1} << i;
        if (!(either & bit)) continue;
        // The content is written once into the owner's stream (or the observers'
        // when only they get it) and copied into the other.
        NetworkWriter& first = (ownerMask & bit) ? ownerWriter : observersWriter;
        const size_t start = first.Position();
        WriteContent(i, initialState, first);
        const size_t end = first.Position();
        if (spans && (ownerMask & bit)) {
            spans->mask |= bit;
            spans->start[i] = static_cast<uint32_t>(start);
            spans->end[i] = static_cast<uint32_t>(end);
        }
        if ((ownerMask & bit) && (observersMask & bit))
            observersWriter.WriteBytes(first.Data() + start, end - start);
    }
}

void NetworkIdentity::SerializeFull(bool forOwner, NetworkWriter& w) {
    const auto& list = NetworkBehaviours();
    uint64_t mask = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (forOwner || list[i]->syncMode == SyncMode::Observers) mask |= uint64_t{1} << i;
    if (mask == 0) return;
    w.WriteCompact(mask);
    for (size_t i = 0; i < list.size(); ++i)
        if (mask & (uint64_t{1} << i)) WriteContent(i, true, w);
}

void NetworkIdentity::WriteContent(size_t i, bool initialState, NetworkWriter& w) {
    const size_t start = w.Position();
    w.WriteByte(0);
    try {
        behaviours_[i]->OnSerialize(w, initialState);
    } catch (const std::exception& e) {
        Log::Error("serializing component " + std::to_string(i) + " of " + name() + " (scene id " +
                   std::to_string(sceneId) + ") failed: " + e.what());
    }
    w.Data()[start] = static_cast<uint8_t>((w.Position() - start - 1) & 0xFF);
}

void NetworkIdentity::SerializeComponent(size_t index, bool initialState, NetworkWriter& w) {
    w.WriteCompact(uint64_t{1} << index);
    SerializeComponentContent(index, initialState, w);
}

void NetworkIdentity::SerializeComponentContent(size_t index, bool initialState, NetworkWriter& w) {
    const auto& list = NetworkBehaviours();
    size_t start = w.Position();
    w.WriteByte(0);
    try {
        list[index]->OnSerialize(w, initialState);
    } catch (const std::exception& e) {
        Log::Error("serializing component " + std::to_string(index) + " of " + name() + " failed: " + e.what());
    }
    w.Data()[start] = static_cast<uint8_t>((w.Position() - start - 1) & 0xFF);
}

void NetworkIdentity::DeserializeAll(NetworkReader& r, bool initialState) {
    const auto& list = NetworkBehaviours();
    uint64_t mask = r.ReadCompact();
    if (list.size() < 64 && (mask >> list.size()) != 0)
        throw WireReadError("state of object " + std::to_string(netId_) + " names a component it does not have");
    for (size_t i = 0; i < list.size(); ++i) {
        if (!(mask & (uint64_t{1} << i))) continue;
        uint8_t check = r.ReadByte();
        size_t start = r.Position();
        list[i]->OnDeserialize(r, initialState);
        size_t consumed = r.Position() - start;
        if ((consumed & 0xFF) != check) {
            Log::Warning("component " + std::to_string(i) + " of object " + std::to_string(netId_) + " read " +
                         std::to_string(consumed) + " bytes, which does not match its check byte " +
                         std::to_string(check));
            r.SetPosition(start + ((consumed & ~size_t{0xFF}) | check));
        }
    }
}

bool NetworkIdentity::AnyComponentDirty(double now) {
    for (NetworkBehaviour* b : NetworkBehaviours())
        if (b->IsDirty(now)) return true;
    return false;
}

bool NetworkIdentity::AnyComponentChanged() {
    for (NetworkBehaviour* b : NetworkBehaviours())
        if (b->HasDirtyBits()) return true;
    return false;
}

void NetworkIdentity::ListDirty() { server_->ListDirty(*this); }

void NetworkIdentity::ClearDirtyComponents(double now) {
    for (NetworkBehaviour* b : NetworkBehaviours())
        if (b->IsDirty(now)) b->ClearAllDirtyBits(now);
}

void NetworkIdentity::OnDestroy() {
    if (server_) server_->Forget(*this);
    if (client_) client_->Forget(*this);
}
