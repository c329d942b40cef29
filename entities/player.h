#pragma once
// The player's networked component: the entity base plus the player's own
// synchronized fields (in wire order), its record and its derived stats.
// Feature state that belongs to other subsystems lives in their structs.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "entities/entity.h"
#include "entities/entity_services.h"
#include "net/game_types.h"

class PlayerScripts;
class PlayerStates;


// One location of the equipment.
struct EquipmentInfo {
    std::string requiredCategory;
    Transform* location = nullptr;
    const ScriptableItem* defaultItem = nullptr;
    bool giysi = false;
    bool sagEl = false;  // right hand
    bool solEl = false;  // left hand
};

struct SkillbarEntry {
    std::string reference;  // skill name
    int32_t hotKey = 0;     // key code
    friend bool operator==(const SkillbarEntry&, const SkillbarEntry&) = default;
};

// What lower code runs of the social feature (which fills them): leaving the
// party on a realm change or the cape event, the party step of the player's
// destroy, and the feature's start on the server. Unset hooks do nothing.
struct SocialHooks {
    std::function<void(Player&)> PartyLeave;
    std::function<void(Player&)> LeaveOnDestroy;  // PartyDismiss for a leader, else PartyLeave
    std::function<void(Player&)> StartServer;
    static SocialHooks& Current();
    static void ResetForTests();
};

class Player : public Entity {
public:
    static constexpr EntityKind kKind = EntityKind::Player;
    Player();
    // From the class template: its skills, "inventorySize" and its "equipmentInfo" table,
    // which replaces the constructor's eight placeholder locations.
    explicit Player(const nlohmann::json& settings);
    Player(const Player& other);
    ~Player() override;

    // --- synchronized fields after Entity's, dirty bits 0x10 .. 0x400000 ---
    SyncVar<bool> kummand;
    SyncVar<int8_t> ScaleCof{1};
    SyncVar<uint8_t> GM;
    SyncVar<uint8_t> King;
    SyncVar<uint8_t> nation;
    SyncVar<std::string> tradeRequestFrom;
    SyncVar<TradeStatus> tradeStatus{TradeStatus::Free};
    SyncVar<int64_t> tradeOfferGold;
    SyncVar<std::string> guildName;
    SyncVar<std::string> guildInviteFrom;
    SyncVar<bool> isGuildLeader, isPartyLeader, isSeekingParty;
    SyncVar<std::string> partyInviteFrom;
    SyncVar<float> nextRiskyActionTime;
    SyncVar<bool> inArena, isMining, isLunarCommander, isPlayerInParty;
    // synchronized list 1 (after Entity's buffs)
    SyncList<ItemSlot> equipment;

    // --- process-wide registry of online players ---
    static std::unordered_map<std::string, Player*>& onlinePlayers();
    static std::vector<Player*>& onlinePlayersList();
    static Player* FindOnline(const std::string& name);
    static void AddOnline(Player& p);
    static void RemoveOnline(Player& p);

    // --- identity, account and standing ---
    int32_t CharacterID = 0;
    std::string account;
    int32_t accountID = -1;
    bool dontSaveMe = false;
    int32_t s_Class = 0;
    std::string className;
    int32_t Muted = 0;
    std::string nationTXT;
    int32_t slot = 0;
    int32_t zone = 0;
    bool Mastered = true;
    bool IsActivated = false;
    bool firstTime = true;
    std::string OnlineString;
    // The speed check's window (server): reports counted, its start (0 = not started), fast windows.
    float gelenCount = 0, ilkGelmeZamani = 0;
    int32_t SpeedHackLog = 0;
    int32_t channel = -1;
    std::string LevelName;
    std::string oldName;
    float serverAndClientTimeDiff = 0;

    // --- state machine ---
    bool GhostMode = true;
    float GhostModeRemain = 10;
    int32_t nextSkill = -1;
    bool SafeArea = false;
    std::set<std::string> cmdEvents;
    float interactionRange = 4;
    bool isSpectatorMode = false;  // no stick movement while the arena camera runs

    // --- stats, combat, experience and death ---
    int32_t healthMaxLocal = 99999;
    float tableHP = 0;
    int32_t FlameR = 0, LightR = 0, PosionR = 0, IceR = 0;
    int64_t skillExperience = 0;
    float deathExperienceLossPercent = 0.05f;
    int32_t m_sTotalHit = 0;
    int32_t m_sTotalAc = 200;
    const Katsayi* p_TableCoefficient = nullptr;
    float tableAC = 0;
    bool AlreadyDead = false;
    int32_t SkillIntiharDamageAmount = 0;
    bool IsSkillIntiharActive = false;
    int32_t PremiumType = 0, PremiumExpire = 0;

    // --- skills ---
    std::vector<int32_t> SkillTree;
    std::vector<Skill> PassiveSkills;
    std::map<std::string, int32_t> PassiveSkillsIndexes;
    std::array<SkillbarEntry, 10> skillbar;
    float lastUseSkillTime = 0, lastUseSkillTimeServer = 0;
    std::map<std::string, float> CooldownEnds;
    int32_t defaultSkillIndex = -1;

    // --- inventory, equipment, banks ---
    std::string BankString, InventoryString;
    int32_t BankIndex = 0;
    int32_t inventorySize = 30;
    std::vector<EquipmentInfo> equipmentInfo;
    int64_t bankMoney = 0, clanBankMoney = 0, coins = 0;
    std::vector<ItemSlot> bank, clanBank;

