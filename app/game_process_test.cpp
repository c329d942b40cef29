// The real game program as an operator meets it: switches, start-up checks, signals, the
// install. Each test runs the program in a fresh data folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_exec.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the real binaries as child processes and judges them by exit status, combined output and
// the files they leave behind. Start forks and joins both output streams into one pipe; Child
// collects that text, so WaitFor can hold a test until a log line appears, and Wait keeps draining
// the pipe while it polls for the exit. GameProgram gives a test its own temporary folder with an
// SQLite server.ini, and its Run wraps Start and Wait for programs that end by themselves. Tests
// that send a signal hold the Child directly: they wait for a line that proves the state reached,
// then kill and Wait.
struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's standard output and error
    std::string output;

    // Reads output until text appears or the time runs out.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        // Searches everything collected so far, so a text that came before this call counts at
        // once, and one split across two reads is still found.
        while (output.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            // Zero is a time-out and a negative result an interrupted or failed poll; both go back
            // to the deadline check instead of ending the wait.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            // At end of file nobody holds the write end any more, so the call gives up at once
            // instead of using up its limit.
            if (n <= 0) return output.find(text) != std::string::npos;
            output.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Exit status (128 + signal when killed), or -1 when the process did not end in time.
    int Wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            // A text that is not expected in any output turns WaitFor into a 20 ms drain. Without
            // it a talkative child could fill the pipe, block in write and never exit.
            WaitFor("\x01never", 20ms);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                WaitFor("\x01never", 50ms);  // the last lines
                // The process is reaped and the system may reuse its number, so the destructor
                // must not signal it again.
                pid = -1;
                // A child killed by SIGKILL (9) gives 137, which cannot be mistaken for the
                // program's own 0, 1 or 2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    ~Child() {
        // An ASSERT can leave a test while the program still runs; this ends and reaps it. The
        // check on pid matters, because kill with -1 addresses every process the user may signal.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

// Starts the program with the arguments; env entries are "KEY=VALUE". The content path and the
// preference store come from the program's own rules unless env names them.
void Start(Child& c, const std::string& binary, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {}) {
    int fds[2];
    // gtest's ASSERT macros need a function that returns void, which is why the Child comes in as
    // a parameter and is not returned.
    ASSERT_EQ(pipe(fds), 0);
    std::vector<std::string> argv{binary};
    argv.insert(argv.end(), args.begin(), args.end());
    // Built before the fork, so that the child has only descriptor calls and Exec left to do.
    const e2e::ChildExec exec(std::move(argv), env, {"GAME_DATA_DIR", "GAME_PREFS_PATH"});
    c.pid = fork();
    ASSERT_GE(c.pid, 0);
    if (c.pid == 0) {
        // Usage errors go to standard error; sharing one pipe lets a test look for any message in
        // one text.
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[0]);
        close(fds[1]);
        exec.Exec();
        // Reached only when Exec comes back. _exit skips the exit handlers and stdio buffers
        // copied from the test process, and 127 differs from the statuses the tests expect.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or read would never report end of file after
    // the child has ended.
    close(fds[1]);
    c.out = fds[0];
}

class GameProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the string must be writable and afterwards
        // holds the real folder name.
        std::string tmpl = (fs::temp_directory_path() / "game-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        WriteIni("[game]\ndriver=sqlite\ndb_name=game.db\n");
    }
    // A Child local to the test body is destroyed before TearDown runs, so its process is gone
    // when the folder is removed.
    void TearDown() override { fs::remove_all(dir_); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so a
    // program started next reads the complete text.
    void WriteIni(const std::string& text) { std::ofstream(dir_ / "server.ini") << text; }

    // Runs the program to its end.
    int Run(const std::vector<std::string>& args, std::string& output, std::chrono::milliseconds limit = 60s) {
        Child c;
        Start(c, GAME_BINARY, args);
        // On a time-out this is -1, and the destructor of c then kills the program.
        int status = c.Wait(limit);
        output = c.output;
        return status;
    }

    std::vector<std::string> Server(std::vector<std::string> extra = {}) {
        // Port 0 takes any free port, so servers of parallel test runs do not collide. extra must
        // not name -port again, since the parser refuses a repeated one.
        std::vector<std::string> a = {"-doruvida", "-ch", "1", "-port", "0", "-dataPath", dir_.string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    fs::path dir_;
};

TEST_F(GameProgram, HelpPrintsTheUsageAndExits) {
    std::string out;
    EXPECT_EQ(Run({"--help"}, out), 0);
    for (const char* s : {"usage: game", "-doruvida", "-zone SCENE", "-ch N", "-dataPath FOLDER", "-createAccount NAME",
                          "-openEnterance", "values add up"})
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
}

TEST_F(GameProgram, BadCommandLinesEndWithStatusTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-doruvida", "-nosuch"}, "unknown switch \"-nosuch\""},
        {{"-doruvida", "-zone"}, "-zone must be followed by SCENE"},
        {{"-doruvida", "-ch", "x"}, "-ch must be followed by N (a whole number), not \"x\""},
        {{"-doruvida", "-ch", "-1"}, "-ch -1 is out of range"},
        {{"-doruvida", "-zone", "../etc"}, "-zone must be followed by SCENE (letters"},
        {{"-doruvida", "-port", "1", "-port", "2"}, "-port is given more than once"},
        {{"-doruvida", "-logLevel", "loud"}, "-logLevel must be debug, info, warning or error"},
    };
    // The parser refuses all cases but the last: "loud" consists of permitted characters, and main
    // rejects it when Log::ParseLevel fails.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Run(c.args, out, 20s), 2) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.says << "\n" << out;
    }
}

