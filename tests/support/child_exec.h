#pragma once
// Starting a child program from a test: what it is started with is made before fork().
#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// Between fork and exec a child of a threaded process may make only async-signal-safe calls (an
// allocation there can wait forever on a lock another thread held), so argv and envp are built
// here. The environment is this process's without the keys of `without`, with each "KEY=VALUE"
// of `env` in place of its key.
class ChildExec {
public:
    ChildExec(std::vector<std::string> args, const std::vector<std::string>& env,
              const std::vector<std::string>& without = {});
    // Calls execve (the child dies with the process that made this); returns only on failure.
    void Exec() const;

private:
    std::vector<std::string> args_, env_;
    std::vector<char*> argv_, envp_;
    pid_t parent_;
};

}  // namespace e2e
