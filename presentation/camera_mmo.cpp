/*
 * Keeps a camera behind its target, turning touches, HUD buttons and shakes into pitch, yaw, roll
 * and distance. The camera's own rotation is the shared state: LateUpdate reads it, changes a copy
 * and writes it back once, and the tilt buttons change it between those passes through Angles and
 * SetAngles. Start must run before the first followed frame, because it sizes the touch array that
 * LateUpdate indexes. Apart from that path, one component swaps materials on scenery along the
 * line from target to camera, and another orbits a target by mouse drag.
 */
#include "presentation/camera_mmo.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/camera.h"

namespace {
// Folds an angle into -180..180, so 350 becomes -10. Without it a slight upward tilt would read as
// a large pitch and fail the comparisons with the 1 and 80 degree limits.
float Signed(float deg) {
    deg = std::fmod(deg, 360.0f);
    if (deg > 180.0f) deg -= 360.0f;
    if (deg < -180.0f) deg += 360.0f;
    return deg;
}
}  // namespace

// The values for distance and maxDistance last only until Start, which replaces both; the other
// settings stay.
CameraMMO::CameraMMO(const nlohmann::json& j) {
    maxDistance = Json::GetFloat(j, "maxDistance", 20);
    minDistance = Json::GetFloat(j, "minDistance", 3);
    distance = Json::GetFloat(j, "distance", 20);
    carpan = Json::GetFloat(j, "carpan", 0.3f);
    LockCam = Json::GetBool(j, "LockCam", false);
}

void CameraMMO::Start() {
    // The stored value is not checked here: LateUpdate clamps it, so a saved 30 ends up as 16.
    distance = static_cast<float>(Prefs::GetInt("camDistance", 13));
    maxDistance = 16;
    // LateUpdate writes slots 0 to 2 without checking the size.
    startTouchPositions.assign(4, Vector2::zero);
    NovaJitterMaxAmont = 4;
    NovaJitteAmont = 3;
    JitterSpeed = 120;
    cameraShake = Prefs::GetInt("CameraShake", 1);
    carpanSensitivity = EncryptedPrefs::GetFloat("lookSensitivity", 1.0f);
    screenW = Screen::width();
    Repeat(10.0f, 10.0f, [this] { UpdateDistance(); }, "UpdateDistance");
}

// Pitch and roll are folded to signed values; yaw is passed on as the rotation gives it.
Vector3 CameraMMO::Angles() const {
    Vector3 e = transform().rotation().eulerAngles();
    return {Signed(e.x), e.y, Signed(e.z)};
}

void CameraMMO::SetAngles(Vector3 a) { transform().SetRotation(Quaternion::Euler(a.x, a.y, a.z)); }

// The joystick is looked up by tag on each call, so it may appear or go away at run time; none
// counts as not pressed.
bool CameraMMO::JoystickPressed() const {
    SceneObject* o = Scene::FindWithTag("MobilJoystick");
    auto* j = o ? o->GetComponent<IOnScreenJoystick>() : nullptr;
    return j && j->basti();
}

bool CameraMMO::JoystickRunning() const {
    SceneObject* o = Scene::FindWithTag("MobilJoystick");
    auto* j = o ? o->GetComponent<IOnScreenJoystick>() : nullptr;
    return j && j->Kosuyor();
}

// Anchors a turn: later frames compute yaw as the angle stored here plus the drag from startpos,
// so nothing accumulates from frame to frame. The angle comes from the transform, not from
// LateUpdate's working copy.
void CameraMMO::StartLook(const Touch& t, bool twoFinger) {
    hareket = true;
    startpos = t.position;
    rotation.y = Angles().y;
    baslangicAcisi = rotation.y;
    DoubleTouched = twoFinger;
}

