#pragma once
// Roads with several players each on a client process of their own (the process-wide services,
// voice and preferences, are one per device): the test program starts itself again with one
// disabled test selected, which plays a character on commands from its standard input and
// writes what the player sees as "STATE ..." lines whenever it changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/play_client.h"

namespace community {

using namespace std::chrono_literals;

// ------------------------------------------------------------------ in the client process

// The child's settings, or nullopt when this process was not started as one.
inline std::optional<nlohmann::json> ClientSettings(const char* envName) {
    const char* env = std::getenv(envName);
    if (!env) return std::nullopt;
    return nlohmann::json::parse(env);
}

// Runs frames, obeying each command line until "quit" or the end of the input; the state line
// goes out each time describe() changes.
inline void ServeCommands(const std::function<std::string()>& describe,
                          const std::function<void(const std::string&)>& obey) {
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    std::string pending, last;
    for (bool quit = false; !quit && !::testing::Test::HasFatalFailure();) {
        play::Frames(1);
        std::this_thread::sleep_for(5ms);
        const std::string now = describe();
        if (now != last) {
            last = now;
            const std::string out = "STATE " + now + "\n";
            if (write(STDOUT_FILENO, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return;
        }
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        quit = n == 0;  // the road is over
        if (n > 0) pending.append(buf, static_cast<std::size_t>(n));
        for (std::size_t eol; !quit && (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line == "quit")
                quit = true;
            else
                obey(line);
        }
    }
}

// ------------------------------------------------------------------ in the road

// One player's client process: commands in, state lines out.
class ClientProcess {
public:
    // Starts this program with only `test` selected; its environment gets envName = settings.
    ClientProcess(const std::string& test, const char* envName, const nlohmann::json& settings, const std::string& prefsFile)
        : name_(settings.value("name", std::string("client"))) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const e2e::ChildExec exec({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                                  {std::string(envName) + "=" + settings.dump(), "GAME_PREFS_PATH=" + prefsFile});
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            exec.Exec();
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    ~ClientProcess() {
        if (in_ >= 0) close(in_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    void Say(const std::string& line) {
        const std::string l = line + "\n";
        if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) ADD_FAILURE() << name_ << " does not listen";
    }
    // Waits until the latest state line holds every part as one of its blank-separated words.
    ::testing::AssertionResult Shows(const std::vector<std::string>& parts, std::chrono::milliseconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Read();
            std::string missing;
            for (const std::string& p : parts)
                if ((" " + state_ + " ").find(" " + p + " ") == std::string::npos) missing += " " + p;
            if (missing.empty()) return ::testing::AssertionSuccess();
            if (std::chrono::steady_clock::now() > end)
                return ::testing::AssertionFailure() << name_ << " does not show" << missing << "\n" << Output();
            std::this_thread::sleep_for(10ms);
        }
    }
    // Ends the process; its exit status (-1 when it did not end in time).
    int Quit() {
        Say("quit");
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            Read();
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                Read();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    const std::string& state() {
        Read();
        return state_;
    }
    std::string Output() {
        Read();
        return name_ + "'s client:\n" + output_;
    }

private:
    void Read() {
        char buf[4096];
        for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;) output_.append(buf, static_cast<std::size_t>(n));
        const std::size_t end = output_.rfind('\n');
        if (end == std::string::npos) return;
        const std::size_t at = output_.rfind("STATE ", end);
        if (at != std::string::npos) state_ = output_.substr(at + 6, output_.find('\n', at) - at - 6);
    }

    std::string name_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string output_, state_;
};

}  // namespace community
