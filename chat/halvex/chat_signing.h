#pragma once
// What the map servers sign for the chat server with the shared "chat_key": a registration token
// (character, clan, nation, expiry) and one-time permits for paid lines. HMAC-SHA256 over the
// fields, each prefixed with its length; the text form is hex of the fields and the tag.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Halvex {

inline constexpr std::int64_t kChatClockSkewSeconds = 60;
inline constexpr std::int64_t kChatTokenLifetimeSeconds = 30 * 60;
inline constexpr std::int64_t kChatPermitLifetimeSeconds = 60;

struct ChatToken {
    std::string characterName, clan;
    std::int32_t nation = 0;
    std::int64_t expiry = 0;  // Unix seconds
};

enum class PermitKind { Global, King };

struct ChatPermit {
    PermitKind kind = PermitKind::Global;
    std::string characterName;
    std::int32_t nation = 0;
    std::string nonce;  // 32 hex digits
    std::int64_t expiry = 0;
};

// Other signed texts of the map servers in the same form (the first field names what it is).
// Throws std::invalid_argument for an empty key; OpenFields gives nullopt for a bad tag.
std::string SignFields(const std::string& key, const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> OpenFields(const std::string& key, const std::string& text);

// Throws std::invalid_argument for an empty key.
std::string MakeChatToken(const std::string& key, const ChatToken& token);
// nullopt for a bad tag, another key, a token past its expiry (with the skew) or one that
// claims to live longer than a token can.
std::optional<ChatToken> VerifyChatToken(const std::string& key, const std::string& text, std::int64_t nowUnix);

// A fresh permit: random 128-bit nonce, expiry now + 60 s.
std::string MakeChatPermit(const std::string& key, PermitKind kind, const std::string& characterName,
                           std::int32_t nation, std::int64_t nowUnix);
std::optional<ChatPermit> VerifyChatPermit(const std::string& key, const std::string& text, std::int64_t nowUnix);

}  // namespace Halvex
