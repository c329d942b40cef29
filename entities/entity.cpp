/*
 * Carries the shared server and client behaviour of a networked entity: health and mana,
 * targeting, the frame loop, death and revival, and remote calls. Start decides which half runs:
 * on a server it sets isServerMy, on a pure client isClientMyEntity, and Update branches on those
 * flags. The server half asks UpdateServer for the next state, publishes it through FastSync and
 * periodically syncs health and cleans buffs, while the target is kept in OnlyOwnerSync. A remote
 * call goes from its sender through ComponentCalls to the Body method registered under the same
 * signature, which checks for an active client before acting.
 */
#include "entities/entity.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/monster.h"
#include "entities/npc.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/scriptable_skill.h"
#include "net/network_identity.h"
#include "net/remote_calls.h"
#include "platform/engine/arith.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

std::vector<Entity*>& AllEntities() {
    // Never destroyed: entities that the engine frees at exit still unlist themselves.
    static auto* all = new std::vector<Entity*>();
    return *all;
}

Entity::Entity() {
    BindSync();
    AllEntities().push_back(this);
}

// Copies the configured stats and the current level, health and mana, but not runtime state:
// buffs, skills, companion pointers, timers, the target cache and observersWatch_ start at the
// header's defaults. The watch must not be copied, because an identity holds the address of one
// particular object's field. A new field that a copy should inherit has to be added to this list
// by hand.
Entity::Entity(const Entity& other)
    : NetworkBehaviour(other),
      speed(other.speed),
      kind_(other.kind_),
      CustomController(other.CustomController),
      IndicatorSize(other.IndicatorSize),
      CanSeenAnyZone(other.CanSeenAnyZone),
      level(other.level),
      _healthMax(other._healthMax),
      healthMax(other.healthMax),
      invincible(other.invincible),
      _health(other._health),
      healthRecovery(other.healthRecovery),
      _manaMax(other._manaMax),
      manaMax(other.manaMax),
      _mana(other._mana),
      manaRecovery(other.manaRecovery),
      _damage(other._damage),
      _defense(other._defense),
      speedNorm(other.speedNorm),
      skillTemplates(other.skillTemplates),
      HPRecoveryRatePercent(other.HPRecoveryRatePercent),
      MPRecoveryRatePercent(other.MPRecoveryRatePercent) {
    // The sync registration holds addresses of this object's own members, so a copy has to bind
    // again.
    BindSync();
    AllEntities().push_back(this);
}

Entity::~Entity() {
    auto& all = AllEntities();
    // A linear scan that keeps the order of the remaining entities.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Entity::BindSync() {
    SyncLists({&buffs});
    // The order follows the 0x1, 0x2, 0x4 and 0x8 marks beside the fields in the header, so keep
    // the two in step. manaMax is not in the list; it is a plain integer.
    SyncFields({&level, &healthMax, &_health, &_mana});
}

// Does not stop the operation itself: the caller has to return when this answers false.
bool Entity::ServerOnly(const char* operation) const {
    if (NetSide::serverActive) return true;
    Log::Warning(std::string("[Server] function '") + operation + "' called when server was not active");
    return false;
}

void Entity::ReportFault(const std::exception_ptr& fault) const {
    Fault::Report(entityName(), NetSide::sceneName, fault);
}

const std::string& Entity::entityName() const { return sceneObject().name(); }
Vector3 Entity::position() const { return transform().position(); }

void Entity::SetHealth(int32_t value) {
    // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
    // its bounds are reversed. With healthMax 500, 620 becomes 500 and -30 becomes 0.
    int32_t v = std::clamp(value, 0, std::max(0, healthMax.Get()));
    // Compares with the raw field, not health(), which is already capped. If _health is 900 and
    // healthMax has dropped to 500, SetHealth(500) still writes 500. An equal value is not
    // assigned again.
    if (_health.Get() != v) _health = v;
}

void Entity::SetMana(int32_t value) {
    int32_t v = std::clamp(value, 0, std::max(0, manaMax));
    if (_mana.Get() != v) _mana = v;
}

// Fills just the pointers that are still null, so repeated calls are cheap once both companions
// are found; a missing one is searched for again on the next call.
void Entity::CacheCompanions() {
    if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>();
    if (!fastSync) fastSync = GetComponent<FastSync>();
}

