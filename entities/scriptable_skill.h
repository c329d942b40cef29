#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "foundation/level_based.h"
#include "platform/math/vector.h"

class Entity;
class ScriptableItem;
class BuffSkill;
class Player;

// Skill definitions: content assets keyed by the stable hash of the asset
// name. The kind (the JSON member "type") decides how a skill finds its
// target, how near the caster must be and what it does.
class ScriptableSkill {
public:
    virtual ~ScriptableSkill() = default;

    std::string name;  // asset name

    int32_t TreeIndex = 0;
    std::string TreeName;
    bool isPassive = false;
    bool dontDelayHPMPRegen = false;
    bool followupDefaultAttack = false;
    std::string toolTip;
    std::string image;
    bool learnDefault = false;
    bool showCastBar = false;
    bool cancelCastIfTargetDied = false;
    bool CanWalk = false;
    bool dontStopWhenUsing = false;
    bool OnlyUseOwn = false;
    bool DontFollowIfFar = false;
    bool ToggleSkill = false;
    bool UseWithOutWait = false;
    bool AddCooldownEvenWithoutWait = false;
    const ScriptableSkill* predecessor = nullptr;
    bool requiresWeapon = false;
    LevelBasedInt requiredLevel;
    int32_t RequiredItemCount = 0;
    int32_t maxLevel = 1;
    LevelBasedInt manaCosts;
    LevelBasedFloat castTime, damageTime, cooldown, castRange;
    std::string SkillCastSFXID, skillEndSFXID, skillAnimation;
    float EkCarpan = 1.0f;
    bool isDependedHealthAmount = false;
    float CoefficientByLostHealth = 0;
    bool ARROW = false;
    bool SyncRotationBeforeUse = false;
    int32_t SkillMagicType = 0;

    // The item each cast consumes (by asset name), nullptr when none.
    const ScriptableItem* requiredItem() const;
    const std::string& requiredItemName() const { return requiredItemName_; }

    virtual bool CheckTarget(Entity& caster) const = 0;
    virtual bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const = 0;
    virtual void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const = 0;
    virtual std::string ToolTip(int32_t level, bool showRequirements) const;

    // Built on first use from the bundle "skills" when it is loaded, else
    // from the built-in resources; never cleared. A missing hash is the
    // caller's error.
    static const std::unordered_map<int32_t, const ScriptableSkill*>& dict();
    // The definition under the hash; throws std::out_of_range when none.
    static const ScriptableSkill& Get(int32_t hash);
    static const ScriptableSkill& Get(const std::string& name);
    static void ResetForTests();

    // Builds a definition from its JSON form; the member "type" picks the kind.
    static std::unique_ptr<ScriptableSkill> FromJson(const nlohmann::json& j);

protected:
    friend struct SkillRegistryBuilder;
    virtual void Read(const nlohmann::json& j);
    // Resolves references to other skill definitions by asset name.
    virtual void Link(const std::unordered_map<std::string, ScriptableSkill*>& byName);
    static const BuffSkill* LinkBuff(const std::unordered_map<std::string, ScriptableSkill*>& byName,
                                     const std::string& name, const std::string& owner);

private:
    std::string requiredItemName_;
    std::string predecessorName_;
};

// Skills that put a buff on their receivers; the buff's values while it lasts.
class BuffSkill : public ScriptableSkill {
public:
    std::string BuffType;
    LevelBasedFloat buffTime{60.0f, 0.0f};
    LevelBasedInt buffsHealthMax, buffsManaMax, buffsDamage, buffsDefense, buffsSpeed;
    LevelBasedFloat buffsHealthMaxPercent, buffsManaMaxPercent, buffsDamagePercent, buffsDefensePercent,
        buffsSpeedPercent, buffsHealthPercentPerSecond, buffsManaPercentPerSecond;
    float buffsHealthPerSecond = 0, buffsManaPerSecond = 0;
    bool GiveDamageEverySecond = false;
    float EverySecondDamageCoef = 1.0f;
    int8_t buffSize = 0;
    int32_t buffHealthAdd = 0, buffManaAdd = 0;
    int32_t buffStrPoint = 0, buffHpPoint = 0, buffDexPoint = 0, buffIntPoint = 0, buffMpPoint = 0;
    float buffsExpRateAdd = 0, buffsDropRateAdd = 0, buffsCoinRateAdd = 0, buffsNpRateAdd = 0;
    bool buffinVisible = false, buffSeeInvisible = false, deBuff = false, partyDeBuff = false;
    bool AvoidDeBuff = false;
    bool isDeleteBuff = false;
    std::string deleteBuffType;
    bool canStackable = false;
    int32_t maxStack = 1;
    bool SetBuffInArea = false;
    float AreaBuffRange = 0;
    const BuffSkill* AreaBuff = nullptr;
    std::string AdditionalCommandSkill;
    bool DontDamageIfThereIsCommandSkill = false;
    bool isBlindSkill = false;
    int32_t buffFireResistance = 0, buffIceResistance = 0, buffLightResistance = 0, buffPosionResistance = 0;
    float buffFireResistancePercent = 0, buffIceResistancePercent = 0, buffLightResistancePercent = 0,
          buffPosionResistancePercent = 0;

