/*
 * Gives each message one struct that holds both its writer and its reader, so the two ends share a
 * layout. WriteMessage puts the id first and then calls Serialize; on arrival the id picks an
 * entry in MessageHandlers, whose call runs that type's Deserialize on the bytes that follow.
 * Nothing on the wire names a field, so Serialize, Deserialize and, where present, WireSize and
 * Store have to change together. Store leaves out the id and needs WireSize() bytes of room at
 * out.
 */
#pragma once
// The networking layer's own messages. Each travels as its uint16 id and then its
// fields in order; the ids are fixed. A payload is a view: of the received frame
// when read (valid while its handler runs), of the sender's bytes when written.
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "net/wire_math.h"
#include "net/wire_types.h"

// A message type: static Id and Name, Serialize(writer) and static Deserialize(reader).
// A message of a layout whose size is known up front also has WireSize() and
// Store(out), which lays the same bytes as Serialize into WireSize() bytes at out.
template <class T>
concept NetworkMessage = requires(const T& m, NetworkWriter& w, NetworkReader& r) {
    { T::Id } -> std::convertible_to<uint16_t>;
    { T::Name } -> std::convertible_to<const char*>;
    // Any result type passes here, while Deserialize must return exactly T, not a reference or a
    // type that converts to it.
    m.Serialize(w);
    { T::Deserialize(r) } -> std::same_as<T>;
};

// Messages without fields are their id alone.
#define GAME_EMPTY_MESSAGE(TYPE, ID)                               \
    struct TYPE {                                                  \
        static constexpr uint16_t Id = ID;                         \
        static constexpr const char* Name = #TYPE;                 \
        void Serialize(NetworkWriter&) const {}                    \
        size_t WireSize() const { return 0; }                      \
        void Store(uint8_t*) const {}                              \
        static TYPE Deserialize(NetworkReader&) { return {}; }     \
    };
// An id must differ from that of every other message handled by the same table: MessageHandlers
// finds entries by id alone, so setting a second type with the same id replaces the first one's
// handler.
GAME_EMPTY_MESSAGE(ClockSnapshotMessage, 53182)
GAME_EMPTY_MESSAGE(ClientReadyMessage, 40252)
GAME_EMPTY_MESSAGE(ClientNotReadyMessage, 40959)
GAME_EMPTY_MESSAGE(PlayerRequestMessage, 13085)
GAME_EMPTY_MESSAGE(SpawnBatchStartMessage, 59786)
GAME_EMPTY_MESSAGE(SpawnBatchEndMessage, 34417)
#undef GAME_EMPTY_MESSAGE

enum class SceneChangeKind : uint8_t { Normal = 0, AdditiveLoad = 1, AdditiveUnload = 2 };

// The name is an owned string, not a view, so a handler may keep it after the frame is gone.
// Without WireSize and Store the type does not meet KnownSizeMessage and can only be written
// through Serialize.
struct SceneChangeMessage {
    static constexpr uint16_t Id = 30259;
    static constexpr const char* Name = "SceneChangeMessage";
    std::string sceneName;
    SceneChangeKind kind = SceneChangeKind::Normal;
    bool customHandling = false;

    void Serialize(NetworkWriter& w) const {
        w.WriteString(sceneName);
        w.Write(kind);
        w.WriteBool(customHandling);
    }
    static SceneChangeMessage Deserialize(NetworkReader& r) {
        SceneChangeMessage m;
        m.sceneName = r.ReadString();
        m.kind = r.Read<SceneChangeKind>();
        m.customHandling = r.ReadBool();
        return m;
    }
};

