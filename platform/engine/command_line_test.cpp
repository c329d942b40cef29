/*
 * Runs CommandLine over small argument lists and compares outcomes, stored values and exact error
 * texts. Table gives the parsing tests a fresh parser with flag, text and integer switches. The
 * log-level test builds its own table and puts the process-wide level back at the end.
 */
#include "platform/engine/command_line.h"

#include <gtest/gtest.h>

#include "platform/engine/log.h"

namespace {

// -ch may repeat and -port may not, though both are integers. -dataPath has no character list, so
// it takes slashes and blanks.
CommandLine Table() {
    CommandLine cl("game", "test");
    cl.Flag("-doruvida", "server")
        .Text("-zone", "SCENE", "scene", CommandLine::kNameChars)
        .Integer("-ch", "N", "channel", 0, 100, true)
        .Integer("-port", "PORT", "port", 0, 65535)
        .Text("-dataPath", "FOLDER", "folder");
    return cl;
}

TEST(CommandLine, ParsesTheTableAndKeepsRepeatedValuesInOrder) {
    CommandLine cl = Table();
    ASSERT_EQ(cl.Parse({"game", "-doruvida", "-ch", "2", "-zone", "cz", "-ch", "3", "-dataPath", "/var/lib/x y"}),
              CommandLine::Outcome::Run)
        << cl.error();
    EXPECT_TRUE(cl.Has("-doruvida"));
    EXPECT_FALSE(cl.Has("-port"));
    EXPECT_EQ(cl.Value("-zone"), "cz");
    EXPECT_EQ(cl.Values("-ch"), (std::vector<std::string>{"2", "3"}));
    // Of the two values 2 and 3, the single-value lookup takes the last.
    EXPECT_EQ(cl.IntValue("-ch"), 3);
    EXPECT_EQ(cl.Value("-dataPath"), "/var/lib/x y");
    EXPECT_EQ(cl.Value("-port"), std::nullopt);
    // Help is recognised after other switches too. The parser is reused here, which works because
    // Parse clears what the earlier call stored.
    for (const char* h : {"--help", "-help", "-h"}) EXPECT_EQ(cl.Parse({"game", "-zone", "cz", h}), CommandLine::Outcome::Help);
    EXPECT_NE(cl.Usage().find("-ch N"), std::string::npos) << cl.Usage();
}

TEST(CommandLine, ErrorsNameTheSwitchAndTheProblem) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"game", "-dorvida"}, "unknown switch \"-dorvida\""},
        {{"game", "rizador"}, "unexpected argument \"rizador\""},
        {{"game", "-zone"}, "-zone must be followed by SCENE"},
        {{"game", "-zone", ""}, "-zone must be followed by SCENE (letters, digits, \"_\" or \"-\"), not \"\""},
        {{"game", "-zone", "a/b"}, "-zone must be followed by SCENE (letters, digits, \"_\" or \"-\"), not \"a/b\""},
        {{"game", "-ch", "3x"}, "-ch must be followed by N (a whole number), not \"3x\""},
        {{"game", "-ch", "101"}, "-ch 101 is out of range (0 to 100)"},
        {{"game", "-port", "1", "-port", "2"}, "-port is given more than once"},
        {{"game", "-x\n2026 error forged"}, "unknown switch \"-x\\n2026 error forged\""},
    };
    // Messages are compared whole. In the last case the line break inside the argument must come
    // back as a backslash and an n, so that one argument cannot spread the message over two lines.
    for (const Case& c : cases) {
        CommandLine cl = Table();
        EXPECT_EQ(cl.Parse(c.args), CommandLine::Outcome::Error) << c.error;
        EXPECT_EQ(cl.error(), c.error);
    }
}

}  // namespace

namespace {

TEST(CommandLine, LogLevelSwitchSetsTheLevelOrEndsWithStatusTwo) {
    const LogLevel before = Log::minimumLevel();
    CommandLine cl("game-web", "test");
    cl.Text("-logLevel", "LEVEL", "level", CommandLine::kNameChars);
    ASSERT_EQ(cl.Parse({"game-web"}), CommandLine::Outcome::Run);
    // Without the switch there is nothing to apply: nullopt, and the level stays.
    EXPECT_EQ(cl.ApplyLogLevel(), std::nullopt);
    EXPECT_EQ(Log::minimumLevel(), before);
    ASSERT_EQ(cl.Parse({"game-web", "-logLevel", "warning"}), CommandLine::Outcome::Run);
    EXPECT_EQ(cl.ApplyLogLevel(), std::nullopt);
    EXPECT_EQ(Log::minimumLevel(), LogLevel::Warning);
    // "loud" passes the character check in Parse, so it falls to ApplyLogLevel to refuse it, with
    // the level still at warning.
    ASSERT_EQ(cl.Parse({"game-web", "-logLevel", "loud"}), CommandLine::Outcome::Run);
    EXPECT_EQ(cl.ApplyLogLevel(), 2);
    EXPECT_EQ(Log::minimumLevel(), LogLevel::Warning);
    Log::SetMinimumLevel(before);
}

}  // namespace
