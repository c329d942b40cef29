#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The switches a program accepts, as one table: each switch with its value (if any), its check
// and its help line. Switches are single-dash words ("-zone rizador"), matched exactly.
// "--help" (also "-help", "-h") asks for the usage. An unknown switch, a missing value or a
// value that fails its check is an error; the program then exits with status 2.
class CommandLine {
public:
    enum class Kind { Flag, Text, Integer };

    struct Switch {
        std::string name;       // "-zone"
        Kind kind = Kind::Flag;
        std::string valueName;  // placeholder in the usage ("NAME")
        std::string help;
        bool repeatable = false;  // given more than once: every value is kept
        int64_t min = INT64_MIN, max = INT64_MAX;  // Integer only
        std::string pattern;  // Text only: allowed characters, "" = any (see AllowedChars)
    };

    CommandLine(std::string program, std::string summary);

    CommandLine& Flag(std::string name, std::string help);
    CommandLine& Text(std::string name, std::string valueName, std::string help, std::string allowedChars = "");
    CommandLine& Integer(std::string name, std::string valueName, std::string help, int64_t min, int64_t max,
                         bool repeatable = false);

    enum class Outcome { Run, Help, Error };
    // args[0] is the program. On Error, error() says what is wrong.
    Outcome Parse(const std::vector<std::string>& args);
    const std::string& error() const { return error_; }

    bool Has(std::string_view name) const;
    // The last value given, nullopt when the switch is absent.
    std::optional<std::string> Value(std::string_view name) const;
    std::optional<int64_t> IntValue(std::string_view name) const;
    // Every value in command-line order.
    std::vector<std::string> Values(std::string_view name) const;

    std::string Usage() const;

    // Parses and handles the two early ends: the usage on standard output (status 0) or the
    // error with a hint on standard error (status 2). nullopt = go on and run.
    std::optional<int> ParseOrExit(const std::vector<std::string>& args);
    // "-logLevel LEVEL", when given, sets the log's minimum level; a word that is no level is
    // reported on standard error and gives the exit status 2.
    std::optional<int> ApplyLogLevel() const;

    // Characters of plain names: letters, digits, "_" and "-".
    static constexpr const char* kNameChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

private:
    const Switch* Find(std::string_view name) const;

    std::string program_, summary_;
    std::vector<Switch> switches_;
    std::vector<std::pair<std::string, std::string>> given_;  // name, value ("" for flags)
    std::string error_;
};
