#pragma once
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
        : data_(data), lookup_(lookup) {}

    size_t Position() const { return position_; }
    void SetPosition(size_t p) {
        if (p > data_.size()) throw WireReadError("reader position past the end of the data");
        position_ = p;
    }
    size_t Remaining() const { return data_.size() - position_; }
    size_t Length() const { return data_.size(); }
    const SpawnedLookup* Lookup() const { return lookup_; }

    uint8_t ReadByte() {
        Need(1);
        return data_[position_++];
    }
    int8_t ReadSByte() { return static_cast<int8_t>(ReadByte()); }
    bool ReadBool() { return ReadByte() != 0; }
    char16_t ReadChar() { return static_cast<char16_t>(ReadUShort()); }
    int16_t ReadShort() { return static_cast<int16_t>(ReadUShort()); }
    uint16_t ReadUShort() { return static_cast<uint16_t>(ReadLE(2)); }
    int32_t ReadInt() { return static_cast<int32_t>(ReadUInt()); }
    uint32_t ReadUInt() { return static_cast<uint32_t>(ReadLE(4)); }
    int64_t ReadLong() { return static_cast<int64_t>(ReadULong()); }
    uint64_t ReadULong() { return ReadLE(8); }
    float ReadFloat() {
        uint32_t bits = ReadUInt();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double ReadDouble() {
        uint64_t bits = ReadULong();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A run of bytes inside the buffer (no copy).
    std::span<const uint8_t> ReadBytesSpan(size_t count) {
        Need(count);
        auto s = data_.subspan(position_, count);
        position_ += count;
        return s;
    }

    // Null reads as empty.
    std::string ReadString() { return ReadNullableString().value_or(std::string()); }
    std::optional<std::string> ReadNullableString();
    // uint32 header (count + 1); a null buffer yields an empty one.
    std::span<const uint8_t> ReadBytesAndSize();

    uint64_t ReadCompact();

    // int32 count: negative means null (nullopt); larger than the limit or than
    // the bytes left (each element takes at least one byte) fails before anything is allocated.
    std::optional<size_t> ReadArrayCount(std::string_view elementType);

    template <class T> T Read();

private:
    void Need(size_t n) const {
        if (n > Remaining())
            throw WireReadError("read past the end of the data: needs " + std::to_string(n) + " bytes, " +
                                std::to_string(Remaining()) + " left");
    }
    uint64_t ReadLE(int bytes) {
        Need(static_cast<size_t>(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(data_[position_++]) << (8 * i);
        return v;
    }

    std::span<const uint8_t> data_;
    size_t position_ = 0;
    const SpawnedLookup* lookup_ = nullptr;
};

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::span<const uint8_t> bytes);
