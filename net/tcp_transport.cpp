#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include "net/tcp_transport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>

#include "platform/engine/log.h"

using asio::ip::tcp;

struct TcpServerTransport::Peer : std::enable_shared_from_this<Peer> {
    Peer(asio::io_context& io, int id, TransportLimits limits, std::deque<TransportEvent>* events,
         TcpServerTransport* owner = nullptr)
        : socket(io), id(id), limits(limits), events(events), owner(owner), cutter(limits.maxMessageSize) {}

    tcp::socket socket;
    int id;
    TransportLimits limits;
    std::deque<TransportEvent>* events;
    TcpServerTransport* owner;  // the server side's guards; none on a client
    std::string address;
    // Input handed on that the frame loop has not taken yet; reading pauses at the owner's cap.
    size_t inBytes = 0, inFrames = 0;
    bool paused = false;
    int fullPolls = 0;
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
        socket.non_blocking(true, ec);  // a direct write takes what fits and never waits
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
            if (!self->CutFrames()) return;
            // A peer at its cap waits for the frame loop; Poll reads on once its input is taken.
            if (self->owner && self->owner->InputFull(*self)) {
                self->paused = true;
                return;
            }
            self->StartRead();
        });
    }

    // Hands every complete frame on; false when the header was bad and the connection closed.
    bool CutFrames() {
        bool ok = cutter.Feed(std::span<const uint8_t>(chunk.data(), pending), [this](std::span<const uint8_t> f) {
            events->push_back({TransportEventKind::Data, id, std::vector<uint8_t>(f.begin(), f.end())});
            inBytes += f.size();
            ++inFrames;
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
        const uint32_t len = static_cast<uint32_t>(frame.size());
        const std::array<uint8_t, 4> header{static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                                            static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
        const size_t total = header.size() + frame.size();
        size_t sent = 0;
        if (!writing && outbox.empty()) {
            // Header and batch go to the socket in one gathered write; only what it does not take
            // at once is copied and queued.
            const std::array<asio::const_buffer, 2> parts{asio::buffer(header), asio::buffer(frame.data(), frame.size())};
            asio::error_code ec;
            sent = socket.write_some(parts, ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) {
                sent = 0;
            } else if (ec) {
                Close();
                return;
            }
            if (sent == total) return;
        }
        std::vector<uint8_t> bytes;
        bytes.reserve(total - sent);
        if (sent < header.size()) bytes.insert(bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(sent), header.end());
        const size_t fromFrame = sent > header.size() ? sent - header.size() : 0;
        bytes.insert(bytes.end(), frame.begin() + static_cast<std::ptrdiff_t>(fromFrame), frame.end());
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

// Accepting waits after a failure (descriptors exhausted, memory short) instead of spinning.
struct TcpServerTransport::AcceptPause {
    bool waiting = false;
    std::chrono::steady_clock::time_point resumeAt{};
    std::chrono::milliseconds backoff{0};
    uint64_t failures = 0;
};

namespace {
constexpr std::chrono::milliseconds kFirstAcceptBackoff{20};
constexpr std::chrono::milliseconds kLastAcceptBackoff{1000};

int OpenSpareDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }
}  // namespace

TcpServerTransport::TcpServerTransport(TransportLimits limits, TransportGuards guards)
    : limits_(limits),
      guards_(guards),
      acceptPause_(std::make_unique<AcceptPause>()),
      io_(std::make_unique<asio::io_context>()) {}

TcpServerTransport::~TcpServerTransport() {
    Stop();
    peers_.clear();
    acceptor_.reset();
    io_.reset();
    if (spareDescriptor_ >= 0) ::close(spareDescriptor_);
}

bool TcpServerTransport::InputFull(const Peer& peer) const {
    size_t bytes = std::max(guards_.maxQueuedInputBytes, 4 * limits_.maxMessageSize);
    return peer.inBytes >= bytes || (guards_.maxQueuedInputFrames && peer.inFrames >= guards_.maxQueuedInputFrames);
}

// The frame loop takes every event each frame, so an empty queue means nothing is held.
void TcpServerTransport::CountQueuedInput() {
    for (auto& [id, peer] : peers_) peer->inBytes = peer->inFrames = 0;
    if (events_.empty()) return;
    for (const TransportEvent& e : events_) {
        if (e.kind != TransportEventKind::Data) continue;
        auto it = peers_.find(e.connectionId);
        if (it == peers_.end()) continue;
        it->second->inBytes += e.data.size();
        ++it->second->inFrames;
    }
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
    if (spareDescriptor_ < 0) spareDescriptor_ = OpenSpareDescriptor();
    *acceptPause_ = {};
    StartAccept();
    return a.local_endpoint().port();
}

bool TcpServerTransport::Active() const { return acceptor_ && acceptor_->acceptor.is_open(); }

void TcpServerTransport::StartAccept() {
    auto peer = std::make_shared<Peer>(*io_, nextId_, limits_, &events_, this);
    acceptor_->acceptor.async_accept(peer->socket, [this, peer](const asio::error_code& ec) {
        if (ec) {
            if (ec == asio::error::operation_aborted || !Active()) return;
            if (ec == asio::error::connection_aborted) {
                StartAccept();
                return;
            }
            AcceptFailed(ec);
            return;
        }
        if (acceptPause_->failures > 0) {
            Log::Info("accepting connections again after " + std::to_string(acceptPause_->failures) +
                      " failed accept(s)");
        }
        *acceptPause_ = {};
        if (AdmitPeer(*peer)) {
            peer->id = nextId_++;
            peers_[peer->id] = peer;
            peer->Opened();
        }
        StartAccept();
    });
}

void TcpServerTransport::AcceptFailed(const std::error_code& ec) {
    AcceptPause& p = *acceptPause_;
    ++p.failures;
    ++refused_;
    if ((ec == asio::error::no_descriptors || ec.value() == ENFILE) && spareDescriptor_ >= 0) {
        // The waiting peer is taken with the spare descriptor and closed at once, so it hears a
        // refusal instead of hanging in the backlog, and the backlog cannot keep the accept ready.
        ::close(spareDescriptor_);
        int fd = ::accept(acceptor_->acceptor.native_handle(), nullptr, nullptr);
        if (fd >= 0) ::close(fd);
        spareDescriptor_ = OpenSpareDescriptor();
    }
    p.backoff = p.backoff.count() == 0 ? kFirstAcceptBackoff : std::min(p.backoff * 2, kLastAcceptBackoff);
    p.resumeAt = std::chrono::steady_clock::now() + p.backoff;
    p.waiting = true;
    if (p.failures == 1)
        Log::Warning("accepting a connection failed: " + ec.message() + "; accepting pauses and retries");
}

bool TcpServerTransport::AdmitPeer(Peer& peer) {
    asio::error_code ec;
    auto ep = peer.socket.remote_endpoint(ec);
    const char* why = nullptr;
    if (ec) {
        why = "it left before it was accepted";
    } else if (guards_.maxConnections && peers_.size() >= guards_.maxConnections) {
        why = "the server is full";
    } else if (guards_.maxConnectionsPerAddress && (guards_.capLoopback || !ep.address().is_loopback())) {
        size_t same = 0;
        std::string address = ep.address().to_string();
        for (const auto& [id, other] : peers_)
            if (other->open && other->address == address) ++same;
        if (same >= guards_.maxConnectionsPerAddress) why = "its address has too many connections";
    }
    if (!why) return true;
    ++refused_;
    if (!ec) Log::Warning("refused a connection from " + ep.address().to_string() + ": " + why);
    peer.socket.close(ec);
    return false;
}

void TcpServerTransport::Stop() {
    if (acceptor_) {
        asio::error_code ec;
        acceptor_->acceptor.close(ec);
    }
    for (auto& [id, peer] : peers_) peer->Close();
    peers_.clear();
    if (acceptPause_) *acceptPause_ = {};
    if (io_) {
        io_->poll();
        io_->restart();
    }
}

void TcpServerTransport::Poll() {
    CountQueuedInput();
    for (auto it = peers_.begin(); it != peers_.end(); ++it) {
        Peer& peer = *it->second;
        if (!peer.open) continue;
        if (!peer.paused) {
            peer.fullPolls = 0;
            continue;
        }
        if (++peer.fullPolls >= guards_.fullPollsToClose) {
            Log::Warning("connection " + std::to_string(peer.id) + " (" + peer.address +
                         ") keeps its input full; closing it");
            peer.Close();
            continue;
        }
        if (!InputFull(peer)) {
            peer.paused = false;
            peer.StartRead();
        }
    }
    if (acceptPause_->waiting && Active() && std::chrono::steady_clock::now() >= acceptPause_->resumeAt) {
        acceptPause_->waiting = false;
        StartAccept();
    }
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
