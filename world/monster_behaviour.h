#pragma once
// A monster's life on the map server: it loads its stats from the monster
// table, wanders around its start point, chases and attacks with its skills
// in turn, walks home when led beyond its leash, keeps the damage tally of
// its attackers, dies, hands out its loot and comes back at its start.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entities/monster.h"
#include "platform/math/vector.h"

class AggroArea;
class DropChancesManager;
class MobManager;
class NavMeshAgent;
class ScriptableItem;

class MonsterBehaviour : public Monster {
public:
    MonsterBehaviour() = default;
    explicit MonsterBehaviour(const nlohmann::json& settings);
    // One dropped slot of a drop row: its instance id, upgrade level or amount, trade lock.
    static ItemSlot MakeDrop(const ScriptableItem& def, int32_t arti, bool nonTradeable);

    // What the state step of every frame reads, kept together at the front of the monster's own
    // fields so that a step touches few cache lines.
    NavMeshAgent* navAgent = nullptr;  // found at start (tests may set it)
    Handle<AggroArea> aggroArea;
    Vector3 startPosition;
    Vector3 destination;  // where the agent was last sent
    float moveProbability = 0.4f;
    float followDistance = 20;
    float nextAggroRecheck = 0;
    float nextChasePlan = 0;  // a chase keeps its path until then unless the path is spent
    int32_t lastSkill = -1;
    int32_t totalvurus = 0;
    bool StartSet = false;
    bool DontAttackToPlayers = false;

    // --- content (template values) ---
    std::string MonsterID;
    float moveDistance = 10;
    int64_t rewardExperience = 10;  // copied into the kill record (MonsterReward)
    int32_t lootGoldMin = 0, lootGoldMax = 10;
    int32_t lootNationalPoint = 0;
    std::vector<int32_t> dropLevels;
    const ScriptableItem* QuestItem = nullptr;
    bool KummandCalismasin = false;
    bool LootForEveryone = false;
    bool FTMonster = false;
    bool isDungeonMonster = false;
    bool DontChangeMyAttibirutes = false;
    float deathTime = 30;
    bool respawn = true;
    float respawnTime = 10;
    int32_t MobMaxHP = 500000;
    int32_t CursedValleyProbability = 1300;

    // --- server working state ---
    int32_t iLoyality = 0, MobAC = 0, sLevel = 0;
    int32_t m_sTotalAc = 0;
    int32_t HealthMaxBaseValue = 0;
    int32_t healthMaxLocal = 0;
    // Tallies in first-hit order: (player, damage). Players by handle, since
    // they may leave before the monster dies.
    std::vector<std::pair<Handle<Player>, int32_t>> MostDamages;
    std::vector<std::pair<Handle<Player>, int32_t>> MostDamagesPartyLeader;
    std::vector<std::pair<Handle<Player>, int32_t>> MostDamagesCumulative;
    bool HeisDead = false;
    float deathTimeEnd = 0, respawnTimeEnd = 0;
    bool aggressive = true;  // false: its aggro area ignores players (IsNotAggresive)

    // --- client working state ---
    bool isChestHere = false, isChestLootedLocal = false;
    std::vector<std::string> lastCustomAnimation;
    // Client bodies of the monster's calls.
    void RpcSendAttackCustomAnimationBody(std::string animation, int32_t skillIndex);
    void RpcShowCastingEffectBody(int32_t skillIndex);

    // --- overrides ---
    void Awake() override;
    void OnEnable() override;
    void OnStartServer() override;
    void Start() override;
    // A monster that nobody observes and that has no target would not act: it sleeps (gets
    // no Update) until a player comes into its interest (its full state is written for the
    // new observer) or it is hit.
    void Update() override;
    void OnSerialize(NetworkWriter& w, bool initialState) override;
    int32_t defense() const override { return m_sTotalAc; }
    StateEnum UpdateServer() override;
    void OnAggro(Entity& entity) override;
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override;
    void OnDeath() override;
    void SetAbility() override;
    void AddDamageFromPlayer(Player& player, int32_t amount) override;

