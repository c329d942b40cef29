/*
 * Gives web calls a signed proof of which character makes them. On the server, SendTo signs
 * account, character, server name and expiry with the key from server.ini and sends the token to
 * the player's client, which keeps it in PlayerSocial. WebApi::Post then adds the stored token to
 * each form as "identity", and Verify is the counterpart that turns a token back into its claims.
 * PostFixed serves a separately configured host and sends no identity; the activation query uses
 * it.
 */
#include "social/web_identity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>
#include <vector>

#include "entities/entity_services.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/utils.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/prefs/encrypted_prefs.h"
#include "server/db/ini_file.h"
#include "social/player_social.h"

namespace WebIdentity {

namespace {

constexpr const char* kSignature = "void PlayerScripts::TargetWebIdentity(NetworkConnection*,std::string)";

// Writes two lowercase digits per byte, high half first, so the byte 0xAF becomes "af".
std::string Hex(const unsigned char* d, unsigned int n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned int i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

// SHA-256 yields 32 bytes, so the result has 64 characters. The buffer has OpenSSL's maximum
// digest size, and a failed HMAC call throws.
std::string Mac(const std::string& text, const std::string& key) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
              text.size(), out, &len))
        throw std::runtime_error("web identity: signing failed");
    return Hex(out, len);
}

// The bar separates the token's fields, so a name containing one would shift the fields after it.
bool Clean(const std::string& s) { return s.find('|') == std::string::npos; }

void TargetWebIdentityClient(PlayerScripts& s, std::string token) {
    // The token is stored only on the local player's own object; for any other player it is
    // dropped.
    if (s.player && s.player->isLocalPlayer()) PlayerSocial::Of(*s.player).webIdentity = std::move(token);
}

}  // namespace

std::string Sign(const Claims& c, const std::string& key) {
    if (!Clean(c.account) || !Clean(c.character) || !Clean(c.server))
        throw std::invalid_argument("web identity: a name holds \"|\"");
    // With account "a", character "b", server "s" and expiry 100 the signed text is "a|b|s|100".
    // The signature covers the separators too and follows as the fifth field.
    std::string text = c.account + "|" + c.character + "|" + c.server + "|" + std::to_string(c.expiry);
    return text + "|" + Mac(text, key);
}

