/*
 * Delivers signed chat revocations over a client connection and holds them until they are answered
 * or too old to matter. Create builds the link and installs a sink that signs what ChatRevocations
 * tells it and hands it to Queue. Update then drops expired entries, notices a lost connection and
 * sends what is unsent. An entry's sent flag stops a second send while an answer is due; a null
 * answer or a lost connection clears it again.
 */
#include "chat/chat_server_link.h"

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>

#include "chat/chat_global.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/halvex_transport.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "server/db/chat_revocations.h"

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Time::UtcNow().time_since_epoch()).count();
}

Halvex::RevocationKind KindOf(ChatRevocations::Kind k) {
    switch (k) {
        case ChatRevocations::Kind::Clan: return Halvex::RevocationKind::Clan;
        case ChatRevocations::Kind::Muted: return Halvex::RevocationKind::Muted;
        case ChatRevocations::Kind::Name: return Halvex::RevocationKind::Name;
        case ChatRevocations::Kind::Account: break;
    }
    return Halvex::RevocationKind::Account;
}

}  // namespace

bool ChatServerLink::ParseAddress(const std::string& text, std::string& host, std::uint16_t& port) {
    // Both outputs are written before anything is checked, so a refused address still changes
    // them; use them only when the result is true.
    port = 7700;
    host = text;
    // "[v6]:port", "host:port", or a bare host (an IPv6 address without a port in brackets).
    std::size_t colon = text.rfind(':');
    bool bracketed = !text.empty() && text.front() == '[';
    // The last colon starts a port only right after "]" or when it is the sole colon.
    // "[2001:db8::7]:7711" splits, while "[2001:db8::7]" and a bare "2001:db8::7" stay whole. With
    // a leading "[" the colon index is at least 1, so colon - 1 is valid.
    if (colon != std::string::npos && (bracketed ? text[colon - 1] == ']' : text.find(':') == colon)) {
        int p = 0;
        auto [end, ec] = std::from_chars(text.data() + colon + 1, text.data() + text.size(), p);
        // Parsing must reach the end of the text, so "7710x" and an empty port fail. The wider int
        // lets 70000 be seen and refused instead of wrapping in 16 bits.
        if (ec != std::errc() || end != text.data() + text.size() || p < 1 || p > 65535) return false;
        port = static_cast<std::uint16_t>(p);
        host = text.substr(0, colon);
    }
    if (bracketed && host.size() > 2 && host.back() == ']') host = host.substr(1, host.size() - 2);
    // Refuses ":7700", whose host is empty, and any bracket left unpaired.
    return !host.empty() && host.find_first_of(" \t[]") == std::string::npos;
}

ChatServerLink* ChatServerLink::Create(const std::string& address) {
    std::string host;
    std::uint16_t port = 0;
    if (!ParseAddress(address, host, port)) {
        Log::Error("server.ini [game] chat_server \"" + address + "\" is no host or host:port");
        return nullptr;
    }
    SceneObject& o = SceneObject::Create("ChatServerLink");
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    t.port = port;
    auto& client = o.AddComponent<Halvex::HalvexClient>(nlohmann::json{{"DontDestroy", false}});
    client.networkAddress = host;
    auto& link = o.AddComponent<ChatServerLink>();
    link.client_ = &client;
    ChatServerLink* self = &link;
    ChatRevocations::Sink() = [self](ChatRevocations::Kind kind, const std::string& subject, const std::string& detail) {
        // The key is read at the time of telling, not in Create; with an empty key nothing is
        // queued.
        if (ChatGlobal::Key().empty()) return;
        self->Queue(Halvex::MakeChatRevocation(ChatGlobal::Key(), {KindOf(kind), subject, detail, NowMs()}));
    };
    Log::Info("revocations go to the chat server at " + host + ":" + std::to_string(port));
    return self;
}

void ChatServerLink::Start() {
    if (!client_) client_ = GetComponent<Halvex::HalvexClient>();
}

// The sink holds a raw pointer to this link, so it must not outlive it.
void ChatServerLink::OnDestroy() { ChatRevocations::Sink() = nullptr; }

void ChatServerLink::Queue(std::string revocation) {
    // Ids are not reused, so a late answer can't match another entry.
    pending_.push_back({std::move(revocation), NowMs() / 1000, nextId_++, false});
}

void ChatServerLink::Answered(std::uint64_t id, bool ok) {
    // An id that is not found belongs to an entry that expired before its answer came.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->id != id) continue;
        if (ok) pending_.erase(it);
        else it->sent = false;  // no answer in time: sent again
        return;
    }
}

void ChatServerLink::Update() {
    const std::int64_t now = NowMs() / 1000;
    // Entries are appended in time order, so the loop can stop at the first young one. It runs
    // before the connection tests, so the queue also shrinks while the chat server is away.
    while (!pending_.empty() &&
           now > pending_.front().queuedAt + Halvex::kChatTokenLifetimeSeconds + Halvex::kChatClockSkewSeconds)
        pending_.pop_front();
    if (!client_) return;
    const bool connected = client_->isConnected();
    // What went out on a lost connection may never have arrived.
    if (!connected && wasConnected_)
        for (Entry& e : pending_) e.sent = false;
    wasConnected_ = connected;
    if (!connected) return;
    for (Entry& e : pending_) {
        if (e.sent) continue;
        e.sent = true;
        Halvex::RevokeCharacterMsg m;
        m.revocation = e.text;
        const std::uint64_t id = e.id;
        // The answer finds its entry by id, because the entry may have expired by then.
        client_->Send(m, [this, id](Halvex::HalvexNetworkMessage* answer) { Answered(id, answer != nullptr); });
    }
}
