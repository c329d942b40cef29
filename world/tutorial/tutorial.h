#pragma once
// The first steps of a new character: the tutorial area of the starting map (the server moves a
// level-1 character there and the client plays the tutorial object's steps), its skip, and the
// mining panel (the aggro area is world/aggro_area.h).
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/physics/collider.h"

class Entity;
class Player;

// The scene object of the starting map that knows the tutorial's start point and template.
class IsThereATutorial : public Component {
public:
    IsThereATutorial() = default;
    explicit IsThereATutorial(const nlohmann::json& settings);
    Vector3 tutorialStartPoint;
    std::string tutorial;  // template of the tutorial object
    float areaRadius = 100;  // how far from the start point the tutorial area reaches
    Player* player = nullptr;
    void Update() override;
};

struct TutorialStep {
    bool gereksinimSaglandi = false;
    bool dontPlaySound = false;
    bool soundSetted = false;
    float stepDuration = 0;
    bool autoNext = false;
    float clipLength = 0;  // the voice's length (no audio here: the template gives it)
    std::vector<std::string> activateGO;
};

// On the tutorial object: the step driver (client).
class TutorialManager : public Component {
public:
    TutorialManager() = default;
    explicit TutorialManager(const nlohmann::json& settings);
    int32_t step = 0;
    float LastTime = 0;
    std::vector<TutorialStep> steps;
    std::string NoticeText;
    Handle<Player> myPlayer;  // the local player goes with its connection
    float CamYTemp = 414.9f;
    Vector3 playerPosTemp;
    // The camera's rotation about the vertical axis (the camera feature writes it).
    float cameraY = 0;
    // Panel states the conditions read (the HUD writes them).
    bool characterPanelOpen = false, equipmentPanelOpen = false, skillsPanelOpen = false;

    void Update() override;
    void Skip();
    void Checkpoint(int32_t stepIndex);

private:
    void TestConditions();
    void Advance();
};

// Trigger volume of the tutorial object: any collider entering meets its step.
class TutorialCheckpoint : public Component, public PhysicsMessages {
public:
    TutorialCheckpoint() = default;
    explicit TutorialCheckpoint(const nlohmann::json& settings);
    int32_t step = 0;
    void OnTriggerEnter(Collider& other) override;
};

// The client's mining panel.
class Mining : public Component {
public:
    bool panelShown = false;
    float time = 0;
    // Local log lines written by the panel (also given to the on-screen log).
    std::vector<std::string> logLines;
    void StartMining(Player& local);
    void StopMining(Player& local);
};

// The lighter guide on the HUD: a tutorial window for characters up to level 4, otherwise a
// support prompt once.
class InGameTutorial : public Component {
public:
    bool windowShown = false;
    bool supportPromptShown = false;
    bool kummandPanelKucukShown = false;
    int32_t simdiIndex = -1;
    // The nearest-target key's mode of the local player (0 "nearest_and_attack").
    int32_t ZKeyOnlySelect = -1;
    Player* player = nullptr;
    SceneObject* NewComponents = nullptr;

    void Start() override;
    void Town();
    void KummandPanelKucukGosterici();
    void KummandPanelKucukGizle() { kummandPanelKucukShown = false; }
    void NextStep(int32_t index) { simdiIndex = index; }
    void ShowPanel(int32_t) {}
    void ClearPanels();
    // Copies the object under its own parent, then moves the copy under NewComponents and shows it.
    SceneObject& CopyIntoContainer(SceneObject& original);

private:
    void Look();
};

namespace Tutorial {
void CmdPlayerInTutorial(Player& p);
void CmdSkipTutorial(Player& p);
// Whether the server sent this player into the tutorial and it is still inside its area.
bool InTutorial(Player& p);
}  // namespace Tutorial

void RegisterTutorialFeature();
