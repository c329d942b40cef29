#pragma once
// The one registry of the GM ("/gm") and sheriff ("/shr") command words. An entry is a word, its
// line, the GM level it needs and its body; the chat's two command bodies dispatch through it.
// The server checks the sender's level for every entry, and every body runs in the fault guard.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Chat;
class Player;

enum class CommandLine { GM, Sheriff };

// What a body sees: the sender, its chat, the words of the line and the reply forms.
class GmContext {
public:
    GmContext(Player& sender, Chat& chat, std::string line, std::vector<std::string> words);

    Player& gm;
    Chat& chat;
    const std::string line;               // the whole command line
    const std::vector<std::string> words;  // split at every single blank

    // Word i; a missing word is a fault (the guard ends the command).
    const std::string& Word(size_t i) const;
    bool Has(size_t i) const { return i < words.size(); }
    // Word i as a 32-bit integer; a fault when it does not parse.
    int32_t Int(size_t i) const;
    // The same without a fault: nullopt when missing or not a number.
    std::optional<int32_t> TryInt(size_t i) const;
    float Float(size_t i) const;
    // The player online here under word i; a fault when none.
    Player& Online(size_t i) const;

    // GM reply line (log screen), GM notice, map notice, and the announcement form.
    void Reply(const std::string& text) const;
    void Notice(const std::string& text) const;
    void MapNotice(const std::string& text) const;
    void Announce(const std::string& key, const std::string& name) const;
};

struct GmCommandEntry {
    std::string word;
    CommandLine line = CommandLine::GM;
    // The level the sender must hold: at least 2 on the GM line, exactly 1 on the sheriff line.
    uint8_t level = 2;
    std::function<void(GmContext&)> body;
};

namespace GmCommands {

// Adds (or replaces) the entry of a word on its line.
void Add(GmCommandEntry entry);
void Add(CommandLine line, const std::string& word, std::function<void(GmContext&)> body);
const GmCommandEntry* Find(CommandLine line, const std::string& word);
// Splits at every single blank: two blanks give an empty word; nothing is trimmed.
std::vector<std::string> Split(const std::string& line);
// Runs one line from a sender; returns true when an entry ran (and finished without a fault).
bool Dispatch(CommandLine line, Chat& chat, const std::string& message);
void ResetForTests();

}  // namespace GmCommands
