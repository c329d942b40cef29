// The content exports on the shipped content and on a small fixture, and the diagnostics'
// rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "foundation/components.h"
#include "foundation/dil.h"
#include "foundation/item_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/scriptable_item.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/ui/widgets.h"
#include "tools/devtools/content_exports.h"
#include "tools/devtools/diagnostics.h"

namespace {

// Gives each test a folder of its own as the current directory, because the tools write to
// relative names. The process id in the folder's name keeps test processes that run at the same
// time apart.
class ShippedExports : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        RegisterFoundationComponents();
        RegisterUIComponents();
        DevTools::RegisterComponents();
        folder_ = std::filesystem::temp_directory_path() / ("exports-" + std::to_string(::getpid()));
        // The tests of one process share this name, and an earlier process may have had the same
        // id, so leftovers go first. Otherwise an old export could pass for a new one.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // Read before the change below, since TearDown has to return there.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        Scene::LoadEmptyScene("");
        Engine::ResetForTests();
        // The process leaves the folder before it is deleted, so the next test does not start in a
        // directory that no longer exists.
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(folder_);
    }
    // A missing file reads as an empty string. Parsing that as JSON throws, so an export that was
    // not written fails the test.
    static std::string Read(const std::string& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path folder_, old_;
};

TEST_F(ShippedExports, TheToolSceneWritesEveryShippedMonsterAndItem) {
    LogCapture log;
    auto& clock = Time::UseManualClock();
    Scene::LoadSceneNow("toolExports");
    // WikiDatabaseCreator writes its files from an After(3) callback. Five steps of 1 on the
    // manual clock go past that without real waiting.
    for (int i = 0; i < 5; ++i) {
        clock.Advance(1);
        FrameLoop::RunFrame();
    }
    const std::string drops = Read("Drops.txt");
    const auto monsters = nlohmann::json::parse(Read("WikiDatabaseForMonsters.json"));
    const auto items = nlohmann::json::parse(Read("WikiDatabaseForItems.json"));
    const auto shipped = Exports::ShippedMonsters();
    // Guards the loop below, which would pass without checking anything if no template were found.
    ASSERT_GT(shipped.size(), 40u);
    const auto* mobs = Scene::FindWithTag("DropChancesManager")->GetComponent<MobManager>();
    for (const auto& m : shipped) {
        EXPECT_NE(drops.find(m.name + ":\n"), std::string::npos) << m.name;
        // Every shipped monster has its row: none is left out.
        ASSERT_TRUE(mobs->GetMonsterValues(m.MonsterID)) << m.name;
        ASSERT_TRUE(monsters.contains(m.name)) << m.name;
        const auto& e = monsters[m.name];
        EXPECT_EQ(e["name"], m.name);
        EXPECT_EQ(e["exp"], std::to_string((*mobs->GetMonsterValues(m.MonsterID))[0]));
        const std::string d = e["drops"];
        // The drops list is either empty or ends in a comma, unlike the joined lists of the items
        // file checked further down.
        EXPECT_TRUE(d.empty() || d.back() == ',') << m.name;
        EXPECT_EQ(e.size(), 9u);
    }
    // Also shows that no two shipped monsters share a name, since the second would be left out and
    // make the file smaller.
    EXPECT_EQ(monsters.size(), shipped.size());
    std::size_t equipment = 0;
    for (const auto& [id, def] : Exports::ItemsById(ScriptableItem::BuiltIn())) {
        if (!dynamic_cast<const EquipmentItem*>(def)) {
            EXPECT_EQ(items.find(def->name), items.end());
            continue;
        }
        // An item without a row in the item table is left out, and said so.
        if (Scene::FindWithTag("ItemManager")->GetComponent<ItemManager>()->ItemIndex(id) < 0) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "item " + def->name + " (" + id + ") has no row")) << def->name;
            continue;
        }
        ++equipment;
        // Rebuilds the key the way ItemsJson does: the Dil text with spaces turned to underscores.
        std::string key = Dil::Get(def->name);
        std::replace(key.begin(), key.end(), ' ', '_');
        ASSERT_TRUE(items.contains(key)) << def->name;
        const auto& e = items[key];
        EXPECT_EQ(e["nameId"], def->name);
        EXPECT_EQ(e["upgradable"], def->IsUpgradable ? "True" : "False");
        const std::string damage = e["damageLevels"], fromMonsters = e["monsterDrops"];
        // Eight commas mean nine values, one for each step from 0 to 8.
        EXPECT_EQ(std::count(damage.begin(), damage.end(), ','), 8) << def->name;
        EXPECT_TRUE(fromMonsters.empty() || fromMonsters.back() != ',');
    }
    // Equal counts show that no equipment lost its key to another item, and that nothing else got
    // into the file.
    EXPECT_EQ(items.size(), equipment);
    // The order of the fields is the file's.
    const auto first = nlohmann::ordered_json::parse(Read("WikiDatabaseForItems.json")).begin().value();
    // The text was parsed as ordered_json for this check. Plain json would hand the keys back in
    // alphabetical order.
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"nameId", "name", "itemClass", "itemType", "itemJob", "monsterDrops",
                                               "treasureDrops", "damageLevels", "defenseLevels", "upgradable"}));
}

