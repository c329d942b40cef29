#pragma once
// Events that live in one map's scene: the duel room of the arena, the Forgotten Temple, the
// cape raid and the Ancient Desert war. Each is a scene component whose settings are the
// map's points and waves; its state lives in the map server's memory, and gold that moves
// between characters and the auction house is written in one transaction.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "net/network_behaviour.h"
#include "net/sync_var.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Player;
class MonsterBehaviour;
class Monster;

// --- the duel room --------------------------------------------------------------------------

class VsDuelArena : public Component {
public:
    VsDuelArena() = default;
    explicit VsDuelArena(const nlohmann::json& settings);
    static VsDuelArena* Find();

    static constexpr float kWrongPasscodeWait = 3.0f;
    static constexpr std::int64_t kServerNoticeBet = 100000000;
    static constexpr std::int64_t kChatNoticeWinBet = 50000000;

    bool isVsEventActive = false;
    bool isVsEventFull = false;
    std::int32_t VsEventType = -1;
    std::vector<std::string> VsTeam1, VsTeam2;  // character names, in the order they were added
    std::string VsTeam1Name, VsTeam2Name;
    Vector3 VsTeam1StartPosition, VsTeam2StartPosition, VsEventEnteringPos;
    std::int64_t VsEventBet = 0;
    std::int32_t vsEventPassword = -1;
    // Both bets are held in the pot row: from the join until the payout or the refund.
    bool betsTaken = false;

    void Update() override;

    void createVsRoom(Player& player, std::int32_t type, std::int64_t bet);
    void GetVsBetAmont(Player& player, std::int32_t pass);
    void EnterVsRoom(Player& player, std::int32_t pass);
    void ExitDuel(Player& player);
    void PrepareVsEvent();
    void StartVsEvent();
    // GM operations.
    void VSRefreshEvent();
    void VSAddPlayersToTeam(std::int32_t team, Player& player);
    void VSAddPlayerToEvent(Player& player, std::int32_t team);
    void VSRemovePlayer(Player& player);
    void VSReadyEvent();
    void VSStartEvent();
    void VSStopEvent();
    void VSChangeTeamName(std::int32_t team, const std::string& name);
    void VSBroadcastVSPlayersToEveryone();

    // The pot row's key for this map server.
    std::string PotKey() const;
    // A pot left by an earlier run of this server (killed mid-duel) goes back to its payers.
    void RefundStalePot();

private:
    // Reset after the result was settled (nothing to refund) or with every taken bet refunded.
    void Reset(bool refund);
    void PayWinner(const std::string& winner);
    void Announce(const std::string& text, std::int64_t serverAbove, std::int64_t chatAbove);
    void Answer(Player& p, const std::string& key);
    bool TakeBets(Player& creator, Player& joiner);
    float forfeitCheck = 0;
    bool potChecked_ = false;
};

// --- the Forgotten Temple --------------------------------------------------------------------

struct FTSteps {
    std::int32_t step = 0;
    bool stepped = false;
    std::string StepMonster;  // template name
    std::int32_t MonsterCount = 0;
    std::int32_t TimeCount = 0;
};

class ForgottenTemple : public Component {
public:
    ForgottenTemple() = default;
    explicit ForgottenTemple(const nlohmann::json& settings);
    static ForgottenTemple* Find();

    static constexpr float kRunSeconds = 700;
    static constexpr float kDoorSeconds = 80;
    static constexpr std::int32_t kMaxEntries = 121;
    static constexpr std::int64_t kMinGold = 500000;
    static constexpr const char* kEventCode = "ForgottenTemple";

    bool IsForgottenTempleActive = false;
    bool ForgottenTempleDoor = false;
    float ForgottenTempleCount = 0;
    std::int32_t ForgottenTemplePlayerCount = 0;
    std::int32_t forgottenTempleMinLevel = 45;
    Vector3 forgottenTempleStartPos, ForgottenTempleCenter;
    float ForgottenTempleSpawnRadius = 10;
    std::vector<FTSteps> ForgottenTempleSteps;
    std::vector<std::string> InPlayersFT;
    // Kills per entrant in entry order (the ranking's tie rule).
    std::vector<std::pair<std::string, std::int32_t>> FTKillCount;
    std::vector<Handle<SceneObject>> FTMonsterBeforeSpawn;

    void OpenForgottenTemple();
    void CloseForgottenTempleDoorImmediately();
    void DecraseFTCount();
    void FinishForgottenTemple();
    void EnterForgottenTemple(Player& player);
    void KilledBy(Player& killer);

private:
    void ClearWave();
};

// --- the cape raid ---------------------------------------------------------------------------

class CapeRaid : public Component {
public:
    CapeRaid() = default;
    explicit CapeRaid(const nlohmann::json& settings);
    static CapeRaid* Find();

    static constexpr std::int64_t kPrice = 50000000;
    static constexpr float kRaidSeconds = 360;
    static constexpr const char* kRefusal =
        "<color=#ff0000>Maybe, in temple there is anyone. Or you don't have enought noahs? Or you don't have enough "
        "clanmate in game.</color>";

    bool IsInCape = false;
    float CapeCount = 0;
    Vector3 capeSpawn;
    std::string Caitharos;  // the boss's object name in the scene
    std::vector<std::string> inCapePlayers;
    std::set<std::string> inCape;  // the raiders still marked

    bool EnterCape(const std::string& clanName, Player& memberWho);
    void AddPlayertoCape(Player& player);
    void CapeDecrase();
    void EndCape();
    Monster* Boss() const;
    bool IsRaider(const Player& p) const;

private:
    mutable Handle<Monster> boss_;
};

// --- the Ancient Desert war ------------------------------------------------------------------

// The monument's owner clan, sent to every observer.
class DesertSoulProperties : public NetworkBehaviour {
public:
    DesertSoulProperties() { SyncFields({&LastOwner}); }
    DesertSoulProperties(const DesertSoulProperties& other) : NetworkBehaviour(other), LastOwner(other.LastOwner) {
        SyncFields({&LastOwner});
    }
    SyncVar<std::string> LastOwner;
};

class AncientDesert : public Component {
public:
    AncientDesert() = default;
    explicit AncientDesert(const nlohmann::json& settings);
    static AncientDesert* Find();

    static constexpr float kWarSeconds = 5400;
    static constexpr float kCheckPeriod = 20;
    static constexpr float kOwnedStandSeconds = 600;
    static constexpr float kRespawnAfter = 60;
    static constexpr const char* kMonumentId = "990037";

    Vector3 StartPosition, MonumentPosition;
    std::string Monument = "DesertSoul";  // template
    bool isWarActive = false;
    float WarEndTime = 0;
    Handle<SceneObject> currentMonument;
    std::string currentMonumentOwner;
    float monumentLastSpawnTime = 0;
    float monumentLastDeadTime = 0;

    void Update() override;
    void StartClanWar();
    void ControlEvent();
    void FinishEvent(const std::string& WinnerClan);
    void PlayerEnteredTheMap(Player& player);
    void AddPlayerToEvent(Player& player);
    void SyncTimeAndOwner();
    void MonumentKilled(Player& killer);
    // The monument takes damage only from a player of another clan than its owner, in the war.
    bool MayHitMonument(const Player& attacker) const;

private:
    std::set<std::string> arrived_;  // online players already placed
    float arrivalCheck_ = 0;
};

// Binds the components, the remote calls, the kill hooks, the timetable codes and the GM words.
void RegisterMapEventsFeature();