// The look-around finger of a two- or three-finger gesture while the other steers.
void CameraMMO::LookAround(float& yaw) {
    // Keeps the index on one of the first two touches, so that 1 - T below is the other one.
    int T = std::clamp(TouchIndexForLookArount, 0, 1);
    Touch t = Input::GetTouch(T);
    // A changed set of fingers can put another finger at this index. Anchoring again keeps the yaw
    // from jumping by the distance between the two.
    if (t.phase == TouchPhase::Began || isEndedAnyTouch) {
        isEndedAnyTouch = false;
        StartLook(t, true);
    }
    if (!hareket || t.phase == TouchPhase::Ended) return;
    // On a screen 1920 wide, a finger right of 768 turns the camera, one left of 576 hands over to
    // the other finger, and one in between does nothing.
    if (t.position.x > static_cast<float>((screenW / 5) * 2)) {
        yaw = baslangicAcisi + (t.position.x - startpos.x) * carpan * carpanSensitivity;
    } else if (t.position.x < static_cast<float>((screenW / 10) * 3)) {
        // This finger is on the joystick: the other one looks.
        TouchIndexForLookArount = 1 - T;
        // The new finger starts from where it is now and from the current yaw, so the handover
        // itself turns nothing.
        startpos = Input::GetTouch(TouchIndexForLookArount).position;
        baslangicAcisi = yaw;
    }
}

