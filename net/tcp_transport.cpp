#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include "net/tcp_transport.h"

#include <array>
#include <asio.hpp>

#include "platform/engine/log.h"

using asio::ip::tcp;

struct TcpServerTransport::Peer : std::enable_shared_from_this<Peer> {
    Peer(asio::io_context& io, int id, TransportLimits limits, std::deque<TransportEvent>* events)
        : socket(io), id(id), limits(limits), events(events), cutter(limits.maxMessageSize) {}

    tcp::socket socket;
    int id;
    TransportLimits limits;
    std::deque<TransportEvent>* events;
    std::string address;
    FrameCutter cutter;
    size_t pending = 0;
    std::array<uint8_t, 16 * 1024> chunk{};
    std::deque<std::vector<uint8_t>> outbox;
    size_t queued = 0;
    bool writing = false;
    bool open = true;

    void Opened() {
        asio::error_code ec;
        auto ep = socket.remote_endpoint(ec);
        if (!ec) address = ep.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        events->push_back({TransportEventKind::Connected, id, {}});
        StartRead();
    }

    void StartRead() {
        auto self = shared_from_this();
        socket.async_read_some(asio::buffer(chunk), [self](const asio::error_code& ec, size_t n) {
            if (!self->open) return;
            if (ec) {
                self->Close();
                return;
            }
            self->pending = n;
            if (self->CutFrames()) self->StartRead();
        });
    }

    // Hands every complete frame on; false when the header was bad and the connection closed.
    bool CutFrames() {
        bool ok = cutter.Feed(std::span<const uint8_t>(chunk.data(), pending), [this](std::span<const uint8_t> f) {
            events->push_back({TransportEventKind::Data, id, std::vector<uint8_t>(f.begin(), f.end())});
        });
        if (!ok) {
            Log::Warning("connection " + std::to_string(id) + " (" + address + ") sent a frame header of " +
                         std::to_string(cutter.badLength) + " bytes; closing it");
            Close();
        }
        return ok;
    }

    void Send(std::span<const uint8_t> frame) {
        if (!open) return;
        std::vector<uint8_t> bytes(4 + frame.size());
        uint32_t len = static_cast<uint32_t>(frame.size());
        bytes[0] = static_cast<uint8_t>(len >> 24);
        bytes[1] = static_cast<uint8_t>(len >> 16);
        bytes[2] = static_cast<uint8_t>(len >> 8);
        bytes[3] = static_cast<uint8_t>(len);
        std::copy(frame.begin(), frame.end(), bytes.begin() + 4);
        queued += bytes.size();
        outbox.push_back(std::move(bytes));
        if (queued > MaxQueuedSendBytes) {
            Log::Warning("connection " + std::to_string(id) + " (" + address + ") does not read its data; closing it");
            Close();
            return;
        }
        if (!writing) StartWrite();
    }

    void StartWrite() {
        writing = true;
        auto self = shared_from_this();
        asio::async_write(socket, asio::buffer(outbox.front()), [self](const asio::error_code& ec, size_t) {
            self->writing = false;
            if (!self->open) return;
            if (ec) {
                self->Close();
                return;
            }
            self->queued -= self->outbox.front().size();
            self->outbox.pop_front();
            if (!self->outbox.empty()) self->StartWrite();
        });
    }

    void Close() {
        if (!open) return;
        open = false;
        asio::error_code ec;
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        outbox.clear();
        cutter.Clear();
        events->push_back({TransportEventKind::Disconnected, id, {}});
    }
};

struct TcpServerTransport::Acceptor {
    explicit Acceptor(asio::io_context& io) : acceptor(io) {}
    tcp::acceptor acceptor;
};

TcpServerTransport::TcpServerTransport(TransportLimits limits)
    : limits_(limits), io_(std::make_unique<asio::io_context>()) {}

TcpServerTransport::~TcpServerTransport() {
    Stop();
    peers_.clear();
    acceptor_.reset();
    io_.reset();
}

