#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire_error.h"

// Growable byte buffer with a write position. All numbers little-endian, nothing aligned.
class NetworkWriter {
public:
    static constexpr size_t MaxStringLength = 65534;
    static constexpr int32_t MaxArrayCount = 16777216;

    NetworkWriter() { buffer_.resize(1500); }

    void Reset() { position_ = 0; }
    size_t Position() const { return position_; }
    // Moves the position back (to overwrite a placeholder) or forward over written bytes.
    void SetPosition(size_t p) {
        if (p > buffer_.size()) EnsureCapacity(p);
        position_ = p;
    }
    std::span<const uint8_t> ToSpan() const { return {buffer_.data(), position_}; }
    std::vector<uint8_t> ToVector() const { return {buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_)}; }
    uint8_t* Data() { return buffer_.data(); }

    void WriteByte(uint8_t v) {
        EnsureCapacity(position_ + 1);
        buffer_[position_++] = v;
    }
    void WriteSByte(int8_t v) { WriteByte(static_cast<uint8_t>(v)); }
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteChar(char16_t v) { WriteUShort(static_cast<uint16_t>(v)); }
    void WriteShort(int16_t v) { WriteUShort(static_cast<uint16_t>(v)); }
    void WriteUShort(uint16_t v) { WriteLE(v, 2); }
    void WriteInt(int32_t v) { WriteUInt(static_cast<uint32_t>(v)); }
    void WriteUInt(uint32_t v) { WriteLE(v, 4); }
    void WriteLong(int64_t v) { WriteULong(static_cast<uint64_t>(v)); }
    void WriteULong(uint64_t v) { WriteLE(v, 8); }
    void WriteFloat(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        WriteUInt(bits);
    }
    void WriteDouble(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        WriteULong(bits);
    }
    // Raw bytes, no header.
    void WriteBytes(const uint8_t* data, size_t count) {
        if (count == 0) return;
        EnsureCapacity(position_ + count);
        std::memcpy(buffer_.data() + position_, data, count);
        position_ += count;
    }
    void WriteBytes(std::span<const uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }

    // uint16 header (UTF-8 byte count + 1), then the bytes.
    void WriteString(std::string_view text);
    // Header 0 for a null string.
    void WriteNullableString(const std::optional<std::string>& text) {
        if (!text) WriteUShort(0);
        else WriteString(*text);
    }
    // uint32 header (count + 1), then the bytes.
    void WriteBytesAndSize(std::span<const uint8_t> bytes) {
        WriteUInt(static_cast<uint32_t>(bytes.size()) + 1);
        WriteBytes(bytes);
    }
    void WriteNullBytes() { WriteUInt(0); }

    // The compact unsigned integer of batch entry sizes and component masks.
    void WriteCompact(uint64_t v);
    static size_t CompactSize(uint64_t v);
    // Encodes into out (room for 9 bytes); returns the byte count.
    static size_t EncodeCompact(uint64_t v, uint8_t* out);

    // int32 count, -1 for null; fails past MaxArrayCount, naming the element type.
    void WriteArrayCount(size_t count, std::string_view elementType);

    template <class T> void Write(const T& value);

private:
    void EnsureCapacity(size_t needed) {
        if (needed <= buffer_.size()) return;
        size_t size = std::max(needed, buffer_.size() * 2);
        buffer_.resize(size);
    }
    void WriteLE(uint64_t v, int bytes) {
        EnsureCapacity(position_ + static_cast<size_t>(bytes));
        for (int i = 0; i < bytes; ++i) buffer_[position_++] = static_cast<uint8_t>(v >> (8 * i));
    }

    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
};

// Writers are taken from the pool for one message and returned after it was sent.
class NetworkWriterPool {
public:
    class Handle {
    public:
        explicit Handle(std::unique_ptr<NetworkWriter> w) : writer_(std::move(w)) {}
        Handle(Handle&&) = default;
        Handle& operator=(Handle&&) = default;
        ~Handle();
        NetworkWriter& operator*() { return *writer_; }
        NetworkWriter* operator->() { return writer_.get(); }

    private:
        std::unique_ptr<NetworkWriter> writer_;
    };
    static Handle Get();
    static size_t Available();

private:
    static std::vector<std::unique_ptr<NetworkWriter>>& Pool();
};
