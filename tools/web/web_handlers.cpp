// The paths of the web service stand-in, their fields and their answers. Replies are plain text;
// "BOM" marks replies that start with a UTF-8 byte-order mark, as the real service sends them
// (their callers remove it). Status tokens are tested by containment on the other side, so no
// failure text below contains a success token of its path.
//
// Client, launcher and login ("server" host):
//   GET  /version2.php?version=V&os=O     BOM "{ok}" | "Güncelleyin please_update_your_game" |
//                                         "unsupported_platform"
//   GET  /assetBundles/version.php        "name,version,1/" per bundle (1 = needed, else 0)
//   GET  /assetBundles/bundles/AssetBundlesAndroid/NAME   the bundle file; 404 for others
//   POST /girisV2.php  username, password, imei
//                                         BOM "yes" | BOM "yes OTP:1" (a one-time code follows) |
//                                         BOM "wrong_username_or_password" |
//                                         BOM "dont_use_special_characters" | BOM "try_again_later"
//   POST /otpCodeSend.php  user           "code_sent" | "try_again_later" (one code per 30 s);
//                                         the code goes to the log and GET /local/codes
//   POST /auth2/authControl.php  username, token (fixed host; the same service here)
//                                         "yes" | "wrong_code" (5 tries, 10 minutes)
//   POST /new-login/loginWithToken.php  username, token, platform
//                                         BOM "{ok}" | BOM "invalid_token" | BOM "try_again_later"
//   GET  /local/codes                     the one-time codes of the last 10 minutes (loopback only)
// Lists and admission:
//   GET  /serverRegionList.php            BOM "code/name/open|" per region (open "1" or "0")
//   GET  /serverList.php?region=CODE      BOM "name,region,address,state,channels,online,capacity|"
//                                         per server of the region; state "online", "offline" or
//                                         "maintenance" (then online is "1", the maintenance mark)
//   GET  /channelList.php?servername=NAME BOM "online/capacity/address/NAME-CH/maintenance|" for the
//                                         channels 0 .. the highest of CHANNEL_SETTINGS, in order
//                                         (the client's port rule needs record i to be channel i);
//                                         maintenance "1" when the channel has no row, is closed or
//                                         no live map server serves it
//   GET  /canLogIn.php?id=NAME-CH         "{yes}" | "{full}" | "{closed}" | "unknown_channel"
// Map servers (bearer token "web_api_secret" when the stand-in has one; else 401 "unauthorized"):
//   GET  /onlineCount.php?sayi=N&zone=Z&ch=C   "ok"; 400 "bad_request" for junk
//   POST /enterLottery.php  lotteryId, username, requestId
//                                         "ok" (entered) | "unknown_lottery" | "lottery_closed" |
//                                         "unknown_account" | "request_mismatch" | "missing_fields";
//                                         the first answer of a request id is stored and repeated
//   POST /pusItemBuy.php  username, item, purchase
//                                         "{ok}|amount|days" | "unknown_item" | "unknown_account" |
//                                         "not_enough_balance" | "missing_fields"; the price is
//                                         taken from WEB_MALL_BALANCE once per purchase id
//   POST /lockItemPasscode.php  username, passcode (map server or client)
//                                         "yes" (the account's password) | "passcode_wrong"
//   POST /isThereAnyReferenceGift.php  username (map server or client, fixed host)
//                                         "{YES}" while the account is listed in web.json and has no
//                                         REFERENCE_GIFTS_CLAIMED row | "{NO}"
//   POST /clanGrade.php  clan, server     "cape/grade" (cape 1 = the clan bought a cape before)
//   POST /clanGrant.php  clan, kind ("cape" with texture, or "symbol"), server
//                                         "ok" | "bad_request" (bearer required)
//   POST /clanRename.php  oldName, newName, server   "ok" (bearer required)
//   POST /playerList.php  players, apiSecret         "ok" (bearer required; kept in memory)
//   POST /addPlayerReport.php, /addAPMReport.php  reporter, reported, ... (bearer required)
//                                         "report_received"; the report goes to the log
//   POST /zunchat/getOneSignalId.php  username       "no" (no device registers here)
#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include <openssl/rand.h>

