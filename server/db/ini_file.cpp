/*
 * Reads and edits an INI file by going back to the disk on each call; only the path and the
 * default section name are kept in the object. Read scans the lines up to the end of the first
 * matching section, while Write and DeleteSection load all lines, change the list and write the
 * whole file again. The helpers SectionOf and KeyOf decide what counts as a header or a key, so
 * reading and writing agree on it.
 */
#include "server/db/ini_file.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace MyProg {

namespace {

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Folds case byte by byte. The casts are needed because tolower is undefined for negative char
// values, which bytes of UTF-8 text can have.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A file that cannot be opened gives an empty list, so Read finds nothing and Write starts a new
// file.
std::vector<std::string> ReadLines(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    std::vector<std::string> lines;
    if (!in) return lines;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // With the byte order mark left in, a header on the first line would not start with '[' and
    // its section would be missed. Saving does not put the mark back.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::string line;
    std::istringstream ls(text);
    while (std::getline(ls, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Replaces the whole file. Every line ends in CRLF afterwards, also those that had a bare LF.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    for (const std::string& l : lines) out << l << "\r\n";
}

// Section name of a "[name]" line, or nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
    line = TrimView(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // Text after the bracket is ignored: "[game] ; main" gives "game".
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return TrimView(line.substr(1, close - 1));
}

// Key of a "key=value" line, or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line, std::string_view* value = nullptr) {
    std::string_view t = TrimView(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
    // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives key "a" and
    // value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (value) *value = TrimView(t.substr(eq + 1));
    return TrimView(t.substr(0, eq));
}

// Length of UTF-8 text in UTF-16 code units.
size_t Utf16Units(std::string_view s) {
    size_t units = 0, i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of the sequence; a stray byte counts as one. Only
        // four-byte sequences lie outside the basic plane and need a surrogate pair, hence two
        // units.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace

IniFile::IniFile(std::optional<std::string> IniPath) : EXE(kProgramSection) {
    std::filesystem::path p = IniPath ? std::filesystem::path(*IniPath) : std::filesystem::path(EXE + ".ini");
    // Made absolute once, so a later change of the current folder does not move the file.
    Path = std::filesystem::absolute(p).lexically_normal().string();
}

std::string IniFile::Read(std::string_view Key, std::optional<std::string_view> Section) const {
    std::string_view section = Section ? *Section : std::string_view(EXE);
    bool exists = false;
    std::vector<std::string> lines = ReadLines(Path, exists);
    bool inSection = false, seenSection = false;
    for (const std::string& line : lines) {
        if (auto s = SectionOf(line)) {
            if (seenSection && inSection) break;  // only the first section of that name counts
            inSection = SameName(*s, section);
            seenSection = seenSection || inSection;
            continue;
        }
        if (!inSection) continue;
        std::string_view value;
        auto k = KeyOf(line, &value);
        if (!k || !SameName(*k, Key)) continue;
        // Blanks were trimmed before this, so those inside the quotes survive. The size test keeps
        // a lone quote character as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A cut password or host would fail far from its cause.
        if (Utf16Units(value) > kMaxValue)
            throw std::length_error("the value of key \"" + std::string(Key) + "\" in section [" +
                                    std::string(section) + "] of " + Path + " is longer than " +
                                    std::to_string(kMaxValue) + " characters");
        // The first matching key wins; later ones of the same name are not looked at.
        return std::string(value);
    }
    return {};
}

void IniFile::Write(std::string_view Key, std::optional<std::string_view> Value, std::optional<std::string_view> Section) {
    std::string_view section = Section ? *Section : std::string_view(EXE);
    bool exists = false;
    std::vector<std::string> lines = ReadLines(Path, exists);
    // start equal to lines.size() means the section was not found. Otherwise the section runs from
    // its header at start up to, not including, end.
    size_t start = lines.size(), end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = SectionOf(lines[i])) {
            if (start != lines.size()) {
                end = i;
                break;
            }
            if (SameName(*s, section)) start = i;
        }
    }
    // No such section: it is added at the end of the file together with its first key.
    if (start == lines.size()) {
        if (!Value) return;  // nothing to remove
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::string(Key) + "=" + std::string(*Value));
        WriteLines(Path, lines);
        return;
    }
    // Only the first match is changed or removed, the same one Read returns.
    for (size_t i = start + 1; i < end; ++i) {
        auto k = KeyOf(lines[i]);
        if (!k || !SameName(*k, Key)) continue;
        if (Value)
            lines[i] = std::string(Key) + "=" + std::string(*Value);
        else
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        WriteLines(Path, lines);
        return;
    }
    if (!Value) return;
    // After the section's last key, before any blank lines that close it.
    size_t at = end;
    while (at > start + 1 && TrimView(lines[at - 1]).empty()) --at;
    // For "[game]", "a=1", "", "[x]" the section has start 0 and end 3; at steps back from 3 to 2,
    // so a new key lands between "a=1" and the blank line. It never goes above start + 1, which
    // keeps the key below its header.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(Key) + "=" + std::string(*Value));
    WriteLines(Path, lines);
}

void IniFile::DeleteKey(std::string_view Key, std::optional<std::string_view> Section) { Write(Key, std::nullopt, Section); }

// Drops every section of that name, not just the first, with its comments and blank lines up to
// the next header. Lines before the first header stay, and the file is left untouched when nothing
// matched.
void IniFile::DeleteSection(std::optional<std::string_view> Section) {
    std::string_view section = Section ? *Section : std::string_view(EXE);
    bool exists = false;
    std::vector<std::string> lines = ReadLines(Path, exists);
    std::vector<std::string> out;
    bool dropping = false, changed = false;
    for (const std::string& line : lines) {
        if (auto s = SectionOf(line)) dropping = SameName(*s, section);
        if (dropping) {
            changed = true;
            continue;
        }
        out.push_back(line);
    }
    if (changed) WriteLines(Path, out);
}

// A key with an empty value counts as missing, and an overlong value throws here as it does in
// Read.
bool IniFile::KeyExists(std::string_view Key, std::optional<std::string_view> Section) const {
    return !Read(Key, Section).empty();
}

}  // namespace MyProg
