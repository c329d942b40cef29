/*
 * Exercises the plain store in one process and across forked ones. The fixture points Prefs at a
 * file in a fresh folder, and each test starts with no connection open. The tests that fork close
 * the store beforehand, so parent and child each open their own connection, and use pipes to fix
 * the order of events. A child reports through its exit code alone, because a failed gtest check
 * inside it would not reach the parent.
 */
#include "platform/prefs/prefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "prefs_test_XXXXXX").string();
        // mkdtemp fills in the X's in place, so tmpl holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        Prefs::UseFile(dir_ / "prefs.db");
    }
    void TearDown() override {
        // The connection is closed before its files are removed.
        Prefs::Close();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

// Runs body in a forked child that exits with 0 when body returns true. The
// parent's store must be closed first: a connection never crosses fork().
pid_t Spawn(const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    // Catching here keeps an exception from unwinding into the child's copy of the test runner.
    if (pid == 0) {
        bool ok = false;
        try {
            ok = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed: %s\n", e.what());
        }
        ::_exit(ok ? 0 : 1);
    }
    return pid;
}

// Waits for the child, so it may be called just once per pid. Death by a signal counts as failure,
// as does a non-zero code.
bool Exited0(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST_F(PrefsTest, TypedValuesFallbacksAndDeletes) {
    EXPECT_EQ(Prefs::GetInt("missing", 7), 7);
    EXPECT_EQ(Prefs::GetString("missing", "none"), "none");
    EXPECT_FALSE(Prefs::HasKey("missing"));

    Prefs::SetInt("isOXOpen", 1);
    Prefs::SetFloat("controlsScale", 1.25f);
    // NaN equals nothing, itself included, so it is checked with isnan below.
    Prefs::SetFloat("nan", std::nanf(""));
    Prefs::SetString("rizador_notice", "Sunucu bakımda ı\xF0\x9F\x98\x80");
    Prefs::SetString("empty", "");
    // The lowest int shows that the sign survives the way through SQLite's 64-bit integer.
    Prefs::SetInt("min", INT32_MIN);
    EXPECT_EQ(Prefs::GetInt("isOXOpen"), 1);
    EXPECT_EQ(Prefs::GetInt("min"), INT32_MIN);
    EXPECT_EQ(Prefs::GetFloat("controlsScale"), 1.25f);
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan")));
    EXPECT_EQ(Prefs::GetString("rizador_notice"), "Sunucu bakımda ı\xF0\x9F\x98\x80");
    // The fallback "x" tells a stored empty string from a missing key.
    EXPECT_EQ(Prefs::GetString("empty", "x"), "");
    EXPECT_TRUE(Prefs::HasKey("empty"));

    // A value of another type reads as missing.
    EXPECT_EQ(Prefs::GetString("isOXOpen", "d"), "d");
    EXPECT_EQ(Prefs::GetInt("controlsScale", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("isOXOpen", 2.0f), 2.0f);

    // Overwrite with another type.
    Prefs::SetString("isOXOpen", "yes");
    EXPECT_EQ(Prefs::GetString("isOXOpen"), "yes");
    // The overwrite replaced the kind too, so the old integer is no longer found.
    EXPECT_EQ(Prefs::GetInt("isOXOpen", -1), -1);

    // Keys are plain data, quotes and wildcards included.
    Prefs::SetInt("a'; DROP TABLE prefs; --", 3);
    Prefs::SetInt("bdw-%_", 4);
    EXPECT_EQ(Prefs::GetInt("a'; DROP TABLE prefs; --"), 3);
    EXPECT_EQ(Prefs::GetInt("bdw-%_"), 4);

    Prefs::DeleteKey("isOXOpen");
    EXPECT_FALSE(Prefs::HasKey("isOXOpen"));
    Prefs::Save();

    // Values outlive the connection.
    Prefs::Close();
    // This read opens the file anew, so the value must come from disk.
    EXPECT_EQ(Prefs::GetString("rizador_notice").substr(0, 6), "Sunucu");
    EXPECT_EQ(Prefs::Path(), dir_ / "prefs.db");

    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("rizador_notice"));
    EXPECT_FALSE(Prefs::HasKey("min"));
}

TEST_F(PrefsTest, FileIsPrivateAndPathComesFromTheSetting) {
    Prefs::SetInt("k", 1);
    EXPECT_EQ(std::filesystem::status(dir_ / "prefs.db").permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // Without a chosen file: GAME_PREFS_PATH, else the per-user file; folders are made.
    const auto nested = dir_ / "a" / "b" / "from_env.db";
    setenv("GAME_PREFS_PATH", nested.c_str(), 1);
    // An empty path drops the fixture's choice and closes its connection, so the next use reads
    // GAME_PREFS_PATH.
    Prefs::UseFile({});
    Prefs::SetInt("k", 2);
    EXPECT_EQ(Prefs::Path(), nested);
    EXPECT_TRUE(std::filesystem::exists(nested));

    const char* home = std::getenv("HOME");
    // The text is copied because setenv may invalidate the pointer that getenv gave.
    const std::string savedHome = home ? home : "";
    unsetenv("GAME_PREFS_PATH");
    setenv("HOME", dir_.c_str(), 1);
    // The setting is read only on opening, so the connection to the nested file has to be closed
    // once more.
    Prefs::UseFile({});
    EXPECT_EQ(Prefs::Path(), dir_ / ".local" / "share" / "game" / "prefs.db");
    // The earlier files hold 1 and 2 under this key; -1 shows that neither is being read.
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);  // another file
    if (home) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST_F(PrefsTest, ConcurrentProcessesNeverLoseAWrite) {
    constexpr int kChildren = 4;
    constexpr int kKeys = 150;
    Prefs::Close();
    // Nothing is ever written to this pipe. A read on it returns only when each copy of the write
    // end is closed, so every child closes its own and the parent releases them all at the end.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        children.push_back(Spawn([&, c] {
            ::close(gate[1]);
            char b;
            (void)::read(gate[0], &b, 1);  // all start together when the gate closes
            for (int k = 0; k < kKeys; ++k) {
                Prefs::SetInt("child" + std::to_string(c) + "_" + std::to_string(k), k);
                // The children fight over this one key, while their numbered keys are their own.
                // The last writer wins here, so the final check asks only for the prefix.
                Prefs::SetString("shared", "child" + std::to_string(c));
                if (Prefs::GetInt("child" + std::to_string(c) + "_" + std::to_string(k), -1) != k) return false;
            }
            return true;
        }));
    }
    ::close(gate[0]);
    ::close(gate[1]);
    // The parent writes at the same time as the children and so is a fifth competitor.
    for (int k = 0; k < kKeys; ++k) Prefs::SetInt("parent_" + std::to_string(k), k);
    // All children are collected before counting: 4 * 150 keys of theirs and 150 of the parent.
    for (pid_t pid : children) EXPECT_TRUE(Exited0(pid));

    for (int c = 0; c < kChildren; ++c)
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(Prefs::GetInt("child" + std::to_string(c) + "_" + std::to_string(k), -1), k) << c << " " << k;
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(Prefs::GetInt("parent_" + std::to_string(k), -1), k);
    EXPECT_TRUE(Prefs::GetString("shared").starts_with("child"));
}

