/*
 * Covers the global Log through replaced sinks, and LogWriter alone with a steady clock moved by
 * hand and a fixed wall clock, so window limits and stamps are exact without sleeping. The sink
 * and the minimum level are process-wide, so the tests that change them set them back.
 */
#include "platform/engine/log.h"

#include <gtest/gtest.h>

TEST(Log, CaptureCollectsLinesAndRestoresPreviousSink) {
    std::vector<std::string> outer;
    auto previous = Log::SetSink([&](LogLevel, const std::string& t) { outer.push_back(t); });
    {
        LogCapture capture;
        Log::Warning("connected to database");
        EXPECT_TRUE(capture.Contains(LogLevel::Warning, "database"));
        EXPECT_FALSE(capture.Contains(LogLevel::Error, "database"));
    }
    Log::Info("STARTING SERVER");
    // The warning went to the inner capture alone, so this is the first line the outer sink sees.
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0], "STARTING SERVER");
    // The sink refers to outer, a local, so it must be taken out before the test returns.
    Log::SetSink(std::move(previous));
}

namespace {

// The writer's callbacks hold this object's address, so it must outlive the writer and not be
// moved; the tests declare it first.
struct FakeClocks {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::string> lines;
    LogWriter Writer() {
        return LogWriter([this](const std::string& l) { lines.push_back(l); }, [this] { return now; },
                         [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1798400000123)); });
    }
};

}  // namespace

TEST(LogWriter, LineHasUtcTimeLevelContextAndOneLinePerEntry) {
    FakeClocks f;
    LogWriter w = f.Writer();
    w.Write(LogLevel::Warning, "name \"x\"\nforged line\x1b[2J", "rizador ch1");
    ASSERT_EQ(f.lines.size(), 1u);
    // Quotes stay plain because Format does not escape them; the newline and the 0x1b byte are
    // escaped, leaving one line.
    EXPECT_EQ(f.lines[0], "2026-12-27T19:33:20.123Z warning [rizador ch1] name \"x\"\\nforged line\\x1b[2J\n");
    w.Write(LogLevel::Info, "  ", "rizador ch1");  // blank spacer entries write nothing
    EXPECT_EQ(f.lines.size(), 1u);
}

TEST(LogWriter, RepeatsWithinASecondFoldIntoOneLineWithACount) {
    FakeClocks f;
    LogWriter w = f.Writer();
    // The clock stands still: the first write prints, and the other 1999 only raise the count.
    for (int i = 0; i < 2000; ++i) w.Write(LogLevel::Warning, "remote call refused", "");
    w.Write(LogLevel::Warning, "another text", "");
    w.Write(LogLevel::Error, "remote call refused", "");  // another level is another entry
    EXPECT_EQ(f.lines.size(), 3u);
    f.now += std::chrono::milliseconds(999);
    w.Flush();
    EXPECT_EQ(f.lines.size(), 3u);
    f.now += std::chrono::milliseconds(1);
    // This write first expires all three entries. Only one has repeats, so it adds a count line,
    // and the new entry makes five.
    w.Write(LogLevel::Warning, "remote call refused", "");  // a new second: written again
    ASSERT_EQ(f.lines.size(), 5u);
    EXPECT_NE(f.lines[3].find("warning remote call refused (repeated 1999 more times within 1 s)"), std::string::npos)
        << f.lines[3];
    EXPECT_NE(f.lines[4].find("warning remote call refused\n"), std::string::npos) << f.lines[4];
    w.Flush(true);  // the last, single one has nothing to add
    EXPECT_EQ(f.lines.size(), 5u);
}

TEST(LogWriter, ManyDistinctEntriesKeepTheFoldTableBounded) {
    FakeClocks f;
    LogWriter w = f.Writer();
    for (std::size_t i = 0; i < LogWriter::kMaxFolded + 10; ++i) w.Write(LogLevel::Info, std::to_string(i), "");
    // The loop prints 1034 lines, but entries 1024 to 1033 find the table full. Printing 1029
    // again makes 1035, which is kMaxFolded + 11, while "0" only raises its count.
    w.Write(LogLevel::Info, std::to_string(LogWriter::kMaxFolded + 5), "");  // beyond the table: not folded
    w.Write(LogLevel::Info, "0", "");                                       // inside it: folded
    EXPECT_EQ(f.lines.size(), LogWriter::kMaxFolded + 11);
}

TEST(Log, QuoteEscapesAndCutsOutsideText) {
    EXPECT_EQ(Log::Quote("ab\"c\\\n"), "\"ab\\\"c\\\\\\n\"");
    std::string big(60000, 'a');
    EXPECT_EQ(Log::Quote(big, 4), "\"aaaa\"... (59996 more bytes)");
    // A cut never splits a character: "ü" is two bytes.
    EXPECT_EQ(Log::Quote("a\xC3\xBC", 2), "\"a\"... (2 more bytes)");
}

TEST(Log, DebugLinesPassOnlyWhenAskedFor) {
    LogCapture capture;
    // Below the default minimum of Info, so it is dropped before the sink is looked at.
    Log::Debug("detail");
    EXPECT_FALSE(capture.Contains("detail"));
    LogLevel l{};
    ASSERT_TRUE(Log::ParseLevel("debug", l));
    EXPECT_FALSE(Log::ParseLevel("verbose", l));
    Log::SetMinimumLevel(LogLevel::Debug);
    Log::Debug("detail");
    // Set back before the last check, which still passes because the capture keeps its lines.
    Log::SetMinimumLevel(LogLevel::Info);
    EXPECT_TRUE(capture.Contains(LogLevel::Debug, "detail"));
}
