#include "moderation/gm_effect_spawn.h"

#include "entities/player.h"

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

GMEffectSpawn* GMEffectSpawn::Of(Player& p) { return p.GetComponent<GMEffectSpawn>(); }
