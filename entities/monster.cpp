/*
 * Sums player damage per attacker name for monsters and NPCs, starting at 0 on a first hit, limits
 * monsters to attacking living players, and calls OnDeath for a monster at zero health that is not
 * yet DEAD.
 */
#include "entities/monster.h"

#include "entities/npc.h"
#include "entities/player.h"

void Monster::AddDamageFromPlayer(Player& attacker, int32_t amount) {
    damageFromPlayers[attacker.entityName()] += amount;
}

bool Monster::CanAttack(Entity& other) const { return dynamic_cast<Player*>(&other) && other.health() > 0; }

void Npc::AddDamageFromPlayer(Player& attacker, int32_t amount) { damageFromPlayers[attacker.entityName()] += amount; }

StateEnum Monster::UpdateServer() {
    if (health() == 0 && state() != StateEnum::DEAD) {
        OnDeath();
        return StateEnum::DEAD;
    }
    return state();
}
