#pragma once
// TCP transport over Asio. The byte stream is cut into frames of a 4-byte big-endian length and
// that many bytes. The server's sockets run on one I/O thread of the transport: whole frames it
// reads wait in a queue that Poll moves into Events(), and frames sent are staged per connection
// and handed to the thread, all at once, by the next Poll (or by closing the connection); the
// thread writes them out gathered, straight from the buffers they were sent in. Callers only
// ever see the thread that calls Poll.
// The client is polled by the frame loop and has no thread.
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/batcher.h"

namespace asio {
class io_context;
}

enum class TransportEventKind { Connected, Data, Disconnected };

// The server transport's own record of a connection; callers leave an event's `peer` alone.
struct TransportPeer;

struct TransportEvent {
    TransportEventKind kind;
    int connectionId = 0;
    std::vector<uint8_t> data;  // one frame body for Data
    // For Data from the server transport: whose input it is, so that input the frame loop has not
    // taken yet is counted without looking the connection up.
    TransportPeer* peer = nullptr;
};

// Caps a peer that stops reading: past this many queued bytes it is closed.
inline constexpr size_t MaxQueuedSendBytes = 16 * 1024 * 1024;

// What one server transport lets its peers hold and open. Input a peer sent that the frame loop
// has not taken yet is capped: reading pauses at the cap (the kernel's window then slows the
// peer) and a peer still at its cap after `fullPollsToClose` polls in a row is closed.
// Connection caps of 0 are off. Loopback peers count per address like any other unless
// `exemptLoopback` (tests and benchmarks that run many clients on one machine).
// What frames that have begun but not ended hold, over every peer, is capped too: past the cap
// the peer holding the most of one is closed, so many peers each sending half a large frame cost
// the server a bounded amount, and the buffers go back when they close.
struct TransportGuards {
    size_t maxQueuedInputBytes = 256 * 1024;  // raised to four frames of the largest size
    size_t maxUnfinishedInputBytes = 32 * 1024 * 1024;  // raised to four frames of the largest size; 0 off
    size_t maxQueuedInputFrames = 256;
    int fullPollsToClose = 200;
    size_t maxConnections = 0;
    size_t maxConnectionsPerAddress = 0;
    bool exemptLoopback = false;
};

class TcpServerTransport {
public:
    explicit TcpServerTransport(TransportLimits limits = {}, TransportGuards guards = {});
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

    // Queues one frame for the peer: the header over the pieces' total, then the pieces, in order.
    // The bytes are copied.
    void Send(int connectionId, FramePieces frame);
    void Send(int connectionId, std::span<const uint8_t> frame) { Send(connectionId, FramePieces(&frame, 1)); }
    // The same for a flushed batch, whose bytes are not copied: the queue takes its buffer, leaving
    // one that has been written out in its place, and holds its shared runs until they are written.
    void Send(int connectionId, FlushedBatch& batch);
    void Disconnect(int connectionId);
    std::string Address(int connectionId) const;
    const TransportLimits& Limits() const { return limits_; }
    void SetGuards(TransportGuards guards);
    const TransportGuards& Guards() const { return guards_; }
    size_t OpenPeers() const;
    // Bytes that the peers' unfinished frames hold now, as the I/O thread last counted them.
    size_t UnfinishedInputBytes() const;
    // Accepts refused for a cap or for want of descriptors, since the start.
    uint64_t refusedConnections() const;

    struct Peer;
    struct Io;

private:
    // Hands the peer a Disconnected now and has the I/O thread close it without writing more.
    void DropPeer(const std::shared_ptr<Peer>& peer, const std::string& why);
    // The open peer that a frame of `size` bytes goes to, listed as having frames staged; null when
    // there is none, or when the frame would pass its cap, which closes it.
    Peer* Stage(int connectionId, size_t size);
    // The frame loop lets go of the peer: the game has been told it is closed.
    void Unlink(int connectionId);

    // Counts, per peer, the input that the frame loop left in the events; the peers that hold some.
    std::vector<Peer*> TallyLeftInput();
    // Hands those counts to the I/O thread; the caller holds its mutex.
    void StoreLeftInput(const std::vector<Peer*>& holders);

    TransportLimits limits_;
    TransportGuards guards_;
    std::unique_ptr<Io> io_;
    std::deque<TransportEvent> events_;
    std::vector<TransportEvent> taken_;  // the I/O thread's queue, swapped out by Poll
    // Closed peers, kept while events that name them are still in events_.
    std::vector<std::shared_ptr<Peer>> retired_;
    std::vector<Peer*> leftHolders_;  // peers whose input was left in the events at the last poll
    bool listening_ = false;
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
    struct Link;
    std::unique_ptr<asio::io_context> io_;
    std::shared_ptr<Link> peer_;
    std::deque<TransportEvent> events_;
    bool connecting_ = false;
};
