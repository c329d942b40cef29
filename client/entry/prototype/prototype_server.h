#pragma once
// A small kingdom prototype server on 127.0.0.1 for the tests and for trying the prototype by
// hand: accounts, servers, four kingdoms per server, characters and structures held in memory,
// spoken in the prototype's framed text messages (login_core.h).
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Prototype {

class TestServer {
public:
    struct Structure {
        std::string name, type, displayName, owner;
        int x = 0, y = 0;
    };
    struct Character {
        std::string name, kingdom;
        int lord = 0;
        int stats[6] = {10, 11, 12, 13, 14, 15};
    };

    TestServer();
    ~TestServer();
    // Binds 127.0.0.1 on a free port (or the one given) and serves on a thread of its own.
    void Start(int port = 0);
    void Stop();
    int port() const { return port_; }

    // Content (set before clients come).
    std::map<std::string, std::string> accounts;  // name -> password
    // name, sub ("0" = a main server)
    std::vector<std::pair<std::string, std::string>> servers = {{"Anatolia", "0"}, {"Anatolia2", "1"}, {"Thrace", "0"}};
    // kingdom name, lord, for every server
    std::vector<std::pair<std::string, std::string>> kingdoms = {
        {"Karaman", "Alaeddin"}, {"Germiyan", "Yakub"}, {"Saruhan", "Ishak"}, {"Aydin", "Mehmed"}};
    std::vector<Structure> structures;
    // (account, server) -> character
    std::map<std::pair<std::string, std::string>, Character> characters;

    // What arrived, in order (tests).
    std::vector<std::string> Received();
    // Sends raw bytes to the connected client (tests of framing).
    void SendRaw(const std::string& bytes);
    void Send(const std::string& message);
    bool HasClient() const { return client_ >= 0; }

private:
    void Serve();
    void Answer(const std::string& message);

    int listen_ = -1, port_ = 0;
    std::atomic<int> client_{-1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> received_;
    std::set<std::string> takenCharacterNames_, takenKingdomNames_;
};

}  // namespace Prototype
