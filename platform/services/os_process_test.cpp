/*
 * Runs real system programs to check that arguments arrive unsplit, that exit codes and signals
 * are reported, and that a program which cannot start gives a null pointer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/services/os_process.h"

namespace {
// Polls for at most 500 x 10 ms, about 5 seconds, so a child that hangs fails the test instead of
// stalling it.
bool WaitExit(OsProcess& p) {
    for (int i = 0; i < 500; ++i) {
        if (p.HasExited()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
}  // namespace

TEST(OsProcess, ArgumentsTravelAsSeparateWordsWithoutAShell) {
    auto dir = std::filesystem::temp_directory_path() / ("osproc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto marker = dir / "x";
    // With a shell this would remove the folder and write the file; as one argument it is a file name.
    auto p = OsProcess::Start("/usr/bin/touch", {"--", (dir / "a; rm -rf x").string()});
    ASSERT_TRUE(p);
    ASSERT_TRUE(WaitExit(*p));
    EXPECT_EQ(p->ExitCode(), 0);
    // The semicolon and the spaces are part of one file name, which shows that nothing split or
    // interpreted the argument.
    EXPECT_TRUE(std::filesystem::exists(dir / "a; rm -rf x"));
    std::filesystem::remove_all(dir);
}

TEST(OsProcess, PollsExitKillsAndRefusesWhatCannotRun) {
    auto sleeper = OsProcess::Start("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper);
    EXPECT_GT(sleeper->Id(), 0);
    EXPECT_FALSE(sleeper->HasExited());
    sleeper->Kill();
    // Kill has already waited for the child, so no polling is needed before this check.
    EXPECT_TRUE(sleeper->HasExited());
    // SIGKILL is 9, so the expected code is 137.
    EXPECT_EQ(sleeper->ExitCode(), 128 + SIGKILL);

    auto failing = OsProcess::Start("/bin/sh", {"-c", "exit 3"});
    ASSERT_TRUE(failing);
    ASSERT_TRUE(WaitExit(*failing));
    EXPECT_EQ(failing->ExitCode(), 3);

    EXPECT_FALSE(OsProcess::Start("/nonexistent/program", {}));
    EXPECT_FALSE(OsProcess::Start("", {}));
}
