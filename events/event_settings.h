#pragma once
// The event manager of a map scene (object tagged "EventManager"): the once-a-second tick of
// the shared-preference bus, the event map's admission, the event entering window and the
// timetable of events. Present in every process; its work runs only on map servers.
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "events/pvp_kills.h"
#include "platform/engine/scene_object.h"
#include "server/db/content_records.h"

class Player;
class EventSettings;
class Monster;
class MonsterBehaviour;

// What the manager needs from the server around it and from the event features that later
// issues build; unset hooks do nothing (a notice hook unset logs the text).
struct EventHooks {
    // The server's entrance (the network manager's).
    std::function<void()> OpenEnterance, CloseEnterance;
    std::function<bool()> IsEntranceOpen;
    // This process's channel (kept in memory, never in the shared store).
    std::function<std::int32_t()> channel;
    // Notices through the chat component of the first online player (chat feature).
    std::function<void(const std::string&)> NoticeOnServer, NoticeOnlyChat;
    // A plain chat line to one player's own connection (no killer colour, no map mark).
    std::function<void(Player&, const std::string&)> ChatLineToPlayer;
    // Whisper from the server to one player (sender "[Kaldrith]").
    std::function<void(Player&, const std::string& msg, const std::string& whom)> SendWhisperFromServer;
    // Closes a player's connection; a throw is logged and the next player follows.
    std::function<void(Player&)> Disconnect;
    // Player.TargetTeleportTo: the client travels to a zone.
    std::function<void(Player&, std::int32_t zone)> TeleportTo;

    // Steps of the event features (border defence war, OX quiz, Lunar War).
    std::function<void(EventSettings&)> StartBDWServer, StartLunarWar, CloseLunarWar, CloseOX, CallLunarThings,
        DoorsOpen;
    std::function<void(EventSettings&, Player&)> PlaceInBDW, AddPlayerToOx, AddPlayerToLunarWar;
    // A player arriving without a key who belongs to a running event (a relog): true when
    // it was put back.
    std::function<bool(EventSettings&, Player&)> ReturnToEvent;
    // A player's client was prepared on this map (3 s after it started).
    std::function<void(EventSettings&, Player&)> LoadPlayerToClient;
    // Points of a PvP kill inside the wars between sides: the BDW (zone, nation, points), the
    // Lunar War and the Frozen Palace (the killer's team).
    std::function<void(EventSettings&, std::int32_t zone, std::int32_t nation, std::int32_t points)> AddPointToTeam;
    std::function<void(EventSettings&, Player& killer)> LunarAddPointToTeam, FrozenPalaceKill;
    // Deaths of the Frozen Palace juggernaut and the Ancient Desert monument.
    std::function<void(EventSettings&, Player&, MonsterBehaviour&)> JuggernautKilled, DesertMonumentKilled;
    // The dungeon map's router, run at a player's server set-up on "dungeons".
    std::function<void(Player&)> IsInDungeon;

    static EventHooks& Current();
    static void ResetForTests();
};

// The actions of the event codes of the timetable, by exact code. This issue fills
// "LunarWar" and "ResetDailyDungeons"; every event feature adds its own codes.
struct EventCodes {
    using Action = std::function<void(EventSettings&)>;
    static std::map<std::string, Action>& Table();
    static void Register(const std::string& code, Action action);
    static void ResetForTests();  // back to the built-in codes
};

// Frozen Palace entry. The panel shows 1000 monthly national points; the server admits any
// player whose monthly points are not negative.
struct FrozenPalaceEntry {
    static constexpr const char* kEvent = "FROZEN_PALACE";
    static constexpr std::int32_t kMinLevel = 75;
    static constexpr std::int64_t kMinMonthlyNationalPoints = 0;
    static constexpr std::int64_t kShownNationalPoints = 1000;
    static constexpr std::int32_t kDungeonZone = 7;
    static constexpr float kWindowSeconds = 60.0f;
    // The entering panel on one client.
    static void ShowPanel(Player& player);
};

class EventSettings : public Component {
public:
    // The bus tick (once per second).
    struct BusTick {
        float sayac = 0;           // seconds since the last tick
        bool startResetDone = false;
    };
    // The timetable.
    struct Scheduler {
        std::vector<GameEvent> Events;
        std::int32_t lastLookSecond = -1;  // wall-clock second (0..59) of the last check
        std::int64_t lastLookTime = -1;    // the same instant as Unix seconds
    };
    // Running flags the bus tick and the admission read; their events own the rest.
    struct BorderDefence {
        bool BDWOpen = false;
    };
    struct OxQuiz {
        bool OXEtkinligiAktif = false;
        bool closePending = false;
    };
    struct Lunar {
        bool IsLunarEntryOpen = false;
    };
    // The event entering window (opened by the Frozen Palace start).
    struct EnteringWindow {
        std::string LastEnteringEvent;
        float LastEventEntering = 0;  // game time at which the window ends
    };

    EventSettings() = default;
    explicit EventSettings(const nlohmann::json& settings);

