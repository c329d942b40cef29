#pragma once
// The registry of writers and readers: one WireType<T> per type that can travel,
// with Write(writer, value) and Read(reader). Composite records call the
// WireType of each field in order.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "net/network_reader.h"
#include "net/network_writer.h"

template <class T, class Enable = void> struct WireType;

#define GAME_WIRE_PRIMITIVE(T, NAME, WRITE, READ)                               \
    template <> struct WireType<T> {                                            \
        static constexpr const char* Name = NAME;                              \
        static void Write(NetworkWriter& w, const T& v) { w.WRITE(v); }         \
        static T Read(NetworkReader& r) { return r.READ(); }                    \
    };
GAME_WIRE_PRIMITIVE(uint8_t, "byte", WriteByte, ReadByte)
GAME_WIRE_PRIMITIVE(int8_t, "sbyte", WriteSByte, ReadSByte)
GAME_WIRE_PRIMITIVE(bool, "bool", WriteBool, ReadBool)
GAME_WIRE_PRIMITIVE(char16_t, "char", WriteChar, ReadChar)
GAME_WIRE_PRIMITIVE(int16_t, "short", WriteShort, ReadShort)
GAME_WIRE_PRIMITIVE(uint16_t, "ushort", WriteUShort, ReadUShort)
GAME_WIRE_PRIMITIVE(int32_t, "int", WriteInt, ReadInt)
GAME_WIRE_PRIMITIVE(uint32_t, "uint", WriteUInt, ReadUInt)
GAME_WIRE_PRIMITIVE(int64_t, "long", WriteLong, ReadLong)
GAME_WIRE_PRIMITIVE(uint64_t, "ulong", WriteULong, ReadULong)
GAME_WIRE_PRIMITIVE(float, "float", WriteFloat, ReadFloat)
GAME_WIRE_PRIMITIVE(double, "double", WriteDouble, ReadDouble)
#undef GAME_WIRE_PRIMITIVE

// A string that is never null on this side; a null from the peer reads as empty.
template <> struct WireType<std::string> {
    static constexpr const char* Name = "string";
    static void Write(NetworkWriter& w, const std::string& v) { w.WriteString(v); }
    static std::string Read(NetworkReader& r) { return r.ReadString(); }
};

// Enumerations: a 32-bit underlying type travels as int32, a byte as that byte.
template <class E> struct WireType<E, std::enable_if_t<std::is_enum_v<E>>> {
    using U = std::underlying_type_t<E>;
    static_assert(sizeof(U) == 4 || sizeof(U) == 1, "enumerations travel as int32 or as one byte");
    static constexpr const char* Name = "enum";
    static void Write(NetworkWriter& w, const E& v) {
        if constexpr (sizeof(U) == 4) w.WriteInt(static_cast<int32_t>(v));
        else w.WriteByte(static_cast<uint8_t>(v));
    }
    static E Read(NetworkReader& r) {
        if constexpr (sizeof(U) == 4) return static_cast<E>(r.ReadInt());
        else return static_cast<E>(r.ReadByte());
    }
};

template <class T> struct IsStdOptional : std::false_type {};
template <class T> struct IsStdOptional<std::optional<T>> : std::true_type {};

// optional<string> is the nullable string; optional<vector<T>> the nullable array
// or list; any other optional is an optional primitive with a presence byte.
template <> struct WireType<std::optional<std::string>> {
    static constexpr const char* Name = "string";
    static void Write(NetworkWriter& w, const std::optional<std::string>& v) { w.WriteNullableString(v); }
    static std::optional<std::string> Read(NetworkReader& r) { return r.ReadNullableString(); }
};

template <class T> struct WireType<std::optional<std::vector<T>>> {
    static constexpr const char* Name = "array";
    static void Write(NetworkWriter& w, const std::optional<std::vector<T>>& v) {
        if (!v) {
            w.WriteInt(-1);
            return;
        }
        w.WriteArrayCount(v->size(), WireType<T>::Name);
        for (const T& e : *v) WireType<T>::Write(w, e);
    }
    static std::optional<std::vector<T>> Read(NetworkReader& r) {
        auto count = r.ReadArrayCount(WireType<T>::Name);
        if (!count) return std::nullopt;
        std::vector<T> out;
        out.reserve(*count);
        for (size_t i = 0; i < *count; ++i) out.push_back(WireType<T>::Read(r));
        return out;
    }
};

// A list that is never null on this side; a null from the peer reads as empty.
template <class T> struct WireType<std::vector<T>> {
    static constexpr const char* Name = "array";
    static void Write(NetworkWriter& w, const std::vector<T>& v) {
        w.WriteArrayCount(v.size(), WireType<T>::Name);
        for (const T& e : v) WireType<T>::Write(w, e);
    }
    static std::vector<T> Read(NetworkReader& r) {
        auto count = r.ReadArrayCount(WireType<T>::Name);
        std::vector<T> out;
        if (!count) return out;
        out.reserve(*count);
        for (size_t i = 0; i < *count; ++i) out.push_back(WireType<T>::Read(r));
        return out;
    }
};

template <class T>
struct WireType<std::optional<T>, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static constexpr const char* Name = "optional";
    static void Write(NetworkWriter& w, const std::optional<T>& v) {
        w.WriteBool(v.has_value());
        if (v) WireType<T>::Write(w, *v);
    }
    static std::optional<T> Read(NetworkReader& r) {
        if (!r.ReadBool()) return std::nullopt;
        return WireType<T>::Read(r);
    }
};

template <class T> void NetworkWriter::Write(const T& value) { WireType<T>::Write(*this, value); }
template <class T> T NetworkReader::Read() { return WireType<T>::Read(*this); }
