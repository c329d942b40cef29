/*
 * Places the area skill's ground marker once per frame. Start copies the marker's distance into
 * the shared aim axes. Update then takes its aim either from HorizontalSkill along the camera's
 * forward or, with IsNewAoESystem, from a ray through touchPosition. Both ways end in Place, which
 * caps the reach. The marker stays put until a local player is bound.
 */
#include "client/hud/area_marker.h"

#include <algorithm>
#include <cmath>

#include "client/hud/control.h"
#include "entities/area_aim.h"
#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/presentation/camera.h"
#include "presentation/camera_mmo.h"

NovaGosterge::NovaGosterge(const nlohmann::json& j)
    : uzaklik(Json::GetFloat(j, "uzaklik", 20)), SinirMin(Json::GetFloat(j, "SinirMin", 0)) {}

void NovaGosterge::Start() {
    if (JoystickManager* m = JoystickManager::Find()) {
        manager = Handle<JoystickManager>(*m);
        m->HorizontalSkill = m->VerticalSkill = uzaklik;
    }
    SinirMax = AreaAim::kMarkerReach;
    cameraMMO = Handle<CameraMMO>(Scene::FindComponent<CameraMMO>());
}

Vector3 NovaGosterge::Place(Vector3 from, Vector3 point) const {
    float reach = SinirMax;
    if (const Player* p = player.Get()) {
        const float r = AreaAim::Reach(*p, skillIndex);
        // A negative reach leaves SinirMax in force. Otherwise the smaller bound wins: 12 gives
        // 12, while 45 stays at 30.
        if (r >= 0) reach = std::min(reach, r);
    }
    return AreaAim::Clamp(from, point, reach);
}

void NovaGosterge::Update() {
    Player* p = player.Get();
    if (!p) {
        if (Player* local = Utils::ClientLocalPlayer()) player = Handle<Player>(*local);
        return;
    }
    Camera* cam = Camera::main();
    if (!cam) return;
    const Vector3 here = p->transform().position();
    if (!IsNewAoESystem) {
        JoystickManager* m = manager.Get();
        if (!m) return;
        const float h = std::clamp(m->HorizontalSkill, SinirMin, SinirMax);
        // Writing the clamped value back keeps the stick from piling up distance beyond the bound,
        // so pulling back acts at once.
        if (h != m->HorizontalSkill) m->HorizontalSkill = h;
        uzaklik = h;
        transform().SetPosition(Place(here, here + cam->transform().forward() * uzaklik));
        return;
    }
    uzaklik = std::clamp(uzaklik, SinirMin, SinirMax);
    CameraMMO* follow = cameraMMO.Get();
    if (!follow) return;
    const Ray ray = cam->ScreenPointToRay({touchPosition.x, touchPosition.y});
    const float pitch = follow->Angles().x;
    const float k = (pitch / -180.0f) * ray.direction.y;
    // A nearly level ray would divide by almost zero, so the marker and dontUseSkill keep their
    // last values.
    if (std::fabs(k) < 0.001f || pitch == 0) return;
    dontUseSkill = k < 0;
    // Pitch cancels out, leaving t = -4.5 * offset.y / direction.y. With pitch 45, offset.y 2 and
    // direction.y -0.5, k is 0.125 and t is 18, a point 9 below the ray's origin.
    const float t = (follow->offset.y / k) / (40.0f / pitch);
    transform().SetPosition(Place(here, ray.origin + ray.direction * t));
}

void RegisterAreaMarker() {
    if (!Scene::IsRegistered("NovaGosterge")) Scene::RegisterComponent<NovaGosterge>("NovaGosterge");
}