    static constexpr float kTickPeriod = 1.0f;
    static constexpr float kCheckPeriod = 0.4f;
    static constexpr std::int64_t kMaxCatchUpSeconds = 60;

    BusTick tick;
    Scheduler scheduler;
    BorderDefence bdw;
    OxQuiz ox;
    Lunar lunar;
    EnteringWindow entering;
    PvPKillCounters kills;
    PKEventState pk;
    ElderSoulState elderSoul;
    PKKillEventState pkKill;

    // The manager of the loaded scene, nullptr when it has none.
    static EventSettings* Find();

    void Start() override;
    void Update() override;

    // One bus tick (what Update runs once per second on a server).
    void BusStep();
    void CallAdminFuncts();
    void OpenMobs();
    void CloseMobs();
    void NoticeOnlyChat(const std::string& msg);
    void IsPlayerInEvent(Player& player);
    // Answers nothing when refused; true when the player was registered and sent.
    bool RequestPlayerEnterAnEvent(Player& player, const std::string& EventName2);

    void ScheduleEvent(const std::string& eventCode, std::int32_t triggerHour, std::int32_t triggerMinute,
                       std::int32_t triggerSec, std::int32_t triggerDay);
    void RemoveEvent(const std::string& eventCode);
    void ClearEvents() { scheduler.Events.clear(); }
    void TriggerEvent(const std::string& eventCode);
    void ControlEventsHour();

    // Kill counting (the damage pipeline and the monster deaths call these).
    void CallPlayerKilledPvP(Player& killer, Player& killedOne);
    void IncreasePlayerCount(const std::string& player);
    void IncreaseClanCount(const std::string& clan);
    void IncreaseNP(const std::string& player, std::int32_t np, std::int32_t nation, std::int32_t level,
                    const std::string& classs);
    void ResetPlayerCounts();
    void PlayerKilledAMonster(Player& player, MonsterBehaviour& monster);
    void PlayerKilledElderSoul(Player& mostDamager, Monster& elderSoul);
    // Whether the player's nation holds the Elder Soul bonus in zone 1 now.
    bool ElderSoulBonus(const Player& player) const;
    void StartBossTimer(std::int32_t minMinute, std::int32_t maxMinute);
    void StopBossTimer();

    // The PK event.
    void StartPKEvent();
    void StopPKEvent();
    SceneObject* SpawnPkBoss();
    SceneObject* Spawn(const std::string& spawnMonster, Vector3 spawnPos);

    // The PK-kill event.
    void AddKilltoPkKillEvent(Player& player);
    void GivePKKillEventGiftsToPlayer(Player& player, const std::string& gift);
    void AddGiftOnPKKillEvent(const std::string& gift, std::int32_t killCount, std::int32_t amount);
    void RemoveGiftOnPKKillEvent(const std::string& gift);
    void ClearPKKillEventGifts();
    std::string PKKillEventGiftList() const;
    void StartPKKillEvent(bool fromGm);
    void StopPKKillEvent();
    void ResetPKKillEvent();

    // Rankings.
    std::string TOPTenPlayerPK() const;
    std::string TOP50PlayerPK() const;
    std::string TOPTenPlayerPKNP() const;
    std::string TOP50PlayerPKNP() const;
    std::string TOPTenClanPK() const;
    std::string TOP14PlayerPKNP() const;
    std::string TOP14ClanPKNP() const;

    // The Arena of Glory and the Averd-Gah ranking.
    void StartArenaofGlory();
    void FinishArenaofGlory();
    void AverdGahRankEvent();

    // The reader name of this server on the bus: scene and channel.
    std::string BusReader() const;

private:
    void FireSecond(std::time_t second);
    void WriteHeadCounts();
    void EventSceneFlags();
};

// The GM words of the timetable: scheduleEvent, clearScheduledEvents, scheduledEventList,
// removeEvent, triggerEvent. Returns the reply line for the GM ("" when none); false when the
// word is not one of them or its arguments are unusable.
bool RunEventGmWord(EventSettings& manager, const std::vector<std::string>& words, std::string& reply);

// PlayerScripts.CmdGloryArenaSelectClass: registers the player for the running arena with the
// class index and sends it to zone 1; outside the arena the log line "arena_glory_not_active".
void GloryArenaSelectClass(Player& player, std::int32_t sinif);

// The panels' request bodies answer through this: at most one answer of a kind per player and
// second; a request inside that second is answered once at its end with its latest arguments.
void AnswerOncePerSecond(Player& player, const char* kind, std::function<void(Player&)> reply);

// The event map runs on one channel: its wars and quizzes share single bus keys. The running
// server keeps its channel and the time on the bus; a server of another channel that finds a
// fresh mark does not start.
namespace EventMapChannel {
constexpr const char* kKey = "eventMapChannel";
constexpr std::int64_t kFreshMs = 10'000;
// The channel of another event-map server that ran within kFreshMs; nullopt when none.
std::optional<std::int32_t> OtherRunning(std::int32_t channel);
void Hold(std::int32_t channel);
void Release(std::int32_t channel);
}  // namespace EventMapChannel

// Binds the components, remote calls and built-in event codes of the events feature.
void RegisterEventsFeature();
