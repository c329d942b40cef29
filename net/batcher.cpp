/*
 * Builds batches of outgoing entries behind a time stamp, and cuts an incoming byte stream into
 * frames. Entries go into the open batch; when one no longer fits, that batch joins the closed
 * list and a spare takes its place, so buffers circulate between open, closed and spare batches.
 * One holder keeps the referenced runs of every batch alive. Code that replaces the open batch or
 * changes its shared bytes must call LimitOwn after it, since the short-entry path relies on that
 * limit.
 */
#include "net/batcher.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

void Batcher::AddMessage(std::span<const uint8_t> message, double localTime) {
    // The size is known: the entry is laid out with its final header, with no move after.
    uint8_t* room = AppendEntry(message.size(), localTime);
    if (!room) throw std::length_error("a message of " + std::to_string(message.size()) + " bytes passes a batch");
    CopyBytes(room, message.data(), message.size());
}

void Batcher::WidenHeader(size_t size) {
    const size_t headerSize = NetworkWriter::CompactSize(size);
    NetworkWriter& own = current_.own;
    // Reserve comes before Data(): growing the buffer may move it, and a pointer taken earlier
    // would dangle.
    own.Reserve(headerSize - 1);
    uint8_t* entry = own.Data() + entryStart_;
    std::memmove(entry + headerSize, entry + 1, size);
    NetworkWriter::EncodeCompact(size, entry);
}

uint8_t* Batcher::AppendEntrySlow(size_t size, double localTime) {
    // Refused before OpenFor, so a null return leaves the open batch neither closed nor started.
    if (size > largest_) return nullptr;
    const size_t headerSize = NetworkWriter::CompactSize(size);
    auto time = [localTime] { return localTime; };
    OpenFor(headerSize + size, time);
    uint8_t* entry = current_.own.Reserve(headerSize + size);
    NetworkWriter::EncodeCompact(size, entry);
    return entry + headerSize;
}

// A spare's buffer, where one has room, before a fresh one.
void Batcher::MakeRoom() {
    if (!TakeSpareRoom()) current_.own.SetCapacity(limits_.batchThreshold + 256);
}

bool Batcher::TakeSpareRoom() {
    for (auto it = spare_.rbegin(); it != spare_.rend(); ++it) {
        if (it->own.Capacity() >= limits_.batchThreshold) {
            // Only the writers change places, so the open batch must hold no bytes here; its
            // smaller buffer stays behind in the spare.
            std::swap(current_.own, it->own);
            current_.own.Reset();
            return true;
        }
    }
    return false;
}

void Batcher::TrimSpares(size_t closed) {
    // Taken before the resize, which drops spares from the back, where the search begins. With 5
    // batches closed and 9 spares, 5 remain; with none closed, 2 remain.
    if (current_.own.Capacity() == 0) TakeSpareRoom();
    const size_t keep = std::max<size_t>(2, closed);
    if (spare_.size() > keep) spare_.resize(keep);
}

void Batcher::CloseBatch() {
    closed_.push_back(std::move(current_));
    current_ = TakeSpare();
    LimitOwn();
}

// With a threshold of 16384, a 500-byte entry at offset 16000 would end at 16500, so it moves and
// the next batch starts with 8 + 500 bytes. The copy must precede the move of current_, which
// gives its buffer away.
void Batcher::MoveEntryToNextBatch() {
    Batch next = TakeSpare();
    const size_t entry = current_.own.Position() - entryStart_;
    next.own.SetCapacity(std::max(limits_.batchThreshold + 256, 8 + entry));
    next.own.WriteDouble(entryTime_);
    next.own.WriteBytes(current_.own.Data() + entryStart_, entry);
    current_.own.SetPosition(entryStart_);
    closed_.push_back(std::move(current_));
    current_ = std::move(next);
    LimitOwn();
}

Batcher::Batch Batcher::TakeSpare() {
    if (spare_.empty()) return {};
    Batch batch = std::move(spare_.back());
    spare_.pop_back();
    return batch;
}

void Batcher::Recycle(Batch&& batch) {
    if (spare_.size() >= kMostSpares || batch.own.Capacity() > 2 * limits_.batchThreshold) return;
    // TakeSpare hands batches out as they are, so they must be emptied on the way in.
    batch.Clear();
    spare_.push_back(std::move(batch));
}