TEST_F(GameProgram, HalvexSharesTheParser) {
    Child help;
    Start(help, HALVEX_BINARY, {"--help"});
    EXPECT_EQ(help.Wait(20s), 0) << help.output;
    EXPECT_NE(help.output.find("usage: halvex"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("-spawner"), std::string::npos) << help.output;
    // "-chat" is no switch because chat is the mode without one, and "-dataPath" lacks its folder.
    // The last pair passes the parser; halvex's main refuses it and prints the same hint. The
    // first element spells out its type because the list's type cannot be deduced from bare
    // braces.
    for (std::vector<std::string> args : {std::vector<std::string>{"-chat"}, {"-dataPath"}, {"-master", "-spawner"}}) {
        Child c;
        Start(c, HALVEX_BINARY, args);
        EXPECT_EQ(c.Wait(20s), 2) << c.output;
        EXPECT_NE(c.output.find("halvex --help lists the switches"), std::string::npos) << c.output;
    }
}

TEST_F(GameProgram, StartUpChecksStopTheServerNamingWhatIsMissing) {
    std::string out;
    // The cases follow PrepareServer's checks; a refused start gives status 1, while a bad command
    // line gives 2.
    EXPECT_EQ(Run(Server({"-zone", "nosuchzone"}), out), 1);
    EXPECT_NE(out.find("no scene file for zone \"nosuchzone\""), std::string::npos) << out;

    // The starting rows hold channels 0 to 2.
    EXPECT_EQ(Run({"-doruvida", "-ch", "3", "-ch", "4", "-port", "0", "-dataPath", dir_.string()}, out), 1);
    // main takes the last -ch value, so 3 followed by 4 looks up channel 4.
    EXPECT_NE(out.find("channel 4 has no row in CHANNEL_SETTINGS"), std::string::npos) << out;

    // A scene without the network manager and the placement points.
    EXPECT_EQ(Run(Server({"-zone", "test_engine_a"}), out), 1);
    EXPECT_NE(out.find("scene \"test_engine_a\" lacks objects a map server needs, tagged: \"Network\""),
              std::string::npos)
        << out;
    // "Network" is checked first and "OrkTeleport" last, so finding both shows that the message
    // gathers all missing objects instead of stopping at the first.
    EXPECT_NE(out.find("\"OrkTeleport\""), std::string::npos) << out;

    // A preference store that cannot be made.
    std::ofstream(dir_ / "afile") << "x";
    Child c;
    // The parent of prefs.db is a regular file here, so creating the store fails even for root,
    // which mere folder permissions would not ensure.
    Start(c, GAME_BINARY, Server(), {"GAME_PREFS_PATH=" + (dir_ / "afile" / "prefs.db").string()});
    EXPECT_EQ(c.Wait(60s), 1) << c.output;
    EXPECT_NE(c.output.find("the preference store cannot be written"), std::string::npos) << c.output;

    std::ofstream(dir_ / "server.ini") << "[game]\ndriver=sqlite\ndb_name=" << std::string(300, 'g') << "\n";
    EXPECT_EQ(Run(Server(), out), 1);
    EXPECT_NE(out.find("is longer than 254 characters"), std::string::npos) << out;
}

// A host that takes the connection and never answers: the kernel completes the handshake of
// a listening socket that nobody accepts from.
struct SilentHost {
    int fd = -1;
    int port = 0;
    bool Listen() {
        fd = socket(AF_INET6, SOCK_STREAM, 0);
        if (fd < 0) return false;
        // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads
        // it back.
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) return false;
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin6_port);
        return true;
    }
    ~SilentHost() {
        if (fd >= 0) close(fd);
    }
};

