/*
 * Game-side end of the chat: it turns calls from the game into messages for the chat server and
 * passes arriving lines to the hooks. Initialize sets the client and the handlers; Update then
 * watches the connection and registers the stored token on a new connect and at intervals. The
 * server's acknowledgement sets registered, and the whisper block is repeated at that point.
 * Global and king lines also need a permit, which is held here until a line uses it up; a king
 * line may come before or after its permit.
 */
#include "chat/halvex/chat_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_messages.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace Halvex {

ChatClient* ChatClient::instance = nullptr;

ChatClient::ChatClient(const nlohmann::json&) {}

ChatClient::~ChatClient() {
    // The pointer may belong to another module by now, and destroying this one must not clear it.
    if (instance == this) instance = nullptr;
}

// Known from creation on, so a loader of the same frame makes no second one.
void ChatClient::Awake() {
    if (!instance) instance = this;
}

void ChatClient::Initialize(HalvexClient& c, ModuleManager&) {
    client = &c;
    // Unlike Awake, this overwrites: the module that was initialised last is the one found through
    // instance.
    instance = this;
    // The handlers hold a plain this, so none of them may run once the module is destroyed.
    c.RegisterHandler<PrivateMessage>([this](HalvexNetworkMessage& m) { HandlePM(m); });
    c.RegisterHandler<ClanMessage>([this](HalvexNetworkMessage& m) { HandleClanMessage(m); });
    c.RegisterHandler<CharacterSettedUp>([this](HalvexNetworkMessage& m) { HandleCharacterSetted(m); });
    c.RegisterHandler<GlobalMessage>([this](HalvexNetworkMessage& m) { HandleGlobalMessage(m); });
    c.RegisterHandler<GlobalKingMessage>([this](HalvexNetworkMessage& m) { HandleGlobalKingMessage(m); });
}

void ChatClient::Update() {
    if (!client) return;
    bool connected = client->isConnected();
    // A new connection knows nobody: register at once rather than at the next periodic setup.
    if (connected && !wasConnected_) Register();
    // A lost connection voids the acknowledgement, but token_ stays, so the next connect can
    // register without the game's help.
    if (!connected) registered = false;
    wasConnected_ = connected;
    float now = Time::time();
    // With lastUpdateTime at 0, nothing happens at 120 and the setup runs at the first frame after
    // it. The timer also moves on while disconnected, since the connect branch above covers that
    // case.
    if (now > lastUpdateTime + kSetupPeriod) {
        lastUpdateTime = now;
        if (connected) Register();
    }
}

template <class T> void ChatClient::Send(const T& message, const char* what) {
    if (!client) {
        Log::Warning(std::string("[ChatClient] - ") + what + " before the chat client was initialised: dropped");
        return;
    }
    client->Send(message);
}

void ChatClient::Register() {
    // Returns without a log line because nothing is lost: a token set before Initialize stays in
    // token_ and goes out at the first Update that finds a connection.
    if (token_.empty() || !client) return;
    RegisterCharacterMsg m;
    m.token = token_;
    client->Send(m);
}

void ChatClient::SetEt(const std::string& token) {
    token_ = token;
    // The acknowledgement was for the old token; HandleCharacterSetted sets the flag again when
    // the server answers.
    registered = false;
    Register();
}

void ChatClient::SendPM(const std::string& from, const std::string& to, const std::string& msg) {
    PrivateMessage m;
    m.characterName = from;
    m.toName = to;
    m.message = msg;
    Send(m, "whisper");
}

void ChatClient::SendClanMessage(const std::string& characterName, const std::string& message) {
    ClanMessage m;
    m.characterName = characterName;
    m.message = message;
    Send(m, "clan line");
}

void ChatClient::SendGlobalMessage(const std::string& characterName, const std::string& message) {
    if (!globalPermit_) {
        Log::Warning("[ChatClient] - global line without a permit dropped");
        return;
    }
    PermittedGlobalMessage m;
    m.characterName = characterName;
    m.message = message;
    m.permit = *globalPermit_;
    // A permit pays for one line, so the next global line is dropped until TakePermit brings
    // another.
    globalPermit_.reset();
    Send(m, "global line");
}

