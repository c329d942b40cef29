/*
 * Moves framed messages between a transport and the registered handlers, for the client and the
 * server end alike. Frame-loop hooks set in Awake drive the transport, whose data events,
 * subscribed in Start, lead to HandleData. There a frame whose callback id matches a waiting
 * callback goes to that callback, and other frames go through the connection to the handler table,
 * which connections share with their owner. Sending runs the other way, through WriteFrame and a
 * size check, and a request first stores its callback under a new id.
 */
#include "chat/halvex/halvex_network.h"

#include "platform/engine/application.h"

#include "chat/halvex/chat_server.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Halvex {

namespace {
double RealNow() { return Time::realtimeSinceStartupAsDouble(); }
}  // namespace

int HalvexNetworkMessage::connectionId() const { return conn ? conn->connectionId : -1; }

// The answer carries the request's own callback id, which is how HandleData on the asking side
// finds the waiting callback. For a message with id 0 it goes out as an ordinary message.
bool HalvexNetworkMessage::Reply(const Message& msg) {
    if (!conn) return false;
    return conn->Send(WriteFrame(msg, callbackId));
}

bool HalvexNetworkMessage::Reply() { return Reply(Message()); }

void HalvexNetworkConnection::Initialize(HalvexClient* owner, std::string networkAddress, int networkHostId,
                                         int networkConnectionId) {
    client = owner;
    server = nullptr;
    address = std::move(networkAddress);
    hostId = networkHostId;
    connectionId = networkConnectionId;
}

// Clearing client matters here: GetActiveHalvex and TransportSend look at client first, so a
// leftover pointer would win over the new server.
void HalvexNetworkConnection::Initialize(HalvexServer* owner, std::string networkAddress, int networkHostId,
                                         int networkConnectionId) {
    server = owner;
    client = nullptr;
    address = std::move(networkAddress);
    hostId = networkHostId;
    connectionId = networkConnectionId;
}

HalvexCommon* HalvexNetworkConnection::GetActiveHalvex() const {
    if (client) return client;
    return server;
}

bool HalvexNetworkConnection::SendBytes(std::span<const std::uint8_t> bytes) {
    HalvexCommon* owner = GetActiveHalvex();
    HalvexTransport* t = owner ? owner->GetTransport() : nullptr;
    if (t && bytes.size() > t->GetMaxPacketSize()) {
        Log::Error("NetworkConnection:SendBytes cannot send packet larger than " + std::to_string(t->GetMaxPacketSize()) +
                   " bytes");
        return false;
    }
    if (bytes.empty()) {
        Log::Error("NetworkConnection:SendBytes cannot send zero bytes");
        return false;
    }
    return TransportSend(bytes);
}

bool HalvexNetworkConnection::TransportSend(std::span<const std::uint8_t> bytes) {
    if (client) {
        client->Send(bytes);
        return true;
    }
    if (server) return server->SendToClient(connectionId, bytes);
    return false;
}

void HalvexNetworkConnection::TransportReceive(std::span<const std::uint8_t> bytes) {
    HalvexReader reader(bytes);
    std::uint16_t msgType = 0;
    if (!HalvexCommon::UnpackMessage(reader, msgType)) {
        Log::Error("Unknown message ID 0 connId:" + std::to_string(connectionId));
        return;
    }
    std::int32_t callbackId = reader.Remaining() >= 4 ? reader.ReadInt32() : 0;
    if (InvokeHandler(msgType, reader, callbackId)) lastMessageTime = Time::time();
}

// The result says whether a handler exists for this id, not whether it succeeded. Exceptions pass
// on to the caller, which is why HandleData wraps the call in RunGuarded.
bool HalvexNetworkConnection::InvokeHandler(std::uint16_t msgType, HalvexReader reader, std::int32_t callbackId) {
    if (!m_MessageHandlers) return false;
    auto it = m_MessageHandlers->find(msgType);
    if (it == m_MessageHandlers->end()) return false;
    HalvexNetworkMessage msg;
    msg.msgType = msgType;
    msg.conn = this;
    msg.reader = reader;
    msg.callbackId = callbackId;
    auto handler = it->second;  // the handler may replace itself
    handler(msg);
    return true;
}