TEST_F(GameProgram, UnansweringDatabaseHostFailsWithinTheTimeOutAndASignalEndsTheWait) {
    SilentHost host;
    if (!host.Listen()) GTEST_SKIP() << "no IPv6 loopback";
    const std::string ini = "[game]\ndriver=postgresql\nserver=[::1]:" + std::to_string(host.port) +
                            "\nlogin_name=game\npassword=secret-word\ndb_name=game\n";
    WriteIni(ini + "connect_timeout=1\n");
    std::string out;
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(Server(), out, 30s), 1) << out;
    // Leaves room for a slow start-up around the 1 s limit, yet still catches a connect that
    // hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    EXPECT_NE(out.find("no answer within 1 s"), std::string::npos) << out;
    EXPECT_NE(out.find("[::1]:" + std::to_string(host.port)), std::string::npos) << out;
    EXPECT_EQ(out.find("secret-word"), std::string::npos) << out;

    WriteIni(ini + "connect_timeout=60\n");
    Child c;
    Start(c, GAME_BINARY, Server());
    // main logs this line just before PrepareServer, which opens the database, so the connect
    // attempt follows shortly.
    ASSERT_TRUE(c.WaitFor("map server of zone", 30s)) << c.output;
    usleep(300 * 1000);  // inside the connect attempt
    started = std::chrono::steady_clock::now();
    kill(c.pid, SIGTERM);
    // PrepareServer fails here too, but main returns 0 instead of 1 when a quit signal is the
    // cause.
    EXPECT_EQ(c.Wait(20s), 0) << c.output;
    // Far below the 60 s connect limit, so only the signal can have ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_NE(c.output.find("signal 15 received during start-up"), std::string::npos) << c.output;

    WriteIni(ini + "connect_timeout=soon\n");
    EXPECT_EQ(Run(Server(), out, 30s), 1) << out;
    EXPECT_NE(out.find("\"connect_timeout\""), std::string::npos) << out;
}

