/*
 * Turns the built-in item definitions, the shipped monster templates and the scene's drop tables
 * into text, JSON and PNG files. SceneContent gathers one Content from disk and from tagged scene
 * objects; DropsText, MonstersJson and ItemsJson make file contents of it, and Write puts them in
 * the current directory. The two picture tools run as routines that put one item at a time on a
 * stage, render, capture the window and crop the frame. All the tools share one counter: those
 * that run with the scene raise it in Awake, so that one finishing early does not end a "-tool"
 * run while others still wait.
 */
#include "tools/devtools/content_exports.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "foundation/dil.h"
#include "foundation/item_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/presentation/rendering.h"
#include "platform/render/png_file.h"
#include "platform/render/ui_atlas.h"
#include "platform/render/window.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"

namespace Exports {

namespace {

// Only spaces change, so "Iron Sword" gives "Iron_Sword". Item keys and the monster names in
// monsterDrops pass through here, while the monsters file keeps its names as they are.
std::string Underscored(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// A drop level is an index into the types of the drop manager. Null means no manager, a negative
// level or one past the end (level 7 with two types), and callers then skip that level. The
// pointer leads into the manager's own data, so it must not outlive it.
const std::vector<ItemDropChance>* Table(const Content& c, int32_t level) {
    if (!c.drops || level < 0 || static_cast<std::size_t>(level) >= c.drops->types.size()) return nullptr;
    return &c.drops->types[static_cast<std::size_t>(level)].dropChances;
}

// isUnique wins over ItemClass. A class outside 0 to 2 gives an empty string, which ItemsJson
// writes as null. The colour tags are part of the exported value.
std::string ClassText(const ScriptableItem& d) {
    if (d.isUnique) return "<color=#dec77b>" + Dil::Get("unique_item") + "</color>";
    switch (d.ItemClass) {
        case 0: return "<color=#cd00cd>" + Dil::Get("high_class") + "</color>";
        case 1: return "<color=#ffde66>" + Dil::Get("middle_class") + "</color>";
        case 2: return "<color=#ffc0cb>" + Dil::Get("low_class") + "</color>";
        default: return {};
    }
}

// The comma goes in front of a part once there is text, so {"3", "5"} gives "3,5" with none at the
// end. The drops field of MonstersJson is built by hand because it does end in a comma.
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// Tools begun and not yet ended, over all tool components.
int g_tools = 0;
bool g_anyTool = false;

}  // namespace

std::vector<MonsterTemplate> ShippedMonsters() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(Application::contentPath()) / "templates";
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // directory_iterator gives no fixed order. Sorting keeps the exports the same from run to run
    // and settles which of two monsters with one name MonstersJson keeps: the one whose path sorts
    // first.
    std::sort(files.begin(), files.end());
    std::vector<MonsterTemplate> out;
    for (const auto& f : files) {
        std::ifstream in(f);
        // With exceptions switched off, a broken file parses to a discarded value, which is not an
        // object, so the next line skips it like any template without components.
        nlohmann::json t = nlohmann::json::parse(in, nullptr, false);
        if (!t.is_object() || !t.contains("components")) continue;
        for (const auto& c : t["components"]) {
            if (c.value("type", "") != "Monster") continue;
            MonsterTemplate m;
            // A template without a name takes its file name without the extension: wolf.json gives
            // "wolf".
            m.name = t.value("name", f.stem().string());
            m.MonsterID = c.value("MonsterID", "");
            m.level = c.value("level", 1);
            // Entries that are not integers are dropped. The order of the rest is kept, and it
            // decides the order in which the exports list the drops.
            if (c.contains("dropLevels") && c["dropLevels"].is_array())
                for (const auto& l : c["dropLevels"])
                    if (l.is_number_integer()) m.dropLevels.push_back(l.get<int32_t>());
            out.push_back(std::move(m));
            // The first Monster component stands for the template; further ones are not read.
            break;
        }
    }
    return out;
}

// Null entries and definitions without an ItemID are skipped silently. The map does not own the
// definitions, and it never holds a null, which ItemsJson relies on. Its keys sort as text, so
// "10" comes before "9".
std::map<std::string, const ScriptableItem*> ItemsById(const std::vector<const ScriptableItem*>& all) {
    std::map<std::string, const ScriptableItem*> out;
    for (const ScriptableItem* d : all) {
        if (!d || d->ItemID.empty()) continue;
        // emplace leaves the earlier definition in place when the ID is taken, so the out[...] in
        // the warning reads the one that was kept.
        if (!out.emplace(d->ItemID, d).second)
            Log::Warning("exports: " + d->name + " has the ItemID " + d->ItemID + " of " + out[d->ItemID]->name +
                         "; it is left out");
    }
    return out;
}

// A monster without drops still gets its header, and one without a row in the monster table is
// listed too, since the table is not consulted here.
std::string DropsText(const Content& c) {
    std::string file;
    for (const MonsterTemplate& m : c.monsters) {
        std::string block = m.name + ":\n";
        // Kept over all levels of one monster and compared by whole asset name: "sword" is still
        // listed after "sword_plus", but not again when a later level repeats it.
        std::set<std::string> listed;
        for (int32_t level : m.dropLevels) {
            const auto* table = Table(c, level);
            if (!table) continue;
            for (const ItemDropChance& row : *table) {
                // The null test has to come first, because a row may carry no item.
                if (!row.item || !listed.insert(row.item->name).second) continue;
                block += row.item->name + " - " + Dil::Get(row.item->name) + "\n";
            }
        }
        file += block + "\n\n";
    }
    return file;
}

// The value array is read by position: 0 exp, 1 np, 2 hp, 3 defense, 4 attack, 5 coins. A change
// of that order in GetMonsterValues would swap fields here without an error.
nlohmann::ordered_json MonstersJson(const Content& c) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const MonsterTemplate& m : c.monsters) {
        // Without a MobManager no monster has values, so each is left out with a warning and the
        // result is an empty object.
        auto values = c.mobs ? c.mobs->GetMonsterValues(m.MonsterID) : std::nullopt;
        if (!values) {
            Log::Warning("exports: monster " + m.name + " (" + m.MonsterID + ") has no row in the monster table; left out");
            continue;
        }
        if (out.contains(m.name)) {
            Log::Warning("exports: a second monster named " + m.name + " is left out");
            continue;
        }
        std::string drops;
        // Unlike DropsText, this compares the Dil text and not the asset name, so two items with
        // the same text appear once.
        std::set<std::string> listed;
        for (int32_t level : m.dropLevels)
            if (const auto* table = Table(c, level))
                for (const ItemDropChance& row : *table) {
                    if (!row.item) continue;
                    const std::string name = Dil::Get(row.item->name);
                    if (listed.insert(name).second) drops += name + ",";
                }
        const auto& v = *values;
        // ordered_json keeps this order in the file. The numbers are written as strings.
        out[m.name] = nlohmann::ordered_json{{"name", m.name},
                                             {"level", std::to_string(m.level)},
                                             {"hp", std::to_string(v[2])},
                                             {"attack", std::to_string(v[4])},
                                             {"defense", std::to_string(v[3])},
                                             {"np", std::to_string(v[1])},
                                             {"coins", std::to_string(v[5])},
                                             {"exp", std::to_string(v[0])},
                                             {"drops", drops}};
    }
    return out;
}

