#pragma once
// Small helpers of the stand-in's desks: answers and the checks they share.
#include <string>

#include "tools/web/web_service.h"

namespace WebStandIn::Reply {

inline Answer Text(std::string body) { return Answer{200, std::move(body)}; }
// Replies that start with a byte-order mark, as the real service sends them.
inline Answer WithBom(std::string body) { return Answer{200, "\xEF\xBB\xBF" + body}; }
inline Answer Status(int status, std::string body) { return Answer{status, std::move(body)}; }

}  // namespace WebStandIn::Reply

namespace WebStandIn {

inline bool Loopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address == "::ffff:127.0.0.1";
}

// The same secret compared in constant time.
inline bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

}  // namespace WebStandIn
