// Mods and nostalgia switches: the installed list, what a zone start applies, and the mods panel
// of the launcher against the web stand-in's mods host, tapped and typed as a player does.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

#include "client/entry/client_start.h"
#include "client/entry/client_test_support.h"
#include "platform/engine/engine.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/http/web_request.h"
#include "platform/input/input.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/display_backend.h"
#include "platform/presentation/presentation.h"
#include "platform/presentation/rendering.h"
#include "presentation/mods/mods.h"
#include "tools/web/web_service.h"

namespace {

using namespace std::chrono_literals;
using namespace ClientTest;

TEST(ModList, IdsAreExactAndPlain) {
    for (const char* good : {"ko-maps", "di-rezuvariro", "a1b"}) EXPECT_TRUE(Mods::IsValidId(good)) << good;
    for (const char* bad : {"", "ab", "Ko-maps", "ko maps", "ko,maps", "ko_maps", "../x"}) EXPECT_FALSE(Mods::IsValidId(bad)) << bad;
    // One string covers an empty part, a part that is too short, a duplicate and capitals; the
    // order of the survivors is checked too.
    EXPECT_EQ(Mods::Installed("ko-maps,,ab,ko-maps,BAD,ko-musics,"), (std::vector<std::string>{"ko-maps", "ko-musics"}));
    struct Link {
        const char* typed;
        std::optional<std::string> id;
    } links[] = {{"zun:mod:ko-maps", "ko-maps"}, {"zun:ko-maps", std::nullopt}, {"a:b:c:d", std::nullopt},
                 {"zun:mod:KO", std::nullopt}, {"zun:mod:", std::nullopt}};
    // The refused links have two parts, four parts, or three with a bad or empty id.
    for (const Link& l : links) EXPECT_EQ(Mods::IdFromLink(l.typed), l.id) << l.typed;
}

// Loads small scenes from JSON and runs frames by hand. The preferences outlive a scene, so they
// are cleared around each test, and a test sets them before it loads the scene whose Start reads
// them.
class ModsOnScene : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        RegisterPresentationComponents();
        Mods::RegisterComponents();
        Prefs::DeleteKey("mods");
        EncryptedPrefs::DeleteKey("Nostlg");
    }
    void TearDown() override {
        Scene::LoadEmptyScene("");
        Prefs::DeleteKey("mods");
        Engine::ResetForTests();
    }
    // A renderer with the single material "Grass", so any other name found later was put there by
    // a switch or a mod.
    static nlohmann::json Terrain(const char* name) {
        return {{"name", name}, {"components", {{{"type", "Renderer"}, {"mesh", "Cube"}, {"materials", {"Grass"}}}}}};
    }
    static std::string MaterialOf(const char* name) { return Scene::Find(name)->GetComponent<Renderer>()->materials[0].name; }
    // Builds the scene anew under the given name and runs one frame, enough for ModManager::Start.
    // Each call thus begins with fresh "Grass" terrains, whatever the zone before it had.
    void Zone(const std::string& scene) {
        nlohmann::json mm = {{"type", "ModManager"}, {"TerrainParent", "T1"}, {"Terrain2Parent", "T2"},
                             {"ModTerrainMaterial", "OldGrass"}, {"ModTerrain2Material", "OldRock"}};
        Scene::LoadSceneFromJson(scene, {{"objects", {Terrain("T1"), Terrain("T2"), {{"name", "Mods"}, {"components", {mm}}}}}});
        FrameLoop::RunFrame();
    }
};

