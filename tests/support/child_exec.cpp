#include "tests/support/child_exec.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>

namespace e2e {

ChildExec::ChildExec(std::vector<std::string> args, const std::vector<std::string>& env,
                     const std::vector<std::string>& without)
    : args_(std::move(args)), parent_(getpid()) {
    auto key = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, k = key(entry);
        if (std::find(without.begin(), without.end(), k) != without.end()) continue;
        if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return key(x) == k; }))
            env_.push_back(entry);
    }
    env_.insert(env_.end(), env.begin(), env.end());
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

void ChildExec::Exec() const {
    // A test that dies (a sanitizer's report, a crash) must not leave its servers running: they
    // would keep ctest's output pipe open until its time-out. The test forks from its main thread.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent_) _exit(127);
    execve(argv_[0], argv_.data(), envp_.data());
}

}  // namespace e2e
