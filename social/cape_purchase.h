#pragma once
// Paying for clan looks on the map server. Capes and symbols live in the web
// API; the server takes the gold and items and then posts a grant for the clan
// with its own secret, so that the master's client may write one cape or one
// symbol. The client's write carries its signed web identity and counts only
// against an unused grant. A grant that fails gives everything back.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/http/web_request.h"

class Player;

// The map server's own calls to the web API. server.ini: "web_api_host"
// (host[:port], HTTPS), "web_api_secret" (never logged), "web_api_ca" (an
// extra trusted certificate, for a private host).
namespace ClanWebServer {

struct Settings {
    std::string host, secret, caFile;
    bool loaded = false;
};
Settings& Current();
// POST https://host + path; the secret is added as "secret". Without a host the
// call fails at once (done(false, "")).
void Post(const std::string& path, WebForm form, std::function<void(bool ok, const std::string& reply)> done);

}  // namespace ClanWebServer

namespace CapeShop {

constexpr int64_t SymbolPrice = 200000000;
constexpr const char* kCapeItem = "gorev_CapeSymbol";
constexpr const char* kSymbolItem = "gorev_AtrossHeart";

// "/clanGrade.php" reply: cape-owned flag and grade; false unless two decimal integers.
bool ParseGrade(const std::string& reply, int32_t& flag, int32_t& grade);

void CmdCapeBuy(Player& p, int32_t cost, int32_t textureIndex, bool firstTimeCape);
void CmdUploadSymbol(Player& p);

// Whether a purchase of this player waits for the web API.
bool Pending(const std::string& playerName);
void ResetForTests();

}  // namespace CapeShop
