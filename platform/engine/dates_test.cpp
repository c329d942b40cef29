/*
 * Fixes the process zone so that date texts can be compared with constant strings. The fixture
 * sets UTC+3, and its Utc helper builds expected instants without the code under test, so local
 * texts read three hours later than the Utc arguments. A test may change the zone with UseZone or
 * pin the clock with SetNowForTests; both are process-wide, so TearDown undoes them.
 */
#include "platform/engine/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

using namespace std::chrono;

namespace {

// Runs each test in a fixed zone and puts the process zone back afterwards.
class DatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because a later setenv may invalidate what getenv returned. An
        // empty optional records that TZ was unset, and TearDown then unsets it again.
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        // POSIX zone strings count hours west of UTC, hence the minus for a zone that lies east.
        UseZone("<+03>-3");  // a fixed UTC+3, like the servers' zone
    }
    void TearDown() override {
        if (saved_) setenv("TZ", saved_->c_str(), 1); else unsetenv("TZ");
        tzset();
        Dates::SetNowForTests(std::nullopt);
    }
    static void UseZone(const char* tz) {
        setenv("TZ", tz, 1);
        // localtime_r need not reread TZ by itself, so the change is made known with tzset.
        tzset();
    }
    static Dates::Time Utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
        return Dates::Time{sys_days{year{y} / mo / d}.time_since_epoch() + hours{h} + minutes{mi} + seconds{s}};
    }
    std::optional<std::string> saved_;
};

}  // namespace

TEST_F(DatesTest, FormatsTheGameForms) {
    // 21:30:05 UTC plus three hours is 00:30:05 on 1 March, so the local form changes day and
    // month too, right after a leap day.
    const auto t = Utc(2024, 2, 29, 21, 30, 5);
    EXPECT_EQ(Dates::FormatLocal(t), "01.03.2024 00:30");
    EXPECT_EQ(Dates::Format(t, Dates::kDayMinute, Dates::Zone::Utc), "29.02.2024 21:30");
    EXPECT_EQ(Dates::Format(t, Dates::kDay, Dates::Zone::Local), "01.03.2024");
    EXPECT_EQ(Dates::SortableUtc(t), "2024-02-29T21:30:05");
    EXPECT_EQ(Dates::Format(t, Dates::kSortable, Dates::Zone::Local), "2024-03-01T00:30:05");
    EXPECT_EQ(Dates::Format(t, Dates::kClock, Dates::Zone::Local), "00:30:05");
    EXPECT_EQ(Dates::Format(Utc(987, 1, 2, 3, 4), Dates::kDayMinute, Dates::Zone::Utc), "02.01.0987 03:04");
}

TEST_F(DatesTest, ParsesExactlyAndRoundTrips) {
    EXPECT_EQ(Dates::ParseLocal("01.03.2024 00:30"), Utc(2024, 2, 29, 21, 30));
    EXPECT_EQ(Dates::Parse("29.02.2024 21:30", Dates::kDayMinute, Dates::Zone::Utc), Utc(2024, 2, 29, 21, 30));
    EXPECT_EQ(Dates::Parse("2024-02-29T21:30:05", Dates::kSortable, Dates::Zone::Utc), Utc(2024, 2, 29, 21, 30, 5));
    // A date alone means local midnight, which is 21:00 UTC on the day before.
    EXPECT_EQ(Dates::Parse("15.06.2025", Dates::kDay, Dates::Zone::Local), Utc(2025, 6, 14, 21, 0));
    // This lies beyond January 2038, so its seconds no longer fit a signed 32-bit count.
    EXPECT_EQ(Dates::ParseLocal("31.12.2099 23:59"), Utc(2099, 12, 31, 20, 59));

    const auto t = Utc(2031, 7, 9, 8, 7);
    EXPECT_EQ(Dates::ParseLocal(Dates::FormatLocal(t)), t);
    EXPECT_EQ(Dates::Parse(Dates::SortableUtc(t), Dates::kSortable, Dates::Zone::Utc), t);
}

