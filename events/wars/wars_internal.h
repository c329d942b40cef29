#pragma once
// Small helpers shared by the wars' files.
#include <string>
#include <type_traits>

#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "events/event_settings.h"
#include "platform/engine/log.h"

namespace wars {

// Written by an event map as it starts: a border defence war that ran before is gone.
inline constexpr const char* kBdwWarGone = "bdwKapiKapat";

template <class A> std::string TraceArg(const A& a) {
    if constexpr (std::is_same_v<A, bool>) return a ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<A>) return std::to_string(a);
    else return std::string(a);
}

// A call to the player's own client on its Player component (recorded while a test traces).
template <class... A> void Tell(Player& p, const char* call, const A&... args) {
    CallTrace::Record(p.entityName(), [&] {
        std::string text = std::string(call) + "(";
        bool first = true;
        ((text += (first ? "" : ", ") + TraceArg(args), first = false), ...);
        return text + ")";
    });
    PlayerCalls::Send(p, PlayerComp::Player, call, args...);
}

// Notices need a player online on the map; without one nothing is announced.
inline void NoticeOnServer(const std::string& text) {
    if (Player::onlinePlayersList().empty()) return;
    if (auto& n = EventHooks::Current().NoticeOnServer) n(text);
    else Log::Info("notice: " + text);
}
inline void NoticeOnlyChat(const std::string& text) {
    if (Player::onlinePlayersList().empty()) return;
    if (auto& n = EventHooks::Current().NoticeOnlyChat) n(text);
    else Log::Info("notice (chat): " + text);
}
inline void SendToGate(Player& p, std::int32_t zone) {
    if (auto& t = EventHooks::Current().TeleportTo) t(p, zone);
}

// Removes a name from a list; true when it was there.
inline bool Erase(std::vector<std::string>& list, const std::string& name) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == name) {
            list.erase(it);
            return true;
        }
    return false;
}
inline bool Listed(const std::vector<std::string>& list, const std::string& name) {
    for (const std::string& n : list)
        if (n == name) return true;
    return false;
}

// Runs one step; a fault is reported and the caller goes on.
void Guarded(const char* what, const std::function<void()>& step);

}  // namespace wars
