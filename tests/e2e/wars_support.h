#pragma once
// What the road tests of the wars share: map servers on one data folder (or, for a second host,
// another folder on the same PostgreSQL database), players who enter them, the game master's
// words and a timetable entry a few seconds ahead.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "chat/chat.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "foundation/utils.h"
#include "net/remote_calls.h"
#include "platform/engine/engine.h"
#include "platform/prefs/prefs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/travel/travel.h"

namespace wars_road {

using namespace std::chrono_literals;
using e2e::Driver;
using Client = std::unique_ptr<ClientConnection>;

class WarsProcesses : public play::DriverTest {
protected:
    void SetUp() override {
        play::DriverTest::SetUp();
        if (IsSkipped()) return;
        std::ofstream ini(folder_->path() / "server.ini", std::ios::app);
        ini << "admin_account=boss\nadmin_character=Admin\n";
        if (database()) ini << "bus=database\n";
        ini.close();
        TravelHooks::ResetForTests();
        TravelHooks::Current().LoadScene = [](const std::string&) {};
        PlayerClientHooks::Current().ShowPopup = [this](const std::string& key) { popups.push_back(key); };
    }
    void TearDown() override {
        Utils::ClientLocalPlayerHook() = nullptr;
        TravelHooks::ResetForTests();
        PlayerClientHooks::ResetForTests();
        play::DriverTest::TearDown();
        if (!secondHost_.empty()) std::filesystem::remove_all(secondHost_);
    }
    bool database() const { return GetParam() == Driver::PostgreSQL; }

    // The data folder of a second host on the same database: its own server.ini listening on
    // 127.0.0.2 and its own preference files; this host's servers listen on 127.0.0.1.
    std::string SecondHost() {
        if (!secondHost_.empty()) return secondHost_.string();
        secondHost_ = folder_->path().string() + "-host2";
        std::filesystem::create_directories(secondHost_);
        std::filesystem::copy_file(folder_->path() / "server.ini", secondHost_ / "server.ini");
        std::ofstream(secondHost_ / "server.ini", std::ios::app) << "listen_address=127.0.0.2\n";
        std::ofstream(folder_->path() / "server.ini", std::ios::app) << "listen_address=127.0.0.1\n";
        return secondHost_.string();
    }

