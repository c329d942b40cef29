/*
 * Brings new players through the tutorial and holds the client logic of the HUD guide and the
 * mining panel. The client's tutorial area asks for entry once it finds a local level 1 player,
 * the server moves the player there and records it, and its reply makes the client create the
 * tutorial object. From then on TutorialManager checks the current step on each update and moves
 * on when its condition is met. Skipping goes back to the server, which relies on its own record
 * and the player's position, not on the client's prefs. Client and server meet only through the
 * command names registered at the end.
 */
#include "world/tutorial/tutorial.h"

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_states.h"
#include "foundation/definition_json.h"
#include "foundation/dil.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "world/travel/travel.h"

namespace {

// Whether the server sent this player into the tutorial, kept on the player's object.
class TutorialState : public Component {
public:
    // Set on entry and cleared by the skip, so one entry allows one free return to town.
    bool sentIn = false;
};

IsThereATutorial* SceneTutorial() { return Scene::FindComponent<IsThereATutorial>(); }

// Gives the origin when the key is missing or is not an array of three. A text element inside such
// an array throws.
Vector3 ReadPoint(const nlohmann::json& j, const char* key) {
    if (!j.contains(key) || !j[key].is_array() || j[key].size() != 3) return {};
    return {j[key][0].get<float>(), j[key][1].get<float>(), j[key][2].get<float>()};
}

Player* LocalPlayer() {
    for (Player* p : Scene::FindComponents<Player>(false))
        if (p->isLocalPlayer()) return p;
    return nullptr;
}

// An object of the tutorial by name, inactive ones included.
SceneObject* FindChild(SceneObject& root, const std::string& name) {
    // Searches depth first, so with duplicate names the first match in child order wins. The root
    // itself is never compared.
    for (Transform* t : root.transform().children()) {
        if (t->sceneObject().name() == name) return &t->sceneObject();
        if (SceneObject* deeper = FindChild(t->sceneObject(), name)) return deeper;
    }
    return nullptr;
}

}  // namespace

// --- the tutorial area ---

IsThereATutorial::IsThereATutorial(const nlohmann::json& j) {
    tutorialStartPoint = ReadPoint(j, "tutorialStartPoint");
    ReadField(j, "tutorial", tutorial);
    ReadField(j, "areaRadius", areaRadius);
}

void IsThereATutorial::Update() {
    // The player field doubles as a latch: once the local player is found, the check below has run
    // and is not repeated by this instance.
    if (NetSide::serverActive || player) return;
    Player* local = LocalPlayer();
    if (!local) return;
    player = local;
    // The pref is kept per character name and written only when the server's reply arrives, so an
    // unanswered request leaves it at 0.
    if (local->level.Get() == 1 && Prefs::GetInt("tutorial_" + local->entityName()) == 0)
        PlayerCalls::SendCommand(*local, PlayerComp::PlayerScripts, "CmdPlayerInTutorial");
}

namespace Tutorial {

void CmdPlayerInTutorial(Player& p) {
    if (p.level.Get() != 1) return;
    IsThereATutorial* t = SceneTutorial();
    if (!t) return;
    Travel::Teleport(p, t->tutorialStartPoint);
    // The state component is reused on a second entry, which keeps a single record per player.
    auto* s = p.GetComponent<TutorialState>();
    if (!s) s = &p.sceneObject().AddComponent<TutorialState>();
    s->sentIn = true;
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetPlayerAddTutorial");
}

// The edge counts as inside: with an areaRadius of 50, a player 50 units from the start point is
// still in and one at 51 is not.
bool InTutorial(Player& p) {
    auto* s = p.GetComponent<TutorialState>();
    IsThereATutorial* t = SceneTutorial();
    return s && s->sentIn && t && Vector3::Distance(p.position(), t->tutorialStartPoint) <= t->areaRadius;
}

// The skip is a free town return: only for a player the tutorial took in and who is still there.
void CmdSkipTutorial(Player& p) {
    if (!InTutorial(p)) return;
    // InTutorial has already proved that the component exists. Clearing the flag before the return
    // makes a second skip fail that test.
    p.GetComponent<TutorialState>()->sentIn = false;
    Travel::TownNoCmd(p);
}

}  // namespace Tutorial

// --- the step driver (client) ---

TutorialManager::TutorialManager(const nlohmann::json& j) {
    if (!j.contains("steps")) return;
    // File order matters: a step's index selects its text and its case in TestConditions, so
    // inserting a step shifts every later one.
    for (const auto& s : j["steps"]) {
        TutorialStep step;
        ReadField(s, "dontPlaySound", step.dontPlaySound);
        ReadField(s, "stepDuration", step.stepDuration);
        ReadField(s, "autoNext", step.autoNext);
        ReadField(s, "clipLength", step.clipLength);
        ReadField(s, "activateGO", step.activateGO);
        steps.push_back(step);
    }
}

