/*
 * Moves messages from a connection's batch to the other end. They gather in batcher_ until a flush
 * passes each batch to SendBatch, and from there to the transport or straight to the peer in this
 * process. Once disconnecting_ is set, new messages are refused and only FlushBeforeClose still
 * sends.
 */
#include "net/network_connection.h"

#include "net/network_client.h"
#include "net/network_server.h"

bool NetworkConnection::SendBytes(std::span<const uint8_t> message, std::string_view typeName) {
    if (disconnecting_) return false;
    if (message.size() > batcher_.Limits().LargestMessage()) {
        TooLarge(typeName, message.size());
        return false;
    }
    batcher_.AddMessage(message, clock ? clock() : 0.0);
    return true;
}

void NetworkConnection::TooLarge(std::string_view typeName, size_t size) const {
    Log::Error("message " + std::string(typeName) + " of " + std::to_string(size) +
               " bytes is larger than a batch can hold (" + std::to_string(batcher_.Limits().LargestMessage()) +
               "); dropped");
}

void NetworkConnection::Flush() {
    if (!disconnecting_) FlushBeforeClose();
}

void NetworkConnection::FlushBeforeClose() {
    if (batcher_.Empty()) return;
    batcher_.Flush([this](FlushedBatch& batch) { SendBatch(batch); });
}

std::string NetworkConnectionToClient::address() const {
    if (local_) return "localhost";
    return server_.transport_ ? server_.transport_->Address(connectionId) : std::string();
}

void NetworkConnectionToClient::Disconnect() { server_.RequestDisconnect(*this); }

void NetworkConnectionToClient::SendFrame(FramePieces frame) {
    if (local_) local_->DeliverLocalFrame(JoinPieces(frame));
    else if (server_.transport_) server_.transport_->Send(connectionId, frame);
}

void NetworkConnectionToClient::SendBatch(FlushedBatch& batch) {
    // Pieces of 100 and 20 bytes add 124; local frames are counted the same way.
    bytesSent += 4;  // the frame's length
    for (std::span<const uint8_t> piece : batch.pieces) bytesSent += piece.size();
    // The transport gets the whole batch so it can take over the buffer; the local path joins the
    // pieces into a copy.
    if (!local_ && server_.transport_) server_.transport_->Send(connectionId, batch);
    else SendFrame(batch.pieces);
}

// Destroys this object, which the client owns, so the caller must not use it afterwards.
void NetworkConnectionToServer::Disconnect() { client_.Disconnect(); }

void NetworkConnectionToServer::SendFrame(FramePieces frame) {
    // The client sends no runs shared with other connections: its batches are one piece each.
    if (frame.size() == 1) client_.SendFrame(frame[0]);
    else client_.SendFrame(JoinPieces(frame));
}
