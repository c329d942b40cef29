/*
 * Turns an object's networked components into byte streams and reads such a stream back. A stream
 * is a compact mask with one bit per component index, then a check byte and content for each set
 * bit in ascending order, so both ends must hold the components in the same order. The owner's
 * stream may carry every component, the observers' stream leaves out the owner-only ones.
 * NetworkBehaviours() fills the list on first use; WriteStreams, WriteContent and ClearComponents
 * read it directly and rely on a caller having done that.
 */
#include "net/network_identity.h"

#include <algorithm>
#include <bit>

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
        // 64 is the width of the component masks and the length of the per-component arrays, so
        // each index from 0 to 63 has its own bit.
        if (behaviours_.size() > 64) throw std::logic_error("a networked object holds at most 64 networked components");
        for (size_t i = 0; i < behaviours_.size(); ++i) {
            behaviours_[i]->identity_ = this;
            behaviours_[i]->componentIndex_ = static_cast<uint8_t>(i);
        }
        behavioursCollected_ = true;
    }
    return behaviours_;
}

uint64_t NetworkIdentity::SerializeDue(double now, NetworkWriter* ownerWriter, NetworkWriter* observersWriter,
                                       ComponentSpans* spans, double& waitingFrom) {
    const auto& list = NetworkBehaviours();
    uint64_t due = 0, observersMask = 0;
    waitingFrom = HUGE_VAL;
    for (size_t i = 0; i < list.size(); ++i) {
        const NetworkBehaviour* b = list[i];
        if (!b->HasDirtyBits()) continue;
        if (!b->IsDirty(now)) {
            // The earliest time wins: components waiting until 5.0 and 7.5 give 5.0.
            waitingFrom = std::min(waitingFrom, b->DueFrom());
            continue;
        }
        due |= uint64_t{1} << i;
        if (b->syncMode == SyncMode::Observers) observersMask |= uint64_t{1} << i;
    }
    // Without writers the call still reports what is due and what waits. The two writers go
    // together: observersWriter is dereferenced whenever ownerWriter is given.
    if (due != 0 && ownerWriter) WriteStreams(false, due, observersMask, *ownerWriter, *observersWriter, spans);
    return due;
}

void NetworkIdentity::ClearComponents(uint64_t mask, double now) {
    // Each round drops the lowest set bit, so 0b1010 clears component 1, then 3. The mask must
    // come from this object's list.
    for (uint64_t bits = mask; bits != 0; bits &= bits - 1) behaviours_[std::countr_zero(bits)]->ClearAllDirtyBits(now);
}

// The masks (only those not zero), then per component its check byte and content.
void NetworkIdentity::WriteStreams(bool initialState, uint64_t ownerMask, uint64_t observersMask,
                                   NetworkWriter& ownerWriter, NetworkWriter& observersWriter, ComponentSpans* spans) {
    const auto& list = behaviours_;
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
            // Bits are only added here, so the caller zeroes the mask before each object. A span
            // runs from the check byte to just past the content.
            spans->mask |= bit;
            spans->start[i] = static_cast<uint32_t>(start);
            spans->end[i] = static_cast<uint32_t>(end);
        }
        // Here first is the owner's writer, so the bytes are copied between two different buffers,
        // which the caller must keep distinct.
        if ((ownerMask & bit) && (observersMask & bit))
            observersWriter.WriteBytes(first.Data() + start, end - start);
    }
}

// With an owner-only component between two shared ones, the owner gets 0b111 and observers 0b101.
uint64_t NetworkIdentity::FullMask(bool forOwner) {
    const auto& list = NetworkBehaviours();
    uint64_t mask = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (forOwner || list[i]->syncMode == SyncMode::Observers) mask |= uint64_t{1} << i;
    return mask;
}

void NetworkIdentity::SerializeFull(bool forOwner, NetworkWriter& w) {
    const uint64_t mask = FullMask(forOwner);
    // Nothing to send leaves the stream empty; a zero mask is not written.
    if (mask == 0) return;
    w.WriteCompact(mask);
    for (size_t i = 0; i < behaviours_.size(); ++i)
        if (mask & (uint64_t{1} << i)) WriteContent(i, true, w);
}

