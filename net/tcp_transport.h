#pragma once
// TCP transport over Asio, polled by the frame loop (no threads). The byte stream
// is cut into frames of a 4-byte big-endian length and that many bytes.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/batcher.h"

namespace asio {
class io_context;
}

enum class TransportEventKind { Connected, Data, Disconnected };

struct TransportEvent {
    TransportEventKind kind;
    int connectionId = 0;
    std::vector<uint8_t> data;  // one frame body for Data
};

// Caps a peer that stops reading: past this many queued bytes it is closed.
inline constexpr size_t MaxQueuedSendBytes = 16 * 1024 * 1024;

class TcpServerTransport {
public:
    explicit TcpServerTransport(TransportLimits limits = {});
    ~TcpServerTransport();
    TcpServerTransport(const TcpServerTransport&) = delete;
    TcpServerTransport& operator=(const TcpServerTransport&) = delete;

    // Listens on the address (empty: every interface); port 0 picks a free one. Returns the port.
    uint16_t Listen(uint16_t port, const std::string& address = "");
    bool Active() const;
    void Stop();
    // Runs whatever socket work is ready without blocking; events collect in Events().
    void Poll();
    std::deque<TransportEvent>& Events() { return events_; }

    void Send(int connectionId, std::span<const uint8_t> frame);
    void Disconnect(int connectionId);
    std::string Address(int connectionId) const;
    const TransportLimits& Limits() const { return limits_; }

    struct Peer;

private:
    friend struct Peer;
    void StartAccept();
    void Close(int connectionId);

    TransportLimits limits_;
    std::unique_ptr<asio::io_context> io_;
    struct Acceptor;
    std::unique_ptr<Acceptor> acceptor_;
    std::map<int, std::shared_ptr<Peer>> peers_;
    std::deque<TransportEvent> events_;
    int nextId_ = 1;
};

class TcpClientTransport {
public:
    explicit TcpClientTransport(TransportLimits limits = {});
    ~TcpClientTransport();
    TcpClientTransport(const TcpClientTransport&) = delete;
    TcpClientTransport& operator=(const TcpClientTransport&) = delete;

    // Starts connecting; the outcome arrives as a Connected or Disconnected event.
    void Connect(const std::string& host, uint16_t port);
    bool Connected() const;
    bool Connecting() const;
    void Disconnect();
    void Poll();
    std::deque<TransportEvent>& Events() { return events_; }
    void Send(std::span<const uint8_t> frame);
    const TransportLimits& Limits() const { return limits_; }

private:
    TransportLimits limits_;
    std::unique_ptr<asio::io_context> io_;
    std::shared_ptr<TcpServerTransport::Peer> peer_;
    std::deque<TransportEvent> events_;
    bool connecting_ = false;
};