nlohmann::ordered_json ItemsJson(const Content& c) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [id, def] : c.itemsById) {
        // Potions, boxes and other definitions that are not EquipmentItem get no entry of their
        // own, but boxes still count as a source further down.
        const auto* e = dynamic_cast<const EquipmentItem*>(def);
        if (!e) continue;
        if (!c.items || c.items->ItemIndex(id) < 0) {
            Log::Warning("exports: item " + e->name + " (" + id + ") has no row in the item table; left out");
            continue;
        }
        // The key comes from the displayed text, so two different items can want the same one. The
        // one whose ItemID sorts first as text gets it.
        const std::string key = Underscored(Dil::Get(e->name));
        if (out.contains(key)) {
            Log::Warning("exports: item " + e->name + " has the key " + key + " of another item; left out");
            continue;
        }
        std::vector<std::string> monsters, boxes, damage, defense;
        for (const MonsterTemplate& m : c.monsters) {
            bool found = false;
            for (int32_t level : m.dropLevels) {
                const auto* table = Table(c, level);
                if (!table) continue;
                found = std::any_of(table->begin(), table->end(),
                                    [&](const ItemDropChance& r) { return r.item && r.item->name == e->name; });
                // Needed for the result as well as for speed: the next level would overwrite
                // found, and a drop seen at level 0 would be lost if level 1 lacks it.
                if (found) break;
            }
            if (found) monsters.push_back(Underscored(m.name));
        }
        for (const auto& [boxId, box] : c.itemsById) {
            // A box drops from the table of its first quality level alone; the others are not
            // looked at. The empty test guards the front() below.
            if (!box->isCrackable || box->itemQualityLevels.empty()) continue;
            if (const auto* table = Table(c, box->itemQualityLevels.front()))
                for (const ItemDropChance& r : *table)
                    if (r.item && r.item->name == e->name) boxes.push_back(box->name);
        }
        // Nine values, for 0 up to and including 8, so each joined list holds eight commas.
        for (int32_t arti = 0; arti <= 8; ++arti) {
            damage.push_back(std::to_string(c.items->GetItemDamage(id, arti)));
            defense.push_back(std::to_string(c.items->GetItemDefense(id, arti)));
        }
        const std::string itemClass = ClassText(*e);
        nlohmann::ordered_json entry{{"nameId", e->name}, {"name", Dil::Get(e->name)}};
        entry["itemClass"] = itemClass.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(itemClass);
        // The field names and the members differ: itemType comes from ItemKind, and itemJob from
        // ItemType.
        entry["itemType"] = e->ItemKind;
        entry["itemJob"] = e->ItemType;
        entry["monsterDrops"] = Joined(monsters);
        entry["treasureDrops"] = Joined(boxes);
        entry["damageLevels"] = Joined(damage);
        entry["defenseLevels"] = Joined(defense);
        entry["upgradable"] = e->IsUpgradable ? "True" : "False";
        out[key] = std::move(entry);
    }
    return out;
}

