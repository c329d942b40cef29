// Arbitrary bytes as the stream a ready client sends the server, which reads its
// batches and dispatches each message by id as it does for every connection: the
// layer's own messages, and commands with the argument types the game's commands
// take, for an object the client owns and one it does not. Nothing may crash, read
// out of bounds or allocate more than the frame holds.
#include <cstddef>
#include <cstdint>

#include "net/game_types.h"
#include "net/network_behaviour.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"

namespace {

class Commands : public NetworkBehaviour {
public:
    Commands() { SyncFields({&count}); }
    SyncVar<int32_t> count;
    void CmdNumbers(uint8_t, int8_t, bool, char16_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t,
                    float, double) { count = count.Get() + 1; }
    void CmdText(NetworkConnectionToClient* sender, std::string, std::optional<std::string>) {
        if (sender) count = count.Get() + 1;
    }
    void CmdLists(std::vector<int32_t>, std::optional<std::vector<std::string>>, std::optional<int32_t>) {}
    void CmdRecords(ItemSlot, Buff, Party, Guild, std::vector<TradingShackItem>,
                    std::vector<std::optional<MerchantScrollItems>>) {}
    void CmdPlace(Vector3, Quaternion) {}
    void CmdNothing() {}
};

constexpr uint32_t kAsset = 5;

struct World {
    NetworkServer server;
    NetworkClient client;
    World() {
        Engine::ResetForTests();
        Log::SetMinimumLevel(LogLevel::Error);  // every refused message is a warning
        RemoteCalls::Command(0x6101, "Commands.CmdNumbers", &Commands::CmdNumbers);
        RemoteCalls::Command(0x6102, "Commands.CmdText", &Commands::CmdText);
        RemoteCalls::Command(0x6103, "Commands.CmdLists", &Commands::CmdLists);
        RemoteCalls::Command(0x6104, "Commands.CmdRecords", &Commands::CmdRecords);
        RemoteCalls::Command(0x6105, "Commands.CmdPlace", &Commands::CmdPlace);
        RemoteCalls::Command(0x6106, "Commands.CmdNothing", &Commands::CmdNothing, false);
        server.StartWithoutTransport();
        server.AttachToFrameLoop();
        client.AttachToFrameLoop();
        client.RegisterSpawnHandler(kAsset, [](const ObjectSpawnMessage&) { return nullptr; });
        other = &Make("other");
        server.Spawn(*other);
    }
    // A fresh ready connection with an object of its own, beside one it does not own.
    NetworkConnectionToClient& Connect() {
        client.ConnectHost(server);
        client.Ready();
        FrameLoop::RunFrame();
        NetworkConnectionToClient& conn = *server.localConnection();
        server.AddPlayerForConnection(conn, Make("own"));
        return conn;
    }
    SceneObject& Make(const char* name) {
        SceneObject& o = SceneObject::Create(name);
        o.AddComponent<NetworkIdentity>().assetId = kAsset;
        o.AddComponent<Commands>();
        return o;
    }
    SceneObject* other = nullptr;
};

World& TheWorld() {
    static World* world = new World();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    NetworkConnectionToClient& conn = w.Connect();
    FrameCutter cutter(w.server.limits().maxMessageSize);
    cutter.Feed(std::span<const uint8_t>(data, size), [&](std::span<const uint8_t> frame) {
        w.server.DeliverLocalFrame(conn, std::vector<uint8_t>(frame.begin(), frame.end()));
    });
    FrameLoop::RunFrame();  // dispatches the frames; a connection that broke a rule is closed
    w.client.Disconnect();
    FrameLoop::RunFrame();  // its objects go
    return 0;
}