TEST_F(PrefsTest, AnotherProcessSeesAWriteOnItsNextRead) {
    // The bus: one server writes a notice, another reads and clears it.
    Prefs::Close();
    // One pipe for each direction; a single byte means "your turn".
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = Spawn([&] {
        char b;
        // The child touches the store only after this byte, so its write comes after the parent's
        // first read.
        if (::read(toChild[0], &b, 1) != 1) return false;  // parent has its connection open
        Prefs::SetString("cz_notice", "Etkinlik başladı");
        if (::write(toParent[1], "w", 1) != 1) return false;
        if (::read(toChild[0], &b, 1) != 1) return false;  // parent cleared it
        return Prefs::GetString("cz_notice", "?").empty();
    });
    EXPECT_EQ(Prefs::GetString("cz_notice", "none"), "none");  // opens our connection
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    char b;
    // Blocks until the child's write has returned, so the next read must already see the notice.
    ASSERT_EQ(::read(toParent[0], &b, 1), 1);
    EXPECT_EQ(Prefs::GetString("cz_notice"), "Etkinlik başladı");
    // Clearing writes an empty string and keeps the row. The child's fallback "?" would show if
    // the row were gone.
    Prefs::SetString("cz_notice", "");
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    EXPECT_TRUE(Exited0(child));
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}
