#pragma once
// The map server's own connection to the chat server (server.ini [game] "chat_server"). It
// carries the signed revocations of ChatRevocations at once, and keeps each until the chat
// server has answered it: a client never has to pass on what is held against it.
#include <cstdint>
#include <deque>
#include <string>

#include "platform/engine/scene_object.h"

namespace Halvex {
class HalvexClient;
}

class ChatServerLink : public Component {
public:
    // "host" or "host:port" (default port 7700); false when it is neither.
    static bool ParseAddress(const std::string& text, std::string& host, std::uint16_t& port);
    // Makes the link object of this map server and sets the revocation sink; nullptr for a bad
    // address (logged).
    static ChatServerLink* Create(const std::string& address);

    void Start() override;
    void OnDestroy() override;
    void Update() override;
    // A signed revocation; dropped once no token it could void is good any more.
    void Queue(std::string revocation);
    std::size_t Pending() const { return pending_.size(); }

private:
    struct Entry {
        std::string text;
        std::int64_t queuedAt = 0;  // Unix seconds
        std::uint64_t id = 0;
        bool sent = false;
    };
    void Answered(std::uint64_t id, bool ok);
    Halvex::HalvexClient* client_ = nullptr;
    std::deque<Entry> pending_;
    std::uint64_t nextId_ = 1;
    bool wasConnected_ = false;
};
