#pragma once
// Password checks that do not stall the frame. A stored secret is a salted PBKDF2-HMAC-SHA256
// hash ("pbkdf2-sha256$iterations$salt$hash"); computing it takes many milliseconds, so the
// login queues the check and the manager advances the queue a few milliseconds per frame.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

// One check, advanced in steps of iterations.
class CredentialCheck {
public:
    // A stored text of another form fails at once (Done and !Matches).
    CredentialCheck(const std::string& secret, const std::string& stored);
    ~CredentialCheck();
    CredentialCheck(const CredentialCheck&) = delete;
    CredentialCheck& operator=(const CredentialCheck&) = delete;

    // Runs at most `iterations` more rounds; returns Done().
    bool Step(std::int64_t iterations);
    bool Done() const { return done_; }
    bool Matches() const { return done_ && matches_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    bool done_ = false;
    bool matches_ = false;
};

// Checks in arrival order, each with the function to call when it is decided.
class CredentialQueue {
public:
    using Result = std::function<void(bool matches)>;
    // Time spent per Run (at least one step of 256 rounds is always made).
    std::chrono::microseconds budget{4000};

    void Add(std::uint64_t key, const std::string& secret, const std::string& stored, Result done);
    // Drops the pending check of a key (its connection left or sent a new login).
    void Cancel(std::uint64_t key);
    // Advances the queue within the budget; calls the results of the checks decided.
    void Run();
    std::size_t pending() const { return items_.size(); }

private:
    struct Item {
        std::uint64_t key;
        std::unique_ptr<CredentialCheck> check;
        Result done;
    };
    std::deque<Item> items_;
};