TEST_F(DatesTest, RejectsTextThatIsNoDateOfTheForm) {
    // The texts break the form in different ways: missing or extra digits, days and hours that do
    // not exist, blanks, wrong separators, leftover text, and a sign where a digit belongs.
    const char* bad[] = {
        "",                   "1.03.2024 00:30",   "01.3.2024 00:30",   "01.03.24 00:30",
        "01.03.2024 0:30",    "31.02.2024 10:00",  "29.02.2023 10:00",  "00.01.2024 10:00",
        "01.13.2024 10:00",   "01.00.2024 10:00",  "01.01.2024 24:00",  "01.01.2024 10:60",
        " 01.01.2024 10:00",  "01.01.2024 10:00 ", "01-01-2024 10:00",  "01.01.2024",
        "01.01.2024 10:00:00", "0a.01.2024 10:00", "01.01.0000 10:00",  "+1.01.2024 10:00",
    };
    for (const char* text : bad) EXPECT_FALSE(Dates::ParseLocal(text)) << '"' << text << '"';
    EXPECT_FALSE(Dates::Parse("2024-02-29 21:30:05", Dates::kSortable, Dates::Zone::Utc));
    // The counterpart to 29.02.2023 above: the same day is accepted in a leap year.
    EXPECT_TRUE(Dates::ParseLocal("29.02.2024 10:00"));

    try {
        Dates::ParseOrThrow("31.02.2024 10:00", Dates::kDayMinute, Dates::Zone::Local);
        FAIL() << "no throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("31.02.2024 10:00"), std::string::npos);
    }
}

TEST_F(DatesTest, LocalTimeFollowsTheZoneRules) {
    // One hour east of UTC in winter and two from the last Sunday of March to the last of October,
    // so local noon is 11:00 UTC in January and 10:00 UTC in July.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(Dates::ParseLocal("01.01.2024 12:00"), Utc(2024, 1, 1, 11, 0));
    EXPECT_EQ(Dates::ParseLocal("01.07.2024 12:00"), Utc(2024, 7, 1, 10, 0));
    EXPECT_EQ(Dates::FormatLocal(Utc(2024, 7, 1, 10, 0)), "01.07.2024 12:00");
}

TEST_F(DatesTest, ArithmeticAndDistances) {
    Dates::SetNowForTests(Utc(2024, 3, 10, 11, 0));  // 14:00 local
    const auto now = Dates::Now();
    EXPECT_EQ(Dates::FormatLocal(Dates::AddDays(now, 31)), "10.04.2024 14:00");
    EXPECT_EQ(Dates::FormatLocal(Dates::AddHours(now, 2)), "10.03.2024 16:00");
    EXPECT_EQ(Dates::FormatLocal(Dates::AddMinutes(now, 30)), "10.03.2024 14:30");

    // A premium ending tomorrow, loaded in the afternoon, has 0 whole days left.
    const auto tomorrow = *Dates::Parse("11.03.2024", Dates::kDay, Dates::Zone::Local);
    EXPECT_EQ(Dates::WholeDays(now, tomorrow), 0);
    EXPECT_EQ(Dates::WholeDays(now, Dates::AddHours(now, 36)), 1);
    // Minus one and a half days is cut toward zero to -1; rounding down would give -2.
    EXPECT_EQ(Dates::WholeDays(now, Dates::AddHours(now, -36)), -1);

    // An expiry one minute past is due, one minute ahead is not.
    EXPECT_EQ(Dates::TotalMinutes(now, *Dates::ParseLocal("10.03.2024 13:59")), -1.0);
    EXPECT_EQ(Dates::TotalMinutes(now, *Dates::ParseLocal("10.03.2024 14:01")), 1.0);
    EXPECT_DOUBLE_EQ(Dates::TotalDays(now, Dates::AddHours(now, 12)), 0.5);
    EXPECT_LT(now, Dates::AddMinutes(now, 1));

    // Without the pin Now goes back to the engine's clock, whose value is not known in advance, so
    // a lower bound has to do.
    Dates::SetNowForTests(std::nullopt);
    const auto real = Dates::Now();
    EXPECT_GT(real, Utc(2024, 1, 1, 0, 0));
}
