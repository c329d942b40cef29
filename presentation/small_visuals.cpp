/*
 * Shows elemental effects on a weapon model and reacts to a change of the local player's level.
 * The effect holder remembers the first size and alpha it meets and derives later looks from
 * those, so repeated calls do not add up. The level watcher compares the player's level with the
 * last one seen, then asks the scene's effects and sounds to respond.
 */
#include "presentation/small_visuals.h"

#include <algorithm>

#include "entities/player.h"
#include "foundation/utils.h"
#include "platform/engine/scene.h"
#include "platform/presentation/rendering.h"
#include "presentation/area_effects.h"
#include "presentation/sound_manager.h"

void Effects::ShowEffect(int type, int itemClass, float effectScale) {
    if (type < 0 || type >= 4) return;
    SceneObject* e = effects[static_cast<std::size_t>(type)].Get();
    if (!e) return;
    auto t = static_cast<std::size_t>(type);
    // A zero vector marks a size not recorded yet.
    if (defaultSizes[t] == Vector3::zero) defaultSizes[t] = e->transform().localScale();
    e->SetActive(true);
    if (auto* ps = e->GetComponent<ParticleSystem>()) {
        if (!firstAlpha_[t]) firstAlpha_[t] = std::make_pair(ps->startColorMin.a, ps->startColorMax.a);
        // The class is clamped to 0..3, giving factors 1, 2/3, 1/3 and 0, so class 3 is fully
        // transparent.
        float k = static_cast<float>(3 - std::clamp(itemClass, 0, 3)) / 3.0f;
        ps->startColorMin.a = firstAlpha_[t]->first * k;
        ps->startColorMax.a = firstAlpha_[t]->second * k;
    }
    e->transform().SetLocalScale(defaultSizes[t] * effectScale);
}

void Effects::HideEffects() {
    for (auto& h : effects)
        if (SceneObject* e = h.Get()) e->SetActive(false);
}

void LevelUpEffects::Update() {
    // The level is looked at on one update in five.
    if (++i < 5) return;
    i = 0;
    Player* p = Utils::ClientLocalPlayer();
    if (!p) return;
    // The synchronized level, not a HUD text that another panel may be rewriting.
    int32_t now = p->level.Get();
    if (now == level) return;
    bool first = level < 0;
    level = now;
    if (first) return;  // the level seen on entering the world is no level-up
    if (auto* fx = AreaEffects::Find()) fx->GiveEffectOnMount(*p, "levelup", 0);
    if (auto* s = SoundManager::Find()) s->AudioCal("levelup");
    ++shown;
}

void RegisterSmallVisualComponents() {
    if (Scene::IsRegistered("LevelUpEffects")) return;
    Scene::RegisterComponent<LevelUpEffects>("LevelUpEffects");
}