// Changes a local copy of the angles, then sets rotation and position at the end. On the frame
// where the local player is first found it only stores the target; following begins with the next
// call.
void CameraMMO::LateUpdate() {
    SceneObject* tgt = target.Get();
    if (!tgt) {
        // The local player takes the camera once it exists.
        if (Player* p = Utils::ClientLocalPlayer()) target = Handle<SceneObject>(&p->sceneObject());
        return;
    }
    const float now = Time::time(), dt = Time::deltaTime();
    const int touches = Input::touchCount();
    if (touches == 0 && !Input::GetMouseButton(mouseButton)) hareket = false;
    // A one-shot request: the flag is cleared even when shaking is turned off. With the strength
    // of 3 and the limit of 4 from Start, the shake lasts 0.35 s.
    if (isNovaDroped) {
        isNovaDroped = false;
        if (cameraShake == 1) lastTitreme = now + (NovaJitteAmont < NovaJitterMaxAmont ? 0.35f : 0.6f);
    }
    Vector3 targetPos = tgt->transform().position();
    Vector3 a = Angles();
    // These are references into the copy, so writing to them changes what SetAngles gets below.
    float& pitch = a.x;
    float& yaw = a.y;
    float& roll = a.z;
    if (RotateAround) {
        rotation.y += dt * static_cast<float>(RotateAroundSpeed);
        yaw = rotation.y;
    }
    // 426 degrees a second over the 0.42 s set by LookBackward gives about 179 degrees, a half
    // turn.
    if (now < LookBackwardTime) yaw += dt * 426.0f;

    // In this mode touches, the distance clamp and the shake are all skipped; solSag alone turns
    // the view here.
    if (GMPCMODE) {
        if (solSag == 1) yaw -= 160.0f * dt;
        if (solSag == 2) yaw += 160.0f * dt;
    } else {
        const bool steering = JoystickPressed() || JoystickRunning();
        if (touches == 1) {
            Touch t = Input::GetTouch(0);
            if (t.phase == TouchPhase::Began) startTouchPositions[0] = t.position;
            // Counts down the frames in which a single finger is ignored, so that the finger left
            // over from a pinch or tilt does not turn the camera at once.
            if (tekliEsik > 0) {
                --tekliEsik;
            } else {
                // A finger on the UI does not turn the camera, nor does one while the joystick is
                // held, unless it is auto-running.
                if (!EventSystem::IsPointerOverGameObject(t.fingerId) && (!JoystickPressed() || JoystickRunning())) {
                    if (t.phase == TouchPhase::Began) StartLook(t, false);
                    // After a two-finger look, DoubleTouched blocks the remaining finger until a
                    // new touch begins and anchors its own turn.
                    if (hareket && !DoubleTouched && t.phase != TouchPhase::Ended)
                        yaw = baslangicAcisi + (t.position.x - startpos.x) * carpan * carpanSensitivity;
                }
                // Notes whether the joystick was held when the single touch started. Falling from
                // two fingers to one keeps an earlier false, so the finger that looked around is
                // not taken for the steering one.
                if (touchCountTemp != 1 && !(touchCountTemp == 2 && !isJoystickPressedFirstly)) isJoystickPressedFirstly = JoystickPressed();
                touchCountTemp = 1;
            }
        } else if (touches == 2) {
            if (touchCountTemp != 2) {
                // Makes LookAround anchor afresh. If the joystick was held first, touch 0 steers
                // and touch 1 looks; otherwise touch 0 is tried first.
                isEndedAnyTouch = true;
                TouchIndexForLookArount = isJoystickPressedFirstly ? 1 : 0;
            }
            touchCountTemp = 2;
            Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
            if (t1.phase == TouchPhase::Began) {
                startTouchPositions[0] = t0.position;
                startTouchPositions[1] = t1.position;
                startDistance = distance;
            }
            if (ciftEsik > 0) {
                --ciftEsik;
            } else if (steering) {
                LookAround(yaw);
            } else if (!LockCam) {
                tekliEsik = 5;
                // Only the horizontal gap counts: spreading from 100 to 200 pixels brings the
                // camera one unit closer. It is measured from the start of the pinch, and the
                // clamp below limits it.
                distance = startDistance - (std::abs(t1.position.x - t0.position.x) -
                                            std::abs(startTouchPositions[1].x - startTouchPositions[0].x)) / 100.0f;
            }
        } else if (touches == 3) {
            // Lifting one of three fingers can shift the touch indices, so the next look has to
            // anchor again.
            for (const Touch& t : Input::touches())
                if (t.phase == TouchPhase::Ended) isEndedAnyTouch = true;
            touchCountTemp = 3;
            if (thirdEsik > 0) {
                --thirdEsik;
            } else if (steering) {
                LookAround(yaw);
            } else {
                Touch t2 = Input::GetTouch(2);
                if (t2.phase == TouchPhase::Began) {
                    for (int i = 0; i < 3; ++i) startTouchPositions[static_cast<std::size_t>(i)] = Input::GetTouch(i).position;
                    startxAngle = pitch;
                }
                if (!LockCam) {
                    // Set on each tilting frame, so lifting the fingers one by one neither zooms
                    // nor turns for five frames. A drag over the full screen height is worth 90
                    // degrees, and dragging up lowers the pitch.
                    tekliEsik = ciftEsik = 5;
                    // Kept in the range the up and down buttons keep to.
                    pitch = std::clamp(startxAngle - (t2.position.y - startTouchPositions[2].y) / static_cast<float>(Screen::height()) * 90.0f,
                                       1.0f, 80.0f);
                }
            }
        } else if (touches == 0) {
            touchCountTemp = tekliEsik = ciftEsik = thirdEsik = 0;
        }

        // std::clamp lets NaN through, because comparisons with it are false, so a non-finite
        // distance is replaced first.
        if (!std::isfinite(distance)) distance = startDistance;
        if (!std::isfinite(distance)) distance = minDistance;
        distance = std::clamp(distance, minDistance, maxDistance);
        // The roll swings between -b and b, and both the bound and the step shrink with the time
        // left. With 0.35 s left and strength 3 the bound is 1.05 degrees; state holds the
        // direction and flips once the bound is passed.
        if (now < lastTitreme) {
            float r = lastTitreme - now;
            float b = NovaJitteAmont * r, s = dt * JitterSpeed * r;
            if (titremeZ > b) {
                state = -1;
                titremeZ -= s;
            } else if (titremeZ < -b) {
                state = 1;
                titremeZ += s;
            } else {
                titremeZ += s * static_cast<float>(state);
            }
            roll = titremeZ;
            jitterResetted = false;
        } else if (!jitterResetted) {
            roll = 0;
            jitterResetted = true;
        }
    }
    // Rotation goes first, because forward() on the next line must already point along the new
    // angles.
    SetAngles(a);
    transform().SetPosition(targetPos + offset - transform().forward() * distance);
}

// Replaces the end time and strength of a running shake. The strength stays afterwards, so it also
// decides the length of the next shake asked for through isNovaDroped.
void CameraMMO::SetJitter(float Uzunluk, float JitterAmount) {
    if (cameraShake != 1) return;
    NovaJitteAmont = JitterAmount;
    lastTitreme = Time::time() + Uzunluk;
}