// Binary mode keeps "\n" as one byte on every platform, and an existing file is replaced. A bare
// name such as "Drops.txt" has no parent path, so no folder is made for it.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open leaves the stream in the same failed state as a failed write, so one test
    // after writing covers both.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string FileNameOf(const std::string& assetName) {
    std::string out;
    bool inRun = false;
    for (char ch : assetName) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 letter are negative and would count
        // as control characters. The cast keeps them in the name.
        const auto u = static_cast<unsigned char>(ch);
        const bool bad = u < 0x20 || std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos;
        if (bad) {
            if (!inRun) out += '_';
            inRun = true;
        } else {
            out += ch;
            inRun = false;
        }
    }
    // Trailing dots go as one group: "b..." gives "b_", and a name of dots alone gives "_".
    std::size_t dots = 0;
    while (dots < out.size() && out[out.size() - 1 - dots] == '.') ++dots;
    if (dots) out = out.substr(0, out.size() - dots) + "_";
    if (out.empty()) out = "_";
    return out;
}

RgbaImage Crop(const RgbaImage& frame, const ScreenRect& r) {
    // Screen points start at the lower left; the frame's first row is the top.
    const int x0 = std::clamp(static_cast<int>(r.x), 0, frame.width), x1 = std::clamp(static_cast<int>(r.x + r.width), 0, frame.width);
    // With 100 rows and a rectangle at y 10 of height 20, y runs from 29 down to 10, which reads
    // frame rows 70 to 89 from top to bottom. The result therefore has its top row first, like the
    // frame. The clamps cut off what lies outside.
    const int y0 = std::clamp(static_cast<int>(r.y), 0, frame.height), y1 = std::clamp(static_cast<int>(r.y + r.height), 0, frame.height);
    RgbaImage out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = y1 - 1; y >= y0; --y) {
        const int row = frame.height - 1 - y;
        const auto* p = &frame.pixels[(static_cast<std::size_t>(row) * frame.width + x0) * 4];
        out.pixels.insert(out.pixels.end(), p, p + static_cast<std::size_t>(out.width) * 4);
    }
    return out;
}