    // A map server with its entrance open; one preference file for all on the local bus.
    // timeScale > 1: its game time runs that many times faster (a 600 s war in half a minute).
    uint16_t StartMap(e2e::GameProcess& p, const std::string& zone, int timeScale = 1, std::string dataPath = {}) {
        if (dataPath.empty()) dataPath = folder_->path().string();
        const std::string prefs =
            "GAME_PREFS_PATH=" + (database() ? dataPath + "/prefs.db." + zone : folder_->prefsFile());
        std::vector<std::string> args = {"-doruvida", "-zone", zone, "-ch", "1", "-port", "0", "-dataPath", dataPath};
        if (timeScale > 1) args.insert(args.end(), {"-testTimeScale", std::to_string(timeScale)});
        p.Start(args, {prefs});
        if (!p.WaitFor("channel 1 is open", 60s)) return 0;
        e2e::GameProcess op;
        op.Start({"-openEnterance", "-zone", zone, "-dataPath", dataPath}, {prefs});
        if (op.Wait(60s) != 0 || !p.WaitFor("entrance opened", 20s)) return 0;
        const std::string key = "listening on port ";
        auto at = p.output().find(key);
        return at == std::string::npos ? 0 : static_cast<uint16_t>(std::stoi(p.output().substr(at + key.size())));
    }
    // A player in the world; `first` makes the account and the character.
    Player* Enter(Client& c, const std::string& account, const std::string& name, uint16_t port, const std::string& zone,
                  bool first, uint8_t nation = 1) {
        if (first) {
            EXPECT_EQ(e2e::CreateAccount(*folder_, account, "pw " + account), 0);
        }
        c = play::Connect(account, "pw " + account, port);
        play::LoadMapScene(*c, zone);
        if (first) return play::EnterWorld(*c, name, 2, nation);
        if (!play::EnterLobby(*c, nation)) return nullptr;
        return play::SelectCharacter(*c, name, nation);
    }
    // "rizador" and "event" running, and the game master in the world on "rizador".
    Player* MapsAndGameMaster(e2e::GameProcess& riz, e2e::GameProcess& event, uint16_t& rizPort, uint16_t& eventPort,
                              Client& cAdmin, int eventTimeScale = 1, int rizadorTimeScale = 1) {
        EXPECT_EQ(e2e::CreateAccount(*folder_, "boss", "pw boss"), 0);
        if ((rizPort = StartMap(riz, "rizador", rizadorTimeScale)) == 0 || (eventPort = StartMap(event, "event", eventTimeScale)) == 0) {
            ADD_FAILURE() << riz.output() << event.output();
            return nullptr;
        }
        cAdmin = play::Connect("boss", "pw boss", rizPort);
        play::LoadMapScene(*cAdmin, "rizador");
        Player* admin = play::EnterWorld(*cAdmin, "Admin", 2, 1);
        if (!admin) {
            ADD_FAILURE() << riz.output();
            return nullptr;
        }
        Chat::Of(*admin)->OnSubmit("/makegm Admin");
        if (!e2e::PumpUntil([&] { return admin->GM.Get() == 2; })) {
            ADD_FAILURE() << riz.output();
            return nullptr;
        }
        return admin;
    }
    static void Gm(Player& gm, const std::string& line) {
        Chat::Of(gm)->OnSubmit("/gm " + line);
        e2e::PumpUntil([] { return false; }, 300ms);
    }
    static bool Near(const Player& p, Vector3 at, float within = 2.0f) {
        const Vector3 d = p.transform().position() - at;
        return d.x * d.x + d.z * d.z < within * within;
    }
    // A timetable entry a few seconds ahead, written by the game master's schedule word.
    static void ScheduleSoon(Player& gm, const std::string& code, int seconds = 3) {
        std::time_t at = std::time(nullptr) + seconds;
        std::tm t{};
        localtime_r(&at, &t);
        Gm(gm, "scheduleEvent " + code + " " + std::to_string(t.tm_sec) + " " + std::to_string(t.tm_hour) + " " +
                   std::to_string(t.tm_min) + " -1");
    }
    // The game master stands at `near` ("x z"), summons the player, who hits the NPC until it is
    // hurt, and fells it: the fall is credited to the player who hurt it most.
    static bool HitAndFell(Player& gm, Player& me, ClientConnection& c, uint64_t npcSceneId, const std::string& near) {
        Gm(gm, "tp " + near);
        Gm(gm, "summon " + me.entityName());
        NetworkIdentity* npc = nullptr;
        if (!e2e::PumpUntil([&] { return (npc = play::SceneObjectOnClient(c, npcSceneId)) != nullptr; }, 15s)) {
            ADD_FAILURE() << "NPC " << npcSceneId << " never spawned on the client";
            return false;
        }
        Entity* body = npc->GetComponent<Entity>();
        const int skill = play::SkillIndex(me, "mage_normal_attack");
        if (skill < 0 || !play::Attack(me, *npc, skill, [&] { return body->health() < body->healthMax.Get(); }, 30s)) {
            ADD_FAILURE() << "no hit on NPC " << npcSceneId << ": skill " << skill << ", health " << body->health();
            return false;
        }
        Gm(gm, "killEntityById " + std::to_string(npc->netId()));
        return true;
    }
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    static void ResetClient() {
        Engine::ResetForTests();
        e2e::PrepareClientProcess();
        RemoteCalls::ResetForTests();
    }
    std::vector<std::string> popups;

private:
    std::filesystem::path secondHost_;
};

}  // namespace wars_road