void CameraMMO::LookBackward() { LookBackwardTime = Time::time() + 0.42f; }

// The cast drops the fraction, so 7.8 is stored as 7.
void CameraMMO::UpdateDistance() {
    Prefs::SetInt("camDistance", static_cast<int>(distance));
    Prefs::Save();
}

// Outside GM mode LateUpdate clamps to these values, so maxDist must not be below minDistance:
// std::clamp needs ordered bounds.
void CameraMMO::SetFollow(float maxDist, float dist, float pitchDegrees) {
    maxDistance = maxDist;
    distance = dist;
    // Pitch only: the yaw and roll stay as they are.
    Vector3 e = Angles();
    SetAngles({pitchDegrees, e.y, e.z});
}

// ---- HUD buttons ----

void UICameraControls::Start() {
    // Looked up once; if no camera exists at this point, the buttons have nothing to act on. The
    // angles taken here are what ResetCamera goes back to.
    cameraMMO = Handle<CameraMMO>(Scene::FindComponent<CameraMMO>());
    if (CameraMMO* c = cameraMMO.Get()) cameraRotation = c->Angles();
}

// Tilts at 50 degrees a second while a button is held: status 2 raises the pitch towards 80,
// status 1 lowers it towards 1.
void UICameraControls::Update() {
    CameraMMO* c = cameraMMO.Get();
    if (!c || upDownStatus == 0) return;
    Vector3 a = c->Angles();
    float step = 50.0f * Time::deltaTime();
    if (upDownStatus == 2 && a.x < 80) a.x += step;
    if (upDownStatus == 1 && a.x > 1) a.x -= step;
    c->SetAngles(a);
}

void UICameraControls::ResetCamera() {
    if (CameraMMO* c = cameraMMO.Get()) {
        Vector3 a = c->Angles();
        c->SetAngles({cameraRotation.x, a.y, a.z});
    }
}

UICameraControlButton::UICameraControlButton(const nlohmann::json& j) { type = Json::GetInt(j, "buttonType", 0); }

// Prefers the controls above the button in the hierarchy; a button placed elsewhere falls back to
// the ones found in the scene.
UICameraControls* UICameraControlButton::Owner() const {
    if (auto* o = GetComponentInParent<UICameraControls>(true)) return o;
    return Scene::FindComponent<UICameraControls>();
}

// Tilting only sets a status that Update acts on until release; turning around and resetting
// happen once per press.
void UICameraControlButton::OnPointerDown(PointerEventData&) {
    UICameraControls* o = Owner();
    if (!o) return;
    switch (type) {
        case 0: o->upDownStatus = 2; break;
        case 1: o->upDownStatus = 1; break;
        case 2:
            if (CameraMMO* c = o->cameraMMO.Get()) c->LookBackward();
            break;
        case 3: o->ResetCamera(); break;
        default: break;
    }
}

void UICameraControlButton::OnPointerUp(PointerEventData&) {
    UICameraControls* o = Owner();
    // Only a tilt button clears the status, so releasing another button does not stop a tilt in
    // progress.
    if (o && (type == 0 || type == 1)) o->upDownStatus = 0;
}

// ---- fading scenery ----

namespace {
// Order matters: the entry at index i goes to the renderer's material slot i, and slots beyond the
// list keep what they have.
std::vector<Material> ReadMaterials(const nlohmann::json& j, std::string_view key) {
    std::vector<Material> out;
    for (const auto& name : Json::GetStrings(j, key)) out.emplace_back(name);
    return out;
}
}  // namespace

SeeTroughObject::SeeTroughObject(const nlohmann::json& j) : norm(ReadMaterials(j, "norm")), fade(ReadMaterials(j, "fade")) {}

SeeTroughBase::SeeTroughBase(const nlohmann::json& j) { Interval = Json::GetFloat(j, "Interval", 0.5f); }

