#include "presentation/camera_mmo.h"

#include <nlohmann/json.hpp>

#include "platform/engine/json.h"
#include "platform/engine/scene.h"

CameraMMO::CameraMMO(const nlohmann::json& j) {
    maxDistance = static_cast<float>(Json::GetDouble(j, "maxDistance", 13));
    distance = static_cast<float>(Json::GetDouble(j, "distance", 13));
}

void CameraMMO::SetFollow(float maxDist, float dist, float pitchDegrees) {
    maxDistance = maxDist;
    distance = dist;
    // Pitch only: the yaw and roll stay as they are.
    Vector3 e = transform().rotation().eulerAngles();
    transform().SetRotation(Quaternion::Euler(pitchDegrees, e.y, e.z));
}

void RegisterCameraComponents() {
    if (!Scene::IsRegistered("CameraMMO")) Scene::RegisterComponent<CameraMMO>("CameraMMO");
}