    // --- social ---
    int32_t guildRank = 0;
    Guild guild;  // this player's copy of the clan (social/guild.h)
    float guildInviteWaitSeconds = 3;
    int64_t nationalPoint = 0, nationalPointMounthly = 0;
    int32_t kummandLeft = 0;
    // The party: this player's copy (members leader first), the code of a
    // leader, the loot turn memory of a leader and the last party entry.
    Party party;
    int32_t partyCode = 0;
    std::string partyVerilen;
    float lastPartyEnterTime = -9999.0f;
    // The members of this player's copy, leader first; empty when in none.
    const std::vector<std::string>& PartyMembers() const;

    // --- events ---
    bool inVsEvent = false;
    int32_t VsEventTeam = -1;
    bool isInGloryArena = false;
    bool OX = false;
    bool inLunarWar = false;
    bool isInDungeon = false, isInMonsterStone = false, inPathOfTruth = false;
    bool inForgottenTemple = false;
    bool inBDW = false;  // takes part in the BDW event
    bool IsLunarWarEnded = false;  // the scene's event clock says the lunar war is over
    bool GMModeEffect = false;     // GMEffectSpawn.GMMode of a GM
    bool kummandMode() const { return kummand.Get(); }

    // --- companion ---
    PlayerScripts* scripts = nullptr;
    // The state machine's component (PlayerStates::Of).
    CachedComponent<PlayerStates> statesCache;

    // --- class number and predicates ---
    void setClassNumber();
    bool isWarrior() const;
    bool isRogue() const;
    bool isArcher() const;
    bool isAsas() const;
    bool isMage() const;
    bool isMageInt() const;
    bool isPriest() const;
    bool isIntPriest() const;
    bool isTpMage() const;
    bool isMageClass() const { return className == "Mage"; }
    // The class word of the coefficient keys, "" when none.
    std::string AttackerClassWord() const;
    std::string TargetClassWord() const;

    // --- derived stats ---
    double damage() const override { return static_cast<double>(m_sTotalHit); }
    int32_t defense() const override { return m_sTotalAc; }
    int32_t strBonus() const;
    int32_t dexBonus() const;
    int32_t hpBonus() const;
    int32_t intBonus() const;
    int32_t mpBonus() const;
    int32_t MaxhpBonus() const;
    int32_t MaxMpBonus() const;
    int32_t defenseBonus() const;
    int32_t damageBonus() const;
    int32_t AxeR() const;
    int32_t SwordR() const;
    int32_t DaggerR() const;
    int32_t BowR() const;
    int32_t MaceR() const;
    int32_t SpearR() const;
    int32_t FlameBonus() const;
    int32_t BuzBonus() const;
    int32_t LightBonus() const;
    int32_t PosionBonus() const;
    int64_t experience() const;
    void SetExperience(int64_t value);
    int64_t experienceMax() const;

    // --- abilities ---
    void SetAbility() override;
    void SetMaxHP();
    void IsThereAnyLevelGift(int32_t level);

    // --- attribute points ---
    int32_t AttributesSpendable() const;
    void CmdIncreaseSTR();
    void CmdIncreaseINT();
    void CmdIncreaseDEX();
    void CmdIncreaseHP();
    void CmdIncreaseMP();
    void CmdIncreaseSTR10();
    void CmdIncreaseINT10();
    void CmdIncreaseDEX10();
    void CmdIncreaseHP10();
    void CmdIncreaseMP10();
    void UpdateAttributesServer();
    void TargetUpdateAttributes(NetworkConnection* conn, const std::vector<uint8_t>& attributes);

    // --- skills ---
    void CmdUseSkill(int32_t skillIndex);
    void TargetSetCooldownSkill(NetworkConnection* conn, int32_t skillIndex, float cooldown);
    bool HasLearnedSkill(const std::string& name) const;

    // --- combat ---
    bool HasCastWeapon() const override;
    bool CanAttack(Entity& other) const override;
    void DealDamageAt(Entity& target, Entity* caster, const Skill& skill, float katsayi) override;
    void OnAggro(Entity& entity) override {}
    void OnDeath() override;
    void OnDamageDealtToPlayer(Player& target);
    void UseCommandSkillWithTarget(const std::string& commandId, Entity* target, const Buff& buff);
    bool InParty() const { return !PartyMembers().empty(); }
    void InsertLog(const std::string& actor, const std::string& other, const std::string& kind,
                   const std::string& itemId, const std::string& itemName, int64_t money);

    // --- state machine hooks (the state machine feature fills them) ---
    StateEnum UpdateServer() override;
    // The client's per-frame update of a player object; the client's control binds it.
    void UpdateClient() override {
        if (auto& f = UpdateClientHook()) f(*this);
    }
    static std::function<void(Player&)>& UpdateClientHook();
    void OnStartServer() override;
    void OnStopServer() override;
    // A client knows the players it has by name, as the server does (the registry).
    void OnStartClient() override;
    void OnStopClient() override;
    // The owning client: asks the web API whether the account is verified.
    void OnStartLocalPlayer() override;
    // Sets IsActivated from the web API's verification answer (when it arrives).
    void GetActivated();
    // Server: the after-frame step (ghost-mode countdown and the like).
    void LateUpdate() override;


    int32_t strStat() const;
    int32_t dexStat() const;
    int32_t hpStat() const;
    int32_t inttStat() const;
    int32_t mpStat() const;

    static void RegisterRemoteCalls();

    // The item in an equipment slot when it counts (amount >= 1), else nullptr.
    const ItemSlot* Equipped(size_t slot) const;
    // ItemKind of the equipment definition in that slot, "" when none.
    std::string EquippedKind(size_t slot) const;

private:
    void BindPlayerSync();
    void IncreaseStat(SyncVar<uint8_t>& stat, int32_t step);
    int32_t AttributeBonus(int32_t code) const;
    int32_t ElementalBonus(int32_t code) const;

    float lastObserverUpdate_ = 0;
};
