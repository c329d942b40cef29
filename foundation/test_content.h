#pragma once
// Test helpers: fresh registries over the shipped content or over a
// temporary folder of assets.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "foundation/dil.h"
#include "foundation/scriptable_item.h"
#include "foundation/scriptable_quest.h"
#include "platform/assets/assets.h"

inline void ResetContent() {
    BundleManager::UnloadAll();
    Resources::SetRootForTests("");
    ScriptableItem::ResetForTests();
    ScriptableQuest::ResetForTests();
    ScriptableRecipe::ResetForTests();
    Dil::ResetForTests();
    Dil::LanguagePreference() = nullptr;
}

// A temporary folder removed when the object goes.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("foundation_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    void Write(const std::string& relative, const std::string& text) const {
        auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    std::filesystem::path path_;
};
