#pragma once
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Localisation: one table per language, key -> text. Servers answer with
// keys; the client turns them into texts when it shows them.
class Dil {
public:
    using Table = nlohmann::ordered_json;  // keeps the table's order

    // The table in use, loaded on first use from the bundle "language"
    // ("lang_" + code), else from the built-in "Language/lang_" + code;
    // every "{n}" becomes a line break.
    static const Table& LanguageSelection();
    // The text for key; when missing, defaultKey if not empty, else key.
    static std::string Get(std::string_view key, std::string_view defaultKey = "");
    // Localises every word holding "_" of a phrase.
    static std::string GetParcali(const std::string& text);
    // The bundle's table replaces the one in use (without the "{n}" step).
    static void SwitchLanguageToBundle();
    // ",key" for every key whose text contains value (ignoring case).
    static std::string GetValueContainsKeys(std::string_view value);
    // The language code, read once from the enciphered preference "dil".
    static const std::string& LangSelected();

    // Where the code comes from: the client binds the preference store here
    // at start-up; unbound (a server, a test) the code is "english".
    static std::function<std::string()>& LanguagePreference();

    static void ResetForTests();
};
