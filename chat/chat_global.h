#pragma once
// Lines through the chat server: the map server's signed token and permits, the paid global line,
// the king's permit, and on the client the loader of the chat-server client and its glue to the
// chat panel, the whisper windows and the whisper switch.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/engine/scene_object.h"

class Player;
namespace Halvex {
class ChatClient;
}

namespace ChatGlobal {

inline constexpr int64_t kGlobalFee = 50000;
inline constexpr float kGlobalGap = 10;
inline constexpr float kKingPermitGap = 3;
inline constexpr float kTokenPeriod = 10 * 60;

// The map server's signing key ("chat_key"); empty when chat-server lines are off.
std::string& Key();
// Map-server start: reads "chat_key" from server.ini, else from the global settings. False (the
// server must stop) when the chat server is in use and there is no key.
bool WireForServer();

// Server bodies.
void CmdSendGlobalMessage(Player& p, std::string message);
// A king permit for the one text the client is about to send.
void CmdRequestKingMessagePermit(Player& p, const std::string& text);
// Sends a fresh token to players that have none, whose clan changed, or whose token is 10 min old.
void IssueTokens();
// Server: a permit for the king's gift and boss confirmations (their announced text), sent
// before them.
void SendKingPermit(Player& p, const std::string& text);

// Client: joins the chat-server client to the chat panel, the whisper windows and the map server;
// `local` finds the local player (default: the client's one local player).
void BindClient(Halvex::ChatClient& client, std::function<Player*()> local = nullptr);
// Client: the chat-server client that carries a local character's lines. A phone has one; a
// process that plays several characters at once (the end-to-end tests) sets the lookup.
Halvex::ChatClient* ClientFor(const std::string& characterName);
std::function<Halvex::ChatClient*(const std::string& characterName)>& ClientLookup();
// Client: the whisper switch of the menu (server rule and chat-server block).
void ChangeWhisperAllow(Player& local, bool allow);
// Client: whether the chat-server link is registered, so a paid line can be asked for.
bool ChatServerReady();

void Register();
void ResetForTests();

}  // namespace ChatGlobal

// Client scene component: asks the web API for the chat server and makes the chat-server client.
class ChatClientLoader : public Component {
public:
    ChatClientLoader() = default;
    explicit ChatClientLoader(const nlohmann::json& settings);
    // The chat server's port (the address comes from the web API).
    std::uint16_t chatPort = 7700;
    float delay = 2;

    void Start() override;
    // The reply of "/getChatServer.php": creates the client unless one exists or this is a server.
    void Loaded(const std::string& reply);
    // The "server" form field: the channel name's capital letters A to Z.
    static std::string ServerField(const std::string& channelName);
};