StateEnum Entity::state() const {
    // Being const, this looks the component up without storing it when CacheCompanions has not run
    // yet. With no FastSync the entity counts as IDLE.
    const FastSync* f = fastSync ? fastSync : GetComponent<FastSync>();
    return f ? static_cast<StateEnum>(f->state.Get()) : StateEnum::IDLE;
}

Entity* Entity::target() const {
    const OnlyOwnerSync* o = onlyOwnerSync ? onlyOwnerSync : GetComponent<OnlyOwnerSync>();
    if (!o) return nullptr;
    const Handle<NetworkIdentity>& h = o->_target.Get();
    NetworkIdentity* id = h.Get();
    if (!id) return nullptr;
    // Asked many times a frame: the entity found for this very identity is kept while it lives
    // (the first Entity of an object stays the first until it is destroyed).
    if (targetFor_ == h.id())
        if (Entity* e = targetEntity_.Get()) return e;
    Entity* e = id->GetComponent<Entity>();
    // An identity without an Entity stores 0, so the next call searches again instead of
    // remembering the miss.
    targetFor_ = e ? h.id() : 0;
    targetEntity_ = Handle<Entity>(e);
    return e;
}

// Stores the target's network identity rather than the entity pointer. Null, or an entity without
// an identity, clears the target. target() compares instance ids, so its cache needs no reset
// here.
void Entity::SetTarget(Entity* entity) {
    CacheCompanions();
    if (!onlyOwnerSync) return;
    NetworkIdentity* id = entity ? entity->GetComponent<NetworkIdentity>() : nullptr;
    onlyOwnerSync->_target = Handle<NetworkIdentity>(id);
}

int32_t Entity::ObserverZone() const {
    const NetworkIdentity* id = identityCache_.Get(*this);
    return id ? id->observerZone : 0;
}

// A fraction from 0 to 1, not 0 to 100: 250 of 1000 gives 0.25. health() is capped at healthMax,
// so the result cannot pass 1, and a zero or negative maximum gives 0 instead of a division by
// zero.
float Entity::HealthPercent() const {
    int32_t h = health(), m = healthMax.Get();
    return (h > 0 && m > 0) ? static_cast<float>(h) / static_cast<float>(m) : 0.0f;
}

float Entity::ManaPercent() const {
    int32_t v = mana();
    return (v > 0 && manaMax > 0) ? static_cast<float>(v) / static_cast<float>(manaMax) : 0.0f;
}

// Adds the buffs' flat bonuses to the base value for the current level, recomputed on each call so
// that a buff change shows at once.
double Entity::damage() const {
    double sum = 0;
    for (const Buff& b : buffs) sum += b.buffsDamage();
    return sum + _damage.Get(level.Get());
}

int32_t Entity::defense() const {
    int32_t sum = 0;
    for (const Buff& b : buffs) sum += b.buffsDefense();
    return sum + _defense.Get(level.Get());
}

NetworkIdentity* Entity::FindIdentity() const {
    // A spawned object's identity is known without a search; others look it up.
    NetworkIdentity* id = netIdentity();
    return id ? id : identityCache_.Get(*this);
}

bool Entity::IsWorthUpdating() const {
    // Asked every frame: once the identity keeps the answer here, its own lines stay untouched.
    if (observersWatch_ == NetworkIdentity::kUnwatched) {
        NetworkIdentity* id = FindIdentity();
        // With no identity yet, the entity is updated and the lookup is tried again on the next
        // call.
        if (!id) return true;
        // Hands the identity a pointer into this object, which OnDestroy has to withdraw.
        id->WatchObservers(&observersWatch_);
    }
    // An object not spawned on a server has no observer table.
    return observersWatch_ != NetworkIdentity::kUnobserved || ForceHidden;
}

// The identity holds the address of observersWatch_, so the watch must end before this object's
// memory goes away. If none was registered there is nothing to undo.
void Entity::OnDestroy() {
    if (observersWatch_ == NetworkIdentity::kUnwatched) return;
    if (NetworkIdentity* id = FindIdentity()) id->UnwatchObservers(&observersWatch_);
}

