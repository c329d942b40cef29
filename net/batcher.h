#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "net/network_reader.h"
#include "net/network_writer.h"

// Transport limits: the largest frame body and the size at which a batch is closed.
struct TransportLimits {
    size_t maxMessageSize = 64 * 1024;
    size_t batchThreshold = 16 * 1024;

    // The largest message that fits one batch: the frame less the entry header less the time stamp.
    size_t LargestMessage() const {
        size_t overhead = NetworkWriter::CompactSize(maxMessageSize) + 8;
        return maxMessageSize > overhead ? maxMessageSize - overhead : 0;
    }
};

// One frame as a batcher hands it on: its bytes in order, in one or more pieces.
using FramePieces = std::span<const std::span<const uint8_t>>;

// The pieces of a frame joined into one buffer, for a receiver that needs them in one place.
std::vector<uint8_t> JoinPieces(FramePieces frame);

// A flushed batch handed on with its buffer, for a receiver that keeps the bytes past the call:
// it takes `own` (whose bytes the pieces may refer to) by moving it out and leaving a spare in its
// place, an empty writer if it has none, and takes `keep` (by moving it out) to hold the other runs
// the pieces refer to. The batcher lets go of both after the call.
struct FlushedBatch {
    FramePieces pieces;
    NetworkWriter& own;
    std::shared_ptr<const void>& keep;  // empty when every piece lies in `own`
};

// Collects one connection's outgoing messages into batches: a float64 time
// stamp, then entries of a compact size and the message bytes. Messages are
// written straight into the open batch; its buffer is kept from frame to frame.
// Runs of entries that many connections send alike may be taken by reference
// instead (ShareEntries): the batch then holds its own bytes and those runs, and
// is laid out in pieces only when it is flushed.
class Batcher {
public:
    explicit Batcher(TransportLimits limits = {})
        : ownLimit_(limits.batchThreshold), shortLimit_(std::min<size_t>(240, limits.LargestMessage())),
          limits_(limits), shareFrom_(std::min<size_t>(1024, limits.batchThreshold / 16)),
          largest_(limits.LargestMessage()) {}

    // An already written message. It must not exceed LargestMessage(); callers check first.
    void AddMessage(std::span<const uint8_t> message, double localTime);

    // Writing in place: BeginMessage hands the writer of the open batch, placed after
    // the entry's header; the caller writes the message, checks MessageSize() and then
    // closes the entry with EndMessage or takes it back with CancelMessage. Nothing else
    // may touch the batcher in between.
    NetworkWriter& BeginMessage(double localTime) {
        if (current_.Size() == 0) StartBatch(localTime);
        entryStart_ = current_.own.Position();
        entryTime_ = localTime;
        current_.own.WriteByte(0);  // the header; most messages need no more than this one byte
        return current_.own;
    }
    size_t MessageSize() const { return current_.own.Position() - entryStart_ - 1; }
    // A message whose size is known before it is written: the entry is laid out at
    // once and the returned room of size bytes is the caller's to fill. Returns null,
    // with the batch as it was, for a message larger than LargestMessage().
    uint8_t* AppendEntry(size_t size, double localTime) {
        if (uint8_t* room = TryAppendShortEntry(size)) [[likely]]
            return room;
        return AppendEntrySlow(size, localTime);
    }
    // The common case of AppendEntry alone: a short message that fits the open batch. Returns
    // null, with nothing written, where the batch must be opened, closed or the header widened.
    uint8_t* TryAppendShortEntry(size_t size) {
        NetworkWriter& own = current_.own;
        const size_t at = own.Position();
        // An open batch always has room up to the threshold: the common case is one store.
        if (at != 0 && size <= shortLimit_ && at + 1 + size <= ownLimit_) [[likely]] {
            uint8_t* entry = own.Data() + at;
            own.Skip(1 + size);
            *entry = static_cast<uint8_t>(size);
            return entry + 1;
        }
        return nullptr;
    }
    // Already laid out entries (each its compact size, then the message), back to back:
    // ends[k] is where entry k ends. They fill the open batch as far as whole entries fit
    // and go on in the next, as one AppendEntry each would; localTime is asked for only
    // when a batch is opened. No entry may pass LargestMessage(). The bytes are copied.
    template <class LocalTime>
    void AppendEntries(const uint8_t* data, const uint32_t* ends, size_t count, LocalTime&& localTime) {
        PlaceEntries(data, ends, count, localTime, nullptr);
    }
    // The same, but the batches refer to the bytes instead of copying them; `keep` holds them
    // until the flush that sends them (or until the next ShareEntries with other bytes, which
    // copies in what is still held). Short runs are copied all the same. The entries may start
    // further on, at data + from, with their ends still measured from data.
    template <class LocalTime>
    void ShareEntries(const uint8_t* data, const uint32_t* ends, size_t count, LocalTime&& localTime,
                      const std::shared_ptr<const void>& keep, size_t from = 0) {
        PlaceEntries(data, ends, count, localTime, &keep, from);
    }
    void EndMessage() {
        const size_t size = MessageSize();
        if (size <= 240) [[likely]]
            current_.own.Data()[entryStart_] = static_cast<uint8_t>(size);
        else
            WidenHeader(size);
        // A message that the batch could not take opens the next one.
        const size_t at = EntryOffset();
        if (!FitsAt(at, current_.Size() - at)) [[unlikely]]
            MoveEntryToNextBatch();
    }
    void CancelMessage() {
        // The first entry of a batch takes its time stamp with it.
        current_.own.SetPosition(EntryOffset() == 8 ? 0 : entryStart_);
    }

