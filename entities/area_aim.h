#pragma once
// Where an area skill lands: one rule for the client's ground marker and the server's aim
// point, so that the point the player sees is the point the server takes.
#include <cstdint>

#include "platform/math/vector.h"

class Player;

namespace AreaAim {

// The marker's own bound on the aim distance.
constexpr float kMarkerReach = 30.0f;

// The reach of the player's area skill at index: the marker's bound, tightened to the skill's
// cast range (the skill table's row when there is one). -1 for an index that is no area skill.
float Reach(const Player& p, int32_t skillIndex);

// The point with its ground offset from the caster shortened to reach; its height is kept,
// since the client raises the point above the marker. A point that is not finite is the
// caster's own position.
Vector3 Clamp(Vector3 caster, Vector3 point, float reach);

}  // namespace AreaAim
