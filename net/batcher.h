#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "net/network_reader.h"

// Transport limits: the largest frame body and the size at which a batch is closed.
struct TransportLimits {
    size_t maxMessageSize = 64 * 1024;
    size_t batchThreshold = 16 * 1024;

    // The largest message that fits one batch: the frame less the entry header less the time stamp.
    size_t LargestMessage() const;
};

// Collects one connection's outgoing messages into batches: a float64 time
// stamp, then entries of a compact size and the message bytes.
class Batcher {
public:
    explicit Batcher(TransportLimits limits = {}) : limits_(limits) {}

    // The message must not exceed LargestMessage(); callers check first.
    void AddMessage(std::span<const uint8_t> message, double localTime);
    // Hands the closed batches, then the one under construction, one frame each, in order.
    void Flush(const std::function<void(std::span<const uint8_t>)>& sendFrame);
    bool Empty() const { return closed_.empty() && current_.empty(); }
    const TransportLimits& Limits() const { return limits_; }

private:
    TransportLimits limits_;
    std::deque<std::vector<uint8_t>> closed_;
    std::vector<uint8_t> current_;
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

// Cuts one frame into its entries. Throws WireReadError for a frame shorter than
// the time stamp or an entry that passes the end. Each entry is handed to
// onEntry as its bytes; the entry callback's exceptions pass through.
void ReadBatch(std::span<const uint8_t> frame, double& remoteTime,
               const std::function<void(std::span<const uint8_t>)>& onEntry);
