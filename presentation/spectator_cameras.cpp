/*
 * Moves an orbiting camera around a target and switches the arena between its normal and its
 * spectator view. The orbit is recomputed on each update from an accumulated yaw. The arena switch
 * finds its objects by name, then turns the cinematic cameras and the normal ones to opposite
 * states, together with a static flag that other code can read.
 */
#include "presentation/spectator_cameras.h"

#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

bool VSArenaCinematic::isSpectatorMode = false;

CameraAround::CameraAround(const nlohmann::json& j) {
    distance = Json::GetInt(j, "distance", 10);
    RotateAroundSpeed = Json::GetFloat(j, "RotateAroundSpeed", 30.0f);
}

void CameraAround::Update() {
    // At the default 30 degrees per second a full turn takes 12 seconds; pitch and roll stay as
    // they are.
    rotation.y += Time::deltaTime() * RotateAroundSpeed;
    Vector3 e = transform().eulerAngles();
    transform().SetEulerAngles({e.x, rotation.y, e.z});
    SceneObject* t = target.Get();
    if (!t) return;
    // Rotation must be set first, because the camera is placed backwards along its new forward
    // direction, which keeps the offset target point in the centre of the view.
    transform().SetPosition(t->transform().position() + offset - transform().forward() * static_cast<float>(distance));
}

void VSArenaCinematic::Find() {
    auto find = [](Handle<SceneObject>& h, const char* name) {
        // A handle that still resolves is kept; the name search runs again if its object is gone.
        if (!h.Get()) h = Scene::Find(name);
    };
    find(CameraCinematic, "CameraCinematic");
    find(CameraCloseCinematic, "CameraCloseCinematic");
    find(CameraEnterCinematic, "CameraEnterCinematic");
    find(NameSection, "NameSection");
}

void VSArenaCinematic::Switch(bool on) {
    Find();
    isSpectatorMode = on;
    if (SceneObject* o = CameraCinematic.Get()) o->SetActive(on);
    if (SceneObject* o = CameraCloseCinematic.Get()) o->SetActive(on);
    if (SceneObject* o = CameraEnterCinematic.Get()) o->SetActive(!on);
    if (SceneObject* o = NameSection.Get()) o->SetActive(!on);
}

void VSArenaCinematic::enableCinematic() { Switch(true); }
void VSArenaCinematic::disableCinematic() { Switch(false); }

void SwitchArenaCinematic(SceneObject& eventManager, bool on) {
    auto* c = eventManager.GetComponent<VSArenaCinematic>();
    // The component is added at the first switch, so the event manager need not carry it
    // beforehand.
    if (!c) c = &eventManager.AddComponent<VSArenaCinematic>();
    if (on) c->enableCinematic();
    else c->disableCinematic();
}

void RegisterSpectatorCameraComponents() {
    if (Scene::IsRegistered("CameraAround")) return;
    Scene::RegisterComponent<CameraAround>("CameraAround");
    Scene::RegisterComponent<VSArenaCinematic>("VSArenaCinematic");
}