void Entity::OnStartServer() {
    if (!sceneObject().activeInHierarchy()) return;
    CacheCompanions();
    // Uses kind_, which the derived constructors set, because isPlayer is not filled until Start.
    Repeat(1.0f, kind_ == EntityKind::Player ? 1.0f : 3.0f, [this] { Recover(); }, "Recover");
    // Starts at full health but at most 9998: a healthMax of 500 gives 500, while the default 9999
    // gives 9998.
    _health = std::min(healthMax.Get(), 9998);
}

void Entity::Start() {
    try {
        if (NetSide::serverActive) {
            if ((player = As<Player>())) isPlayer = true;
            else if ((monster = As<Monster>())) isMonster = true;
            else if ((npc = As<Npc>())) isNpc = true;
            isServerMy = true;
        }
        UpdateSpeed();
        CacheCompanions();
        // Until this flag is set, the cast-end bodies skip the GiveEffectOnMount hook.
        After(5.0f, [this] { everyThingSetted = true; });
        // A host, with both server and client active, does not enter here, so it runs the server
        // half of Update and not UpdateClient.
        if (NetSide::clientActive && !NetSide::serverActive) {
            for (const ScriptableSkill* t : skillTemplates) {
                // skills and skillsUsing are parallel: index i in both belongs to the same
                // template, so they must grow together.
                skills.emplace_back(*t);
                skillsUsing.push_back(false);
            }
            isClientMyEntity = true;
        }
    } catch (...) {
        ReportFault(std::current_exception());
    }
}

void Entity::Update() {
    if (kind_ == EntityKind::Npc) {
        // An Npc skips nine calls and runs on the tenth, and this covers the client half too.
        if (++sayac2 < 10) return;
        sayac2 = 0;
    }
    // yeniSpeed is the speed last handed to the agent. It starts at 0, so the first pass with a
    // non-zero speed copies it over.
    if (speed != yeniSpeed) {
        agent.speed = speed;
        yeniSpeed = speed;
    }
    if (isClientMyEntity) UpdateClient();
    // The client half above runs whether or not anyone observes the entity; everything below is
    // server work for observed or hidden entities.
    if (!IsWorthUpdating() || !isServerMy) return;
    CacheCompanions();
    StateEnum next = UpdateServer();
    // Stored after UpdateServer returns, so state() called inside it reads what FastSync held
    // before this assignment.
    if (fastSync) fastSync->state = static_cast<int32_t>(next);
    sayac3 += Time::deltaTime();
    // At a steady 0.02 s per pass the sum first exceeds 0.15 on the eighth pass, at 0.16.
    if (sayac3 > 0.15f) {
        sayac3 = 0;
        if (isPlayer && healthMax.Get() > 0) {
            float moved = static_cast<float>(std::abs(HealthTemp - health())) / static_cast<float>(healthMax.Get());
            // Sends the owner its health after a jump of more than a tenth of the maximum since
            // the last check. With a maximum of 1000, going from 1000 to 850 gives 0.15 and sends;
            // 1000 to 950 gives 0.05 and does not. HealthTemp is renewed at each check, so small
            // steps do not add up.
            if (moved > 0.1f) TargetHealthSync(connectionToClient(), health());
        }
        HealthTemp = health();
        CleanupBuffs();
    }
    Entity* t = target();
    // Hide only raises a flag on the hidden entity; those targeting it let go here, on their own
    // pass.
    if (t && t->ForceHidden) SetTarget(nullptr);
}

void Entity::Hide() {
    if (!ServerOnly("void Entity::Hide()")) return;
    ForceHidden = true;
}

void Entity::Show() {
    if (!ServerOnly("void Entity::Show()")) return;
    ForceHidden = false;
}

void Entity::LookAtY(Vector3 p) {
    Vector3 own = transform().position();
    // Takes the entity's own height for the aim point, so it turns without tilting up or down.
    transform().LookAt(Vector3{p.x, own.y, p.z});
}

bool Entity::IsMoving() const {
    if (!ServerOnly("bool Entity::IsMoving()")) return false;
    if (!agent.isOnNavMesh) return false;
    float v2 = agent.velocity.x * agent.velocity.x + agent.velocity.y * agent.velocity.y +
               agent.velocity.z * agent.velocity.z;
    // A path still being computed counts as moving. The speed is compared squared to avoid a
    // square root; the limit corresponds to a speed of about 0.00001.
    return agent.pathPending || agent.remainingDistance > agent.stoppingDistance || v2 >= 9.99999944e-11f;
}

