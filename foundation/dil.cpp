/*
 * Turns text keys into the player's language. The first lookup settles the language code, loads
 * its table from the language bundle or else from Resources, validates it and caches it in one
 * shared state; later lookups read that cache. LanguagePreference therefore has to be set before
 * the first lookup, because a later change is not noticed until the state is reset.
 */
#include "foundation/dil.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "foundation/text_replace.h"
#include "platform/assets/assets.h"
#include "platform/engine/text.h"

namespace {

// Both members stay empty until first needed; they are separate so that the table can be replaced
// while the language stays.
struct DilState {
    std::unique_ptr<Dil::Table> langCache;
    std::optional<std::string> langSelected;
};

DilState& State() {
    static DilState s;
    return s;
}

const AssetTypes kText{"TextAsset"};

// An absent asset is a normal result here: LanguageSelection then tries Resources, and
// SwitchLanguageToBundle keeps its current table.
std::optional<std::string> BundleText(const std::string& code) {
    auto asset = BundleManager::LoadAsset(kText, "language", "lang_" + code);
    if (!asset) return std::nullopt;
    return asset->text;
}

Dil::Table ParseTable(const std::string& text, const std::string& what) {
    Dil::Table table;
    try {
        table = Dil::Table::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("language table " + what + " is not valid JSON: " + e.what());
    }
    if (!table.is_object()) throw std::runtime_error("language table " + what + " is not a JSON object");
    // Checking every value now lets the lookups read entries as strings without a type error
    // later.
    for (auto& [key, value] : table.items())
        if (!value.is_string()) throw std::runtime_error("language table " + what + ": the text of " + key + " is not a string");
    return table;
}

}  // namespace

std::function<std::string()>& Dil::LanguagePreference() {
    static std::function<std::string()> preference;
    return preference;
}

const std::string& Dil::LangSelected() {
    auto& s = State();
    if (!s.langSelected) {
        auto& pref = LanguagePreference();
        // An unset preference and one that returns empty text both lead to english.
        std::string code = pref ? pref() : std::string();
        s.langSelected = code.empty() ? "english" : code;
    }
    return *s.langSelected;
}

const Dil::Table& Dil::LanguageSelection() {
    auto& s = State();
    if (s.langCache) return *s.langCache;
    const std::string& code = LangSelected();
    std::string text;
    std::string what = "lang_" + code;
    if (auto bundle = BundleText(code)) {
        text = *bundle;
    } else {
        auto asset = Resources::Load("Language/lang_" + code);
        if (!asset) throw std::runtime_error("no language table " + what);
        text = asset->text;
    }
    Table table = ParseTable(text, what);
    for (auto& [key, value] : table.items()) value = ReplaceAll(value.get<std::string>(), "{n}", kNewLine);
    // The cache is filled last, so a missing or invalid table throws and leaves it empty, and the
    // next lookup tries again.
    s.langCache = std::make_unique<Table>(std::move(table));
    return *s.langCache;
}

// An unknown key gives the default text or, if that is empty, the key itself, so a missing
// translation shows up as its key.
std::string Dil::Get(std::string_view key, std::string_view defaultKey) {
    const Table& table = LanguageSelection();
    auto it = table.find(std::string(key));
    if (it != table.end()) return it->get<std::string>();
    return std::string(defaultKey.empty() ? key : defaultKey);
}

// Text without a space is looked up whole. Otherwise only words with an underscore are translated:
// in "ox_start at 20:00" just ox_start is looked up and the rest stays.
std::string Dil::GetParcali(const std::string& text) {
    if (text.find(' ') == std::string::npos) return Get(text, "");
    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    std::string result = text;
    for (const auto& word : words)
        if (word.find('_') != std::string::npos) result = ReplaceAll(result, word, Get(word, ""));
    return result;
}

void Dil::SwitchLanguageToBundle() {
    auto text = BundleText(LangSelected());
    if (!text) return;
    auto table = ParseTable(*text, "lang_" + LangSelected());
    // Reached only after the new table has parsed, so a bad bundle leaves the old one in use. The
    // swap destroys the old table, and references from LanguageSelection end with it.
    State().langCache = std::make_unique<Table>(std::move(table));
}

// Ignores case and puts a comma before every match: keys a and b give ",a,b", no match gives empty
// text. An empty value matches every entry.
std::string Dil::GetValueContainsKeys(std::string_view value) {
    std::string needle = Text::ToLower(value);
    std::string out;
    for (const auto& [key, text] : LanguageSelection().items())
        if (Text::ToLower(text.get<std::string>()).find(needle) != std::string::npos) out += "," + key;
    return out;
}

void Dil::ResetForTests() {
    State().langCache.reset();
    State().langSelected.reset();
}
