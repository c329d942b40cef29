/*
 * Turns typed preference values into authenticated AES-256-GCM records kept as hex strings in the
 * plain Prefs store. A write packs the value into bytes, hashes the key name, seals the bytes and
 * passes the text to Prefs::SetString; a read goes backwards and gives the fallback when a step
 * rejects the record. Both use one cached pair of derived keys, tied to the path of the open
 * store. Since names are hashed with a key too, even HasKey and DeleteKey load the keys first and
 * throw when that fails.
 */
#include "platform/prefs/encrypted_prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs/prefs.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Key = std::array<unsigned char, 32>;

constexpr unsigned char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// DeleteAll finds enciphered rows by this prefix alone, so a plain key must not begin with it.
constexpr std::string_view kNamePrefix = "enc.";
enum Kind : unsigned char { kInt = 'i', kFloat = 'f', kString = 's' };

struct Keys {
    std::filesystem::path store;  // store the keys were loaded for
    Key value{};                  // enciphers values
    Key name{};                   // hashes key names
};

std::optional<Keys>& Loaded() {
    static std::optional<Keys> keys;
    return keys;
}

std::string ToHex(const unsigned char* data, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// Takes both letter cases: "4F" gives 4 * 16 + 15 = 79. An odd length or one foreign character
// rejects the whole text, but an empty text gives an empty result, which callers must catch by its
// size.
std::optional<Bytes> FromHex(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return out;
}

// Trailing white space is dropped because KeyFromFile ends the file with a newline; leading space
// makes the text invalid. Exactly 64 digits must remain.
std::optional<Key> KeyFromHex(std::string_view hex) {
    while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back()))) hex.remove_suffix(1);
    const auto bytes = FromHex(hex);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    Key key;
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

Key Hmac(const Key& key, std::string_view data) {
    Key out{};
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data(), &len) ||
        len != out.size())
        throw std::runtime_error("enciphered preferences: HMAC failed");
    return out;
}

// The key file beside the store, made on first use. The new key is written to a
// private temporary first and linked into place, so a process racing us either
// wins the link or reads the complete file of the winner.
Key KeyFromFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        Key fresh{};
        if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1)
            throw std::runtime_error("enciphered preferences: no random bytes for a new key");
        // The temporary sits in the key file's own folder because a hard link cannot cross file
        // systems. mkstemp fills in the X's in place, so tmpl names the real file afterwards.
        std::string tmpl = file.string() + ".XXXXXX";
        const int fd = ::mkstemp(tmpl.data());  // mode 0600
        if (fd < 0) throw std::runtime_error("enciphered preferences: cannot create " + tmpl);
        const std::string text = ToHex(fresh.data(), fresh.size()) + "\n";
        // The data must be complete and synced before link gives it the final name; a short write
        // counts as a failure.
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                             ::fsync(fd) == 0;
        ::close(fd);
        // Unlike rename, link refuses to replace an existing file, so the first process wins and
        // EEXIST is a success for the loser.
        const bool linked = written && (::link(tmpl.c_str(), file.c_str()) == 0 || errno == EEXIST);
        ::unlink(tmpl.c_str());
        if (!linked) throw std::runtime_error("enciphered preferences: cannot write key file " + file.string());
    }
    // The file is read back even when it was just made: after a lost race it holds the winner's
    // key, not fresh.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) throw std::runtime_error("enciphered preferences: cannot read key file " + file.string());
    auto key = KeyFromHex(text.str());
    if (!key) throw std::runtime_error("enciphered preferences: key file " + file.string() + " holds no 32-byte key");
    return *key;
}

const Keys& CurrentKeys() {
    // Prefs::Path opens the store if needed, so the comparison uses the file really in use. After
    // Prefs::UseFile the path differs and the keys are loaded again; a changed GAME_PREFS_KEY
    // alone goes unnoticed while the cache holds.
    const std::filesystem::path store = Prefs::Path();
    auto& loaded = Loaded();
    if (loaded && loaded->store == store) return *loaded;
    Key master;
    if (const char* hex = std::getenv("GAME_PREFS_KEY"); hex && *hex) {
        auto key = KeyFromHex(hex);
        if (!key) throw std::runtime_error("enciphered preferences: GAME_PREFS_KEY must be 64 hexadecimal digits");
        master = *key;
    } else {
        std::filesystem::path file = store;
        file += ".key";
        master = KeyFromFile(file);
    }
    // Separate keys for the two jobs, derived from the one secret.
    loaded = Keys{store, Hmac(master, "preference values"), Hmac(master, "preference names")};
    OPENSSL_cleanse(master.data(), master.size());
    return *loaded;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

// version, kind, nonce, ciphertext, tag; the header and the stored name are
// authenticated with it, so a value moved to another key does not read.
std::string Seal(const std::string& storedName, Kind kind, const Bytes& plain) {
    const Keys& keys = CurrentKeys();
    // The record is 2 + 12 + 16 = 30 bytes longer than the plaintext. A four-byte int becomes 34
    // bytes, stored as 68 hex digits.
    Bytes out(2 + kNonceSize + plain.size() + kTagSize);
    out[0] = kVersion;
    out[1] = kind;
    unsigned char* nonce = out.data() + 2;
    // GCM must not see the same nonce twice under one key, so the write ends here when the
    // generator fails.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1)
        throw std::runtime_error("enciphered preferences: no random bytes for a nonce");
    CipherCtx c;
    int len = 0;
    // The order is fixed: cipher, nonce length, key and nonce, authenticated data, plaintext. A
    // null output pointer marks an update as authenticated data only. Open must feed the same
    // header and name in the same order, or the tag will not match.
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, keys.value.data(), nonce) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &len, out.data(), 2) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(storedName.data()),
                                static_cast<int>(storedName.size())) == 1;
    unsigned char* body = out.data() + 2 + kNonceSize;
    if (ok && !plain.empty())
        ok = EVP_EncryptUpdate(c.ctx, body, &len, plain.data(), static_cast<int>(plain.size())) == 1;
    // The final call writes no bytes in GCM, so the tag can go straight after the ciphertext; it
    // can be fetched only after that call.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, body + plain.size(), &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), body + plain.size()) == 1;
    if (!ok) throw std::runtime_error("enciphered preferences: encryption failed");
    return ToHex(out.data(), out.size());
}

