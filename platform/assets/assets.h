#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Content assets: a text with a name and a type. A definition asset is a
// JSON object whose member "type" names its class ("EquipmentItem",
// "BuffSkill", ...) and whose member "name" (default: the file name without
// extension) is its asset name; a file may also hold a JSON array of such
// objects. Every file is also a text asset of type "TextAsset" named by the
// file name without extension.
struct Asset {
    std::string name;
    std::string type;
    std::string text;        // the file's text, or the one definition's JSON text
    std::string sourcePath;  // where it came from (for messages)
};

// A set of type names an asset reader asks for; empty = every type.
using AssetTypes = std::vector<std::string>;

// A loaded bundle: a folder of asset files, read when it is loaded.
class AssetBundle {
public:
    // Reads every file under the folder. Throws std::runtime_error when the
    // folder does not exist or a definition file is not valid JSON.
    static std::unique_ptr<AssetBundle> LoadFromFolder(const std::string& folder);

    const std::vector<Asset>& assets() const { return assets_; }
    std::vector<Asset> LoadAllAssets(const AssetTypes& types) const;
    std::optional<Asset> LoadAsset(const AssetTypes& types, std::string_view assetName) const;

private:
    std::vector<Asset> assets_;
};

// The data folder (Application::contentPath).
std::string GameDataDir();

// Built-in resources under the data folder's "resources" folder, loaded by
// path (relative, without extension) or all of a type.
class Resources {
public:
    static std::string Root();
    // Tests: point the built-in resources at another folder; "" restores the default.
    static void SetRootForTests(const std::string& folder);

    // "Language/lang_english" -> the file Language/lang_english.* under Root(), as a text asset.
    static std::optional<Asset> Load(std::string_view path);
    // Every asset of the given types anywhere under Root(), in path order.
    static std::vector<Asset> LoadAll(const AssetTypes& types);
};

// The registry of the asset bundles loaded in this process, by name.
class BundleManager {
public:
    // Nothing when bundleName is registered; otherwise loads the bundle folder
    // at bundlePath and registers it. A folder that cannot be loaded is not
    // registered (the fault is logged).
    static void Load(const std::string& bundleName, const std::string& bundlePath);
    static bool IsLoaded(std::string_view bundleName);

    // none when the bundle is not registered.
    static std::optional<std::vector<Asset>> LoadAllAssets(const AssetTypes& types, std::string_view bundleName);
    // none when the bundle is not registered or has no such asset.
    static std::optional<Asset> LoadAsset(const AssetTypes& types, std::string_view bundleName, std::string_view assetName);

    // Calls back with the asset, or with none after logging why. Loads
    // complete at once here, so the callback runs before this returns.
    static void LoadAssetAsync(const AssetTypes& types, std::string_view bundleName, std::string_view assetName,
                               const std::function<void(std::optional<Asset>)>& callback);

    // Empties the registry; assets already taken stay valid (they are copies).
    static void UnloadAll();
};
