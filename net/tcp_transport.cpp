#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include "net/tcp_transport.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/engine/log.h"

using asio::ip::tcp;

namespace {
constexpr std::chrono::milliseconds kFirstAcceptBackoff{20};
constexpr std::chrono::milliseconds kLastAcceptBackoff{1000};
// How long a connection the game closed may take to write what it was sent before it.
constexpr std::chrono::seconds kLingerLimit{5};
// A queue's lists past this many entries are given back once they have gone out, so one burst
// does not pin them.
constexpr size_t kKeptQueueEntries = 4096;
constexpr size_t kReadChunk = 16 * 1024;
constexpr size_t kCloseSlice = 32;
// Buffers one gathered write takes at most.
constexpr size_t kMostWriteParts = 128;
// Written-out buffers kept for the next frames' batches, at the least.
constexpr size_t kFewestSpares = 16;
// Freed input buffers past this are handed back to the system at once rather than kept by the
// allocator for a peak that has gone.
constexpr size_t kTrimAfterFreed = 8 * 1024 * 1024;

int OpenSpareDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A frame's length as its 4-byte big-endian header.
std::array<uint8_t, 4> FrameHeader(size_t size) {
    const uint32_t len = static_cast<uint32_t>(size);
    return {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16), static_cast<uint8_t>(len >> 8),
            static_cast<uint8_t>(len)};
}

size_t FrameSize(FramePieces frame) {
    size_t size = 0;
    for (std::span<const uint8_t> piece : frame) size += piece.size();
    return size;
}

// One frame queued for a peer, or bytes that already carry their frames' headers (`framed`
// false). Its pieces lie in `own` or in runs that `keep` holds.
struct Segment {
    NetworkWriter own;
    std::shared_ptr<const void> keep;
    uint32_t first = 0, count = 0;  // its pieces in the queue's list
    std::array<uint8_t, 4> header{};
    bool framed = false;

    size_t Parts() const { return count + (framed ? 1 : 0); }
};

// Frames on their way to one peer, in order.
struct SendQueue {
    std::vector<Segment> segments;
    std::vector<std::span<const uint8_t>> pieces;  // every segment's pieces; none is empty
    size_t bytes = 0;                               // headers included

    bool empty() const { return segments.empty(); }
    // The k-th part of a segment: its header if it has one, then its pieces.
    std::span<const uint8_t> Part(const Segment& s, size_t k) const {
        if (s.framed) {
            if (k == 0) return s.header;
            --k;
        }
        return pieces[s.first + k];
    }
    // Moves the other queue's frames onto the end of this one.
    void Append(SendQueue& other) {
        const auto base = static_cast<uint32_t>(pieces.size());
        for (Segment& s : other.segments) {
            s.first += base;
            segments.push_back(std::move(s));
        }
        pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
        bytes += other.bytes;
        other.Clear();
    }
    // Hands the segments to `out` (whose owner lets go of what they hold) and empties the queue.
    void Release(std::vector<Segment>& out) {
        for (Segment& s : segments) out.push_back(std::move(s));
        Clear();
    }
    void Clear() {
        segments.clear();
        pieces.clear();
        bytes = 0;
        if (segments.capacity() > kKeptQueueEntries) std::vector<Segment>().swap(segments);
        if (pieces.capacity() > kKeptQueueEntries) pieces = {};
    }
};

// How far a queue has been written: a segment, a part of it, a byte of that part.
struct Cursor {
    size_t segment = 0, part = 0, offset = 0;

    bool AtEnd(const SendQueue& q) const { return segment == q.segments.size(); }
    void Advance(const SendQueue& q, size_t n) {
        while (n > 0) {
            const Segment& s = q.segments[segment];
            const size_t left = q.Part(s, part).size() - offset;
            if (n < left) {
                offset += n;
                return;
            }
            n -= left;
            offset = 0;
            if (++part == s.Parts()) {
                part = 0;
                ++segment;
            }
        }
    }
};

// The queue's bytes from the cursor on, as at most `most` buffers for one gathered write.
size_t Gather(const SendQueue& q, Cursor at, iovec* out, size_t most) {
    size_t n = 0;
    for (size_t s = at.segment, k = at.part, skip = at.offset; s < q.segments.size() && n < most; ++s, k = 0) {
        const Segment& segment = q.segments[s];
        for (const size_t parts = segment.Parts(); k < parts && n < most; ++k, skip = 0) {
            const std::span<const uint8_t> part = q.Part(segment, k);
            out[n++] = {const_cast<uint8_t*>(part.data() + skip), part.size() - skip};
        }
    }
    return n;
}

bool WouldBlock(const asio::error_code& ec) { return ec == asio::error::would_block || ec == asio::error::try_again; }

std::string Named(int id, const std::string& address) {
    return "connection " + std::to_string(id) + " (" + address + ")";
}
}  // namespace

struct TransportPeer {};