TEST_F(ModsOnScene, MapModsChangeOnlyTheirScenes) {
    Prefs::SetString("mods", "ko-maps-extra,");
    EXPECT_FALSE(Mods::Has("ko-maps"));  // never by substring
    Prefs::SetString("mods", "ko-maps,ko-weapons,");
    // Neither preset that ModManager passes, 0 or 1, so -1 later proves the hook was not called.
    int weather = -1;
    Mods::SetWeather() = [&](int w) { weather = w; };
    Zone("emc");
    EXPECT_EQ(MaterialOf("T1"), "OldGrass");
    EXPECT_EQ(MaterialOf("T2"), "OldRock");
    EXPECT_EQ(weather, -1);
    EXPECT_EQ(Prefs::GetInt("modsystem1-koweapons"), 1);
    Zone("cz");
    EXPECT_EQ(MaterialOf("T1"), "OldGrass");
    // "cz" changes the first terrain only, although the second has a material set.
    EXPECT_EQ(MaterialOf("T2"), "Grass");
    EXPECT_EQ(weather, 0);
    // Both earlier mods are gone now, so the terrain must stay plain and the weapons flag must
    // fall back from 1 to 0.
    Prefs::SetString("mods", "ko-musics,");
    Zone("rizador");
    EXPECT_EQ(MaterialOf("T1"), "Grass");
    EXPECT_EQ(Prefs::GetInt("modsystem1-koweapons"), 0);
    // The hook is shared by the whole process and holds a reference to the local above, so it has
    // to be emptied before the test returns.
    Mods::SetWeather() = nullptr;
}

TEST_F(ModsOnScene, NostalgiaKeepsTheNewLookUnlessSwitchedOn) {
    // Both values run through the same scene: 0 must leave NewTree with "NewGrass", 1 OldTree with
    // "OldGrass".
    for (int nostalgia : {0, 1}) {
        EncryptedPrefs::SetInt("Nostlg", nostalgia);
        nlohmann::json gs = {{"type", "GraphicSwitcher"}, {"newObjects", {"NewTree"}}, {"oldObjects", {"OldTree"}},
                             {"Material1Objects", {"T1"}}, {"Material1_Old", "OldGrass"}, {"Material1_New", "NewGrass"}};
        Scene::LoadSceneFromJson("rizador", {{"objects", {Terrain("T1"), {{"name", "NewTree"}}, {{"name", "OldTree"}},
                                                           {{"name", "Switch"}, {"components", {gs}}}}}});
        FrameLoop::RunFrame();
        // The first frame runs Start; the second gives the destroyed object time to leave the
        // scene before it is looked up.
        FrameLoop::RunFrame();
        EXPECT_EQ(Scene::Find("NewTree") != nullptr, nostalgia == 0);
        EXPECT_EQ(Scene::Find("OldTree") != nullptr, nostalgia == 1);
        EXPECT_EQ(MaterialOf("T1"), nostalgia ? "OldGrass" : "NewGrass");
    }
}

// M1 has both models and must lose the old one; M2 has only the old one and must keep it.
TEST_F(ModsOnScene, AClientMonsterWithoutANewModelKeepsItsOldOne) {
    nlohmann::json both = {{"name", "M1"}, {"components", {{{"type", "MonsterSwitchNostalgia"}}}},
                           {"children", {{{"name", "New"}}, {{"name", "Old"}}}}};
    nlohmann::json oldOnly = {{"name", "M2"}, {"components", {{{"type", "MonsterSwitchNostalgia"}}}},
                              {"children", {{{"name", "Old"}, {"children", {{{"name", "Mesh"}}}}}}}};
    Scene::LoadSceneFromJson("rizador", {{"objects", {both, oldOnly}}});
    FrameLoop::RunFrame();
    FrameLoop::RunFrame();
    EXPECT_TRUE(Scene::Find("M1")->transform().Find("New"));
    EXPECT_FALSE(Scene::Find("M1")->transform().Find("Old"));
    // Looks for the mesh below Old, so the test would also notice a model that was kept but
    // stripped of its children.
    EXPECT_TRUE(Scene::Find("M2")->transform().Find("Old/Mesh"));
}

