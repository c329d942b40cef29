#pragma once
// The transport under a Halvex server or client: net/'s framed TCP, one Halvex frame per
// transport message, polled from the Halvex early and late updates.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class TcpServerTransport;
class TcpClientTransport;

namespace Halvex {

// Listeners of one transport event, called in the order they were added.
template <class... Args> class TransportEventList {
public:
    using Fn = std::function<void(Args...)>;
    void Add(Fn fn) { fns_.push_back(std::move(fn)); }
    void Invoke(Args... args) const {
        auto copy = fns_;  // a listener may add another
        for (auto& f : copy) f(args...);
    }
    void Clear() { fns_.clear(); }

private:
    std::vector<Fn> fns_;
};

class HalvexTransport : public Component {
public:
    HalvexTransport();
    explicit HalvexTransport(const nlohmann::json& settings);
    HalvexTransport(const HalvexTransport&) = delete;
    ~HalvexTransport() override;

    // Server: listen address ("" every interface) and port (0 picks a free one); client: the
    // port it connects to.
    std::string address;
    std::uint16_t port = 7777;
    std::size_t maxMessageSize = 64 * 1024;

    // Largest frame on the reliable channel.
    std::size_t GetMaxPacketSize() const { return maxMessageSize; }

    // Server side. Throws when the port cannot be bound.
    std::uint16_t ServerStart();
    void ServerStop();
    bool ServerActive() const;
    void ServerSend(int connectionId, std::span<const std::uint8_t> frame);
    void ServerDisconnect(int connectionId);
    std::string ServerGetClientAddress(int connectionId) const;
    void ServerEarlyUpdate();
    void ServerLateUpdate();
    TransportEventList<int> OnServerConnected;
    TransportEventList<int> OnServerDisconnected;
    TransportEventList<int, std::span<const std::uint8_t>> OnServerDataReceived;

    // Client side.
    void ClientConnect(const std::string& host);
    bool ClientConnected() const;
    void ClientSend(std::span<const std::uint8_t> frame);
    void ClientDisconnect();
    void ClientEarlyUpdate();
    void ClientLateUpdate();
    TransportEventList<> OnClientConnected;
    TransportEventList<> OnClientDisconnected;
    TransportEventList<std::span<const std::uint8_t>> OnClientDataReceived;

private:
    void RaiseServerEvents();
    void RaiseClientEvents();
    std::unique_ptr<TcpServerTransport> server_;
    std::unique_ptr<TcpClientTransport> client_;
};

}  // namespace Halvex
