#pragma once
// Operating-system processes: start a program with an argument vector (no shell), poll its exit
// without blocking, kill it.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class OsProcess {
public:
    // Starts the program file with these arguments (the program path is put in front as argv[0]).
    // nullptr when it cannot be started (no such file, not executable, spawn failed).
    static std::unique_ptr<OsProcess> Start(const std::string& program, const std::vector<std::string>& args);
    OsProcess(const OsProcess&) = delete;
    OsProcess& operator=(const OsProcess&) = delete;
    // Leaves a running process running (a spawner does not take its servers down with it).
    ~OsProcess();

    pid_t Id() const { return pid_; }
    // Whether it has ended; reaps it once it has.
    bool HasExited();
    // The exit status once it has ended (128 + signal when a signal ended it).
    std::optional<int> ExitCode() const { return exitCode_; }
    // SIGKILL, then reaps it.
    void Kill();

private:
    explicit OsProcess(pid_t pid) : pid_(pid) {}
    void Reaped(int status);
    pid_t pid_;
    std::optional<int> exitCode_;
};
