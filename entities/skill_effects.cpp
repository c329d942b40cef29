/*
 * Moves and retires the short-lived objects that skills create, and lands the hits that
 * projectiles carry. A projectile order becomes an object through SpawnFromOrder, which fills it
 * in before the network spawn; fixed updates then step it towards an entity or a fixed point.
 * Clients run the same movement, but hits and networked removal are decided on the server. Target
 * and caster are synced handles resolved at each use, so code here must expect either to be null.
 * Once ended_ is set, a projectile ignores further steps and contacts.
 */
#include "entities/skill_effects.h"

#include <cmath>

#include "entities/entity.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/player_skill_use.h"
#include "entities/scriptable_skill.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

SkillEffectHooks& SkillEffectHooks::Current() {
    static SkillEffectHooks h;
    return h;
}
// Assigns over the shared instance, so references from Current() stay valid but see unset hooks.
void SkillEffectHooks::ResetForTests() { Current() = SkillEffectHooks(); }

// The zero check avoids dividing by a zero length. From 0 to 10 on one axis with step 3 the result
// is 3; from 9 the point is within reach, so the exact target comes back and Arrived holds.
Vector3 MoveTowardsPoint(Vector3 from, Vector3 to, float step) {
    Vector3 d = to - from;
    float sq = d.sqrMagnitude();
    if (sq == 0.0f || (step >= 0.0f && sq <= step * step)) return to;
    return from + d / std::sqrt(sq) * step;
}

// Compares squared lengths, so the tolerance is a distance of about 0.00001.
bool Arrived(Vector3 at, Vector3 point) { return (at - point).sqrMagnitude() < 9.99999944e-11f; }

// --- SkillEffect ---

SkillEffect::SkillEffect() { SyncFields({&targetRef, &casterRef}); }
// SyncFields takes addresses, so a copy has to register its own members instead of relying on the
// source's.
SkillEffect::SkillEffect(const SkillEffect& other)
    : NetworkBehaviour(other), targetRef(other.targetRef), casterRef(other.casterRef) {
    SyncFields({&targetRef, &casterRef});
}

namespace {
// Null both when the handle no longer resolves and when the identity's object has no Entity.
Entity* EntityOf(const Handle<NetworkIdentity>& h) {
    NetworkIdentity* id = h.Get();
    return id ? id->GetComponent<Entity>() : nullptr;
}
Handle<NetworkIdentity> RefOf(Entity* e) {
    return Handle<NetworkIdentity>(e ? e->GetComponent<NetworkIdentity>() : nullptr);
}
}  // namespace

Entity* SkillEffect::target() const { return EntityOf(targetRef.Get()); }
Entity* SkillEffect::caster() const { return EntityOf(casterRef.Get()); }
void SkillEffect::SetTarget(Entity* e) { targetRef = RefOf(e); }
void SkillEffect::SetCaster(Entity* e) { casterRef = RefOf(e); }

void SkillEffect::DestroyNetworked() {
    NetworkIdentity* id = GetComponent<NetworkIdentity>();
    // Without a server behind the identity, only the local object is destroyed.
    if (id && id->server()) id->server()->Destroy(sceneObject());
    else Scene::Destroy(sceneObject());
}

Vector3 SkillEffect::AimPoint(Entity& e) {
    auto& f = SkillEffectHooks::Current().BoundsCentre;
    return f ? f(e) : e.position();
}

// --- BuffSkillEffect ---

BuffSkillEffect::BuffSkillEffect() { SyncFields({&buffName}); }
// The base constructor registers the two references first, which leaves buffName third, as its
// dirty bit 4 expects; keep that order in both constructors.
BuffSkillEffect::BuffSkillEffect(const BuffSkillEffect& other)
    : SkillEffect(other), lastRemainingTime(other.lastRemainingTime), buffName(other.buffName) {
    SyncFields({&buffName});
}

// The countdown runs only while the target exists. With 0.05 left and frames of 0.02, the third
// update ends the effect. At expiry a pure client destroys its own copy, while the server falls
// through to the networked removal. If the target is gone, the server removes the effect at once
// and a client waits for that.
void BuffSkillEffect::Update() {
    if (target()) {
        lastRemainingTime -= Time::deltaTime();
        if (lastRemainingTime > 0) return;
        if (!NetSide::serverActive) {
            Scene::Destroy(sceneObject());
            return;
        }
    }
    if (NetSide::serverActive) DestroyNetworked();
}