HalvexCommon::HalvexCommon(const nlohmann::json& s) {
    DontDestroy = Json::GetBool(s, "DontDestroy", DontDestroy);
    AutoStart = Json::GetBool(s, "AutoStart", AutoStart);
    networkAddress = Json::GetString(s, "networkAddress", networkAddress);
}

HalvexCommon::~HalvexCommon() = default;

// The table is changed in place, so connections that already share it use the new handler from
// their next message on. The last registration for an id wins.
void HalvexCommon::RegisterHandlerId(int id, HalvexNetworkMessageDelegate handler) {
    if (messageHandlers_->count(id)) Log::Info("NetworkConnection.RegisterHandler replacing " + std::to_string(id));
    (*messageHandlers_)[id] = std::move(handler);
}

bool HalvexCommon::UnpackMessage(HalvexReader& reader, std::uint16_t& msgType) {
    if (reader.Remaining() < 2) {
        msgType = 0;
        return false;
    }
    msgType = reader.ReadUInt16();
    return true;
}

// Found on first use and then cached. A failed lookup is not cached, so a transport added later is
// still found, and each call without one logs again.
HalvexTransport* HalvexCommon::GetTransport() {
    if (!transport_) transport_ = GetComponent<HalvexTransport>();
    if (!transport_) Log::Error("Halvex has no Transport component. Networking won't work without a Transport");
    return transport_;
}

// The hooks capture this, so OnDestroy has to remove them before the object goes. The subclasses
// come here only after claiming their instance slot, so a rejected duplicate gets no hooks.
void HalvexCommon::Awake() {
    early_ = FrameLoop::AddHook(FramePhase::EarlyUpdate, [this] { NetworkEarlyUpdate(); });
    late_ = FrameLoop::AddHook(FramePhase::LateUpdate, [this] { NetworkLateUpdate(); });
}

void HalvexCommon::OnDestroy() {
    FrameLoop::RemoveHook(early_);
    FrameLoop::RemoveHook(late_);
    early_ = late_ = 0;
}

std::int32_t HalvexCommon::AddCallback(CallbackHandler callback, int connectionId) {
    ++callbackIdIndex;
    if (callbackIdIndex <= 0) callbackIdIndex = 1;  // 0 means "no answer wanted"
    // The deadline is absolute: a callback added at second 100 expires after 130. callbackIdIndex
    // keeps the id just given, and SendToAll reads it from there.
    callbacks[callbackIdIndex] = CallbackData{std::move(callback), RealNow() + callbackTimeout, connectionId};
    return callbackIdIndex;
}

// False is reserved for HalvexReadError, because the server closes the peer on false. Other
// standard exceptions are logged and count as true, so a failing handler does not cost the peer
// its connection.
bool HalvexCommon::RunGuarded(const std::function<void()>& fn, const std::string& what) {
    try {
        fn();
        return true;
    } catch (const HalvexReadError& e) {
        Log::Warning("[Halvex] - malformed " + what + ": " + e.what());
        return false;
    } catch (const std::exception& e) {
        Log::Error("[Halvex] - " + what + " failed: " + e.what());
        return true;
    }
}

void HalvexCommon::CheckCallbackTimeouts() {
    double now = RealNow();
    for (auto it = callbacks.begin(); it != callbacks.end(); ++it) {
        if (now > it->second.timeout) {
            // Moved out and erased before the call, since the callback may send again and so add
            // to the map. With three expired entries the last is reached on the third frame.
            CallbackHandler cb = std::move(it->second.callback);
            callbacks.erase(it);
            RunGuarded([&] { cb(nullptr); }, "callback time-out");
            return;  // one per frame
        }
    }
}

// ---- client ----

HalvexClient* HalvexClient::instance = nullptr;

HalvexClient::HalvexClient(const nlohmann::json& s) : HalvexCommon(s) {
    AutoReconnect = Json::GetBool(s, "AutoReconnect", AutoReconnect);
    ReconnectDelayInSeconds = Json::GetFloat(s, "ReconnectDelayInSeconds", ReconnectDelayInSeconds);
}

HalvexClient::~HalvexClient() {
    if (instance == this) instance = nullptr;
}

void HalvexClient::Awake() {
    if (ClaimInstance(instance)) HalvexCommon::Awake();
}

void HalvexClient::OnDestroy() {
    HalvexCommon::OnDestroy();
    ReleaseInstance(instance);
}