void BeginTool() {
    ++g_tools;
    g_anyTool = true;
}

void EndTool() {
    // The decrement stands first so that the count falls in runs without "-tool" too; only the
    // quit depends on the argument.
    if (--g_tools <= 0 && g_anyTool && Application::HasArg("-tool")) {
        Log::Info("tools finished");
        Application::Quit(0);
    }
}

}  // namespace Exports

using namespace Exports;

namespace {

// A missing tag or component leaves its pointer null, and the exports treat that as having no such
// table. The templates are read from disk again on each call.
Exports::Content SceneContent() {
    Content c;
    c.monsters = ShippedMonsters();
    c.itemsById = ItemsById(ScriptableItem::BuiltIn());
    if (SceneObject* o = Scene::FindWithTag("DropChancesManager")) {
        c.drops = o->GetComponent<DropChancesManager>();
        c.mobs = o->GetComponent<MobManager>();
    }
    if (SceneObject* o = Scene::FindWithTag("ItemManager")) c.items = o->GetComponent<ItemManager>();
    return c;
}

// A failed write is logged and not passed on, so the calling tool still reaches its EndTool.
void Write(const std::string& file, const std::string& text) {
    try {
        WriteText(file, text);
        Log::Info("exports: " + (std::filesystem::current_path() / file).string() + " written");
    } catch (const std::exception& e) {
        Log::Error(std::string("exports: ") + e.what());
    }
}

}  // namespace

void DropList::Awake() { BeginTool(); }

void DropList::Start() {
    Write("Drops.txt", DropsText(SceneContent()));
    EndTool();
}

Exports::Content WikiDatabaseCreator::Gather() const { return SceneContent(); }

void WikiDatabaseCreator::Awake() { BeginTool(); }

void WikiDatabaseCreator::Start() {
    // EndTool belongs inside the callback: called from Start itself, it could end the run before
    // the files exist.
    After(3, [this] {
        CreateJsonNowMonster();
        if (withItems) CreateJsonNowForItms();
        EndTool();
    });
}

void WikiDatabaseCreator::CreateJsonNowMonster() {
    Write("WikiDatabaseForMonsters.json", MonstersJson(Gather()).dump(2) + "\n");
}

void WikiDatabaseCreator::CreateJsonNowForItms() {
    Write("WikiDatabaseForItems.json", ItemsJson(Gather()).dump(2) + "\n");
}

void SaveSpritesToFile::Start() {
    // sprites must be filled before Run starts, as Run walks it. Items without an image get no
    // picture.
    for (const auto& [id, def] : ItemsById(ScriptableItem::BuiltIn()))
        if (!def->image.empty()) sprites[id] = def->image;
    if (autoRun_) StartRoutine(Run());
}

void SaveSpritesToFile::Awake() {
    // Each Run ends with one EndTool, so each needs one BeginTool before it. Kaydet makes its own,
    // and a component that does not run by itself must not raise the count here.
    if (autoRun_) BeginTool();
}

void SaveSpritesToFile::Kaydet() {
    BeginTool();
    StartRoutine(Run());
}

Routine SaveSpritesToFile::Run() {
    SceneObject* stage = Scene::Find(stage_);
    Image* image = stage ? stage->GetComponent<Image>() : nullptr;
    if (!image || !Window::windowed()) {
        Log::Error("exports: item pictures need the window and the stage \"" + stage_ + "\"");
        // Leaving without this would keep the count above zero, and a "-tool" run would never
        // quit.
        EndTool();
        co_return;
    }
    std::filesystem::create_directories("Item Images");
    for (const auto& [id, sprite] : sprites) {
        // The new sprite gets a frame before RenderNow draws it, and Capture comes last so that
        // the picture shows this item and not the one before.
        image->SetSprite(sprite);
        co_await NextFrame();
        Window::RenderNow();
        const std::string file = "Item Images/" + FileNameOf(id) + ".png";
        try {
            WritePng(file, Crop(Window::Capture(), stage->GetComponent<RectTransform>()->screenRect()));
        } catch (const std::exception& e) {
            // Caught per item, so one picture that fails does not stop the others.
            Log::Error("exports: " + file + ": " + e.what());
        }
    }
    Log::Info("exports: " + std::to_string(sprites.size()) + " item pictures written to Item Images");
    EndTool();
}