    // Hands the closed batches, then the one under construction, one frame each, in order.
    // sendFrame takes the frame as a FlushedBatch&, as FramePieces or, joined where it has
    // several pieces, as its bytes.
    template <class SendFrame> void Flush(SendFrame&& sendFrame) {
        const size_t closed = closed_.size();
        if (closed) {
            for (size_t i = 0; i < closed; ++i) Send(closed_[i], sendFrame, i + 1 == closed && current_.Size() == 0);
            for (Batch& batch : closed_) Recycle(std::move(batch));
            closed_.clear();
        }
        if (current_.Size() > 0) {
            Send(current_, sendFrame, true);
            current_.Clear();
            ownLimit_ = limits_.batchThreshold;
            // A batch that grew for one large message does not keep its buffer.
            if (current_.own.Capacity() > 2 * limits_.batchThreshold) current_.own = NetworkWriter();
        }
        // Spares are kept for as many batches as this frame closed, as the next is likely as long;
        // a receiver that had no buffer to leave in the open batch's place has a spare's instead.
        if (spare_.size() > std::max<size_t>(2, closed) || current_.own.Capacity() == 0) TrimSpares(closed);
        kept_.reset();
    }
    bool Empty() const { return closed_.empty() && current_.Size() == 0; }
    // Asks for the lines the next entry is written to, ahead of a loop over many batches: the end of
    // the open batch's own bytes and of its list of runs (PrefetchOwnEnd: only the first, for
    // messages that are copied in, which read no more of the batcher than its first 48 bytes).
    void PrefetchEnd() const {
        PrefetchOwnEnd();
        // The last run, which a run that follows it in the same bytes extends, and the room after it.
        const SharedRun* end = current_.shared.data() + current_.shared.size();
        if (!current_.shared.empty()) __builtin_prefetch(end - 1, 1);
        __builtin_prefetch(end, 1);
    }
    void PrefetchOwnEnd() const { __builtin_prefetch(current_.own.ToSpan().data() + current_.own.Position(), 1); }
    const TransportLimits& Limits() const { return limits_; }
    size_t LargestMessage() const { return largest_; }

private:
    // A run of entries a batch refers to, placed before its own byte `at`.
    struct SharedRun {
        const uint8_t* data;
        uint32_t size, at;
    };
    struct Batch {
        NetworkWriter own;  // the time stamp and the entries written into the batch
        size_t sharedBytes = 0;
        std::vector<SharedRun> shared;
        size_t Size() const { return own.Position() + sharedBytes; }
        void Clear() {
            own.Reset();
            shared.clear();
            sharedBytes = 0;
        }
    };
    static constexpr size_t kMostSpares = 16;