// One accepted socket. The socket and the read and write state belong to the I/O thread; the
// fields marked "shared" are guarded by Io::mutex.
struct TcpServerTransport::Peer : TransportPeer {
    Peer(asio::io_context& context, size_t maxMessageSize) : socket(context), cutter(maxMessageSize) {}

    tcp::socket socket;
    int id = 0;
    std::string address;  // set before the peer is shared, then only read

    // I/O thread.
    FrameCutter cutter;  // only an unfinished frame: reads go to the thread's one buffer
    std::chrono::steady_clock::time_point unfinishedSince;  // when the cutter last began to hold one
    SendQueue sending;  // taken from the outbox, written from `sent` on
    Cursor sent;
    bool reading = false;  // a read is pending
    bool waiting = false;  // a wait for the socket to take more is pending
    bool socketOpen = true;
    bool closing = false;  // the game closed it: write what is waiting, then close
    std::unique_ptr<asio::steady_timer> linger;

    // Shared.
    SendQueue outbox;     // handed over, not yet taken by the I/O thread
    size_t inFlight = 0;  // taken, not yet fully written
    bool kicked = false;          // listed for the I/O thread to write
    // Set by the I/O thread while the socket takes no more of what is queued; only a hint.
    std::atomic<bool> stalled{false};
    // Input the frame loop may not have taken yet: read since poll `generation` (`now`), and read
    // in the interval before it, which that poll handed on (`before`).
    size_t nowBytes = 0, nowFrames = 0, beforeBytes = 0, beforeFrames = 0;
    uint64_t generation = 0;
    bool paused = false;   // reading waits for the frame loop to take its input
    bool watched = false;  // listed in Io::watch
    int fullPolls = 0;
    bool reported = false;  // its Disconnected is in, or on its way to, the frame loop's events
    // Input handed on by earlier polls that the frame loop left in the events.
    size_t leftBytes = 0, leftFrames = 0;

    // Frame thread: the count of that input being made.
    size_t tallyBytes = 0, tallyFrames = 0;
    // Frame thread: frames sent since the last hand-over; the outbox and in-flight bytes as last
    // seen (no fewer are queued now, as only the frame thread adds to them).
    SendQueue staged;
    bool listed = false;  // in Io::staging
    size_t knownQueued = 0;
    // Its socket was full at the last hand-over: what it is sent now is copied together, so that
    // a peer that falls behind holds neither the frames' shared runs nor a buffer a frame.
    bool behind = false;
};

struct TcpServerTransport::Io {
    Io(const TransportLimits& limits, const TransportGuards& guards) : limits(limits), guards(guards) {}

    const TransportLimits limits;
    asio::io_context context;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    std::unique_ptr<tcp::acceptor> acceptor;
    asio::steady_timer acceptTimer{context};

    // I/O thread.
    bool accepting = false;
    std::deque<std::shared_ptr<Peer>> toClose;
    bool closerPosted = false;
    int spareDescriptor = -1;
    uint64_t acceptFailures = 0;
    std::chrono::milliseconds backoff{0};
    int nextId = 1;
    std::atomic<uint64_t> refused{0};
    // Every peer's reads land here: a read is taken only once the socket has bytes, and cut at once.
    std::array<uint8_t, kReadChunk> chunk{};
    size_t unfinished = 0;      // what the peers' unfinished frames hold
    size_t freedSinceTrim = 0;  // input buffers given up since the allocator last gave memory back
    std::atomic<size_t> unfinishedSeen{0};

    // Shared.
    std::mutex mutex;
    TransportGuards guards;
    uint64_t generation = 0;  // counts polls; input counts of older polls are stale
    std::unordered_map<int, std::shared_ptr<Peer>> peers;
    std::vector<TransportEvent> inbox;
    std::vector<std::pair<LogLevel, std::string>> logs;
    std::vector<std::shared_ptr<Peer>> watch;   // peers that paused since a poll last found them reading
    std::vector<std::shared_ptr<Peer>> finished;  // closed, for the frame thread to keep while its events may name them
    std::vector<std::shared_ptr<Peer>> admitted;  // accepted since the last poll
    // Segments written out or let go of, for the frame thread to release: what they hold is the
    // frame thread's to reuse, and it may reuse it only once it has them back.
    std::vector<Segment> returned;

    // Frame thread.
    std::unordered_map<int, std::shared_ptr<Peer>> linked;  // the peers the frame loop can send to
    std::vector<std::shared_ptr<Peer>> staging;             // peers with frames staged
    std::vector<NetworkWriter> spares;                      // written-out buffers for new batches
    std::vector<Segment> released;                          // returned segments being let go of
    size_t handed = 0, lastHanded = 0;  // frames staged by the batches of this and the last hand-over
    bool refilled = false;              // spares were taken back early since the last hand-over

    ~Io() {
        if (spareDescriptor >= 0) ::close(spareDescriptor);
    }

    // ---- shared state, the caller holds the mutex

