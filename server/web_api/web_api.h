#pragma once
// The map server's own calls to the game's web API (mall purchases, the item lock check,
// uploads, online counts). The host and the server's credential come from server.ini
// [game]: "web_api_host" (empty: the preference "server", as the clients use),
// "web_api_secret" (sent as a bearer token, never logged), "web_api_ca_file" (extra trusted
// certificate) and "web_api_timeout" (seconds, default 10). The peer is always verified.
// Requests run through platform/http's manager, polled by the frame loop; completions run on
// the frame thread.
#include <functional>
#include <string>

#include "platform/http/web_request.h"

namespace ServerWebApi {

struct Settings {
    std::string host;    // "name" or "name:port"; empty: the preference "server"
    std::string secret;  // empty: no credential is sent
    std::string caFile;
    bool plainHttp = false;  // tests against a plain double only
    double timeoutSeconds = 10;
};

// Read from server.ini on first use; tests may change the values in place.
Settings& Current();
// Forgets the settings, so the next use reads server.ini again.
void ResetForTests();

// The host a call would go to now ("" when neither the setting nor the preference names one).
std::string Host();

// ok is true when the transfer ended with a 2xx reply; reply is its text with a leading
// byte-order mark removed. A call without a host completes at once with ok false.
using Done = std::function<void(bool ok, const std::string& reply)>;

void Get(const std::string& pathAndQuery, Done done = nullptr);
void Post(const std::string& path, WebForm form, Done done = nullptr);

// The reply text without a leading UTF-8 byte-order mark.
std::string StripBom(std::string text);

}  // namespace ServerWebApi
