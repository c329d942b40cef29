#pragma once
#include <cstdint>
#include <string>

#include "platform/math/vector.h"

class Entity;
class ScriptableItem;
class ScriptableSkill;

// One skill an entity knows: its definition (by stable hash), its level and
// the times that drive casting and cooldown. A value: readers copy it out of
// the entity's list, change it and write it back.
struct Skill {
    int32_t hash = 0;
    int32_t level = 0;
    double castTimeEnd = 0;
    double damageTimeEnd = 0;
    double cooldownEnd = 0;

    Skill() = default;
    // level 1 when the definition is learned by default, else 0; all times = now.
    explicit Skill(const ScriptableSkill& data);
    Skill(const ScriptableSkill& data, double now);

    bool operator==(const Skill&) const = default;

    const ScriptableSkill& data() const;  // throws std::out_of_range for an unknown hash
    const std::string& name() const;
    float castTime() const;
    float damageTime() const;
    float cooldown() const;
    float castRange() const;
    int32_t manaCosts() const;
    bool followupDefaultAttack() const;
    const std::string& image() const;
    bool learnDefault() const;
    bool showCastBar() const;
    bool cancelCastIfTargetDied() const;
    int32_t maxLevel() const;
    const ScriptableSkill* predecessor() const;
    bool requiresWeapon() const;
    const ScriptableItem* requiredItem() const;
    int32_t requiredItemCount() const;
    int32_t RequiredItemCount() const { return requiredItemCount(); }
    bool onlyUseOwn() const;

    bool CheckTarget(Entity& caster) const;
    bool CheckDistance(Entity& caster, Vector3& destination) const;
    void Apply(Entity& caster, bool castSelf) const;
    std::string ToolTip(bool showRequirements = false) const;

    float CastTimeRemaining() const;
    float DamageTimeRemaining() const;
    float CooldownRemaining() const;
    bool IsCasting() const { return CastTimeRemaining() > 0; }
    bool IsReady() const { return CooldownRemaining() == 0; }
};
