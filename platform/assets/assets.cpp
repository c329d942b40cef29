/*
 * Reads content files into named, typed text assets and serves them from two sources: bundles held
 * in a registry by name, and the built-in resources folder. Both use the same folder reader, which
 * turns each file into a text asset and each typed JSON object into a further one. A bundle is
 * read once and then answers from memory, while resources are read from disk on each request.
 * Lookups return copies, so results do not depend on the bundle staying loaded.
 */
#include "platform/assets/assets.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/log.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are, without line end conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // A byte order mark is not part of the text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

bool TypeWanted(const AssetTypes& types, const std::string& type) {
    return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
}

// Reads every file of a folder, sorted by path so that the order is the same everywhere.
std::vector<Asset> ReadFolder(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    std::vector<Asset> assets;
    for (const auto& file : files) {
        std::string text = ReadFile(file);
        std::string stem = file.stem().string();
        // The text asset is added before any definition of the same file. A file sword.json
        // holding type "EquipmentItem" and name "Sword" gives "sword" of type "TextAsset", then
        // "Sword" of type "EquipmentItem".
        assets.push_back(Asset{stem, "TextAsset", text, file.string()});
        // The comparison is exact, so a file ending in ".JSON" stays a text asset only.
        if (file.extension() != ".json") continue;

        nlohmann::json j;
        try {
            j = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception& e) {
            // Rethrown with the file's path; one malformed file makes the whole folder fail.
            throw std::runtime_error("invalid JSON in " + file.string() + ": " + e.what());
        }
        auto addDefinition = [&](const nlohmann::json& d, bool single) {
            // JSON without a string "type" is ordinary data, not an error, and remains available
            // as text.
            if (!d.is_object() || !d.contains("type") || !d["type"].is_string()) return;
            std::string name = stem;
            // The file name can stand in for one definition only; in an array it would give
            // several entries the same name, so there a name is required.
            if (d.contains("name") && d["name"].is_string()) name = d["name"].get<std::string>();
            else if (!single) throw std::runtime_error("a definition without \"name\" in " + file.string());
            // The text is written anew from the parsed object, so its spacing and member order may
            // differ from the file.
            assets.push_back(Asset{name, d["type"].get<std::string>(), d.dump(), file.string()});
        };
        if (j.is_object()) addDefinition(j, true);
        else if (j.is_array())
            for (const auto& d : j) addDefinition(d, false);
    }
    return assets;
}

std::string& ResourcesOverride() {
    static std::string root;
    return root;
}

// The registry owns the bundles. The transparent comparison std::less<> allows lookups by
// string_view without building a string.
std::map<std::string, std::unique_ptr<AssetBundle>, std::less<>>& Bundles() {
    static std::map<std::string, std::unique_ptr<AssetBundle>, std::less<>> bundles;
    return bundles;
}

}  // namespace

std::unique_ptr<AssetBundle> AssetBundle::LoadFromFolder(const std::string& folder) {
    if (!fs::is_directory(folder)) throw std::runtime_error("no bundle at " + folder);
    auto bundle = std::make_unique<AssetBundle>();
    bundle->assets_ = ReadFolder(folder);
    return bundle;
}

std::vector<Asset> AssetBundle::LoadAllAssets(const AssetTypes& types) const {
    std::vector<Asset> out;
    for (const auto& a : assets_)
        if (TypeWanted(types, a.type)) out.push_back(a);
    return out;
}

// The first match in path order wins. With no types given, a definition named like its file is
// hidden by the file's text asset, which comes earlier.
std::optional<Asset> AssetBundle::LoadAsset(const AssetTypes& types, std::string_view assetName) const {
    for (const auto& a : assets_)
        if (a.name == assetName && TypeWanted(types, a.type)) return a;
    return std::nullopt;
}

std::string GameDataDir() { return Application::contentPath(); }

std::string Resources::Root() {
    if (!ResourcesOverride().empty()) return ResourcesOverride();
    return (fs::path(GameDataDir()) / "resources").string();
}