#include "network_manager/network_manager_mmo.h"
#include "platform/engine/log.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "tools/web/web_reply.h"
#include "tools/web/web_service.h"
#include "tools/web/web_mods.h"

namespace WebStandIn {

namespace {

const std::string kBom = "\xEF\xBB\xBF";
constexpr int kMaxChannels = 100;
constexpr auto kCodeLifetime = std::chrono::minutes(10);
constexpr auto kCodeGap = std::chrono::seconds(30);
constexpr int kCodeTries = 5;

Answer Text(std::string body) { return Answer{200, std::move(body)}; }
Answer WithBom(std::string body) { return Answer{200, kBom + body}; }
Answer Status(int status, std::string body) { return Answer{status, std::move(body)}; }

std::optional<std::int64_t> Whole(const std::string& text, std::int64_t min, std::int64_t max) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v < min || v > max) return std::nullopt;
    return v;
}

bool AccountExists(const std::string& account) {
    return Database::ExecuteScalar("SELECT count(*) FROM accounts WHERE name=@name", {{"@name", account}})->AsInt64() > 0;
}

// The answer first given to a request id (columns: what, account, answer), or
// "request_mismatch" when the id came with other values; nullopt for a new id.
std::optional<std::string> StoredAnswer(std::string_view select, const std::string& id, const std::string& what,
                                        const std::string& account) {
    sql::Rows rows = Database::ExecuteReader(select, {{"@id", id}});
    if (rows.empty()) return std::nullopt;
    if (rows[0].at(0).AsText() != what || rows[0].at(1).AsText() != account) return "request_mismatch";
    return rows[0].at(2).AsText();
}

}  // namespace

Handlers::Handlers(Options options, WebData data)
    : options_(std::move(options)), data_(std::move(data)), news_(options_.dataFolder) {}

Answer Handlers::Handle(const Call& c) {
    using Body = Answer (Handlers::*)(const Call&);
    static const std::map<std::string, Body> routes = {
        {"/girisV2.php", &Handlers::Login},
        {"/new-login/loginWithToken.php", &Handlers::TokenLogin},
        {"/otpCodeSend.php", &Handlers::OtpSend},
        {"/auth2/authControl.php", &Handlers::OtpCheck},
        {"/local/codes", &Handlers::LocalCodes},
        {"/serverRegionList.php", &Handlers::RegionList},
        {"/serverList.php", &Handlers::ServerList},
        {"/channelList.php", &Handlers::ChannelList},
        {"/canLogIn.php", &Handlers::CanLogIn},
        {"/version2.php", &Handlers::Version},
        {"/assetBundles/version.php", &Handlers::BundleList},
        {"/onlineCount.php", &Handlers::OnlineCount},
        {"/enterLottery.php", &Handlers::EnterLottery},
        {"/pusItemBuy.php", &Handlers::MallBuy},
        {"/lockItemPasscode.php", &Handlers::LockPasscode},
        {"/isThereAnyReferenceGift.php", &Handlers::ReferenceGift},
        {"/clanGrade.php", &Handlers::ClanGrade},
        {"/clanGrant.php", &Handlers::ClanGrant},
        {"/clanRename.php", &Handlers::ClanRename},
        {"/playerList.php", &Handlers::PlayerList},
        {"/addPlayerReport.php", &Handlers::Report},
        {"/addAPMReport.php", &Handlers::Report},
        {"/zunchat/getOneSignalId.php", &Handlers::PushId},
    };
    if (auto mods = ModsAnswer(c, options_.dataFolder)) return *mods;
    static const std::string bundlePrefix = "/assetBundles/bundles/AssetBundlesAndroid/";
    if (c.path.rfind(bundlePrefix, 0) == 0) return BundleFile(c);
    // Accounts (web_accounts.cpp) and the launcher's news (web_news.cpp).
    if (Answer a; accounts_.Handle(c, a) || news_.Handle(c, a)) return a;
    auto it = routes.find(c.path);
    if (it == routes.end()) return Status(404, "not_found");
    return (this->*(it->second))(c);
}

bool Handlers::FromMapServer(const Call& c) const {
    return options_.serverSecret.empty() || SameSecret(c.bearer, options_.serverSecret);
}

