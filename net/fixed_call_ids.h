#pragma once
// Call ids of the player's two networked components, in registration order. The
// features bind their bodies to these entries; the ids are part of the protocol.
#include <cstdint>
#include <span>
#include <string_view>

#include "net/remote_calls.h"

struct FixedCallId {
    const char* component;
    RemoteCallKind kind;
    const char* name;
    const char* arguments;  // wire arguments, for reading
    uint16_t id;
};

std::span<const FixedCallId> PlayerCallIds();
std::span<const FixedCallId> PlayerScriptsCallIds();
// The entry of a call by component and name; nullptr when there is none.
const FixedCallId* FindFixedCallId(std::string_view component, std::string_view name);
