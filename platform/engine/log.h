#pragma once
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The engine log: one sink for faults and start-up lines. Standard error by default, one line
// per entry with the UTC time, the level and the process's context (zone and channel); tests
// capture it with LogCapture. Debug lines are dropped unless the minimum level lets them pass.
enum class LogLevel { Debug, Info, Warning, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, const std::string&)>;

    static void Debug(std::string_view text);
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Replaces the sink; returns the previous one. An empty sink restores standard error.
    static Sink SetSink(Sink sink);

    // Lines below the level are dropped (default Info).
    static void SetMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
    // "debug", "info", "warning", "error"; false for any other word.
    static bool ParseLevel(std::string_view word, LogLevel& level);

    // Shown on every standard-error line, e.g. "rizador ch1".
    static void SetContext(std::string context);

    // A text that came from outside (a client, the command line) made safe for one log line:
    // quoted, control characters and quotes escaped, cut to maxBytes with the size left noted.
    static std::string Quote(std::string_view text, std::size_t maxBytes = 64);

    // Writes the counts of folded repeats whose second has passed (the frame loop calls it).
    static void FlushRepeats(bool all = false);
};

// Turns entries into lines for a stream: formats them, escapes control characters so that one
// entry is one line, and folds an entry repeated within a second into one line with a count.
class LogWriter {
public:
    using Out = std::function<void(const std::string& line)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit LogWriter(Out out, Clock clock = nullptr, WallClock wall = nullptr);

    void Write(LogLevel level, std::string_view text, std::string_view context);
    // Writes the counts of folded entries whose window has passed; all of them when `all`.
    void Flush(bool all = false);

    static std::string Format(std::chrono::system_clock::time_point when, LogLevel level, std::string_view context,
                              std::string_view text);

    static constexpr std::chrono::milliseconds kFoldWindow{1000};
    // Distinct entries followed at once; beyond it a new entry is written without folding.
    static constexpr std::size_t kMaxFolded = 1024;

private:
    struct Folded {
        std::chrono::steady_clock::time_point first;
        LogLevel level;
        std::string context;
        long long repeats = 0;
    };
    void FlushExpired(std::chrono::steady_clock::time_point now, bool all);

    Out out_;
    Clock clock_;
    WallClock wall_;
    std::map<std::string, Folded> folded_;  // by level and text
    std::deque<std::string> order_;         // keys of folded_, oldest first
};

// Collects every line written while it lives (tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line {
        LogLevel level;
        std::string text;
    };
    const std::vector<Line>& Lines() const { return lines_; }
    bool Contains(std::string_view fragment) const;
    bool Contains(LogLevel level, std::string_view fragment) const;
    void Clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    Log::Sink previous_;
};