// The connection exists before the transport events are subscribed, because their handlers use it,
// and AutoStart comes last so that no event of the first connect is missed.
void HalvexClient::Start() {
    clientID = 0;
    connection_ = std::make_unique<HalvexNetworkConnection>();
    connection_->Initialize(this, networkAddress, clientID, connectionID);
    connection_->SetHandlers(messageHandlers_);
    if (HalvexTransport* t = GetTransport()) {
        t->OnClientConnected.Add([this] { HandleConnected(); });
        t->OnClientDataReceived.Add([this](std::span<const std::uint8_t> d) { HandleData(d); });
        t->OnClientDisconnected.Add([this] { HandleDisconnected(); });
    }
    if (AutoStart) StartHalvex();
}

void HalvexClient::StartHalvex() {
    active = true;
    if (HalvexTransport* t = GetTransport()) t->ClientConnect(networkAddress);
    OnStartHalvex();
    reconnectTimer = RealNow() + ReconnectDelayInSeconds;
}

void HalvexClient::StartHalvex(const std::string& address) {
    if (address.empty()) return;
    networkAddress = address;
    StartHalvex();
}

// active goes first so that Update does not reconnect. HandleDisconnected is called directly, and
// if the transport raises its event as well, the state check there lets the second call pass
// without effect.
void HalvexClient::StopHalvex() {
    active = false;
    if (HalvexTransport* t = GetTransport()) t->ClientDisconnect();
    HandleDisconnected();
}

void HalvexClient::HandleConnected() {
    if (!connection_) {
        Log::Error("Skipped Connect message handling because m_Connection is null.");
        return;
    }
    connectState = ConnectState::Connected;
}

// OnStopHalvex runs once per change to Disconnected, including a first attempt that fails from
// None; later failed retries find the state already set. Callbacks still waiting are not cancelled
// here and end through their time-out.
void HalvexClient::HandleDisconnected() {
    if (connectState == ConnectState::Disconnected) return;
    connectState = ConnectState::Disconnected;
    OnStopHalvex();
}

// With the default delay, a start at second 100 is repeated after 105 if the client is still not
// connected. reconnectTimer is 0 until the first StartHalvex, so nothing is retried before it.
void HalvexClient::Update() {
    if (AutoReconnect && active && connectState != ConnectState::Connected && reconnectTimer > 0 &&
        RealNow() > reconnectTimer) {
        reconnectTimer = RealNow() + ReconnectDelayInSeconds;
        StartHalvex();
    }
}

void HalvexClient::OnApplicationQuit() { StopHalvex(); }

void HalvexClient::Send(const Message& msg) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ClientConnected()) return;
    Send(WriteFrame(msg, 0));
}

// While the transport is not connected the callback is dropped with the message and is not called,
// not even with nullptr.
void HalvexClient::Send(const Message& msg, CallbackHandler callback) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ClientConnected()) return;
    auto frame = WriteFrame(msg, 0);  // written first: a message that cannot be written keeps no callback
    std::int32_t id = AddCallback(std::move(callback), connectionID);
    // Writes the id over the zero at bytes 2 to 5, behind the 2-byte message id, lowest byte
    // first: 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(id) >> (8 * i));
    Send(frame);
}

void HalvexClient::Send(std::span<const std::uint8_t> data) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ClientConnected()) return;
    if (data.empty() || data.size() > t->GetMaxPacketSize()) {
        Log::Error("NetworkConnection:SendBytes cannot send packet of " + std::to_string(data.size()) + " bytes");
        return;
    }
    t->ClientSend(data);
}

void HalvexClient::HandleData(std::span<const std::uint8_t> data) {
    HalvexReader reader(data);
    std::uint16_t msgType = 0;
    if (!UnpackMessage(reader, msgType)) {
        Log::Error("Unknown message ID 0");
        return;
    }
    std::int32_t callbackId = reader.Remaining() >= 4 ? reader.ReadInt32() : 0;
    // An id with no waiting callback can be the other side's request or a late answer. It goes to
    // the handler table with the id kept, so that the handler can Reply.
    auto it = callbackId != 0 ? callbacks.find(callbackId) : callbacks.end();
    if (it != callbacks.end()) {
        CallbackHandler cb = std::move(it->second.callback);
        callbacks.erase(it);
        HalvexNetworkMessage msg{msgType, connection_.get(), reader, callbackId};
        RunGuarded([&] { cb(&msg); }, "answer " + std::to_string(msgType));
        return;
    }
    if (!connection_) return;
    // The result is not used: a malformed message is logged and the client stays connected, where
    // the server would close the peer.
    RunGuarded([&] { connection_->InvokeHandler(msgType, reader, callbackId); }, "message " + std::to_string(msgType));
}

