#pragma once
// Camera extras beside the follow camera: the orbiting showcase camera and the arena's
// spectator view, switched by the arena's watch and leave buttons.
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"

class CameraAround : public Component {
public:
    CameraAround() = default;
    explicit CameraAround(const nlohmann::json& settings);
    void Update() override;
    Handle<SceneObject> target;
    int distance = 10;
    Vector3 offset;
    float RotateAroundSpeed = 30;
    Vector3 rotation;
};

// On the object that holds the arena's event settings; its parts are found by name in the scene.
class VSArenaCinematic : public Component {
public:
    static bool isSpectatorMode;  // the local player's: the joystick does not move it meanwhile
    void enableCinematic();
    void disableCinematic();
    Handle<SceneObject> CameraCinematic, CameraCloseCinematic, CameraEnterCinematic, NameSection;

private:
    void Find();
    void Switch(bool on);
};

void RegisterSpectatorCameraComponents();
// The arena buttons' switch of the spectator view on an event manager object.
void SwitchArenaCinematic(SceneObject& eventManager, bool on);