    // Brings the peer's counts to the current poll: what was read since the one before is what that
    // poll handed on; anything older the frame loop has taken or left in the events.
    void Rotate(Peer& p) {
        if (p.generation == generation) return;
        const bool last = p.generation + 1 == generation;
        p.beforeBytes = last ? p.nowBytes : 0;
        p.beforeFrames = last ? p.nowFrames : 0;
        p.nowBytes = p.nowFrames = 0;
        p.generation = generation;
    }
    void Count(Peer& p, size_t bytes, size_t frames) {
        Rotate(p);
        p.nowBytes += bytes;
        p.nowFrames += frames;
    }
    bool InputFull(Peer& p) {
        Rotate(p);
        const size_t heldBytes = p.nowBytes + p.beforeBytes + p.leftBytes;
        const size_t heldFrames = p.nowFrames + p.beforeFrames + p.leftFrames;
        size_t bytes = std::max(guards.maxQueuedInputBytes, 4 * limits.maxMessageSize);
        return heldBytes >= bytes || (guards.maxQueuedInputFrames && heldFrames >= guards.maxQueuedInputFrames);
    }
    void Log(LogLevel level, std::string text) { logs.emplace_back(level, std::move(text)); }

    // ---- frame thread

    NetworkWriter TakeSpare() {
        if (spares.empty() && !refilled) {
            // The I/O thread may have written more out since the last poll; once a hand-over.
            refilled = true;
            {
                std::lock_guard lock(mutex);
                TakeReturned();
            }
            Recycle(released);
        }
        if (spares.empty()) return {};
        NetworkWriter w = std::move(spares.back());
        spares.pop_back();
        return w;
    }
    // Lets go of what the segments hold; their buffers are kept for new batches as far as two
    // frames like the last would take them, as a frame's buffers may come back after the next
    // frame's batches are sent.
    void Recycle(std::vector<Segment>& segments) {
        const size_t most = kFewestSpares + 2 * lastHanded;
        for (Segment& s : segments) {
            s.keep.reset();
            const size_t room = s.own.Capacity();
            if (spares.size() < most && room >= limits.batchThreshold && room <= 2 * limits.batchThreshold + 256) {
                s.own.Reset();
                spares.push_back(std::move(s.own));
            }
        }
        segments.clear();
        if (spares.size() > most) spares.resize(most);
    }
    // Copies the frame, its header first, onto the end of the peer's staged bytes.
    void StageCopy(Peer& p, FramePieces frame, size_t size) {
        SendQueue& q = p.staged;
        const size_t total = 4 + size;
        Segment* tail = q.segments.empty() ? nullptr : &q.segments.back();
        if (!tail || tail->framed || tail->own.Capacity() - tail->own.Position() < total) {
            tail = &q.segments.emplace_back();
            tail->own = TakeSpare();
            tail->own.SetCapacity(std::max(total, limits.batchThreshold + 256));
            tail->first = static_cast<uint32_t>(q.pieces.size());
            tail->count = 1;
            q.pieces.emplace_back();
        }
        const std::array<uint8_t, 4> header = FrameHeader(size);
        tail->own.WriteBytes(header.data(), header.size());
        for (std::span<const uint8_t> piece : frame) tail->own.WriteBytes(piece);
        q.pieces[tail->first] = tail->own.ToSpan();
        q.bytes += total;
    }
    // Hands the staged frames over to the I/O thread's side; the caller holds the mutex. Peers to
    // set writing go to `kick`; what was staged for peers already closed goes to `released`.
    void HandOver(std::vector<std::shared_ptr<Peer>>& kick) {
        for (std::shared_ptr<Peer>& shared : staging) {
            Peer& p = *shared;
            p.listed = false;
            if (p.reported) {
                p.staged.Release(released);
                continue;
            }
            p.behind = p.stalled.load(std::memory_order_relaxed);
            if (p.outbox.empty()) std::swap(p.outbox, p.staged);
            else p.outbox.Append(p.staged);
            p.knownQueued = p.outbox.bytes + p.inFlight;
            if (!p.kicked) {
                p.kicked = true;
                kick.push_back(std::move(shared));
            }
        }
        staging.clear();
        if (handed > 0) lastHanded = std::exchange(handed, 0);
        refilled = false;
        TakeReturned();
    }
    // Moves what the I/O thread gave back to `released`; the caller holds the mutex.
    void TakeReturned() {
        if (released.empty()) {
            released.swap(returned);
        } else {
            for (Segment& s : returned) released.push_back(std::move(s));
            returned.clear();
        }
    }

    // ---- I/O thread