// --- death and revival ---

void Entity::OnDeath() {
    if (!ServerOnly("void Entity::OnDeath()")) return;
    agent.ResetPath();
    Player* self = As<Player>();
    // Walks backwards because RemoveAt shifts later entries down; the indices still to visit stay
    // valid.
    for (size_t i = buffs.size(); i-- > 0;) {
        const Buff& b = buffs[i];
        // Buffs with "kc_" anywhere in the name survive death.
        if (b.name().find("kc_") != std::string::npos) continue;
        // Read before RemoveAt, since b refers into the list and must not be used after its entry
        // is gone.
        bool blind = b.data().isBlindSkill;
        buffs.RemoveAt(i);
        if (blind) {
            ForceBlind = false;
            if (self && self->scripts) self->scripts->TargetBlindSkill(connectionToClient(), false);
        }
    }
    SetTarget(nullptr);
    // Repeated outside the loop so that blindness ends even when no blind buff was removed.
    ForceBlind = false;
    if (self && self->scripts) self->scripts->TargetBlindSkill(connectionToClient(), false);
}

// Takes a fraction: 0.5 with healthMax 800 gives 400. SetHealth clamps the result, so values above
// 1 just fill the bar. Mana is left to ReviveMana.
void Entity::Revive(float healthPercentage) {
    if (!ServerOnly("void Entity::Revive(float)")) return;
    SetHealth(Arith::RoundToInt(static_cast<float>(healthMax.Get()) * healthPercentage));
}

void Entity::ReviveMana(float healthPercentage) {
    if (!ServerOnly("void Entity::ReviveMana(float)")) return;
    SetMana(Arith::RoundToInt(static_cast<float>(manaMax) * healthPercentage));
}

// --- remote calls ---

