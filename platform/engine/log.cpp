/*
 * Routes log entries either to a replaceable sink or, while none is set, to a LogWriter that
 * prints on standard error. Log::Write drops entries below the minimum level, then chooses the
 * route under the mutex that also guards the context and the writer. LogWriter has no lock of its
 * own: it prints an entry on first sight, counts repeats in folded_, and prints the count on a
 * later Write or Flush once the window has passed. LogCapture installs its own sink while it lives
 * and then puts the earlier one back.
 */
#include "platform/engine/log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// The transport's I/O thread and the password workers may log too.
struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    std::string context;
    // Runs with the mutex held, so it must not log itself: that would lock a non-recursive mutex
    // twice.
    LogWriter writer{[](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }};
};
// Built on first use, so a log call made during another file's static initialization still finds
// it constructed.
LogState& State() {
    static LogState s;
    return s;
}
// Kept outside LogState so that a dropped entry costs no lock.
std::atomic<int> gMinimum{static_cast<int>(LogLevel::Info)};

// Serves both the printed lines and ParseLevel, so a changed word also changes what ParseLevel
// accepts.
const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

// c is unsigned so that UTF-8 bytes from 0x80 up do not compare as negative and fall under 0x20;
// they pass through unchanged. Byte 0x1b becomes \x1b: the high half gives '1', the low half 11
// gives 'b'.
void AppendEscaped(std::string& out, unsigned char c, bool quoted) {
    static const char* hex = "0123456789abcdef";
    switch (c) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    } else if (quoted && (c == '"' || c == '\\')) {
        out += '\\';
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace

void Log::Debug(std::string_view text) { Write(LogLevel::Debug, text); }
void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    // Relaxed is enough, as the level does not guard any other data.
    if (static_cast<int>(level) < gMinimum.load(std::memory_order_relaxed)) return;
    LogState& s = State();
    // A copy of the sink, so the callable stays alive if another thread replaces it during the
    // call.
    Sink sink;
    {
        std::lock_guard lock(s.mutex);
        if (!s.sink) {
            // Stays under the lock because the writer's fold table and output are shared by all
            // logging threads.
            s.writer.Write(level, text, s.context);
            return;
        }
        sink = s.sink;  // a capturing sink may log again; call it unlocked
    }
    sink(level, std::string(text));
}

Log::Sink Log::SetSink(Sink sink) {
    std::lock_guard lock(State().mutex);
    Sink previous = std::move(State().sink);
    State().sink = std::move(sink);
    return previous;
}

void Log::SetMinimumLevel(LogLevel level) { gMinimum.store(static_cast<int>(level)); }
LogLevel Log::minimumLevel() { return static_cast<LogLevel>(gMinimum.load()); }

