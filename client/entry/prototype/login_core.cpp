/*
 * Keeps the prototype's single server connection in one process-wide Shared object, which the
 * LoginCore methods reach through S(). SetupConnection closes the old connection, opens a socket,
 * adds TLS where required and then starts the ReceiveData thread. That thread cuts the byte stream
 * into messages with Unframe and hands them to Deliver, which puts one in donut while girisBool is
 * up and otherwise files it in bilgiler under its code. Screens poll from their own thread with
 * TakeDonut and Take and send with DataGonder. The mutex `lock` guards the message state, and
 * sslLock guards the TLS object that both threads use.
 */
#include "client/entry/prototype/login_core.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/log.h"

namespace Prototype {

namespace {
// Whole UTF-8: no stray or missing continuation byte, no overlong form, no surrogate.
bool WholeUtf8(const std::string& s) {
    // Reads one character per round: the lead byte gives the number of continuation bytes, and the
    // code point is gathered so that its range can be checked afterwards.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        // i + extra is the index of the character's last byte, so a text cut off in the middle of
        // a character fails here before the loop reads past its end.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point for each count of continuation bytes. The bytes C0 AF decode to
        // 0x2F, which is below least[1] = 0x80, so this second spelling of "/" is refused.
        static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

// The length counts bytes, not characters, and goes high byte first: a text of 300 bytes starts
// with 0x01 0x2C, since 1 * 256 + 44 = 300.
std::optional<std::string> Frame(const std::string& message) {
    if (message.empty() || message.size() > kMaxMessage || !WholeUtf8(message)) return std::nullopt;
    std::string out;
    out.push_back(static_cast<char>((message.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(message.size() & 0xFF));
    return out + message;
}

// Works on whatever has arrived so far, so the caller must pass the same `pending` each time.
// Messages cut out before a bad frame stay in `out` even when the result is false.
bool Unframe(std::string& pending, std::vector<std::string>& out) {
    while (pending.size() >= 2) {
        // The casts to unsigned char matter: where char is signed, a length byte of 0x80 or more
        // would otherwise widen to a negative number.
        const std::size_t n = (static_cast<std::size_t>(static_cast<unsigned char>(pending[0])) << 8) |
                              static_cast<unsigned char>(pending[1]);
        if (n == 0 || n > kMaxMessage) return false;
        // The frame is not complete yet. Its length bytes stay in `pending`, so the next call
        // reads them again together with the new bytes.
        if (pending.size() < 2 + n) return true;
        std::string text = pending.substr(2, n);
        if (!WholeUtf8(text)) return false;
        out.push_back(std::move(text));
        pending.erase(0, 2 + n);
    }
    return true;
}

// A text with n separators gives n + 1 parts, and neighbouring separators give an empty part:
// "a//b" becomes "a", "", "b". The result is never empty, so callers may read part 0 without a
// check.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool PlainField(const std::string& text) {
    return !text.empty() && text.find_first_of("/-,|") == std::string::npos;
}

// Names other than "localhost" are not resolved here. They fail both inet_pton calls and count as
// remote, which makes SetupConnection use TLS for them.
bool IsLoopback(const std::string& address) {
    if (address == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

}  // namespace Prototype

namespace {

// Everything both threads see; the table, the login answer and the flags only under `lock`.
struct Shared {
    std::mutex lock;
    std::map<std::string, std::string> bilgiler;
    std::string donut;
    std::string receiveMsg;
    bool girisBool = true;

    std::atomic<bool> connected{false};
    std::atomic<bool> stop{false};
    std::thread thread;
    int fd = -1;
    // OpenSSL's connection object is not to be used by two threads at once.
    std::mutex sslLock;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;

    ~Shared() { Close(); }

    // The order matters. The flag and the shutdown wake the receive thread, the join waits until
    // it no longer uses fd and ssl, and only then are those freed. Every handle is reset, so a
    // second call does nothing harmful. bilgiler, donut and girisBool keep their values.
    void Close() {
        stop = true;
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        // A thread cannot join itself, hence the id check. The join also lets SetupConnection
        // assign a new thread, because assigning over a joinable std::thread ends the program.
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
        {
            std::lock_guard<std::mutex> g(sslLock);
            if (ssl) SSL_free(ssl);
            if (ctx) SSL_CTX_free(ctx);
            ssl = nullptr;
            ctx = nullptr;
        }
        if (fd >= 0) ::close(fd);
        fd = -1;
        connected = false;
        std::lock_guard<std::mutex> g(lock);
        receiveMsg.clear();
    }
};

// Built on first use and destroyed at program exit, when the destructor closes a connection that
// is still open.
Shared& S() {
    static Shared s;
    return s;
}

// A timeout (0) and a poll error (-1) both give false. A hang-up or socket error counts as ready,
// so the caller's next socket call reports it.
bool WaitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
}

// Tries the resolved addresses in turn, IPv4 or IPv6, and returns the first that connects, as a
// non-blocking socket the caller owns. An unfinished connect gets up to 5 seconds per address.
// Failure throws with the reason of the last failed connect.
int OpenSocket(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int e = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); e != 0)
        throw std::runtime_error(std::string("address ") + address + ": " + gai_strerror(e));
    std::string why = "no address";
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect normally reports EINPROGRESS. The socket becomes writable when
        // the attempt ends, whether it worked or not, so SO_ERROR has to be read to tell the two
        // apart.
        if (r != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, 5000)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
            errno = err ? err : ETIMEDOUT;
        }
        if (r != 0) {
            // Taken before the close, which may change errno.
            why = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) throw std::runtime_error("connection to " + address + ":" + std::to_string(port) + " failed: " + why);
    // Without TCP_NODELAY the system may hold a short message back to join it with later data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Takes the oldest entry off this thread's OpenSSL error queue. The preset text remains when the
// queue is empty.
std::string SslError() {
    unsigned long e = ERR_get_error();
    char text[256] = "TLS failure";
    if (e) ERR_error_string_n(e, text, sizeof text);
    return text;
}

// Runs on the already connected s.fd. The context and connection are stored in Shared as soon as
// they exist, so after a throw the Close in SetupConnection frees them.
void StartTls(Shared& s, const std::string& address, const std::string& caFile) {
    s.ctx = SSL_CTX_new(TLS_client_method());
    if (!s.ctx) throw std::runtime_error(SslError());
    SSL_CTX_set_min_proto_version(s.ctx, TLS1_2_VERSION);
    // With SSL_VERIFY_PEER the handshake itself fails on a certificate chain that does not verify.
    // The name is a separate check, set further down.
    SSL_CTX_set_verify(s.ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(s.ctx);
    if (!caFile.empty() && SSL_CTX_load_verify_locations(s.ctx, caFile.c_str(), nullptr) != 1)
        throw std::runtime_error("certificate file " + caFile + ": " + SslError());
    s.ssl = SSL_new(s.ctx);
    SSL_set_fd(s.ssl, s.fd);
    // The certificate must name the server: its address, or its host name.
    if (in6_addr ip{}; inet_pton(AF_INET, address.c_str(), &ip) == 1 || inet_pton(AF_INET6, address.c_str(), &ip) == 1) {
        // An address is compared with the IP entries of the certificate. No server name is sent in
        // this branch, because that TLS extension carries host names only.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.ssl), address.c_str());
    } else {
        SSL_set_tlsext_host_name(s.ssl, address.c_str());
        SSL_set1_host(s.ssl, address.c_str());
    }
    // The socket does not block, so SSL_connect returns early and is called again once the socket
    // is ready. The counter allows 51 waits of at most 100 ms, about 5 seconds in all.
    for (int waited = 0;;) {
        int r = SSL_connect(s.ssl);
        if (r == 1) return;
        int e = SSL_get_error(s.ssl, r);
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || waited > 50)
            throw std::runtime_error("TLS with " + address + ": " + SslError());
        WaitFor(s.fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, 100);
        ++waited;
    }
}

// One message taken off the stream; false ends the connection.
bool Deliver(Shared& s, const std::string& msg) {
    // The first five characters become the table key, so a shorter text cannot be filed. The rule
    // holds for the login answer too, as it is tested before girisBool.
    if (msg.size() < 5) {
        Log::Error("prototype: a message shorter than its code: \"" + msg + "\"");
        return false;
    }
    std::lock_guard<std::mutex> g(s.lock);
    s.receiveMsg = msg;
    // The login answer goes to the login screen alone.
    if (s.girisBool) {
        // The flag serves one message: the next one goes to the table unless SetGirisBool raises
        // it again. The answer is stored whole, with no look at a code.
        s.girisBool = false;
        s.donut = msg;
        return true;
    }
    const std::string code = msg.substr(0, 5);
    // The table holds one message per code. A screen must therefore take or remove a message
    // before the server sends that code again, or the connection ends.
    if (s.bilgiler.count(code)) {
        Log::Error("prototype: a second message " + code + " came while the first still waited");
        return false;
    }
    s.bilgiler[code] = msg;
    return true;
}

// Body of the receive thread. The 100 ms wait bounds how long a set stop flag goes unseen, and
// `pending` carries an incomplete frame over to the next read.
void ReceiveData(Shared* s) {
    std::string pending;
    char buffer[1024];
    while (!s->stop) {
        if (!WaitFor(s->fd, POLLIN, 100)) continue;
        ssize_t n = 0;
        if (s->ssl) {
            // Held for one non-blocking read only, so that DataGonder can get in between. The wait
            // for data happens outside the lock.
            std::lock_guard<std::mutex> g(s->sslLock);
            int r = SSL_read(s->ssl, buffer, sizeof buffer);
            if (r <= 0) {
                int e = SSL_get_error(s->ssl, r);
                // Readable bytes may be only part of a TLS record, so this is no error and the
                // loop goes back to waiting.
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) continue;
                n = 0;
            } else {
                n = r;
            }
        } else {
            n = ::recv(s->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        }
        if (n <= 0) {
            if (!s->stop) Log::Warning("prototype: the server closed the connection");
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::vector<std::string> messages;
        // The verdict is kept until the messages ahead of a bad frame have been delivered.
        const bool sound = Prototype::Unframe(pending, messages);
        bool ok = true;
        for (const std::string& m : messages)
            if (ok) ok = Deliver(*s, m);
        if (!sound) Log::Error("prototype: the server sent a malformed frame");
        if (!sound || !ok) break;
    }
    s->connected = false;
    // Sends now fail at once; the main thread's close frees the rest.
    if (s->fd >= 0) ::shutdown(s->fd, SHUT_RDWR);
}

}  // namespace

// A key absent from the settings leaves the member at its default from the header.
LoginCore::LoginCore(const nlohmann::json& settings) {
    serverAddress = settings.value("serverAddress", serverAddress);
    serverPort = settings.value("serverPort", serverPort);
    caFile = settings.value("caFile", caFile);
    tls = settings.value("tls", tls);
}

void LoginCore::SetupConnection() {
    Shared& s = S();
    // A component that starts again replaces the process-wide connection.
    s.Close();
    // Close leaves stop set. A new thread would end at once if it were not cleared here.
    s.stop = false;
    try {
        if (serverPort <= 0 || serverPort > 65535) throw std::runtime_error("port " + std::to_string(serverPort));
        s.fd = OpenSocket(serverAddress, serverPort);
        if (tls || !Prototype::IsLoopback(serverAddress)) StartTls(s, serverAddress, caFile);
        {
            // Raised before the thread exists, so the first message of a new connection is taken
            // as the login answer.
            std::lock_guard<std::mutex> g(s.lock);
            s.girisBool = true;
        }
        s.connected = true;
        // Started last, because the thread reads fd and ssl without a lock and they must be final
        // by then.
        s.thread = std::thread(ReceiveData, &s);
    } catch (const std::exception& e) {
        s.Close();
        Log::Error(std::string("prototype: ") + e.what());
    }
}

// Sends on the caller's thread and reports no result: without a connection the text is dropped
// silently. The loop resumes after a partial write at offset `sent` and gives up after 100 tries,
// each with a wait of at most 50 ms.
void LoginCore::DataGonder(const std::string& text) {
    Shared& s = S();
    if (!s.connected || s.fd < 0) return;
    std::optional<std::string> frame = Prototype::Frame(text);
    if (!frame) {
        Log::Warning("prototype: a message that cannot travel was not sent");
        return;
    }
    std::size_t sent = 0;
    for (int tries = 0; sent < frame->size() && tries < 100; ++tries) {
        ssize_t n = 0;
        if (s.ssl) {
            std::lock_guard<std::mutex> g(s.sslLock);
            // After a WANT result OpenSSL expects the same data and length again. `sent` has not
            // moved in that case, so the next round repeats the call exactly.
            int r = SSL_write(s.ssl, frame->data() + sent, static_cast<int>(frame->size() - sent));
            if (r <= 0) {
                int e = SSL_get_error(s.ssl, r);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) return;
                n = 0;
            } else {
                n = r;
            }
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it
            // SIGPIPE would by default end the process.
            n = ::send(s.fd, frame->data() + sent, frame->size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        }
        if (n > 0) sent += static_cast<std::size_t>(n);
        else WaitFor(s.fd, POLLOUT, 50);
    }
}

void LoginCore::CloseConnection() { S().Close(); }

bool LoginCore::isConnected() { return S().connected; }

void LoginCore::SetGirisBool() {
    std::lock_guard<std::mutex> g(S().lock);
    S().girisBool = true;
}

// Lookup and removal happen under one lock, so a message goes to a single caller even when several
// components poll the same code every frame.
std::optional<std::string> LoginCore::Take(const std::string& code) {
    Shared& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.bilgiler.find(code);
    if (it == s.bilgiler.end()) return std::nullopt;
    std::string m = std::move(it->second);
    s.bilgiler.erase(it);
    if (m.empty()) return std::nullopt;
    return m;
}

bool LoginCore::Waiting(const std::string& code) {
    std::lock_guard<std::mutex> g(S().lock);
    return S().bilgiler.count(code) > 0;
}

void LoginCore::Remove(const std::string& code) {
    std::lock_guard<std::mutex> g(S().lock);
    S().bilgiler.erase(code);
}

// The swap leaves donut empty, so giris::Update, which calls this each frame, handles an answer
// once.
std::string LoginCore::TakeDonut() {
    std::lock_guard<std::mutex> g(S().lock);
    std::string d;
    d.swap(S().donut);
    return d;
}

std::string LoginCore::receiveMsg() {
    std::lock_guard<std::mutex> g(S().lock);
    return S().receiveMsg;
}

// Close comes first: it joins the receive thread, which could otherwise fill the table again after
// the clearing.
void LoginCore::ResetForTests() {
    Shared& s = S();
    s.Close();
    std::lock_guard<std::mutex> g(s.lock);
    s.bilgiler.clear();
    s.donut.clear();
    s.girisBool = true;
}
