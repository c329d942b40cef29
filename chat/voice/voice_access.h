#pragma once
// Access to the party voice channels: the map server signs, with the setting "voice_key"
// (server.ini [game], never logged), the channel of a player's party (its current first
// member's name) together with the player's display name and an expiry, and sends it with
// `PlayerScripts.TargetVoiceAccess` whenever the channel changes and every 10 minutes. The voice
// service admits logins and joins only with such a token.
#include <cstdint>
#include <optional>
#include <string>

class Player;

namespace VoiceAccess {

inline constexpr std::int64_t kLifetimeSeconds = 30 * 60;
inline constexpr float kRefreshSeconds = 10 * 60;
inline constexpr const char* kTargetVoiceAccess =
    "void PlayerScripts::TargetVoiceAccess(NetworkConnection*,std::string,std::string)";

struct Claims {
    std::string channel, displayName;
    std::int64_t expiry = 0;
};

std::string Make(const std::string& key, const Claims& claims);
// nullopt for another key, a bad tag, or a token past its expiry (60 s of clock skew allowed).
std::optional<Claims> Verify(const std::string& key, const std::string& token, std::int64_t nowUnix);

// Server: the signing key, read from server.ini on first use (empty: no access is handed out).
std::string& Key();
// Server: the channel a player's access is for ("" outside a party).
std::string ChannelOf(const Player& p);
// Server: sends the access to every online player whose channel changed or whose access ages.
void IssueAccess();

void Register();
void ResetForTests();

}  // namespace VoiceAccess