// Does not use GetTransport, which would log an error on every frame while there is no transport.
void HalvexClient::NetworkEarlyUpdate() {
    if (HalvexTransport* t = transport_ ? transport_ : GetComponent<HalvexTransport>()) t->ClientEarlyUpdate();
}

void HalvexClient::NetworkLateUpdate() {
    CheckCallbackTimeouts();
    if (HalvexTransport* t = transport_ ? transport_ : GetComponent<HalvexTransport>()) t->ClientLateUpdate();
}

// ---- server ----

HalvexServer* HalvexServer::instance = nullptr;

HalvexServer::HalvexServer(const nlohmann::json& s) : HalvexCommon(s) {}

HalvexServer::~HalvexServer() {
    if (instance == this) instance = nullptr;
}

void HalvexServer::Awake() {
    if (ClaimInstance(instance)) HalvexCommon::Awake();
}

void HalvexServer::OnDestroy() {
    HalvexCommon::OnDestroy();
    ReleaseInstance(instance);
}

void HalvexServer::Start() {
    if (HalvexTransport* t = GetTransport()) {
        t->OnServerConnected.Add([this](int id) { HandleConnect(id); });
        t->OnServerDisconnected.Add([this](int id) { HandleDisconnect(id); });
        t->OnServerDataReceived.Add([this](int id, std::span<const std::uint8_t> d) { HandleData(id, d); });
    }
    if (AutoStart) StartHalvex();
}

void HalvexServer::StartHalvex() {
    Log::Info("[HalvexServer] - Start");
    HalvexTransport* t = GetTransport();
    if (!t) return;
    std::uint16_t port = 0;
    try {
        port = t->ServerStart();
    } catch (const std::exception& e) {
        // A server that cannot listen serves nobody: the process stops rather than idle.
        Log::Error("[HalvexServer] - cannot listen on " + (t->address.empty() ? std::string("*") : t->address) + ":" +
                   std::to_string(t->port) + ": " + e.what() + "; stopping");
        Application::Quit(1);
        return;
    }
    Log::Info("[HalvexServer] - listening on port " + std::to_string(port));
    serverHostId = 0;
    connectState = ConnectState::Connected;
    OnStartHalvex();
}

// Emptied before the stop so that disconnect events raised during it find no connection and return
// early, and again afterwards for any connection taken meanwhile. OnApplicationQuit keeps the
// connections until the transport has stopped, so there such events still go through
// RemoveConnection.
void HalvexServer::StopHalvex() {
    connections.clear();
    if (HalvexTransport* t = GetTransport()) t->ServerStop();
    connections.clear();
    serverHostId = -1;
    connectState = ConnectState::Disconnected;
    OnStopHalvex();
}

void HalvexServer::OnStartHalvex() { Log::Info("[HalvexServer] - Server started listening"); }
void HalvexServer::OnStopHalvex() { Log::Info("[HalvexServer] - Server stopping"); }

void HalvexServer::OnApplicationQuit() {
    Log::Info("[HalvexServer] Stopping Server");
    if (HalvexTransport* t = GetTransport()) t->ServerStop();
    connections.clear();
    serverHostId = -1;
    connectState = ConnectState::Disconnected;
}

// The connection is stored as the last step, so an exception on the way leaves no half-built
// entry. An id that is already present keeps its connection.
void HalvexServer::HandleConnect(int connectionId) {
    try {
        std::string address = GetTransport()->ServerGetClientAddress(connectionId);
        if (connections.count(connectionId)) return;
        auto conn = std::make_unique<HalvexNetworkConnection>();
        conn->Initialize(this, address, serverHostId, connectionId);
        conn->SetHandlers(messageHandlers_);
        conn->isReady = true;
        connections[connectionId] = std::move(conn);
    } catch (const std::exception& e) {
        Log::Warning(std::string("[HalvexServer] - connection not taken: ") + e.what());
    }
}