// Nothing runs in the first 15 s of the clock. A step's first update sets its text and its
// earliest end: opened at 20 s with a clipLength of 4, it is tested from 24 s on. stepDuration
// only has to be above 0, the wait itself comes from clipLength.
void TutorialManager::Update() {
    if (Time::time() < 15.0f || steps.empty()) return;
    if (step < 0 || step >= static_cast<int32_t>(steps.size())) return;
    TutorialStep& s = steps[static_cast<size_t>(step)];
    if (!s.soundSetted) {
        s.soundSetted = true;
        NoticeText = Dil::Get("tutorial_" + Dil::LangSelected() + "_" + std::to_string(step));
        LastTime = Time::time() + s.clipLength;
    }
    if (s.stepDuration > 0 && Time::time() >= LastTime) {
        // A condition met here leads to Advance on the next update, not in this one.
        if (!s.autoNext && !s.gereksinimSaglandi) TestConditions();
        else Advance();
    }
}

// The last step stays open. Old objects are hidden before new ones are shown, so an object named
// in both steps ends up visible.
void TutorialManager::Advance() {
    if (step + 1 >= static_cast<int32_t>(steps.size())) return;
    CamYTemp = cameraY;
    auto show = [this](const std::vector<std::string>& names, bool on) {
        for (const std::string& n : names)
            if (SceneObject* o = FindChild(sceneObject(), n)) o->SetActive(on);
    };
    show(steps[static_cast<size_t>(step)].activateGO, false);
    ++step;
    show(steps[static_cast<size_t>(step)].activateGO, true);
    if (step == 15) skillsPanelOpen = false;
}

// Runs on each update after the clip until the step is satisfied. Steps without a case here need
// autoNext or a checkpoint.
void TutorialManager::TestConditions() {
    Player* me = myPlayer.Get();
    if (!me) myPlayer = me = LocalPlayer();
    if (!me) return;
    TutorialStep& s = steps[static_cast<size_t>(step)];
    Vector3 pos = me->position();
    switch (step) {
        case 2: s.gereksinimSaglandi = cameraY != CamYTemp; break;
        // The threshold is a squared length, so a move of 0.00001 units since the previous test is
        // enough.
        case 3: s.gereksinimSaglandi = (pos - playerPosTemp).sqrMagnitude() >= 1e-10f; break;
        case 5: s.gereksinimSaglandi = characterPanelOpen; break;
        case 9:
            if (me->AttributesSpendable() == 0) {
                s.gereksinimSaglandi = true;
                characterPanelOpen = false;
            }
            break;
        case 10: s.gereksinimSaglandi = equipmentPanelOpen; break;
        case 11:
            if (me->Equipped(6) || me->Equipped(8)) {
                s.gereksinimSaglandi = true;
                equipmentPanelOpen = false;
            }
            break;
        case 12: s.gereksinimSaglandi = skillsPanelOpen; break;
        case 18:
        case 19: s.gereksinimSaglandi = me->target() != nullptr; break;
        case 23:
            // More than 1000 units between two tests means a warp out of the area, which ends the
            // tutorial.
            if (Vector3::Distance(pos, playerPosTemp) > 1000.0f) Scene::Destroy(sceneObject());
            break;
        default: break;
    }
    // Stored after the switch, because the cases above compare with the values of the previous
    // test.
    CamYTemp = cameraY;
    playerPosTemp = pos;
}

// A later step can be marked early. It then still plays its clip when its turn comes, but passes
// without a test.
void TutorialManager::Checkpoint(int32_t stepIndex) {
    if (stepIndex >= 0 && stepIndex < static_cast<int32_t>(steps.size()))
        steps[static_cast<size_t>(stepIndex)].gereksinimSaglandi = true;
}

// The local tutorial is removed at once, without waiting for the server's decision on the return.
void TutorialManager::Skip() {
    if (Player* local = LocalPlayer()) PlayerCalls::SendCommand(*local, PlayerComp::PlayerScripts, "CmdSkipTutorial");
    Scene::Destroy(sceneObject());
}

TutorialCheckpoint::TutorialCheckpoint(const nlohmann::json& j) { ReadField(j, "step", step); }

void TutorialCheckpoint::OnTriggerEnter(Collider&) {
    if (auto* m = GetComponentInParent<TutorialManager>()) m->Checkpoint(step);
}

// --- the HUD guide (client) ---

