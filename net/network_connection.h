#pragma once
// One connection's end: readiness, its player object, the batch under construction.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "net/batcher.h"
#include "net/messages.h"
#include "net/wire_batch.h"
#include "platform/engine/log.h"

class NetworkIdentity;

// Aligned to a cache line, whose first 64 bytes hold what adding a short message reads: the
// flags and the open batch's bookkeeping (see the order of the fields below).
class alignas(64) NetworkConnection {
public:
    NetworkConnection(int connectionId, TransportLimits limits) : connectionId(connectionId), batcher_(limits) {}
    virtual ~NetworkConnection() = default;
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    const int connectionId;
    bool isReady = false;
    bool isAuthenticated = false;

    virtual std::string address() const { return {}; }

    // Adds the message to the batch; a message larger than one batch can hold is
    // logged and dropped, as is one whose values cannot be written.
    // The message is written straight into the open batch.
    template <NetworkMessage T> bool Send(const T& message) {
        if (disconnecting_) return false;
        size_t size = 0;
        try {
            if (AppendMessage(batcher_, message, clock ? clock() : 0.0, size)) return true;
        } catch (const WireWriteError& e) {
            Log::Error(std::string("cannot write ") + T::Name + ": " + e.what());
            return false;
        }
        TooLarge(T::Name, size);
        return false;
    }
    // An already written message (id and fields).
    bool SendBytes(std::span<const uint8_t> message, std::string_view typeName);
    // The same, for the message that one object's state sends to many connections in a row:
    // the common case of a short message and an open batch is a store and a copy.
    bool SendWritten(std::span<const uint8_t> message, std::string_view typeName) {
        if (disconnecting_) return false;
        if (uint8_t* room = batcher_.TryAppendShortEntry(message.size())) [[likely]] {
            CopyBytes(room, message.data(), message.size());
            return true;
        }
        return SendBytes(message, typeName);
    }

    // Messages already laid out as batch entries that many connections send alike (see
    // Batcher::ShareEntries): the batches refer to them, and `keep` holds them until the flush.
    // The entries may start at `from` in `entries`, with their ends measured from its start.
    void SendEntries(std::span<const uint8_t> entries, std::span<const uint32_t> ends,
                     const std::shared_ptr<const void>& keep, size_t from = 0) {
        if (disconnecting_) return;
        batcher_.ShareEntries(entries.data(), ends.data(), ends.size(), [this] { return clock ? clock() : 0.0; }, keep,
                              from);
    }

    // A loop that appends one message to many connections asks for each connection a few steps
    // ahead (its state, then the end of its open batch), so that it does not wait on memory twice
    // per connection. A message that is copied in (SendWritten) reads only the first line.
    void PrefetchState() const {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    }
    void PrefetchFirstLine() const { __builtin_prefetch(this); }
    void PrefetchBatchEnd() const { batcher_.PrefetchEnd(); }
    void PrefetchMessageEnd() const { batcher_.PrefetchOwnEnd(); }

    // Hands the closed batches and then the open one to the transport.
    void Flush();
    // The same once a close has begun: what was queued before it still goes, ahead of the close.
    void FlushBeforeClose();
    virtual void Disconnect() = 0;
    bool disconnecting() const { return disconnecting_; }

protected:
    virtual void SendFrame(FramePieces frame) = 0;
    // A flushed batch; an end that queues frames takes its buffer instead of copying it.
    virtual void SendBatch(FlushedBatch& batch) { SendFrame(batch.pieces); }
    // Right after the flags above, in the first cache line with the batcher's first fields.
    bool disconnecting_ = false;

private:
    void TooLarge(std::string_view typeName, size_t size) const;
    Batcher batcher_;

public:
    double remoteTimeStamp = 0;
    // The connection's player object, once the server has given it one.
    NetworkIdentity* identity = nullptr;
    std::function<double()> clock;  // the local time stamped on new batches
};

class NetworkServer;
class NetworkClient;

// The server's end of a client's connection.
class NetworkConnectionToClient : public NetworkConnection {
public:
    NetworkConnectionToClient(NetworkServer& server, int connectionId, TransportLimits limits)
        : NetworkConnection(connectionId, limits), server_(server) {}

    std::string address() const override;
    void Disconnect() override;
    NetworkServer& server() const { return server_; }
    // Bytes of the frames handed to the transport, their length headers included.
    uint64_t bytesSent = 0;
    // Objects this connection observes (each with its place in the object's observer list),
    // and those it owns.
    struct Observed {
        NetworkIdentity* identity;
        uint32_t back;
        uint32_t stateSlot;  // the object's slot of frame state on the server
    };
    std::vector<Observed> observing;
    std::set<NetworkIdentity*> owned;

    bool isLocal() const { return local_ != nullptr; }
    // Messages dropped for passing the connection's budget.
    uint64_t droppedMessages() const { return dropped_; }

protected:
    void SendFrame(FramePieces frame) override;
    void SendBatch(FlushedBatch& batch) override;

private:
    friend class NetworkServer;
    friend class NetworkClient;
    friend class ObserverSet;
    NetworkServer& server_;
    NetworkClient* local_ = nullptr;  // host mode: the client in this process
    // Membership of the observer set filled last, and of the observers kept by the rebuild.
    uint64_t inSetStamp_ = 0, keptStamp_ = 0;
    // The connection guards' bookkeeping (server clock seconds).
    double connectedAt_ = 0, lastInputAt_ = 0, lastPingAt_ = 0;
    double rateWindowStart_ = 0;
    int rateCount_ = 0;
    int floodSeconds_ = 0;
    bool floodedThisWindow_ = false;
    uint64_t dropped_ = 0;
};

// The client's end of its connection to the server.
class NetworkConnectionToServer : public NetworkConnection {
public:
    NetworkConnectionToServer(NetworkClient& client, TransportLimits limits)
        : NetworkConnection(0, limits), client_(client) {}
    void Disconnect() override;

protected:
    void SendFrame(FramePieces frame) override;

private:
    NetworkClient& client_;
};