// A piece is written again when its component changed since, or writes more than its fields and
// lists (its own layout, or a field holding another object), or sleeps (a sleeping monster
// wakes when its full state is written).
void NetworkIdentity::KeepFull(bool forOwner, KeptFullState& kept, NetworkWriter& fresh, NetworkWriter& spare) {
    const uint64_t mask = FullMask(forOwner);
    const auto& list = behaviours_;
    const int stream = forOwner ? 1 : 0;
    const uint8_t staleBit = static_cast<uint8_t>(1u << stream);
    // Calls f(i, start, end) for each component of the mask, with where its piece of the kept
    // state starts and ends (f may move the end: the next piece starts at the old one).
    auto forEachPiece = [&](auto&& f) {
        // Pieces lie back to back after the mask, so only their ends are stored and each start
        // follows from the piece before.
        uint32_t start = static_cast<uint32_t>(NetworkWriter::CompactSize(mask));
        for (size_t i = 0; i < list.size(); ++i) {
            if (!(mask & (uint64_t{1} << i))) continue;
            const uint32_t end = list[i]->keptEnd_[stream];
            f(i, start, end);
            start = end;
        }
    };
    // With no usable layout, or one made for other components, the stored ends mean nothing:
    // everything is written anew and the ends are recorded.
    if (!kept.valid || kept.mask != mask) {
        kept.valid = true;
        kept.mask = mask;
        NetworkWriter& w = kept.bytes;
        w.Reset();
        if (mask == 0) return;
        w.WriteCompact(mask);
        forEachPiece([&](size_t i, uint32_t, uint32_t) {
            WriteContent(i, true, w, stream);
            list[i]->keptEnd_[stream] = static_cast<uint32_t>(w.Position());
        });
        return;
    }
    if (mask == 0) return;
    // The changed pieces are written apart first; where each has its old size they go over the
    // old bytes, otherwise the whole is laid out again around them.
    fresh.Reset();
    uint32_t freshEnd[64];
    uint64_t again = 0;
    bool sameSizes = true;
    forEachPiece([&](size_t i, uint32_t start, uint32_t end) {
        const NetworkBehaviour* b = list[i];
        if (!(b->fullStale_ & staleBit) && !b->sleeping()) return;
        const size_t from = fresh.Position();
        WriteContent(i, true, fresh, stream);
        freshEnd[i] = static_cast<uint32_t>(fresh.Position());
        // Compared piece by piece, not in total: 10 bytes growing to 12 beside 12 shrinking to 10
        // would still move the boundary between them.
        if (fresh.Position() - from != end - start) sameSizes = false;
        again |= uint64_t{1} << i;
    });
    if (again == 0) return;
    // Both pointers are taken after the last write to fresh, since a growing buffer may move.
    uint8_t* const old = kept.bytes.Data();
    const uint8_t* const written = fresh.Data();
    if (!sameSizes) {
        spare.Reset();
        spare.WriteCompact(mask);
    }
    uint32_t freshStart = 0;
    // Rewritten pieces are taken from fresh in the order they were written there. If the mask
    // takes 1 byte and the old ends are 11 and 31, a first piece grown from 10 to 12 bytes gives
    // new ends 13 and 33. Storing a new end does not disturb the walk, which has already read the
    // old one.
    forEachPiece([&](size_t i, uint32_t start, uint32_t end) {
        const bool rewritten = (again >> i) & 1;
        const uint8_t* piece = old + start;
        uint32_t size = end - start;
        if (rewritten) {
            piece = written + freshStart;
            size = freshEnd[i] - freshStart;
            freshStart = freshEnd[i];
        }
        if (sameSizes) {
            if (rewritten) CopyBytes(old + start, piece, size);
            return;
        }
        spare.WriteBytes(piece, size);
        list[i]->keptEnd_[stream] = static_cast<uint32_t>(spare.Position());
    });
    // Swapped only after the walk, because unchanged pieces are copied out of the old buffer. That
    // buffer then becomes the caller's scratch space.
    if (!sameSizes) std::swap(kept.bytes, spare);
}

void NetworkIdentity::WriteContent(size_t i, bool initialState, NetworkWriter& w, int keptStream) {
    NetworkBehaviour* b = behaviours_[i];
    const uint8_t staleBit = keptStream >= 0 ? static_cast<uint8_t>(1u << keptStream) : 0;
    if (staleBit) {
        // A change while it is written leaves the piece stale.
        b->fullStale_ &= static_cast<uint8_t>(~staleBit);
        // Cleared so that a range recorded by an earlier write cannot pass the test at the end.
        b->ownFullFrom_ = NetworkBehaviour::kNoFull;
    }
    const size_t start = w.Position();
    w.WriteByte(0);
    bool failed = false;
    try {
        b->OnSerialize(w, initialState);
    } catch (const std::exception& e) {
        failed = true;
        Log::Error("serializing component " + std::to_string(i) + " of " + name() + " (scene id " +
                   std::to_string(sceneId) + ") failed: " + e.what());
    }
    // Only the low byte of the content's length is kept: 300 bytes give 44. After a failure it
    // covers whatever was written before the exception, so the stream stays walkable.
    w.Data()[start] = static_cast<uint8_t>((w.Position() - start - 1) & 0xFF);
    // The piece may be kept only if the recorded range covers the whole content, from just after
    // the check byte to the current end.
    if (staleBit && (failed || b->refersToObjects_ || b->ownFullFrom_ != start + 1 || b->ownFullTo_ != w.Position()))
        b->fullStale_ |= staleBit;
}

void NetworkIdentity::SerializeComponent(size_t index, bool initialState, NetworkWriter& w) {
    w.WriteCompact(uint64_t{1} << index);
    SerializeComponentContent(index, initialState, w);
}

// Same layout as WriteContent, but it leaves the kept-state marks alone and fetches the component
// list itself.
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
    // Checked before any component reads. With 3 components, mask 0b1000 shifted by 3 leaves 1 and
    // is refused. A full list of 64 skips the test, as every bit is then valid and shifting by 64
    // is undefined.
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
            // Moves to the nearest guess of where the next component starts: the 256-byte block
            // reached is kept and its low byte replaced. Having read 300 bytes with check byte 40,
            // reading goes on at 256 + 40 = 296. A place past the end makes SetPosition throw.
            r.SetPosition(start + ((consumed & ~size_t{0xFF}) | check));
        }
    }
}

bool NetworkIdentity::AnyComponentChanged() {
    for (NetworkBehaviour* b : NetworkBehaviours())
        if (b->HasDirtyBits()) return true;
    return false;
}

// server_ is used unchecked here; NoteDirty tests it before calling.
void NetworkIdentity::ListDirty(double dueFrom) { server_->ListDirty(*this, dueFrom); }

void NetworkIdentity::OnDestroy() {
    if (server_) server_->Forget(*this);
    if (client_) client_->Forget(*this);
    // Comes after the Forget calls, since the server's one can still write the flag through
    // NoteObservers. Dropping the pointer then ends all writes into the asker's byte.
    if (observersWatch_) *observersWatch_ = kUnwatched;
    observersWatch_ = nullptr;
}