bool Handlers::CredentialsMatch(const std::string& account, const std::string& secret, bool social, const Call& c) {
    std::optional<std::string> stored = Database::LoginSecret(account, social);
    const bool known = stored.has_value();
    if (!known) stored = NetworkManagerMMO::UnknownAccountHash();
    CredentialCheck check(secret, *stored);
    check.Step(INT64_MAX);
    const bool ok = known && check.Matches();
    if (!ok) {
        const double t = std::chrono::duration<double>(now().time_since_epoch()).count();
        throttle_.Failed(account, c.remoteAddress, t);
    }
    return ok;
}

// ---------------------------------------------------------------- account road

Answer Handlers::Login(const Call& c) {
    auto name = c.Field("username"), password = c.Field("password");
    if (!name || !password || password->empty()) return WithBom("wrong_username_or_password");
    if (!NetworkManagerMMO::IsAllowedAccountName(*name)) return WithBom("dont_use_special_characters");
    const double t = std::chrono::duration<double>(now().time_since_epoch()).count();
    if (!throttle_.Allowed(*name, c.remoteAddress, t)) return WithBom("try_again_later");
    if (!CredentialsMatch(*name, *password, false, c)) {
        Log::Info("web login refused for " + Log::Quote(*name));
        return WithBom("wrong_username_or_password");
    }
    Log::Info("web login of " + *name);
    return WithBom(data_.NeedsOtp(*name) ? "yes OTP:1" : "yes");
}

Answer Handlers::TokenLogin(const Call& c) {
    auto name = c.Field("username"), token = c.Field("token");
    if (!name || !token || token->empty() || !NetworkManagerMMO::IsAllowedAccountName(*name))
        return WithBom("invalid_token");
    const double t = std::chrono::duration<double>(now().time_since_epoch()).count();
    if (!throttle_.Allowed(*name, c.remoteAddress, t)) return WithBom("try_again_later");
    return WithBom(CredentialsMatch(*name, *token, true, c) ? "{ok}" : "invalid_token");
}

Answer Handlers::OtpSend(const Call& c) {
    auto name = c.Field("user");
    if (!name || !NetworkManagerMMO::IsAllowedAccountName(*name)) return Text("code_sent");
    const Clock::time_point t = now();
    auto it = codes_.find(*name);
    if (it != codes_.end() && t < it->second.sent + kCodeGap) return Text("try_again_later");
    // Whether the account exists is not told: the answer is the same.
    if (!AccountExists(*name)) return Text("code_sent");
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Text("try_again_later");
    const std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | bytes[3];
    std::string code = std::to_string(100000 + n % 900000);
    codes_[*name] = Code{code, t + kCodeLifetime, t, 0};
    // No mail service is reached: the operator reads the code here or on /local/codes.
    Log::Info("one-time code for " + *name + ": " + code);
    return Text("code_sent");
}

Answer Handlers::OtpCheck(const Call& c) {
    auto name = c.Field("username"), token = c.Field("token");
    if (!name || !token) return Text("wrong_code");
    auto it = codes_.find(*name);
    if (it == codes_.end() || now() >= it->second.expires) return Text("wrong_code");
    if (!SameSecret(*token, it->second.code)) {
        if (++it->second.tries >= kCodeTries) codes_.erase(it);
        return Text("wrong_code");
    }
    codes_.erase(it);
    return Text("yes");
}

Answer Handlers::LocalCodes(const Call& c) {
    if (!Loopback(c.remoteAddress)) return Status(403, "forbidden");
    std::string page = "One-time codes (shown here because no mail or SMS is sent):\n";
    const Clock::time_point t = now();
    for (const auto& [account, code] : codes_)
        if (t < code.expires) page += account + ": " + code.code + "\n";
    return Text(page + accounts_.PendingCodes());
}

// ---------------------------------------------------------------- lists and admission

Answer Handlers::RegionList(const Call&) {
    std::string reply;
    for (const Region& r : data_.regions) reply += r.code + "/" + r.name + "/" + (r.open ? "1" : "0") + "|";
    return WithBom(reply);
}

