#pragma once
// A message written straight into a connection's open batch.
#include "net/batcher.h"
#include "net/messages.h"

// Appends the message (its id, then its fields) to the batch. Returns false, with the
// batch as it was, when the message is larger than a batch can hold; size tells its
// size either way. A value that cannot be written throws WireWriteError, and the
// batch is left as it was.
template <NetworkMessage T> bool AppendMessage(Batcher& batcher, const T& message, double localTime, size_t& size) {
    if constexpr (KnownSizeMessage<T>) {
        size = 2 + message.WireSize();
        uint8_t* out = batcher.AppendEntry(size, localTime);
        if (!out) return false;
        NetworkWriter::StoreLE(out, T::Id);
        message.Store(out + 2);
        return true;
    } else {
        NetworkWriter& w = batcher.BeginMessage(localTime);
        try {
            WriteMessage(w, message);
        } catch (...) {
            batcher.CancelMessage();
            throw;
        }
        size = batcher.MessageSize();
        if (size > batcher.LargestMessage()) {
            batcher.CancelMessage();
            return false;
        }
        batcher.EndMessage();
        return true;
    }
}