namespace {

// Stream formatting drops trailing zeros: 2.5 gives "2.5", where std::to_string would give
// "2.500000". The trace texts depend on this form.
std::string Num(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string Vec(Vector3 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")"; }

// These signatures are passed both to the senders and to RegisterRemoteCalls; sharing one constant
// keeps the two ends identical.
constexpr const char* kUpdateHealth = "void Entity::UpdateHealth(int32_t)";
constexpr const char* kRpcCastEndEffect = "void Entity::RpcCastEndEffect(std::string,float)";
constexpr const char* kRpcUpdateSpeed = "void Entity::RpcUpdateSpeed(float)";
constexpr const char* kRpcMakeCasting = "void Entity::RpcMakeCastingTrueOnSkill(int32_t,float)";
constexpr const char* kTargetHealthSync =
    "void Entity::TargetHealthSync(NetworkConnection*,int32_t)";
constexpr const char* kTargetDamageToEnemy =
    "void Entity::TargetOnDamageReceivedToEnemy(NetworkConnection*,int32_t)";
constexpr const char* kTargetDamageReceived =
    "void Entity::TargetOnDamageReceived(NetworkConnection*,int32_t)";
constexpr const char* kTargetCastEndEffect =
    "void Entity::TargetCastEndEffect(NetworkConnection*,std::string)";
constexpr const char* kTargetShowAreaEffect =
    "void Entity::TargetShowAreaEffect(NetworkConnection*,int32_t,Vector3)";

}  // namespace

// Calls go out only for a spawned object; without one they are still traced, so that the rules
// that make them can be tested on an entity that no server holds.
#define GAME_SPAWNED (identityCache_.Get(*this) && identityCache_.Get(*this)->isServer())

// Sends the value without changing _health on this side. The trace text is passed as a callable,
// so it is built only if Record invokes it.
void Entity::UpdateHealth(int32_t v) {
    CallTrace::Record(entityName(), [&] { return "UpdateHealth(" + std::to_string(v) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendRpc(*this, kUpdateHealth, "UpdateHealth", v);
}

void Entity::RpcCastEndEffect(const std::string& effect, float destroyTime) {
    CallTrace::Record(entityName(), [&] { return "RpcCastEndEffect(" + effect + ", " + Num(destroyTime) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendRpc(*this, kRpcCastEndEffect, "RpcCastEndEffect", effect, destroyTime);
}

void Entity::RpcUpdateSpeed(float v) {
    CallTrace::Record(entityName(), [&] { return "RpcUpdateSpeed(" + Num(v) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendRpc(*this, kRpcUpdateSpeed, "RpcUpdateSpeed", v);
}

void Entity::RpcMakeCastingTrueOnSkill(int32_t skillId, float castTime) {
    CallTrace::Record(entityName(), [&] { return "RpcMakeCastingTrueOnSkill(" + std::to_string(skillId) + ", " + Num(castTime) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendRpc(*this, kRpcMakeCasting, "RpcMakeCastingTrueOnSkill", skillId, castTime);
}

// Goes to the one given connection, unlike the Rpc senders, which name none.
void Entity::TargetHealthSync(NetworkConnection* conn, int32_t v) {
    CallTrace::Record(entityName(), [&] { return "TargetHealthSync(" + std::to_string(v) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendTarget(*this, conn, kTargetHealthSync, "TargetHealthSync", v);
}

void Entity::TargetOnDamageReceivedToEnemy(NetworkConnection* conn, int32_t amount) {
    CallTrace::Record(entityName(), [&] { return "TargetOnDamageReceivedToEnemy(" + std::to_string(amount) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendTarget(*this, conn, kTargetDamageToEnemy, "TargetOnDamageReceivedToEnemy", amount);
}

void Entity::TargetOnDamageReceived(NetworkConnection* conn, int32_t amount) {
    CallTrace::Record(entityName(), [&] { return "TargetOnDamageReceived(" + std::to_string(amount) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendTarget(*this, conn, kTargetDamageReceived, "TargetOnDamageReceived", amount);
}

void Entity::TargetCastEndEffect(NetworkConnection* conn, const std::string& effect) {
    CallTrace::Record(entityName(), [&] { return "TargetCastEndEffect(" + effect + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendTarget(*this, conn, kTargetCastEndEffect, "TargetCastEndEffect", effect);
}

void Entity::TargetShowAreaEffect(NetworkConnection* conn, int32_t effectId, Vector3 p) {
    CallTrace::Record(entityName(), [&] { return "TargetShowAreaEffect(" + std::to_string(effectId) + ", " + Vec(p) + ")"; });
    if (GAME_SPAWNED) ComponentCalls::SendTarget(*this, conn, kTargetShowAreaEffect, "TargetShowAreaEffect", effectId, p);
}

#undef GAME_SPAWNED

// Writes the raw value unclamped, whereas TargetHealthSyncClient goes through SetHealth. With
// healthMax 500, an incoming 700 is stored as 700 here and as 500 there, though health() reads 500
// in both cases.
void Entity::UpdateHealthClient(int32_t v) { _health = v; }
// The agent receives the new speed on a later Update, when it differs from yeniSpeed.
void Entity::RpcUpdateSpeedClient(float v) { speed = v; }
void Entity::TargetHealthSyncClient(NetworkConnection*, int32_t v) { SetHealth(v); }

namespace {
// Client bodies refuse to run where no client is active.
bool ClientOnly(const char* kind, const char* name) {
    if (NetSide::clientActive) return true;
    Log::Error(std::string(kind) + name + " called on server.");
    return false;
}

}  // namespace

void Entity::UpdateHealthBody(int32_t v) {
    if (ClientOnly("RPC ", "UpdateHealth")) UpdateHealthClient(v);
}
void Entity::RpcCastEndEffectBody(std::string effect, float destroyTime) {
    if (!ClientOnly("RPC ", "RpcCastEndEffect")) return;
    try {
        if (everyThingSetted && EntityHooks::Current().GiveEffectOnMount)
            EntityHooks::Current().GiveEffectOnMount(*this, effect, destroyTime);
        // Tests the type directly because Start fills the monster pointer only where a server is
        // active.
        if (dynamic_cast<Monster*>(this)) {
            JitteringEndTime = Time::time() + 0.2f;
            HitChangeColor = Time::time() + 0.25f;
        }
    } catch (...) {
        // Faults are reported here, so an exception in an effect hook does not escape into the
        // code that delivered the call.
        ReportFault(std::current_exception());
    }
}
void Entity::RpcUpdateSpeedBody(float v) {
    if (ClientOnly("RPC ", "RpcUpdateSpeed")) RpcUpdateSpeedClient(v);
}
// Beyond the client check this has no effect; the arguments are ignored.
void Entity::RpcMakeCastingBody(int32_t, float) { ClientOnly("RPC ", "RpcMakeCastingTrueOnSkill"); }
void Entity::TargetHealthSyncBody(NetworkConnection* c, int32_t v) {
    if (ClientOnly("TargetRPC ", "TargetHealthSync")) TargetHealthSyncClient(c, v);
}
void Entity::TargetDamageToEnemyBody(NetworkConnection*, int32_t amount) {
    if (!ClientOnly("TargetRPC ", "TargetOnDamageReceivedToEnemy")) return;
    // The hook is optional: when none is set, the call ends quietly.
    if (auto& show = EntityHooks::Current().DamageToEnemy) show(*this, amount);
}
void Entity::TargetDamageReceivedBody(NetworkConnection*, int32_t) { ClientOnly("TargetRPC ", "TargetOnDamageReceived"); }
void Entity::TargetCastEndEffectBody(NetworkConnection*, std::string effect) {
    if (!ClientOnly("TargetRPC ", "TargetCastEndEffect")) return;
    try {
        // This call carries no duration, so the hook gets 0. Unlike RpcCastEndEffectBody, it
        // leaves the hit timers of a Monster alone.
        if (everyThingSetted && EntityHooks::Current().GiveEffectOnMount)
            EntityHooks::Current().GiveEffectOnMount(*this, effect, 0.0f);
    } catch (...) {
        ReportFault(std::current_exception());
    }
}
void Entity::TargetShowAreaEffectBody(NetworkConnection*, int32_t effectId, Vector3 position) {
    if (!ClientOnly("TargetRPC ", "TargetShowAreaEffect")) return;
    if (auto& show = EntityHooks::Current().ShowAreaEffect) show(*this, effectId, position);
}

void Entity::RegisterRemoteCalls() {
    // Registered in the order the class declares them; the bodies that only
    // show effects belong to the presentation and do nothing further here.
    using K = RemoteCallKind;
    // The unary plus turns the captureless lambda into a plain function pointer. Its parameters
    // after the entity must match, in type and order, what the sender passes.
    ComponentCalls::Client(K::ClientRpc, kUpdateHealth, "UpdateHealth", +[](Entity& e, int32_t v) { e.UpdateHealthBody(v); });
    ComponentCalls::Client(K::ClientRpc, kRpcCastEndEffect, "RpcCastEndEffect",
                           +[](Entity& e, std::string effect, float t) { e.RpcCastEndEffectBody(std::move(effect), t); });
    ComponentCalls::Client(K::ClientRpc, kRpcUpdateSpeed, "RpcUpdateSpeed", +[](Entity& e, float v) { e.RpcUpdateSpeedBody(v); });
    ComponentCalls::Client(K::ClientRpc, kRpcMakeCasting, "RpcMakeCastingTrueOnSkill",
                           +[](Entity& e, int32_t skill, float t) { e.RpcMakeCastingBody(skill, t); });
    // The connection is not among the delivered arguments, so target bodies receive nullptr and
    // must not rely on it.
    ComponentCalls::Client(K::TargetRpc, kTargetHealthSync, "TargetHealthSync",
                           +[](Entity& e, int32_t v) { e.TargetHealthSyncBody(nullptr, v); });
    ComponentCalls::Client(K::TargetRpc, kTargetDamageToEnemy, "TargetOnDamageReceivedToEnemy",
                           +[](Entity& e, int32_t v) { e.TargetDamageToEnemyBody(nullptr, v); });
    ComponentCalls::Client(K::TargetRpc, kTargetDamageReceived, "TargetOnDamageReceived",
                           +[](Entity& e, int32_t v) { e.TargetDamageReceivedBody(nullptr, v); });
    ComponentCalls::Client(K::TargetRpc, kTargetCastEndEffect, "TargetCastEndEffect",
                           +[](Entity& e, std::string effect) { e.TargetCastEndEffectBody(nullptr, std::move(effect)); });
    ComponentCalls::Client(K::TargetRpc, kTargetShowAreaEffect, "TargetShowAreaEffect",
                           +[](Entity& e, int32_t id, Vector3 at) { e.TargetShowAreaEffectBody(nullptr, id, at); });
}
