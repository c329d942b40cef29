/*
 * Starts a program with posix_spawn, reads back what it wrote by loading the whole log again on
 * each query, and reaps it with waitpid. The pid ties the calls together: above zero means a child
 * still to be reaped, -1 means none, so Start on a running child would lose track of it. The log
 * outlives the child, so output can still be read after Kill or WaitExit.
 */
#pragma once
// A program of the Halvex tests as a child process, its output collected in a file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_programs.h"

extern char** environ;

namespace e2e {

class HalvexChild {
public:
    HalvexChild() = default;
    HalvexChild(const HalvexChild&) = delete;
    ~HalvexChild() { Kill(SIGKILL); }

    void Start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& log) {
        log_ = log;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        // O_APPEND keeps earlier output when the same log is used again, so counts run on across a
        // restart: a line printed once per start counts 2 after the second.
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // Must follow the open of descriptor 1, since it copies that one.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers go into the strings of `all`, which must stay unchanged until the spawn.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    std::string Output() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int Count(const std::string& text) const {
        std::string out = Output();
        int n = 0;
        // Stepping by one also counts overlapping matches: "aa" occurs twice in "aaa".
        for (auto p = out.find(text); p != std::string::npos; p = out.find(text, p + 1)) ++n;
        return n;
    }
    // The exit status once it ended by itself within the limit, else -1.
    int WaitExit(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // An end by signal 9 gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    void Kill(int sig) {
        // Needed because kill with -1 would signal every process this user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        int status = 0;
        // Blocks until the child has ended, so `sig` must be one that ends it.
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::filesystem::path log_;
};

}  // namespace e2e
