#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

// Collects one connection's outgoing messages into batches: a float64 time
// stamp, then entries of a compact size and the message bytes. Messages are
// written straight into the open batch; its buffer is kept from frame to frame.
class Batcher {
public:
    explicit Batcher(TransportLimits limits = {})
        : limits_(limits), largest_(limits.LargestMessage()), shortLimit_(std::min<size_t>(240, largest_)) {}

    // An already written message. It must not exceed LargestMessage(); callers check first.
    void AddMessage(std::span<const uint8_t> message, double localTime);

    // Writing in place: BeginMessage hands the writer of the open batch, placed after
    // the entry's header; the caller writes the message, checks MessageSize() and then
    // closes the entry with EndMessage or takes it back with CancelMessage. Nothing else
    // may touch the batcher in between.
    NetworkWriter& BeginMessage(double localTime) {
        if (current_.Position() == 0) StartBatch(localTime);
        entryStart_ = current_.Position();
        entryTime_ = localTime;
        current_.WriteByte(0);  // the header; most messages need no more than this one byte
        return current_;
    }
    size_t MessageSize() const { return current_.Position() - entryStart_ - 1; }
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
        const size_t at = current_.Position();
        // An open batch always has room up to the threshold: the common case is one store.
        if (at != 0 && size <= shortLimit_ && at + 1 + size <= limits_.batchThreshold) [[likely]] {
            uint8_t* entry = current_.Data() + at;
            current_.Skip(1 + size);
            *entry = static_cast<uint8_t>(size);
            return entry + 1;
        }
        return nullptr;
    }
    // Already laid out entries (each its compact size, then the message), back to back:
    // ends[k] is where entry k ends. They fill the open batch as far as whole entries fit
    // under the threshold and go on in the next, as one AppendEntry each would; localTime
    // is asked for only when a batch is opened. No entry may pass LargestMessage().
    template <class LocalTime>
    void AppendEntries(const uint8_t* data, const uint32_t* ends, size_t count, LocalTime&& localTime) {
        if (count == 0) return;
        // The common case: the whole run fits the open batch.
        const size_t open = current_.Position();
        if (open != 0 && open + ends[count - 1] <= limits_.batchThreshold) [[likely]] {
            CopyBytes(current_.Reserve(ends[count - 1]), data, ends[count - 1]);
            return;
        }
        size_t from = 0, k = 0;
        while (k < count) {
            if (current_.Position() == 0) StartBatch(localTime());
            const size_t at = current_.Position();
            const size_t room = at < limits_.batchThreshold ? limits_.batchThreshold - at : 0;
            size_t last = static_cast<size_t>(std::upper_bound(ends + k, ends + count, from + room) - ends);
            if (last == k) {
                if (at > 8) {
                    CloseBatch();
                    continue;
                }
                last = k + 1;  // one entry past the threshold takes a fresh batch of its own
            }
            const size_t bytes = ends[last - 1] - from;
            CopyBytes(current_.Reserve(bytes), data + from, bytes);
            from = ends[last - 1];
            k = last;
        }
    }
    void EndMessage() {
        const size_t size = MessageSize();
        if (size <= 240) [[likely]]
            current_.Data()[entryStart_] = static_cast<uint8_t>(size);
        else
            WidenHeader(size);
        // A message that would take the batch past the threshold opens the next one.
        if (current_.Position() > limits_.batchThreshold && entryStart_ > 8) [[unlikely]]
            MoveEntryToNextBatch();
    }
    void CancelMessage() {
        // The first entry of a batch takes its time stamp with it.
        current_.SetPosition(entryStart_ == 8 ? 0 : entryStart_);
    }

    // Hands the closed batches, then the one under construction, one frame each, in order.
    template <class SendFrame> void Flush(SendFrame&& sendFrame) {
        if (!closed_.empty()) {
            for (NetworkWriter& batch : closed_) sendFrame(batch.ToSpan());
            for (NetworkWriter& batch : closed_) Recycle(std::move(batch));
            closed_.clear();
        }
        if (current_.Position() > 0) {
            sendFrame(current_.ToSpan());
            current_.Reset();
            // A batch that grew for one large message does not keep its buffer.
            if (current_.Capacity() > 2 * limits_.batchThreshold) current_ = NetworkWriter();
        }
    }
    bool Empty() const { return closed_.empty() && current_.Position() == 0; }
    // Asks for the line the next entry is written to, ahead of a loop over many batches.
    void PrefetchEnd() const { __builtin_prefetch(current_.ToSpan().data() + current_.Position(), 1); }
    const TransportLimits& Limits() const { return limits_; }
    size_t LargestMessage() const { return largest_; }

private:
    void StartBatch(double localTime) {
        // A new batch takes room for a whole batch at once, so that it never grows by copying.
        if (current_.Capacity() < limits_.batchThreshold) current_.SetCapacity(limits_.batchThreshold + 256);
        current_.WriteDouble(localTime);
    }
    void CloseBatch();
    uint8_t* AppendEntrySlow(size_t size, double localTime);
    void WidenHeader(size_t size);
    void MoveEntryToNextBatch();
    void Recycle(NetworkWriter&& batch);

    TransportLimits limits_;
    size_t largest_;
    size_t shortLimit_;  // the largest message that both fits and takes a one-byte header
    std::vector<NetworkWriter> closed_;
    std::vector<NetworkWriter> spare_;
    NetworkWriter current_;
    size_t entryStart_ = 0;  // where the open entry's header byte sits
    double entryTime_ = 0;
};

// Cuts a connection's byte stream into frames: a 4-byte big-endian length, then
// that many bytes. Holds at most one partial frame.
class FrameCutter {
public:
    explicit FrameCutter(size_t maxMessageSize) : maxMessageSize_(maxMessageSize) {}
    // Appends the bytes and hands on every complete frame. Returns false (and
    // sets badLength) when a header is below 1 or above the maximum.
    bool Feed(std::span<const uint8_t> bytes, const std::function<void(std::span<const uint8_t>)>& onFrame);
    uint32_t badLength = 0;
    void Clear() { inbox_.clear(); }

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
