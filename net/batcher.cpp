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
    current_.Reserve(headerSize - 1);
    uint8_t* entry = current_.Data() + entryStart_;
    std::memmove(entry + headerSize, entry + 1, size);
    NetworkWriter::EncodeCompact(size, entry);
}

uint8_t* Batcher::AppendEntrySlow(size_t size, double localTime) {
    if (size > largest_) return nullptr;
    const size_t headerSize = NetworkWriter::CompactSize(size);
    const size_t at = current_.Position();
    if (at > 0 && at + headerSize + size > limits_.batchThreshold) CloseBatch();
    if (current_.Position() == 0) StartBatch(localTime);
    uint8_t* entry = current_.Reserve(headerSize + size);
    NetworkWriter::EncodeCompact(size, entry);
    return entry + headerSize;
}

void Batcher::CloseBatch() {
    closed_.push_back(std::move(current_));
    current_ = NetworkWriter();
    if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
    }
}

void Batcher::MoveEntryToNextBatch() {
    NetworkWriter next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    }
    const size_t entry = current_.Position() - entryStart_;
    next.SetCapacity(std::max(limits_.batchThreshold + 256, 8 + entry));
    next.WriteDouble(entryTime_);
    next.WriteBytes(current_.Data() + entryStart_, entry);
    current_.SetPosition(entryStart_);
    closed_.push_back(std::move(current_));
    current_ = std::move(next);
}

void Batcher::Recycle(NetworkWriter&& batch) {
    if (spare_.size() >= 2 || batch.Capacity() > 2 * limits_.batchThreshold) return;
    batch.Reset();
    spare_.push_back(std::move(batch));
}

void ThrowShortBatch(size_t size) {
    throw WireReadError("batch of " + std::to_string(size) + " bytes is shorter than its time stamp");
}

void ThrowEntryPastEnd(uint64_t size, size_t left) {
    throw WireReadError("batch entry of " + std::to_string(size) + " bytes passes the end of the batch (" +
                        std::to_string(left) + " left)");
}

bool FrameCutter::Feed(std::span<const uint8_t> bytes, const std::function<void(std::span<const uint8_t>)>& onFrame) {
    inbox_.insert(inbox_.end(), bytes.begin(), bytes.end());
    size_t at = 0;
    bool ok = true;
    while (inbox_.size() - at >= 4) {
        uint32_t len = (uint32_t{inbox_[at]} << 24) | (uint32_t{inbox_[at + 1]} << 16) | (uint32_t{inbox_[at + 2]} << 8) |
                       uint32_t{inbox_[at + 3]};
        if (len < 1 || len > maxMessageSize_) {
            badLength = len;
            ok = false;
            break;
        }
        if (inbox_.size() - at - 4 < len) break;
        onFrame(std::span<const uint8_t>(inbox_).subspan(at + 4, len));
        at += 4 + len;
    }
    if (!ok) {
        inbox_.clear();
        return false;
    }
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}
