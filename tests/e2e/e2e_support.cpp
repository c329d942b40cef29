/*
 * Runs the real game program as a child process against a throwaway data folder and lets a test
 * look into that folder's database. A work folder writes the server.ini that its servers read, so
 * it must exist before a server starts and outlive it. The child's standard error flows through a
 * non-blocking pipe into a buffer, and the start-up helpers search that buffer for log lines to
 * learn that a server is ready and on which port. The database helpers share the process-wide
 * Database: they open it on the folder and reset it afterwards, so a connection opened earlier
 * does not survive them.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "network_manager/network_manager_mmo.h"
#include "platform/engine/engine.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

#ifndef GAME_BINARY
#define GAME_BINARY "game"
#endif

namespace e2e {
namespace {

std::string RandomHex(int n) {
    std::random_device rd;
    std::mt19937_64 g((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) s += hex[g() % 16];
    return s;
}

// Splits on whitespace and then at the first '=', so "host=db port=5433" gives two entries and a
// value may itself contain '='. Quotes are not interpreted, so a value must hold no spaces; words
// without '=' are dropped.
std::map<std::string, std::string> ParseConninfo(const std::string& info) {
    std::map<std::string, std::string> out;
    std::istringstream in(info);
    std::string word;
    while (in >> word) {
        auto eq = word.find('=');
        if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return out;
}

}  // namespace

std::string DriverName(Driver d) { return d == Driver::SQLite ? "SQLite" : "PostgreSQL"; }

WorkFolder::WorkFolder(Driver driver) : driver_(driver) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "game-e2e-XXXXXX").string();
    // mkdtemp creates the folder and replaces the X's in place, so the final path is read back
    // from the same string.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temp folder");
    path_ = tmpl;
    std::ofstream ini(path_ / "server.ini");
    ini << "[game]\n";
    if (driver == Driver::SQLite) {
        ini << "driver=sqlite\nserver=\nlogin_name=\npassword=\ndb_name=game.db\n";
        return;
    }
    const char* v = std::getenv("GAME_TEST_PG");
    if (!v || !*v) throw std::runtime_error("GAME_TEST_PG is not set");
    pgAdmin_ = v;
    auto info = ParseConninfo(pgAdmin_);
    // Only lowercase letters, digits and an underscore, so the name can stand unquoted in the
    // CREATE and DROP statements.
    pgDatabase_ = "e2e_" + RandomHex(12);
    sql::OpenPostgres(pgAdmin_)->ExecuteScript("CREATE DATABASE " + pgDatabase_);
    // Indexing the map yields an empty string for a missing key, so absent and empty settings take
    // the same default. Host "db" with port "5433" becomes "db:5433"; without a port the host
    // stands alone.
    std::string server = info["host"].empty() ? "127.0.0.1" : info["host"];
    if (!info["port"].empty()) server += ":" + info["port"];
    ini << "driver=postgresql\nserver=" << server << "\nlogin_name=" << (info["user"].empty() ? "postgres" : info["user"])
        << "\npassword=" << info["password"] << "\ndb_name=" << pgDatabase_ << "\n";
}

WorkFolder::~WorkFolder() {
    // Let go of this process's own connection before its database is dropped and its files are
    // removed. FORCE ends the sessions that other processes still hold, which would otherwise make
    // the drop fail.
    Database::Reset();
    if (!pgDatabase_.empty()) {
        try {
            sql::OpenPostgres(pgAdmin_)->ExecuteScript("DROP DATABASE IF EXISTS " + pgDatabase_ + " WITH (FORCE)");
        } catch (...) {
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void AppendServerIni(const WorkFolder& folder, const std::string& lines) {
    std::ofstream(folder.path() / "server.ini", std::ios::app) << lines;
}

std::int64_t Scalar(const WorkFolder& folder, const std::string& sql, std::int64_t ifNone) {
    folder.OpenDatabase();
    auto v = Database::ExecuteScalar(sql);
    std::int64_t out = v && !v->IsNull() ? v->AsInt64() : ifNone;
    Database::Reset();
    return out;
}

void OutsideTheServers(const WorkFolder& folder, const std::string& sql, const sql::Params& args) {
    folder.OpenDatabase();
    Database::ExecuteNonQuery(sql, args);
    Database::Reset();
}

// Adds up every matching slot, so stacks of 3 and 5 give 8; a character without a row gives 0.
int StoredPieces(const WorkFolder& folder, const std::string& character, const std::string& item) {
    folder.OpenDatabase();
    int pieces = 0;
    for (const sql::Row& r :
         Database::ExecuteReader("SELECT inventory FROM characters_new WHERE name=@name", {{"@name", character}})) {
        std::vector<ItemSlot> bag;
        ItemString::LoadInventory(bag, 52, r.at(0).AsText());
        for (const ItemSlot& slot : bag)
            if (slot.amount > 0 && slot.item.name() == item) pieces += slot.amount;
    }
    Database::Reset();
    return pieces;
}

void WorkFolder::OpenDatabase() const {
    Database::Reset();
    Database::Open(path_.string());
}

GameProcess::~GameProcess() {
    // pid_ is positive only while a child has not been reaped, because Wait sets it back to -1.
    // The waitpid after the kill keeps a zombie from staying behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
}

void GameProcess::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& stdinText) {
    StartProgram(GAME_BINARY, args, env, stdinText);
}

void GameProcess::StartProgram(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& env, const std::string& stdinText) {
    int errPipe[2], inPipe[2];
    // Close-on-exec: another child started meanwhile must not hold this one's pipes open.
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // A restarted process must not match log lines of its previous run.
    output_.clear();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Built before the fork, so these strings are allocated in the parent: the child of a
    // multithreaded process may only make async-signal-safe calls until it execs.
    const ChildExec exec(std::move(argv), env);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // dup2 leaves close-on-exec off on the copies, so these two survive the exec while the
        // original pipe ends close.
        dup2(errPipe[1], STDERR_FILENO);
        dup2(inPipe[0], STDIN_FILENO);
        exec.Exec();
        // Reached only when the exec fails. _exit skips the parent's exit handlers and buffered
        // output, and Wait then reports 127.
        _exit(127);
    }
    // While the parent held this write end, reading would never reach end of file.
    close(errPipe[1]);
    close(inPipe[0]);
    if (!stdinText.empty()) {
        ssize_t ignored = write(inPipe[1], stdinText.data(), stdinText.size());
        (void)ignored;
    }
    close(inPipe[1]);
    err_ = errPipe[0];
    fcntl(err_, F_SETFL, fcntl(err_, F_GETFL) | O_NONBLOCK);
}

void GameProcess::Drain() {
    if (err_ < 0) return;
    char buf[4096];
    while (true) {
        ssize_t n = read(err_, buf, sizeof buf);
        // Zero means the child closed its end, negative usually that nothing is waiting; both end
        // the loop without blocking.
        if (n <= 0) break;
        output_.append(buf, static_cast<std::size_t>(n));
    }
}

// Searches everything since the start, so text logged before the call counts at once. The search
// comes before the deadline check, so even a zero limit looks once.
bool GameProcess::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        Drain();
        if (output_.find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        pollfd p{err_, POLLIN, 0};
        poll(&p, 1, 20);
    }
}

int GameProcess::Wait(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Emptying the pipe while waiting keeps a talkative child from blocking on a full pipe and
        // never exiting.
        Drain();
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Picks up what was written between the last read and the exit.
            Drain();
            pid_ = -1;
            // A child killed by SIGKILL, signal 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

void GameProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

uint16_t StartServer(GameProcess& p, const WorkFolder& folder, const std::string& zone, int ch, bool openEntrance) {
    // Each channel its own store: servers of one map share the entrance key and consume it.
    std::string prefs = "GAME_PREFS_PATH=" + folder.prefsFile() + "." + std::to_string(ch);
    p.Start({"-doruvida", "-zone", zone, "-ch", std::to_string(ch), "-port", "0", "-dataPath", folder.path().string()},
            {prefs});
    if (!p.WaitFor("channel " + std::to_string(ch) + " is open", std::chrono::seconds(30))) return 0;
    if (openEntrance) {
        GameProcess op;
        // The operator command gets the same preference file as the server, since the entrance key
        // travels through it.
        op.Start({"-openEnterance", "-zone", zone, "-dataPath", folder.path().string()}, {prefs});
        if (op.Wait(std::chrono::seconds(30)) != 0) return 0;
        if (!p.WaitFor("entrance opened", std::chrono::seconds(10))) return 0;
    }
    const std::string key = "listening on port ";
    auto at = p.output().find(key);
    if (at == std::string::npos) return 0;
    // Port 0 lets the system choose, so the real number comes from the log; stoi stops at the
    // first character that is not a digit.
    return static_cast<uint16_t>(std::stoi(p.output().substr(at + key.size())));
}

int CreateAccount(const WorkFolder& folder, const std::string& name, const std::string& password) {
    GameProcess p;
    p.Start({"-dataPath", folder.path().string(), "-createAccount", name}, {"GAME_PREFS_PATH=" + folder.prefsFile()},
            password + "\n");
    return p.Wait(std::chrono::seconds(60));
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so one that already holds returns true without
    // running a frame.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        FrameLoop::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PrepareClientProcess(const std::string& sceneName) {
    Engine::ResetForTests();
    Time::UseRealClock();
    RegisterNetworkManagerComponents();
    Scene::LoadEmptyScene(sceneName);
}

}  // namespace e2e
