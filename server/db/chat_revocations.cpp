/*
 * Passes events synchronously to one process-wide sink, created on first use; empty subjects are
 * dropped.
 */
#include "server/db/chat_revocations.h"

namespace ChatRevocations {

SinkFn& Sink() {
    static SinkFn s;
    return s;
}

void Tell(Kind kind, const std::string& subject, const std::string& detail) {
    if (Sink() && !subject.empty()) Sink()(kind, subject, detail);
}

}  // namespace ChatRevocations
