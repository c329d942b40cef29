#pragma once
// Small diagnostics and test components of the test scenes: storage folders, real time against
// game time, an animation clip stepper, a side-by-side model viewer, the quest list, an aim
// marker, an automatic target test, a monster id lister, a tag finder and an engine version
// warning. What they show goes to a text on their object and to the log.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Animator;
class Player;
class ScriptableQuest;

// The version of this engine layer that the tool scenes name as recommended.
inline constexpr const char* kEngineVersion = "1.0";

class SPEEDTEST : public Component {
public:
    explicit SPEEDTEST(const nlohmann::json&) {}
    float sayac = 0;
    void Update() override;
    // The four lines the text shows.
    static std::string Folders();
    // The first SD-card folder that exists as a directory ("" off Android or when none does).
    static std::string GetAndroidInternalFilesDir(bool android, const std::function<bool(const std::string&)>& isDirectory);

private:
    std::string shown_;
};

class SpeedHackTest : public Component {
public:
    explicit SpeedHackTest(const nlohmann::json&) {}
    using Clock = std::chrono::system_clock;
    std::optional<Clock::time_point> timeOld;
    Clock::duration time{};
    double toplam = 0, toplam2 = 0;
    void FixedUpdate() override;
    // One physics step at `now` that advanced the game by `stepSeconds`.
    void Step(Clock::time_point now, double stepSeconds);
};

class TestAnimations : public Component {
public:
    explicit TestAnimations(const nlohmann::json& s);
    std::vector<std::string> animations;
    std::string idleAnimation;
    int CurrentIndex = 0;
    bool NowIdle = false;
    // The clip last played ("" when an index out of range played nothing).
    std::string playing;
    void Start() override;
    void Tekrar();
    void Idle();
    void Sonraki();
    void Onceki();

private:
    void PlayClip(const std::string& clip);
    Animator* animator = nullptr;
};

class PreviewEditor : public Component {
public:
    explicit PreviewEditor(const nlohmann::json& s);
    std::vector<std::string> objects;  // character templates
    int simdiChar = 0, TempSimdiChar = 0, simdiLevel = 0;
    std::string parentName;
    Handle<SceneObject> HumanObj, VazezObj;
    void Update() override;

private:
    SceneObject* Build(Vector3 at, bool customController);
};

class QuestEditor : public Component {
public:
    explicit QuestEditor(const nlohmann::json&) {}
    std::vector<const ScriptableQuest*> allQuests;
    void Start() override;
};

class DrawGizmoForMe : public Component {
public:
    explicit DrawGizmoForMe(const nlohmann::json& s) : angle(s.value("angle", 0.0f)), distance(s.value("distance", 10.0f)) {}
    float angle = 0, distance = 10;
    Vector3 distantPosition;
    void Update() override;
};

class FarmTest : public Component {
public:
    explicit FarmTest(const nlohmann::json& s) : stardet(s.value("stardet", false)) {}
    bool stardet = false;
    Player* player = nullptr;
    void Update() override;
    void Acckapa() { stardet = !stardet; }
    // The targeting of the local player's control binds this (until then the test does nothing).
    static std::function<void(Player&)>& TargetNearest();
};

class GetMonsterIDs : public Component {
public:
    explicit GetMonsterIDs(const nlohmann::json& s);
    std::vector<std::string> monsters;  // monster templates; empty: every shipped one
    std::string message;
    void Start() override;
};

class FindObjectsByTag : public Component {
public:
    explicit FindObjectsByTag(const nlohmann::json& s) : tags(s.value("tags", "")) {}
    std::string tags;
    std::vector<SceneObject*> objects;
    void Update() override;
};

class EngineVersionCheck : public Component {
public:
    explicit EngineVersionCheck(const nlohmann::json& s)
        : recommended(s.value("recommended", kEngineVersion)), download(s.value("download", "")) {}
    std::string recommended, download;
    void Awake() override;
};

// A run of a tool scene with "-tool" ends this many seconds after the scene starts.
class ToolTimer : public Component {
public:
    explicit ToolTimer(const nlohmann::json& s) : seconds(s.value("seconds", 3.0f)) {}
    float seconds = 3;
    void Awake() override;
    void Start() override;
};

namespace DevTools {
void RegisterComponents();
}
