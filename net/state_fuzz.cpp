// Arbitrary bytes as an object's state from the server: the first byte says whether
// it is the full state of a spawn or a change, the rest goes to the object's reader,
// which hands each component its part (fields, then synchronized lists of numbers,
// text and records). Nothing may crash, read out of bounds or allocate more than
// the bytes hold.
#include <cstddef>
#include <cstdint>

#include "net/game_types.h"
#include "net/network_behaviour.h"
#include "net/network_identity.h"
#include "platform/engine/engine.h"

namespace {

class ListsComponent : public NetworkBehaviour {
public:
    ListsComponent() {
        SyncFields({&level, &title, &slot});
        SyncLists({&numbers, &names, &slots, &buffs});
    }
    SyncVar<int32_t> level;
    SyncVar<std::string> title;
    SyncVar<ItemSlot> slot;
    SyncList<int32_t> numbers;
    SyncList<std::string> names;
    SyncList<ItemSlot> slots;
    SyncList<Buff> buffs;
};

class FieldsComponent : public NetworkBehaviour {
public:
    FieldsComponent() { SyncFields({&gold, &party, &guild, &flag}); }
    SyncVar<int64_t> gold;
    SyncVar<Party> party;
    SyncVar<Guild> guild;
    SyncVar<bool> flag;
};

NetworkIdentity& Object() {
    static NetworkIdentity* identity = [] {
        Log::SetMinimumLevel(LogLevel::Error);  // a mismatched check byte is a warning, once per input
        SceneObject& o = SceneObject::Create("fuzzed");
        auto& id = o.AddComponent<NetworkIdentity>();
        o.AddComponent<ListsComponent>();
        o.AddComponent<FieldsComponent>();
        return &id;
    }();
    return *identity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    NetworkIdentity& identity = Object();
    NetworkReader r(std::span<const uint8_t>(data + 1, size - 1));
    try {
        // Twice: a change read after a full state meets the lists as the first one left them.
        identity.DeserializeAll(r, (data[0] & 1) != 0);
        r.SetPosition(0);
        identity.DeserializeAll(r, false);
    } catch (const WireReadError&) {
        // The client drops the connection.
    }
    return 0;
}