    // --- operations ---
    bool CanPlayerSeeMe(const Player& player) const;
    bool HasLoot() const;
    void MoveRandomly();
    void ChangeObserverZone(int32_t zone);
    void controlIsHealthFulled();
    // Empties every damage tally (both kinds) and the running total.
    void ClearDamageTally();
    void HealthRateDuzelt();
    int32_t DamageOf(const Player& player) const;

    // The drop tables and monster table found at start (tests may set them).
    DropChancesManager* dropChances = nullptr;
    MobManager* mobManager = nullptr;

    static void RegisterRemoteCalls();

private:
    StateEnum UpdateServer_IDLE();
    StateEnum UpdateServer_MOVING();
    StateEnum UpdateServer_CASTING();
    StateEnum UpdateServer_DEAD();
    void FirstPass();
    void FillRewardRecord();
    void SyncAgent();
    void CancelTarget();
    void Leash();
    void CloseIn();
    // Runs OnDeath (a fault in it must not keep the monster alive) and drops
    // the current skill.
    void EnterDeath();
    // Walks home when the target is too far to follow, or closer when it is
    // too far to attack; true when it did either.
    bool ChaseOrLeash();
    // One state step; a fault is reported and the monster stays in `stay`.
    template <class Step>
    StateEnum Guarded(StateEnum stay, Step step) {
        try {
            return step();
        } catch (...) {
            ReportFault(std::current_exception());
            return stay;
        }
    }
    void ChooseSkill();
    int32_t NextSkill();
    void WalkTo(Vector3 point, float stoppingDistance);
    void StopAgent();
    void ClearPath();
    void Respawn();
    void WakeUp();  // with its agent
    int32_t currentSkill() const;
    void SetCurrentSkill(int32_t index);
    bool ValidSkill(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(skills.size()); }

    // Events of the state steps.
    bool EventDied() const;
    bool EventTargetDied() const;
    bool EventTargetDisappeared() const;
    bool EventTargetTooFarToFollow() const;
    bool EventTargetTooFarToAttack() const;
    bool EventAggro() const;
    bool EventSkillRequest() const;
    bool EventSkillFinished() const;
    bool EventMoveEnd() const;
    bool EventMoveRandomly() const;

    // Death handling (the loot and rewards of one life).
    void DeathRewards(int32_t nationRule);
    Player* ChooseKiller(int32_t nationRule);
    void FillLoot(Player& killer);
    void PayNationalPoints(Player& killer);
    void NotifyKillers(Player& killer);
    void AddDrop(const ScriptableItem& def, int32_t arti, bool nonTradeable);
    void ApplyRow(const ScriptableItem* def, float probability, int32_t arti, bool nonTradeable, bool absolute,
                  float dropFactor);
    void AddNamedDrop(const std::string& name);
    int32_t NationRule() const;

    // Senders of the monster's calls.
    void RpcSendAttackCustomAnimation(const std::string& animation, int32_t skillIndex);
    void RpcShowCastingEffect(int32_t skillIndex);
};

// Calls into the event system (unbound: nothing happens).
struct WorldHooks {
    // EventSettings.PlayerKilledAMonster(killer, monster).
    std::function<void(Player&, MonsterBehaviour&)> PlayerKilledAMonster;
    // The Elder Soul's revival: EventSettings.ElderSoulNation = 0 and the
    // "elder_soul_respawned" notice.
    std::function<void(MonsterBehaviour&)> ElderSoulRespawned;
    static WorldHooks& Current();
    static void ResetForTests();
};

// Registers "Monster" with the scene loader as this behaviour.
void RegisterWorldComponents();

// Integer draw between a and b: a..b-1, a itself when b <= a.
int32_t DrawInt(int32_t a, int32_t b);
