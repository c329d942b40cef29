/*
 * Turns touches into movement, aim and target choice for the local player. Pointer events reach
 * Joystick and JoystickArea, which keep the held and run flags and write the axes of the one
 * tagged JoystickManager. UpdateClient, bound as the player's hook by Register, reads those axes
 * through WSADHandling and then looks for a tap in SelectionHandling. Movement needs both isBasti
 * and a non-zero axis, so clearing the flag stops it even while the axes keep their values. Target
 * changes go out as commands, with the local target set directly only in some cases.
 */
#include "client/hud/control.h"

#include <algorithm>
#include <cmath>

#include "client/hud/hud_refs.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "items/loot.h"
#include "items/loot_chest.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/input/input.h"
#include "platform/nav/nav_components.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/presentation/camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect_transform.h"
#include "world/monster_behaviour.h"

namespace {

Vector2 Flat(Vector3 v) { return {v.x, v.y}; }

// An object without a RectTransform counts as standing at (0, 0).
Vector2 ScreenPosition(const SceneObject& o) {
    auto* rt = o.GetComponent<RectTransform>();
    return rt ? rt->screenPosition() : Vector2{};
}

void PlaceAt(SceneObject* o, Vector2 screen) {
    if (auto* rt = o ? o->GetComponent<RectTransform>() : nullptr) rt->SetScreenPosition(screen);
}

void SetOpacity(SceneObject* o, float a) {
    if (auto* g = o ? o->GetComponent<Graphic>() : nullptr) g->SetAlpha(a);
}

}  // namespace

// --- JoystickManager ---

JoystickManager::JoystickManager(const nlohmann::json& j) : i(Json::GetInt(j, "i", 0)) {}

// Looked up by tag on every call and not cached, so callers must handle null when the scene has no
// such object or component.
JoystickManager* JoystickManager::Find() {
    SceneObject* o = Scene::FindWithTag("JoystickManager");
    return o ? o->GetComponent<JoystickManager>() : nullptr;
}

void JoystickManager::Update() {
    // Nothing advances the counter; a scene value above 100 drops the target once the stick moves.
    if (i <= 100 || (Horizontal == 0 && Vertical == 0)) return;
    if (Player* p = Utils::ClientLocalPlayer()) {
        player = Handle<Player>(*p);
        p->SetTarget(nullptr);
    }
    // The counter restarts even when there is no local player, so the drop is not tried again on
    // the next frame.
    i = 0;
}

// --- Joystick ---

Joystick::Joystick(const nlohmann::json& j)
    : MovementRange(Json::GetInt(j, "MovementRange", 100)),
      NovaJoystick(Json::GetBool(j, "NovaJoystick", false)),
      areaPath_(Json::GetString(j, "joystickArea")) {}

JoystickArea* Joystick::joystickArea() { return HudRefs::Get<JoystickArea>(*this, area_, areaPath_); }

// Takes the knob's laid-out place as the origin that drags are measured from. JoystickArea::Press
// later moves that origin to the finger.
void Joystick::Start() {
    const Vector2 at = ScreenPosition(sceneObject());
    m_StartPos = {at.x, at.y, 0};
}

Vector2 Joystick::KnobOffset() const { return ScreenPosition(sceneObject()) - Flat(m_StartPos); }

void Joystick::Press(Vector2) { isBasti = true; }

