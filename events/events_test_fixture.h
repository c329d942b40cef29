#pragma once
// A map server scene on the manual clock with the event manager, a bus in a private
// preference file and hooks that record what the manager asked of the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "entities/entity_test_fixture.h"
#include "events/event_settings.h"
#include "platform/engine/scene.h"
#include "platform/prefs/prefs.h"
#include "platform/sql/test_database.h"
#include "server/db/database.h"
#include "server/db/shared_bus.h"

class EventsScene : public EntityScene {
protected:
    void SetUp() override {
        EntityScene::SetUp();
        // Local time is UTC here, so weekdays and hours follow the manual wall clock.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        folder_ = std::filesystem::temp_directory_path() / ("events_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        Prefs::UseFile(folder_ / "prefs.db");
        SharedBus::ResetForTests();
        EventHooks::ResetForTests();
        EventCodes::ResetForTests();
        calls.clear();
        EventHooks& h = EventHooks::Current();
        h.channel = [this] { return channel; };
        h.OpenEnterance = [this] { calls.push_back("open"); };
        h.CloseEnterance = [this] { calls.push_back("close"); };
        h.NoticeOnServer = [this](const std::string& t) { calls.push_back("notice " + t); };
        h.NoticeOnlyChat = [this](const std::string& t) { calls.push_back("chat " + t); };
        h.SendWhisperFromServer = [this](Player& p, const std::string& m, const std::string& whom) {
            calls.push_back("pm " + p.entityName() + " " + whom + " " + m);
        };
        h.Disconnect = [this](Player& p) { calls.push_back("disconnect " + p.entityName()); };
        h.TeleportTo = [this](Player& p, std::int32_t zone) {
            calls.push_back("teleport " + p.entityName() + " " + std::to_string(zone));
        };
    }
    void TearDown() override {
        SharedBus::ResetForTests();
        EventHooks::ResetForTests();
        EventCodes::ResetForTests();
        EntityScene::TearDown();
        Prefs::Close();
        Prefs::UseFile({});
        std::filesystem::remove_all(folder_);
    }

    // Loads an empty scene of that name with its event manager started.
    EventSettings& Manager(const std::string& scene) {
        Scene::LoadEmptyScene(scene);
        NetSide::sceneName = scene;
        SceneObject& o = SceneObject::Create("EventManager");
        o.SetTag("EventManager");
        EventSettings& m = o.AddComponent<EventSettings>();
        FrameLoop::Step(0.02);
        return m;
    }
    // Runs frames of 0.1 s for that long.
    static void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.1) FrameLoop::Step(0.1);
    }
    static SharedBus& Bus() { return SharedBus::Current(); }

    std::filesystem::path folder_;
    std::int32_t channel = 1;
    std::vector<std::string> calls;
};

// The same scene with the game's database (SQLite, schema and starting rows) open.
template <class Base = EventsScene>
class WithDatabase : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        db_ = std::make_unique<sql::TestDatabase>(sql::Dialect::SQLite);
        Database::Open(db_->Open(), true);
    }
    void TearDown() override {
        Database::Reset();
        db_.reset();
        Base::TearDown();
    }
    std::unique_ptr<sql::TestDatabase> db_;
};
