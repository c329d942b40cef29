#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Child {
    pid_t pid = -1;
    int err = -1;  // read end of the child's standard error
    std::string output;

    // Reads standard error until text appears or the time runs out.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{err, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[512];
            ssize_t n = read(err, buf, sizeof buf);
            if (n <= 0) return output.find(text) != std::string::npos;
            output.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Exit status, or -1 when the process did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                WaitFor("\x01never", std::chrono::milliseconds(50));  // drain the last lines
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }

    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (err >= 0) close(err);
    }
};

void Start(Child& c, const std::vector<std::string>& args) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    c.pid = fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        std::string bin = GAME_BINARY;
        argv.push_back(bin.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    c.err = fds[0];
}

class GameProcess : public ::testing::TestWithParam<int> {};

TEST_P(GameProcess, SignalEndsTheFrameLoopInOrder) {
    auto dir = std::filesystem::temp_directory_path() / ("game_proc_" + std::to_string(getpid()) + "_" +
                                                          std::to_string(GetParam()));
    std::filesystem::create_directories(dir);
    Child c;
    Start(c, {"-doruvida", "-zone", "no_such_zone", "-ch", "2", "-dataPath", dir.string()});
    ASSERT_TRUE(c.WaitFor("running scene \"no_such_zone\"", std::chrono::seconds(20))) << c.output;
    EXPECT_NE(c.output.find("map server"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find(dir.string()), std::string::npos) << c.output;
    ASSERT_EQ(kill(c.pid, GetParam()), 0);
    EXPECT_EQ(c.Wait(std::chrono::seconds(10)), 0) << c.output;
    EXPECT_NE(c.output.find("signal " + std::to_string(GetParam()) + " received"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find("game stopped"), std::string::npos) << c.output;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcess, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
