#pragma once
// Links handed from a second start of the client to the one already running on the same data
// folder, as a desktop hands a "zun://" link to the program it registered for the scheme. The
// running client listens on a local socket named after its folder and polls it every frame.
#include <functional>
#include <string>
#include <vector>

class InstanceLink {
public:
    InstanceLink() = default;
    ~InstanceLink();
    InstanceLink(const InstanceLink&) = delete;
    InstanceLink& operator=(const InstanceLink&) = delete;

    // Hands the link to a client listening for the folder; false when none does.
    static bool HandOver(const std::string& folder, const std::string& link);
    // Listens for the folder; false when another client does already.
    bool Listen(const std::string& folder);
    // Passes every link that arrived whole since the last poll; never blocks.
    void Poll(const std::function<void(const std::string& link)>& received);

    static constexpr std::size_t kMaxLink = 4096;

private:
    int listener_ = -1;
    struct Peer {
        int fd;
        std::string bytes;
    };
    std::vector<Peer> peers_;
};
