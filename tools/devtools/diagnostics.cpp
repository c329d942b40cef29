/*
 * Reads engine state inside running test scenes and puts it where a developer can see it. The
 * components do not call one another: the scene creates them by name once
 * DevTools::RegisterComponents has run, and their settings come from its JSON. One-off work sits
 * in Awake or Start, repeated work in Update or FixedUpdate. Results stay in member fields, and
 * some also go to the log or, through ShowText, to a text on the same object. The hook of FarmTest
 * is static, so its instances share one.
 */
#include "tools/devtools/diagnostics.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "entities/player.h"
#include "foundation/scriptable_quest.h"
#include "foundation/utils.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/math/quaternion.h"
#include "platform/nav/nav_components.h"
#include "platform/presentation/animator.h"
#include "platform/ui/graphics.h"
#include "tools/devtools/content_exports.h"

namespace {

// An object without a UIText is accepted and the text is dropped, so a component can also run with
// the log alone.
void ShowText(Component& c, const std::string& text) {
    if (auto* t = c.GetComponent<UIText>()) t->SetText(text);
}

}  // namespace

// ---------------------------------------------------------------- storage folders

std::string SPEEDTEST::GetAndroidInternalFilesDir(bool android, const std::function<bool(const std::string&)>& isDirectory) {
    if (!android) return {};
    // The order is the priority. With a callback that accepts only "/sdcard", the first entry is
    // refused and "/sdcard" is returned without trying the rest.
    for (const char* d : {"/mnt/sdcard", "/sdcard", "/storage/sdcard0", "/storage/sdcard1"})
        if (isDirectory(d)) return d;
    return {};
}

std::string SPEEDTEST::Folders() {
#ifdef __ANDROID__
    const bool android = true;
#else
    const bool android = false;
#endif
    const std::string content = Application::contentPath();
    return "2: " + content + "\n3: " + Application::dataPath() + "\n4: " + content + "/resources\n5: " +
           GetAndroidInternalFilesDir(android, [](const std::string& d) {
               // With an error_code the check answers false for a path that cannot be read, where
               // the other overload would throw out of Update.
               std::error_code ec;
               return std::filesystem::is_directory(d, ec);
           });
}

void SPEEDTEST::Update() {
    // Refreshes about once a second of game time. The reset drops the remainder: with frames of
    // 0.4 s the text is renewed on every third frame, at 1.2 s.
    sayac += Time::deltaTime();
    if (sayac < 1) return;
    sayac = 0;
    const std::string text = Folders();
    ShowText(*this, text);
    // The text is set on each refresh but the log gets only changes. shown_ starts empty, so the
    // first refresh is logged.
    if (text != shown_) Log::Info("storage folders:\n" + text);
    shown_ = text;
}

// ---------------------------------------------------------------- real and game time

void SpeedHackTest::Step(Clock::time_point now, double stepSeconds) {
    // Without an earlier step there is nothing to measure from, and the maximum duration marks
    // that case.
    time = timeOld ? now - *timeOld : Clock::duration::max();
    // The first step and one after a pause count nothing.
    if (timeOld && time < std::chrono::milliseconds(5000)) {
        // The two sums use different units: toplam is real time in milliseconds, toplam2 game time
        // in seconds. Fifty steps of 0.02 s at normal speed give about 1000 and 1; at double game
        // speed the same real second gives about 1000 and 2.
        toplam += std::chrono::duration<double, std::milli>(time).count();
        toplam2 += stepSeconds;
    }
    // Moves on even when the step was not counted, so a pause of 10 s is left out once and the
    // next step is measured from its end.
    timeOld = now;
}

void SpeedHackTest::FixedUpdate() {
    Step(Clock::now(), Time::fixedDeltaTime());
    std::ostringstream t;
    t << toplam << "\n" << toplam2;
    ShowText(*this, t.str());
}

// ---------------------------------------------------------------- animation stepper

TestAnimations::TestAnimations(const nlohmann::json& s)
    : animations(Json::GetStrings(s, "animations")), idleAnimation(s.value("idleAnimation", "")) {}

