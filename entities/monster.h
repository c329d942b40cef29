#pragma once
// The bases of the world's entities. Their behaviour (state machines, loot,
// respawn, guard and pet rules) comes with the world features, which derive
// from these and override the hooks.
#include <map>
#include <string>

#include "entities/entity.h"

class Monster : public Entity {
public:
    static constexpr EntityKind kKind = EntityKind::Monster;
    Monster() { SetKind(kKind); }

    int32_t MobDamage = 0;
    bool isMonsterStoneMonster = false;
    bool YakindanVurulsun = false;      // melee-only monster
    int32_t YakindanVurulsunDamage = 0;  // fixed damage per player hit; 0 = none
    bool BOSS = false;
    // Damage tally by player name (the kill and loot rules read it).
    std::map<std::string, int64_t> damageFromPlayers;

    virtual void AddDamageFromPlayer(Player& attacker, int32_t amount);

    // The full state machine comes with the world feature; the base
    // recognises death.
    StateEnum UpdateServer() override;
    void UpdateClient() override {}
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override;
};
