#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "net/wire_error.h"

// Copies a run that does not overlap the target. Short runs, the common case on the
// wire, take two overlapping fixed-width moves instead of a library call.
inline void CopyBytes(uint8_t* to, const uint8_t* from, size_t count) {
    if (count > 32) {
        std::memcpy(to, from, count);
    } else if (count >= 16) {
        uint8_t head[16], tail[16];
        std::memcpy(head, from, 16);
        std::memcpy(tail, from + count - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + count - 16, tail, 16);
    } else if (count >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count > 0) {
        uint8_t first = from[0], middle = from[count / 2], last = from[count - 1];
        to[0] = first;
        to[count / 2] = middle;
        to[count - 1] = last;
    }
}

// Growable byte buffer with a write position. All numbers little-endian, nothing aligned.
// A value is stored with one room check and one fixed-width store; growing is the rare path.
class NetworkWriter {
public:
    static constexpr size_t MaxStringLength = 65534;
    static constexpr int32_t MaxArrayCount = 16777216;

    NetworkWriter() = default;
    NetworkWriter(NetworkWriter&& o) noexcept
        : buffer_(std::move(o.buffer_)), capacity_(std::exchange(o.capacity_, 0)),
          position_(std::exchange(o.position_, 0)) {}
    NetworkWriter& operator=(NetworkWriter&& o) noexcept {
        buffer_ = std::move(o.buffer_);
        capacity_ = std::exchange(o.capacity_, 0);
        position_ = std::exchange(o.position_, 0);
        return *this;
    }

    void Reset() { position_ = 0; }
    size_t Position() const { return position_; }
    size_t Capacity() const { return capacity_; }
    // Grows the buffer to at least this size.
    void SetCapacity(size_t size) {
        if (size > capacity_) Grow(size);
    }
    // Moves the position back (to overwrite a placeholder) or forward over written bytes.
    void SetPosition(size_t p) {
        if (p > capacity_) Grow(p);
        position_ = p;
    }
    std::span<const uint8_t> ToSpan() const { return {buffer_.get(), position_}; }
    std::vector<uint8_t> ToVector() const { return {buffer_.get(), buffer_.get() + position_}; }
    uint8_t* Data() { return buffer_.get(); }
    // Moves the position over count bytes that are known to fit.
    void Skip(size_t count) { position_ += count; }
    // Room for count bytes at the position, which moves past them; the caller fills them.
    uint8_t* Reserve(size_t count) {
        if (capacity_ - position_ < count) Grow(position_ + count);
        uint8_t* at = buffer_.get() + position_;
        position_ += count;
        return at;
    }

    void WriteByte(uint8_t v) { *Reserve(1) = v; }
    void WriteSByte(int8_t v) { WriteByte(static_cast<uint8_t>(v)); }
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteChar(char16_t v) { WriteUShort(static_cast<uint16_t>(v)); }
    void WriteShort(int16_t v) { WriteUShort(static_cast<uint16_t>(v)); }
    void WriteUShort(uint16_t v) { StoreLE(Reserve(2), v); }
    void WriteInt(int32_t v) { WriteUInt(static_cast<uint32_t>(v)); }
    void WriteUInt(uint32_t v) { StoreLE(Reserve(4), v); }
    void WriteLong(int64_t v) { WriteULong(static_cast<uint64_t>(v)); }
    void WriteULong(uint64_t v) { StoreLE(Reserve(8), v); }
    void WriteFloat(float v) { WriteUInt(std::bit_cast<uint32_t>(v)); }
    void WriteDouble(double v) { WriteULong(std::bit_cast<uint64_t>(v)); }
    // Raw bytes, no header.
    void WriteBytes(const uint8_t* data, size_t count) {
        if (count == 0) return;
        CopyBytes(Reserve(count), data, count);
    }
    void WriteBytes(std::span<const uint8_t> bytes) { WriteBytes(bytes.data(), bytes.size()); }

    // uint16 header (UTF-8 byte count + 1), then the bytes.
    void WriteString(std::string_view text) {
        if (text.size() > MaxStringLength) StringTooLong(text.size());
        uint8_t* at = Reserve(2 + text.size());
        StoreLE(at, static_cast<uint16_t>(text.size() + 1));
        CopyBytes(at + 2, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Header 0 for a null string.
    void WriteNullableString(const std::optional<std::string>& text) {
        if (!text) WriteUShort(0);
        else WriteString(*text);
    }
    // uint32 header (count + 1), then the bytes.
    void WriteBytesAndSize(std::span<const uint8_t> bytes) {
        uint8_t* at = Reserve(4 + bytes.size());
        StoreLE(at, static_cast<uint32_t>(bytes.size() + 1));
        CopyBytes(at + 4, bytes.data(), bytes.size());
    }
    void WriteNullBytes() { WriteUInt(0); }

    // The compact unsigned integer of batch entry sizes and component masks.
    void WriteCompact(uint64_t v) {
        if (v <= 240) WriteByte(static_cast<uint8_t>(v));
        else WriteCompactLong(v);
    }
    static size_t CompactSize(uint64_t v) {
        if (v <= 240) return 1;
        if (v <= 2287) return 2;
        if (v <= 67823) return 3;
        for (int n = 3; n <= 7; ++n)
            if (v < (uint64_t{1} << (8 * n))) return static_cast<size_t>(n) + 1;
        return 9;
    }
    // Encodes into out (room for 9 bytes); returns the byte count.
    static size_t EncodeCompact(uint64_t v, uint8_t* out);

    // int32 count, -1 for null; fails past MaxArrayCount, naming the element type.
    void WriteArrayCount(size_t count, std::string_view elementType) {
        if (count > static_cast<size_t>(MaxArrayCount)) TooManyElements(count, elementType);
        WriteInt(static_cast<int32_t>(count));
    }

    template <class T> void Write(const T& value);

    // Stores v little-endian at out.
    template <class U> static void StoreLE(uint8_t* out, U v) {
        static_assert(std::is_unsigned_v<U>);
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < sizeof(U); ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
        } else {
            std::memcpy(out, &v, sizeof(U));
        }
    }

private:
    void Grow(size_t needed);
    void WriteCompactLong(uint64_t v);
    [[noreturn]] static void StringTooLong(size_t size);
    [[noreturn]] static void TooManyElements(size_t count, std::string_view elementType);

    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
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
