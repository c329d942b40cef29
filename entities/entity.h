#pragma once
// The networked base of every living thing on a map: Player, Monster, Npc and
// Pet. It owns level, health and mana, the buffs, the skills, the per-frame
// loop, recovery, the damage pipeline, casting, inventory operations and death.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "net/fast_sync.h"
#include "entities/entity_types.h"
#include "entities/skill.h"
#include "foundation/buff.h"
#include "foundation/item.h"
#include "foundation/level_based.h"
#include "net/network_behaviour.h"
#include "platform/engine/component_cache.h"
#include "platform/math/vector.h"

class Collider;
class Player;
class Monster;
class Npc;
class ScriptableSkill;
class CommandSkill;
class NetworkConnection;

// What the entity needs of its navigation-mesh agent (the navigation stand-in
// fills it in place).
struct EntityAgent {
    float speed = 0;
    bool isOnNavMesh = false;
    bool pathPending = false;
    float remainingDistance = 0;
    float stoppingDistance = 0;
    Vector3 velocity;
    int pathResets = 0;
    void ResetPath() {
        pathPending = false;
        remainingDistance = 0;
        ++pathResets;
    }
};

// Which kind of entity an object is, set once by the constructors of Player, Monster, Npc
// and Pet: hot paths tell them apart without a type search.
enum class EntityKind : uint8_t { Other, Player, Monster, Npc, Pet };

class Entity : public NetworkBehaviour {
public:
    Entity();
    Entity(const Entity& other);
    ~Entity() override;

    // What the update of every frame reads, kept together at the front of the object: a frame
    // touches one or two of its cache lines instead of five.
    OnlyOwnerSync* onlyOwnerSync = nullptr;
    FastSync* fastSync = nullptr;
    float speed = 10;
    float yeniSpeed = 0;
    float sayac3 = 0;
    int32_t sayac2 = 0;
    bool isPlayer = false, isMonster = false, isNpc = false;
    bool isClientMyEntity = false;
    bool isServerMy = false;
    bool ForceHidden = false;

private:
    EntityKind kind_ = EntityKind::Other;
    // Whether anyone observes the object, kept here by its identity (NetworkIdentity::WatchObservers).
    mutable uint8_t observersWatch_ = NetworkIdentity::kUnwatched;
    mutable std::uint64_t targetFor_ = 0;  // the instance id of the target identity targetEntity_ belongs to
    mutable Handle<Entity> targetEntity_;

public:
    EntityAgent agent;
    std::string CustomController;
    float IndicatorSize = 0;
    Vector3 TargetArea;
    bool CanSeenAnyZone = false;

    SyncVar<int32_t> level{1};        // 0x1
    LevelBasedInt _healthMax{100, 0};
    SyncVar<int32_t> healthMax{9999};  // 0x2
    bool invincible = false;
    SyncVar<int32_t> _health{1};       // 0x4
    bool healthRecovery = true;
    LevelBasedInt _manaMax{100, 0};
    int32_t manaMax = 9999;
    SyncVar<int32_t> _mana{1};         // 0x8
    bool manaRecovery = true;
    LevelBasedInt _damage{1, 0};
    LevelBasedInt _defense{1, 0};
    float speedNorm = 10;
    std::vector<const ScriptableSkill*> skillTemplates;
    std::vector<Skill> skills;
    std::vector<bool> skillsUsing;
    SyncList<Buff> buffs;

    Player* player = nullptr;
    Monster* monster = nullptr;
    Npc* npc = nullptr;
    int32_t HealthTemp = 0;
    bool ForceBlind = false;
    int32_t GREAT_SUCCESS = 1, SUCCESS = 2, NORMAL = 3, FAIL = 4;
    int32_t m_bPctFireR = 100, m_bPctColdR = 100, m_bPctLightningR = 100, m_bPctPosionR = 100;
    int32_t m_sACAmount = 0;
    int32_t m_sACPercent = 100;
    bool SeeInvisibles = false;
    float HPRecoveryRatePercent = 0.01f;
    float MPRecoveryRatePercent = 0.01f;
    std::map<std::string, int32_t> skillIndexByName;
    float JitteringEndTime = 0, HitChangeColor = 0;
    bool everyThingSetted = false;
    bool isInvisible = false;
    bool deleteDefenseBuff = false, deleteAtackBuff = false, deleteHealthBuff = false;
    bool AvoidDeBuff = false;
    float nextyuzde = -1;
    std::vector<std::string> cleaningBuffs;
    float speedTemp = 0;
    std::string clearAnim;
    std::map<int32_t, float> SkillDetactionTime;
    // The colliders of its object (its body and triggers), for the distance checks of combat.
    mutable CachedComponents<Collider> colliders;

    EntityKind kind() const { return kind_; }
    // This entity as a Player, Monster, Npc or Pet when it is one, else nullptr.
    template <class T> T* As() { return kind_ == T::kKind ? static_cast<T*>(this) : nullptr; }
    template <class T> const T* As() const { return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr; }

    // --- derived values ---
    int32_t health() const { return std::min(_health.Get(), healthMax.Get()); }
    void SetHealth(int32_t value);
    int32_t mana() const { return std::min(_mana.Get(), manaMax); }
    void SetMana(int32_t value);
    StateEnum state() const;
    Entity* target() const;
    void SetTarget(Entity* entity);
    int32_t ObserverZone() const;
    float HealthPercent() const;
    float ManaPercent() const;
    const std::string& entityName() const;
    Vector3 position() const;

