/*
 * Connects the framed TCP server and client objects to the event lists that Halvex listens on.
 * Either object is created at its first start or connect; until then the other calls do nothing or
 * return an empty result. The early update polls the sockets and hands queued events to the
 * listeners, while the late update polls without raising anything. Stopping and disconnecting also
 * raise what is queued, at once.
 */
#include "chat/halvex/halvex_transport.h"

#include "net/tcp_transport.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"

namespace Halvex {

HalvexTransport::HalvexTransport(const nlohmann::json& s) {
    address = Json::GetString(s, "address", address);
    port = static_cast<std::uint16_t>(Json::GetInt(s, "port", port));
    maxMessageSize = static_cast<std::size_t>(Json::GetInt(s, "maxMessageSize", static_cast<int>(maxMessageSize)));
}

// Both are defined here because the header only declares the two TCP classes, and unique_ptr needs
// the complete types to destroy them.
HalvexTransport::HalvexTransport() = default;
HalvexTransport::~HalvexTransport() = default;

namespace {
TransportLimits Limits(std::size_t max) {
    TransportLimits l;
    l.maxMessageSize = max;
    return l;
}
}  // namespace

// The TCP object survives a stop and is used again, so maxMessageSize counts only at the first
// start. The bound port is written back: a start with port 0 that gets 50000 leaves port at 50000,
// and a restart asks for 50000 again.
std::uint16_t HalvexTransport::ServerStart() {
    if (!server_) server_ = std::make_unique<TcpServerTransport>(Limits(maxMessageSize));
    port = server_->Listen(port, address);
    return port;
}

void HalvexTransport::ServerStop() {
    if (server_) server_->Stop();
    RaiseServerEvents();
}

bool HalvexTransport::ServerActive() const { return server_ && server_->Active(); }

void HalvexTransport::ServerSend(int connectionId, std::span<const std::uint8_t> frame) {
    if (server_) server_->Send(connectionId, frame);
}

void HalvexTransport::ServerDisconnect(int connectionId) {
    if (server_) server_->Disconnect(connectionId);
}

std::string HalvexTransport::ServerGetClientAddress(int connectionId) const {
    return server_ ? server_->Address(connectionId) : std::string();
}

void HalvexTransport::RaiseServerEvents() {
    if (!server_) return;
    auto& events = server_->Events();
    while (!events.empty()) {
        // The event is taken off the queue before its listeners run, so a listener may stop the
        // server and drain the rest from inside this loop. The span passed on points into this
        // local event and is valid only during the call; a listener that needs the bytes later
        // must copy them.
        TransportEvent e = std::move(events.front());
        events.pop_front();
        switch (e.kind) {
            case TransportEventKind::Connected: OnServerConnected.Invoke(e.connectionId); break;
            case TransportEventKind::Disconnected: OnServerDisconnected.Invoke(e.connectionId); break;
            case TransportEventKind::Data:
                OnServerDataReceived.Invoke(e.connectionId, std::span<const std::uint8_t>(e.data));
                break;
        }
    }
}

void HalvexTransport::ServerEarlyUpdate() {
    if (!server_) return;
    server_->Poll();
    RaiseServerEvents();
}

// Pushes out what the frame queued; events found now wait for the next early update.
void HalvexTransport::ServerLateUpdate() {
    if (server_) server_->Poll();
}

void HalvexTransport::ClientConnect(const std::string& host) {
    if (!client_) client_ = std::make_unique<TcpClientTransport>(Limits(maxMessageSize));
    client_->Connect(host, port);
}

bool HalvexTransport::ClientConnected() const { return client_ && client_->Connected(); }

void HalvexTransport::ClientSend(std::span<const std::uint8_t> frame) {
    if (client_) client_->Send(frame);
}

void HalvexTransport::ClientDisconnect() {
    if (!client_) return;
    client_->Disconnect();
    // Raised here so that listeners learn of the disconnect within this call and not at the next
    // early update.
    RaiseClientEvents();
}

void HalvexTransport::RaiseClientEvents() {
    if (!client_) return;
    auto& events = client_->Events();
    while (!events.empty()) {
        TransportEvent e = std::move(events.front());
        events.pop_front();
        switch (e.kind) {
            case TransportEventKind::Connected: OnClientConnected.Invoke(); break;
            case TransportEventKind::Disconnected: OnClientDisconnected.Invoke(); break;
            case TransportEventKind::Data: OnClientDataReceived.Invoke(std::span<const std::uint8_t>(e.data)); break;
        }
        // The queue belongs to client_, so it must not be looked at again once client_ is gone.
        if (!client_) return;
    }
}

void HalvexTransport::ClientEarlyUpdate() {
    if (!client_) return;
    client_->Poll();
    RaiseClientEvents();
}

void HalvexTransport::ClientLateUpdate() {
    if (client_) client_->Poll();
}

}  // namespace Halvex
