#pragma once
// What the map servers sign for the chat server with the shared "chat_key": a registration token
// (character, clan, nation, expiry) and one-time permits for paid lines. HMAC-SHA256 over the
// fields, each prefixed with its length; the text form is hex of the fields and the tag.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Halvex {

inline constexpr std::int64_t kChatClockSkewSeconds = 60;
inline constexpr std::int64_t kChatTokenLifetimeSeconds = 30 * 60;
inline constexpr std::int64_t kChatPermitLifetimeSeconds = 60;

struct ChatToken {
    ChatToken() = default;
    ChatToken(std::string name, std::string clanName, std::int32_t nationOf, std::int64_t expiryAt,
              std::string accountName = {}, std::int64_t issuedAtMs = 0, bool isMuted = false)
        : characterName(std::move(name)), clan(std::move(clanName)), nation(nationOf), expiry(expiryAt),
          account(std::move(accountName)), issuedMs(issuedAtMs), muted(isMuted) {}
    std::string characterName, clan;
    std::int32_t nation = 0;
    std::int64_t expiry = 0;  // Unix seconds
    std::string account;
    std::int64_t issuedMs = 0;  // Unix milliseconds: a revocation voids the tokens issued before it
    bool muted = false;
};

enum class PermitKind { Global, King };

struct ChatPermit {
    PermitKind kind = PermitKind::Global;
    std::string characterName;
    std::int32_t nation = 0;
    std::string nonce;  // 32 hex digits
    std::int64_t expiry = 0;
    std::string digest;  // of the one line it pays for (TextDigest)
};

// What the map server tells the chat server at once, signed: a character that lost its clan
// (`detail` the clan), was muted or was renamed (`subject` the old name), an account banned.
enum class RevocationKind { Clan, Muted, Name, Account };
struct ChatRevocation {
    RevocationKind kind = RevocationKind::Name;
    std::string subject, detail;
    std::int64_t atMs = 0;  // Unix milliseconds; tokens issued before it are affected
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

// Hex SHA-256 of a line's text.
std::string TextDigest(const std::string& text);

// A fresh permit for one line of text: random 128-bit nonce, expiry now + 60 s.
std::string MakeChatPermit(const std::string& key, PermitKind kind, const std::string& characterName,
                           std::int32_t nation, const std::string& text, std::int64_t nowUnix);
std::optional<ChatPermit> VerifyChatPermit(const std::string& key, const std::string& text, std::int64_t nowUnix);
// The digest a permit names, read without the key (a client picks the permit of its line by it).
std::string PermitDigest(const std::string& permit);

std::string MakeChatRevocation(const std::string& key, const ChatRevocation& r);
// nullopt for a bad tag or one older than any token it could still affect.
std::optional<ChatRevocation> VerifyChatRevocation(const std::string& key, const std::string& text,
                                                   std::int64_t nowUnix);

}  // namespace Halvex
