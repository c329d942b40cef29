#pragma once
// The signed web identity: the map server signs account, character, server
// name and expiry with the setting "web_key" (HMAC-SHA256) and sends it to the
// owner's client at world entry and every 10 minutes; the client adds it to its
// web calls, and the web API checks it covers the character it acts for.
// Text form: account|character|server|expiry (unix seconds)|hex signature.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/http/web_request.h"

class Player;

namespace WebIdentity {

struct Claims {
    std::string account, character, server;
    int64_t expiry = 0;
};

constexpr int64_t kLifetimeSeconds = 30 * 60;
constexpr float kRefreshSeconds = 600.0f;

std::string Sign(const Claims& c, const std::string& key);
// The claims when the signature holds and the identity has not expired.
std::optional<Claims> Verify(const std::string& token, const std::string& key, int64_t nowUnixSeconds);

// Server settings from server.ini ("web_key", "web_server_name"); read once.
struct ServerKeys {
    std::string key, serverName;
    bool loaded = false;
};
ServerKeys& Server();
// Sends a fresh identity to the player's client (nothing without a key).
void SendTo(Player& p);

}  // namespace WebIdentity

// The client's web calls: "https://" + the preference "server" + path, a form
// POST with the web identity added as "identity". The completion gets
// whether the transfer ended without a transport error and the reply text
// (byte-order mark removed). Tests point it at a double.
namespace WebApi {

struct Settings {
    std::string host;    // empty: the preference "server"
    std::string caFile;  // extra trusted certificate (tests)
    bool plainHttp = false;
};
Settings& Current();
// The fixed web API host of the few calls that do not go to "server" (account verification);
// empty: those calls fail at once. Scheme and certificate as in Current().
std::string& FixedHost();

void Post(const std::string& path, WebForm form, std::function<void(bool ok, const std::string& reply)> done);
// The same to the fixed host, without the web identity; a call that cannot be made fails at once.
void PostFixed(const std::string& path, WebForm form, std::function<void(bool ok, const std::string& reply)> done);

}  // namespace WebApi

namespace Verification {
// Player.GetActivated: the account counts as verified when the answer contains "1", and also
// when the question could not be asked or failed.
void GetActivated(Player& p);

}  // namespace WebApi

void RegisterWebIdentityCalls();
