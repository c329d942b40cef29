#pragma once
// Password checks that do not stall the frame. A stored secret is a salted PBKDF2-HMAC-SHA256
// hash ("pbkdf2-sha256$iterations$salt$hash"); computing it takes many milliseconds, so the
// login queues the check: a small pool of worker threads computes it and the frame thread
// applies the result (without workers, the queue advances a few milliseconds per frame).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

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

// Checks in arrival order, each with the function to call when it is decided. The functions
// run on the thread that calls Run, never on a worker.
class CredentialQueue {
public:
    using Result = std::function<void(bool matches)>;
    CredentialQueue() = default;
    ~CredentialQueue();
    CredentialQueue(const CredentialQueue&) = delete;
    CredentialQueue& operator=(const CredentialQueue&) = delete;

    // Worker threads for the checks; 0 runs them inside Run within `budget`. Set before the first Add.
    void SetThreads(int threads);
    int threads() const { return static_cast<int>(workers_.size()); }
    // Time spent per Run without workers (at least one step of 256 rounds is always made).
    std::chrono::microseconds budget{4000};

    void Add(std::uint64_t key, const std::string& secret, const std::string& stored, Result done);
    // Drops the pending check of a key (its connection left or sent a new login).
    void Cancel(std::uint64_t key);
    // Calls the results of the checks decided (advancing them first when there are no workers).
    void Run();
    std::size_t pending() const { return workers_.empty() ? items_.size() : waiting_.size(); }

private:
    struct Item {
        std::uint64_t key;
        std::unique_ptr<CredentialCheck> check;
        Result done;
    };
    std::deque<Item> items_;

    // With workers: jobs and results cross threads under the lock; a result whose job number is
    // no longer the key's (cancelled, or replaced by a newer login) is dropped.
    struct Job {
        std::uint64_t key, number;
        std::string secret, stored;
    };
    struct Decided {
        std::uint64_t key, number;
        bool matches;
    };
    struct Waiting {
        std::uint64_t number;
        Result done;
    };
    void Work();
    std::unordered_map<std::uint64_t, Waiting> waiting_;
    std::uint64_t nextNumber_ = 1;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<Decided> decided_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// Failed logins counted per account name and per address over a window: past a limit, further
// attempts are refused without a check until the window has passed.
class LoginThrottle {
public:
    int accountFailures = 5;
    int addressFailures = 20;
    double window = 60;

    bool Allowed(const std::string& account, const std::string& address, double now);
    void Failed(const std::string& account, const std::string& address, double now);
    std::size_t tracked() const { return accounts_.size() + addresses_.size(); }

private:
    struct Count {
        double since = 0;
        int failures = 0;
    };
    static bool Over(std::unordered_map<std::string, Count>& map, const std::string& key, int limit, double now,
                     double window);
    void Prune(double now);
    std::unordered_map<std::string, Count> accounts_, addresses_;
    double nextPrune_ = 0;
};
