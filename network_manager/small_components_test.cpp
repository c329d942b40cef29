/*
 * Checks the role-dependent components by running a small scene once as server and once as client,
 * then counting what is left and what was created. A separate case calls the online count report
 * directly and compares the requested path. The engine is reset around each test because command
 * line, scene and templates are shared by the process.
 */
#include <gtest/gtest.h>

#include "entities/player.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/small_components.h"
#include "platform/engine/engine.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"

#include <filesystem>
#include <unistd.h>

namespace {

class Role : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::ResetForTests();
        RegisterNetworkManagerComponents();
        Scene::RegisterTemplate("Marker", nlohmann::json{{"name", "Marker"}});
    }
    void TearDown() override { Engine::ResetForTests(); }
    void Load(bool server) {
        // The switch and the manager's SERVER flag below are set alike, since the spawner reads
        // only the manager.
        Application::SetCommandLine(server ? std::vector<std::string>{"game", "-doruvida"} : std::vector<std::string>{"game"});
        nlohmann::json scene = {
            {"objects",
             {{{"name", "A"}},
              {{"name", "B"}},
              {{"name", "Role"},
               {"components",
                {{{"type", "HideIfServer"}, {"destroyObject", {"A"}}, {"destroyObjectOnClient", {"B"}}},
                 {{"type", "SpawnGOIfServerOrClient"}, {"CLIENT", true}, {"templates", {"Marker"}}},
                 {{"type", "SpawnGOIfServerOrClient"}, {"SERVER", true}, {"templates", {"Marker", "Marker"}}}}}}}}};
        Scene::LoadSceneFromJson("role", scene);
        // A manager that only knows its role (it does not start a server here).
        SceneObject& net = SceneObject::Create("Net");
        net.AddComponent<NetworkManagerMMO>().SERVER = server;
        // 80 frames of 0.02 s make 1.6 s, enough to pass the spawner's delay of 1 s.
        FrameLoop::StepFrames(80, 0.02f);
    }
    int Markers() {
        int n = 0;
        // Instances carry the suffix "(Clone)", which tells them from an object named plainly
        // "Marker".
        for (SceneObject* o : Scene::RootObjects()) n += o->name() == "Marker(Clone)";
        return n;
    }
};

TEST_F(Role, ServerRemovesItsObjectsAndCreatesOnlyServerTemplates) {
    Load(true);
    EXPECT_EQ(Scene::Find("A"), nullptr);
    EXPECT_NE(Scene::Find("B"), nullptr);
    // The SERVER entry lists the template twice, giving two; the CLIENT entry adds none.
    EXPECT_EQ(Markers(), 2);
}

TEST_F(Role, ClientRemovesItsObjectsAndCreatesOnlyClientTemplatesOnce) {
    Load(false);
    EXPECT_NE(Scene::Find("A"), nullptr);
    EXPECT_EQ(Scene::Find("B"), nullptr);
    EXPECT_EQ(Markers(), 1);
}

TEST_F(Role, OnlineCountNamesTheNumberOfOnlinePlayers) {
    Application::SetCommandLine({"game", "-doruvida"});
    // The process id in the file name keeps test processes running at the same time apart.
    auto store = std::filesystem::temp_directory_path() / ("online-count-" + std::to_string(getpid()) + ".db");
    Prefs::UseFile(store);
    EncryptedPrefs::ResetForTests();
    SceneObject& o = SceneObject::Create("Count");
    auto& count = o.AddComponent<OnlineCount>();
    std::vector<SceneObject*> players;
    for (int i = 0; i < 37; ++i) {
        SceneObject& p = SceneObject::Create("P" + std::to_string(i));
        Player::AddOnline(p.AddComponent<Player>());
    }
    count.Report();
    // No manager exists in this test, hence channel 0.
    EXPECT_EQ(count.lastPath, "/onlineCount.php?sayi=37&zone=" + Scene::activeSceneName() + "&ch=0");
    // Loops over a copy of the map, because removing a player changes the original during the
    // walk.
    for (auto& [name, p] : std::unordered_map<std::string, Player*>(Player::onlinePlayers())) Player::RemoveOnline(*p);
    // The store is closed and deselected before its file and the key file beside it are deleted.
    Prefs::Close();
    Prefs::UseFile({});
    EncryptedPrefs::ResetForTests();
    std::filesystem::remove(store);
    std::filesystem::remove(store.string() + ".key");
}

}  // namespace