    void Run() {
        context.restart();
        work.emplace(context.get_executor());
        thread = std::thread([this] {
            // Signals meant for the process go to the frame thread, whose waits they cut short.
            sigset_t set;
            sigemptyset(&set);
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) sigaddset(&set, sig);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            // Named, so that an operator's thread view tells the sockets' thread apart.
            pthread_setname_np(pthread_self(), "net-io");
            context.run();
        });
    }

    void StartAccept() {
        auto peer = std::make_shared<Peer>(context, limits.maxMessageSize);
        acceptor->async_accept(peer->socket, [this, peer](const asio::error_code& ec) {
            if (!accepting) return;
            if (ec == asio::error::connection_aborted) {
                StartAccept();
            } else if (ec) {
                AcceptFailed(ec);
            } else {
                if (acceptFailures > 0) {
                    std::lock_guard lock(mutex);
                    Log(LogLevel::Info, "accepting connections again after " + std::to_string(acceptFailures) +
                                            " failed accept(s)");
                }
                acceptFailures = 0;
                backoff = std::chrono::milliseconds{0};
                Admit(peer);
                StartAccept();
            }
        });
    }

    // Accepting waits after a failure (descriptors exhausted, memory short) instead of spinning.
    void AcceptFailed(const asio::error_code& ec) {
        ++acceptFailures;
        ++refused;
        if ((ec == asio::error::no_descriptors || ec.value() == ENFILE) && spareDescriptor >= 0) {
            // The waiting peer is taken with the spare descriptor and closed at once, so it hears a
            // refusal instead of hanging in the backlog, and the backlog cannot keep the accept ready.
            ::close(spareDescriptor);
            int fd = ::accept(acceptor->native_handle(), nullptr, nullptr);
            if (fd >= 0) ::close(fd);
            spareDescriptor = OpenSpareDescriptor();
        }
        backoff = backoff.count() == 0 ? kFirstAcceptBackoff : std::min(backoff * 2, kLastAcceptBackoff);
        if (acceptFailures == 1) {
            std::lock_guard lock(mutex);
            Log(LogLevel::Warning, "accepting a connection failed: " + ec.message() + "; accepting pauses and retries");
        }
        acceptTimer.expires_after(backoff);
        acceptTimer.async_wait([this](const asio::error_code& e) {
            if (!e && accepting) StartAccept();
        });
    }

    void Admit(const std::shared_ptr<Peer>& peer) {
        asio::error_code ec;
        auto ep = peer->socket.remote_endpoint(ec);
        if (!ec) peer->address = ep.address().to_string();
        const char* why = nullptr;
        {
            std::lock_guard lock(mutex);
            if (ec) {
                why = "it left before it was accepted";
            } else if (guards.maxConnections && OpenCount(nullptr) >= guards.maxConnections) {
                why = "the server is full";
            } else if (guards.maxConnectionsPerAddress && (!guards.exemptLoopback || !ep.address().is_loopback()) &&
                       OpenCount(&peer->address) >= guards.maxConnectionsPerAddress) {
                why = "its address has too many connections";
            }
            if (why) {
                ++refused;
                if (!ec) Log(LogLevel::Warning, "refused a connection from " + peer->address + ": " + why);
            } else {
                peer->id = nextId++;
                peers[peer->id] = peer;
                admitted.push_back(peer);
                inbox.push_back({TransportEventKind::Connected, peer->id, {}});
            }
        }
        if (why) {
            peer->socket.close(ec);
            return;
        }
        peer->socket.set_option(tcp::no_delay(true), ec);
        peer->socket.non_blocking(true, ec);  // writes take what fits and never wait
        StartRead(peer);
    }

    // Connections not yet closed, all of them or those of one address; the caller holds the mutex.
    size_t OpenCount(const std::string* address) const {
        size_t n = 0;
        for (const auto& [id, p] : peers)
            if (!p->reported && (!address || p->address == *address)) ++n;
        return n;
    }

    void StartRead(const std::shared_ptr<Peer>& p) {
        if (!p->socketOpen || p->reading) return;
        p->reading = true;
        // A wait rather than a read: an idle peer holds no read buffer of its own.
        p->socket.async_wait(tcp::socket::wait_read, [this, p](const asio::error_code& ec) {
            p->reading = false;
            if (!p->socketOpen) return;
            if (ec) {
                Finish(p);
                return;
            }
            asio::error_code rc;
            const size_t n = p->socket.read_some(asio::buffer(chunk), rc);
            if (WouldBlock(rc)) {
                StartRead(p);
            } else if (rc) {
                Finish(p);
            } else {
                OnRead(p, n);
            }
        });
    }

    // The cutter's hold changed from `before`: the total follows, and what it gave up counts
    // towards handing memory back.
    void CountHeld(size_t before, size_t after) {
        unfinished = unfinished - before + after;
        unfinishedSeen.store(unfinished, std::memory_order_relaxed);
        if (before <= after) return;
        freedSinceTrim += before - after;
        if (freedSinceTrim < kTrimAfterFreed) return;
        freedSinceTrim = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    // Past the cap, the peers whose unfinished frames began longest ago are closed until it holds:
    // a frame in flight takes milliseconds, one held back on purpose does not.
    void CapUnfinished(size_t cap) {
        while (cap && unfinished > cap) {
            std::shared_ptr<Peer> oldest;
            {
                std::lock_guard lock(mutex);
                for (const auto& [id, q] : peers)
                    if (q->socketOpen && q->cutter.Held() > 0 &&
                        (!oldest || q->unfinishedSince < oldest->unfinishedSince))
                        oldest = q;
                if (!oldest) return;
                Log(LogLevel::Warning, Named(oldest->id, oldest->address) + " holds " +
                                           std::to_string(oldest->cutter.Held()) +
                                           " bytes of an unfinished frame while unfinished frames hold " +
                                           std::to_string(unfinished) + " in all; closing it");
            }
            Finish(oldest);
        }
    }

    void OnRead(const std::shared_ptr<Peer>& p, size_t n) {
        std::vector<TransportEvent> frames;
        size_t bytes = 0;
        const size_t heldBefore = p->cutter.Held();
        bool ok = p->cutter.Feed(std::span<const uint8_t>(chunk.data(), n), [&](std::span<const uint8_t> f) {
            frames.push_back({TransportEventKind::Data, p->id, std::vector<uint8_t>(f.begin(), f.end()), p.get()});
            bytes += f.size();
        });
        CountHeld(heldBefore, p->cutter.Held());
        if (heldBefore == 0 && p->cutter.Held() > 0) p->unfinishedSince = std::chrono::steady_clock::now();
        bool pause = false;
        size_t cap = 0;
        {
            std::lock_guard lock(mutex);
            if (guards.maxUnfinishedInputBytes)
                cap = std::max(guards.maxUnfinishedInputBytes, 4 * limits.maxMessageSize);
            if (!p->reported) {
                for (TransportEvent& e : frames) inbox.push_back(std::move(e));
                Count(*p, bytes, frames.size());
                // A peer at its cap waits for the frame loop; Poll has it read on once its input is taken.
                pause = ok && InputFull(*p);
                if (pause) {
                    p->paused = true;
                    if (!p->watched) {
                        p->watched = true;
                        watch.push_back(p);
                    }
                }
            }
            if (!ok)
                Log(LogLevel::Warning, Named(p->id, p->address) + " sent a frame header of " +
                                           std::to_string(p->cutter.badLength) + " bytes; closing it");
        }
        if (!ok) {
            Finish(p);
            return;
        }
        if (p->cutter.Held() > heldBefore) CapUnfinished(cap);
        if (!pause && p->socketOpen) StartRead(p);
    }

    // Writes what the peer was sent until the socket takes no more; a wait for it then carries on.
    void Write(const std::shared_ptr<Peer>& p) {
        while (p->socketOpen && !p->waiting) {
            if (p->sent.AtEnd(p->sending)) {
                {
                    std::lock_guard lock(mutex);
                    p->sending.Release(returned);
                    std::swap(p->sending, p->outbox);
                    p->inFlight = p->sending.bytes;
                    p->kicked = false;
                }
                p->sent = {};
                if (p->sending.empty()) {
                    p->stalled.store(false, std::memory_order_relaxed);
                    if (p->closing) CloseLater(p);
                    return;
                }
            }
            std::array<iovec, kMostWriteParts> parts;
            msghdr message{};
            message.msg_iov = parts.data();
            message.msg_iovlen = Gather(p->sending, p->sent, parts.data(), parts.size());
            const ssize_t n = ::sendmsg(p->socket.native_handle(), &message, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                p->stalled.store(true, std::memory_order_relaxed);
                p->waiting = true;
                p->socket.async_wait(tcp::socket::wait_write, [this, p](const asio::error_code& e) {
                    p->waiting = false;
                    if (!p->socketOpen) return;
                    if (e) {
                        Finish(p);
                        return;
                    }
                    Write(p);
                });
                return;
            }
            if (n < 0) {
                Finish(p);
                return;
            }
            p->sent.Advance(p->sending, static_cast<size_t>(n));
        }
    }

    // The game closed the peer: what it was sent still goes out, within a bound for a peer that
    // does not read.
    void CloseAfterWrites(const std::shared_ptr<Peer>& p) {
        if (!p->socketOpen || p->closing) return;
        p->closing = true;
        Write(p);
        if (!p->socketOpen || !p->waiting) return;
        p->linger = std::make_unique<asio::steady_timer>(context, kLingerLimit);
        p->linger->async_wait([this, p](const asio::error_code& ec) {
            if (!ec) Finish(p);
        });
    }

    // Many connections closed in one frame are closed a slice at a time, so that the writes to the
    // others do not wait behind all of them.
    void CloseLater(const std::shared_ptr<Peer>& p) {
        toClose.push_back(p);
        if (closerPosted) return;
        closerPosted = true;
        asio::post(context, [this] { CloseSlice(); });
    }
    void CloseSlice() {
        closerPosted = false;
        for (size_t n = 0; n < kCloseSlice && !toClose.empty(); ++n) {
            Finish(toClose.front());
            toClose.pop_front();
        }
        if (!toClose.empty()) {
            closerPosted = true;
            asio::post(context, [this] { CloseSlice(); });
        }
    }

    // Closes the socket; the frame loop hears of it unless it already has.
    void Finish(const std::shared_ptr<Peer>& p) {
        if (!p->socketOpen) return;
        p->socketOpen = false;
        asio::error_code ec;
        if (p->linger) p->linger->cancel();
        p->socket.shutdown(tcp::socket::shutdown_both, ec);
        p->socket.close(ec);
        const size_t held = p->cutter.Held();
        p->cutter.Clear();
        CountHeld(held, 0);
        p->sent = {};
        std::lock_guard lock(mutex);
        p->sending.Release(returned);
        p->outbox.Release(returned);
        auto it = peers.find(p->id);
        if (it != peers.end() && it->second == p) peers.erase(it);
        finished.push_back(p);
        if (!p->reported) {
            p->reported = true;
            inbox.push_back({TransportEventKind::Disconnected, p->id, {}});
        }
    }

    // Stopping: each peer gets what its socket takes at once of what it was sent, then closes.
    void CloseAll() {
        accepting = false;
        asio::error_code ec;
        acceptTimer.cancel();
        if (acceptor) acceptor->close(ec);
        std::vector<std::shared_ptr<Peer>> all;
        {
            std::lock_guard lock(mutex);
            for (auto& [id, p] : peers) all.push_back(p);
            watch.clear();
        }
        for (auto& p : toClose) all.push_back(p);
        toClose.clear();
        for (auto& p : all) {
            if (!p->socketOpen) continue;
            std::array<iovec, kMostWriteParts> parts;
            msghdr message{};
            message.msg_iov = parts.data();
            {
                std::lock_guard lock(mutex);
                size_t n = Gather(p->sending, p->sent, parts.data(), parts.size());
                n += Gather(p->outbox, {}, parts.data() + n, parts.size() - n);
                message.msg_iovlen = n;
                if (n > 0) (void)::sendmsg(p->socket.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            Finish(p);
        }
    }
};

TcpServerTransport::TcpServerTransport(TransportLimits limits, TransportGuards guards)
    : limits_(limits), guards_(guards), io_(std::make_unique<Io>(limits, guards)) {}

TcpServerTransport::~TcpServerTransport() { Stop(); }

void TcpServerTransport::SetGuards(TransportGuards guards) {
    guards_ = guards;
    std::lock_guard lock(io_->mutex);
    io_->guards = guards;
}

uint16_t TcpServerTransport::Listen(uint16_t port, const std::string& address) {
    Stop();
    Io& io = *io_;
    io.acceptor = std::make_unique<tcp::acceptor>(io.context);
    tcp::endpoint ep(address.empty() ? asio::ip::address(asio::ip::address_v4::any()) : asio::ip::make_address(address),
                     port);
    auto& a = *io.acceptor;
    a.open(ep.protocol());
    a.set_option(tcp::acceptor::reuse_address(true));
    a.bind(ep);
    a.listen();
    a.non_blocking(true);
    uint16_t bound = a.local_endpoint().port();
    if (io.spareDescriptor < 0) io.spareDescriptor = OpenSpareDescriptor();
    io.acceptFailures = 0;
    io.backoff = std::chrono::milliseconds{0};
    io.accepting = true;
    listening_ = true;
    io.Run();
    asio::post(io.context, [&io] { io.StartAccept(); });
    return bound;
}

bool TcpServerTransport::Active() const { return listening_; }

uint64_t TcpServerTransport::refusedConnections() const { return io_->refused.load(); }

size_t TcpServerTransport::UnfinishedInputBytes() const { return io_->unfinishedSeen.load(std::memory_order_relaxed); }

size_t TcpServerTransport::OpenPeers() const {
    std::lock_guard lock(io_->mutex);
    return io_->OpenCount(nullptr);
}

void TcpServerTransport::Stop() {
    Io& io = *io_;
    std::vector<std::shared_ptr<Peer>> kick;
    {
        // What was sent before the stop goes out as far as the sockets take it at once.
        std::lock_guard lock(io.mutex);
        io.HandOver(kick);
    }
    if (io.thread.joinable()) {
        asio::post(io.context, [&io] { io.CloseAll(); });
        io.work.reset();
        io.thread.join();
    }
    io.acceptor.reset();
    listening_ = false;
    // What was read before the close still reaches the frame loop, then each connection's Disconnected.
    std::vector<std::pair<LogLevel, std::string>> logs;
    {
        std::lock_guard lock(io.mutex);
        for (TransportEvent& e : io.inbox) events_.push_back(std::move(e));
        io.inbox.clear();
        for (auto& [id, p] : io.peers) {
            if (!p->reported) events_.push_back({TransportEventKind::Disconnected, id, {}});
            p->sending.Release(io.returned);
            p->outbox.Release(io.returned);
            retired_.push_back(p);
        }
        io.peers.clear();
        for (auto& p : io.finished) retired_.push_back(std::move(p));
        io.finished.clear();
        io.watch.clear();
        io.admitted.clear();
        logs.swap(io.logs);
    }
    for (auto& [id, p] : io.linked) p->staged.Release(io.returned);
    io.linked.clear();
    io.Recycle(io.returned);
    io.Recycle(io.released);
    for (auto& [level, text] : logs) Log::Write(level, text);
}

std::vector<TcpServerTransport::Peer*> TcpServerTransport::TallyLeftInput() {
    std::vector<Peer*> holders;
    for (const TransportEvent& e : events_) {
        if (e.kind != TransportEventKind::Data || !e.peer) continue;
        Peer& p = static_cast<Peer&>(*e.peer);
        if (p.tallyFrames++ == 0) holders.push_back(&p);
        p.tallyBytes += e.data.size();
    }
    return holders;
}

void TcpServerTransport::StoreLeftInput(const std::vector<Peer*>& holders) {
    for (Peer* p : leftHolders_) {
        if (p->tallyFrames == 0) p->leftBytes = p->leftFrames = 0;
    }
    for (Peer* p : holders) {
        p->leftBytes = p->tallyBytes;
        p->leftFrames = p->tallyFrames;
    }
}

void TcpServerTransport::Poll() {
    Io& io = *io_;
    // Input still held is what the frame loop left in the events, what this poll hands on and what
    // the I/O thread reads after it; the I/O thread counts the last two itself. The first is counted
    // here, by the peer each event names; in the server's own loop it is nothing.
    std::vector<Peer*> holders = TallyLeftInput();
    std::vector<std::shared_ptr<Peer>> kick, resume, drop, finished, admitted;
    std::vector<std::pair<LogLevel, std::string>> logs;
    {
        std::lock_guard lock(io.mutex);
        // The frames the frame loop sent since the last poll, all in one hand-over.
        io.HandOver(kick);
        admitted.swap(io.admitted);
        if (!holders.empty() || !leftHolders_.empty()) StoreLeftInput(holders);
        ++io.generation;
        taken_.swap(io.inbox);
        finished.swap(io.finished);
        for (size_t i = 0; i < io.watch.size();) {
            Peer& p = *io.watch[i];
            bool keep = false;
            if (p.reported) {
            } else if (!p.paused) {
                p.fullPolls = 0;
            } else if (++p.fullPolls >= io.guards.fullPollsToClose) {
                drop.push_back(io.watch[i]);
            } else {
                keep = true;
                if (!io.InputFull(p)) {
                    p.paused = false;
                    resume.push_back(io.watch[i]);
                }
            }
            if (keep) {
                ++i;
            } else {
                p.watched = false;
                io.watch[i] = std::move(io.watch.back());
                io.watch.pop_back();
            }
        }
        logs.swap(io.logs);
    }
    io.Recycle(io.released);
    for (auto& p : admitted) io.linked.emplace(p->id, std::move(p));
    // A closed peer is let go once the frame loop has taken every event that names it.
    std::erase_if(retired_, [](const std::shared_ptr<Peer>& p) { return p->tallyFrames == 0; });
    for (Peer* p : holders) p->tallyBytes = p->tallyFrames = 0;
    leftHolders_.swap(holders);
    for (TransportEvent& e : taken_) {
        if (e.kind == TransportEventKind::Disconnected) Unlink(e.connectionId);
        events_.push_back(std::move(e));
    }
    taken_.clear();
    for (auto& p : finished) retired_.push_back(std::move(p));
    for (auto& [level, text] : logs) Log::Write(level, text);
    for (auto& p : drop) DropPeer(p, "keeps its input full");
    if (!kick.empty() || !resume.empty()) {
        asio::post(io.context, [&io, kick = std::move(kick), resume = std::move(resume)] {
            for (const auto& p : kick) io.Write(p);
            for (const auto& p : resume) io.StartRead(p);
        });
    }
}

void TcpServerTransport::DropPeer(const std::shared_ptr<Peer>& peer, const std::string& why) {
    Io& io = *io_;
    {
        std::lock_guard lock(io.mutex);
        if (peer->reported) return;
        peer->reported = true;
        peer->outbox.Release(io.released);
    }
    Unlink(peer->id);
    io.Recycle(io.released);
    Log::Warning(Named(peer->id, peer->address) + " " + why + "; closing it");
    events_.push_back({TransportEventKind::Disconnected, peer->id, {}});
    asio::post(io.context, [&io, peer] { io.Finish(peer); });
}

void TcpServerTransport::Unlink(int connectionId) {
    Io& io = *io_;
    auto it = io.linked.find(connectionId);
    if (it == io.linked.end()) return;
    it->second->staged.Release(io.released);
    io.linked.erase(it);
}

TcpServerTransport::Peer* TcpServerTransport::Stage(int connectionId, size_t size) {
    Io& io = *io_;
    auto it = io.linked.find(connectionId);
    if (it == io.linked.end()) return nullptr;
    Peer& p = *it->second;
    if (p.knownQueued + p.staged.bytes + 4 + size > MaxQueuedSendBytes) {
        // Over the cap by what was queued when last seen: what is queued now decides.
        bool full = false;
        {
            std::lock_guard lock(io.mutex);
            if (p.reported) return nullptr;
            p.knownQueued = p.outbox.bytes + p.inFlight;
            full = p.knownQueued + p.staged.bytes + 4 + size > MaxQueuedSendBytes;
        }
        if (full) {
            DropPeer(std::shared_ptr<Peer>(it->second), "does not read its data");
            return nullptr;
        }
    }
    if (!p.listed) {
        p.listed = true;
        io.staging.push_back(it->second);
    }
    return &p;
}

void TcpServerTransport::Send(int connectionId, FramePieces frame) {
    const size_t size = FrameSize(frame);
    if (Peer* p = Stage(connectionId, size)) io_->StageCopy(*p, frame, size);
}

void TcpServerTransport::Send(int connectionId, FlushedBatch& batch) {
    const size_t size = FrameSize(batch.pieces);
    Peer* p = Stage(connectionId, size);
    if (!p) return;
    Io& io = *io_;
    ++io.handed;
    if (p->behind) {
        io.StageCopy(*p, batch.pieces, size);
        return;
    }
    SendQueue& q = p->staged;
    Segment& s = q.segments.emplace_back();
    s.framed = true;
    s.header = FrameHeader(size);
    s.first = static_cast<uint32_t>(q.pieces.size());
    for (std::span<const uint8_t> piece : batch.pieces)
        if (!piece.empty()) q.pieces.push_back(piece);
    s.count = static_cast<uint32_t>(q.pieces.size() - s.first);
    // The pieces in the batch's buffer stay where they are: the buffer itself changes hands.
    s.own = std::move(batch.own);
    batch.own = io.TakeSpare();
    s.keep = std::move(batch.keep);
    q.bytes += 4 + size;
}

void TcpServerTransport::Disconnect(int connectionId) {
    Io& io = *io_;
    auto it = io.linked.find(connectionId);
    if (it == io.linked.end()) return;
    std::shared_ptr<Peer> peer = it->second;
    {
        std::lock_guard lock(io.mutex);
        if (peer->reported) return;
        peer->reported = true;
        std::erase_if(io.inbox, [&](const TransportEvent& e) { return e.connectionId == connectionId; });
        // What it was sent before the close still goes out.
        peer->outbox.Append(peer->staged);
    }
    Unlink(connectionId);
    events_.push_back({TransportEventKind::Disconnected, connectionId, {}});
    asio::post(io.context, [&io, peer] { io.CloseAfterWrites(peer); });
}

std::string TcpServerTransport::Address(int connectionId) const {
    std::lock_guard lock(io_->mutex);
    auto it = io_->peers.find(connectionId);
    return it == io_->peers.end() ? std::string() : it->second->address;
}

// ---------------------------------------------------------------- client

// The client's one connection, run by the frame loop's polls.
struct TcpClientTransport::Link : std::enable_shared_from_this<Link> {
    Link(asio::io_context& io, TransportLimits limits, std::deque<TransportEvent>* events)
        : socket(io), events(events), cutter(limits.maxMessageSize) {}

    tcp::socket socket;
    std::deque<TransportEvent>* events;
    std::string address;
    FrameCutter cutter;
    std::array<uint8_t, kReadChunk> chunk{};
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
        events->push_back({TransportEventKind::Connected, 0, {}});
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
            bool ok = self->cutter.Feed(std::span<const uint8_t>(self->chunk.data(), n), [&](std::span<const uint8_t> f) {
                self->events->push_back({TransportEventKind::Data, 0, std::vector<uint8_t>(f.begin(), f.end())});
            });
            if (!ok) {
                Log::Warning(Named(0, self->address) + " sent a frame header of " +
                             std::to_string(self->cutter.badLength) + " bytes; closing it");
                self->Close();
                return;
            }
            self->StartRead();
        });
    }

    void Send(std::span<const uint8_t> frame) {
        if (!open) return;
        const std::array<uint8_t, 4> header = FrameHeader(frame.size());
        const size_t total = header.size() + frame.size();
        size_t sent = 0;
        if (!writing && outbox.empty()) {
            // Header and batch go to the socket in one gathered write; only what it does not take
            // at once is copied and queued.
            const std::array<asio::const_buffer, 2> parts{asio::buffer(header), asio::buffer(frame.data(), frame.size())};
            asio::error_code ec;
            sent = socket.write_some(parts, ec);
            if (WouldBlock(ec)) {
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
            Log::Warning(Named(0, address) + " does not read its data; closing it");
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
        events->push_back({TransportEventKind::Disconnected, 0, {}});
    }
};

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
    peer_ = std::make_shared<Link>(*io_, limits_, &events_);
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