void ChatClient::SendKing(const std::string& name, const std::string& message, int nation, const std::string& permit) {
    PermittedGlobalKingMessage m;
    m.characterName = name;
    m.message = message;
    m.nation = nation;
    m.permit = permit;
    Send(m, "king line");
}

namespace {
// Limits both the kept permits and the waiting lines: when a fifth arrives, the oldest of that
// list is dropped.
constexpr std::size_t kKeptKingPermits = 4;
}

// A permit pays for one text only: a line takes the permit of its own text, or asks for one.
void ChatClient::SendGlobalKingMessage(const std::string& characterName, const std::string& message, int nation) {
    const std::string digest = TextDigest(message);
    auto kept = std::find_if(kingPermits_.begin(), kingPermits_.end(),
                             [&](const std::string& p) { return PermitDigest(p) == digest; });
    if (kept != kingPermits_.end()) {
        // Moved out before the erase, which invalidates kept.
        std::string permit = std::move(*kept);
        kingPermits_.erase(kept);
        SendKing(characterName, message, nation, permit);
        return;
    }
    if (waitingKingLines_.size() >= kKeptKingPermits) waitingKingLines_.erase(waitingKingLines_.begin());
    // Queued before the hook is called, so a TakePermit made from inside the hook already finds
    // the line.
    waitingKingLines_.push_back(KingLine{characterName, message, nation});
    if (hooks.RequestKingPermit) hooks.RequestKingPermit(message);
}

void ChatClient::TakePermit(const std::string& kind, const std::string& permit) {
    if (kind == "global") {
        // One global permit is held at a time; a newer one replaces an unused one.
        globalPermit_ = permit;
    } else if (kind == "king") {
        // A waiting line with this text is sent at once; otherwise the permit is kept for a line
        // still to come. Of two waiting lines with the same text the older goes first, and the
        // other needs a permit of its own.
        const std::string digest = PermitDigest(permit);
        auto line = std::find_if(waitingKingLines_.begin(), waitingKingLines_.end(),
                                 [&](const KingLine& l) { return TextDigest(l.message) == digest; });
        if (line != waitingKingLines_.end()) {
            KingLine l = std::move(*line);
            waitingKingLines_.erase(line);
            SendKing(l.name, l.message, l.nation, permit);
            return;
        }
        if (kingPermits_.size() >= kKeptKingPermits) kingPermits_.erase(kingPermits_.begin());
        kingPermits_.push_back(permit);
    }
}

void ChatClient::PMBlockChange(bool allow) {
    // The message carries the opposite of the argument: allow = false gives isChatBlocked = true.
    // The state is stored even if Send drops the message, so HandleCharacterSetted can still
    // deliver it after the next registration.
    blocked_ = !allow;
    BlockPMMsg m;
    m.isChatBlocked = blocked_;
    Send(m, "whisper switch");
}

void ChatClient::HandlePM(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<PrivateMessage>();
    // Calling an empty std::function throws, so a line without a hook is dropped here.
    if (hooks.OnPM) hooks.OnPM(m.characterName, m.message);
}
void ChatClient::HandleClanMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<ClanMessage>();
    if (hooks.OnClanMessage) hooks.OnClanMessage(m.characterName, m.message);
}
void ChatClient::HandleGlobalMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<GlobalMessage>();
    if (hooks.OnGlobalMessage) hooks.OnGlobalMessage(m.characterName, m.message);
}
void ChatClient::HandleGlobalKingMessage(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<GlobalKingMessage>();
    if (hooks.OnGlobalKingMessage) hooks.OnGlobalKingMessage(m.characterName, m.message);
}
void ChatClient::HandleCharacterSetted(HalvexNetworkMessage& msg) {
    msg.ReadMessage<CharacterSettedUp>();
    registered = true;
    // Every registration clears the block on the chat server: say it again.
    if (blocked_) {
        BlockPMMsg m;
        m.isChatBlocked = true;
        // No null check: Initialize sets client before it registers this handler.
        client->Send(m);
    }
}

void RegisterChatClientComponents() {
    // The check makes repeated calls harmless.
    if (!Scene::IsRegistered("ChatClient")) Scene::RegisterComponent<ChatClient>("ChatClient");
}

}  // namespace Halvex