std::map<std::int32_t, Handlers::Channel> Handlers::Channels() const {
    std::map<std::int32_t, Channel> out;
    for (const sql::Row& r : Database::ExecuteReader("SELECT channel, isChannelOpen FROM CHANNEL_SETTINGS ORDER BY channel")) {
        const std::int32_t ch = r.at(0).AsInt32();
        if (ch < 0 || ch >= kMaxChannels) continue;
        out[ch] = Channel{ch, !r.at(1).IsNull() && r.at(1).AsInt32() == 1};
    }
    return out;
}

std::optional<std::int32_t> Handlers::ChannelOnline(std::int32_t channel) const {
    const Clock::time_point t = now();
    const auto live = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(data_.liveSeconds));
    std::optional<std::int32_t> sum;
    for (const auto& [key, l] : live_)
        if (key.second == channel && t - l.at <= live) sum = sum.value_or(0) + l.online;
    return sum;
}

Answer Handlers::ServerList(const Call& c) {
    const std::string region = c.Field("region").value_or("");
    const std::map<std::int32_t, Channel> channels = Channels();
    std::int32_t online = 0;
    for (const auto& [ch, row] : channels) online += ChannelOnline(ch).value_or(0);
    std::string reply;
    for (const GameServer& s : data_.servers) {
        if (s.region != region) continue;
        // The client reads an online count of exactly "1" as the maintenance mark.
        const std::string players = s.state == "maintenance" ? "1" : std::to_string(online);
        reply += s.name + "," + s.region + "," + s.address + "," + s.state + "," + std::to_string(channels.size()) + "," +
                 players + "," + std::to_string(s.capacity) + "|";
    }
    return WithBom(reply);
}

std::string Handlers::Admission(const GameServer& server, std::int32_t channel) const {
    if (server.state != "online") return "{closed}";
    const std::map<std::int32_t, Channel> channels = Channels();
    auto it = channels.find(channel);
    std::optional<std::int32_t> online = ChannelOnline(channel);
    if (it == channels.end() || !it->second.open || !online) return "{closed}";
    if (*online >= data_.channelCapacity) return "{full}";
    return "{yes}";
}

Answer Handlers::ChannelList(const Call& c) {
    const GameServer* server = data_.Server(c.Field("servername").value_or(""));
    if (!server) return WithBom("");
    const std::map<std::int32_t, Channel> channels = Channels();
    if (channels.empty()) return WithBom("");
    std::string reply;
    // Record i is channel i: the client connects to its configured port + the record's index.
    for (std::int32_t ch = 0; ch <= channels.rbegin()->first; ++ch) {
        const std::optional<std::int32_t> online = ChannelOnline(ch);
        const bool usable = Admission(*server, ch) != "{closed}";
        reply += std::to_string(online.value_or(0)) + "/" + std::to_string(data_.channelCapacity) + "/" + server->address +
                 "/" + server->name + "-" + std::to_string(ch) + "/" + (usable ? "0" : "1") + "|";
    }
    return WithBom(reply);
}

Answer Handlers::CanLogIn(const Call& c) {
    const std::string id = c.Field("id").value_or("");
    const std::size_t dash = id.rfind('-');
    if (dash == std::string::npos) return Text("unknown_channel");
    const GameServer* server = data_.Server(id.substr(0, dash));
    std::optional<std::int64_t> ch = Whole(id.substr(dash + 1), 0, kMaxChannels - 1);
    if (!server || !ch) return Text("unknown_channel");
    return Text(Admission(*server, static_cast<std::int32_t>(*ch)));
}

// ---------------------------------------------------------------- launcher

Answer Handlers::Version(const Call& c) {
    const std::string version = c.Field("version").value_or(""), os = c.Field("os").value_or("");
    if (std::find(data_.platforms.begin(), data_.platforms.end(), os) == data_.platforms.end())
        return WithBom("unsupported_platform");
    if (std::find(data_.acceptedVersions.begin(), data_.acceptedVersions.end(), version) == data_.acceptedVersions.end())
        return WithBom("Güncelleyin please_update_your_game");
    return WithBom("{ok}");
}

Answer Handlers::BundleList(const Call&) {
    std::string reply;
    for (const Bundle& b : data_.bundles) reply += b.name + "," + b.version + "," + (b.needed ? "1" : "0") + "/";
    return Text(reply);
}