// Measures the finger from m_StartPos in whole pixels and clamps each axis on its own, so the knob
// moves in a square, not a circle. With start (300, 300) and range 100, a drag to (350.7, 100)
// gives dx 50 and dy -100, hence axes 0.5 and -1.
void Joystick::Drag(Vector2 p) {
    JoystickArea* area = NovaJoystick ? nullptr : joystickArea();
    if (area) {
        // The run button's images are opaque while the finger is over them and half transparent
        // otherwise.
        const float a = area->OverRunButton(p) ? 1.0f : 0.5f;
        SetOpacity(area->joystickKos(), a);
        SetOpacity(area->joystickKos2(), a);
    }
    const float range = static_cast<float>(MovementRange);
    const float dx = std::clamp(std::trunc(p.x - m_StartPos.x), -range, range);
    const float dy = std::clamp(std::trunc(p.y - m_StartPos.y), -range, range);
    PlaceAt(&sceneObject(), {m_StartPos.x + dx, m_StartPos.y + dy});
    // The aim stick must not write the movement axes; its offset is read in Update instead. A
    // range of 0 would divide by zero below.
    if (NovaJoystick || MovementRange == 0) return;
    if (JoystickManager* m = JoystickManager::Find()) {
        m->Horizontal = dx / range;
        m->Vertical = dy / range;
    }
}

// Only the held aim stick works here, and by rate: its offset in pixels is added per second. An
// offset of 50 in y over a 0.02 s frame adds 1 to HorizontalSkill, which the area marker reads as
// its distance and clamps.
void Joystick::Update() {
    if (!NovaJoystick || !isBasti) return;
    JoystickManager* m = JoystickManager::Find();
    if (!m) return;
    const Vector2 off = KnobOffset();
    m->HorizontalSkill += off.y * Time::deltaTime();
    m->VerticalSkill += off.x * Time::deltaTime();
}

// Ends a hold in one of two ways. Over the run button the stick stays latched: isBasti, the knob
// and the axes are left as they are, so the player goes on in the last direction. Anywhere else
// the flags, the knob and the axes go back to rest.
void Joystick::Release(Vector2 p) {
    // The aim stick returns before the shared movement axes are touched, so letting it go does not
    // stop a player who is walking with the other stick.
    if (NovaJoystick) {
        isKosuyor = false;
        PlaceAt(&sceneObject(), Flat(m_StartPos));
        isBasti = false;
        return;
    }
    JoystickArea* area = joystickArea();
    if (area && !area->DontShowRun && area->OverRunButton(p)) {
        isKosuyor = true;
        return;
    }
    isKosuyor = false;
    isBasti = false;
    PlaceAt(&sceneObject(), Flat(m_StartPos));
    if (area) area->HideImages();
    if (JoystickManager* m = JoystickManager::Find()) m->Horizontal = m->Vertical = 0;
}

// --- JoystickArea ---

JoystickArea::JoystickArea(const nlohmann::json& j)
    : DontShowRun(Json::GetBool(j, "DontShowRun", false)),
      backPath_(Json::GetString(j, "joystickBack")),
      knobPath_(Json::GetString(j, "JoystickImg")),
      runPath_(Json::GetString(j, "joystickKos")),
      run2Path_(Json::GetString(j, "joystickKos2")),
      joystickPath_(Json::GetString(j, "joystick")),
      activePaths_(Json::GetStrings(j, "activeAndDeactive")) {}

Joystick* JoystickArea::joystick() { return HudRefs::Get<Joystick>(*this, joystick_, joystickPath_); }
SceneObject* JoystickArea::joystickBack() { return HudRefs::Object(*this, back_, backPath_); }
SceneObject* JoystickArea::JoystickImg() { return HudRefs::Object(*this, knob_, knobPath_); }
SceneObject* JoystickArea::joystickKos() { return HudRefs::Object(*this, run_, runPath_); }
SceneObject* JoystickArea::joystickKos2() { return HudRefs::Object(*this, run2_, run2Path_); }

void JoystickArea::Start() {
    // The unscaled size is kept once, because UpdateMySize always multiplies this value; scaling
    // the current size would compound with every repeat.
    if (auto* rt = GetComponent<RectTransform>()) myStartSize = rt->sizeDelta();
    // Repeating also picks up preferences changed while the scene is running.
    Repeat(3, 3, [this] { UpdateMySize(); }, "UpdateMySize");
}

