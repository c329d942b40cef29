/*
 * Finds how far an area skill may be aimed and pulls an aim point back to that distance along the
 * ground.
 */
#include "entities/area_aim.h"

#include <algorithm>
#include <cmath>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/scriptable_skill.h"

namespace AreaAim {

float Reach(const Player& p, int32_t skillIndex) {
    if (skillIndex < 0 || static_cast<size_t>(skillIndex) >= p.skills.size()) return -1;
    const Skill& s = p.skills[static_cast<size_t>(skillIndex)];
    const ScriptableSkill& def = s.data();
    if (!dynamic_cast<const AreaDamageSkill*>(&def) && !dynamic_cast<const AreaBuffSkill*>(&def)) return -1;
    // A table row's range replaces the skill's own; either is then bounded, so 45 becomes 30.
    const SkillProperty* row = EntitySettings::Current().Skill(def.name);
    const float range = row ? row->CastRange : s.castRange();
    return std::clamp(range, 0.0f, kMarkerReach);
}

Vector3 Clamp(Vector3 caster, Vector3 point, float reach) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z)) return caster;
    const float dx = point.x - caster.x, dz = point.z - caster.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d <= reach) return point;
    // With reach 10 and offset (30, 40), d is 50 and k 0.2, giving (6, 8). A reach of 0 or less
    // yields the caster's x and z.
    const float k = reach > 0 ? reach / d : 0.0f;
    return {caster.x + dx * k, point.y, caster.z + dz * k};
}

}  // namespace AreaAim
