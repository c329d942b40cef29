/*
 * Puts both ends of the messaging on one abstract component base. The base holds what both need:
 * handlers keyed by message id, callbacks waiting under their own ids, and the frame hooks. The
 * client has one connection and the server a map of them; a connection points back to its owner
 * without owning it. Awake claims the instance slot and sets the hooks, Start subscribes to the
 * transport, and StartHalvex then opens it.
 */
#pragma once
// The Halvex messaging core: handler table and waiting callbacks shared by server and client,
// the per-peer connection and the received message.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_transport.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene_object.h"

namespace Halvex {

class HalvexClient;
class HalvexServer;
class HalvexNetworkConnection;
class ChatServer;
class HalvexCommon;

// On the server Connected means that the transport is listening, not that a peer is there. On the
// client the transport's connect event sets it.
enum class ConnectState { None = 0, Connecting = 1, Connected = 2, Disconnected = 3 };

// HandleData builds this with a braced list in field order, so the order matters and a constructor
// of its own would break that. conn is not owned and goes when its peer is removed; keep
// connectionId() for later use instead.
class HalvexNetworkMessage {
public:
    std::uint16_t msgType = 0;
    HalvexNetworkConnection* conn = nullptr;
    HalvexReader reader;  // after the 6-byte header
    std::int32_t callbackId = 0;

    int connectionId() const;
    // Throws HalvexReadError for a short body or a null message.
    template <class T> T ReadMessage() {
        T msg;
        // Moves this message's reader on, so a second call reads what follows the first body, not
        // the same bytes again.
        msg.Deserialize(reader);
        return msg;
    }
    // Answers under this message's callback id.
    bool Reply(const Message& msg);
    bool Reply();
};

using HalvexNetworkMessageDelegate = std::function<void(HalvexNetworkMessage&)>;
// Called with the answer, or with nullptr when none came in time.
using CallbackHandler = std::function<void(HalvexNetworkMessage*)>;
using SendToAllFinishedCallbackHandler = std::function<void(CallbackStatus)>;
using HandlerTable = std::map<int, HalvexNetworkMessageDelegate>;

// One peer as seen from one end. Initialize sets either client or server and clears the other,
// which decides where the bytes go.
class HalvexNetworkConnection {
public:
    void Initialize(HalvexClient* owner, std::string networkAddress, int networkHostId, int networkConnectionId);
    void Initialize(HalvexServer* owner, std::string networkAddress, int networkHostId, int networkConnectionId);
    void SetHandlers(std::shared_ptr<HandlerTable> handlers) { m_MessageHandlers = std::move(handlers); }

    bool Send(std::span<const std::uint8_t> bytes) { return SendBytes(bytes); }
    bool SendBytes(std::span<const std::uint8_t> bytes);
    bool TransportSend(std::span<const std::uint8_t> bytes);
    // Reads the frame from its start and hands it to the handler of its id.
    void TransportReceive(std::span<const std::uint8_t> bytes);
    bool InvokeHandler(std::uint16_t msgType, HalvexReader reader, std::int32_t callbackId);
    // Clears the flag only; nothing is sent and the transport is not told.
    // HalvexServer::Disconnect is the call that asks the transport to close a peer.
    void Disconnect() { isReady = false; }

    bool isConnected() const { return hostId != -1; }
    HalvexCommon* GetActiveHalvex() const;

    std::shared_ptr<HandlerTable> m_MessageHandlers;
    int hostId = -1;
    int connectionId = -1;
    bool isReady = false;
    std::string address;
    float lastMessageTime = 0;
    HalvexClient* client = nullptr;
    HalvexServer* server = nullptr;
};

struct CallbackData {
    CallbackHandler callback;
    // A point in real time, not a length: the moment of adding plus callbackTimeout.
    double timeout = 0;
    int connectionId = -1;  // the server's peer the request went to; answers count only from it
};

class HalvexCommon : public Component {
public:
    HalvexCommon() = default;
    explicit HalvexCommon(const nlohmann::json& settings);
    ~HalvexCommon() override;

    bool DontDestroy = true;
    bool AutoStart = true;
    std::string networkAddress = "localhost";
    ConnectState connectState = ConnectState::None;
    bool isConnected() const { return connectState == ConnectState::Connected; }
    // The last id handed out, not the next one; SendToAll depends on this.
    std::int32_t callbackIdIndex = 0;
    std::map<std::int32_t, CallbackData> callbacks;
    static constexpr double callbackTimeout = 30;

    template <class T> void RegisterHandler(HalvexNetworkMessageDelegate handler) {
        RegisterHandlerId(IdOf<T>(), std::move(handler));
    }
    template <class T> void UnRegisterHandler() { messageHandlers_->erase(IdOf<T>()); }
    void RegisterHandlerId(int id, HalvexNetworkMessageDelegate handler);
    // Empties the shared table, so open connections lose their handlers at once as well.
    void ClearHandlers() { messageHandlers_->clear(); }
    const HandlerTable& messageHandlers() const { return *messageHandlers_; }
    template <class T> static std::uint16_t GetId() { return IdOf<T>(); }
    static bool UnpackMessage(HalvexReader& reader, std::uint16_t& msgType);

    HalvexTransport* GetTransport();
    virtual void CheckCallbackTimeouts();
    virtual void StartHalvex() = 0;
    virtual void StopHalvex() = 0;

