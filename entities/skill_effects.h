#pragma once
// The short-lived objects that skills create: networked effects that follow or
// fly to a target (projectiles carry the skill's hit, which lands on the
// server only), and one client-only flying visual.
#include <functional>
#include <string>

#include "net/network_behaviour.h"
#include "platform/physics/collider.h"

class Entity;
class ScriptableSkill;
class BuffSkill;
struct ProjectileOrder;

// What the effects need of the physics and the networking above them.
struct SkillEffectHooks {
    // Centre of the entity's collider bounds; unset: its position.
    std::function<Vector3(Entity&)> BoundsCentre;
    // The effect's particle system still plays; unset: it does.
    std::function<bool(Component&)> ParticlesAlive;
    static SkillEffectHooks& Current();
    static void ResetForTests();
};

class SkillEffect : public NetworkBehaviour {
public:
    SkillEffect();
    SkillEffect(const SkillEffect& other);
    SyncVar<Handle<NetworkIdentity>> targetRef;  // dirty bit 1
    SyncVar<Handle<NetworkIdentity>> casterRef;  // dirty bit 2

    Entity* target() const;
    Entity* caster() const;
    void SetTarget(Entity* e);
    void SetCaster(Entity* e);

protected:
    // Server: removes the effect on every client (and here).
    void DestroyNetworked();
    static Vector3 AimPoint(Entity& e);
};

class BuffSkillEffect : public SkillEffect {
public:
    BuffSkillEffect();
    BuffSkillEffect(const BuffSkillEffect& other);
    float lastRemainingTime = 0;
    SyncVar<std::string> buffName;  // dirty bit 4
    void Update() override;
};

class OneTimeTargetSkillEffect : public SkillEffect {
public:
    void Update() override;
};

class ProjectileSkillEffect : public SkillEffect, public PhysicsMessages {
public:
    float speed = 1;
    int32_t damage = 1;
    const ScriptableSkill* mySkill = nullptr;
    bool IsTowerDamage = false;
    bool isHaveBuff = false;
    const BuffSkill* buff = nullptr;
    float buffPerctangle = 0;
    bool IsToAnyPosition = false;
    Vector3 TargetPosition;
    bool DestroyOnFirstHit = false;

    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(Collider& other) override;

    // The spawner of TargetProjectileSkill: makes the template's object at the
    // caster, fills it from the order and spawns it for observers.
    static void SpawnFromOrder(const ProjectileOrder& order);

private:
    void Step();
    void MaybeAddBuff(Entity* receiver);
    bool ended_ = false;
};

// Client only: a flying visual that spins and removes itself on arrival.
class LocalProjectileEffect : public Component {
public:
    Vector3 targetPos;
    float speed = 1;
    Transform* rotationArea = nullptr;
    Vector3 RotationSpeed;
    void Start() override;
    void FixedUpdate() override;

private:
    void Step();
};

// Marks an entity's observer trigger; area scans skip colliders named "ObserverAggro".
class ObserverAggro : public Component {};

// The standard step towards a point: lands on it when within the step.
Vector3 MoveTowardsPoint(Vector3 from, Vector3 to, float step);
bool Arrived(Vector3 at, Vector3 point);

// Registers the projectile spawner with the skill definitions.
void RegisterSkillEffects();