// --- OneTimeTargetSkillEffect ---

void OneTimeTargetSkillEffect::Update() {
    // Both sides follow the target, but the server alone ends the effect, when the target is gone
    // or the particles have stopped. With no ParticlesAlive hook it lasts as long as its target.
    Entity* t = target();
    if (t) transform().SetPosition(AimPoint(*t));
    auto& alive = SkillEffectHooks::Current().ParticlesAlive;
    if (NetSide::serverActive && (!t || (alive && !alive(*this)))) DestroyNetworked();
}

// --- ProjectileSkillEffect ---

void ProjectileSkillEffect::Start() { Step(); }
void ProjectileSkillEffect::FixedUpdate() { Step(); }

// Only players can receive the buff. The roll comes last, so no random number is drawn when
// another condition already fails; a buffPerctangle of 0.25 succeeds on about one roll in four.
// The buff is given at level 1, with an empty caster name if the caster is gone.
void ProjectileSkillEffect::MaybeAddBuff(Entity* receiver) {
    auto* p = dynamic_cast<Player*>(receiver);
    Entity* c = caster();
    if (!isHaveBuff || !buff || !p || !(buffPerctangle > Random::Range(0.0f, 1.0f))) return;
    p->AddOrRefreshBuff(Buff(*buff, 1, c ? c->entityName() : std::string()));
}

void ProjectileSkillEffect::Step() {
    if (ended_) return;
    // Speed 1 means 30 units per second: with a fixed step of 0.02 the projectile moves 0.6 per
    // call.
    float step = speed * Time::fixedDeltaTime() * 30.0f;
    bool server = NetSide::serverActive;
    // Point flight deals no damage on arrival; its hits come from OnTriggerEnter along the way.
    if (IsToAnyPosition) {
        transform().SetPosition(MoveTowardsPoint(transform().position(), TargetPosition, step));
        if (!Arrived(transform().position(), TargetPosition)) transform().LookAt(TargetPosition);
        if (server && Arrived(transform().position(), TargetPosition)) {
            ended_ = true;
            DestroyNetworked();
        }
        return;
    }
    Entity* t = target();
    Entity* c = caster();
    // A lost target, a lost caster or a gap of 60 or more skips to the end of the method, where
    // the server removes the projectile without a hit.
    if (t && c && Vector3::Distance(t->position(), transform().position()) < 60.0f) {
        Vector3 aim = AimPoint(*t);
        transform().SetPosition(MoveTowardsPoint(transform().position(), aim, step));
        // Facing is left alone on arrival, when no direction remains to look along.
        if (!Arrived(transform().position(), aim)) transform().LookAt(aim);
        if (!server || !Arrived(transform().position(), aim)) return;
        // A target that died during the flight takes no hit, yet the projectile is still removed.
        if (t->health() > 0) {
            if (IsTowerDamage) {
                ended_ = true;
                DestroyNetworked();
                return;
            }
            // A fault in the damage step still removes the projectile.
            try {
                if (mySkill) {
                    if (auto* pc = dynamic_cast<Player*>(c))
                        PlayerCombatRules::DealDamageAt(*pc, *t, c, Skill(*mySkill), 1.0f);
                    else
                        c->DealDamageAt(*t, c, Skill(*mySkill), 1.0f);
                }
            } catch (...) {
            }
            // Also reached when the damage step threw, since the catch above swallows the
            // exception.
            MaybeAddBuff(t);
        }
        ended_ = true;
        DestroyNetworked();
        return;
    }
    if (server) {
        ended_ = true;
        DestroyNetworked();
    }
}

