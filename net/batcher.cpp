#include "net/batcher.h"

#include <cstring>

#include "net/network_writer.h"

size_t TransportLimits::LargestMessage() const {
    size_t overhead = NetworkWriter::CompactSize(maxMessageSize) + 8;
    return maxMessageSize > overhead ? maxMessageSize - overhead : 0;
}

void Batcher::AddMessage(std::span<const uint8_t> message, double localTime) {
    size_t entry = NetworkWriter::CompactSize(message.size()) + message.size();
    if (!current_.empty() && current_.size() + entry > limits_.batchThreshold) {
        closed_.push_back(std::move(current_));
        current_ = {};
    }
    if (current_.empty()) {
        current_.reserve(8 + entry);
        uint64_t bits;
        std::memcpy(&bits, &localTime, 8);
        for (int i = 0; i < 8; ++i) current_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    uint8_t header[9];
    size_t headerSize = NetworkWriter::EncodeCompact(message.size(), header);
    current_.insert(current_.end(), header, header + headerSize);
    current_.insert(current_.end(), message.begin(), message.end());
}

void Batcher::Flush(const std::function<void(std::span<const uint8_t>)>& sendFrame) {
    while (!closed_.empty()) {
        auto batch = std::move(closed_.front());
        closed_.pop_front();
        sendFrame(batch);
    }
    if (!current_.empty()) {
        auto batch = std::move(current_);
        current_ = {};
        sendFrame(batch);
    }
}

void ReadBatch(std::span<const uint8_t> frame, double& remoteTime,
               const std::function<void(std::span<const uint8_t>)>& onEntry) {
    if (frame.size() < 8)
        throw WireReadError("batch of " + std::to_string(frame.size()) + " bytes is shorter than its time stamp");
    NetworkReader r(frame);
    remoteTime = r.ReadDouble();
    while (r.Remaining() > 0) {
        uint64_t size = r.ReadCompact();
        if (size > r.Remaining())
            throw WireReadError("batch entry of " + std::to_string(size) + " bytes passes the end of the batch (" +
                                std::to_string(r.Remaining()) + " left)");
        onEntry(r.ReadBytesSpan(static_cast<size_t>(size)));
    }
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
