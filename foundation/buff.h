#pragma once
#include <cstdint>
#include <string>

class BuffSkill;

// An active buff or debuff on an entity. Only what differs per instance is
// stored; the rest is read from the buff skill definition (entities/), whose
// code defines the derived getters below (entities/buff.cpp).
struct Buff {
    int32_t hash = 0;          // stable hash of the buff skill's asset name
    int32_t level = 0;         // skill level it was cast at
    float buffTimeEnd = 0;     // game time at which it ends
    int32_t currentStack = 0;  // 1 when created
    std::string caster;        // name of the casting entity

    Buff() = default;
    // buffTimeEnd = now + the definition's buffTime at `level`.
    Buff(const BuffSkill& data, int32_t level, std::string caster, double now);
    // The same at the engine's current game time.
    Buff(const BuffSkill& data, int32_t level, std::string caster);

    bool operator==(const Buff&) const = default;

    // Seconds left; on a client `difference` (server minus client clock) is
    // added to the game time.
    float BuffTimeRemaining(bool isClient, float difference) const;
    float BuffTimeRemaining(bool isClient, float difference, double now) const;

    // Derived from the definition (ScriptableSkill.dict under hash; missing or
    // not a buff skill throws).
    const BuffSkill& data() const;
    const std::string& name() const;
    const std::string& image() const;
    float buffTime() const;
    int32_t buffsHealthMax() const;
    int32_t buffsManaMax() const;
    int32_t buffsDamage() const;
    int32_t buffsDefense() const;
    int32_t buffsSpeed() const;
    float buffsHealthMaxPercent() const;
    float buffsManaMaxPercent() const;
    float buffsDamagePercent() const;
    float buffsDefensePercent() const;
    float buffsSpeedPercent() const;
    float buffsHealthPercentPerSecond() const;
    float buffsManaPercentPerSecond() const;
    float buffsHealthPerSecond() const;
    float buffsManaPerSecond() const;
    float buffsHealthAdd() const;
    float buffsManaAdd() const;
    float buffsExpRateAdd() const;
    float buffsDropRateAdd() const;
    float buffsCoinRateAdd() const;
    float buffsNpRateAdd() const;
    int8_t buffSize() const;
    bool buffinVisible() const;
    bool buffSeeinVisible() const;
    int32_t maxLevel() const;
    bool deBuff() const;
    bool partyDeBuff() const;
    bool isDeleteBuff() const;
    bool canStackable() const;
    const std::string& deleteBuffType() const;
    int32_t maxStack() const;
    int32_t buffFireResistance() const;
    int32_t buffIceResistance() const;
    int32_t buffLightResistance() const;
    int32_t buffPosionResistance() const;
    float buffFireResistancePercent() const;
    float buffIceResistancePercent() const;
    float buffLightResistancePercent() const;
    float buffPosionResistancePercent() const;
    int32_t buffStrBonus() const;
    int32_t buffHpBonus() const;
    int32_t buffDexBonus() const;
    int32_t buffMpBonus() const;
    int32_t buffIntBonus() const;

    std::string ToolTip() const;
};
