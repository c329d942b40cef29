#pragma once
// A new mage on its start kit hunting a monster of the map, as the end-to-end roads do it.
#include <gtest/gtest.h>

#include <chrono>

#include "entities/player.h"
#include "net/network_identity.h"
#include "tests/e2e/play_client.h"
#include "world/monster_behaviour.h"

namespace play {

// Walks up to the monster and kills it: a fire ball first (it has a cooldown), then the normal
// attack, keeping within reach of a monster that chases or wanders.
inline void KillWithMageSkills(Player& me, NetworkIdentity& monsterId) {
    auto* monster = monsterId.GetComponent<MonsterBehaviour>();
    ASSERT_NE(monster, nullptr);
    ASSERT_TRUE(e2e::PumpUntil([&] { return monster->health() > 0 && monster->health() == monster->healthMax.Get(); }))
        << "at full health first";
    const int32_t fullHealth = monster->health();
    ASSERT_TRUE(WalkTo(me, [&] { return monster->transform().position(); }, 4.0f, 5.0f));
    const int fireBall = SkillIndex(me, "mage_fire_ball"), normal = SkillIndex(me, "mage_normal_attack");
    ASSERT_GE(fireBall, 0);
    ASSERT_GE(normal, 0);
    ASSERT_TRUE(Attack(me, monsterId, fireBall, [&] { return monster->health() < fullHealth; }, std::chrono::seconds(30)));
    ASSERT_TRUE(Attack(
        me, monsterId, normal,
        [&] {
            if (Vector3::Distance(me.transform().position(), monster->transform().position()) > 6.0f)
                WalkTo(me, [&] { return monster->transform().position(); }, 4.0f, 4.0f, std::chrono::seconds(5));
            return monster->health() == 0;
        },
        std::chrono::seconds(90)));
}

}  // namespace play
