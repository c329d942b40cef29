#include "moderation/gm_effect_spawn.h"

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "platform/engine/scene.h"

void GMEffectSpawn::Start() {
    if (!myPlayer) myPlayer = GetComponent<Player>();
    // Decided once: a character raised while online gets GM mode on its next map.
    if (!myPlayer || myPlayer->GM.Get() != 2) SetEnabled(false);
}

void GMEffectSpawn::Update() {
    // Only a game master's object is touched (the component can start before the GM level loads).
    if (!myPlayer || myPlayer->GM.Get() != 2) return;
    if (++i < 51) return;
    i = 0;
    CheckGMMode();
}

void GMEffectSpawn::CheckGMMode() {
    if (!myPlayer) return;
    myPlayer->GMModeEffect = GMMode.Get();
    myPlayer->speedNorm = GMMode.Get() ? static_cast<float>(gmSpeed) : 5.0f;
    myPlayer->invincible = GMMode.Get();
    myPlayer->UpdateSpeed();
}

void GMEffectSpawn::OnStartClient() {
    if (!myPlayer) myPlayer = GetComponent<Player>();
    auto* scripts = GetComponent<PlayerScripts>();
    if (!myPlayer || !scripts) return;
    if (myPlayer->GM.Get() != 2) return DestroyGMEffect(*myPlayer);
    if (scripts->GMEffectSpawned || !Scene::TemplateExists(scripts->GMEFFECT)) return;
    scripts->GMEffectSpawned = Handle<SceneObject>(Scene::Instantiate(scripts->GMEFFECT, &transform()));
}

void GMEffectSpawn::DestroyGMEffect(Player& p) {
    auto* scripts = p.GetComponent<PlayerScripts>();
    if (!scripts) return;
    if (SceneObject* o = scripts->GMEffectSpawned.Get()) Scene::Destroy(*o);
    scripts->GMEffectSpawned = Handle<SceneObject>();
}

GMEffectSpawn* GMEffectSpawn::Of(Player& p) { return p.GetComponent<GMEffectSpawn>(); }
