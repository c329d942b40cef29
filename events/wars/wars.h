#pragma once
// The wars that cross map servers: the border defence war (entry map "rizador" and the event
// map), the Lunar War (the nation maps "zerararo" and "emc" and the event map) and the two GM
// quizzes (the OX floor on the event map, the math question in chat). The state of each sits
// in one component beside the scene's event manager; the maps talk only through the bus.
//
// Players are kept by name: a name is looked up online when it is used, so a player who left
// is skipped and one who came back is found again.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "chat/chat_hooks.h"
#include "platform/physics/collider.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class EventSettings;
class Player;
class NpcBehaviour;
class UIScoreBoardNations;
struct EventGift;

// What the wars read of the arena areas (kinds 3 and 4: the OX sides, kind 5: a Lunar entry)
// and of the server around them. Unset: no side stepped on (0) and no one in an entry area.
struct WarHooks {
    // The side the player last stepped on: 1 the O side, 0 the X side (0 before any step).
    std::function<std::int32_t(const Player&)> OXCevap;
    // The player stands in a Lunar War entry area of its map.
    std::function<bool(const Player&)> isEnterLunarWar;
    // The nation that owns this map (0 for none); unset: the chat's own hook.
    std::function<std::int32_t()> MapNation;
    // A closed gate blocks the server's navigation; unset: the scene's mesh is rebuilt.
    std::function<void()> GatesChanged;

    static WarHooks& Current();
    static void ResetForTests();
};

// The border defence war.
struct BorderDefenceState {
    static constexpr std::int32_t kWindowSeconds = 70;
    static constexpr std::int32_t kWarSeconds = 600;
    static constexpr std::int32_t kBatch = 14;
    static constexpr std::int32_t kZoneSize = 7;
    static constexpr std::int32_t kMinLevel = 59;
    static constexpr std::int64_t kMinNationalPoints = 700;
    static constexpr float kMonumentRadius = 15.0f;

    // Entry map.
    bool BDWDoorOpen = false;
    std::int32_t DoorRemainTime = 0;
    std::vector<std::string> PlayersWhoEnterBDW;
    std::vector<std::string> BDWEnteringPlayers;
    std::int32_t BDWEnterIndex = 0;
    // Event map.
    bool IsBdwStarted = false;
    std::int32_t BDWremainTimeInt = kWarSeconds;
    std::int32_t BDWnowHumanIndex = 1, BDWnowVazezIndex = 1;
    std::int32_t BDWhumanCount = 0, BDWkarusCount = 0;
    std::map<std::int32_t, std::vector<std::string>> BDWHumans, BDWKaruses;
    std::map<std::int32_t, std::int32_t> BDWHumanPoints, BDWVazezPoints;
    // Name to zone of everyone placed in the running war (a relog is put back there).
    std::map<std::string, std::int32_t> roster;
};

struct OxQuizState {
    std::vector<std::string> OXInPlayers, OXOutPlayers;
    std::int32_t lastInt = 0;
    // Per player: the side last stepped on is read through WarHooks; where it was last placed.
    std::map<std::string, Vector3> OXStartPosition;
    bool wasActive = false;  // rizador: the admission flag at the last bus tick
};

struct MathQuizState {
    static constexpr std::int32_t kMinInterval = 60;
    static constexpr std::int32_t kMaxPrizeM = 1000000;  // one million million gold at most
    ChatQuiz quiz;  // SoruEtkinligiAktif, soruToplam, odulM
    std::int32_t interval = 0;
};

struct LunarState {
    static constexpr float kCloseAfter = 5400, kScoreDecisionAfter = 3000, kScoreSyncEvery = 15;
    static constexpr std::int32_t kBatch = 14;
    static constexpr std::int32_t kSendLimit = 250;   // the nation maps stop sending above it
    static constexpr std::int32_t kAdmitLimit = 256;  // the event map turns away from it on
    bool IsLunarWarOpen = false;
    bool IsLunarWarEnded = false;
    std::int32_t LunarWinnerNation = 0;
    std::int32_t LunarHumanScore = 0, LunarVazezScore = 0;
    std::int32_t LunarDoorOpenTime = 100;
    bool doorsClosed = false;
    std::vector<std::string> inLunarWarPlayers;
    std::string lunarHumanCommander, lunarVazezCommander;
};

class Wars : public Component {
public:
    // The wars of the manager's scene, made on first use.
    static Wars& Of(EventSettings& manager);
    // Those of the loaded scene's manager, nullptr without one.
    static Wars* Find();

    void Start() override;

    BorderDefenceState bdw;
    OxQuizState ox;
    MathQuizState math;
    LunarState lunar;

    EventSettings& manager() const;

