/*
 * Passes a link between two processes over a Unix stream socket whose name is derived from the
 * data folder. HandOver connects, writes the link and closes; Listen claims the name; Poll accepts
 * senders and collects their bytes across calls. A connection carries one link, and its closing
 * marks the link's end.
 */
#include "platform/services/instance_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>

namespace {

// An abstract socket name (Linux): no file to leave behind, and any folder's name fits.
socklen_t Address(const std::string& folder, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    const std::string name = "game-client-" + std::to_string(std::hash<std::string>{}(folder)) + "-" +
                             std::to_string(getuid());
    // Byte 0 of sun_path stays zero, which marks the name as abstract. The name has at most 12 +
    // 20 + 1 + 10 = 43 bytes, well within the field.
    std::memcpy(a.sun_path + 1, name.data(), name.size());
    // The length must be exact, because in an abstract name trailing zeros would count as part of
    // it.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

}  // namespace

InstanceLink::~InstanceLink() {
    for (Peer& p : peers_) close(p.fd);
    if (listener_ >= 0) close(listener_);
}

bool InstanceLink::HandOver(const std::string& folder, const std::string& link) {
    // Poll drops empty and oversized links, so they are refused here, where the caller can still
    // learn of it.
    if (link.empty() || link.size() > kMaxLink) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a;
    const socklen_t len = Address(folder, a);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
    for (std::size_t sent = 0; ok && sent < link.size();) {
        // send may take only part of the link, hence the loop; MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, link.data() + sent, link.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) sent += static_cast<std::size_t>(n);
    }
    close(fd);
    return ok;
}

bool InstanceLink::Listen(const std::string& folder) {
    if (listener_ >= 0) return true;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un a;
    const socklen_t len = Address(folder, a);
    // bind fails while another socket holds the name, which is how a second client for the folder
    // is noticed.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return false;
    }
    listener_ = fd;
    return true;
}

void InstanceLink::Poll(const std::function<void(const std::string&)>& received) {
    if (listener_ < 0) return;
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        peers_.push_back(Peer{fd, {}});
    for (std::size_t i = 0; i < peers_.size();) {
        Peer& p = peers_[i];
        char buf[1024];
        ssize_t n;
        while ((n = recv(p.fd, buf, sizeof buf, 0)) > 0 && p.bytes.size() <= kMaxLink) p.bytes.append(buf, static_cast<std::size_t>(n));
        // Having nothing to read yet is neither end nor failure: the peer keeps its bytes and
        // waits for the next poll.
        const bool ended = n == 0, broken = (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                                            p.bytes.size() > kMaxLink;
        if (!ended && !broken) {
            ++i;
            continue;
        }
        // The bytes are moved out before the erase, which ends the life of what p refers to; i
        // stays put because the next peer slides into its place.
        std::string link = ended && !broken ? std::move(p.bytes) : std::string();
        close(p.fd);
        peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!link.empty() && received) received(link);
    }
}