// Scales the touch zone by the reference height of the nearest CanvasScaler, searching from this
// object upwards. A reference height of 2160 gives a factor of 2, so 600 x 400 becomes 1200 x 800.
// Without a scaler the size is left alone, but the preferences are still read.
void JoystickArea::UpdateMySize() {
    auto* rt = GetComponent<RectTransform>();
    const CanvasScaler* scaler = nullptr;
    for (Transform* t = &transform(); t && !scaler; t = t->parent()) scaler = t->sceneObject().GetComponent<CanvasScaler>();
    if (rt && scaler) rt->SetSizeDelta(myStartSize * (scaler->referenceResolution.y / 1080.0f));
    clearTargetWhenJoystickPressed = Prefs::GetInt("clearTargetJoystick", 0) == 1;
    clearTargetms = Prefs::GetInt("clearJoystickMs", 1000);
}

bool JoystickArea::OverRunButton(Vector2 p) {
    SceneObject* run = joystickKos();
    auto* rt = run ? run->GetComponent<RectTransform>() : nullptr;
    // A hidden run button cannot be hit, so a release at its place then ends the hold instead of
    // latching it.
    if (!rt || !run->activeInHierarchy()) return false;
    const ScreenRect r = rt->screenRect();
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

void JoystickArea::ShowImages(bool on, bool runButton) {
    HudRefs::Show(joystickBack(), on);
    HudRefs::Show(JoystickImg(), on);
    // Hiding always includes the run button's images, whatever runButton says; showing them needs
    // runButton as well.
    if (runButton || !on) {
        HudRefs::Show(joystickKos(), on);
        HudRefs::Show(joystickKos2(), on);
    }
    for (const std::string& path : activePaths_)
        if (SceneObject* o = FindSceneReference(*this, path)) o->SetActive(on);
}

// Clears the flags along with the pictures, which also ends a latched run. The manager's axes are
// not reset here.
void JoystickArea::HideImages() {
    if (Joystick* j = joystick()) j->isKosuyor = j->isBasti = false;
    ShowImages(false, true);
}

// Starts a hold wherever the finger lands and brings the floating stick there. Without a local
// player nothing is shown or sent.
void JoystickArea::Press(Vector2 p) {
    Player* local = Utils::ClientLocalPlayer();
    if (!local) return;
    // The cast animations stop with the presentation's own reading of the stick.
    const bool clear = clearTargetWhenJoystickPressed && (Time::time() - local->lastUseSkillTime) * 1000.0f >= clearTargetms;
    PlayerCalls::SendCommand(*local, PlayerComp::Player, "CmdPressedJoystick", clear);
    Joystick* j = joystick();
    if (j) j->isBasti = true;
    ShowImages(true, !DontShowRun);
    PlaceAt(joystickBack(), p);
    PlaceAt(JoystickImg(), p);
    if (j) {
        // The origin must move to the finger too; otherwise the first drag would be measured from
        // the old place and jump.
        j->m_StartPos = {p.x, p.y, 0};
        PlaceAt(&j->sceneObject(), p);
        j->Press(p);
    }
}

void JoystickArea::OnDrag(PointerEventData& e) {
    if (Joystick* j = joystick()) j->Drag(e.position);
}

void JoystickArea::Release(Vector2 p) {
    Joystick* j = joystick();
    // Latching returns before HideImages, which would clear isBasti and isKosuyor and so stop the
    // run.
    if (!DontShowRun && OverRunButton(p)) {
        if (j) j->isKosuyor = true;
        return;
    }
    if (j) {
        // The knob returns to its start; the axes stay until the next drag.
        PlaceAt(&j->sceneObject(), Flat(j->m_StartPos));
    }
    // Clearing isBasti in here is what stops the player, since WSADHandling returns before it
    // reads the axes that are still set.
    HideImages();
}

// --- the client update of player objects ---

namespace LocalControl {
namespace {

// Null until SetOpenLoot binds it; while it is null, a tap on a dead monster opens neither window
// nor lid.
void (*openLoot)() = nullptr;

Joystick* MovementStick() {
    SceneObject* o = Scene::FindWithTag("MobilJoystick");
    return o ? o->GetComponent<Joystick>() : nullptr;
}

// Objects a tap passes through. Names match on any part, so "AggroArea (3)" is skipped as well,
// while tags must match exactly.
bool Skipped(const SceneObject& o) {
    const std::string& n = o.name();
    if (n.find("AggroArea") != std::string::npos || n.find("MineArea") != std::string::npos ||
        n.find("Magic Guard") != std::string::npos)
        return true;
    return o.tag() == "Terrain" || o.tag() == "AFKMerchant";
}

NetworkIdentity* IdentityOf(Entity& e) { return e.GetComponent<NetworkIdentity>(); }

// A tap on the current target: talk, loot, or nothing.
void Interact(Player& p, Entity& t) {
    if (p.CanAttack(t)) return;  // attacks come from the bar and the buttons
    // A chest opens only for a monster at 0 health that has loot, with its chest present and the
    // player within interactionRange. A missing lid object just leaves out the lid.
    if (auto* m = dynamic_cast<MonsterBehaviour*>(&t); m && m->health() == 0) {
        const auto* chest = m->GetComponent<MonsterChest>();
        if (Loot::HasLoot(*m) && chest && chest->isChestHere && ClosestDistance(p, *m) <= p.interactionRange && openLoot) {
            openLoot();
            // The lid opens.
            if (Transform* lid = chest->chestNow ? chest->chestNow->transform().Find("chest_ustkapak") : nullptr)
                lid->sceneObject().SetActive(true);
        }
    }
    // Talking to NPCs is the NPC dialogue's.
}

}  // namespace

void SetOpenLoot(void (*open)()) { openLoot = open; }

void SetTarget(Player& p, NetworkIdentity* target) {
    if (!target) return;
    Entity* e = target->GetComponent<Entity>();
    // Choosing the current target again sends no command.
    if (p.target() == e) return;
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdSetTarget", target);
    // In other states, such as CASTING, only the command goes out and the local target stays as it
    // was.
    if (p.state() == StateEnum::IDLE || p.state() == StateEnum::MOVING) p.SetTarget(e);
}

// Unlike SetTarget, this drops the local target at once in any state, and sends the command even
// when there is no target.
void ClearTarget(Player& p) {
    PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdClearTarget");
    p.SetTarget(nullptr);
}

// Steers the agent straight from the stick. The direction is turned by the camera and given as a
// velocity, so no path is planned.
void WSADHandling(Player& p) {
    Joystick* stick = MovementStick();
    JoystickManager* m = JoystickManager::Find();
    if (!stick || !stick->isBasti || p.isSpectatorMode || !m) return;
    const float h = m->Horizontal, v = m->Vertical;
    if (h == 0 && v == 0) return;
    Vector3 d{h, 0, v};
    // Normalising makes the speed independent of how far the stick is pushed: axes (0.3, 0.4)
    // become (0.6, 0.8), the same length as a full push.
    d = d.magnitude() <= 0.00001f ? Vector3::zero : d.normalized();
    Camera* cam = Camera::main();
    Vector3 e = cam ? cam->transform().eulerAngles() : Vector3::zero;
    auto wrap = [](float a) { return std::fmod(std::fmod(a, 360.0f) + 360.0f, 360.0f); };
    // The camera's pitch is replaced by 0, so looking down does not tilt the movement into the
    // ground. wrap brings angles into 0 to 360: -90 becomes 270.
    const Vector3 w = Quaternion::Euler({0, wrap(e.y), wrap(e.z)}) * d;
    const StateEnum s = p.state();
    if (s == StateEnum::SIT || s == StateEnum::SITTING || s == StateEnum::STENDUP)
        PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdForceWalk");
    auto* agent = p.GetComponent<NavMeshAgent>();
    if (!agent) return;
    // An earlier path would compete with the velocity set below. It is dropped before the casting
    // check, so pushing the stick cancels it even in a cast that forbids walking.
    agent->ResetPath();
    // Archers never walk while casting. Others are stopped only by a current skill without
    // CanWalk; an index of -1 or beyond the list does not stop them.
    if (s == StateEnum::CASTING) {
        if (p.isArcher()) return;
        const int32_t cur = p.fastSync ? p.fastSync->currentSkill.Get() : -1;
        if (cur >= 0 && static_cast<size_t>(cur) < p.skills.size() && !p.skills[static_cast<size_t>(cur)].data().CanWalk) return;
    }
    agent->SetVelocity(w * p.speed);
    p.LookAtY(p.transform().position() + w);
}

// Finds what a tap or click hits and either selects it or, if it is already the target, interacts
// with it. At most one entity is acted on per call.
void SelectionHandling(Player& p) {
    Fault::Guard(p.entityName(), "SelectionHandling", [&] {
        // A phone reports a finger, not a mouse button: a single touch that begins is the tap.
        const bool touched = Input::touchCount() == 1 && Input::GetTouch(0).phase == TouchPhase::Began;
        // A touch that has just begun is checked only against the interface. Everything else needs
        // a mouse press, fewer than two fingers and a cursor off the interface.
        if (touched ? Utils::IsTouchOverUserInterface(0)
                    : !Input::GetMouseButtonDown(0) || Input::touchCount() >= 2 || Utils::IsCursorOverUserInterface())
            return;
        Camera* cam = Camera::main();
        if (!cam) return;
        const Ray ray = cam->ScreenPointToRay(touched ? Input::GetTouch(0).position : Input::mousePosition());
        // Hits are tried in the order returned, and the first one that belongs to an entity
        // decides the tap.
        for (const RaycastHit& hit : Physics::RaycastAll(ray, Physics::Infinity, Physics::AllLayers)) {
            SceneObject& o = hit.collider->sceneObject();
            if (Skipped(o)) continue;
            if (Entity* e = o.GetComponent<Entity>()) {
                // A tap on the player itself always goes to SetTarget, which does nothing if the
                // player is already its own target.
                if (e == p.target() && e != &p) return Interact(p, *e);
                return SetTarget(p, IdentityOf(*e));
            }
            Entity* root = hit.transform()->root().sceneObject().GetComponent<Entity>();
            // Scenery without an entity at its root does not block the tap; the next hit is tried.
            if (!root) continue;
            // A collider on a child object selects only another player. For any other entity at
            // the root, the tap ends here without a selection.
            if (auto* other = dynamic_cast<Player*>(root); other && other != &p) SetTarget(p, IdentityOf(*other));
            return;
        }
    });
}

void UpdateClient(Player& p) {
    // The hook runs for other players' objects too, and those must not react to this device's
    // input.
    if (!p.isLocalPlayer()) return;
    const StateEnum s = p.state();
    switch (s) {
        case StateEnum::IDLE:
        case StateEnum::MOVING:
        case StateEnum::SIT:
        case StateEnum::SITTING:
        case StateEnum::STENDUP:
            WSADHandling(p);
            SelectionHandling(p);
            break;
        case StateEnum::CASTING: {
            Joystick* stick = MovementStick();
            // With the stick held, facing is left to WSADHandling. Turning to the target here as
            // well would make the two compete in the same frame.
            if ((!stick || !stick->isBasti) && p.target()) p.LookAtY(p.target()->transform().position());
            WSADHandling(p);
            SelectionHandling(p);
            if (Input::GetKeyDown("Escape")) PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdCancelAction");
            break;
        }
        // In the remaining states neither the stick nor a tap has any effect.
        default: break;
    }
}

void Register() {
    if (!Scene::IsRegistered("JoystickManager")) Scene::RegisterComponent<JoystickManager>("JoystickManager");
    if (!Scene::IsRegistered("Joystick")) Scene::RegisterComponent<Joystick>("Joystick");
    if (!Scene::IsRegistered("JoystickArea")) Scene::RegisterComponent<JoystickArea>("JoystickArea");
    // This binding is what makes the player update call UpdateClient.
    Player::UpdateClientHook() = &UpdateClient;
}

}  // namespace LocalControl
