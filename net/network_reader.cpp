/*
 * Checks what incoming data claims about its strings and arrays before the caller gets to use it.
 * Null has its own encoding, a zero header for strings and a negative count for arrays, and comes
 * back as nullopt. Other values that do not fit raise WireReadError.
 */
#include "net/network_reader.h"

#include "net/network_writer.h"

bool IsValidUtf8(std::span<const uint8_t> b) {
    size_t i = 0, n = b.size();
    while (i < n) {
        uint8_t c = b[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // 0xC0 and 0xC1 could only start overlong forms, so two-byte sequences need no range check
        // afterwards. A stray continuation byte matches no branch and is refused.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            uint8_t cc = b[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // E0 81 81 decodes to 0x41, which fits in one byte, so it is refused as overlong.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> NetworkReader::ReadNullableString() {
    uint16_t header = ReadUShort();
    if (header == 0) return std::nullopt;
    // The header is the size plus one: 1 is an empty string, 6 means five bytes.
    size_t size = header - 1u;
    auto bytes = ReadBytesSpan(size);
    if (!IsValidUtf8(bytes)) throw WireReadError("invalid UTF-8 in a string");
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void NetworkReader::PastTheEnd(size_t n, size_t left) {
    throw WireReadError("read past the end of the data: needs " + std::to_string(n) + " bytes, " +
                        std::to_string(left) + " left");
}

std::optional<size_t> NetworkReader::ReadArrayCount(std::string_view elementType) {
    int32_t count = ReadInt();
    if (count < 0) return std::nullopt;
    if (count > NetworkWriter::MaxArrayCount)
        throw WireReadError("too many elements of " + std::string(elementType) + ": " + std::to_string(count) +
                            ", the limit is " + std::to_string(NetworkWriter::MaxArrayCount));
    if (static_cast<size_t>(count) > Remaining())
        throw WireReadError("element count of " + std::string(elementType) + " (" + std::to_string(count) +
                            ") exceeds the bytes left");
    return static_cast<size_t>(count);
}
