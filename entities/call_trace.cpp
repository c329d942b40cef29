/*
 * Holds the one list that recording, counting and clearing share.
 */
#include "entities/call_trace.h"

bool CallTrace::enabled = false;

std::vector<SentCall>& CallTrace::Calls() {
    static std::vector<SentCall> calls;
    return calls;
}

int CallTrace::Count(const std::string& sender, const std::string& prefix) {
    int n = 0;
    // rfind from position 0 matches only at the start, so "Update" counts "UpdateHealth(880)".
    for (const auto& c : Calls())
        if (c.sender == sender && c.text.rfind(prefix, 0) == 0) ++n;
    return n;
}
