/*
 * Keeps an ordered collection alike on two ends by replaying edits rather than resending elements.
 * Each editing method changes the elements first and then passes through Record, which either
 * queues the edit and marks the list dirty or only notes that the full state changed. On the
 * receiving end ReadFull replaces the contents, while ReadDelta parses queued edits and hands them
 * to Apply, which queues nothing itself. The write and read methods must mirror each other byte
 * for byte, since the stream carries no field names or sizes to resynchronize on.
 */
#pragma once
// Synchronized lists: the server records each change; a delta carries the queued
// changes, the full form the elements and the count of changes still queued.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/sync_var.h"
#include "net/wire_types.h"

class NetworkBehaviour;

// The numbers travel as one byte per change, so both ends must agree on them; ReadDelta throws on
// a value outside this set.
enum class SyncListOp : uint8_t { Add = 0, Clear = 1, Insert = 2, RemoveAt = 3, Set = 4 };

// The interface without the element type, so lists of different T can be handled alike.
class SyncListBase : public SyncMember {
public:
    virtual ~SyncListBase() = default;
    virtual void WriteFull(NetworkWriter& w) const = 0;
    virtual void WriteDelta(NetworkWriter& w) const = 0;
    virtual void ReadFull(NetworkReader& r) = 0;
    virtual void ReadDelta(NetworkReader& r) = 0;
    virtual void ClearChanges() = 0;
    virtual bool RefersToObjects() const = 0;

protected:
    SyncListBase() = default;
    SyncListBase(const SyncListBase&) = default;
    // Assigning one list to another leaves the target's owner and bit as they were, because
    // SyncMember's own assignment copies neither.
    SyncListBase& operator=(const SyncListBase&) = default;
    // True on a server for a spawned object: only then are changes queued.
    bool Recording() const;
    void MarkDirty();
};

template <class T> class SyncList : public SyncListBase {
public:
    struct Change {
        SyncListOp op;
        uint32_t index;
        T item;
    };
    // Runs on the receiving side after each applied change (index, old element for
    // remove/set, new element for add/insert/set).
    std::function<void(SyncListOp, size_t, const T&)> Callback;

    size_t size() const { return items_.size(); }
    size_t Count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Goes through at(), so an index past the end throws std::out_of_range. Access is const, as a
    // write through a reference would bypass Record.
    const T& operator[](size_t i) const { return items_.at(i); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const std::vector<T>& Items() const { return items_; }
    size_t PendingChanges() const { return changes_.size(); }

    void Add(const T& item) {
        items_.push_back(item);
        Record(SyncListOp::Add, static_cast<uint32_t>(items_.size() - 1), item);
    }
    // Queues a change even when the list is already empty.
    void Clear() {
        items_.clear();
        Record(SyncListOp::Clear, 0, T{});
    }
    // An index equal to the size is allowed and appends.
    void Insert(size_t index, const T& item) {
        if (index > items_.size()) throw std::out_of_range("SyncList insert index " + std::to_string(index));
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), item);
        Record(SyncListOp::Insert, static_cast<uint32_t>(index), item);
    }
    void RemoveAt(size_t index) {
        T old = items_.at(index);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        Record(SyncListOp::RemoveAt, static_cast<uint32_t>(index), old);
    }
    // Records a change only when the value differs.
    void Set(size_t index, const T& item) {
        T& slot = items_.at(index);
        if (slot == item) return;
        slot = item;
        Record(SyncListOp::Set, static_cast<uint32_t>(index), item);
    }

    void WriteFull(NetworkWriter& w) const override {
        w.WriteUInt(static_cast<uint32_t>(items_.size()));
        for (const T& e : items_) WireType<T>::Write(w, e);
        // Tells the receiver how many edits of the next delta these elements already include. With
        // two Adds still queued, the elements contain both and the number sent is 2.
        w.WriteUInt(static_cast<uint32_t>(changes_.size()));
    }
    void WriteDelta(NetworkWriter& w) const override {
        w.WriteUInt(static_cast<uint32_t>(changes_.size()));
        for (const Change& c : changes_) {
            w.WriteByte(static_cast<uint8_t>(c.op));
            switch (c.op) {
                case SyncListOp::Add: WireType<T>::Write(w, c.item); break;
                case SyncListOp::Clear: break;
                case SyncListOp::Insert:
                case SyncListOp::Set:
                    w.WriteUInt(c.index);
                    WireType<T>::Write(w, c.item);
                    break;
                // Only the position is sent; the receiver takes the removed element from its own
                // copy.
                case SyncListOp::RemoveAt: w.WriteUInt(c.index); break;
            }
        }
    }
    void ReadFull(NetworkReader& r) override {
        uint32_t count = r.ReadUInt();
        // Checked before reserve, so a false count cannot request memory out of proportion to the
        // data received.
        if (count > r.Remaining()) throw WireReadError("list element count " + std::to_string(count) + " exceeds the bytes left");
        std::vector<T> items;
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) items.push_back(WireType<T>::Read(r));
        changesAhead_ = r.ReadUInt();
        // Replaced only after every read has succeeded, so a truncated full form leaves the old
        // elements and skip count in place. Callback does not run for a full form.
        items_ = std::move(items);
        NoteFullChanged();
    }
    void ReadDelta(NetworkReader& r) override {
        uint32_t count = r.ReadUInt();
        // Each change takes at least its operation byte, so a larger count cannot be genuine.
        if (count > r.Remaining()) throw WireReadError("list change count " + std::to_string(count) + " exceeds the bytes left");
        for (uint32_t i = 0; i < count; ++i) {
            auto op = static_cast<SyncListOp>(r.ReadByte());
            uint32_t index = 0;
            T item{};
            switch (op) {
                case SyncListOp::Add: item = WireType<T>::Read(r); break;
                case SyncListOp::Clear: break;
                case SyncListOp::Insert:
                case SyncListOp::Set:
                    index = r.ReadUInt();
                    item = WireType<T>::Read(r);
                    break;
                case SyncListOp::RemoveAt: index = r.ReadUInt(); break;
                default: throw WireReadError("unknown list operation " + std::to_string(static_cast<int>(op)));
            }
            // Changes that the full content already held are skipped.
            if (changesAhead_ > 0) {
                // The change was still parsed above, which moves the reader to the next one. With
                // a full form of [5] and two changes ahead, a delta of Add 5, Set 0 to 5, Insert 4
                // at 0 skips the first two and gives [4, 5].
                --changesAhead_;
                continue;
            }
            Apply(op, index, std::move(item));
        }
        NoteFullChanged();
    }
    // Empties the queue but keeps the elements; until it is called, each delta repeats the same
    // changes.
    void ClearChanges() override { changes_.clear(); }
    bool RefersToObjects() const override { return RefersToObject<T>::value; }

