#pragma once
// The web service stand-in: answers the web paths that the client and the map servers call,
// over HTTPS on its own certificate, from the database that the map servers share (accounts,
// channels, lottery entries, mall purchases) and from "web.json" in its data folder (regions,
// servers, builds, bundles, lotteries, mall offers). The paths and their answers are listed in
// web_handlers.cpp. The database (Database) is opened by the caller before Start.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "network_manager/credential_check.h"
#include "tools/web/web_accounts.h"
#include "tools/web/web_certificate.h"
#include "tools/web/web_data.h"
#include "tools/web/web_news.h"

namespace WebStandIn {

struct Options {
    std::filesystem::path dataFolder;
    std::string address = "127.0.0.1";
    int port = 8443;  // 0: any free port
    // The map servers' credential ("web_api_secret" of server.ini): their calls carry it as a
    // bearer token. Empty: those calls are taken from anyone who can reach the address.
    std::string serverSecret;
    std::size_t maxBody = 64 * 1024;
};

// One call as the handlers see it: form fields of a POST and query values, by name.
struct Call {
    std::string method, path;
    std::map<std::string, std::string> fields;
    std::string remoteAddress;
    std::string bearer;  // the Authorization header's bearer token, "" when none

    std::optional<std::string> Field(const std::string& name) const {
        auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return it->second;
    }
};

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
};

// The answers, independent of the transport (the service holds one, behind its lock).
class Handlers {
public:
    using Clock = std::chrono::steady_clock;
    Handlers(Options options, WebData data);

    // Every path; an unknown one gets 404.
    Answer Handle(const Call& call);

    // A live map server's last report.
    struct Live {
        std::int32_t online = 0;
        Clock::time_point at;
    };
    // Online players of a channel over every live zone; nullopt when no map server serves it.
    std::optional<std::int32_t> ChannelOnline(std::int32_t channel) const;
    const WebData& data() const { return data_; }
    // Tests: the clock of liveness and code expiry.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    // Account road.
    Answer Login(const Call& c);
    Answer TokenLogin(const Call& c);
    Answer OtpSend(const Call& c);
    Answer OtpCheck(const Call& c);
    Answer LocalCodes(const Call& c);
    // Lists and admission.
    Answer RegionList(const Call& c);
    Answer ServerList(const Call& c);
    Answer ChannelList(const Call& c);
    Answer CanLogIn(const Call& c);
    // Launcher.
    Answer Version(const Call& c);
    Answer BundleList(const Call& c);
    Answer BundleFile(const Call& c);
    // Map server calls.
    Answer OnlineCount(const Call& c);
    Answer EnterLottery(const Call& c);
    Answer MallBuy(const Call& c);
    Answer LockPasscode(const Call& c);
    Answer ReferenceGift(const Call& c);
    Answer ClanGrade(const Call& c);
    Answer ClanGrant(const Call& c);
    Answer ClanRename(const Call& c);
    Answer PlayerList(const Call& c);
    Answer Report(const Call& c);
    Answer PushId(const Call& c);

    bool FromMapServer(const Call& c) const;
    // The map servers' password check: the stored salted hash of the account's password (or of
    // its social token), with an unknown name checked against a hash of the same cost.
    bool CredentialsMatch(const std::string& account, const std::string& secret, bool social, const Call& c);

    struct Channel {
        std::int32_t channel = 0;
        bool open = false;
    };
    std::map<std::int32_t, Channel> Channels() const;
    // "{yes}", "{full}" or "{closed}" for a channel of a server.
    std::string Admission(const GameServer& server, std::int32_t channel) const;

    Options options_;
    WebData data_;
    LoginThrottle throttle_;
    std::map<std::pair<std::string, std::int32_t>, Live> live_;  // (zone, channel)
    struct Code {
        std::string code;
        Clock::time_point expires, sent;
        int tries = 0;
    };
    std::map<std::string, Code> codes_;  // by account
    std::string topPlayers_;             // the last "/playerList.php" upload
    AccountDesk accounts_{[this] { return now(); }};
    NewsDesk news_;
};

class WebService {
public:
    explicit WebService(Options options);
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Binds and serves on a thread of its own; throws when the address cannot be bound.
    void Start();
    void Stop();
    int port() const { return port_; }
    const CertificateFiles& certificate() const { return cert_; }
    // Runs f on the handlers under the service's lock (tests).
    template <class F>
    auto WithHandlers(F f) {
        std::lock_guard<std::mutex> g(lock_);
        return f(*handlers_);
    }

private:
    struct Server;
    Options options_;
    CertificateFiles cert_;
    std::unique_ptr<Handlers> handlers_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    std::mutex lock_;
    int port_ = 0;
};

}  // namespace WebStandIn
