#include "tools/web/web_service.h"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "platform/engine/log.h"

namespace WebStandIn {

namespace {

int FromHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && FromHex(s[i + 1]) >= 0 &&
                   FromHex(s[i + 2]) >= 0) {
            out += static_cast<char>(FromHex(s[i + 1]) * 16 + FromHex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// "a=1&b=2" into the fields; the first value of a repeated name stands.
void ParseForm(std::string_view text, std::map<std::string, std::string>& fields) {
    while (!text.empty()) {
        std::size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        std::string name = FormDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        fields.emplace(std::move(name), std::move(value));
    }
}

Call ToCall(const httplib::Request& req) {
    Call c;
    c.method = req.method;
    c.path = req.path;
    c.remoteAddress = req.remote_addr;
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        ParseForm(req.body, c.fields);
    // Query values are appended unescaped by the client; the library has decoded them already.
    for (const auto& [k, v] : req.params) c.fields.emplace(k, v);
    const std::string auth = req.get_header_value("Authorization");
    if (auth.rfind("Bearer ", 0) == 0) c.bearer = auth.substr(7);
    return c;
}

}  // namespace

struct WebService::Server {
    Server(const CertificateFiles& cert) : https(cert.certificate.c_str(), cert.key.c_str()) {}
    httplib::SSLServer https;
};

WebService::WebService(Options options) : options_(std::move(options)) {
    std::filesystem::create_directories(options_.dataFolder);
    cert_ = EnsureCertificate(options_.dataFolder);
    handlers_ = std::make_unique<Handlers>(options_, LoadOrCreate(options_.dataFolder / "web.json"));
    if (options_.serverSecret.empty())
        Log::Warning("server.ini has no \"web_api_secret\": map server calls are taken from anyone who reaches " +
                     options_.address);
}

WebService::~WebService() { Stop(); }

void WebService::Start() {
    server_ = std::make_unique<Server>(cert_);
    httplib::SSLServer& s = server_->https;
    if (!s.is_valid()) throw std::runtime_error("web stand-in: the certificate " + cert_.certificate.string() + " is unusable");
    s.set_payload_max_length(options_.maxBody);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(2);
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Call call = ToCall(req);
        Answer a;
        {
            // One call at a time: the database layer and the handlers' state are not shared
            // between threads.
            std::lock_guard<std::mutex> g(lock_);
            try {
                a = handlers_->Handle(call);
            } catch (const std::exception& e) {
                Log::Error("web " + call.path + ": " + e.what());
                a = Answer{500, "error"};
            }
        }
        res.status = a.status;
        res.set_content(a.body, a.contentType.c_str());
    };
    s.Get(".*", handle);
    s.Post(".*", handle);
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(res.status == 413 ? "too_large" : "error", "text/plain; charset=utf-8");
    });
    if (options_.port == 0) {
        port_ = s.bind_to_any_port(options_.address);
        if (port_ <= 0) throw std::runtime_error("web stand-in: cannot listen on " + options_.address);
    } else {
        if (!s.bind_to_port(options_.address, options_.port))
            throw std::runtime_error("web stand-in: cannot listen on " + options_.address + ":" +
                                     std::to_string(options_.port));
        port_ = options_.port;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, ended] {
        server_->https.listen_after_bind();
        *ended = true;
    });
    // A stop before the loop runs would be lost, and the thread would never end.
    while (!s.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (*ended) throw std::runtime_error("web stand-in: the listening loop ended at once");
}

void WebService::Stop() {
    if (server_) server_->https.stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace WebStandIn