void TestAnimations::Start() { animator = GetComponentInChildren<Animator>(); }

// Records the request even without an animator. An empty name leaves the animator on whatever it
// was playing.
void TestAnimations::PlayClip(const std::string& clip) {
    playing = clip;
    if (!clip.empty() && animator) animator->Play(clip);
}

void TestAnimations::Tekrar() {
    NowIdle = false;
    // Past either end nothing plays until the index is back in range.
    PlayClip(CurrentIndex >= 0 && CurrentIndex < static_cast<int>(animations.size())
                 ? animations[static_cast<std::size_t>(CurrentIndex)] : std::string());
}

void TestAnimations::Idle() {
    NowIdle = true;
    PlayClip(idleAnimation);
}

// Stepping alternates between idle and a clip. Index 0 while idle: the first call plays clip 1,
// the second returns to idle, the third plays clip 2. NowIdle starts false, so the very first call
// only goes to idle.
void TestAnimations::Sonraki() {
    if (!NowIdle) return Idle();
    ++CurrentIndex;
    Tekrar();
}

void TestAnimations::Onceki() {
    if (!NowIdle) return Idle();
    // The index is not clamped. From 0 it goes to -1, which plays nothing, and one step forward
    // from there reaches clip 0.
    --CurrentIndex;
    Tekrar();
}

// ---------------------------------------------------------------- model viewer

PreviewEditor::PreviewEditor(const nlohmann::json& s)
    : objects(Json::GetStrings(s, "objects")), simdiChar(s.value("simdiChar", 0)), parentName(s.value("parent", "")) {
    TempSimdiChar = simdiChar;
}

