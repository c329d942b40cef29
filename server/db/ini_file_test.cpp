/*
 * Checks IniFile against real files in a temporary folder, and the splitting of a server setting
 * into host and port by Database::SplitServer. Each file test writes its text through TempIni,
 * then reads or edits it through an IniFile on that path.
 */
#include "server/db/ini_file.h"

#include "server/db/database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using MyProg::IniFile;

namespace {

struct TempIni {
    std::filesystem::path dir;
    std::string path;
    explicit TempIni(const std::string& text) {
        // mkdtemp overwrites the X's in place, so the template must be a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "game-ini-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        path = (dir / "server.ini").string();
        std::ofstream(path, std::ios::binary) << text;
    }
    // Removes the folder with everything in it, also when an ASSERT ends the test early.
    ~TempIni() { std::filesystem::remove_all(dir); }
};

TEST(IniFile, ReadsWithProfileStringRules) {
    // Mixes CRLF and LF endings behind a byte order mark, and repeats the section in another case
    // to show that the second one is not read.
    TempIni f("\xEF\xBB\xBF; comment\r\n[other]\nserver=wrong\n[GAME]\r\n  Server =  db.local  \r\nquoted=\"  a b \"\n"
              "single='x'\nhalf=\"x\nempty=\n[game]\nlate=ignored\n");
    IniFile ini(f.path);
    EXPECT_EQ(ini.EXE, "game");
    EXPECT_EQ(ini.Read("server"), "db.local");  // section and key without regard to case
    EXPECT_EQ(ini.Read("SERVER", "Other"), "wrong");
    EXPECT_EQ(ini.Read("quoted"), "  a b ");
    EXPECT_EQ(ini.Read("single"), "x");
    // An opening quote without its partner is part of the value.
    EXPECT_EQ(ini.Read("half"), "\"x");
    EXPECT_EQ(ini.Read("late"), "");  // only the first section of a name counts
    EXPECT_EQ(ini.Read("missing"), "");
    EXPECT_EQ(ini.Read("server", "nosection"), "");
    EXPECT_FALSE(ini.KeyExists("empty"));
    EXPECT_TRUE(ini.KeyExists("server"));
    // A file that does not exist reads like an empty one.
    EXPECT_EQ(IniFile(f.path + ".none").Read("server"), "");
}

TEST(IniFile, ValueLongerThan254CharactersIsAnErrorNotCut) {
    // The value of u is 253 letters plus one four-byte character: 254 characters, but 253 + 2 =
    // 255 units, one over the limit.
    TempIni f("[game]\nk=" + std::string(300, 'v') + "\nfull=" + std::string(254, 'v') + "\nu=" +
              std::string(253, 'a') + "\xF0\x9F\x98\x80" + "\nshort=ok\n");
    IniFile ini(f.path);
    EXPECT_EQ(ini.Read("full"), std::string(254, 'v'));
    // The overlong k earlier in the section does no harm to other keys; the length is checked only
    // for the key asked for.
    EXPECT_EQ(ini.Read("short"), "ok");
    try {
        ini.Read("k");
        ADD_FAILURE() << "a 300-character value was read";
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"k\" in section [game]"), std::string::npos) << e.what();
    }
    // A character outside the basic plane counts two.
    EXPECT_THROW(ini.Read("u"), std::length_error);
}

// A port follows either ':' or ','. A v6 address needs brackets to carry one, and a malformed
// bracket form gives an empty host and port.
TEST(IniFile, ServerKeyGivesHostAndPort) {
    struct Case {
        std::string server, host, port;
    } cases[] = {
        {"db.local", "db.local", ""},
        {"db.local:5433", "db.local", "5433"},
        {"db.local,5433", "db.local", "5433"},
        {"[2001:db8::10]:5432", "2001:db8::10", "5432"},
        {"[::1]", "::1", ""},
        {"::1", "::1", ""},  // a bare v6 address carries no port
        {"[::1", "", ""},
        {"[::1]x", "", ""},
    };
    for (const Case& c : cases) {
        auto [host, port] = Database::SplitServer(c.server);
        EXPECT_EQ(host, c.host) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
}

TEST(IniFile, WriteAndDelete) {
    TempIni f("[game]\na=1\n\n[x]\nb=2\n");
    IniFile ini(f.path);
    ini.Write("a", "10");
    // c is new, so it goes into [game] ahead of the blank line before [x]; d below needs a section
    // that does not exist yet.
    ini.Write("c", "3");
    ini.Write("d", "4", "new");
    EXPECT_EQ(ini.Read("a"), "10");
    EXPECT_EQ(ini.Read("c"), "3");
    EXPECT_EQ(ini.Read("d", "new"), "4");
    // Still found under [x], so the inserted c did not move the section border.
    EXPECT_EQ(ini.Read("b", "x"), "2");
    ini.DeleteKey("a");
    EXPECT_FALSE(ini.KeyExists("a"));
    EXPECT_EQ(ini.Read("c"), "3");
    ini.DeleteSection("x");
    EXPECT_EQ(ini.Read("b", "x"), "");
    EXPECT_EQ(ini.Read("d", "new"), "4");
    EXPECT_TRUE(std::filesystem::path(IniFile().Path).is_absolute());
}

}  // namespace
