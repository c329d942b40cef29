#pragma once
// A player's pet on the map server: it follows its owner, warps back when left far behind,
// fights the owner's targets with its own skills in turn, levels up to its owner's level and
// goes with its owner. Clients animate it and show the owner's name.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "entities/npc.h"
#include "foundation/level_based.h"
#include "platform/math/vector.h"

class NavMeshAgent;
class Player;

class PetBehaviour : public Pet {
public:
    PetBehaviour() = default;
    explicit PetBehaviour(const nlohmann::json& settings);

    // --- template values ---
    int32_t maxLevel = 1;
    LevelBasedLong experienceMax{10, 10};
    float returnDistance = 25, followDistance = 20, teleportDistance = 30;
    float deathTime = 2;
    int64_t revivePrice = 10;

    // --- synchronized after the entity's fields: owner 16, experience 32, defendOwner 64, autoAttack 128 ---
    SyncVar<uint32_t> ownerNetId;
    SyncVar<int64_t> experience_;
    SyncVar<bool> defendOwner{true};
    SyncVar<bool> autoAttack{true};

    // --- working state ---
    Handle<Player> owner;
    int32_t lastSkill = -1;
    float deathTimeEnd = 0;
    std::string ownerNameText;  // the owner-name text above the pet (client)
    NavMeshAgent* navAgent = nullptr;

    Player* Owner() const;
    void SetOwner(Player& p);
    int64_t experience() const { return experience_.Get(); }
    void SetExperience(int64_t v);
    float ExperiencePercent() const;

    // --- overrides ---
    void Awake() override;
    void OnStartServer() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    bool IsWorthUpdating() const override { return true; }
    StateEnum UpdateServer() override;
    void UpdateClient() override;
    void DealDamageAt(Entity& target, Entity* caster, const Skill& skill, float katsayi) override;
    void OnAggro(Entity& entity) override;
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override;
    void OnDeath() override;

    int32_t NextSkill();
    float CurrentCastRange() const;

private:
    void HitAt(Entity& target, const Skill& skill, float katsayi);
    void Hooks(const char* prefix);
    StateEnum Idle();
    StateEnum Moving();
    StateEnum Casting();
    StateEnum Dead();
    void DestroySelf();
    void Cancel();
    void WalkTo(Vector3 point, float stoppingDistance);
    void WarpTo(Vector3 point);
    void ClearPath();
    void ChooseSkill();
    int32_t currentSkill() const;
    void SetCurrentSkill(int32_t i);
    bool ValidSkill(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(skills.size()); }

    bool EventOwnerDisappeared() const { return Owner() == nullptr; }
    bool EventDied() const { return health() == 0; }
    bool EventDeathTimeElapsed() const;
    bool EventTargetDied() const;
    bool EventTargetTooFarToAttack();
    bool EventTargetTooFarToFollow() const;
    bool EventNeedReturnToOwner() const;
    bool EventNeedTeleportToOwner() const;
    bool EventAggro() const;
    bool EventSkillRequest() const { return ValidSkill(currentSkill()); }
    bool EventSkillFinished() const;
    bool EventMoveEnd() const;
};

// The owner's point for a pet: one collider width to the owner's left.
Vector3 PetDestination(const Player& owner);
// The player's active pet, nullptr when none is out.
PetBehaviour* ActivePet(const Player& owner);
void SetActivePet(Player& owner, PetBehaviour* pet);
// The player behind an entity for the enemy rules: the player itself, or a pet's owner.
Player* PlayerBehind(Entity& e);
// Enemy rule between a player (or a pet's owner) and a player or pet: the owner's PvP rule.
bool IsEnemyOfOwner(const Player& owner, Entity& other);

// Summons the pet of a pet item in the bag slot: alive, the item's level, no pet out. The item
// stays. True when a pet came out.
bool SummonPet(Player& owner, int32_t inventoryIndex);

// A pet is out, the player is IDLE or MOVING, and so is the pet.
bool CanUnsummonPet(Player& owner);
// Server body of CmdPetUnsummon: destroys the pet when CanUnsummonPet holds.
void CmdPetUnsummon(Player& owner);

// Components and the pet commands.
void RegisterPetFeature();

// The NPC revive panel's pet item (client): the inventory index it revives, -1 for none. The
// panel keeps the value; the drag-and-drop receivers of its slot set it through this hook.
struct PetReviveHooks {
    std::function<void(int32_t inventoryIndex)> SetItemIndex;
    static PetReviveHooks& Current();
};