// Without a role the program is the client: its own data folder, the launcher's web call
// answered by a failure when no web service is there, and an orderly end on a signal.
TEST_F(GameProgram, WithoutARoleItIsTheClientInItsOwnFolder) {
    Child c;
    Start(c, GAME_BINARY, {"-nographics", "-clientData", (dir_ / "client").string(), "-webHost", "127.0.0.1:1"},
          {"HOME=" + dir_.string()});
    ASSERT_TRUE(c.WaitFor("client: data folder " + (dir_ / "client").string() + ", display none", 30s)) << c.output;
    ASSERT_TRUE(c.WaitFor("web call https://127.0.0.1:1/version2.php", 30s)) << c.output;
    kill(c.pid, SIGTERM);
    EXPECT_EQ(c.Wait(20s), 0) << c.output;
    EXPECT_NE(c.output.find("client stopped"), std::string::npos) << c.output;
    EXPECT_TRUE(fs::exists(dir_ / "client" / "prefs.db"));
    EXPECT_FALSE(fs::exists(dir_ / "prefs.db")) << "nothing in a map server's folder";
    // The mask leaves the permission bits alone; they must be exactly 0700, with nothing for group
    // or others.
    EXPECT_EQ(fs::status(dir_ / "client").permissions() & fs::perms::all, fs::perms::owner_all);
}

class GameSignals : public GameProgram, public ::testing::WithParamInterface<int> {};

TEST_P(GameSignals, SignalEndsTheFrameLoopInOrder) {
    Child c;
    Start(c, GAME_BINARY, Server());
    ASSERT_TRUE(c.WaitFor("listening on port", 60s)) << c.output;
    // WaitFor searches the whole output, so the order in which the server logs these two lines
    // does not matter.
    ASSERT_TRUE(c.WaitFor("channel 1 is open", 30s)) << c.output;
    ASSERT_EQ(kill(c.pid, GetParam()), 0);
    EXPECT_EQ(c.Wait(20s), 0) << c.output;
    EXPECT_NE(c.output.find("signal " + std::to_string(GetParam()) + " received"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find("game stopped"), std::string::npos) << c.output;
    // Every line: UTC time, level, zone and channel; the store lives in the data folder.
    std::istringstream lines(c.output);
    for (std::string line; std::getline(lines, line);) {
        // In YYYY-MM-DDTHH:MM:SS.mmmZ the T stands at index 10 and the Z at 23. The size test
        // comes first so that a short line is not indexed past its end.
        EXPECT_EQ(line.size() > 25 && line[10] == 'T' && line[23] == 'Z', true) << line;
        EXPECT_NE(line.find(" [rizador ch1] "), std::string::npos) << line;
        EXPECT_NE(line.back(), ' ') << "blank entry: " << line;
    }
    EXPECT_TRUE(fs::exists(dir_ / "prefs.db"));
    EXPECT_NE(c.output.find("entrance closed: only characters of GM level 2"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find("development account \"test\""), std::string::npos) << c.output;
}

// The name generator labels the cases by signal instead of by index.
INSTANTIATE_TEST_SUITE_P(Signals, GameSignals, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

TEST_F(GameProgram, InstalledProgramStartsWithItsData) {
    const fs::path prefix = dir_ / "prefix";
    const std::string cmd = "cmake --install '" + std::string(GAME_BUILD_DIR) + "' --prefix '" + prefix.string() +
                            "' >'" + (dir_ / "install.log").string() + "' 2>&1";
    // The shell command sends its output to install.log, which is printed only when the install
    // fails.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(dir_ / "install.log").rdbuf();
    ASSERT_TRUE(fs::exists(prefix / "share/game/data/scenes/rizador.json"));
    ASSERT_TRUE(fs::exists(prefix / "share/game/data/sql/schema.sql"));
    // Moved away from the build tree: nothing may lead back to it.
    const fs::path moved = dir_ / "moved";
    fs::rename(prefix, moved);
    Child c;
    Start(c, (moved / "bin/game").string(), Server());
    ASSERT_TRUE(c.WaitFor("channel 1 is open", 60s)) << c.output;
    // After the move the content path must follow the program's new place, not the prefix it was
    // installed to.
    EXPECT_NE(c.output.find("content " + (moved / "share/game/data").string()), std::string::npos) << c.output;
    kill(c.pid, SIGTERM);
    EXPECT_EQ(c.Wait(20s), 0) << c.output;
}

}  // namespace
