#pragma once
// The local player's control: the on-screen movement stick with its floating touch area and
// auto-run button, the aim stick of area skills, the per-frame client update of player objects
// (joystick movement, touch selection) and the client's side of choosing a target.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "chat/chat_presentation.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "platform/ui/event_system.h"
#include "presentation/camera_mmo.h"

class Player;
class NetworkIdentity;
class Entity;
class RectTransform;

// The axes shared by the sticks (tag "JoystickManager").
class JoystickManager : public Component {
public:
    JoystickManager() = default;
    explicit JoystickManager(const nlohmann::json& settings);
    float Horizontal = 0, Vertical = 0;
    float HorizontalSkill = 0, VerticalSkill = 0;
    Handle<Player> player;
    int i = 0;
    void Update() override;

    static JoystickManager* Find();
};

class JoystickArea;

// A knob: the movement stick (tag "MobilJoystick") or, with NovaJoystick set, the aim stick.
class Joystick : public Component,
                 public IOnScreenJoystick,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler {
public:
    Joystick() = default;
    explicit Joystick(const nlohmann::json& settings);
    int MovementRange = 100;
    Vector3 m_StartPos;
    bool NovaJoystick = false;
    bool isKosuyor = false;  // the run button latched the stick
    bool isBasti = false;    // the stick is held

    bool basti() const override { return isBasti; }
    bool Kosuyor() const override { return isKosuyor; }
    void Start() override;
    void Update() override;
    void OnPointerDown(PointerEventData& e) override { Press(e.position); }
    void OnDrag(PointerEventData& e) override { Drag(e.position); }
    void OnPointerUp(PointerEventData& e) override { Release(e.position); }
    void Press(Vector2 p);
    void Drag(Vector2 p);
    void Release(Vector2 p);
    JoystickArea* joystickArea();

private:
    Vector2 KnobOffset() const;
    std::string areaPath_;
    Handle<SceneObject> area_;
};

// The large touch zone of the floating movement stick.
class JoystickArea : public Component,
                     public IJoystick,
                     public IPointerDownHandler,
                     public IDragHandler,
                     public IPointerUpHandler {
public:
    JoystickArea() = default;
    explicit JoystickArea(const nlohmann::json& settings);
    Vector2 myStartSize;
    bool DontShowRun = false;
    bool clearTargetWhenJoystickPressed = true;
    int clearTargetms = 1000;

    void SetJoystickShown(bool shown) override { sceneObject().SetActive(shown); }
    void Start() override;
    void OnPointerDown(PointerEventData& e) override { Press(e.position); }
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override { Release(e.position); }
    void Press(Vector2 p);
    void Release(Vector2 p);
    void HideImages();
    void UpdateMySize();
    // Whether the point lies in the run button's rectangle, edges included.
    bool OverRunButton(Vector2 p);

    Joystick* joystick();
    SceneObject* joystickBack();
    SceneObject* JoystickImg();
    SceneObject* joystickKos();
    SceneObject* joystickKos2();

private:
    void ShowImages(bool on, bool runButton);
    std::string backPath_, knobPath_, runPath_, run2Path_, joystickPath_;
    std::vector<std::string> activePaths_;
    Handle<SceneObject> back_, knob_, run_, run2_, joystick_;
};

namespace LocalControl {

// The per-frame client update of every player object, bound as the player's client update.
void UpdateClient(Player& p);
// Joystick movement of this frame; the touch selection of this frame.
void WSADHandling(Player& p);
void SelectionHandling(Player& p);
// The client's target change: the command, and at once locally in IDLE or MOVING.
void SetTarget(Player& p, NetworkIdentity* target);
void ClearTarget(Player& p);
// Opens the loot window of a dead monster tapped again (bound by the loot window).
void SetOpenLoot(void (*open)());

void Register();

}  // namespace LocalControl