void Resources::SetRootForTests(const std::string& folder) { ResourcesOverride() = folder; }

std::optional<Asset> Resources::Load(std::string_view path) {
    // Resource paths never leave the resources folder.
    fs::path relative(path);
    // Refuses each ".." part, even in a path such as "a/../b" that would stay inside the folder.
    for (const auto& part : relative)
        if (part == ".." || relative.is_absolute()) return std::nullopt;
    fs::path full = fs::path(Root()) / relative;
    fs::path dir = full.parent_path();
    if (!fs::is_directory(dir)) return std::nullopt;
    std::vector<fs::path> candidates;
    // The stem drops only the last extension, so the requested name must contain the rest of the
    // file name.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().stem() == full.filename()) candidates.push_back(entry.path());
    if (candidates.empty()) return std::nullopt;
    // Sorting makes the choice repeatable: with lang_english.json and lang_english.txt present,
    // the .json file is taken.
    std::sort(candidates.begin(), candidates.end());
    const fs::path& file = candidates.front();
    return Asset{file.stem().string(), "TextAsset", ReadFile(file), file.string()};
}

// Reads and parses the whole tree on each call, so malformed JSON throws even when its type was
// not asked for. A missing root gives an empty list.
std::vector<Asset> Resources::LoadAll(const AssetTypes& types) {
    std::vector<Asset> out;
    if (!fs::is_directory(Root())) return out;
    for (auto& a : ReadFolder(Root()))
        if (TypeWanted(types, a.type)) out.push_back(std::move(a));
    return out;
}

void BundleManager::Load(const std::string& bundleName, const std::string& bundlePath) {
    auto& bundles = Bundles();
    // The first registration of a name stays, even if a later call gives another path.
    if (bundles.find(bundleName) != bundles.end()) return;
    try {
        // The folder is read before the insertion, so a failure leaves the registry unchanged and
        // the name can be tried again.
        bundles.emplace(bundleName, AssetBundle::LoadFromFolder(bundlePath));
    } catch (const std::exception& e) {
        Log::Error(std::string("[BundleManager] ") + e.what());
    }
}

bool BundleManager::IsLoaded(std::string_view bundleName) { return Bundles().find(bundleName) != Bundles().end(); }

std::optional<std::vector<Asset>> BundleManager::LoadAllAssets(const AssetTypes& types, std::string_view bundleName) {
    auto it = Bundles().find(bundleName);
    // No value means an unknown bundle; a known bundle without matching assets gives an empty list
    // instead.
    if (it == Bundles().end()) return std::nullopt;
    return it->second->LoadAllAssets(types);
}

std::optional<Asset> BundleManager::LoadAsset(const AssetTypes& types, std::string_view bundleName,
                                              std::string_view assetName) {
    auto it = Bundles().find(bundleName);
    if (it == Bundles().end()) return std::nullopt;
    return it->second->LoadAsset(types, assetName);
}

// Each path calls back exactly once, so a caller may rely on the callback to continue its work.
void BundleManager::LoadAssetAsync(const AssetTypes& types, std::string_view bundleName, std::string_view assetName,
                                   const std::function<void(std::optional<Asset>)>& callback) {
    auto it = Bundles().find(bundleName);
    if (it == Bundles().end()) {
        Log::Error("[BundleManager] Bundle bulunamadı: " + std::string(bundleName));
        callback(std::nullopt);
        return;
    }
    auto asset = it->second->LoadAsset(types, assetName);
    if (!asset) {
        std::string typeName;
        // Joins the wanted types for the message, as in "EquipmentItem,BuffSkill"; an empty set
        // leaves the brackets empty.
        for (const auto& t : types) typeName += (typeName.empty() ? "" : ",") + t;
        Log::Error("[BundleManager] Asset bulunamadı: " + std::string(assetName) + " (" + typeName + ")");
        callback(std::nullopt);
        return;
    }
    callback(std::move(asset));
}

void BundleManager::UnloadAll() { Bundles().clear(); }
