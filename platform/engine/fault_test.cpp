/*
 * Checks, through captured log lines, that a fault becomes one error entry in the fixed form and
 * that control comes back to the caller. Each test sets up its own LogCapture before anything is
 * thrown, then reads what it gathered.
 */
#include "platform/engine/fault.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/log.h"

TEST(Fault, GuardLogsTheFixedReportWithTheCallLine) {
    LogCapture log;
    bool ranOn = false;
    // Guard's default location argument is evaluated where Guard is called, so the report names
    // the line just below; keep the two statements adjacent.
    const unsigned line = __LINE__ + 1;
    const bool ok = Fault::Guard("Ayşe", "rizador", [] { throw std::runtime_error("index 9 out of range"); });
    ranOn = true;  // the frame goes on
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ranOn);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.Lines()[0].text, "Hata ile karşılaşıldı;\n\nPlayer: Ayşe\nHarita: rizador\nHata Satırı: " +
                                       std::to_string(line) + "\nHata Kodu: \nindex 9 out of range");
}

TEST(Fault, GuardCatchesAnythingAndPassesQuietBodies) {
    LogCapture log;
    // An int is not a std::exception, so WhatOf falls to its catch-all and gives the fixed text.
    EXPECT_FALSE(Fault::Guard("", "cz", [] { throw 42; }));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].text.find("\nHarita: cz\n"), std::string::npos);
    EXPECT_TRUE(log.Lines()[0].text.ends_with("\nHata Kodu: \nunknown fault"));

    int runs = 0;
    EXPECT_TRUE(Fault::Guard("p", "s", [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // Still the single entry from the int thrown above: a body that finishes logs nothing.
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(Fault, ReportInsideACatchBlockKeepsTheFaultText) {
    LogCapture log;
    try {
        throw std::logic_error("save failed (TDS)");
    } catch (...) {
        const auto fault = std::current_exception();
        EXPECT_NE(Fault::WhatOf(fault).find("(TDS)"), std::string::npos);
        Fault::Report("Kerem", "mainScene", fault);
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].text.starts_with("Hata ile karşılaşıldı;\n\nPlayer: Kerem\nHarita: mainScene\n"));
    EXPECT_EQ(Fault::ReportText("a", "b", 7, "c"),
              "Hata ile karşılaşıldı;\n\nPlayer: a\nHarita: b\nHata Satırı: 7\nHata Kodu: \nc");
}
