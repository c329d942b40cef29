/*
 * Keeps the table of chat command words and runs one line against it. Registration code fills the
 * table through Add; a chat line then enters Dispatch, which checks the sender's level, splits the
 * line, finds the entry and calls its body with a GmContext. The context's accessors throw on a
 * missing or malformed word, and Dispatch runs the body inside the fault guard, so bodies need no
 * error returns of their own. Entries must be added before the lines that use them arrive.
 */
#include "moderation/gm_commands.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>
#include <utility>

#include "chat/chat.h"
#include "chat/chat_wire.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/fault.h"
#include "platform/engine/text.h"

namespace {

// The static lives inside the function, so it is built on first use, whichever source file
// registers first. The key pairs line and word, which lets "kick" exist once for GMs and once for
// sheriffs.
std::map<std::pair<CommandLine, std::string>, GmCommandEntry>& Entries() {
    static std::map<std::pair<CommandLine, std::string>, GmCommandEntry> e;
    return e;
}

}  // namespace

GmContext::GmContext(Player& sender, Chat& c, std::string l, std::vector<std::string> w)
    : gm(sender), chat(c), line(std::move(l)), words(std::move(w)) {}

const std::string& GmContext::Word(size_t i) const {
    if (i >= words.size()) throw std::out_of_range("command word " + std::to_string(i) + " is missing");
    return words[i];
}

std::optional<int32_t> GmContext::TryInt(size_t i) const {
    if (i >= words.size()) return std::nullopt;
    const std::string& w = words[i];
    int32_t v = 0;
    const char* b = w.data();
    const char* e = w.data() + w.size();
    // from_chars takes a minus sign but no plus, so "+5" is read from the "5".
    if (b != e && *b == '+') ++b;
    auto [end, ec] = std::from_chars(b, e, v);
    // The end check refuses trailing text: "12a" stops at "a" and gives nullopt, as does a value
    // beyond 32 bits.
    if (ec != std::errc() || end != e || b == e) return std::nullopt;
    return v;
}

int32_t GmContext::Int(size_t i) const {
    auto v = TryInt(i);
    // For a missing word, Word(i) throws its own out_of_range while this message is being built.
    if (!v) throw std::invalid_argument("\"" + Word(i) + "\" is not a 32-bit integer");
    return *v;
}

float GmContext::Float(size_t i) const {
    const std::string& w = Word(i);
    float v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size() || w.empty())
        throw std::invalid_argument("\"" + w + "\" is not a number");
    return v;
}

Player& GmContext::Online(size_t i) const {
    const std::string& name = Word(i);
    Player* p = Player::FindOnline(name);
    if (!p) throw std::runtime_error(name + " is not online here");
    return *p;
}

void GmContext::Reply(const std::string& text) const {
    ChatWire::ToClient(gm, ChatWire::kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage", text);
}

void GmContext::Notice(const std::string& text) const {
    ChatWire::ToClient(gm, ChatWire::kTargetMsgInfo, "TargetMsgInfo", text);
}

void GmContext::MapNotice(const std::string& text) const { chat.NoticeOnlyChat(text); }

void GmContext::Announce(const std::string& key, const std::string& name) const {
    MapNotice(gm.entityName() + key + name);
}

namespace GmCommands {

void Add(GmCommandEntry entry) {
    // The key copies line and word before the entry is moved from.
    auto key = std::make_pair(entry.line, entry.word);
    Entries()[key] = std::move(entry);
}

void Add(CommandLine line, const std::string& word, std::function<void(GmContext&)> body) {
    GmCommandEntry e;
    e.word = word;
    e.line = line;
    e.level = line == CommandLine::GM ? 2 : 1;
    e.body = std::move(body);
    Add(std::move(e));
}

// The pointer stays valid while other words are added, since map nodes do not move; ResetForTests
// ends it.
const GmCommandEntry* Find(CommandLine line, const std::string& word) {
    auto it = Entries().find({line, word});
    return it == Entries().end() ? nullptr : &it->second;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        // The tail is pushed even when empty, so the result has at least one word and Dispatch may
        // call front().
        if (blank == std::string::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
}

bool Dispatch(CommandLine line, Chat& chat, const std::string& message) {
    Player* sender = chat.player;
    if (!sender || !NetSide::serverActive) return false;
    const uint8_t level = sender->GM.Get();
    // The sheriff line is for sheriffs alone and keeps the chat's length limit.
    if (line == CommandLine::GM && level != 2) return false;
    if (line == CommandLine::Sheriff &&
        (level != 1 || Text::Utf16Length(message) > static_cast<size_t>(std::max(chat.maxLength, 0))))
        return false;
    std::vector<std::string> words = Split(message);
    const GmCommandEntry* entry = Find(line, words.front());
    if (!entry || !entry->body) return false;
    // The GM line takes the entry's level or higher, the sheriff line only an equal one.
    if (line == CommandLine::GM ? level < entry->level : level != entry->level) return false;
    GmContext ctx(*sender, chat, message, std::move(words));
    return Fault::Guard(sender->entityName(), NetSide::sceneName, [&] { entry->body(ctx); });
}

void ResetForTests() { Entries().clear(); }

}  // namespace GmCommands