    // --- border defence war, entry map ---
    void OpenBDW();
    void DecraseBDWDoorTime();
    void EnterBDWRequest(Player& player);
    void CancelBDWRequest(Player& player);
    void EnterBdwTape();
    // --- border defence war, event map ---
    void StartBDWServer();
    void PlaceInBDW(Player& player);
    // A placed player of the running war who came back: into its zone and base again.
    bool ReturnToBDW(Player& player);
    void DecraseBDWTimeServer();
    void StartBdwForPlayers();
    void AddPointToTeam(std::int32_t zone, std::int32_t nation, std::int32_t miktar);
    void BrodcastPoints(std::int32_t zone);
    void MonumentTick();
    void FinishBDW();

    // --- OX quiz (event map) ---
    void AddPlayerToOx(Player& player, bool byGm = false);
    void RemovePlayerFromOx(Player& player);
    void OXSoruSor(const std::string& soru, std::int32_t OX);
    void OXAnswerQuestion(std::int32_t answer);
    void FinishOXEvent();
    void RemoveAllPlayersInOx();
    void CloseOX();
    // --- math quiz ---
    void StartBilgiYarisi(std::int32_t kacSnde, std::int32_t odulNoah);
    void StopBilgiYarisi();
    void CallBilgiYarisi();

    // --- Lunar War, event map ---
    void StartLunarWar();
    void CloseLunarWar();
    void AddPlayerToLunarWar(Player& player);
    void HideKeepers();
    void DoorsOpen();
    void DoorsClose();
    void LunarScoreSync();
    void CloseLunarWarIfNotKeepersKilled();
    void WarderKesildi(std::int32_t nation, Player* kesen);
    void KeeperKesildi(std::int32_t nation, Player* kesen);
    void LunarAddPointToTeam(std::int32_t nation);
    // The commander choice and mark when a player is loaded (every map).
    void ChooseCommander(Player& player);
    // The six NPCs: 0 and 1 keepers of nations 1 and 2, 2 and 3 warders of nation 1, 4 and 5
    // warders of nation 2 (nullptr where the scene has none).
    std::vector<NpcBehaviour*> LunarKeepers() const;
    // --- Lunar War, nation maps ---
    void CallLunarThings();
    void LunarAl();
    void LunarAt();

    // A player's client was prepared on this map (3 s after it started).
    void LoadPlayerToClient(Player& player);

private:
    static constexpr float kResendAfter = 15;
    std::map<std::string, float> lunarSent;  // name to the time it was sent to the war
};

// A scene point by object name (the bases, the monument, the quiz areas); zero when missing.
Vector3 WarPoint(const std::string& objectName);

// Server side of the join window's blocking areas: a player of the forbidden nation who does
// not leave within 3 s dies.
class BDWBlocks : public Component, public PhysicsMessages {
public:
    BDWBlocks() = default;
    explicit BDWBlocks(const nlohmann::json& settings);
    bool vazezBlock = false;
    bool Forbidden(const Player& p) const;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    // The same without a collider (what the triggers call).
    void Entered(Player& p);
    void Left(Player& p);
};

// The client's join window (tag "BDWScreen").
class BDWScreen : public Component {
public:
    std::int32_t remainTime = 0;
    std::string mainText;
    bool katilButtonEnabled = true;
    std::string katilButtonName = "Katıl";
    bool katildi = false;
    bool shown = false;  // bdwsceenn active
    bool isOpen = false;

    static BDWScreen& FindOrCreate();
    void Update() override;
    void StartWindow(std::int32_t remainingTime);
    void PressButton();
    void RequestBDW();
    void CancelBDW();
    void DecraseBDWDoorTime();
    void CloseUpdating() { isOpen = false; }

private:
    void Refresh();
};

// The client's copy of the wars: the war's seconds left and the scoreboard, the quiz
// question and the gates (one object of the scene, made on first use).
class WarsClient : public Component {
public:
    bool inBDW = false;
    std::int32_t BDWremainTimeInt = 0;
    std::string scoreHeader;
    bool scoreShown = false;
    bool remainTimeShown = true;
    std::int32_t human = 0, vazez = 0;
    std::string OXSoru;  // the question shown, empty when hidden
    bool lunarDoorsClosed = false;

    static WarsClient& FindOrCreate();
    // The nations' scoreboard of the HUD (made under the first canvas when needed): shown with
    // its header, with or without the time left; hidden. Without a canvas only the state changes.
    void ShowScoreboard(const std::string& header, bool withTime);
    void HideScoreboard();
    UIScoreBoardNations* Scoreboard(bool create);
    void DecraseBDWTime();
    void UpdateScores(std::int32_t h, std::int32_t v);
    void OXShowSoru(const std::string& soru);
    void OXHideSoru() { OXSoru.clear(); }
    void LunarDoorsChangeLocal(bool closed);
    // The GM panel's send button: the question text and the answer toggle.
    void OXSoruSorLocal(const std::string& text, bool answerTrue);
};

// The components, remote calls, hooks, event codes and GM words of the wars.
void RegisterWarsFeature();
