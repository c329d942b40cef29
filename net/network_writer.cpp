/*
 * Backs the writer's inline fast path with its rare work: growing the buffer, raising length
 * errors and encoding compact integers above 240. It also recycles writers through one
 * process-wide pool. A handle owns its writer until it is destroyed, then puts it back with its
 * buffer kept, so later messages can skip allocation.
 */
#include "net/network_writer.h"

void NetworkWriter::Grow(size_t needed) {
    // Doubling keeps repeated small writes cheap, and 256 is the floor for an empty writer:
    // needing 300 with capacity 256 gives 512.
    size_t size = std::max<size_t>({needed, capacity_ * 2, 256});
    auto bigger = std::make_unique_for_overwrite<uint8_t[]>(size);
    // Only bytes below the position survive; anything written past it is dropped.
    if (position_ > 0) std::memcpy(bigger.get(), buffer_.get(), position_);
    buffer_ = std::move(bigger);
    capacity_ = size;
}

void NetworkWriter::StringTooLong(size_t size) {
    throw WireWriteError("string too long: " + std::to_string(size) + " bytes, the limit is " +
                         std::to_string(MaxStringLength));
}

void NetworkWriter::TooManyElements(size_t count, std::string_view elementType) {
    throw WireWriteError("too many elements of " + std::string(elementType) + ": " + std::to_string(count) +
                         ", the limit is " + std::to_string(MaxArrayCount));
}

size_t NetworkWriter::EncodeCompact(uint64_t v, uint8_t* out) {
    if (v <= 240) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    if (v <= 2287) {
        // The first byte runs from 241 to 248 and carries the high bits: 241 becomes 241, 1 and
        // 2287 becomes 248, 255.
        out[0] = static_cast<uint8_t>(((v - 240) >> 8) + 241);
        out[1] = static_cast<uint8_t>((v - 240) & 0xFF);
        return 2;
    }
    if (v <= 67823) {
        out[0] = 249;
        out[1] = static_cast<uint8_t>((v - 2288) >> 8);
        out[2] = static_cast<uint8_t>((v - 2288) & 0xFF);
        return 3;
    }
    int bytes = 8;
    for (int n = 3; n <= 7; ++n) {
        if (v < (uint64_t{1} << (8 * n))) {
            bytes = n;
            break;
        }
    }
    // The tag, 250 to 255, tells the byte count, low byte first: 67824 becomes 250, 0xF0, 0x08,
    // 0x01.
    out[0] = static_cast<uint8_t>(247 + bytes);
    for (int i = 0; i < bytes; ++i) out[1 + i] = static_cast<uint8_t>(v >> (8 * i));
    return static_cast<size_t>(bytes) + 1;
}

void NetworkWriter::WriteCompactLong(uint64_t v) {
    uint8_t tmp[9];
    WriteBytes(tmp, EncodeCompact(v, tmp));
}

std::vector<std::unique_ptr<NetworkWriter>>& NetworkWriterPool::Pool() {
    static std::vector<std::unique_ptr<NetworkWriter>> pool;
    return pool;
}

NetworkWriterPool::Handle NetworkWriterPool::Get() {
    auto& pool = Pool();
    if (pool.empty()) return Handle(std::make_unique<NetworkWriter>());
    auto w = std::move(pool.back());
    pool.pop_back();
    w->Reset();
    return Handle(std::move(w));
}

size_t NetworkWriterPool::Available() { return Pool().size(); }

NetworkWriterPool::Handle::~Handle() {
    // A moved-from handle holds no writer.
    if (!writer_) return;
    writer_->Reset();
    // Keep the pool small; a writer that grew large for one message is let go.
    if (Pool().size() < 64) Pool().push_back(std::move(writer_));
}