private:
    void Record(SyncListOp op, uint32_t index, const T& item) {
        if (!Recording()) {
            NoteFullChanged();
            return;
        }
        // A removal or clear stores a blank element, since WriteDelta never sends one for them.
        changes_.push_back({op, index, op == SyncListOp::RemoveAt || op == SyncListOp::Clear ? T{} : item});
        MarkDirty();
    }
    void Apply(SyncListOp op, uint32_t index, T item) {
        switch (op) {
            case SyncListOp::Add:
                items_.push_back(std::move(item));
                if (Callback) Callback(op, items_.size() - 1, items_.back());
                break;
            case SyncListOp::Clear:
                items_.clear();
                if (Callback) Callback(op, 0, T{});
                break;
            case SyncListOp::Insert:
                // Insert accepts the end position, while remove and set need an existing element:
                // with two elements, index 2 is valid here but throws below.
                if (index > items_.size()) throw WireReadError("list insert at " + std::to_string(index) + " past the end");
                items_.insert(items_.begin() + index, std::move(item));
                if (Callback) Callback(op, index, items_[index]);
                break;
            case SyncListOp::RemoveAt: {
                if (index >= items_.size()) throw WireReadError("list remove at " + std::to_string(index) + " past the end");
                // Moved out before the erase so that Callback can still be given the removed
                // element.
                T old = std::move(items_[index]);
                items_.erase(items_.begin() + index);
                if (Callback) Callback(op, index, old);
                break;
            }
            case SyncListOp::Set:
                if (index >= items_.size()) throw WireReadError("list set at " + std::to_string(index) + " past the end");
                items_[index] = std::move(item);
                if (Callback) Callback(op, index, items_[index]);
                break;
        }
    }

    std::vector<T> items_;
    std::vector<Change> changes_;
    // Changes still to be skipped by ReadDelta. It can span several deltas, and each full form
    // overwrites it.
    uint32_t changesAhead_ = 0;
};
