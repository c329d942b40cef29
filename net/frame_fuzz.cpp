// Arbitrary bytes as a client's stream: frame headers, batches, entries, message
// ids and the readers of the layer's messages and of the game's records. Nothing
// may crash, read out of bounds or allocate more than the frame holds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "net/batcher.h"
#include "net/game_types.h"
#include "net/messages.h"

namespace {

// Decodes T back to back until the bytes run out or a read throws. Each call has its own reader,
// so a failure ends the attempt for this type only. Every T used here must consume at least one
// byte or throw, or the loop would never end.
template <class T> void ReadPayloadAs(std::span<const uint8_t> payload) {
    NetworkReader r(payload);
    try {
        while (r.Remaining() > 0) (void)r.Read<T>();
    } catch (const WireReadError&) {
    }
}

// Each call starts again at the first byte, so one payload goes through all the listed readers,
// whatever record it was meant to hold.
void ReadPayload(std::span<const uint8_t> payload) {
    ReadPayloadAs<ItemSlot>(payload);
    ReadPayloadAs<Buff>(payload);
    ReadPayloadAs<Guild>(payload);
    ReadPayloadAs<Party>(payload);
    ReadPayloadAs<std::vector<std::optional<MerchantScrollItems>>>(payload);
    ReadPayloadAs<std::optional<std::vector<std::string>>>(payload);
    ReadPayloadAs<std::vector<TradingShackItem>>(payload);
}

// Keyed by T::Id, so a second type with the same id would replace the first. Read errors pass
// through to the caller.
template <class T> void Add(std::unordered_map<uint16_t, std::function<void(NetworkReader&)>>& t) {
    t[T::Id] = [](NetworkReader& r) { (void)T::Deserialize(r); };
}

const std::unordered_map<uint16_t, std::function<void(NetworkReader&)>>& Handlers() {
    // Built on the first call and kept for later inputs.
    static auto table = [] {
        std::unordered_map<uint16_t, std::function<void(NetworkReader&)>> t;
        Add<ClockSnapshotMessage>(t);
        Add<ClientReadyMessage>(t);
        Add<ClientNotReadyMessage>(t);
        Add<PlayerRequestMessage>(t);
        Add<SceneChangeMessage>(t);
        Add<OwnerChangeMessage>(t);
        Add<SpawnBatchStartMessage>(t);
        Add<SpawnBatchEndMessage>(t);
        Add<ObjectRemoveMessage>(t);
        Add<ObjectConcealMessage>(t);
        Add<PingMessage>(t);
        Add<PongMessage>(t);
        // The temporary message lives until the whole expression ends, so its payload stays valid
        // while ReadPayload runs.
        t[ServerCommandMessage::Id] = [](NetworkReader& r) { ReadPayload(ServerCommandMessage::Deserialize(r).payload); };
        t[ClientCallMessage::Id] = [](NetworkReader& r) { ReadPayload(ClientCallMessage::Deserialize(r).payload); };
        t[ObjectSpawnMessage::Id] = [](NetworkReader& r) { ReadPayload(ObjectSpawnMessage::Deserialize(r).payload); };
        t[ObjectStateMessage::Id] = [](NetworkReader& r) { ReadPayload(ObjectStateMessage::Deserialize(r).payload); };
        return t;
    }();
    return table;
}

}  // namespace

// The cutter is new for each input, so no partial frame carries over and a failing input can be
// replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TransportLimits limits;
    FrameCutter cutter(limits.maxMessageSize);
    cutter.Feed(std::span<const uint8_t>(data, size), [](std::span<const uint8_t> frame) {
        double remote = 0;
        // Caught inside the frame callback, so an error abandons the rest of this batch without
        // unwinding through the cutter. Other exception types escape and count as a crash.
        try {
            ReadBatch(frame, remote, [](std::span<const uint8_t> entry) {
                NetworkReader r(entry);
                uint16_t id = r.ReadUShort();
                auto it = Handlers().find(id);
                if (it == Handlers().end()) throw WireReadError("unknown message id");
                it->second(r);
            });
        } catch (const WireReadError&) {
            // The server drops such a connection.
        }
    });
    return 0;
}
