#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace MyProg {

// INI reader with profile-string rules: "[section]" headers and key=value lines, names matched
// without regard to case, blanks around a value dropped, one pair of matching quotes removed.
// A value longer than 254 characters is an error (std::length_error), never cut.
class IniFile {
public:
    // The section of the server's own keys, named after the program.
    static constexpr const char* kProgramSection = "game";

    // No path: "game.ini" in the current folder.
    explicit IniFile(std::optional<std::string> IniPath = std::nullopt);

    std::string Path;
    std::string EXE;

    // Empty text when the file, the section or the key is missing; throws std::length_error
    // when the value is longer than kMaxValue.
    std::string Read(std::string_view Key, std::optional<std::string_view> Section = std::nullopt) const;
    void Write(std::string_view Key, std::optional<std::string_view> Value,
               std::optional<std::string_view> Section = std::nullopt);
    void DeleteKey(std::string_view Key, std::optional<std::string_view> Section = std::nullopt);
    void DeleteSection(std::optional<std::string_view> Section = std::nullopt);
    bool KeyExists(std::string_view Key, std::optional<std::string_view> Section = std::nullopt) const;

    // Longest value Read accepts, in UTF-16 code units.
    static constexpr size_t kMaxValue = 254;
};

}  // namespace MyProg