Answer Handlers::BundleFile(const Call& c) {
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    // Only listed bundles, by their plain names: no path of the caller's reaches the file system.
    auto it = std::find_if(data_.bundles.begin(), data_.bundles.end(), [&](const Bundle& b) { return b.name == name; });
    if (it == data_.bundles.end()) return Status(404, "not_found");
    std::ifstream in(options_.dataFolder / "bundles" / it->name, std::ios::binary);
    if (!in) return Status(404, "not_found");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Answer{200, bytes.str(), "application/octet-stream"};
}

// ---------------------------------------------------------------- map server calls

Answer Handlers::OnlineCount(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    std::optional<std::int64_t> count = Whole(c.Field("sayi").value_or(""), 0, 1000000);
    std::optional<std::int64_t> ch = Whole(c.Field("ch").value_or(""), 0, kMaxChannels - 1);
    const std::string zone = c.Field("zone").value_or("");
    if (!count || !ch || !PlainName(zone)) return Status(400, "bad_request");
    live_[{zone, static_cast<std::int32_t>(*ch)}] = Live{static_cast<std::int32_t>(*count), now()};
    return Text("ok");
}

Answer Handlers::EnterLottery(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    auto lottery = c.Field("lotteryId"), account = c.Field("username"), request = c.Field("requestId");
    if (!lottery || !account || !request || request->empty() || request->size() > 40 || lottery->size() > 64)
        return Text("missing_fields");
    auto stored = [&] {
        return StoredAnswer("SELECT lotteryId, account, answer FROM WEB_LOTTERY_ENTRIES WHERE requestId=@id", *request,
                            *lottery, *account);
    };
    if (auto answer = stored()) return Text(*answer);
    std::string answer = "ok";
    const Lottery* l = data_.FindLottery(*lottery);
    if (!l) answer = "unknown_lottery";
    else if (!l->open) answer = "lottery_closed";
    else if (!AccountExists(*account)) answer = "unknown_account";
    // One statement decides: of two servers sending one request id, one row is written and both
    // read its answer.
    Database::ExecuteNonQuery(
        "INSERT INTO WEB_LOTTERY_ENTRIES (requestId, lotteryId, account, answer) VALUES (@r, @l, @a, @answer) "
        "ON CONFLICT (requestId) DO NOTHING",
        {{"@r", *request}, {"@l", *lottery}, {"@a", *account}, {"@answer", answer}});
    if (answer == "ok") Log::Info(*account + " entered lottery " + *lottery);
    return Text(stored().value_or("missing_fields"));
}

Answer Handlers::MallBuy(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    auto account = c.Field("username"), item = c.Field("item"), purchase = c.Field("purchase");
    if (!account || !item || !purchase || purchase->empty() || purchase->size() > 40 || item->size() > 100)
        return Text("missing_fields");
    auto stored = [&] {
        return StoredAnswer("SELECT item, account, answer FROM WEB_MALL_PURCHASES WHERE purchase=@id", *purchase, *item,
                            *account);
    };
    if (auto answer = stored()) return Text(*answer);
    const MallOffer* offer = data_.Offer(*item);
    std::string answer;
    try {
        // The charge and the purchase's record are one transaction: a purchase id pays once.
        sql::Transaction t(Database::Connection());
        if (!offer) {
            answer = "unknown_item";
        } else if (!AccountExists(*account)) {
            answer = "unknown_account";
        } else if (offer->price > 0 &&
                   Database::Connection().ExecuteNonQuery(
                       "UPDATE WEB_MALL_BALANCE SET balance=balance-@price WHERE account=@a AND balance>=@price",
                       {{"@price", offer->price}, {"@a", *account}}) != 1) {
            answer = "not_enough_balance";
        } else {
            answer = "{ok}|" + std::to_string(offer->amount) + "|" + std::to_string(offer->days);
        }
        Database::ExecuteNonQuery(
            "INSERT INTO WEB_MALL_PURCHASES (purchase, account, item, answer) VALUES (@p, @a, @i, @answer)",
            {{"@p", *purchase}, {"@a", *account}, {"@i", *item}, {"@answer", answer}});
        t.Commit();
    } catch (const std::exception& e) {
        // Another request of the same id won the insert: its answer stands.
        if (auto answer = stored()) return Text(*answer);
        throw;
    }
    if (answer.rfind("{ok}", 0) == 0) Log::Info(*account + " bought " + *item + " in the web mall");
    return Text(answer);
}

