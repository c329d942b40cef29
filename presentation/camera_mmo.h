#pragma once
// The local player's follow camera and what stands around it: the HUD camera buttons, the
// fading of scenery between the camera and the player, and the drag-to-orbit arena camera.
// The camera follows its target at `distance`, turns with one finger, zooms with a pinch,
// tilts with three fingers, lets a second finger look around while the first steers the
// on-screen joystick, turns around, shakes after area hits, and has a free mode for GMs.
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "chat/chat_presentation.h"
#include "platform/engine/scene_object.h"
#include "platform/input/input.h"
#include "platform/math/vector.h"
#include "platform/presentation/rendering.h"
#include "platform/ui/event_system.h"

// What the camera reads of the on-screen joystick (tag "MobilJoystick"): pressed and auto-running.
class IOnScreenJoystick {
public:
    virtual ~IOnScreenJoystick() = default;
    virtual bool basti() const = 0;
    virtual bool Kosuyor() const = 0;
};

class CameraMMO : public Component, public IFollowCamera {
public:
    CameraMMO() = default;
    explicit CameraMMO(const nlohmann::json& settings);
    void Start() override;
    void LateUpdate() override;

    Handle<SceneObject> target;
    int mouseButton = 0;
    float distance = 20;
    float minDistance = 3, maxDistance = 20;
    Vector3 offset;
    bool RotateAround = false;
    int RotateAroundSpeed = 50;
    Vector3 rotation;
    Vector2 startpos;
    float baslangicAcisi = 0;
    bool hareket = false;
    float carpan = 0.3f;
    float carpanSensitivity = 1;
    bool DoubleTouched = false;
    std::vector<Vector2> startTouchPositions;
    float startxAngle = 20, startDistance = 7;
    bool LockCam = false;
    int tekliEsik = 0, ciftEsik = 0, thirdEsik = 0;
    int touchCountTemp = -1;
    bool isJoystickPressedFirstly = false;
    int TouchIndexForLookArount = 1;
    bool isEndedAnyTouch = false;
    int screenW = 0;
    bool isNovaDroped = false;
    float lastTitreme = 0;
    float NovaJitterMaxAmont = 7, NovaJitteAmont = 5;
    float JitterSpeed = 170;
    int cameraShake = -1;
    float titremeZ = 0;
    int state = 1;
    bool jitterResetted = false;
    bool GMPCMODE = false;
    int solSag = 0;
    float LookBackwardTime = 0;

    void SetJitter(float Uzunluk, float JitterAmount);
    void LookBackward();
    void UpdateDistance();
    void SetFollow(float maxDist, float dist, float pitchDegrees) override;
    void SetGMPCMODE(bool on) override { GMPCMODE = on; }

    // The camera's angles (pitch, yaw, roll in degrees, pitch in -180..180).
    Vector3 Angles() const;
    void SetAngles(Vector3 pitchYawRoll);

private:
    bool JoystickPressed() const;
    bool JoystickRunning() const;
    void StartLook(const Touch& t, bool twoFinger);
    void LookAround(float& yaw);
};

// HUD buttons that tilt, turn around and reset the camera.
class UICameraControls : public Component {
public:
    UICameraControls() = default;
    explicit UICameraControls(const nlohmann::json&) {}
    void Start() override;
    void Update() override;
    void ResetCamera();
    Handle<CameraMMO> cameraMMO;
    Vector3 cameraRotation;
    int upDownStatus = 0;
};

class UICameraControlButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    UICameraControlButton() = default;
    explicit UICameraControlButton(const nlohmann::json& settings);
    int type = 0;  // scene setting "buttonType": 0 tilt up, 1 tilt down, 2 turn around, 3 reset pitch
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    UICameraControls* Owner() const;
};

// Scenery that may hide the player: its renderer takes its `fade` materials while it does.
class SeeTroughObject : public Component {
public:
    SeeTroughObject() = default;
    explicit SeeTroughObject(const nlohmann::json& settings);
    std::vector<Material> norm, fade;
    bool isFaded = false;
    int fadeCount = 0;  // how often the fade materials were put on
};

// On the camera: every Interval seconds, a ray from the target to the camera fades what it hits.
class SeeTroughBase : public Component {
public:
    SeeTroughBase() = default;
    explicit SeeTroughBase(const nlohmann::json& settings);
    void Update() override;
    Handle<SceneObject> target;
    float next = 0;
    float Interval = 0.5f;
    std::vector<Handle<SeeTroughObject>> fadedObjects, fadedObjectsTemp;
};

// Drag to orbit around a target, drag up and down to zoom (an arena view).
class ArenaCamera : public Component {
public:
    ArenaCamera() = default;
    explicit ArenaCamera(const nlohmann::json& settings);
    void Update() override;
    Handle<SceneObject> target;
    float distanceToTarget = 10;
    Vector3 previousPosition;
};

void RegisterCameraComponents();