// A small fixture: names that contain one another, a repeated row, a monster without drops or
// without a table row, a box.
TEST_F(ShippedExports, DropsAreListedOncePerExactName) {
    ScriptableItem sword, swordPlus, potion, box;
    sword.name = "sword";
    swordPlus.name = "sword_plus";
    potion.name = "Goblin";  // a name that the monster's header contains
    box.name = "box";
    box.isCrackable = true;
    box.itemQualityLevels = {1};
    DropChancesManager drops;
    drops.types.resize(2);
    // "sword_plus" stands before "sword" so that a search by part of a name would wrongly take the
    // second for listed. The null row must be passed over, and the second sword must not appear
    // again.
    drops.types[0].dropChances = {{&swordPlus}, {nullptr}, {&sword}, {&potion}, {&sword}};
    drops.types[1].dropChances = {{&sword}, {&sword}};
    Exports::Content c;
    // Goblin's level 7 lies past the two types and is skipped. Its level 1 holds nothing but
    // swords, which level 0 has already listed.
    c.monsters = {{"Goblin", "1", 3, {0, 1, 7}}, {"Empty", "2", 1, {}}, {"Lost", "404", 1, {0}}};
    c.drops = &drops;
    // Lost has its block here although no monster row exists, because DropsText does not need one.
    // The names have no text of their own in Dil, so both sides of the dash are the same.
    EXPECT_EQ(Exports::DropsText(c),
              "Goblin:\nsword_plus - sword_plus\nsword - sword\nGoblin - Goblin\n\n\n"
              "Empty:\n\n\nLost:\nsword_plus - sword_plus\nsword - sword\nGoblin - Goblin\n\n\n");
    MobManager mobs;
    // There is no row for "404", the id of Lost, so MonstersJson has to leave that monster out.
    mobs.Load(R"({"mobs":[{"sSid":"1","strName":"Goblin","sLevel":3,"iExp":40,"iLoyalty":1,"iHpPoint":300,"sAc":5,"sDamage":9,"iMoney":12},
                          {"sSid":"2","strName":"Empty","iHpPoint":1}]})");
    c.mobs = &mobs;
    const auto m = Exports::MonstersJson(c);
    EXPECT_FALSE(m.contains("Lost"));  // no row: left out, the rest is written
    EXPECT_EQ(m["Goblin"]["drops"], "sword_plus,sword,Goblin,");
    EXPECT_EQ(m["Goblin"]["hp"], "300");
    EXPECT_EQ(m["Empty"]["drops"], "");
}

TEST(ExportFiles, NamesAndFolders) {
    // "<" is a run of its own and ">:" is one run of two, so each becomes a single underscore.
    EXPECT_EQ(Exports::FileNameOf("silah_a<b>:c"), "silah_a_b_c");
    // The two slashes and the backslash form one run, and the three dots at the end become one
    // underscore.
    EXPECT_EQ(Exports::FileNameOf("a//\\b..."), "a_b_");
    EXPECT_EQ(Exports::FileNameOf(""), "_");
    const auto dir = std::filesystem::temp_directory_path() / ("exports-dir-" + std::to_string(::getpid()));
    // Neither the folder nor "deep" inside it exists yet, so WriteText has to make both.
    Exports::WriteText(dir / "deep" / "f.txt", "x");
    EXPECT_TRUE(std::filesystem::exists(dir / "deep" / "f.txt"));
    std::filesystem::remove_all(dir);
}

TEST(Diagnostics, TimeTotalsSkipPauses) {
    SpeedHackTest t{nlohmann::json::object()};
    using namespace std::chrono;
    // Each later call moves now forward within its argument, so the steps fall at 0, 20, 6020 and
    // 6040 milliseconds from the start.
    auto now = SpeedHackTest::Clock::time_point(seconds(1000));
    t.Step(now, 0.02);  // the first step counts nothing
    t.Step(now += milliseconds(20), 0.02);
    t.Step(now += seconds(6), 0.02);  // after a pause
    t.Step(now += milliseconds(20), 0.02);
    // The second and the fourth step count: 2 times 20 milliseconds here, and 2 times 0.02 in
    // toplam2. The first step and the one after six seconds add to neither total.
    EXPECT_DOUBLE_EQ(t.toplam, 40);
    EXPECT_DOUBLE_EQ(t.toplam2, 0.04);
}

TEST(Diagnostics, AnimationStepperGoesThroughIdle) {
    // One object goes through the whole table, so each row depends on the position the rows before
    // it left. Changing their order changes what is expected.
    TestAnimations a{nlohmann::json{{"animations", {"attack", "cast"}}, {"idleAnimation", "idle"}}};
    struct Step {
        void (TestAnimations::*op)();
        std::string plays;
    } steps[] = {{&TestAnimations::Tekrar, "attack"}, {&TestAnimations::Sonraki, "idle"}, {&TestAnimations::Sonraki, "cast"},
                 {&TestAnimations::Sonraki, "idle"}, {&TestAnimations::Sonraki, ""},  // past the end: nothing
                 {&TestAnimations::Onceki, "idle"}, {&TestAnimations::Onceki, "cast"}};
    for (const Step& s : steps) {
        (a.*s.op)();
        EXPECT_EQ(a.playing, s.plays);
    }
}

TEST(Diagnostics, SdCardFolderIsTheFirstThatExists) {
    // Makes an existence check that is true for a single path, so the test does not depend on the
    // folders of the machine.
    auto only = [](std::string d) { return [d](const std::string& x) { return x == d; }; };
    EXPECT_EQ(SPEEDTEST::GetAndroidInternalFilesDir(true, only("/storage/sdcard0")), "/storage/sdcard0");
    EXPECT_EQ(SPEEDTEST::GetAndroidInternalFilesDir(true, only("/none")), "");
    // The folder exists for this check, yet the false first argument alone makes the result empty.
    EXPECT_EQ(SPEEDTEST::GetAndroidInternalFilesDir(false, only("/sdcard")), "");
    const std::string f = SPEEDTEST::Folders();
    // Takes what follows the last line break: the final entry, which has its number and no folder.
    EXPECT_EQ(f.substr(f.rfind('\n') + 1), "5: ");
}

}  // namespace