// The plaintext of key when it holds a sound value of that kind.
std::optional<Bytes> Open(std::string_view key, Kind kind) {
    const std::string name = EncryptedPrefs::StoredName(key);
    if (!Prefs::HasKey(name)) return std::nullopt;
    const auto sealed = FromHex(Prefs::GetString(name));
    // The shortest record is 30 bytes, that of an empty string; the check keeps the offsets and
    // the subtraction for bodySize in range. A row of another Prefs kind arrives as empty text and
    // counts as damaged too.
    if (!sealed || sealed->size() < 2 + kNonceSize + kTagSize || (*sealed)[0] != kVersion) {
        Log::Warning("enciphered preference \"" + std::string(key) + "\" is damaged");
        return std::nullopt;
    }
    // Asking for another type is an ordinary miss, as in Prefs, so nothing is logged.
    if ((*sealed)[1] != kind) return std::nullopt;
    const Keys& keys = CurrentKeys();
    const unsigned char* nonce = sealed->data() + 2;
    const unsigned char* body = nonce + kNonceSize;
    const std::size_t bodySize = sealed->size() - 2 - kNonceSize - kTagSize;
    Bytes plain(bodySize + kTagSize);  // room past the end for the final call
    CipherCtx c;
    int len = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, keys.value.data(), nonce) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, sealed->data(), 2) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                                static_cast<int>(name.size())) == 1;
    if (ok && bodySize > 0)
        ok = EVP_DecryptUpdate(c.ctx, plain.data(), &len, body, static_cast<int>(bodySize)) == 1;
    Bytes tag(body + bodySize, body + bodySize + kTagSize);
    // The tag must be set before the final call, which checks it. Until then the bytes in plain
    // are unverified and must not be returned.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, plain.data() + bodySize, &len) == 1;
    if (!ok) {
        Log::Warning("enciphered preference \"" + std::string(key) + "\" does not open with this key");
        return std::nullopt;
    }
    plain.resize(bodySize);
    return plain;
}

// Little-endian on any machine: 258 becomes 02 01 00 00, and WordOf makes 2 + 256 of it again.
Bytes Word(std::uint32_t v) {
    return Bytes{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 24)};
}

std::optional<std::uint32_t> WordOf(const std::optional<Bytes>& b) {
    if (!b || b->size() != 4) return std::nullopt;
    const Bytes& v = *b;
    return static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
           static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
}

void Store(std::string_view key, Kind kind, const Bytes& plain) {
    const std::string name = EncryptedPrefs::StoredName(key);
    Prefs::SetString(name, Seal(name, kind, plain));
}

}  // namespace

std::string EncryptedPrefs::StoredName(std::string_view key) {
    // The hash is the same each time for one key and name, which is what makes lookup possible.
    // The first 16 of its 32 bytes are kept, so a stored name has 4 + 32 = 36 characters.
    const Key mac = Hmac(CurrentKeys().name, key);
    return std::string(kNamePrefix) + ToHex(mac.data(), 16);
}

int EncryptedPrefs::GetInt(std::string_view key, int fallback) {
    const auto w = WordOf(Open(key, kInt));
    return w ? static_cast<int>(*w) : fallback;
}

void EncryptedPrefs::SetInt(std::string_view key, int value) {
    Store(key, kInt, Word(static_cast<std::uint32_t>(value)));
}

float EncryptedPrefs::GetFloat(std::string_view key, float fallback) {
    const auto w = WordOf(Open(key, kFloat));
    return w ? std::bit_cast<float>(*w) : fallback;
}

void EncryptedPrefs::SetFloat(std::string_view key, float value) {
    Store(key, kFloat, Word(std::bit_cast<std::uint32_t>(value)));
}

std::string EncryptedPrefs::GetString(std::string_view key, std::string_view fallback) {
    const auto b = Open(key, kString);
    return b ? std::string(b->begin(), b->end()) : std::string(fallback);
}

void EncryptedPrefs::SetString(std::string_view key, std::string_view value) {
    Store(key, kString, Bytes(value.begin(), value.end()));
}

// Tells that a row exists, not that it opens: a damaged value still gives true here while the
// getters give the fallback.
bool EncryptedPrefs::HasKey(std::string_view key) { return Prefs::HasKey(StoredName(key)); }

void EncryptedPrefs::DeleteKey(std::string_view key) { Prefs::DeleteKey(StoredName(key)); }

// Needs no key, so rows written under an earlier key go as well.
void EncryptedPrefs::DeleteAll() { Prefs::DeleteKeysWithPrefix(kNamePrefix); }

void EncryptedPrefs::Save() { Prefs::Save(); }

void EncryptedPrefs::ResetForTests() {
    // The bytes are wiped first because reset alone would leave them in memory.
    if (auto& k = Loaded()) {
        OPENSSL_cleanse(k->value.data(), k->value.size());
        OPENSSL_cleanse(k->name.data(), k->name.size());
    }
    Loaded().reset();
}