    void Awake() override;
    void OnDestroy() override;

protected:
    virtual void NetworkEarlyUpdate() = 0;
    virtual void NetworkLateUpdate() = 0;
    std::int32_t AddCallback(CallbackHandler callback, int connectionId);
    // Runs a handler or callback: a malformed body is logged and reported as false.
    static bool RunGuarded(const std::function<void()>& fn, const std::string& what);
    // One instance of each kind lives when DontDestroy is set: a later one destroys itself (false).
    template <class T> bool ClaimInstance(T*& slot) {
        auto* self = static_cast<T*>(this);
        if (DontDestroy && slot && slot != self) {
            // Takes the whole scene object away, with the other components on it.
            Destroy(sceneObject());
            return false;
        }
        // Without DontDestroy a later instance takes the slot over from the earlier one, which is
        // not destroyed here.
        slot = self;
        if (DontDestroy) DontDestroyOnLoad(sceneObject());
        return true;
    }
    // A rejected duplicate also comes through here when it is destroyed, and must not clear the
    // slot of the instance that stays.
    template <class T> void ReleaseInstance(T*& slot) {
        if (slot == this) slot = nullptr;
    }

    // Made with the object, so handlers can be registered before Start. Connections share it
    // instead of copying it, so later registrations reach them.
    std::shared_ptr<HandlerTable> messageHandlers_ = std::make_shared<HandlerTable>();
    HalvexTransport* transport_ = nullptr;

private:
    FrameLoop::HookId early_ = 0, late_ = 0;
};

class HalvexClient : public HalvexCommon {
public:
    HalvexClient() = default;
    explicit HalvexClient(const nlohmann::json& settings);
    HalvexClient(const HalvexClient&) = delete;
    ~HalvexClient() override;

    bool AutoReconnect = true;
    int clientID = -1;
    int connectionID = 0;
    float ReconnectDelayInSeconds = 5;
    double reconnectTimer = 0;
    // Whether a connection is wanted, set by StartHalvex and cleared by StopHalvex; connectState
    // says whether there is one.
    bool active = false;
    static HalvexClient* instance;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    void StartHalvex() override;
    void StartHalvex(const std::string& address);
    void StopHalvex() override;
    // Runs on each attempt to connect, retries included, and does not show that the connection
    // stands.
    virtual void OnStartHalvex() {}
    virtual void OnStopHalvex() {}

    // Lost, silently, while the transport is not connected.
    void Send(const Message& msg);
    void Send(const Message& msg, CallbackHandler callback);
    void Send(std::span<const std::uint8_t> data);
    HalvexNetworkConnection* connection() { return connection_.get(); }

protected:
    void NetworkEarlyUpdate() override;
    void NetworkLateUpdate() override;

private:
    void HandleConnected();
    void HandleDisconnected();
    void HandleData(std::span<const std::uint8_t> data);
    // Made in Start and null before it; connection() then returns null too.
    std::unique_ptr<HalvexNetworkConnection> connection_;
};

// One SendToAll that waits for its answers. callbacks counts those that came, and the entry is
// done when it reaches the number of required ids.
struct SendToAllFinishedCallbackData {
    SendToAllFinishedCallbackHandler callback;
    std::set<std::int32_t> requiredCallbackIds;
    int callbacks = 0;
    double timeout = 0;
};

class HalvexServer : public HalvexCommon {
public:
    HalvexServer() = default;
    explicit HalvexServer(const nlohmann::json& settings);
    HalvexServer(const HalvexServer&) = delete;
    ~HalvexServer() override;

    int serverHostId = -1;
    // Owns the connections: removing an entry frees the object, so other holders of the pointer
    // must let go by then.
    std::map<int, std::unique_ptr<HalvexNetworkConnection>> connections;
    std::deque<SendToAllFinishedCallbackData> sendToAllFinishedCallbacks;
    // Not owned. When set, RemoveConnection tells it which connection to forget.
    ChatServer* chatServer = nullptr;
    static HalvexServer* instance;

    void Awake() override;
    void Start() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    void StartHalvex() override;
    void StopHalvex() override;
    virtual void OnStartHalvex();
    virtual void OnStopHalvex();

    bool SendToClient(int connectionId, const Message& msg);
    bool SendToClient(int connectionId, const Message& msg, CallbackHandler callback);
    bool SendToClient(int connectionId, std::span<const std::uint8_t> data);
    bool SendToAll(const Message& msg);
    bool SendToAll(const Message& msg, CallbackHandler callback);
    bool SendToAll(const Message& msg, CallbackHandler callback, SendToAllFinishedCallbackHandler finishedCallback);
    bool SendToAll(std::span<const std::uint8_t> bytes);
    void Disconnect(int connectionId);
    std::string GetConnectionInfo(int connectionId);
    bool RemoveConnection(int connectionId);
    bool HasConnection(int connectionId) const { return connections.count(connectionId) != 0; }
    // Adds the broadcasts' own deadlines to the single callbacks of the base.
    void CheckCallbackTimeouts() override;

protected:
    void NetworkEarlyUpdate() override;
    void NetworkLateUpdate() override;

private:
    void HandleConnect(int connectionId);
    void HandleDisconnect(int connectionId);
    void HandleData(int connectionId, std::span<const std::uint8_t> data);
    void CountSendToAllAnswer(std::int32_t callbackId);
};

void RegisterHalvexNetworkComponents();

}  // namespace Halvex
