/*
 * Makes and checks texts signed with the shared chat key: tokens, permits, revocations and plain
 * field lists. Making one packs the values as length-prefixed fields, appends their HMAC-SHA256
 * and writes it all as hex; checking one goes through Open, which yields the fields only when the
 * MAC matches, and then tests label, field count, numbers and time window. The label comes first
 * in each of the three kinds, so one kind cannot pass for another. The content is signed but not
 * encrypted, so whoever holds a text can read it.
 */
#include "chat/halvex/chat_signing.h"

#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <charconv>
#include <stdexcept>
#include <vector>

namespace Halvex {

namespace {

constexpr const char* kTokenLabel = "chat-token-2";
constexpr const char* kPermitLabel = "chat-permit-2";
constexpr const char* kRevocationLabel = "chat-revoke-1";
// Indexed by the value of RevocationKind, so the order must follow that enum, and the loop in
// VerifyChatRevocation must cover the same four.
constexpr const char* kRevocationKinds[] = {"clan", "muted", "name", "account"};
constexpr std::size_t kMacSize = 32;
// Counts decoded bytes, payload and MAC together, so FromHex takes at most 8,192 digits.
constexpr std::size_t kMaxSignedText = 4096;

// The length goes first as two bytes, high byte first, so "ab","c" and "a","bc" sign differently.
// A value above 65,535 bytes throws before anything is appended.
void Field(std::string& out, const std::string& v) {
    if (v.size() > 0xFFFF) throw std::invalid_argument("signed field too long");
    out.push_back(static_cast<char>(v.size() >> 8));
    out.push_back(static_cast<char>(v.size() & 0xFF));
    out += v;
}

// Reverses Field. A cut-off length or value voids the whole list, so an empty result means
// malformed or empty input; a field of length zero is valid and kept.
std::vector<std::string> Fields(const std::string& payload) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < payload.size()) {
        if (payload.size() - p < 2) return {};
        // Without the unsigned casts a byte from 0x80 up could turn negative. Bytes 0x01 0x2C give
        // 256 + 44 = 300.
        std::size_t n = (static_cast<unsigned char>(payload[p]) << 8) | static_cast<unsigned char>(payload[p + 1]);
        p += 2;
        if (payload.size() - p < n) return {};
        out.push_back(payload.substr(p, n));
        p += n;
    }
    return out;
}

std::string Mac(const std::string& key, const std::string& payload) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), out, &len) ||
        len != kMacSize)
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string ToHex(const std::string& bytes) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

