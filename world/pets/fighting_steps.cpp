/*
 * Works on the Entity passed in and keeps no state of its own; the caller holds the turn counter.
 * NextSkill picks an index, StartCast stamps the end time on that skill, and FinishCast, due once
 * that time has passed, casts it and writes back the index the next turn counts from.
 */
#include "world/pets/fighting_steps.h"

#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"

namespace FightingSteps {

int32_t NextSkill(Entity& self, int32_t lastSkill) {
    int32_t n = static_cast<int32_t>(self.skills.size());
    for (int32_t i = 0; i < n; ++i) {
        // With three skills and lastSkill 1 the order is 2, 0, 1; lastSkill -1 starts at 0. An
        // empty list skips the loop, so there is no modulo by zero.
        int32_t idx = (lastSkill + 1 + i) % n;
        if (self.CastCheckSelf(self.skills[static_cast<size_t>(idx)], true)) return idx;
    }
    return -1;
}

void TakeTargetOnAggro(Entity& self, Entity& attacker) {
    Entity* t = self.target();
    if (!t) {
        self.SetTarget(&attacker);
        return;
    }
    if (t == &attacker) return;
    Vector3 here = self.position();
    if (Vector3::Distance(attacker.position(), here) < Vector3::Distance(t->position(), here) * 0.8f)
        self.SetTarget(&attacker);
}

void SyncAgent(Entity& self, const NavMeshAgent* nav) {
    if (!nav) return;
    self.agent.isOnNavMesh = nav->isOnNavMesh();
    self.agent.pathPending = nav->pathPending();
    self.agent.remainingDistance = nav->remainingDistance();
    self.agent.stoppingDistance = nav->stoppingDistance();
    self.agent.velocity = nav->velocity();
}

void WalkTo(Entity& self, NavMeshAgent* nav, Vector3 point, float stoppingDistance) {
    self.agent.stoppingDistance = stoppingDistance;
    if (!nav) return;
    nav->SetStoppingDistance(stoppingDistance);
    nav->SetDestination(point);
    SyncAgent(self, nav);
}

void ClearPath(Entity& self, NavMeshAgent* nav) {
    self.agent.ResetPath();
    if (nav) nav->ResetPath();
}

bool StartCast(Entity& self, int32_t index) {
    size_t i = static_cast<size_t>(index);
    // A working copy: a refused cast leaves the entity's list unchanged.
    Skill skill = self.skills[i];
    if (!self.CastCheckSelf(skill, true) || !self.CastCheckTarget(skill)) return false;
    skill.castTimeEnd = Time::timeAsDouble() + skill.castTime();
    self.RpcMakeCastingTrueOnSkill(index, skill.castTime());
    self.skills[i] = skill;
    return true;
}

void FinishCast(Entity& self, int32_t index, int32_t& lastSkill) {
    self.CastSkill(self.skills[static_cast<size_t>(index)]);
    Entity* t = self.target();
    if (!t || t->health() == 0) self.SetTarget(nullptr);
    lastSkill = index;
}

}  // namespace FightingSteps