// The match is exact, so "Debug" fails. level is written only on success, and a caller's preset
// value survives an unknown word.
bool Log::ParseLevel(std::string_view word, LogLevel& level) {
    for (LogLevel l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        if (word == LevelName(l)) {
            level = l;
            return true;
        }
    return false;
}

void Log::SetContext(std::string context) {
    std::lock_guard lock(State().mutex);
    State().context = std::move(context);
}

std::string Log::Quote(std::string_view text, std::size_t maxBytes) {
    // Counts input bytes, before escaping, so the result can be longer than maxBytes. text[keep]
    // is the first byte cut off; while it has the form 10xxxxxx the cut lies inside a character.
    // For "a\xC3\xBC" and 2 bytes, keep moves back to 1.
    std::size_t keep = std::min(text.size(), maxBytes);
    // Never split a UTF-8 sequence: back up to the start of the character.
    if (keep < text.size())
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    std::string out = "\"";
    for (std::size_t i = 0; i < keep; ++i) AppendEscaped(out, static_cast<unsigned char>(text[i]), true);
    out += '"';
    if (keep < text.size()) out += "... (" + std::to_string(text.size() - keep) + " more bytes)";
    return out;
}

void Log::FlushRepeats(bool all) {
    // The frame loop's flush changes the same fold table as other threads' writes, hence the lock.
    std::lock_guard lock(State().mutex);
    State().writer.Flush(all);
}

// ---------------------------------------------------------------- LogWriter

LogWriter::LogWriter(Out out, Clock clock, WallClock wall)
    : out_(std::move(out)), clock_(std::move(clock)), wall_(std::move(wall)) {
    // The steady clock measures the fold window, so a change of the system time neither stretches
    // nor cuts it; the wall clock only supplies the printed stamp.
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
    if (!wall_) wall_ = [] { return std::chrono::system_clock::now(); };
}

std::string LogWriter::Format(std::chrono::system_clock::time_point when, LogLevel level, std::string_view context,
                              std::string_view text) {
    using namespace std::chrono;
    // The remainder keeps its sign, so it is negative before the epoch; the format call then adds
    // 1000 to fit three digits.
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(when);
    std::tm tm{};
    // Gives UTC, as the Z in the stamp says, and fills the caller's tm rather than a static one
    // shared between threads.
    gmtime_r(&t, &tm);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
    std::string line = stamp;
    line += ' ';
    line += LevelName(level);
    if (!context.empty()) {
        line += " [";
        line += context;
        line += ']';
    }
    line += ' ';
    for (char c : text) AppendEscaped(line, static_cast<unsigned char>(c), false);
    line += '\n';
    return line;
}

// order_ runs from oldest to newest, so the loop can stop at the first entry still inside its
// window. Removing an entry is what lets the same text be printed in full again.
void LogWriter::FlushExpired(std::chrono::steady_clock::time_point now, bool all) {
    while (!order_.empty()) {
        auto it = folded_.find(order_.front());
        if (it == folded_.end()) {
            order_.pop_front();
            continue;
        }
        // An entry aged 999 ms stays; at exactly 1000 ms it expires.
        if (!all && now - it->second.first < kFoldWindow) break;
        const Folded& f = it->second;
        if (f.repeats > 0) {
            // The key's first character is the level digit, which substr(1) takes off again.
            std::string text = it->first.substr(1) + " (repeated " + std::to_string(f.repeats) +
                               (f.repeats == 1 ? " more time" : " more times") + " within 1 s)";
            out_(Format(wall_(), f.level, f.context, text));
        }
        // Erased only after printing, since f refers into this entry.
        folded_.erase(it);
        order_.pop_front();
    }
}

void LogWriter::Write(LogLevel level, std::string_view text, std::string_view context) {
    // Blank entries (spacers between start-up steps) would only break the log into pieces.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    const auto now = clock_();
    // Must precede the lookup: otherwise a repeat arriving after the window would be added to the
    // old count instead of being printed.
    FlushExpired(now, false);
    std::string key;
    key.reserve(text.size() + 1);
    // A warning's key starts with '2', so the same text at another level is a separate entry. The
    // context is not part of the key; the count line shows the context of the first occurrence.
    key += static_cast<char>('0' + static_cast<int>(level));
    key += text;
    if (auto it = folded_.find(key); it != folded_.end()) {
        // first is not renewed, so a steady stream still yields a count when the window ends
        // instead of being silenced for good.
        ++it->second.repeats;
        return;
    }
    out_(Format(wall_(), level, context, text));
    // With the table full, the entry has been printed but is not remembered, so its repeats are
    // printed too until older entries expire.
    if (folded_.size() < kMaxFolded) {
        folded_.emplace(key, Folded{now, level, std::string(context)});
        // Moves the key, so it has to follow the emplace that copies it.
        order_.push_back(std::move(key));
    }
}

void LogWriter::Flush(bool all) { FlushExpired(clock_(), all); }

// ---------------------------------------------------------------- LogCapture

LogCapture::LogCapture() {
    // The sink holds this, which must stay at one address while installed. Entries below the
    // minimum level do not reach it.
    previous_ = Log::SetSink([this](LogLevel level, const std::string& text) { lines_.push_back({level, text}); });
}

// Nested captures must end in reverse order, as each restores the sink it found.
LogCapture::~LogCapture() { Log::SetSink(std::move(previous_)); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& l : lines_)
        if (l.level == level && l.text.find(fragment) != std::string::npos) return true;
    return false;
}
