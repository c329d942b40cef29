/*
 * Answers and records HTTP requests for tests. A server thread copies each routed request into a
 * RecordedRequest, waits while its path is held, and then runs the handler set for its method and
 * path. The test's thread sets handlers and reads recordings meanwhile, so mutex_ guards
 * handlers_, held_ and requests_, and cv_ wakes held requests. The port is bound when the
 * constructor returns, and the destructor lifts the holds before it stops the server.
 */
#pragma once
// A local HTTP(S) double for tests: a cpp-httplib server on 127.0.0.1 at a free port, with
// a self-signed certificate made at start, that records every request and answers canned
// replies. Header-only and used by tests alone, so no server code reaches the programs.
// Link OpenSSL::SSL, OpenSSL::Crypto and Threads::Threads.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

// A multipart part that came with a file name; parts without one go to RecordedRequest::form.
struct RecordedFile {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// The casts are needed because tolower is undefined for negative values, which a plain char can
// give for bytes above 127.
inline bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

struct RecordedRequest {
    std::string method;
    std::string path;   // without the query
    std::string target; // path and query as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::vector<std::pair<std::string, std::string>> form;  // URL-encoded or multipart text fields, in order
    std::vector<RecordedFile> files;

    // An absent header and an empty one both give an empty string; look in headers to tell them
    // apart.
    std::string Header(const std::string& name) const {
        for (const auto& [k, v] : headers)
            if (EqualNoCase(k, name)) return v;
        return {};
    }
    // Case counts here, unlike in Header, and the first of several equal names wins.
    std::string Field(const std::string& name) const {
        for (const auto& [k, v] : form)
            if (k == name) return v;
        return {};
    }
    std::string Query(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    std::multimap<std::string, std::string> params;
};

struct CannedReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
};

// A self-signed certificate for 127.0.0.1 and localhost, usable as its own trust anchor.
inline void MakeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("test server: key generation failed");
    X509* cert = X509_new();
    // X.509 versions are stored from zero, so 2 means version 3, which extensions need.
    X509_set_version(cert, 2);
    // The mask keeps the number from being negative, even where long has 32 bits.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::random_device{}() & 0x7fffffff));
    // Starting an hour back allows for small clock differences. The end is 604800 seconds ahead,
    // which is one week.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject. Its public key must be set by now, since the
    // subjectKeyIdentifier hash is taken from it.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // The address is listed in subjectAltName because an IP is checked against that and not
    // against the CN. CA:TRUE with keyCertSign lets the certificate act as its own issuer.
    const char* exts[][2] = {{"basicConstraints", "critical,CA:TRUE"},
                             {"keyUsage", "critical,digitalSignature,keyCertSign"},
                             {"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                             {"subjectKeyIdentifier", "hash"}};
    for (auto& e : exts) {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
        if (!ext) throw std::runtime_error(std::string("test server: extension ") + e[0]);
        // The certificate takes a copy, so ext still has to be freed here.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Comes after all fields are set, because the signature covers them.
    if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("test server: signing failed");
    FILE* f = std::fopen(certPath.c_str(), "wb");
    if (!f) throw std::runtime_error("test server: cannot write " + certPath);
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "wb");
    if (!f) throw std::runtime_error("test server: cannot write " + keyPath);
    // Written without cipher or passphrase, so the server can load the key unattended.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

class TestHttpServer {
public:
    using Handler = std::function<CannedReply(const RecordedRequest&)>;

    explicit TestHttpServer(bool tls = true) : tls_(tls) {
        static std::atomic<int> counter{0};
        // Process id, counter and random number keep parallel test runs, and several servers in
        // one process, in separate directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("game-http-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir_);
        if (tls_) {
            certFile_ = (dir_ / "cert.pem").string();
            keyFile_ = (dir_ / "key.pem").string();
            MakeSelfSignedCertificate(certFile_, keyFile_);
            server_ = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
        } else {
            server_ = std::make_unique<httplib::Server>();
        }
        if (!server_->is_valid()) throw std::runtime_error("test server: not valid");
        // One request per connection, so that stopping never waits for an idle keep-alive.
        server_->set_keep_alive_max_count(1);
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        // One handler takes all paths, so a request to an unknown path is recorded before it gets
        // its 404. PATCH and OPTIONS have no route and do not reach Handle.
        server_->Get(".*", handler);
        server_->Post(".*", handler);
        server_->Put(".*", handler);
        server_->Delete(".*", handler);
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("test server: bind failed");
        // The socket listens from the bind on, so clients may connect before the loop runs.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }

    // Holds are lifted first, or a request still waiting in Handle would block the join. The wait
    // for the loop gives up after 5000 rounds of a millisecond, at least five seconds.
    ~TestHttpServer() {
        ReleaseHeld();
        // A stop before the loop has started is lost and the loop would then run for ever: an
        // object torn down at once (a skipped test) waits for the loop first.
        for (int i = 0; i < 5000 && thread_.joinable() && !server_->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_->stop();
        if (thread_.joinable()) thread_.join();
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string BaseUrl() const { return std::string(tls_ ? "https://" : "http://") + Host(); }
    // The certificate to trust (PEM); empty for plain HTTP.
    const std::string& CaFile() const { return certFile_; }
    const std::filesystem::path& Dir() const { return dir_; }

    // Canned reply for a method and a path (without query); the last one set wins.
    void Reply(const std::string& method, const std::string& path, int status, std::string body,
               std::string contentType = "text/plain; charset=utf-8") {
        CannedReply r{status, std::move(body), std::move(contentType)};
        // The reply is captured by copy, so it serves any number of requests.
        On(method, path, [r](const RecordedRequest&) { return r; });
    }
    // The key must match exactly, as in "GET /items"; there are no patterns. The handler runs on a
    // server thread, so state it shares with the test needs its own guard.
    void On(const std::string& method, const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_[method + " " + path] = std::move(handler);
    }

    // While held, requests to the path are recorded but not answered until ReleaseHeld().
    void Hold(const std::string& path) {
        std::lock_guard lock(mutex_);
        // Only the presence of the path counts, and the hold applies to all methods.
        held_[path] = true;
    }
    void ReleaseHeld() {
        std::lock_guard lock(mutex_);
        held_.clear();
        cv_.notify_all();
    }

    // Returns a copy, since server threads may add to the list at any time.
    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t RequestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Runs frame() (the client's poll) until at least n requests have arrived; bounded in real time.
    bool PollUntilRequests(std::size_t n, const std::function<void()>& frame,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        // The steady clock keeps changes of the system time out of the limit. If enough requests
        // are there already, frame() is not run.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (RequestCount() < n) {
            if (std::chrono::steady_clock::now() > end) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        for (const auto& [k, v] : req.headers) rec.headers.emplace(k, v);
        rec.body = req.body;
        for (const auto& [k, v] : req.params) rec.params.emplace(k, v);
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
            // Fields in the order of the body.
            for (const auto& piece : Split(req.body, '&')) {
                // Without a '=' the whole piece becomes the name and the value stays empty. The
                // body a=1+2&flag gives a with "1 2", as plus means space, and flag with an empty
                // value.
                auto eq = piece.find('=');
                std::string k = httplib::detail::decode_url(piece.substr(0, eq), true);
                std::string v = eq == std::string::npos ? std::string() : httplib::detail::decode_url(piece.substr(eq + 1), true);
                rec.form.emplace_back(std::move(k), std::move(v));
            }
        }
        for (const auto& [k, f] : req.files) {
            if (f.filename.empty()) {
                rec.form.emplace_back(f.name, f.content);
            } else {
                rec.files.push_back({f.name, f.filename, f.content_type, f.content});
            }
        }
        Handler handler;
        {
            // Recorded before the wait, so a test can see a held request arrive. The wait gives up
            // the mutex, which lets On and ReleaseHeld in.
            std::unique_lock lock(mutex_);
            requests_.push_back(rec);
            cv_.notify_all();
            cv_.wait(lock, [&] { return held_.find(req.path) == held_.end(); });
            // Looked up after the hold, so a reply set meanwhile is used. The handler is copied
            // out and called without the lock, so it may itself call On or Requests.
            auto it = handlers_.find(req.method + " " + req.path);
            if (it != handlers_.end()) handler = it->second;
        }
        CannedReply reply = handler ? handler(rec) : CannedReply{404, "no such page", "text/plain"};
        res.status = reply.status;
        res.set_content(reply.body, reply.contentType.c_str());
    }

    // Empty pieces are dropped: a=1&&b=2 gives two. The last piece sets b to size + 1, which ends
    // the loop.
    static std::vector<std::string> Split(const std::string& s, char sep) {
        std::vector<std::string> out;
        std::size_t b = 0;
        while (b <= s.size()) {
            auto e = s.find(sep, b);
            if (e == std::string::npos) e = s.size();
            if (e > b) out.push_back(s.substr(b, e - b));
            b = e + 1;
        }
        return out;
    }

    bool tls_;
    std::filesystem::path dir_;
    std::string certFile_, keyFile_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable, so that const readers such as Requests can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, bool> held_;
    std::vector<RecordedRequest> requests_;
};

}  // namespace testhttp
