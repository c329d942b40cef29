#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The game's date and time texts. A time is an instant (seconds since the epoch,
// UTC); a text form is read and written in either the server's local time (the
// process's TZ) or UTC. The patterns know the fields dd MM yyyy HH mm ss, each
// with exactly that many digits; any other character is a literal. Parsing is
// exact: no blanks around, every digit present, the date must exist.
namespace Dates {

using Time = std::chrono::sys_seconds;

enum class Zone { Local, Utc };

// Expiry texts, king rule ends, reward days: local time.
inline constexpr std::string_view kDayMinute = "dd.MM.yyyy HH:mm";
// The premium's last day.
inline constexpr std::string_view kDay = "dd.MM.yyyy";
// The sortable form "s", written in UTC for the login marker.
inline constexpr std::string_view kSortable = "yyyy-MM-ddTHH:mm:ss";
inline constexpr std::string_view kClock = "HH:mm:ss";

std::string Format(Time t, std::string_view pattern, Zone zone);
// std::nullopt when the text does not match the pattern or names no real date.
std::optional<Time> Parse(std::string_view text, std::string_view pattern, Zone zone);
// The same, throwing std::invalid_argument (naming text and pattern) on failure.
Time ParseOrThrow(std::string_view text, std::string_view pattern, Zone zone);

// "dd.MM.yyyy HH:mm" in local time, the most common pair.
inline std::string FormatLocal(Time t) { return Format(t, kDayMinute, Zone::Local); }
inline std::optional<Time> ParseLocal(std::string_view text) { return Parse(text, kDayMinute, Zone::Local); }
// The login marker: UTC in the sortable form.
inline std::string SortableUtc(Time t) { return Format(t, kSortable, Zone::Utc); }

// The wall clock, whole seconds. Tests may pin it.
Time Now();
void SetNowForTests(std::optional<Time> now);

// Arithmetic on instants (a day is 24 hours).
inline Time AddDays(Time t, std::int64_t days) { return t + std::chrono::days{days}; }
inline Time AddHours(Time t, std::int64_t hours) { return t + std::chrono::hours{hours}; }
inline Time AddMinutes(Time t, std::int64_t minutes) { return t + std::chrono::minutes{minutes}; }

// to - from, in fractional minutes / days (negative when to lies before from).
double TotalMinutes(Time from, Time to);
double TotalDays(Time from, Time to);
// Whole days from from to to, truncated toward zero.
std::int64_t WholeDays(Time from, Time to);

}  // namespace Dates
