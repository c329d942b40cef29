/*
 * Turns instants into text and back by walking a pattern in which a run of one field letter is a
 * number and other characters are themselves. Format splits the instant into calendar fields
 * first; Parse collects digits into the same Fields, checks them and then builds the instant. Both
 * rely on FieldRun and FieldOf, which must know the same letters, because the pointer from FieldOf
 * is used without a null check. Now returns the pinned time if there is one, else the engine's
 * clock.
 */
#include "platform/engine/dates.h"

#include <ctime>
#include <stdexcept>

#include "platform/engine/time.h"

namespace Dates {
namespace {

struct Fields {
    // The defaults fill fields a pattern lacks: "15.06.2025" read as dd.MM.yyyy means midnight.
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

std::optional<Time>& PinnedNow() {
    static std::optional<Time> now;
    return now;
}

// Length of a run of the same letter starting at i, when that letter is a field.
std::size_t FieldRun(std::string_view pattern, std::size_t i) {
    const char c = pattern[i];
    if (c != 'd' && c != 'M' && c != 'y' && c != 'H' && c != 'm' && c != 's') return 0;
    std::size_t n = 1;
    while (i + n < pattern.size() && pattern[i + n] == c) ++n;
    return n;
}

int* FieldOf(Fields& f, char c) {
    switch (c) {
        case 'd': return &f.day;
        case 'M': return &f.month;
        case 'y': return &f.year;
        case 'H': return &f.hour;
        case 'm': return &f.minute;
        case 's': return &f.second;
    }
    return nullptr;
}

Fields Split(Time t, Zone zone) {
    const std::time_t secs = static_cast<std::time_t>(t.time_since_epoch().count());
    std::tm tm{};
    if (zone == Zone::Local) {
        localtime_r(&secs, &tm);
    } else {
        gmtime_r(&secs, &tm);
    }
    // tm counts years from 1900 and months from 0.
    return Fields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

std::string Format(Time t, std::string_view pattern, Zone zone) {
    Fields f = Split(t, zone);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t run = FieldRun(pattern, i);
        if (run == 0) {
            out.push_back(pattern[i++]);
            continue;
        }
        std::string digits = std::to_string(*FieldOf(f, pattern[i]));
        // Pads on the left up to the run's length, so year 987 under yyyy becomes 0987. A longer
        // number is written whole.
        if (digits.size() < run) digits.insert(0, run - digits.size(), '0');
        out += digits;
        i += run;
    }
    return out;
}

std::optional<Time> Parse(std::string_view text, std::string_view pattern, Zone zone) {
    Fields f;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        const std::size_t run = FieldRun(pattern, i);
        if (run == 0) {
            if (pos >= text.size() || text[pos] != pattern[i]) return std::nullopt;
            ++pos;
            ++i;
            continue;
        }
        int value = 0;
        // Takes exactly run digits: "1.03" fails against dd.MM because its second character is a
        // dot.
        for (std::size_t k = 0; k < run; ++k, ++pos) {
            if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return std::nullopt;
            value = value * 10 + (text[pos] - '0');
        }
        *FieldOf(f, pattern[i]) = value;
        i += run;
    }
    if (pos != text.size()) return std::nullopt;

    using namespace std::chrono;
    const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                             day{static_cast<unsigned>(f.day)}};
    // chrono counts year 0 as valid, so the lower bound is tested apart; ok() catches dates such
    // as 31.02.
    if (f.year < 1 || !ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;

    if (zone == Zone::Utc) {
        return Time{sys_days{ymd}.time_since_epoch() + hours{f.hour} + minutes{f.minute} + seconds{f.second}};
    }
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;  // let the zone rules decide
    const std::time_t secs = std::mktime(&tm);
    // -1 is mktime's failure mark but also the real instant one second before the epoch. Depending
    // on the zone that falls in 1969 or 1970; at UTC+3 it is 01.01.1970 02:59:59.
    if (secs == static_cast<std::time_t>(-1) && !(f.year == 1969 || f.year == 1970)) return std::nullopt;
    return Time{seconds{secs}};
}

Time ParseOrThrow(std::string_view text, std::string_view pattern, Zone zone) {
    if (auto t = Parse(text, pattern, zone)) return *t;
    throw std::invalid_argument("\"" + std::string(text) + "\" is not a date of the form \"" +
                                std::string(pattern) + "\"");
}

Time Now() {
    // The leading :: in the next return picks the engine's clock class, since plain Time means the
    // instant type inside this namespace.
    if (PinnedNow()) return *PinnedNow();
    // Follows the engine's clock, so a manual clock in tests pins dates too.
    return std::chrono::floor<std::chrono::seconds>(::Time::UtcNow());
}

void SetNowForTests(std::optional<Time> now) { PinnedNow() = now; }

double TotalMinutes(Time from, Time to) { return static_cast<double>((to - from).count()) / 60.0; }
double TotalDays(Time from, Time to) { return static_cast<double>((to - from).count()) / 86400.0; }
// Integer division cuts toward zero: 36 hours are 129600 / 86400 = 1, and -36 hours give -1.
std::int64_t WholeDays(Time from, Time to) { return (to - from).count() / 86400; }

}  // namespace Dates