    // The threshold less the runs the open batch refers to: its own bytes stay below this.
    void LimitOwn() {
        const size_t shared = current_.sharedBytes;
        ownLimit_ = shared < limits_.batchThreshold ? limits_.batchThreshold - shared : 0;
    }
    // Where the open entry starts in the batch, counting the runs it refers to.
    size_t EntryOffset() const { return entryStart_ + current_.sharedBytes; }
    // The one rule of where a batch ends: an entry of `bytes` (header and message) at `at` stays
    // in its batch if the batch keeps within the threshold, or if it is the batch's first entry
    // (one past the threshold has a batch of its own).
    bool FitsAt(size_t at, size_t bytes) const { return at <= 8 || at + bytes <= limits_.batchThreshold; }
    // Makes the open batch the one an entry of `bytes` goes into; localTime is asked for only
    // when a batch is opened.
    template <class LocalTime> void OpenFor(size_t bytes, LocalTime& localTime) {
        if (!FitsAt(current_.Size(), bytes)) CloseBatch();
        if (current_.Size() == 0) StartBatch(localTime());
    }
    void StartBatch(double localTime) {
        // A new batch takes room for a whole batch at once, so that it never grows by copying.
        if (current_.own.Capacity() < limits_.batchThreshold) MakeRoom();
        current_.own.WriteDouble(localTime);
    }
    void MakeRoom();
    bool TakeSpareRoom();
    void TrimSpares(size_t closed);
    template <class LocalTime>
    void PlaceEntries(const uint8_t* data, const uint32_t* ends, size_t count, LocalTime& localTime,
                      const std::shared_ptr<const void>* keep, size_t from = 0) {
        if (count == 0) return;
        // The common case: the whole run fits the open batch (and is short enough to be copied).
        const size_t open = current_.Size(), bytes = ends[count - 1] - from;
        if (open != 0 && open + bytes <= limits_.batchThreshold) [[likely]] {
            if (!keep || bytes < shareFrom_) [[likely]]
                CopyBytes(current_.own.Reserve(bytes), data + from, bytes);
            else
                Place(data + from, bytes, keep);
            return;
        }
        SplitEntries(data, ends, count, localTime, keep, from);
    }
    template <class LocalTime>
    [[gnu::noinline]] void SplitEntries(const uint8_t* data, const uint32_t* ends, size_t count, LocalTime& localTime,
                                        const std::shared_ptr<const void>* keep, size_t from) {
        size_t k = 0;
        while (k < count) {
            OpenFor(ends[k] - from, localTime);
            // The entry goes in, and so do those after it that keep the batch within the threshold.
            const size_t at = current_.Size();
            const size_t room = at < limits_.batchThreshold ? limits_.batchThreshold - at : 0;
            const size_t last = std::max(
                k + 1, static_cast<size_t>(std::upper_bound(ends + k + 1, ends + count, from + room) - ends));
            Place(data + from, ends[last - 1] - from, keep);
            from = ends[last - 1];
            k = last;
        }
    }
    void Place(const uint8_t* data, size_t bytes, const std::shared_ptr<const void>* keep) {
        if (!keep || bytes < shareFrom_) {
            CopyBytes(current_.own.Reserve(bytes), data, bytes);
            return;
        }
        if (kept_.get() != keep->get()) Keep(*keep);
        const uint32_t at = static_cast<uint32_t>(current_.own.Position());
        std::vector<SharedRun>& shared = current_.shared;
        if (!shared.empty() && shared.back().at == at && shared.back().data + shared.back().size == data)
            shared.back().size += static_cast<uint32_t>(bytes);
        else
            shared.push_back({data, static_cast<uint32_t>(bytes), at});
        current_.sharedBytes += bytes;
        LimitOwn();
    }
    // Lays the batch out in pieces (its own bytes between the runs it refers to) and hands it on.
    // The flush's last batch hands on the batcher's own hold on the runs, which it drops after.
    template <class SendFrame> void Send(Batch& batch, SendFrame& sendFrame, bool last) {
        const std::span<const uint8_t> own = batch.own.ToSpan();
        if constexpr (std::is_invocable_v<SendFrame&, FlushedBatch&>) {
            if (batch.shared.empty()) {
                std::shared_ptr<const void> nothing;
                FlushedBatch whole{FramePieces(&own, 1), batch.own, nothing};
                sendFrame(whole);
            } else {
                LayOut(batch);
                std::shared_ptr<const void> copy;
                if (!last) copy = kept_;
                FlushedBatch whole{FramePieces(pieces_), batch.own, last ? kept_ : copy};
                sendFrame(whole);
            }
        } else if (batch.shared.empty()) {
            if constexpr (std::is_invocable_v<SendFrame&, FramePieces>)
                sendFrame(FramePieces(&own, 1));
            else
                sendFrame(own);
        } else {
            LayOut(batch);
            if constexpr (std::is_invocable_v<SendFrame&, FramePieces>)
                sendFrame(FramePieces(pieces_));
            else
                sendFrame(std::span<const uint8_t>(JoinPieces(pieces_)));
        }
    }
    void LayOut(const Batch& batch);
    void Keep(const std::shared_ptr<const void>& keep);
    void CopyInShared(Batch& batch);
    void CloseBatch();
    uint8_t* AppendEntrySlow(size_t size, double localTime);
    void WidenHeader(size_t size);
    void MoveEntryToNextBatch();
    Batch TakeSpare();
    void Recycle(Batch&& batch);