void HalvexServer::HandleDisconnect(int connectionId) {
    auto it = connections.find(connectionId);
    if (it == connections.end()) return;
    it->second->isReady = false;
    RemoveConnection(connectionId);
}

// Erasing frees the connection, so pointers to it are void from then on. Exceptions from the chat
// are caught so that the waiting callbacks are still detached. Those are not dropped: with -2 as
// their peer, a new connection under a reused id cannot answer them, and they end by time-out.
bool HalvexServer::RemoveConnection(int connectionId) {
    bool was = connections.erase(connectionId) != 0;
    if (chatServer) {
        try {
            chatServer->ForgetConnection(connectionId);
        } catch (const std::exception& e) {
            Log::Error(std::string("[HalvexServer] - chat clean-up failed: ") + e.what());
        }
    }
    // Answers can no longer come from it.
    for (auto& [id, cb] : callbacks)
        if (cb.connectionId == connectionId) cb.connectionId = -2;
    return was;
}

void HalvexServer::HandleData(int connectionId, std::span<const std::uint8_t> data) {
    auto header = ReadFrameHeader(data);
    auto conn = connections.find(connectionId);
    if (conn == connections.end()) {
        Log::Error("HandleData: Unknown connectionId: " + std::to_string(connectionId));
        return;
    }
    if (!header || data.size() < kFrameHeaderSize) {
        Log::Error("Unknown message ID 0 connId:" + std::to_string(connectionId));
        Disconnect(connectionId);
        return;
    }
    // An answer counts only from the peer that was asked. If callback 7 waits for peer 3, a frame
    // with id 7 from peer 4 leaves it waiting and is handled as an ordinary message.
    auto cb = header->callbackId != 0 ? callbacks.find(header->callbackId) : callbacks.end();
    if (cb != callbacks.end() && cb->second.connectionId == connectionId) {
        CallbackHandler fn = std::move(cb->second.callback);
        callbacks.erase(cb);
        HalvexNetworkMessage msg{header->msgType, conn->second.get(), HalvexReader(data), header->callbackId};
        msg.reader.SetPosition(kFrameHeaderSize);
        bool ok = RunGuarded([&] { fn(&msg); }, "answer " + std::to_string(header->msgType));
        CountSendToAllAnswer(header->callbackId);
        if (!ok) Disconnect(connectionId);
        return;
    }
    HalvexNetworkConnection* c = conn->second.get();
    // An unknown message id is no failure here: InvokeHandler returns false, which is not passed
    // on, and the peer stays.
    bool ok = RunGuarded([&] { c->TransportReceive(data); }, "message " + std::to_string(header->msgType));
    if (!ok) Disconnect(connectionId);  // a peer that sends broken bodies is closed
}

// An id belongs to one broadcast at most. With ids 4, 5 and 6 required, the answers raise the
// count to 1, 2 and 3, and the third reports Success. A peer that stays silent keeps the count
// short, and the entry then ends by time-out.
void HalvexServer::CountSendToAllAnswer(std::int32_t callbackId) {
    for (auto it = sendToAllFinishedCallbacks.begin(); it != sendToAllFinishedCallbacks.end(); ++it) {
        if (it->requiredCallbackIds.count(callbackId)) ++it->callbacks;
        if (it->callbacks >= static_cast<int>(it->requiredCallbackIds.size())) {
            auto fn = std::move(it->callback);
            sendToAllFinishedCallbacks.erase(it);
            RunGuarded([&] { fn(CallbackStatus::Success); }, "send-to-all completion");
            return;
        }
    }
}

bool HalvexServer::SendToClient(int connectionId, const Message& msg) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ServerActive()) {
        Log::Error("Server.Send: not connected!");
        return false;
    }
    auto it = connections.find(connectionId);
    if (it == connections.end()) return false;
    return it->second->Send(WriteFrame(msg, 0));
}

// False from the checks means the callback was not stored. Once AddCallback has run it stays
// stored even if Send then fails, and gets nullptr at its time-out.
bool HalvexServer::SendToClient(int connectionId, const Message& msg, CallbackHandler callback) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ServerActive()) {
        Log::Error("Server.Send: not connected!");
        return false;
    }
    auto it = connections.find(connectionId);
    if (it == connections.end()) return false;
    auto frame = WriteFrame(msg, 0);
    std::int32_t id = AddCallback(std::move(callback), connectionId);
    for (int i = 0; i < 4; ++i) frame[2 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(id) >> (8 * i));
    return it->second->Send(frame);
}

