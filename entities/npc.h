#pragma once
#include <map>
#include <string>

#include "entities/entity.h"

// NPC base; guards and service NPCs derive from it (world feature).
class Npc : public Entity {
public:
    static constexpr EntityKind kKind = EntityKind::Npc;
    Npc() { SetKind(kKind); }

    std::map<std::string, int64_t> damageFromPlayers;
    virtual void AddDamageFromPlayer(Player& attacker, int32_t amount);

    StateEnum UpdateServer() override { return state(); }
    void UpdateClient() override {}
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override { return false; }
};

// Pet base; the pet feature supplies its hit, owner and following.
class Pet : public Entity {
public:
    static constexpr EntityKind kKind = EntityKind::Pet;
    Pet() { SetKind(kKind); }

    StateEnum UpdateServer() override { return state(); }
    void UpdateClient() override {}
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override { return false; }
};
