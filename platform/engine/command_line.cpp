/*
 * Builds a table of accepted switches through chained calls, checks an argument list against it
 * and keeps the accepted name and value pairs in command-line order. Parse is the one place that
 * fills given_ and error_; the lookups read given_, so they answer for the latest Parse and find
 * nothing before it. Values stay text after their check, and IntValue converts them again on
 * demand. ParseOrExit and ApplyLogLevel turn results into an exit status, where nullopt means
 * carry on; ApplyLogLevel needs a Parse before it.
 */
#include "platform/engine/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/engine/log.h"

CommandLine::CommandLine(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

CommandLine& CommandLine::Flag(std::string name, std::string help) {
    Switch s;
    s.name = std::move(name);
    s.help = std::move(help);
    switches_.push_back(std::move(s));
    return *this;
}

CommandLine& CommandLine::Text(std::string name, std::string valueName, std::string help, std::string allowedChars) {
    Switch s;
    s.name = std::move(name);
    s.kind = Kind::Text;
    s.valueName = std::move(valueName);
    s.help = std::move(help);
    s.pattern = std::move(allowedChars);
    switches_.push_back(std::move(s));
    return *this;
}

CommandLine& CommandLine::Integer(std::string name, std::string valueName, std::string help, int64_t min, int64_t max,
                                  bool repeatable) {
    Switch s;
    s.name = std::move(name);
    s.kind = Kind::Integer;
    s.valueName = std::move(valueName);
    s.help = std::move(help);
    s.repeatable = repeatable;
    s.min = min;
    s.max = max;
    switches_.push_back(std::move(s));
    return *this;
}

// The first entry of that name wins. The pointer goes into switches_, so adding a switch may
// invalidate it.
const CommandLine::Switch* CommandLine::Find(std::string_view name) const {
    for (const Switch& s : switches_)
        if (s.name == name) return &s;
    return nullptr;
}

// Goes left to right and stops at the first help request or error, so a --help behind a bad
// argument is not reached. Pairs accepted before the stop remain in given_. An empty list, like
// one with just the program name, gives Run.
CommandLine::Outcome CommandLine::Parse(const std::vector<std::string>& args) {
    given_.clear();
    error_.clear();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-help" || a == "-h") return Outcome::Help;
        const Switch* s = Find(a);
        if (!s) {
            error_ = a.empty() || a[0] != '-' ? "unexpected argument " + Log::Quote(a) : "unknown switch " + Log::Quote(a);
            return Outcome::Error;
        }
        // A repeated flag has no value that could conflict with the first, so it passes and is
        // recorded again.
        if (!s->repeatable && s->kind != Kind::Flag && Has(a)) {
            error_ = s->name + " is given more than once";
            return Outcome::Error;
        }
        if (s->kind == Kind::Flag) {
            given_.emplace_back(a, "");
            continue;
        }
        if (i + 1 >= args.size()) {
            error_ = s->name + " must be followed by " + s->valueName;
            return Outcome::Error;
        }
        // The next argument is taken as the value whatever it looks like, which lets a negative
        // number such as -5 reach the integer check.
        const std::string& v = args[++i];
        if (s->kind == Kind::Integer) {
            int64_t n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // from_chars stops at the first character it cannot use: for "3x" it reads 3 and
            // leaves end at the x, so end has to be compared too. A number beyond int64_t sets ec
            // and gets the same message.
            if (v.empty() || ec != std::errc() || end != v.data() + v.size()) {
                error_ = s->name + " must be followed by " + s->valueName + " (a whole number), not " + Log::Quote(v);
                return Outcome::Error;
            }
            if (n < s->min || n > s->max) {
                error_ = s->name + " " + v + " is out of range (" + std::to_string(s->min) + " to " +
                         std::to_string(s->max) + ")";
                return Outcome::Error;
            }
        } else if (v.empty() || (!s->pattern.empty() && v.find_first_not_of(s->pattern) != std::string::npos)) {
            error_ = s->name + " must be followed by " + s->valueName +
                     (s->pattern.empty() ? "" : " (letters, digits, \"_\" or \"-\")") + ", not " + Log::Quote(v);
            return Outcome::Error;
        }
        given_.emplace_back(a, v);
    }
    return Outcome::Run;
}

bool CommandLine::Has(std::string_view name) const {
    for (const auto& [n, v] : given_)
        if (n == name) return true;
    return false;
}

std::optional<std::string> CommandLine::Value(std::string_view name) const {
    std::optional<std::string> last;
    for (const auto& [n, v] : given_)
        if (n == name) last = v;
    return last;
}

std::optional<int64_t> CommandLine::IntValue(std::string_view name) const {
    std::optional<std::string> v = Value(name);
    if (!v) return std::nullopt;
    int64_t n = 0;
    // For an Integer switch the text already passed this conversion in Parse, so the result is not
    // tested again. A flag's empty value leaves n at 0.
    std::from_chars(v->data(), v->data() + v->size(), n);
    return n;
}

std::vector<std::string> CommandLine::Values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : given_)
        if (n == name) out.push_back(v);
    return out;
}

std::string CommandLine::Usage() const {
    std::string u = "usage: " + program_ + " [switches]\n" + summary_ + "\n\nswitches:\n";
    std::size_t width = 0;
    auto left = [](const Switch& s) { return s.name + (s.kind == Kind::Flag ? "" : " " + s.valueName); };
    for (const Switch& s : switches_) width = std::max(width, left(s).size());
    for (const Switch& s : switches_) {
        std::string l = left(s);
        // width is the longest left column, so the subtraction cannot go below zero. With
        // "-dataPath FOLDER" (16) as the widest, "-ch N" (5) gets 16 - 5 + 2 = 13 blanks before
        // its help.
        u += "  " + l + std::string(width - l.size() + 2, ' ') + s.help + "\n";
    }
    u += "  --help" + std::string(width > 6 ? width - 6 + 2 : 2, ' ') + "print this text and exit\n";
    return u;
}

std::optional<int> CommandLine::ParseOrExit(const std::vector<std::string>& args) {
    switch (Parse(args)) {
        case Outcome::Run: return std::nullopt;
        case Outcome::Help:
            std::fputs(Usage().c_str(), stdout);
            std::fflush(stdout);
            return 0;
        case Outcome::Error: break;
    }
    std::fprintf(stderr, "%s: %s\n(%s --help lists the switches)\n", program_.c_str(), error_.c_str(),
                 program_.c_str());
    std::fflush(stderr);
    return 2;
}

std::optional<int> CommandLine::ApplyLogLevel() const {
    std::optional<std::string> word = Value("-logLevel");
    if (!word) return std::nullopt;
    LogLevel level{};
    if (!Log::ParseLevel(*word, level)) {
        std::fprintf(stderr, "%s: -logLevel must be debug, info, warning or error\n", program_.c_str());
        std::fflush(stderr);
        return 2;
    }
    // Reached after the word was understood, so a refused word leaves the old level in force.
    Log::SetMinimumLevel(level);
    return std::nullopt;
}
