/*
 * Starts a child with posix_spawn and collects its exit status through waitpid. A child can be
 * reaped only once, so HasExited and Kill store the result in exitCode_, and later calls answer
 * from there.
 */
#include "platform/services/os_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::unique_ptr<OsProcess> OsProcess::Start(const std::string& program, const std::vector<std::string>& args) {
    if (program.empty() || access(program.c_str(), X_OK) != 0) return nullptr;
    std::vector<std::string> all;
    all.reserve(args.size() + 1);
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before this loop and outlive
    // the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return nullptr;
    return std::unique_ptr<OsProcess>(new OsProcess(pid));
}

OsProcess::~OsProcess() = default;

void OsProcess::Reaped(int status) {
    // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool OsProcess::HasExited() {
    if (exitCode_) return true;
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        Reaped(status);
        return true;
    }
    if (r < 0) {  // not our child any more: someone else reaped it
        exitCode_ = -1;
        return true;
    }
    return false;
}

void OsProcess::Kill() {
    // A reaped process id may be given to another process, so no signal is sent once the exit is
    // known.
    if (HasExited()) return;
    kill(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) Reaped(status);
    else exitCode_ = -1;
}
