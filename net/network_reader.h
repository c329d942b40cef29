#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/wire_error.h"

class NetworkIdentity;

// Finds the networked objects spawned on the reading side (references travel as net ids).
class SpawnedLookup {
public:
    virtual ~SpawnedLookup() = default;
    virtual NetworkIdentity* FindSpawned(uint32_t netId) const = 0;
};

// Byte buffer with a read position. Every read checks the bytes left first.
class NetworkReader {
public:
    NetworkReader() = default;
    explicit NetworkReader(std::span<const uint8_t> data, const SpawnedLookup* lookup = nullptr)
        : begin_(data.data()), at_(data.data()), end_(data.data() + data.size()), lookup_(lookup) {}

    size_t Position() const { return static_cast<size_t>(at_ - begin_); }
    void SetPosition(size_t p) {
        if (p > Length()) throw WireReadError("reader position past the end of the data");
        at_ = begin_ + p;
    }
    size_t Remaining() const { return static_cast<size_t>(end_ - at_); }
    size_t Length() const { return static_cast<size_t>(end_ - begin_); }
    const SpawnedLookup* Lookup() const { return lookup_; }

    uint8_t ReadByte() {
        Need(1);
        return *at_++;
    }
    int8_t ReadSByte() { return static_cast<int8_t>(ReadByte()); }
    bool ReadBool() { return ReadByte() != 0; }
    char16_t ReadChar() { return static_cast<char16_t>(ReadUShort()); }
    int16_t ReadShort() { return static_cast<int16_t>(ReadUShort()); }
    uint16_t ReadUShort() { return ReadFixed<uint16_t>(); }
    int32_t ReadInt() { return static_cast<int32_t>(ReadUInt()); }
    uint32_t ReadUInt() { return ReadFixed<uint32_t>(); }
    int64_t ReadLong() { return static_cast<int64_t>(ReadULong()); }
    uint64_t ReadULong() { return ReadFixed<uint64_t>(); }
    float ReadFloat() { return std::bit_cast<float>(ReadUInt()); }
    double ReadDouble() { return std::bit_cast<double>(ReadULong()); }
    // A run of bytes inside the buffer (no copy).
    std::span<const uint8_t> ReadBytesSpan(size_t count) {
        Need(count);
        return Take(count);
    }

    // Null reads as empty.
    std::string ReadString() { return ReadNullableString().value_or(std::string()); }
    std::optional<std::string> ReadNullableString();
    // uint32 header (count + 1); a null buffer yields an empty one.
    std::span<const uint8_t> ReadBytesAndSize() { return BytesOfHeader(ReadUInt()); }
    // A uint32 and then bytes with a uint32 header, with one bounds check for the two numbers
    // (a net id and its payload).
    std::span<const uint8_t> ReadUIntAndBytes(uint32_t& first) {
        Need(8);
        first = LoadLE<uint32_t>(at_);
        uint32_t header = LoadLE<uint32_t>(at_ + 4);
        at_ += 8;
        return BytesOfHeader(header);
    }
    // A little-endian number at the bytes, which the caller has checked are there.
    template <class U> static U LoadLE(const uint8_t* at) {
        U v = 0;
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(at[i]) << (8 * i));
        } else {
            std::memcpy(&v, at, sizeof(U));
        }
        return v;
    }

    uint64_t ReadCompact() {
        Need(1);
        uint8_t a0 = *at_;
        if (a0 < 241) [[likely]] {
            ++at_;
            return a0;
        }
        return ReadCompactLong();
    }

    // int32 count: negative means null (nullopt); larger than the limit or than
    // the bytes left (each element takes at least one byte) fails before anything is allocated.
    std::optional<size_t> ReadArrayCount(std::string_view elementType);

    template <class T> T Read();

private:
    void Need(size_t n) const {
        if (n > Remaining()) [[unlikely]]
            PastTheEnd(n, Remaining());
    }
    // Static, so that the reader itself never escapes and can stay in registers.
    [[noreturn]] static void PastTheEnd(size_t n, size_t left);
    // The bytes after a uint32 header of count + 1. One comparison covers both the null buffer and
    // a count past the end: header 0 wraps to a count larger than any buffer.
    std::span<const uint8_t> BytesOfHeader(uint32_t header) {
        const uint64_t count = uint64_t{header} - 1;
        if (count > Remaining()) [[unlikely]] {
            if (header == 0) return {};
            PastTheEnd(static_cast<size_t>(count), Remaining());
        }
        return Take(static_cast<size_t>(count));
    }
    // The next count bytes, which the caller has checked are there.
    std::span<const uint8_t> Take(size_t count) {
        const uint8_t* from = at_;
        at_ += count;
        return {from, count};
    }
    uint64_t ReadCompactLong() {
        uint8_t a0 = ReadByte();
        if (a0 <= 248) {
            uint8_t a1 = ReadByte();
            return 240 + ((static_cast<uint64_t>(a0) - 241) << 8) + a1;
        }
        if (a0 == 249) {
            uint8_t a1 = ReadByte();
            uint8_t a2 = ReadByte();
            return 2288 + (static_cast<uint64_t>(a1) << 8) + a2;
        }
        return ReadLE(a0 - 247);  // 250 -> 3 ... 255 -> 8
    }
    // One bounds check and one unaligned little-endian load.
    template <class U> U ReadFixed() {
        Need(sizeof(U));
        U v = LoadLE<U>(at_);
        at_ += sizeof(U);
        return v;
    }
    uint64_t ReadLE(int bytes) {
        Need(static_cast<size_t>(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(*at_++) << (8 * i);
        return v;
    }

    // Pointers rather than a span and an index: a read is one compare of the two ends.
    const uint8_t* begin_ = nullptr;
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    const SpawnedLookup* lookup_ = nullptr;
};

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const uint8_t> bytes);
