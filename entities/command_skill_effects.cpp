/*
 * Carries out on a client what command skills show. Effect names are turned into templates through
 * the companion's look-up and instantiated; a name without a template logs a warning and shows
 * nothing. Navigation and sending go through replaceable hooks, each tested before use because it
 * may be empty. The shuffled skill bar and the blinding overlay are undone by timers.
 */
#include "entities/command_skill_effects.h"

#include "entities/command_skills.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "entities/skill_effects.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_components.h"

CommandSkillEffectHooks& CommandSkillEffectHooks::Current() {
    static CommandSkillEffectHooks h;
    return h;
}
// Assigns over the one instance, so references from Current() stay valid while their hooks become
// empty.
void CommandSkillEffectHooks::ResetForTests() { Current() = CommandSkillEffectHooks(); }

void BlindOverlay::Show(bool on) {
    shown = on;
    // Shown or hidden, the panel goes away 5 s after the last call.
    Cancel("HideBlind");
    // Named so that the next call can cancel it: with calls at 0 s and 3 s the overlay hides at 8
    // s, not at 5 s.
    After(5.0f, [this] { shown = false; }, "HideBlind");
}

namespace CommandSkillEffects {

namespace {

// An object of the companion's named effect template; nullptr when the name
// has no template.
SceneObject* Create(PlayerScripts& s, const std::string& effectName, Transform* parent = nullptr) {
    std::string templ = s.GetEffectFromName(effectName);
    if (templ.empty() || !Scene::TemplateExists(templ)) {
        Log::Warning("no effect template for " + effectName);
        return nullptr;
    }
    return &Scene::Instantiate(templ, parent);
}

// Without a hook, or with no walkable point in range, the point comes back unchanged, so effects
// are still placed.
Vector3 OnMesh(Vector3 p, float within) {
    auto& sample = CommandSkillEffectHooks::Current().SamplePosition;
    if (!sample) return p;
    std::optional<Vector3> hit = sample(p, within);
    return hit ? *hit : p;
}

void MarkOn(PlayerScripts& s, const char* effect) {
    // As a child of the companion's object the mark moves with it.
    if (SceneObject* o = Create(s, effect, &s.transform())) o->transform().SetLocalPosition({});
}

}  // namespace

void TargetMarkThePlayer(PlayerScripts& s) { MarkOn(s, "WeakMark"); }

void TargetMarkThePlayerSelection(PlayerScripts& s) {
    Log::Info(s.player ? s.player->entityName() : s.sceneObject().name());
    MarkOn(s, "Mark");
}

void TargetConfuseSkills(PlayerScripts& s) {
    if (!s.player) return;
    auto& bar = s.player->skillbar;
    // Copied only while empty, so a second confusion during the first does not save the shuffled
    // order as the original.
    if (s.tempSkillbar.empty()) s.tempSkillbar.assign(bar.begin(), bar.end());
    std::vector<SkillbarEntry> entries(bar.begin(), bar.end());
    Shuffle(entries);
    std::copy(entries.begin(), entries.end(), bar.begin());
    PlayerScripts* self = &s;
    s.After(3.0f, [self] { ResetSkillbar(*self); });
}

void ResetSkillbar(PlayerScripts& s) {
    if (!s.player) return;
    auto& bar = s.player->skillbar;
    // Bounded by both sizes: with no saved copy the bar stays as it is.
    for (size_t i = 0; i < bar.size() && i < s.tempSkillbar.size(); ++i) bar[i] = s.tempSkillbar[i];
}

void TargetBlindSkill(bool isBlind) {
    SceneObject* o = Scene::FindWithTag("Blind");
    if (!o) return;
    BlindOverlay* overlay = o->GetComponent<BlindOverlay>();
    // Added on first use and found again later, so repeated calls share one state and one timer.
    if (!overlay) overlay = &o->AddComponent<BlindOverlay>();
    overlay->Show(isBlind);
}

void TargetCanTeleportTo(PlayerScripts& s, Vector3 point, const std::string& sceneName) {
    if (sceneName == "dungeons" || !s.player) return;
    // Snapped before the path test, so the point that is tested is also the point that is sent.
    Vector3 target = OnMesh(point, 30.0f);
    auto& hooks = CommandSkillEffectHooks::Current();
    if (!hooks.CanReachPosition || !hooks.CanReachPosition(*s.player, target)) return;
    if (hooks.SendFlashTeleport) hooks.SendFlashTeleport(*s.player, target);
}

// The id decides how the other arguments are read. For "HayaletMızrak" `target` is a point and
// `speed` is used; for "BuzDuvari" `target` holds Euler angles; only "BuzKupu" reads `extra`. An
// unknown id does nothing.
void RpcShowCustomEffect(PlayerScripts& s, const std::string& id, Vector3 start, Vector3 target, float speed,
                         const std::vector<std::string>& extra) {
    // Compared byte by byte, so the sender must encode the ı in the same way.
    if (id == "HayaletMızrak") {
        SceneObject* o = Create(s, "BosEffect");
        if (!o) return;
        o->transform().SetPosition(start);
        auto* fly = o->GetComponent<LocalProjectileEffect>();
        if (!fly) fly = &o->AddComponent<LocalProjectileEffect>();
        fly->targetPos = target;
        fly->speed = speed;
        fly->RotationSpeed = {0, -500, 0};
        Player* p = s.player;
        // The weapon is an extra: if any of this is missing, the projectile already set up flies
        // without it. The size test guards index 6 below.
        if (!p || !p->Equipped(6) || !fly->rotationArea || p->equipmentInfo.size() <= 6) return;
        Transform* mount = p->equipmentInfo[6].location;
        if (!mount || mount->childCount() == 0) return;
        // Clones the first child of the mount, so the equipped model itself stays where it is.
        SceneObject& weapon = Scene::Instantiate(mount->GetChild(0).sceneObject(), fly->rotationArea);
        weapon.transform().SetLocalPosition({});
        weapon.transform().SetLocalEulerAngles({});
        weapon.transform().SetLocalScale({2, 2, 2});
    } else if (id == "BuzDuvari") {
        SceneObject* o = Create(s, "BuzDuvari");
        if (!o) return;
        o->transform().SetPosition(OnMesh(start, 20.0f));
        o->transform().SetEulerAngles(target);
        o->transform().Rotate({0, 90, 0});
    } else if (id == "BuzKupu") {
        SceneObject* o = Create(s, "BuzKupu");
        if (!o) return;
        o->transform().SetPosition(OnMesh(start, 20.0f));
        std::string own = s.player ? s.player->entityName() : std::string();
        // The obstacles stay only when extra[0] equals the name of this companion's player; an
        // empty list removes them too. They are destroyed immediately, so none is left when the
        // call returns.
        if (extra.empty() || extra[0] != own)
            for (NavMeshObstacle* ob : o->GetComponentsInChildren<NavMeshObstacle>(true)) Scene::DestroyImmediate(*ob);
    } else if (id == "PatlayanOk") {
        if (SceneObject* o = Create(s, "PatlayanOk")) o->transform().SetPosition(start);
    } else if (id == "DepremDarbesi" || id == "KilicCevirme" || id == "Cellat") {
        if (SceneObject* o = Create(s, id)) {
            o->transform().SetPosition(start);
            // The facing comes from the companion's object; `target` is not used here.
            o->transform().SetEulerAngles(s.transform().eulerAngles());
        }
    }
}

}  // namespace CommandSkillEffects