void SeeTroughBase::Update() {
    SceneObject* t = target.Get();
    if (!t) {
        if (Player* p = Utils::ClientLocalPlayer()) target = Handle<SceneObject>(&p->sceneObject());
        return;
    }
    if (Time::time() < next) return;
    // Adding to the planned time keeps the cadence even: a test due at 2.0 but run at 2.01 is
    // followed by one at 2.5, not 2.51.
    next += Interval;
    // After a pause, one test and the cadence again, not a test every frame until it catches up.
    if (next < Time::time()) next = Time::time() + Interval;
    Vector3 from = t->transform().position(), to = transform().position();
    Vector3 d = to - from;
    float len = d.magnitude();
    std::vector<Handle<SeeTroughObject>> hit;
    // With target and camera at the same point there is no direction to divide out. The ray runs 3
    // units past the camera, so scenery just behind it fades too.
    if (len > 0) {
        for (const RaycastHit& h : Physics::RaycastAll(Ray(from, d / len), len + 3, LayerMask::GetMask({"TransparentableObject"}))) {
            auto* s = h.collider ? h.collider->GetComponentInParent<SeeTroughObject>(true) : nullptr;
            // An object with several colliders is hit several times but listed once.
            if (!s || std::find(hit.begin(), hit.end(), Handle<SeeTroughObject>(s)) != hit.end()) continue;
            hit.emplace_back(s);
            if (!s->isFaded) {
                if (auto* r = s->GetComponent<Renderer>())
                    for (std::size_t i = 0; i < r->materials.size() && i < s->fade.size(); ++i) r->materials[i] = s->fade[i];
                s->isFaded = true;
                ++s->fadeCount;
            }
        }
    }
    // Whatever the last test hit and this one did not gets its normal materials back; objects
    // destroyed meanwhile are skipped.
    for (auto& old : fadedObjectsTemp) {
        SeeTroughObject* s = old.Get();
        if (!s || !s->isFaded || std::find(hit.begin(), hit.end(), old) != hit.end()) continue;
        if (auto* r = s->GetComponent<Renderer>())
            for (std::size_t i = 0; i < r->materials.size() && i < s->norm.size(); ++i) r->materials[i] = s->norm[i];
        s->isFaded = false;
    }
    // Copied before the move, which leaves hit without its contents.
    fadedObjects = hit;
    fadedObjectsTemp = std::move(hit);
}

// ---- arena camera ----

ArenaCamera::ArenaCamera(const nlohmann::json& j) { distanceToTarget = Json::GetFloat(j, "distanceToTarget", 10); }

// Orbits by the change in viewport position since the last frame: moving by 0.5 sideways turns 90
// degrees, and moving down by 0.1 backs off 5 units.
void ArenaCamera::Update() {
    SceneObject* t = target.Get();
    Camera* cam = GetComponent<Camera>();
    if (!t || !cam) return;
    Vector3 now = cam->ScreenToViewportPoint(Vector3(Input::mousePosition()));
    // Starting from the press position makes the first difference zero, so the view does not jump
    // from where the last drag ended.
    if (Input::GetMouseButtonDown(0)) previousPosition = now;
    if (!Input::GetMouseButton(0)) return;
    float a = distanceToTarget + (previousPosition.y - now.y) * 50.0f;
    // A step that would reach 10 or 60 is dropped, not clamped; the old distance stays.
    if (a > 10 && a < 60) distanceToTarget = a;
    // The camera goes to the target, turns there, then backs off, which makes the turn an orbit.
    transform().SetPosition(t->transform().position());
    transform().Rotate({0, (previousPosition.x - now.x) * -180.0f, 0}, Space::World);
    transform().Translate({0, 0, -distanceToTarget});
    previousPosition = now;
}

// The first name stands for the whole group, so a repeated call does nothing.
void RegisterCameraComponents() {
    if (Scene::IsRegistered("CameraMMO")) return;
    Scene::RegisterComponent<CameraMMO>("CameraMMO");
    Scene::RegisterComponent<UICameraControls>("UICameraControls");
    Scene::RegisterComponent<UICameraControlButton>("UICameraControlButton");
    Scene::RegisterComponent<SeeTroughObject>("SeeTroughObject");
    Scene::RegisterComponent<SeeTroughBase>("SeeTroughBase");
    Scene::RegisterComponent<ArenaCamera>("ArenaCamera");
}