// ServerCommandMessage and ClientCallMessage share one layout.
template <uint16_t ID, const char* NAME> struct RemoteCallMessage {
    // The id is part of the type, so commands and client calls stay distinct types and get
    // separate handlers although their fields are the same.
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    uint32_t netId = 0;
    // SendCommandPayload fills this from the calling component's own index; one byte limits it to
    // 0 to 255.
    uint8_t componentIndex = 0;
    uint16_t callId = 0;
    std::span<const uint8_t> payload;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteByte(componentIndex);
        w.WriteUShort(callId);
        w.WriteBytesAndSize(payload);
    }
    // 11 is 4 for netId, 1 for componentIndex, 2 for callId and 4 for the length prefix; a payload
    // of 20 bytes gives 31.
    size_t WireSize() const { return 11 + payload.size(); }
    void Store(uint8_t* out) const {
        NetworkWriter::StoreLE(out, netId);
        out[4] = componentIndex;
        NetworkWriter::StoreLE(out + 5, callId);
        // The prefix holds the size plus one: an empty payload stores 1, one of 20 bytes stores
        // 21. The cast fixes its width at four bytes, which the payload's start at offset 11
        // relies on.
        NetworkWriter::StoreLE(out + 7, static_cast<uint32_t>(payload.size() + 1));
        CopyBytes(out + 11, payload.data(), payload.size());
    }
    static RemoteCallMessage Deserialize(NetworkReader& r) {
        RemoteCallMessage m;
        m.netId = r.ReadUInt();
        m.componentIndex = r.ReadByte();
        m.callId = r.ReadUShort();
        m.payload = r.ReadBytesAndSize();
        return m;
    }
};
// A string literal cannot be a template argument, so the names are arrays with linkage. Being
// inline, each is one object across all translation units, which keeps the message types built on
// it identical everywhere.
inline constexpr char ServerCommandMessageName[] = "ServerCommandMessage";
inline constexpr char ClientCallMessageName[] = "ClientCallMessage";
using ServerCommandMessage = RemoteCallMessage<46228, ServerCommandMessageName>;
using ClientCallMessage = RemoteCallMessage<33978, ClientCallMessageName>;

struct ObjectSpawnMessage {
    static constexpr uint16_t Id = 16484;
    static constexpr const char* Name = "ObjectSpawnMessage";
    uint32_t netId = 0;
    // Travels before isOwner here, but after it in OwnerChangeMessage. Both are single bytes, so a
    // swap on one side would compile and read without any error, only with the roles exchanged.
    bool isLocalPlayer = false;
    bool isOwner = false;
    uint64_t sceneId = 0;
    uint32_t assetId = 0;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    std::span<const uint8_t> payload;
    uint8_t nation = 0;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteBool(isLocalPlayer);
        w.WriteBool(isOwner);
        w.WriteULong(sceneId);
        w.WriteUInt(assetId);
        w.Write(position);
        w.Write(rotation);
        w.Write(scale);
        w.WriteBytesAndSize(payload);
        w.WriteByte(nation);
    }
    // 63 is 18 for the ids and flags (4 + 1 + 1 + 8 + 4), 40 for ten floats, 4 for the length
    // prefix and 1 for nation; a payload of 10 bytes gives 73.
    size_t WireSize() const { return 63 + payload.size(); }
    void Store(uint8_t* out) const {
        NetworkWriter::StoreLE(out, netId);
        out[4] = isLocalPlayer ? 1 : 0;
        out[5] = isOwner ? 1 : 0;
        NetworkWriter::StoreLE(out + 6, sceneId);
        NetworkWriter::StoreLE(out + 14, assetId);
        // The order here is the wire order and has to match what Serialize writes for the three
        // values, with w as the last part of the rotation.
        const float floats[10] = {position.x, position.y, position.z, rotation.x, rotation.y,
                                  rotation.z, rotation.w, scale.x,    scale.y,    scale.z};
        // Float i lands at 18 + 4 * i: position.x at 18, rotation.w (i = 6) at 42, scale.z (i = 9)
        // at 54, ending at 58 where the length prefix begins. bit_cast keeps the float's bits; a
        // numeric cast would drop the fraction.
        for (size_t i = 0; i < 10; ++i) NetworkWriter::StoreLE(out + 18 + 4 * i, std::bit_cast<uint32_t>(floats[i]));
        NetworkWriter::StoreLE(out + 58, static_cast<uint32_t>(payload.size() + 1));
        CopyBytes(out + 62, payload.data(), payload.size());
        // nation follows a payload of variable length, so its place moves: offset 62 after an
        // empty payload, 72 after 10 bytes.
        out[62 + payload.size()] = nation;
    }
    static ObjectSpawnMessage Deserialize(NetworkReader& r) {
        ObjectSpawnMessage m;
        m.netId = r.ReadUInt();
        m.isLocalPlayer = r.ReadBool();
        m.isOwner = r.ReadBool();
        m.sceneId = r.ReadULong();
        m.assetId = r.ReadUInt();
        m.position = r.Read<Vector3>();
        m.rotation = r.Read<Quaternion>();
        m.scale = r.Read<Vector3>();
        m.payload = r.ReadBytesAndSize();
        m.nation = r.ReadByte();
        return m;
    }
};