// The launcher's mods panel with the stand-in's mods host.
class ModsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        // The replies come over a real connection and the install steps wait in seconds, so time
        // has to pass by itself here.
        Time::UseRealClock();
        Input::ResetForTests();
        Screen::SetSize(1920, 1080);
        WebRequests::ResetForTests();
        // The process id in the name keeps test runs that overlap out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("mods-panel-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "web");
        WebStandIn::Options w;
        w.dataFolder = folder_ / "web";
        // Port 0 lets the system choose a free one. The real number is known only once the service
        // has started, so the client's webHost is put together after that.
        w.port = 0;
        web_ = std::make_unique<WebStandIn::WebService>(w);
        web_->Start();
        Mods::RegisterComponents();
        ClientOptions o;
        o.nographics = true;
        o.dataFolder = (folder_ / "client").string();
        o.webHost = "127.0.0.1:" + std::to_string(web_->port());
        o.webCaFile = web_->certificate().certificate.string();
        o.firstScene = "oyunGiris";
        backend_ = ClientStart::Prepare(o);
        Prefs::DeleteKey("mods");
        // The install's pacing, shortened: the steps are the same hundred.
        Scene::FindComponent<ModsUI>()->minStep = Scene::FindComponent<ModsUI>()->maxStep = 0.001f;
    }
    // The scene and the pending requests go before the service they talk to, and the folder goes
    // last, when nothing uses it any more.
    void TearDown() override {
        Scene::LoadEmptyScene("");
        WebRequests::ResetForTests();
        web_.reset();
        Engine::ResetForTests();
        std::filesystem::remove_all(folder_);
    }
    // Runs frames until the condition holds, or gives up with false after the limit. The condition
    // is tested before the first frame, so one that already holds costs none.
    static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            FrameLoop::RunFrame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void Install(const std::string& link) {
        TypeInto("modLink", link);
        Tap("InstallButton");
    }
    // A failed ASSERT leaves only this helper, so the test goes on with the popup unclosed. On
    // success the popup is closed, ready for the next message.
    void ExpectPopup(const std::string& text) {
        ASSERT_TRUE(Pump([&] { return IsShown("PopupPanel") && TextIn("PopupText") == text; })) << text << " / " << TextIn("PopupText");
        Tap("PopupClose");
    }
    std::filesystem::path folder_;
    std::unique_ptr<WebStandIn::WebService> web_;
    std::unique_ptr<DisplayBackend> backend_;
};

TEST_F(ModsPanel, AModInstallsAndUninstalls) {
    ASSERT_TRUE(Pump([] { return IsShown("ModsButton"); }));
    Tap("ModsButton");
    ASSERT_TRUE(IsShown("ModsPanel"));
    Install("zun:mod:ko-maps");
    // Appears once the service has answered the install check, so this wait covers the request.
    ASSERT_TRUE(Pump([] { return IsShown("modLoading"); }));
    EXPECT_FALSE(IsShown("installMod"));
    EXPECT_EQ(Prefs::GetString("mods"), "");  // not before the hundredth step
    // The row needs all the steps, the stored id and then a second request for the name and owner,
    // so it proves the whole path.
    ASSERT_TRUE(Pump([] { return IsShown("Mod_ko-maps"); }));
    EXPECT_EQ(Prefs::GetString("mods"), "ko-maps,");
    EXPECT_EQ(TextIn("Mod_ko-maps/ModName"), "Classic maps");
    EXPECT_EQ(TextIn("Mod_ko-maps/ModOwner"), "zun");
    EXPECT_TRUE(IsShown("installMod"));

    // Refusals: installed already, unknown to the host, not a link.
    Install("zun:mod:ko-maps");
    ExpectPopup("This mod is installed already.");
    Install("zun:mod:ko-map");  // a part of an installed id is an id of its own: asked for, and unknown
    ExpectPopup("No such mod.");
    // A bare id is one part instead of three and is refused without asking the service.
    Install("ko-maps");
    ExpectPopup("That is not a mod link.");
    EXPECT_EQ(Prefs::GetString("mods"), "ko-maps,");

    Tap("Mod_ko-maps/DeleteButton");
    ExpectPopup("The mod was removed.");
    EXPECT_EQ(Prefs::GetString("mods"), "");
    // Removing the last mod must take its row away too, not only empty the preference.
    ASSERT_TRUE(Pump([] { return !IsShown("Mod_ko-maps"); }));
}

}  // namespace