uint16_t TcpServerTransport::Listen(uint16_t port, const std::string& address) {
    Stop();
    acceptor_ = std::make_unique<Acceptor>(*io_);
    tcp::endpoint ep(address.empty() ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::make_address(address),
                     port);
    auto& a = acceptor_->acceptor;
    a.open(ep.protocol());
    a.set_option(tcp::acceptor::reuse_address(true));
    a.bind(ep);
    a.listen();
    a.non_blocking(true);
    StartAccept();
    return a.local_endpoint().port();
}

bool TcpServerTransport::Active() const { return acceptor_ && acceptor_->acceptor.is_open(); }

void TcpServerTransport::StartAccept() {
    auto peer = std::make_shared<Peer>(*io_, nextId_, limits_, &events_);
    acceptor_->acceptor.async_accept(peer->socket, [this, peer](const asio::error_code& ec) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !Active()) return;
            Log::Warning("accepting a connection failed: " + ec.message());
        } else {
            peer->id = nextId_++;
            peers_[peer->id] = peer;
            peer->Opened();
        }
        StartAccept();
    });
}

void TcpServerTransport::Stop() {
    if (acceptor_) {
        asio::error_code ec;
        acceptor_->acceptor.close(ec);
    }
    for (auto& [id, peer] : peers_) peer->Close();
    peers_.clear();
    if (io_) {
        io_->poll();
        io_->restart();
    }
}

void TcpServerTransport::Poll() {
    io_->poll();
    io_->restart();
    for (auto it = peers_.begin(); it != peers_.end();) {
        if (!it->second->open) it = peers_.erase(it);
        else ++it;
    }
}

void TcpServerTransport::Send(int connectionId, std::span<const uint8_t> frame) {
    auto it = peers_.find(connectionId);
    if (it != peers_.end()) it->second->Send(frame);
}

void TcpServerTransport::Disconnect(int connectionId) {
    auto it = peers_.find(connectionId);
    if (it == peers_.end()) return;
    it->second->Close();
    peers_.erase(it);
}

std::string TcpServerTransport::Address(int connectionId) const {
    auto it = peers_.find(connectionId);
    return it == peers_.end() ? std::string() : it->second->address;
}

TcpClientTransport::TcpClientTransport(TransportLimits limits)
    : limits_(limits), io_(std::make_unique<asio::io_context>()) {}

TcpClientTransport::~TcpClientTransport() {
    if (peer_) peer_->Close();
    peer_.reset();
    io_.reset();
}

void TcpClientTransport::Connect(const std::string& host, uint16_t port) {
    Disconnect();
    events_.clear();
    io_->restart();
    peer_ = std::make_shared<TcpServerTransport::Peer>(*io_, 0, limits_, &events_);
    connecting_ = true;
    asio::error_code ec;
    std::vector<tcp::endpoint> endpoints;
    auto numeric = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(numeric, port);
    } else {
        // Resolved in place: the resolver's asynchronous form would start a thread.
        tcp::resolver resolver(*io_);
        auto results = resolver.resolve(host, std::to_string(port), ec);
        for (const auto& r : results) endpoints.push_back(r.endpoint());
    }
    if (endpoints.empty()) {
        connecting_ = false;
        Log::Warning("cannot resolve " + host);
        peer_->Close();
        return;
    }
    auto peer = peer_;
    asio::async_connect(peer->socket, endpoints, [this, peer](const asio::error_code& ec, const tcp::endpoint&) {
        if (peer != peer_) return;
        connecting_ = false;
        if (ec) {
            peer->Close();
            return;
        }
        peer->Opened();
    });
}

bool TcpClientTransport::Connected() const { return peer_ && peer_->open && !connecting_; }
bool TcpClientTransport::Connecting() const { return connecting_; }

void TcpClientTransport::Disconnect() {
    connecting_ = false;
    if (peer_) peer_->Close();
    peer_.reset();
}

void TcpClientTransport::Poll() {
    io_->poll();
    io_->restart();
}

void TcpClientTransport::Send(std::span<const uint8_t> frame) {
    if (peer_ && !connecting_) peer_->Send(frame);
}