// Returns null for an index out of range or an unknown template. The handle in Update then stays
// empty and the build is tried again on the next frame.
SceneObject* PreviewEditor::Build(Vector3 at, bool customController) {
    if (simdiChar < 0 || simdiChar >= static_cast<int>(objects.size())) return nullptr;
    const std::string& name = objects[static_cast<std::size_t>(simdiChar)];
    if (!Scene::TemplateExists(name)) return nullptr;
    // An empty parentName puts the copy under this object; a name that is not found puts it under
    // no parent.
    SceneObject* parent = parentName.empty() ? &sceneObject() : Scene::Find(parentName);
    SceneObject& copy = Scene::Instantiate(name, parent ? &parent->transform() : nullptr);
    if (auto* agent = copy.GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    // Animation controllers are not separate resources in this engine layer: a template's
    // animator already carries its states, so the second copy differs only by its place.
    (void)customController;
    copy.transform().SetLocalPosition(at);
    // A preview of the equipment window would follow the player: the viewer stands still.
    for (Component* c : copy.GetComponents<Component>())
        if (c->typeName() == "PlayerPreview") c->SetEnabled(false);
    return &copy;
}

void PreviewEditor::Update() {
    // TempSimdiChar is the index the present copies were built from. On a change both copies are
    // destroyed at once, so that the handle checks below find them gone and rebuild in the same
    // call.
    if (simdiChar != TempSimdiChar) {
        simdiLevel = 0;
        TempSimdiChar = simdiChar;
        if (HumanObj) Scene::DestroyImmediate(*HumanObj.Get());
        if (VazezObj) Scene::DestroyImmediate(*VazezObj.Get());
    }
    if (!HumanObj) HumanObj = Build({-1, 0, 0}, false);
    if (!VazezObj) VazezObj = Build({1, 0, 0}, true);
}

// ---------------------------------------------------------------- quests, aim, targets

void QuestEditor::Start() {
    allQuests.clear();
    for (const auto& [hash, q] : ScriptableQuest::dict()) allQuests.push_back(q);
    // The dictionary is keyed by hash, so its order means nothing to a reader; the list is put in
    // order of name.
    std::sort(allQuests.begin(), allQuests.end(), [](const ScriptableQuest* a, const ScriptableQuest* b) { return a->name < b->name; });
    Log::Info("quest list: " + std::to_string(allQuests.size()) + " quests");
}

void DrawGizmoForMe::Update() {
    // Only the starting point comes from the mount. The direction is that of this object, turned
    // by the angle about the up axis; at angle 0 the marker lies straight ahead.
    Transform* mount = transform().Find("EffectMount");
    const Vector3 from = mount ? mount->position() : transform().position();
    const Vector3 dir = Quaternion::AngleAxis(angle, Vector3::up) * transform().forward();
    distantPosition = from + dir * distance;
}

std::function<void(Player&)>& FarmTest::TargetNearest() {
    // Created on first use, so it can be bound from any place at any time. The reference lets the
    // caller assign the function.
    static std::function<void(Player&)> fn;
    return fn;
}

void FarmTest::Update() {
    // The local player may not exist yet when the scene starts, so the lookup repeats each frame
    // until it finds one.
    if (!player) {
        player = Utils::ClientLocalPlayer();
        return;
    }
    // Calling an empty std::function throws, hence the test before the call.
    if (stardet && TargetNearest()) TargetNearest()(*player);
}

// ---------------------------------------------------------------- monsters, tags, version

GetMonsterIDs::GetMonsterIDs(const nlohmann::json& s) : monsters(Json::GetStrings(s, "monsters")) {}

void GetMonsterIDs::Start() {
    // The output follows the order of the shipped templates, not of the monsters list, and a
    // listed name without a template leaves no line. A template "Wolf" with ID 12 gives "Wolf-
    // ID:12".
    message.clear();
    for (const Exports::MonsterTemplate& m : Exports::ShippedMonsters())
        if (monsters.empty() || std::find(monsters.begin(), monsters.end(), m.name) != monsters.end())
            message += m.name + "- ID:" + m.MonsterID + "\n";
    Log::Info(message);
    ShowText(*this, message);
}

void FindObjectsByTag::Update() {
    // Rebuilt each frame, so the list does not keep pointers from earlier frames. An empty tag
    // gives an empty list without a search.
    objects = tags.empty() ? std::vector<SceneObject*>{} : Scene::FindAllWithTag(tags);
}

void EngineVersionCheck::Awake() {
    // A scene that names no version gets kEngineVersion as its default and so causes no warning.
    if (recommended != kEngineVersion)
        Log::Warning(std::string("this build runs engine layer ") + kEngineVersion + "; the scene recommends " + recommended +
                     (download.empty() ? std::string() : ", from " + download));
}

// Awake comes before Start, so the tool run is open before its countdown begins.
void ToolTimer::Awake() { Exports::BeginTool(); }

void ToolTimer::Start() {
    After(seconds, [] { Exports::EndTool(); });
}

namespace DevTools {
// The strings are the names under which scene data refers to the components. Renaming one here
// means changing the scenes that use it.
void RegisterComponents() {
    Scene::RegisterComponent<ToolTimer>("ToolTimer");
    Scene::RegisterComponent<DropList>("DropList");
    Scene::RegisterComponent<WikiDatabaseCreator>("WikiDatabaseCreator");
    Scene::RegisterComponent<SaveSpritesToFile>("SaveSpritesToFile");
    Scene::RegisterComponent<SnapshotItem>("SnapshotItem");
    Scene::RegisterComponent<SPEEDTEST>("SPEEDTEST");
    Scene::RegisterComponent<SpeedHackTest>("SpeedHackTest");
    Scene::RegisterComponent<TestAnimations>("TestAnimations");
    Scene::RegisterComponent<PreviewEditor>("PreviewEditor");
    Scene::RegisterComponent<QuestEditor>("QuestEditor");
    Scene::RegisterComponent<DrawGizmoForMe>("DrawGizmoForMe");
    Scene::RegisterComponent<FarmTest>("FarmTest");
    Scene::RegisterComponent<GetMonsterIDs>("GetMonsterIDs");
    Scene::RegisterComponent<FindObjectsByTag>("FindObjectsByTag");
    Scene::RegisterComponent<EngineVersionCheck>("EngineVersionCheck");
}
}  // namespace DevTools