    // What a short message added to the open batch reads comes first, in the first 48 bytes: a
    // server adds one message to many connections' batches in a row, and each costs a cache line.
    size_t ownLimit_;    // see LimitOwn
    size_t shortLimit_;  // the largest message that both fits and takes a one-byte header
    Batch current_;
    TransportLimits limits_;
    // Shorter runs are copied: a reference costs a piece of the frame and a copy call of its own
    // later, when its bytes may be cold.
    size_t shareFrom_;
    std::shared_ptr<const void> kept_;  // what holds the runs the batches refer to
    size_t largest_;
    size_t entryStart_ = 0;  // where the open entry's header byte sits in the open batch's own bytes
    double entryTime_ = 0;
    std::vector<Batch> closed_;
    std::vector<Batch> spare_;
    std::vector<std::span<const uint8_t>> pieces_;  // the frame being handed on
};

// Cuts a connection's byte stream into frames: a 4-byte big-endian length, then
// that many bytes. Holds at most one partial frame.
class FrameCutter {
public:
    explicit FrameCutter(size_t maxMessageSize) : maxMessageSize_(maxMessageSize) {}
    // Hands on every complete frame, straight from the bytes where it lies whole in them, and
    // keeps only the unfinished rest. Returns false (and sets badLength) when a header is below 1
    // or above the maximum.
    bool Feed(std::span<const uint8_t> bytes, const std::function<void(std::span<const uint8_t>)>& onFrame);
    uint32_t badLength = 0;
    // Gives the buffer back.
    void Clear() { std::vector<uint8_t>().swap(inbox_); }
    // Bytes of memory the unfinished frame holds.
    size_t Held() const { return inbox_.capacity(); }

private:
    size_t maxMessageSize_;
    std::vector<uint8_t> inbox_;
};

[[noreturn]] void ThrowShortBatch(size_t size);
[[noreturn]] void ThrowEntryPastEnd(uint64_t size, size_t left);

// Cuts one frame into its entries. Throws WireReadError for a frame shorter than
// the time stamp or an entry that passes the end. Each entry is handed to
// onEntry as a view of the frame; the entry callback's exceptions pass through.
template <class OnEntry> void ReadBatch(std::span<const uint8_t> frame, double& remoteTime, OnEntry&& onEntry) {
    if (frame.size() < 8) ThrowShortBatch(frame.size());
    NetworkReader r(frame);
    remoteTime = r.ReadDouble();
    while (r.Remaining() > 0) {
        uint64_t size = r.ReadCompact();
        if (size > r.Remaining()) ThrowEntryPastEnd(size, r.Remaining());
        onEntry(r.ReadBytesSpan(static_cast<size_t>(size)));
    }
}
