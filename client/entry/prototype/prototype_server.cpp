/*
 * Serves one client at a time over loopback TCP from a single background thread. The thread polls
 * the listening socket and the current client, gathers bytes until Unframe yields whole messages,
 * records each message and answers it from the containers the caller filled in. Those containers
 * have no lock, so they must be filled before clients connect; the mutex guards only the record of
 * arrivals. Names taken by a creation stay taken for the life of the object.
 */
#include "client/entry/prototype/prototype_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "client/entry/prototype/login_core.h"

namespace Prototype {

TestServer::TestServer() = default;

TestServer::~TestServer() { Stop(); }

void TestServer::Start(int port) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0)
        throw std::runtime_error("the prototype server cannot listen on port " + std::to_string(port));
    // With port 0 the system picks a free port, so the bound address is read back to learn it.
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

// The idle thread sees the flag after at most one 50 ms poll. The sockets are closed only after
// the join, so the loop cannot lose them midway. A second call finds nothing to join or close,
// which lets the destructor follow an explicit Stop.
void TestServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) ::close(client_);
    if (listen_ >= 0) ::close(listen_);
    client_ = listen_ = -1;
}

std::vector<std::string> TestServer::Received() {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

void TestServer::SendRaw(const std::string& bytes) {
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
    // whole process.
    if (client_ >= 0) ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void TestServer::Send(const std::string& message) {
    if (auto f = Frame(message)) SendRaw(*f);
}

void TestServer::Serve() {
    std::string pending;
    while (!stop_) {
        pollfd p[2] = {{listen_, POLLIN, 0}, {client_, POLLIN, 0}};
        if (::poll(p, client_ >= 0 ? 2 : 1, 50) <= 0) continue;
        if (p[0].revents & POLLIN) {
            int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                // One client at a time: a new one replaces the last.
                if (client_ >= 0) ::close(client_);
                client_ = c;
                // Half a frame from the previous client must not be joined to the first bytes of
                // the new one.
                pending.clear();
            }
            continue;
        }
        if (client_ < 0 || !(p[1].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        ssize_t n = ::recv(client_, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(client_);
            client_ = -1;
            continue;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        std::vector<std::string> messages;
        const bool sound = Unframe(pending, messages);
        for (const std::string& m : messages) {
            {
                std::lock_guard<std::mutex> g(lock_);
                received_.push_back(m);
            }
            Answer(m);
        }
        // Messages completed ahead of the bad bytes have already been recorded and answered when
        // the connection is dropped.
        if (!sound) {
            ::close(client_);
            client_ = -1;
        }
    }
}

void TestServer::Answer(const std::string& message) {
    const std::vector<std::string> f = Split(message, '/');
    const std::string& code = f[0];
    auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    if (code == "0x000") {
        auto it = accounts.find(field(1));
        if (f.size() != 3 || it == accounts.end() || it->second != field(2)) {
            Send("olmadı");
            return;
        }
        std::string reply = "ok";
        // With the default servers this gives
        // "ok/Anatolia-1000-0-1/Anatolia2-1000-1-1/Thrace-1000-0-1".
        for (const auto& [name, sub] : servers) reply += "/" + name + "-1000-" + sub + "-1";
        Send(reply);
    } else if (code == "0x002") {
        const bool has = characters.count({field(1), field(2)}) > 0;
        Send(std::string("0x002/") + (has ? "var" : "no"));
        // One request gets two messages: whether the account has a character on that server, then
        // the kingdom list.
        std::string list = "0x003";
        for (const auto& [name, lord] : kingdoms) list += "/" + name + "," + lord;
        Send(list);
    } else if (code == "0x004") {
        // account; character; kingdom; lord index; server
        if (f.size() != 6) { Send("0x004/hata"); return; }
        // Both names are checked before either is stored, so a refusal reserves nothing. When both
        // are taken, the character name is the one reported.
        if (takenCharacterNames_.count(field(2))) { Send("0x004/isimVar"); return; }
        if (takenKingdomNames_.count(field(3))) { Send("0x004/knVar"); return; }
        const std::string lordText = field(4);
        char* end = nullptr;
        long lord = std::strtol(lordText.c_str(), &end, 10);
        if (!end || *end || lord < 0 || lord >= static_cast<long>(kingdoms.size())) { Send("0x004/hata"); return; }
        takenCharacterNames_.insert(field(2));
        takenKingdomNames_.insert(field(3));
        Character c;
        c.name = field(2);
        c.kingdom = field(3);
        c.lord = static_cast<int>(lord);
        characters[{field(1), field(5)}] = c;
        Send("0x004/tamam");
    } else if (code == "0x005") {
        auto it = characters.find({field(1), field(2)});
        if (it == characters.end()) return;
        std::string reply = "0x006";
        // A new character answers "0x006/10/11/12/13/14/15".
        for (int s : it->second.stats) reply += "/" + std::to_string(s);
        Send(reply);
    } else if (code == "0x007") {
        const int x = std::atoi(field(1).c_str()), y = std::atoi(field(2).c_str());
        std::string reply = "0x007";
        // The range is a square with its edges included: from 0,0 a structure at 100,-100 is
        // listed and one at 101,0 is not.
        for (const Structure& s : structures)
            if (std::abs(s.x - x) <= 100 && std::abs(s.y - y) <= 100)
                reply += "/" + s.name + "|" + s.type + "|" + s.displayName + "|" + s.owner;
        Send(reply);
    }
}

}  // namespace Prototype