void InGameTutorial::Start() {
    if (NetSide::serverActive) return;
    Repeat(2.0f, 2.0f, [this] { Look(); }, "Look");
}

void InGameTutorial::Look() {
    if (!player) player = LocalPlayer();
    if (!player) return;
    // The search repeats every 2 s only until a player exists, so the choice below is made once.
    Cancel("Look");
    int32_t level = player->level.Get();
    if (level <= 4 && Prefs::GetInt("tutorial") == 0) {
        ZKeyOnlySelect = 0;
        windowShown = true;
        simdiIndex = 0;
    } else if (level <= 4 && Prefs::GetInt("DoYouNeedSupport") == 0) {
        After(20.0f, [this] {
            supportPromptShown = true;
            // Stored when the prompt appears, not when it is scheduled, so leaving within the 20 s
            // keeps it due for next time.
            Prefs::SetInt("DoYouNeedSupport", 1);
            Prefs::Save();
        }, "SupportPrompt");
    } else {
        windowShown = false;
        Scene::Destroy(sceneObject());
    }
}

void InGameTutorial::Town() {
    if (Player* local = LocalPlayer()) PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdTown");
}

void InGameTutorial::KummandPanelKucukGosterici() {
    kummandPanelKucukShown = !kummandPanelKucukShown;
    // Re-arms itself every half second while entry 24 is current, which makes the panel blink, and
    // stops after the index moves on.
    if (simdiIndex == 24) After(0.5f, [this] { KummandPanelKucukGosterici(); }, "KummandBlink");
}

void InGameTutorial::ClearPanels() {
    if (!NewComponents) return;
    while (NewComponents->transform().childCount() > 0) {
        SceneObject& child = NewComponents->transform().GetChild(0).sceneObject();
        // Detaching lowers childCount right away, so the loop ends even if the destroyed object
        // lingers.
        child.transform().SetParent(nullptr);
        Scene::Destroy(child);
    }
}

SceneObject& InGameTutorial::CopyIntoContainer(SceneObject& original) {
    Transform* parent = original.transform().parent();
    // The copy starts under the original's parent because a local scale only means the same size
    // there. Only then is it moved to the container, if there is one.
    SceneObject& copy = Scene::Instantiate(original, parent);
    copy.transform().SetPosition(original.transform().position());
    copy.transform().SetLocalScale(original.transform().localScale());
    if (NewComponents) copy.transform().SetParent(&NewComponents->transform());
    copy.SetActive(true);
    return copy;
}

// --- the mining panel ---

void Mining::StartMining(Player& local) {
    if (local.state() != StateEnum::IDLE) return;
    if (local.level.Get() < 30) {
        logLines.push_back("<color=#ff0000> above_30_for_mining </color>");
        return;
    }
    const ItemSlot* hand = local.Equipped(6);
    if (!hand || hand->item.name() != "silah_mattock") {
        logLines.push_back("<color=#ff0000> need_mattock_for_mining </color>");
        return;
    }
    time = 0;
    panelShown = true;
    PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdStartMine");
}

void Mining::StopMining(Player& local) {
    panelShown = false;
    PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdStopMine");
    time = 0;
}

// --- registration ---

namespace {

void TargetPlayerAddTutorialClient(Player& p) {
    if (!p.isLocalPlayer()) return;
    IsThereATutorial* t = SceneTutorial();
    if (!t) return;
    if (!t->tutorial.empty() && Scene::TemplateExists(t->tutorial)) Scene::Instantiate(t->tutorial, &t->transform());
    // Written even when the template does not exist, so the client does not ask for entry again.
    Prefs::SetInt("tutorial_" + p.entityName(), 1);
    Prefs::Save();
}

}  // namespace

// The IsRegistered tests keep a repeated call from registering a component twice. The command
// names must match the strings sent by the client code above.
void RegisterTutorialFeature() {
    if (!Scene::IsRegistered("IsThereATutorial")) Scene::RegisterComponent<IsThereATutorial>("IsThereATutorial");
    if (!Scene::IsRegistered("TutorialManager")) Scene::RegisterComponent<TutorialManager>("TutorialManager");
    if (!Scene::IsRegistered("TutorialCheckpoint"))
        Scene::RegisterComponent<TutorialCheckpoint>("TutorialCheckpoint");
    if (!Scene::IsRegistered("InGameTutorial")) Scene::RegisterComponent<InGameTutorial>("InGameTutorial");
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdPlayerInTutorial", &Tutorial::CmdPlayerInTutorial);
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdSkipTutorial", &Tutorial::CmdSkipTutorial);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetPlayerAddTutorial", &TargetPlayerAddTutorialClient);
}
