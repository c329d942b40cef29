#include "net/network_writer.h"

void NetworkWriter::WriteString(std::string_view text) {
    if (text.size() > MaxStringLength)
        throw WireWriteError("string too long: " + std::to_string(text.size()) + " bytes, the limit is " +
                             std::to_string(MaxStringLength));
    WriteUShort(static_cast<uint16_t>(text.size() + 1));
    WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

size_t NetworkWriter::EncodeCompact(uint64_t v, uint8_t* out) {
    if (v <= 240) {
        out[0] = static_cast<uint8_t>(v);
        return 1;
    }
    if (v <= 2287) {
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
    out[0] = static_cast<uint8_t>(247 + bytes);
    for (int i = 0; i < bytes; ++i) out[1 + i] = static_cast<uint8_t>(v >> (8 * i));
    return static_cast<size_t>(bytes) + 1;
}

void NetworkWriter::WriteCompact(uint64_t v) {
    uint8_t tmp[9];
    WriteBytes(tmp, EncodeCompact(v, tmp));
}

size_t NetworkWriter::CompactSize(uint64_t v) {
    if (v <= 240) return 1;
    if (v <= 2287) return 2;
    if (v <= 67823) return 3;
    for (int n = 3; n <= 7; ++n)
        if (v < (uint64_t{1} << (8 * n))) return static_cast<size_t>(n) + 1;
    return 9;
}

void NetworkWriter::WriteArrayCount(size_t count, std::string_view elementType) {
    if (count > static_cast<size_t>(MaxArrayCount))
        throw WireWriteError("too many elements of " + std::string(elementType) + ": " + std::to_string(count) +
                             ", the limit is " + std::to_string(MaxArrayCount));
    WriteInt(static_cast<int32_t>(count));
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
    if (!writer_) return;
    writer_->Reset();
    // Keep the pool small; a writer that grew large for one message is let go.
    if (Pool().size() < 64) Pool().push_back(std::move(writer_));
}
