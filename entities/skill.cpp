/*
 * Gives a known skill its behaviour while storing little: a definition hash, a level and three end
 * times. The accessors look the definition up by hash on each call and read level-based values at
 * this entry's own level. Target checks, distance checks and the effect itself are forwarded to
 * the definition in the same way. Timers are absolute game times, turned into remaining seconds
 * when asked.
 */
#include "entities/skill.h"

#include "entities/scriptable_skill.h"
#include "foundation/extensions.h"
#include "platform/engine/time.h"

// All three end times start at now, so a fresh entry is neither casting nor cooling down.
Skill::Skill(const ScriptableSkill& data, double now)
    : hash(Extensions::GetStableHashCode(data.name)),
      level(data.learnDefault ? 1 : 0),
      castTimeEnd(now),
      damageTimeEnd(now),
      cooldownEnd(now) {}

// Game time is read as float32 and widened when stored.
Skill::Skill(const ScriptableSkill& data) : Skill(data, static_cast<double>(Time::time())) {}

// The accessors below depend on this lookup, so with an unregistered hash they throw too, while
// the remaining-time methods still work.
const ScriptableSkill& Skill::data() const { return ScriptableSkill::Get(hash); }
const std::string& Skill::name() const { return data().name; }
float Skill::castTime() const { return data().castTime.Get(level); }
float Skill::damageTime() const { return data().damageTime.Get(level); }
float Skill::cooldown() const { return data().cooldown.Get(level); }
float Skill::castRange() const { return data().castRange.Get(level); }
int32_t Skill::manaCosts() const { return data().manaCosts.Get(level); }
bool Skill::followupDefaultAttack() const { return data().followupDefaultAttack; }
const std::string& Skill::image() const { return data().image; }
bool Skill::learnDefault() const { return data().learnDefault; }
bool Skill::showCastBar() const { return data().showCastBar; }
bool Skill::cancelCastIfTargetDied() const { return data().cancelCastIfTargetDied; }
int32_t Skill::maxLevel() const { return data().maxLevel; }
const ScriptableSkill* Skill::predecessor() const { return data().predecessor; }
bool Skill::requiresWeapon() const { return data().requiresWeapon; }
const ScriptableItem* Skill::requiredItem() const { return data().requiredItem(); }
int32_t Skill::requiredItemCount() const { return data().RequiredItemCount; }
bool Skill::onlyUseOwn() const { return data().OnlyUseOwn; }

bool Skill::CheckTarget(Entity& caster) const { return data().CheckTarget(caster); }
bool Skill::CheckDistance(Entity& caster, Vector3& destination) const {
    return data().CheckDistance(caster, level, destination);
}
void Skill::Apply(Entity& caster, bool castSelf) const { data().Apply(caster, level, castSelf); }
// No "ToolTip_" hooks are defined, so the text is the definition's.
std::string Skill::ToolTip(bool showRequirements) const { return data().ToolTip(level, showRequirements); }

namespace {
// Clamps to exactly 0 once the end has passed, which IsReady relies on because it compares with 0.
// An end of 12.5 gives 2.5 at time 10 and 0 at time 13.
float Remaining(double end) {
    double now = static_cast<double>(Time::time());
    return end <= now ? 0.0f : static_cast<float>(end - now);
}
}  // namespace

float Skill::CastTimeRemaining() const { return Remaining(castTimeEnd); }
float Skill::DamageTimeRemaining() const { return Remaining(damageTimeEnd); }
float Skill::CooldownRemaining() const { return Remaining(cooldownEnd); }