Answer Handlers::LockPasscode(const Call& c) {
    auto account = c.Field("username"), passcode = c.Field("passcode");
    if (!account || !passcode || passcode->empty() || !NetworkManagerMMO::IsAllowedAccountName(*account))
        return Text("passcode_wrong");
    const double t = std::chrono::duration<double>(now().time_since_epoch()).count();
    if (!throttle_.Allowed(*account, c.remoteAddress, t)) return Text("passcode_wrong");
    return Text(CredentialsMatch(*account, *passcode, false, c) ? "yes" : "passcode_wrong");
}

Answer Handlers::ReferenceGift(const Call& c) {
    const std::string account = c.Field("username").value_or("");
    if (!data_.HasReferenceGift(account)) return Text("{NO}");
    // The map server records the claim in the shared database with the gift.
    const bool claimed = Database::ExecuteScalar("SELECT count(*) FROM REFERENCE_GIFTS_CLAIMED WHERE account=@a",
                                                 {{"@a", account}})->AsInt64() > 0;
    return Text(claimed ? "{NO}" : "{YES}");
}

Answer Handlers::ClanGrade(const Call& c) {
    sql::Rows rows = Database::ExecuteReader("SELECT cape, grade FROM WEB_CLAN_LOOKS WHERE clan=@c AND server=@s",
                                             {{"@c", c.Field("clan").value_or("")}, {"@s", c.Field("server").value_or("")}});
    if (rows.empty()) return Text("0/0");
    return Text(std::to_string(rows[0].at(0).AsInt32() == 1 ? 1 : 0) + "/" + std::to_string(rows[0].at(1).AsInt32()));
}

Answer Handlers::ClanGrant(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    auto clan = c.Field("clan"), kind = c.Field("kind"), server = c.Field("server");
    if (!clan || clan->empty() || clan->size() > 50 || !kind || !server || server->size() > 50) return Text("bad_request");
    std::optional<std::int64_t> texture = Whole(c.Field("texture").value_or(""), 0, 1000);
    if ((*kind != "cape" || !texture) && *kind != "symbol") return Text("bad_request");
    const sql::Params key{{"@c", *clan}, {"@s", *server}};
    // The row appears once even when two map servers grant at the same moment.
    Database::ExecuteNonQuery("INSERT INTO WEB_CLAN_LOOKS (clan, server) VALUES (@c, @s) ON CONFLICT (clan, server) DO NOTHING",
                              key);
    if (*kind == "cape")
        Database::ExecuteNonQuery("UPDATE WEB_CLAN_LOOKS SET cape=1, texture=@t WHERE clan=@c AND server=@s",
                                  {{"@t", *texture}, {"@c", *clan}, {"@s", *server}});
    else
        Database::ExecuteNonQuery("UPDATE WEB_CLAN_LOOKS SET symbol=1 WHERE clan=@c AND server=@s", key);
    Log::Info("clan " + Log::Quote(*clan) + " of " + Log::Quote(*server) + " got its " + *kind);
    return Text("ok");
}

Answer Handlers::ClanRename(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    auto from = c.Field("oldName"), to = c.Field("newName"), server = c.Field("server");
    if (!from || !to || to->empty() || to->size() > 50 || !server) return Text("bad_request");
    Database::ExecuteNonQuery("UPDATE WEB_CLAN_LOOKS SET clan=@to WHERE clan=@from AND server=@s",
                              {{"@to", *to}, {"@from", *from}, {"@s", *server}});
    return Text("ok");
}

Answer Handlers::PlayerList(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    topPlayers_ = c.Field("players").value_or("");
    return Text("ok");
}

Answer Handlers::Report(const Call& c) {
    if (!FromMapServer(c)) return Status(401, "unauthorized");
    std::string text = c.path + ":";
    for (const char* f : {"reporter", "reported", "serverName", "mapName", "location", "time", "message"})
        if (auto v = c.Field(f)) text += std::string(" ") + f + "=" + Log::Quote(*v, 512);
    // No moderation desk here: the operator reads reports in the log.
    Log::Info(text);
    return Text("report_received");
}

Answer Handlers::PushId(const Call&) { return Text("no"); }

}  // namespace WebStandIn
