// The derived getters of Buff (foundation/buff.h) read the buff skill
// definitions, which live here.
#include "foundation/buff.h"

#include <stdexcept>

#include "entities/scriptable_skill.h"
#include "foundation/extensions.h"
#include "platform/engine/time.h"

// Keeps the hash of the definition's name, not the definition itself, so later reads go through
// data(). The end time is fixed here: created at 50 with a duration of 14, the buff ends at 64,
// and a later change of level would not move it.
Buff::Buff(const BuffSkill& data, int32_t level, std::string caster, double now)
    : hash(Extensions::GetStableHashCode(data.name)),
      level(level),
      buffTimeEnd(static_cast<float>(now) + data.buffTime.Get(level)),
      currentStack(1),
      caster(std::move(caster)) {}

Buff::Buff(const BuffSkill& data, int32_t level, std::string caster)
    : Buff(data, level, std::move(caster), Time::time()) {}

// On a client, `difference` is added to the local clock before it is compared with the end time.
// For an end of 64, a client at 55 with a difference of 5 counts as 60 and has 4 seconds left. At
// or past the end the result is 0, not a negative number.
float Buff::BuffTimeRemaining(bool isClient, float difference, double now) const {
    float t = static_cast<float>(now);
    if (isClient) t += difference;
    if (t >= buffTimeEnd) return 0;
    return buffTimeEnd - t;
}

float Buff::BuffTimeRemaining(bool isClient, float difference) const {
    return BuffTimeRemaining(isClient, difference, Time::time());
}

// Looks the definition up by hash on every call, and nearly all getters below pass through here.
// Code that reads many values at once can hold the returned reference instead. An unknown hash
// throws std::out_of_range, which derives from std::logic_error, so a handler that tells the two
// failures apart must catch out_of_range first.
const BuffSkill& Buff::data() const {
    const auto& dict = ScriptableSkill::dict();
    auto it = dict.find(hash);
    if (it == dict.end()) throw std::out_of_range("no skill definition with hash " + std::to_string(hash));
    // The dictionary holds skills of other kinds too, so a hash that is found may still not belong
    // to a buff.
    const auto* buff = dynamic_cast<const BuffSkill*>(it->second);
    if (!buff) throw std::logic_error("skill " + it->second->name + " is not a buff skill");
    return *buff;
}

// The returned string belongs to the definition, not to this buff.
const std::string& Buff::name() const { return data().name; }
const std::string& Buff::image() const { return data().image; }
// The full duration at this level; BuffTimeRemaining gives what is left.
float Buff::buffTime() const { return data().buffTime.Get(level); }
// The getters that call Get(level) follow the buff's own level, so two buffs with the same hash
// can differ. currentStack is not multiplied in.
int32_t Buff::buffsHealthMax() const { return data().buffsHealthMax.Get(level); }
int32_t Buff::buffsManaMax() const { return data().buffsManaMax.Get(level); }
int32_t Buff::buffsDamage() const { return data().buffsDamage.Get(level); }
int32_t Buff::buffsDefense() const { return data().buffsDefense.Get(level); }
int32_t Buff::buffsSpeed() const { return data().buffsSpeed.Get(level); }
float Buff::buffsHealthMaxPercent() const { return data().buffsHealthMaxPercent.Get(level); }
float Buff::buffsManaMaxPercent() const { return data().buffsManaMaxPercent.Get(level); }
float Buff::buffsDamagePercent() const { return data().buffsDamagePercent.Get(level); }
float Buff::buffsDefensePercent() const { return data().buffsDefensePercent.Get(level); }
float Buff::buffsSpeedPercent() const { return data().buffsSpeedPercent.Get(level); }
float Buff::buffsHealthPercentPerSecond() const { return data().buffsHealthPercentPerSecond.Get(level); }
float Buff::buffsManaPercentPerSecond() const { return data().buffsManaPercentPerSecond.Get(level); }
// From here on the level plays no part: a buff of level 1 and one of level 5 return the same
// value.
float Buff::buffsHealthPerSecond() const { return data().buffsHealthPerSecond; }
float Buff::buffsManaPerSecond() const { return data().buffsManaPerSecond; }
float Buff::buffsHealthAdd() const { return static_cast<float>(data().buffHealthAdd); }
float Buff::buffsManaAdd() const { return static_cast<float>(data().buffManaAdd); }
float Buff::buffsExpRateAdd() const { return data().buffsExpRateAdd; }
float Buff::buffsDropRateAdd() const { return data().buffsDropRateAdd; }
float Buff::buffsCoinRateAdd() const { return data().buffsCoinRateAdd; }
float Buff::buffsNpRateAdd() const { return data().buffsNpRateAdd; }
// An int8_t goes to a stream as a character, so convert it to int before printing it.
int8_t Buff::buffSize() const { return data().buffSize; }
bool Buff::buffinVisible() const { return data().buffinVisible; }
bool Buff::buffSeeinVisible() const { return data().buffSeeInvisible; }
// The definition's limit; the constructor does not compare the buff's level with it.
int32_t Buff::maxLevel() const { return data().maxLevel; }
bool Buff::deBuff() const { return data().deBuff; }
bool Buff::partyDeBuff() const { return data().partyDeBuff; }
bool Buff::isDeleteBuff() const { return data().isDeleteBuff; }
// This and maxStack only report the stacking rule. A new buff starts with a stack of 1, and no
// getter changes it.
bool Buff::canStackable() const { return data().canStackable; }
const std::string& Buff::deleteBuffType() const { return data().deleteBuffType; }
int32_t Buff::maxStack() const { return data().maxStack; }
int32_t Buff::buffFireResistance() const { return data().buffFireResistance; }
int32_t Buff::buffIceResistance() const { return data().buffIceResistance; }
int32_t Buff::buffLightResistance() const { return data().buffLightResistance; }
int32_t Buff::buffPosionResistance() const { return data().buffPosionResistance; }
float Buff::buffFireResistancePercent() const { return data().buffFireResistancePercent; }
float Buff::buffIceResistancePercent() const { return data().buffIceResistancePercent; }
float Buff::buffLightResistancePercent() const { return data().buffLightResistancePercent; }
float Buff::buffPosionResistancePercent() const { return data().buffPosionResistancePercent; }
// The five Bonus getters read definition fields that end in Point, which matters when searching
// for where a value is set.
int32_t Buff::buffStrBonus() const { return data().buffStrPoint; }
int32_t Buff::buffHpBonus() const { return data().buffHpPoint; }
int32_t Buff::buffDexBonus() const { return data().buffDexPoint; }
int32_t Buff::buffMpBonus() const { return data().buffMpPoint; }
int32_t Buff::buffIntBonus() const { return data().buffIntPoint; }

// No "ToolTip_" hooks are defined: the skill's tooltip is the text.
std::string Buff::ToolTip() const { return data().ToolTip(level, false); }
