#pragma once
// User mods and the nostalgia switches. Mods are optional looks shipped inside the client (other
// terrain materials and weather, music, old weapon and character models); the installed list is
// the plain preference "mods" (ids each followed by ","), filled from the mods panel after the
// mods web service confirms the id. ModManager applies the map and music mods when a zone starts;
// the nostalgia switches pick old or new content by the enciphered preference "Nostlg".
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"

class AudioSource;
class UIText;

namespace Mods {
// Mod ids: 3 to 64 of a-z, 0-9 and "-".
bool IsValidId(const std::string& id);
// The installed ids, in order; parts that are not ids are passed over.
std::vector<std::string> Installed(const std::string& stored);
std::vector<std::string> Installed();
// Exact membership, never by substring.
bool Has(const std::string& id);
void Add(const std::string& id);
void Remove(const std::string& id);
// The id of a typed link "part:part:id"; nullopt for a link of another shape or a bad id.
std::optional<std::string> IdFromLink(const std::string& link);
// The install check's one answer that means "installable".
inline constexpr const char* kInstallable = "{installable}";
// Weather presets are set by the weather of the zone (bound when it exists).
std::function<void(int)>& SetWeather();
void RegisterComponents();
}  // namespace Mods

class ModManager : public Component {
public:
    explicit ModManager(const nlohmann::json& s);
    std::string TerrainParent, Terrain2Parent, backgroundMusic;
    std::string ModTerrainMaterial, ModTerrain2Material, music;
    std::vector<std::string> mods;
    void Start() override;

private:
    static void SetMaterial(const std::string& parent, const std::string& material);
};

// The mounts of a mod character template ("di-rezuvariro"), by name below the template: what
// the player pool copies into the player it builds from the template.
class ModCharacterBase : public Component {
public:
    explicit ModCharacterBase(const nlohmann::json& s);
    ModCharacterBase(const ModCharacterBase&) = default;
    std::string animator, collider, pelerin, Grade;
    std::string SilahR, SilahL, SilahLPremium, SilahRPremium, Wing;  // equipment slots 6, 8, 17, 19, 14
    std::string AllMeshVisible_MOD;
    // The mount of an equipment slot, "" for a slot without one.
    const std::string& MountOfSlot(int slot) const;
};

class ModsUI;

class ModSlotUI : public Component {
public:
    explicit ModSlotUI(const nlohmann::json&) {}
    ModSlotUI(const ModSlotUI&) = default;
    std::string modID;
    ModsUI* modsUI = nullptr;
    void DeleteMod();
};

class ModsUI : public Component {
public:
    explicit ModsUI(const nlohmann::json& s) : settings_(s) {}
    std::string modlink;  // the mods web host (host[:port])
    std::map<std::string, std::string> Images;  // mod id -> the row's picture object
    int downloadYuzde = 0;
    void Start() override;
    void Refresh();
    void InstallMod();
    void DownloadMod();
    // Tests: the pacing of the install steps in seconds (default 0.01 to 0.7).
    float minStep = 0.01f, maxStep = 0.7f;

private:
    std::string Url(const std::string& path) const;
    void Popup(const std::string& key);
    nlohmann::json settings_;
    SceneObject *parent = nullptr, *modSlot = nullptr, *modLink = nullptr, *downloadText = nullptr,
               *loading = nullptr, *installMod = nullptr, *installButton = nullptr, *panel = nullptr;
    std::string installing_;
    int refresh_ = 0;  // replies of an older refresh are dropped
    bool checking_ = false;
};

class GraphicSwitcher : public Component {
public:
    explicit GraphicSwitcher(const nlohmann::json& s);
    std::vector<std::string> newObjects, oldObjects, Material1Objects, Material2Objects;
    std::string Material1_Old, Material1_New, Material2_Old, Material2_New;
    void Start() override;
};

class MusicSwitchNostalgia : public Component {
public:
    explicit MusicSwitchNostalgia(const nlohmann::json& s)
        : source(s.value("source", "")), normal(s.value("normal", "")), nostalgia(s.value("nostalgia", "")) {}
    std::string source, normal, nostalgia;
    bool nostlg = false;
    void Start() override;
    void Update() override;

private:
    AudioSource* source_ = nullptr;
};

class MonsterSwitchNostalgia : public Component {
public:
    explicit MonsterSwitchNostalgia(const nlohmann::json&) {}
    void Start() override;
};