struct OwnerChangeMessage {
    static constexpr uint16_t Id = 61436;
    static constexpr const char* Name = "OwnerChangeMessage";
    uint32_t netId = 0;
    bool isOwner = false;
    bool isLocalPlayer = false;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteBool(isOwner);
        w.WriteBool(isLocalPlayer);
    }
    size_t WireSize() const { return 6; }
    void Store(uint8_t* out) const {
        NetworkWriter::StoreLE(out, netId);
        out[4] = isOwner ? 1 : 0;
        out[5] = isLocalPlayer ? 1 : 0;
    }
    static OwnerChangeMessage Deserialize(NetworkReader& r) {
        OwnerChangeMessage m;
        m.netId = r.ReadUInt();
        m.isOwner = r.ReadBool();
        m.isLocalPlayer = r.ReadBool();
        return m;
    }
};

// One layout for messages that only name an object. ObjectConcealMessage, for example, goes to a
// ready connection when InterestManager drops one object from what it observes.
template <uint16_t ID, const char* NAME> struct NetIdMessage {
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    uint32_t netId = 0;
    void Serialize(NetworkWriter& w) const { w.WriteUInt(netId); }
    size_t WireSize() const { return 4; }
    void Store(uint8_t* out) const { NetworkWriter::StoreLE(out, netId); }
    static NetIdMessage Deserialize(NetworkReader& r) { return {r.ReadUInt()}; }
};
inline constexpr char ObjectRemoveMessageName[] = "ObjectRemoveMessage";
inline constexpr char ObjectConcealMessageName[] = "ObjectConcealMessage";
using ObjectRemoveMessage = NetIdMessage<54308, ObjectRemoveMessageName>;
using ObjectConcealMessage = NetIdMessage<3662, ObjectConcealMessageName>;

struct ObjectStateMessage {
    static constexpr uint16_t Id = 1041;
    static constexpr const char* Name = "ObjectStateMessage";
    uint32_t netId = 0;
    std::span<const uint8_t> payload;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteBytesAndSize(payload);
    }
    // 4 bytes of netId and 4 of length prefix come before the payload, which therefore starts at
    // offset 8.
    size_t WireSize() const { return 8 + payload.size(); }
    void Store(uint8_t* out) const {
        NetworkWriter::StoreLE(out, netId);
        NetworkWriter::StoreLE(out + 4, static_cast<uint32_t>(payload.size() + 1));
        CopyBytes(out + 8, payload.data(), payload.size());
    }
    static ObjectStateMessage Deserialize(NetworkReader& r) {
        ObjectStateMessage m;
        // One call reads both fields in wire order: it fills netId through its argument and
        // returns the payload.
        m.payload = r.ReadUIntAndBytes(m.netId);
        return m;
    }
};

template <uint16_t ID, const char* NAME> struct TimeMessage {
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    double localTime = 0;
    void Serialize(NetworkWriter& w) const { w.WriteDouble(localTime); }
    size_t WireSize() const { return 8; }
    // The double's 64 bits are stored unchanged, so the receiver gets back exactly the value that
    // was sent, without rounding.
    void Store(uint8_t* out) const { NetworkWriter::StoreLE(out, std::bit_cast<uint64_t>(localTime)); }
    static TimeMessage Deserialize(NetworkReader& r) { return {r.ReadDouble()}; }
};
inline constexpr char PingMessageName[] = "PingMessage";
inline constexpr char PongMessageName[] = "PongMessage";
using PingMessage = TimeMessage<33151, PingMessageName>;
using PongMessage = TimeMessage<10297, PongMessageName>;

// Writes the id and the message.
template <NetworkMessage T> void WriteMessage(NetworkWriter& w, const T& message) {
    // The id has to lead, because the receiver must know it before it can choose a Deserialize. A
    // PingMessage takes 2 + 8 = 10 bytes in all.
    w.WriteUShort(T::Id);
    message.Serialize(w);
}

// Tests only that both calls compile. That Store fills exactly WireSize() bytes, the same ones as
// Serialize, is a duty of each type that the compiler does not check.
template <class T>
concept KnownSizeMessage = NetworkMessage<T> && requires(const T& m, uint8_t* out) {
    { m.WireSize() } -> std::convertible_to<size_t>;
    m.Store(out);
};