void SnapshotItem::Awake() { BeginTool(); }

void SnapshotItem::Start() {
    for (const auto& [id, def] : ItemsById(ScriptableItem::BuiltIn())) ItemFromID.push_back(def);
    StartRoutine(Run());
}

Routine SnapshotItem::Run() {
    SceneObject* stage = Scene::Find(stage_);
    if (!stage || !Window::windowed()) {
        Log::Error("exports: weapon icons need the window and the stage \"" + stage_ + "\"");
        EndTool();
        co_return;
    }
    for (currentCount = 0; currentCount < static_cast<int32_t>(ItemFromID.size()); ++currentCount) {
        // The stage is emptied before each item. The loop ends because DestroyImmediate removes
        // the child at once; a delayed removal would leave childCount unchanged.
        co_await NextFrame();
        while (stage->transform().childCount() > 0) Scene::DestroyImmediate(stage->transform().GetChild(0).sceneObject());
        const auto* e = dynamic_cast<const EquipmentItem*>(ItemFromID[static_cast<std::size_t>(currentCount)]);
        const ScriptableItem& item = *ItemFromID[static_cast<std::size_t>(currentCount)];
        Log::Info(item.name);
        // "silah_" may stand anywhere in the name, not just at its start. What is skipped waits
        // briefly and leaves no file.
        if (!e || item.name.find("silah_") == std::string::npos) {
            co_await WaitSeconds(0.1f);
            continue;
        }
        // The weapon's model, or until art exists a blade in the colour of its icon.
        if (!e->modelPrefab.empty() && Scene::TemplateExists(e->modelPrefab)) {
            Scene::Instantiate(e->modelPrefab, &stage->transform());
        } else {
            SceneObject& blade = SceneObject::Create(item.name, &stage->transform());
            blade.transform().SetLocalScale({0.35f, 3.2f, 0.12f});
            auto& r = blade.AddComponent<Renderer>();
            r.mesh = "Cube";
            // An item without an image takes its colour from its asset name instead.
            r.material().SetColorMain(UiAtlas::TileColor(item.image.empty() ? item.name : item.image));
            r.material().SetFloat("_Brightness", 1.4f);
            SceneObject& guard = SceneObject::Create("Guard", &stage->transform());
            guard.transform().SetLocalPosition({0, -1.2f, 0});
            guard.transform().SetLocalScale({1.2f, 0.18f, 0.3f});
            auto& g = guard.AddComponent<Renderer>();
            g.mesh = "Cube";
            g.material().SetColorMain({0.35f, 0.3f, 0.25f, 1});
        }
        co_await WaitSeconds(wait_);
        Window::RenderNow();
        RgbaImage frame = Window::Capture();
        // The middle square of the frame.
        const int side = std::min(frame.width, frame.height);
        // A 1920 by 1080 frame has side 1080 and x 420, so Crop keeps columns 420 to 1499 and
        // every row.
        ScreenRect square{static_cast<float>(frame.width - side) / 2, static_cast<float>(frame.height - side) / 2,
                          static_cast<float>(side), static_cast<float>(side)};
        const std::filesystem::path file = std::filesystem::path("Snapshots") / (FileNameOf(item.name) + ".png");
        try {
            std::filesystem::create_directories("Snapshots");
            WritePng(file.string(), Crop(frame, square));
            Log::Info(item.name + " Kaydedildi.");
        } catch (const std::exception& ex) {
            Log::Error("exports: " + file.string() + ": " + ex.what());
        }
        co_await WaitSeconds(next_);
    }
    EndTool();
}