    // --- virtual slots ---
    virtual double damage() const;
    virtual int32_t defense() const;
    virtual bool IsWorthUpdating() const;
    void OnDestroy() override;
    virtual StateEnum UpdateServer() = 0;
    virtual void UpdateClient() = 0;
    virtual void GiveHealthAndMana(int32_t Health, int32_t Mana);
    virtual void DealDamageTower(Entity& target);
    virtual void DealDamageAt(Entity& target, Entity* caster, const Skill& skill, float katsayi);
    virtual void OnAggro(Entity& attacker) {}
    virtual bool HasCastWeapon() const = 0;
    virtual bool CanAttack(Entity& other) const = 0;
    virtual void OnDeath();
    // Recompute stats after buff changes (Player.SetAbility / Monster.SetAbility).
    virtual void SetAbility() {}

    // --- life cycle ---
    void OnStartServer() override;
    void Start() override;
    void Update() override;

    // --- visibility and movement ---
    void Hide();
    void Show();
    bool IsHidden() const { return ForceHidden; }
    void LookAtY(Vector3 position);
    bool IsMoving() const;

    // --- recovery and buffs ---
    void Recover();
    void HealthAndManaBuffs();
    void AddOrRefreshBuff(const Buff& buff);
    void CleanupBuffs();
    void DeleteinVisibleBuff();
    void DeleteScaleBuff();
    void UpdateSpeed();

    // --- damage ---
    int32_t GetMagicDamage(int32_t damage, Player& target, int32_t projectileCount, int32_t MagicType);
    int32_t GetACDamage(int32_t damage, Player& target);
    int32_t GetHitRate(float rate) const;

    // --- casting ---
    bool CastCheckSelf(const Skill& skill, bool checkSkillReady = true);
    bool CastCheckSelfLocal(const Skill& skill, bool checkSkillReady = true);
    bool CastCheckTarget(const Skill& skill);
    bool CastCheckDistance(const Skill& skill, Vector3& destination);
    bool CanCastCommandSkill(const CommandSkill& skill);
    bool CanRangeCommandSkill(const CommandSkill& skill);
    void CastSkill(const Skill& skill, bool noWait = false);
    int32_t GetSkillIndexByName(const std::string& name);
    void ShowAreaEffect(int32_t effectId, Vector3 position);

    // --- inventory (slots 0..27 of OnlyOwnerSync.inventory) ---
    static constexpr int32_t kMainInventorySlots = 28;
    int32_t InventorySlotsFree() const;
    int32_t InventoryCountWithName(const std::string& itemName) const;
    int32_t InventoryCount(const Item& item) const;
    int32_t GetInventoryIndexByName(const std::string& itemName) const;
    bool InventoryCanAdd(const Item& item, int32_t amount) const;
    bool InventoryAdd(const Item& item, int32_t amount);
    bool InventoryRemove(const Item& item, int32_t amount);

    // --- death and revival ---
    void Revive(float healthPercentage);
    void ReviveMana(float healthPercentage);

    // --- remote calls: senders (server) ---
    void UpdateHealth(int32_t healthGelen);
    void RpcCastEndEffect(const std::string& EffectID, float DestroyTime);
    void RpcUpdateSpeed(float speedGelen);
    void RpcMakeCastingTrueOnSkill(int32_t skillId, float castTime);
    void TargetHealthSync(NetworkConnection* conn, int32_t healthGelen);
    void TargetOnDamageReceivedToEnemy(NetworkConnection* conn, int32_t amount);
    void TargetOnDamageReceived(NetworkConnection* conn, int32_t amount);
    void TargetCastEndEffect(NetworkConnection* conn, const std::string& EffectID);
    void TargetShowAreaEffect(NetworkConnection* conn, int32_t effectId, Vector3 position);
    // Client bodies.
    void UpdateHealthClient(int32_t healthGelen);
    void RpcUpdateSpeedClient(float speedGelen);
    void TargetHealthSyncClient(NetworkConnection* conn, int32_t healthGelen);

    static void RegisterRemoteCalls();
    // Receiving ends of the calls above (refused where no client is active).
    void UpdateHealthBody(int32_t v);
    void RpcCastEndEffectBody(std::string effect, float destroyTime);
    void RpcUpdateSpeedBody(float v);
    void RpcMakeCastingBody(int32_t skillId, float castTime);
    void TargetHealthSyncBody(NetworkConnection* c, int32_t v);
    void TargetDamageToEnemyBody(NetworkConnection* c, int32_t amount);
    void TargetDamageReceivedBody(NetworkConnection* c, int32_t amount);
    void TargetCastEndEffectBody(NetworkConnection* c, std::string effect);
    void TargetShowAreaEffectBody(NetworkConnection* c, int32_t effectId, Vector3 position);

    // Server-only guard: logs the inactive-server warning and answers false.
    bool ServerOnly(const char* operation) const;

protected:
    // The standard fault report, with this entity's name.
    void ReportFault(const std::exception_ptr& fault) const;
    void SetKind(EntityKind kind) { kind_ = kind; }

private:
    void BindSync();
    void CacheCompanions();
    NetworkIdentity* FindIdentity() const;
    void UndoBuffFlags(const Buff& buff, bool& speedChanged);

    mutable CachedComponent<NetworkIdentity> identityCache_;
};

// Entities in the process, for lookups by name (the online players live in
// Player.onlinePlayers); kept by the constructor and destructor.
std::vector<Entity*>& AllEntities();
