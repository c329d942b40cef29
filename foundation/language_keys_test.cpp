// Every popup and log-line key that the code sends, every text the HUD panels translate and every
// key a HUD template shows has a text in each shipped language table: a key without one reaches
// the player as the raw key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Key -> a source file that sends it.
std::map<std::string, std::string> SentKeys(const fs::path& root) {
    // A popup's key (after the player or connection argument, when there is one) and the key of a
    // numbered log line; a literal inside a search (".find(") is no key.
    static const std::regex popup(R"re(\b(?:Popup|TargetShowPopupMessage|ShowPopup)\s*\(([^;]*?)"([a-z][a-z0-9_]*)")re");
    static const std::regex logLine(R"re(\b(?:ChatLog|TargetAddLog)\s*\([^;"()]*,\s*\d+\s*,\s*"([a-z][a-z0-9_]*)")re");
    std::map<std::string, std::string> keys;
    for (const char* dir : {"entities", "world", "items", "trade", "social", "chat", "events", "moderation",
                            "network_manager", "client"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".cpp" || name.find("_test.cpp") != std::string::npos) continue;
            const std::string src = ReadAll(e.path());
            for (std::sregex_iterator m(src.begin(), src.end(), popup), end; m != end; ++m)
                if ((*m)[1].str().find("find(") == std::string::npos) keys.emplace((*m)[2].str(), name);
            for (std::sregex_iterator m(src.begin(), src.end(), logLine), end; m != end; ++m)
                keys.emplace((*m)[1].str(), name);
        }
    }
    // The HUD panels' own texts, and the keys the HUD templates' texts translate.
    static const std::regex translated(R"re(\bDil::Get\s*\(\s*"([a-z][a-z0-9_]*)")re");
    for (const auto& e : fs::recursive_directory_iterator(root / "client" / "hud")) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".cpp" || name.find("_test.cpp") != std::string::npos) continue;
        const std::string src = ReadAll(e.path());
        for (std::sregex_iterator m(src.begin(), src.end(), translated), end; m != end; ++m) keys.emplace((*m)[1].str(), name);
    }
    std::function<void(const nlohmann::json&, const std::string&)> shown = [&](const nlohmann::json& j, const std::string& from) {
        if (j.is_object() && j.value("type", "") == "TranslateMyText" && j.contains("key")) keys.emplace(j["key"].get<std::string>(), from);
        if (j.is_object() || j.is_array())
            for (const auto& v : j) shown(v, from);
    };
    for (const auto& e : fs::directory_iterator(root / "data" / "templates"))
        if (e.path().extension() == ".json") shown(nlohmann::json::parse(ReadAll(e.path())), e.path().filename().string());
    return keys;
}

TEST(LanguageKeys, EveryKeyThatIsSentHasATextInEachLanguage) {
    const char* data = std::getenv("GAME_DATA_DIR");
    ASSERT_NE(data, nullptr) << "GAME_DATA_DIR names the content folder";
    const fs::path root = fs::path(data).parent_path();
    const std::map<std::string, std::string> keys = SentKeys(root);
    ASSERT_GT(keys.size(), 50u) << "the scan found the senders";
    EXPECT_EQ(keys.count("you_must_on_same_map"), 1u);
    EXPECT_EQ(keys.count("respawn_here"), 1u) << "the HUD's texts are scanned";
    EXPECT_EQ(keys.count("you_died"), 1u) << "the HUD template's texts are scanned";
    for (const char* lang : {"english", "turkish", "german", "chinese"}) {
        const fs::path file = fs::path(data) / "resources" / "Language" / (std::string("lang_") + lang + ".json");
        const nlohmann::json table = nlohmann::json::parse(ReadAll(file));
        for (const auto& [key, from] : keys)
            EXPECT_TRUE(table.contains(key)) << lang << " has no text for \"" << key << "\" (sent in " << from << ")";
    }
}

}  // namespace
