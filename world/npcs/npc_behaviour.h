#pragma once
// NPCs placed in a map scene: service points whose flags the dialogue reads, guard towers that
// shoot enemy players, and NPCs at war (guards, lunar-war warders and keepers) that fight the
// other nation like a monster, pay national points when they fall and come back.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entities/npc.h"
#include "platform/math/vector.h"

class NavMeshAgent;
class ScriptableItem;

class NpcBehaviour : public Npc {
public:
    NpcBehaviour() = default;
    explicit NpcBehaviour(const nlohmann::json& settings);

    // --- services (the dialogue reads them) ---
    std::string welcome;
    std::vector<const ScriptableItem*> saleItems;
    std::vector<std::string> quests;
    std::string TeleportAreas;
    bool bank = false;
    bool offersGuildManagement = false;
    bool isMagicAnvil = false;
    bool offersPetRevive = true;
    bool isChaoticGenerator = false, isPremiumCracker = false, isDepository = false, isItemRecycler = false;
    bool isCapeTemplar = false, isForgottenTemplar = false, isOXEventer = false, isLunarEnemyGate = false;
    bool isCursedValleyGate = false, isArenaManager = false, isArenaManager2 = false, isCapeManager = false;
    bool isStatReset = false, isSkillReset = false, isNpSeller = false, isTradingShip = false, isBonding = false;
    bool isNationChange = false, isKingNpc = false, isKingElectionNpc = false;

    // --- fighting and guarding ---
    int32_t NPCID = 0;
    bool isGuardTower = false;
    int32_t GuardRange = 20;
    bool BlockHuman = false, BlockVazez = false;
    bool IsInWar = false;
    int32_t nation = 0;
    bool IsWarder = false, IsKeeper = false;
    int32_t lootNationalPoint = 300;
    float deathTime = 30;
    bool respawn = true;
    float respawnTime = 10;
    float moveProbability = 0.4f;
    float moveDistance = 10;
    float followDistance = 20;

    // --- working state ---
    Vector3 startPosition;
    int32_t lastSkill = -1;
    float deathTimeEnd = 0, respawnTimeEnd = 0;
    bool resetCharacter = false;
    bool HeisDead = false;
    // Damage per player (or party leader) in first-hit order, by handle.
    std::vector<std::pair<Handle<Player>, int32_t>> MostDamages;
    int32_t totalvurus = 0;
    float guardVurduSayac = 0;
    std::string npc_code_name;
    std::string displayName;  // client: the name as shown, translated
    NavMeshAgent* navAgent = nullptr;

    // Client: the shown name and the language key of the name's bracketed part.
    void TranslateName();
    // The dialogue's greeting.
    std::string Greeting() const;

    // The gate indices of TeleportAreas, in order; pieces that are no number are skipped.
    std::vector<int32_t> GateIndices() const;
    bool OffersGate(int32_t index) const;

    // --- overrides ---
    void Awake() override;
    void OnStartServer() override;
    void Start() override;
    StateEnum UpdateServer() override;
    void OnAggro(Entity& entity) override;
    bool HasCastWeapon() const override { return true; }
    bool CanAttack(Entity& other) const override;
    void OnDeath() override;
    void AddDamageFromPlayer(Player& player, int32_t amount) override;

    // --- operations ---
    std::vector<Player*> GetNearestEnemyPlayers(int32_t targetNation);
    void OkAt(Player& player);
    void ResetNpc();
    void ControlIfNPCHide();
    void ChangeObserverZone(int32_t zone);
    // The killer by the tally (strictly greatest, earlier wins ties), nullptr when none.
    Player* ChooseKiller() const;

private:
    void TowerStep();
    StateEnum Idle();
    StateEnum Moving();
    StateEnum Casting();
    StateEnum Dead();
    void Cancel();
    void GoHome();
    void CloseIn();
    bool ChaseOrLeash();
    void ChooseSkill();
    int32_t NextSkill();
    void WalkTo(Vector3 point, float stoppingDistance);
    void ClearPath();
    void SyncAgent();
    void EnterDeath();
    void Revive();
    int32_t currentSkill() const;
    void SetCurrentSkill(int32_t index);
    bool ValidSkill(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(skills.size()); }
    template <class Step> StateEnum Guarded(StateEnum stay, Step step) {
        try {
            return step();
        } catch (...) {
            ReportFault(std::current_exception());
            return stay;
        }
    }
};

// Calls into the event system and the database (unset: nothing happens / the database).
struct NpcHooks {
    // EventSettings.WarderKesildi(nation, killer) and KeeperKesildi(nation, killer).
    std::function<void(int32_t, Player*)> WarderKesildi;
    std::function<void(int32_t, Player*)> KeeperKesildi;
    // Database.GetNpcIsActive(id); unset: the database.
    std::function<int32_t(int32_t)> GetNpcIsActive;
    static NpcHooks& Current();
    static void ResetForTests();
};

// The NPC list of the map: entries {isim, ID, npc}; GetNpcByID keeps the last match.
class NpcList : public Component {
public:
    struct NpcID {
        std::string isim;
        std::string ID;
        std::string npcObject;  // name of the NPC's scene object
    };
    std::vector<NpcID> Npcs;
    NpcBehaviour* GetNpcByID(const std::string& id) const;
};

// The targeted NPC of a player when it is a living one within interaction range, else nullptr.
NpcBehaviour* NpcInReach(Player& p);

void RegisterNpcComponents();
