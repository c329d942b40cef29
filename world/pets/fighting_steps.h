#pragma once
// Steps that every fighting entity of the world (NPCs at war, pets) shares with the monsters:
// the skill taken in turn, the target switch on aggro and the agent's state copied each frame.
#include <cstdint>

#include "entities/entity.h"

class NavMeshAgent;

namespace FightingSteps {

// The first skill after lastSkill, in turn, that passes the self check with readiness; -1 when none.
int32_t NextSkill(Entity& self, int32_t lastSkill);
// Takes the entity as target when there is none, or when it is nearer than 0.8 x the distance
// to the current one.
void TakeTargetOnAggro(Entity& self, Entity& attacker);
// Copies the navigation agent's state into the entity's agent record.
void SyncAgent(Entity& self, const NavMeshAgent* nav);
// Sends the agent to a point with a stopping distance.
void WalkTo(Entity& self, NavMeshAgent* nav, Vector3 point, float stoppingDistance);
void ClearPath(Entity& self, NavMeshAgent* nav);
// The skill request: when the skill at the index passes the self check with readiness and the
// target check, its cast starts (observers are told) and true is answered.
bool StartCast(Entity& self, int32_t index);
// The cast is over: the skill is cast, a gone or dead target is dropped, lastSkill := index.
void FinishCast(Entity& self, int32_t index, int32_t& lastSkill);

}  // namespace FightingSteps