// Takes lowercase digits only, as ToHex writes them, so a signed text has a single accepted
// spelling. "2f" becomes 2 * 16 + 15 = 47.
std::optional<std::string> FromHex(const std::string& text) {
    if (text.size() % 2 != 0 || text.size() > kMaxSignedText * 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out(text.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    return out;
}

// An empty key is refused here and in Open, as anybody could compute a MAC made with it.
std::string Sign(const std::string& key, const std::string& payload) {
    if (key.empty()) throw std::invalid_argument("no chat_key to sign with");
    return ToHex(payload + Mac(key, payload));
}

// The fields of a text signed with this key, or nothing.
std::optional<std::vector<std::string>> Open(const std::string& key, const std::string& text) {
    if (key.empty()) return std::nullopt;
    auto raw = FromHex(text);
    // The size test must come before the subtraction below, which would wrap around on a shorter
    // text.
    if (!raw || raw->size() < kMacSize) return std::nullopt;
    std::string payload = raw->substr(0, raw->size() - kMacSize);
    std::string mac = Mac(key, payload);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how
    // much of a MAC was right.
    if (CRYPTO_memcmp(mac.data(), raw->data() + payload.size(), kMacSize) != 0) return std::nullopt;
    auto f = Fields(payload);
    if (f.empty()) return std::nullopt;
    return f;
}

// The whole string must be one number that fits the type: empty text, "5x", " 5" and overflow all
// give nullopt.
template <class Int> std::optional<Int> Number(const std::string& s) {
    Int v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Bounds the expiry on both sides, so one set too far ahead fails like one long past. With a skew
// of 5 and a lifetime of 60, at time 1000 expiries from 995 to 1065 pass.
bool Fresh(std::int64_t expiry, std::int64_t now, std::int64_t lifetime) {
    return now <= expiry + kChatClockSkewSeconds && expiry <= now + lifetime + kChatClockSkewSeconds;
}

}  // namespace

// Adds no label of its own; a caller that signs several kinds of list has to put one in the
// fields.
std::string SignFields(const std::string& key, const std::vector<std::string>& fields) {
    std::string p;
    for (const std::string& f : fields) Field(p, f);
    return Sign(key, p);
}

std::optional<std::vector<std::string>> OpenFields(const std::string& key, const std::string& text) {
    return Open(key, text);
}

// VerifyChatToken reads these fields by position, so a change in order or number must be made in
// both.
std::string MakeChatToken(const std::string& key, const ChatToken& t) {
    std::string p;
    Field(p, kTokenLabel);
    Field(p, t.characterName);
    Field(p, t.clan);
    Field(p, std::to_string(t.nation));
    Field(p, std::to_string(t.expiry));
    Field(p, t.account);
    Field(p, std::to_string(t.issuedMs));
    Field(p, t.muted ? "1" : "0");
    return Sign(key, p);
}

std::optional<ChatToken> VerifyChatToken(const std::string& key, const std::string& text, std::int64_t now) {
    auto f = Open(key, text);
    if (!f || f->size() != 8 || (*f)[0] != kTokenLabel) return std::nullopt;
    auto nation = Number<std::int32_t>((*f)[3]);
    auto expiry = Number<std::int64_t>((*f)[4]);
    auto issued = Number<std::int64_t>((*f)[6]);
    // The name must not be empty; clan and account may be, and the nation only has to be a number.
    if (!nation || !expiry || !issued || (*f)[1].empty() || !Fresh(*expiry, now, kChatTokenLifetimeSeconds))
        return std::nullopt;
    return ChatToken{(*f)[1], (*f)[2], *nation, *expiry, (*f)[5], *issued, (*f)[7] == "1"};
}

std::string TextDigest(const std::string& text) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    return ToHex(std::string(reinterpret_cast<char*>(d), sizeof d));
}

std::string MakeChatPermit(const std::string& key, PermitKind kind, const std::string& characterName,
                           std::int32_t nation, const std::string& text, std::int64_t now) {
    unsigned char nonce[16];
    // The nonce sets two permits for the same line apart; without random bytes no permit is made.
    if (RAND_bytes(nonce, sizeof nonce) != 1) throw std::runtime_error("no random bytes for a permit");
    std::string p;
    Field(p, kPermitLabel);
    Field(p, kind == PermitKind::King ? "king" : "global");
    Field(p, characterName);
    Field(p, std::to_string(nation));
    Field(p, ToHex(std::string(reinterpret_cast<char*>(nonce), sizeof nonce)));
    Field(p, std::to_string(now + kChatPermitLifetimeSeconds));
    Field(p, TextDigest(text));
    return Sign(key, p);
}

std::optional<ChatPermit> VerifyChatPermit(const std::string& key, const std::string& text, std::int64_t now) {
    auto f = Open(key, text);
    if (!f || f->size() != 7 || (*f)[0] != kPermitLabel) return std::nullopt;
    ChatPermit p;
    if ((*f)[1] == "king") p.kind = PermitKind::King;
    else if ((*f)[1] == "global") p.kind = PermitKind::Global;
    else return std::nullopt;
    auto nation = Number<std::int32_t>((*f)[3]);
    auto expiry = Number<std::int64_t>((*f)[5]);
    // The nonce is 16 bytes, hence 32 hex digits.
    if (!nation || !expiry || (*f)[4].size() != 32 || !Fresh(*expiry, now, kChatPermitLifetimeSeconds))
        return std::nullopt;
    p.characterName = (*f)[2];
    p.nation = *nation;
    p.nonce = (*f)[4];
    p.expiry = *expiry;
    // Only handed on: the line is not known here, so the caller has to compare this with its
    // TextDigest.
    p.digest = (*f)[6];
    return p;
}

// Reads the digest without the key and leaves the MAC unchecked, so the result is only what the
// permit claims; malformed text gives an empty string.
std::string PermitDigest(const std::string& permit) {
    auto raw = FromHex(permit);
    if (!raw || raw->size() < kMacSize) return {};
    auto f = Fields(raw->substr(0, raw->size() - kMacSize));
    return f.size() == 7 && f[0] == kPermitLabel ? f[6] : std::string();
}

std::string MakeChatRevocation(const std::string& key, const ChatRevocation& r) {
    return SignFields(key, {kRevocationLabel, kRevocationKinds[static_cast<int>(r.kind)], r.subject, r.detail,
                            std::to_string(r.atMs)});
}

std::optional<ChatRevocation> VerifyChatRevocation(const std::string& key, const std::string& text, std::int64_t now) {
    auto f = Open(key, text);
    if (!f || f->size() != 5 || (*f)[0] != kRevocationLabel || (*f)[2].empty()) return std::nullopt;
    auto at = Number<std::int64_t>((*f)[4]);
    if (!at) return std::nullopt;
    // Past this no token it could void is still good; from the future only within the skew.
    const std::int64_t atSeconds = *at / 1000;
    // With the lifetime added to both sides, this accepts a time from one lifetime plus skew ago
    // up to one skew ahead.
    if (!Fresh(atSeconds + kChatTokenLifetimeSeconds, now, kChatTokenLifetimeSeconds)) return std::nullopt;
    for (int k = 0; k < 4; ++k)
        if ((*f)[1] == kRevocationKinds[k]) return ChatRevocation{static_cast<RevocationKind>(k), (*f)[2], (*f)[3], *at};
    return std::nullopt;
}

}  // namespace Halvex