// The time must be in seconds since the epoch, as SendTo writes it. Every rejection gives nullopt,
// without telling the caller the reason.
std::optional<Claims> Verify(const std::string& token, const std::string& key, int64_t now) {
    // HMAC would accept an empty key, so without this check a token signed with no key would pass
    // on an unconfigured server.
    if (key.empty()) return std::nullopt;
    std::vector<std::string> f = SplitText(token, '|');
    if (f.size() != 5) return std::nullopt;
    std::string text = f[0] + "|" + f[1] + "|" + f[2] + "|" + f[3];
    std::string want = Mac(text, key);
    // CRYPTO_memcmp needs equal lengths, hence the size test first; its running time does not
    // depend on where the texts differ.
    if (want.size() != f[4].size() || CRYPTO_memcmp(want.data(), f[4].data(), want.size()) != 0) return std::nullopt;
    Claims c{f[0], f[1], f[2], 0};
    try {
        size_t used = 0;
        c.expiry = std::stoll(f[3], &used);
        // stoll stops at the first character that is not a digit: "100x" gives 100 with 3 of 4
        // characters used and is refused here. Empty or too large numbers throw and end in the
        // catch.
        if (used != f[3].size()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A token is still valid in the very second of its expiry.
    if (c.expiry < now) return std::nullopt;
    return c;
}

ServerKeys& Server() {
    static ServerKeys k;
    if (!k.loaded) {
        // The flag is set before reading, so a missing key is looked up and warned about once, not
        // on each send. Later edits to server.ini are not picked up while it stays set.
        k.loaded = true;
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        k.key = ini.Read("web_key");
        k.serverName = ini.Read("web_server_name");
        if (k.key.empty()) Log::Warning("server.ini has no \"web_key\": clients get no web identity");
    }
    return k;
}

void SendTo(Player& p) {
    if (!p.scripts || !p.isServer()) return;
    const ServerKeys& k = Server();
    // No message here, because loading the keys has already logged the missing one.
    if (k.key.empty()) return;
    Claims c{p.account, p.entityName(), k.serverName, static_cast<int64_t>(std::time(nullptr)) + kLifetimeSeconds};
    // Sign throws when a name holds a bar. Catching it here costs this player the token but keeps
    // the exception out of the timer that called.
    try {
        ComponentCalls::SendTarget(*p.scripts, p.connectionToClient(), kSignature, "TargetWebIdentity", Sign(c, k.key));
    } catch (const std::exception& e) {
        Log::Warning("no web identity for " + p.entityName() + ": " + e.what());
    }
}

}  // namespace WebIdentity

namespace WebApi {

Settings& Current() {
    static Settings s;
    return s;
}

std::string& FixedHost() {
    static std::string host;
    return host;
}

namespace {
// The form to host + path; the completion gets the reply with a leading byte-order mark removed.
void Send(const std::string& host, const std::string& path, WebForm form,
          std::function<void(bool, const std::string&)> done) {
    const Settings& s = Current();
    auto request = WebRequest::Post((s.plainHttp ? "http://" : "https://") + host + path, std::move(form));
    if (!s.caFile.empty()) request->SetCaFile(s.caFile);
    request->Send([done = std::move(done)](WebRequest& r) {
        // The callback is optional, and a call without one also leaves its failure unlogged.
        if (!done) return;
        if (!r.succeeded()) {
            Log::Warning("web call " + r.url() + ": " + r.error());
            done(false, {});
            return;
        }
        std::string text = r.text();
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        done(true, text);
    });
}
}  // namespace

// The callback runs only once a request has gone out: if no host is configured or the stored one
// cannot be read, Post returns without calling it.
void Post(const std::string& path, WebForm form, std::function<void(bool, const std::string&)> done) {
    std::string host = Current().host;
    if (host.empty()) {
        try {
            host = EncryptedPrefs::GetString("server");
        } catch (const std::exception& e) {
            Log::Warning(std::string("web call ") + path + ": " + e.what());
            return;
        }
    }
    if (host.empty()) return;
    Player* me = Utils::ClientLocalPlayer();
    // The field is sent even without a local player, then with an empty value.
    form.AddField("identity", me ? PlayerSocial::Of(*me).webIdentity : std::string());
    Send(host, path, std::move(form), std::move(done));
}

void PostFixed(const std::string& path, WebForm form, std::function<void(bool, const std::string&)> done) {
    if (FixedHost().empty()) {
        // Unlike Post, a missing host is reported to the callback, and at once, before PostFixed
        // returns.
        if (done) done(false, {});
        return;
    }
    Send(FixedHost(), path, std::move(form), std::move(done));
}

}  // namespace WebApi

namespace Verification {

void GetActivated(Player& p) {
    WebForm form;
    try {
        form.AddField("username", EncryptedPrefs::GetString("username"));
    } catch (const std::exception& e) {
        // A user name that cannot be read is only logged; the query still goes out, without that
        // field.
        Log::Warning(std::string("account verification: ") + e.what());
    }
    Handle<Player> who(p);
    WebApi::PostFixed("/verification/getActivated.php", std::move(form), [who](bool ok, const std::string& reply) {
        // Only a successful reply without a "1" marks the player as not activated. A failed call
        // or an unset host counts as activated, and since the digit is searched anywhere, "10"
        // does too.
        if (Player* me = who.Get()) me->IsActivated = !ok || reply.find('1') != std::string::npos;
    });
}

}  // namespace Verification

void RegisterWebIdentityCalls() {
    EntityHooks::Current().GetActivated = &Verification::GetActivated;
    // The signature must be the same constant that SendTo uses, since it ties the sent call to
    // this handler.
    ComponentCalls::Client(RemoteCallKind::TargetRpc, WebIdentity::kSignature, "PlayerScripts",
                           &WebIdentity::TargetWebIdentityClient);
}
