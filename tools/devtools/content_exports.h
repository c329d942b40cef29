#pragma once
// The content exports: the drop list ("Drops.txt"), the encyclopedia data of monsters and items
// ("WikiDatabaseForMonsters.json", "WikiDatabaseForItems.json"), the item pictures ("Item
// Images/" + ItemID + ".png") and the weapon icons ("Snapshots/" + asset name + ".png"). The text
// exports are plain functions of the content so that a test can hand them a small fixture; the
// tool components run them in a tool scene.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/routine.h"
#include "platform/engine/scene_object.h"

class DropChancesManager;
class ItemManager;
class MobManager;
class ScriptableItem;
struct RgbaImage;
struct ScreenRect;

namespace Exports {

// A monster template as the exports read it.
struct MonsterTemplate {
    std::string name, MonsterID;
    int32_t level = 1;
    std::vector<int32_t> dropLevels;
};

// Every shipped template that carries a monster, by template name.
std::vector<MonsterTemplate> ShippedMonsters();
// The built-in item definitions by ItemID; a second definition of one ItemID is left out with a
// warning.
std::map<std::string, const ScriptableItem*> ItemsById(const std::vector<const ScriptableItem*>& all);

struct Content {
    std::vector<MonsterTemplate> monsters;
    std::map<std::string, const ScriptableItem*> itemsById;
    const DropChancesManager* drops = nullptr;
    const MobManager* mobs = nullptr;
    const ItemManager* items = nullptr;
};

// "Drops.txt": a block per monster, each drop once.
std::string DropsText(const Content& c);
// The monsters file: one member per monster; one without a table row or with a name already
// written is left out with a warning.
nlohmann::ordered_json MonstersJson(const Content& c);
// The items file: every equipment definition; one without a table row or whose key is taken is
// left out with a warning.
nlohmann::ordered_json ItemsJson(const Content& c);

// Writes the text (UTF-8) to the file, making its folder when missing. Throws naming the file.
void WriteText(const std::filesystem::path& file, const std::string& text);
// A file name made of an asset name: each run of characters a file name cannot hold (and
// trailing dots) becomes "_".
std::string FileNameOf(const std::string& assetName);
// The part of a frame (Window::Capture) inside a screen rectangle.
RgbaImage Crop(const RgbaImage& frame, const ScreenRect& r);

// Tools of a run started with "-tool" begin when they wake and end when done: the process quits
// once the last one of its scene has finished.
void BeginTool();
void EndTool();

}  // namespace Exports

class DropList : public Component {
public:
    explicit DropList(const nlohmann::json&) {}
    void Awake() override;
    void Start() override;
};

class WikiDatabaseCreator : public Component {
public:
    explicit WikiDatabaseCreator(const nlohmann::json& s) : withItems(s.value("withItems", true)) {}
    // The item export is an operation of its own; the tool scene runs it after the monsters.
    bool withItems = true;
    void Awake() override;
    void Start() override;
    void CreateJsonNowMonster();
    void CreateJsonNowForItms();

private:
    Exports::Content Gather() const;
};

// Every item's icon, drawn by the window's renderer on the stage widget and saved as a PNG.
class SaveSpritesToFile : public Component {
public:
    explicit SaveSpritesToFile(const nlohmann::json& s) : stage_(s.value("stage", "IconStage")), autoRun_(s.value("run", true)) {}
    std::map<std::string, std::string> sprites;  // ItemID -> icon sprite
    void Awake() override;
    void Start() override;
    void Kaydet();

private:
    Routine Run();
    std::string stage_;
    bool autoRun_ = true;
};

// Every weapon ("silah_" in its asset name) photographed on the stage through the tool scene's
// camera and saved as a PNG.
class SnapshotItem : public Component {
public:
    explicit SnapshotItem(const nlohmann::json& s) : stage_(s.value("stage", "WeaponStage")),
          wait_(s.value("wait", 2.0f)), next_(s.value("next", 5.0f)) {}
    int32_t currentCount = 0;
    std::vector<const ScriptableItem*> ItemFromID;
    void Awake() override;
    void Start() override;

private:
    Routine Run();
    std::string stage_;
    float wait_, next_;
};