void ProjectileSkillEffect::OnTriggerEnter(Collider& other) {
    if (!NetSide::serverActive || ended_) return;
    if (other.CompareTag("ArrowBlock")) {
        Log::Info(other.tag());
        ended_ = true;
        DestroyNetworked();
        return;
    }
    // Targeted projectiles ignore entities they brush against, because Step lands their hit on
    // arrival.
    if (!IsToAnyPosition) return;
    // The collider may sit on a child object, so the entity is searched for up the hierarchy.
    auto* hit = other.sceneObject().GetComponentInParent<Entity>();
    Entity* c = caster();
    if (!hit || !c) return;
    auto* pc = dynamic_cast<Player*>(c);
    if (pc ? !PlayerSkillUse::CanAttack(*pc, *hit) : !c->CanAttack(*hit)) return;
    if (mySkill) {
        if (pc)
            PlayerCombatRules::DealDamageAt(*pc, *hit, c, Skill(*mySkill), 1.0f);
        else
            c->DealDamageAt(*hit, c, Skill(*mySkill), 1.0f);
    }
    MaybeAddBuff(target());
    // Without this flag the projectile flies on and can hit further entities until it reaches
    // TargetPosition.
    if (DestroyOnFirstHit) {
        ended_ = true;
        DestroyNetworked();
    }
}

// Covers blockers that report a collision instead of a trigger; the ended_ check prevents a second
// removal if both arrive.
void ProjectileSkillEffect::OnCollisionEnter(Collider& other) {
    if (NetSide::serverActive && !ended_ && other.CompareTag("ArrowBlock")) {
        ended_ = true;
        DestroyNetworked();
    }
}

void ProjectileSkillEffect::SpawnFromOrder(const ProjectileOrder& o) {
    if (!o.caster || !Scene::TemplateExists(o.projectileTemplate)) {
        Log::Warning("projectile template missing: " + o.projectileTemplate);
        return;
    }
    SceneObject& obj = Scene::Instantiate(o.projectileTemplate, o.caster->position(), o.caster->transform().rotation());
    // A template that already has the component keeps its own values wherever the order sets none;
    // otherwise one is added with the defaults.
    auto* p = obj.GetComponent<ProjectileSkillEffect>();
    if (!p) p = &obj.AddComponent<ProjectileSkillEffect>();
    p->SetCaster(o.caster);
    p->SetTarget(o.target);
    if (o.tower) {
        p->IsTowerDamage = true;
        p->damage = o.damage;
    }
    if (o.mySkill) p->mySkill = o.mySkill;
    if (o.pointFlight) {
        p->IsToAnyPosition = true;
        p->TargetPosition = o.targetPoint;
        p->DestroyOnFirstHit = o.DestroyOnFirstHit;
    }
    if (o.speed > 0) p->speed = o.speed;
    // Multiplies the template's own scale: a scale of 2 with radiusScale 1.5 becomes 3.
    if (o.radiusScale > 0) obj.transform().SetLocalScale(obj.transform().localScale() * o.radiusScale);
    if (o.buff) {
        p->isHaveBuff = true;
        p->buff = o.buff;
    }
    NetworkIdentity* casterId = o.caster->GetComponent<NetworkIdentity>();
    NetworkIdentity* id = obj.GetComponent<NetworkIdentity>();
    // The zone is copied before Spawn so that the projectile enters the network in its caster's
    // zone. If either identity or the server is absent, the object stays local.
    if (id && casterId && casterId->server()) {
        id->observerZone = casterId->observerZone;
        casterId->server()->Spawn(obj);
    }
}

// --- LocalProjectileEffect ---

void LocalProjectileEffect::Start() { Step(); }
void LocalProjectileEffect::FixedUpdate() { Step(); }

// Needs no server check, as this visual is not networked and destroys just itself. The last move
// lands exactly on targetPos, so the arrival test at the end passes in that same step.
void LocalProjectileEffect::Step() {
    float step = speed * Time::fixedDeltaTime() * 30.0f;
    transform().SetPosition(MoveTowardsPoint(transform().position(), targetPos, step));
    if (!Arrived(transform().position(), targetPos)) transform().LookAt(targetPos);
    if (rotationArea) rotationArea->Rotate(RotationSpeed * Time::deltaTime());
    if (Arrived(transform().position(), targetPos)) Scene::Destroy(sceneObject());
}

// Call this before projectile skills are used, since an unset spawner creates nothing; it replaces
// any spawner set earlier.
void RegisterSkillEffects() { TargetProjectileSkill::Spawner() = &ProjectileSkillEffect::SpawnFromOrder; }
