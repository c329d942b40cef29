#pragma once
// The networking layer's own messages. Each travels as its uint16 id and then its
// fields in order; the ids are fixed.
#include <cstdint>
#include <string>
#include <vector>

#include "net/wire_math.h"
#include "net/wire_types.h"

// A message type: static Id and Name, Serialize(writer) and static Deserialize(reader).
template <class T>
concept NetworkMessage = requires(const T& m, NetworkWriter& w, NetworkReader& r) {
    { T::Id } -> std::convertible_to<uint16_t>;
    { T::Name } -> std::convertible_to<const char*>;
    m.Serialize(w);
    { T::Deserialize(r) } -> std::same_as<T>;
};

// Messages without fields are their id alone.
#define GAME_EMPTY_MESSAGE(TYPE, ID)                               \
    struct TYPE {                                                  \
        static constexpr uint16_t Id = ID;                         \
        static constexpr const char* Name = #TYPE;                 \
        void Serialize(NetworkWriter&) const {}                    \
        static TYPE Deserialize(NetworkReader&) { return {}; }     \
    };
GAME_EMPTY_MESSAGE(ClockSnapshotMessage, 53182)
GAME_EMPTY_MESSAGE(ClientReadyMessage, 40252)
GAME_EMPTY_MESSAGE(ClientNotReadyMessage, 40959)
GAME_EMPTY_MESSAGE(PlayerRequestMessage, 13085)
GAME_EMPTY_MESSAGE(SpawnBatchStartMessage, 59786)
GAME_EMPTY_MESSAGE(SpawnBatchEndMessage, 34417)
#undef GAME_EMPTY_MESSAGE

enum class SceneChangeKind : uint8_t { Normal = 0, AdditiveLoad = 1, AdditiveUnload = 2 };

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
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    uint32_t netId = 0;
    uint8_t componentIndex = 0;
    uint16_t callId = 0;
    std::vector<uint8_t> payload;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteByte(componentIndex);
        w.WriteUShort(callId);
        w.WriteBytesAndSize(payload);
    }
    static RemoteCallMessage Deserialize(NetworkReader& r) {
        RemoteCallMessage m;
        m.netId = r.ReadUInt();
        m.componentIndex = r.ReadByte();
        m.callId = r.ReadUShort();
        auto p = r.ReadBytesAndSize();
        m.payload.assign(p.begin(), p.end());
        return m;
    }
};
inline constexpr char ServerCommandMessageName[] = "ServerCommandMessage";
inline constexpr char ClientCallMessageName[] = "ClientCallMessage";
using ServerCommandMessage = RemoteCallMessage<46228, ServerCommandMessageName>;
using ClientCallMessage = RemoteCallMessage<33978, ClientCallMessageName>;

struct ObjectSpawnMessage {
    static constexpr uint16_t Id = 16484;
    static constexpr const char* Name = "ObjectSpawnMessage";
    uint32_t netId = 0;
    bool isLocalPlayer = false;
    bool isOwner = false;
    uint64_t sceneId = 0;
    uint32_t assetId = 0;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    std::vector<uint8_t> payload;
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
        auto p = r.ReadBytesAndSize();
        m.payload.assign(p.begin(), p.end());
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
    static OwnerChangeMessage Deserialize(NetworkReader& r) {
        OwnerChangeMessage m;
        m.netId = r.ReadUInt();
        m.isOwner = r.ReadBool();
        m.isLocalPlayer = r.ReadBool();
        return m;
    }
};

template <uint16_t ID, const char* NAME> struct NetIdMessage {
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    uint32_t netId = 0;
    void Serialize(NetworkWriter& w) const { w.WriteUInt(netId); }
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
    std::vector<uint8_t> payload;

    void Serialize(NetworkWriter& w) const {
        w.WriteUInt(netId);
        w.WriteBytesAndSize(payload);
    }
    static ObjectStateMessage Deserialize(NetworkReader& r) {
        ObjectStateMessage m;
        m.netId = r.ReadUInt();
        auto p = r.ReadBytesAndSize();
        m.payload.assign(p.begin(), p.end());
        return m;
    }
};

template <uint16_t ID, const char* NAME> struct TimeMessage {
    static constexpr uint16_t Id = ID;
    static constexpr const char* Name = NAME;
    double localTime = 0;
    void Serialize(NetworkWriter& w) const { w.WriteDouble(localTime); }
    static TimeMessage Deserialize(NetworkReader& r) { return {r.ReadDouble()}; }
};
inline constexpr char PingMessageName[] = "PingMessage";
inline constexpr char PongMessageName[] = "PongMessage";
using PingMessage = TimeMessage<33151, PingMessageName>;
using PongMessage = TimeMessage<10297, PongMessageName>;

// Writes the id and the message.
template <NetworkMessage T> void WriteMessage(NetworkWriter& w, const T& message) {
    w.WriteUShort(T::Id);
    message.Serialize(w);
}
