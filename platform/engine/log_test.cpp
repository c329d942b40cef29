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
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0], "STARTING SERVER");
    Log::SetSink(std::move(previous));
}