// The last step below the connection: it hands the bytes to the transport without the size and
// zero-length checks of SendBytes.
bool HalvexServer::SendToClient(int connectionId, std::span<const std::uint8_t> data) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ServerActive()) {
        Log::Error("Server.Send: not connected!");
        return false;
    }
    t->ServerSend(connectionId, data);
    return true;
}

bool HalvexServer::SendToAll(const Message& msg) { return SendToAll(msg, nullptr, nullptr); }
bool HalvexServer::SendToAll(const Message& msg, CallbackHandler callback) {
    return SendToAll(msg, std::move(callback), nullptr);
}

// finishedCallback takes effect only together with callback, because without one no ids are handed
// out to wait for. True says that the sends were tried, not that each succeeded.
bool HalvexServer::SendToAll(const Message& msg, CallbackHandler callback,
                             SendToAllFinishedCallbackHandler finishedCallback) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ServerActive()) {
        Log::Error("Server.Send: not connected!");
        return false;
    }
    SendToAllFinishedCallbackData entry;
    if (!callback) {
        // One frame for everyone.
        auto frame = WriteFrame(msg, 0);
        for (auto& [id, conn] : connections) conn->Send(frame);
        return true;
    }
    // The ids are copied because a send may change connections; SendToClient looks each one up
    // again and returns false if it has gone.
    std::vector<int> ids;
    for (auto& [id, conn] : connections) ids.push_back(id);
    for (int id : ids) {
        // callbackIdIndex still holds the id AddCallback gave inside SendToClient, so it must be
        // read before another request is sent.
        if (SendToClient(id, msg, callback)) entry.requiredCallbackIds.insert(callbackIdIndex);
    }
    if (finishedCallback) {
        entry.callback = std::move(finishedCallback);
        entry.timeout = RealNow() + callbackTimeout;
        sendToAllFinishedCallbacks.push_back(std::move(entry));
    }
    return true;
}

bool HalvexServer::SendToAll(std::span<const std::uint8_t> bytes) {
    HalvexTransport* t = GetTransport();
    if (!t || !t->ServerActive()) {
        Log::Error("Server.Send: not connected!");
        return false;
    }
    for (auto& [id, conn] : connections) conn->Send(bytes);
    return true;
}

// Only asks the transport. The entry in connections stays until the transport's disconnect event
// reaches HandleDisconnect.
void HalvexServer::Disconnect(int connectionId) {
    if (HalvexTransport* t = GetTransport()) t->ServerDisconnect(connectionId);
}

std::string HalvexServer::GetConnectionInfo(int connectionId) {
    HalvexTransport* t = GetTransport();
    return t ? t->ServerGetClientAddress(connectionId) : std::string();
}

// One single callback and one broadcast can expire in the same frame. A callback that timed out
// was not counted as an answer, so its broadcast ends with Timeout.
void HalvexServer::CheckCallbackTimeouts() {
    HalvexCommon::CheckCallbackTimeouts();
    double now = RealNow();
    for (auto it = sendToAllFinishedCallbacks.begin(); it != sendToAllFinishedCallbacks.end(); ++it) {
        if (now > it->timeout) {
            auto fn = std::move(it->callback);
            sendToAllFinishedCallbacks.erase(it);
            RunGuarded([&] { fn(CallbackStatus::Timeout); }, "send-to-all time-out");
            return;
        }
    }
}

void HalvexServer::NetworkEarlyUpdate() {
    if (HalvexTransport* t = transport_ ? transport_ : GetComponent<HalvexTransport>()) t->ServerEarlyUpdate();
}

void HalvexServer::NetworkLateUpdate() {
    CheckCallbackTimeouts();
    if (HalvexTransport* t = transport_ ? transport_ : GetComponent<HalvexTransport>()) t->ServerLateUpdate();
}

void RegisterHalvexNetworkComponents() {
    Scene::RegisterComponent<HalvexTransport>("HalvexTransport");
    Scene::RegisterComponent<HalvexServer>("HalvexServer");
    Scene::RegisterComponent<HalvexClient>("HalvexClient");
}

}  // namespace Halvex