    std::string ToolTip(int32_t level, bool showRequirements) const override;
    // The skill-end effect on every observer of the target.
    void SpawnEffect(Entity& target) const;

protected:
    void Read(const nlohmann::json& j) override;
    void Link(const std::unordered_map<std::string, ScriptableSkill*>& byName) override;
    // The buff on the receiver plus its one-off health and mana bonus.
    void GiveBuffWithBonus(int32_t level, Entity& caster, Player& receiver) const;

private:
    std::string areaBuffName_;
};

class AreaBuffSkill : public BuffSkill {
public:
    float AreaRange = 10;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;

protected:
    void Read(const nlohmann::json& j) override;
};

class PartyBuffSkill : public BuffSkill {
public:
    bool canBuffSelf = true, canBuffOthers = false, canBuffEnemies = false;
    Entity* CorrectedTarget(Entity& caster) const;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;

protected:
    void Read(const nlohmann::json& j) override;
};

class TargetBuffSkill : public BuffSkill {
public:
    bool canBuffSelf = true, canBuffOthers = false, canBuffEnemies = false, ignoreOwnNation = false,
         canUseDeaths = false, isDependedByPerctangle = false;
    float Perctangle = 1.0f;
    Entity* CorrectedTarget(Entity& caster) const;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;

protected:
    void Read(const nlohmann::json& j) override;
};

class HealSkillTemplate : public ScriptableSkill {
public:
    LevelBasedInt healsHealth, healsMana;
    std::string ToolTip(int32_t level, bool showRequirements) const override;
    void SpawnEffect(Entity& target) const;

protected:
    void Read(const nlohmann::json& j) override;
    // Adds the level's health and mana to the receiver and shows the effect.
    void Heal(Entity& receiver, int32_t level) const;
};

class AreaHealSkill : public HealSkillTemplate {
public:
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;
};

class TargetHealSkill : public HealSkillTemplate {
public:
    bool canHealSelf = true, canHealOthers = false;
    Entity* CorrectedTarget(Entity& caster) const;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;

protected:
    void Read(const nlohmann::json& j) override;
};

// Attack skills that may put a further buff (JSON member "buff") on what they hit.
class BuffCarryingSkill : public ScriptableSkill {
public:
    const BuffSkill* buff = nullptr;

protected:
    void Read(const nlohmann::json& j) override;
    void Link(const std::unordered_map<std::string, ScriptableSkill*>& byName) override;

private:
    std::string buffName_;
};

class AreaDamageSkill : public BuffCarryingSkill {
public:
    float AreaRange = 10;
    int32_t AreaSkillEffectID = -1;
    bool isHaveBuff = false;
    float buffProbabilityCarpan = 1.0f;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;
    void SpawnEffect(Entity& target) const;

protected:
    void Read(const nlohmann::json& j) override;
};

class TargetDamageSkill : public BuffCarryingSkill {
public:
    bool isHaveBuff = false;
    float BuffProbability = 0;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;
    void SpawnEffect(Entity& target, Entity& caster) const;

protected:
    void Read(const nlohmann::json& j) override;
};

// A projectile instance to create (the projectile effect belongs to the
// skill effects feature, which registers the spawner).
struct ProjectileOrder {
    std::string projectileTemplate;
    Entity* target = nullptr;
    Entity* caster = nullptr;
    int32_t damage = 0;
    bool tower = false;
    bool pointFlight = false;
    Vector3 targetPoint;
    Vector3 direction;
    const ScriptableSkill* mySkill = nullptr;
    bool DestroyOnFirstHit = false;
    float speed = 0;      // 0: the template's
    float radiusScale = 0;  // 0: unchanged
    const BuffSkill* buff = nullptr;
};

class TargetProjectileSkill : public BuffCarryingSkill {
public:
    std::string projectile;  // template name of the projectile effect, empty when none
    int32_t ProjectileCount = 1;
    bool IsToAnyPosition = false, DestroyOnFirstHit = false;
    float MaxAngle = 0, Distance = 0;
    std::string customEffect;
    float customSpeed = 0, customScale = 0;
    bool IsHaveBuff = false;

    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;
    // How many targeted projectiles reach a target at distance d.
    int32_t TargetedProjectiles(float d, bool single) const;

    // The projectile spawner of the skill effects feature; unset: nothing spawns.
    static std::function<void(const ProjectileOrder&)>& Spawner();

protected:
    void Read(const nlohmann::json& j) override;
};

class CommandSkill : public ScriptableSkill {
public:
    std::string CommandID;
    bool CanCastEnemy = false, CanCastAlly = false, CanCastSelf = false, NeedRange = false;
    float Range = 0;
    bool CanUseEveryTime = false;
    bool CheckTarget(Entity& caster) const override;
    bool CheckDistance(Entity& caster, int32_t skillLevel, Vector3& destination) const override;
    void Apply(Entity& caster, int32_t skillLevel, bool castSelf) const override;
    void SpawnEffect(Entity& target) const;

protected:
    void Read(const nlohmann::json& j) override;
};