void Batcher::LayOut(const Batch& batch) {
    pieces_.clear();
    const std::span<const uint8_t> own = batch.own.ToSpan();
    size_t from = 0;
    // With 100 own bytes and runs at 8 and 60, the pieces are own 0-8, run, own 8-60, run, own
    // 60-100. Runs with the same `at` follow each other with no own piece between.
    for (const SharedRun& run : batch.shared) {
        if (run.at > from) pieces_.push_back(own.subspan(from, run.at - from));
        pieces_.emplace_back(run.data, run.size);
        from = run.at;
    }
    if (own.size() > from) pieces_.push_back(own.subspan(from));
}

void Batcher::Keep(const std::shared_ptr<const void>& keep) {
    // The runs held so far belong to other bytes, which their owner may fill again: they are copied in.
    if (kept_) {
        for (Batch& batch : closed_) CopyInShared(batch);
        CopyInShared(current_);
    }
    kept_ = keep;
}

// Size() is the same before and after, but own.Position() grows, so a position for a new run must
// be read after this.
void Batcher::CopyInShared(Batch& batch) {
    if (batch.shared.empty()) return;
    LayOut(batch);
    NetworkWriter joined;
    joined.SetCapacity(std::max(limits_.batchThreshold + 256, batch.Size()));
    for (std::span<const uint8_t> piece : pieces_) joined.WriteBytes(piece);
    batch.own = std::move(joined);
    batch.shared.clear();
    batch.sharedBytes = 0;
    LimitOwn();
}

std::vector<uint8_t> JoinPieces(FramePieces frame) {
    size_t size = 0;
    for (std::span<const uint8_t> piece : frame) size += piece.size();
    std::vector<uint8_t> out;
    out.reserve(size);
    for (std::span<const uint8_t> piece : frame) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

void ThrowShortBatch(size_t size) {
    throw WireReadError("batch of " + std::to_string(size) + " bytes is shorter than its time stamp");
}

void ThrowEntryPastEnd(uint64_t size, size_t left) {
    throw WireReadError("batch entry of " + std::to_string(size) + " bytes passes the end of the batch (" +
                        std::to_string(left) + " left)");
}

namespace {
uint32_t FrameLength(const uint8_t* h) {
    // Each byte is widened before its shift, as a promoted int would overflow at 128 << 24. Bytes
    // 0, 0, 1, 2 give 258.
    return (uint32_t{h[0]} << 24) | (uint32_t{h[1]} << 16) | (uint32_t{h[2]} << 8) | uint32_t{h[3]};
}
}  // namespace

bool FrameCutter::Feed(std::span<const uint8_t> bytes, const std::function<void(std::span<const uint8_t>)>& onFrame) {
    size_t used = 0;
    if (!inbox_.empty()) {
        // First the frame an earlier read began.
        while (inbox_.size() < 4 && used < bytes.size()) inbox_.push_back(bytes[used++]);
        if (inbox_.size() < 4) return true;
        const uint32_t len = FrameLength(inbox_.data());
        if (len < 1 || len > maxMessageSize_) {
            badLength = len;
            Clear();
            return false;
        }
        // For a length of 10 with 6 bytes held, at most 8 more are taken; the rest of the input
        // belongs to later frames.
        const size_t take = std::min<size_t>(4 + size_t{len} - inbox_.size(), bytes.size() - used);
        inbox_.insert(inbox_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(used),
                      bytes.begin() + static_cast<std::ptrdiff_t>(used + take));
        used += take;
        if (inbox_.size() < 4 + size_t{len}) return true;
        onFrame(std::span<const uint8_t>(inbox_).subspan(4, len));
        // Only after the callback, whose view points into inbox_.
        Clear();
    }
    while (bytes.size() - used >= 4) {
        const uint32_t len = FrameLength(bytes.data() + used);
        if (len < 1 || len > maxMessageSize_) {
            badLength = len;
            return false;
        }
        // The loop condition ensures four bytes are left, so the subtraction cannot wrap.
        if (bytes.size() - used - 4 < len) break;
        onFrame(bytes.subspan(used + 4, len));
        used += 4 + size_t{len};
    }
    inbox_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
    return true;
}
