#pragma once
// The player's server state machine: one step per frame, fed by the request
// names that commands put into Player.cmdEvents and by the skill index in
// FastSync.currentSkill. Clients never run it.
#include <cstdint>
#include <functional>
#include <string>

#include "entities/entity_types.h"
#include "platform/engine/component_cache.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"

class Player;
class Entity;
class NetworkConnection;
struct Skill;

// What the state machine needs of the player's movement component (it lives
// in the movement library above this one and implements this interface).
class PlayerMover {
public:
    virtual ~PlayerMover() = default;
    // The point the server keeps the character moving to.
    Vector3 myDestination;
    // Observing clients: the copy is moving.
    bool isMoving = false;
    // Walk order to one client: coordinates in tenths, stopping distance in metres.
    virtual void TargetGoToDestination(NetworkConnection* conn, int32_t x10, int32_t y10, int32_t z10,
                                       uint8_t stoppingDistance) = 0;

    // Straight distance minus the height difference.
    static float VerticalDistance(Vector3 a, Vector3 b);
};

// Calls into the features above the entities (trade, market stall, party,
// events, drops). Unset hooks answer as if the feature were idle.
struct PlayerStateHooks {
    std::function<bool(Player&)> EventTradeStarted;
    std::function<bool(Player&)> EventTradeDone;
    std::function<Entity*(Player&)> FindPlayerFromTradeInvitation;
    std::function<void(Player&)> TradeCleanup;
    std::function<void(Player&)> PazarTemizle;
    std::function<void(Player&)> CmdPazarKapat;
    std::function<void(Player&)> KummandDecrase;
    // One mining reward roll (Player.GiveRandomItem).
    std::function<void(Player&, bool vip)> GiveRandomItem;
    // The forgotten temple's start point (the event settings).
    std::function<Vector3()> ForgottenTempleStartPos;
    // Interest management: moves the player's observer grid position.
    std::function<void(Player&)> UpdateObserverLocation;
    // Game time of the player's last party entry.
    std::function<float(Player&)> LastPartyEnterTime;

    static PlayerStateHooks& Current();
    static void ResetForTests();
};

// The state machine's working fields, kept on the player's object.
class PlayerStates : public Component {
public:
    // The component of the player's object, added on first use.
    static PlayerStates& Of(Player& player);

    Vector3 navigatePosition;
    float navigateStop = 0;
    bool CharacterSkillsBlocked = false;
    double CanAttackTimeEnd = 0;
    double sitTimeEnd = 0;
    double stendUpTimeEnd = 0;
    float greetingsTimeEnd = 0;
    float TempCastGoSayac = 0;
    float TempStoppingDistance = 0;
    Vector3 TempAgentDestination;
    bool CastingFromIdle = false;
    bool vurdu = false;
    bool castingNowSkill = false;
    Vector3 start;                 // respawn point of this map
    bool startSet = false;         // a respawn point was found at set-up
    float LastObservingClearTime2 = 0;
    float lastDeadTime = 0;
    int32_t Disconnectcounter = 0;
    bool pazar = false;
    float pazarLastCounter = 0;
    float time = 0, timeEsik = 0;  // mining clock and next roll threshold
    bool kummandDecrase = false;
    float kummandCount = 0;
    bool clearTargetWhenJoystickPressed = false;
    bool everyThingSetted() const;

    // --- the step ---
    StateEnum UpdateServer();
    StateEnum UpdateServer_IDLE();
    StateEnum UpdateServer_MOVING();
    StateEnum UpdateServer_CASTING();
    StateEnum UpdateServer_TRADING();
    StateEnum UpdateServer_DEAD();
    StateEnum UpdateServer_PAZAR();
    StateEnum UpdateServer_MINING();
    StateEnum UpdateServer_SIT();
    StateEnum UpdateServer_SITTING();
    StateEnum UpdateServer_SITENDUP();
    StateEnum UpdateServer_GREETINGS1();
    StateEnum UpdateServer_GREETINGS2();

    // --- requests and plain operations ---
    void CmdRespawn();
    void CmdRespawnHere();
    void CmdSit();
    void CmdForceWalk();
    void CmdCancelAction();
    void CmdPressedJoystick(bool clearTarget);
    void CmdStartMine();
    void CmdStopMine();
    void CmdTargetAreaSet(Vector3 position);
    // Server, after every frame: party flag, ghost-mode countdown and the
    // observer grid position every 0.3 s.
    void AfterFrameServer();
    // Server set-up: the respawn point (and, on nation PvP maps, the faster
    // sync intervals). Armed 0.5 s after the player starts on the server.
    void SetupRespawnPoint();
    void CmdNavigateDestination(Vector3 position, float stoppingDistance);
    void NavigateDestination(Vector3 position, float stoppingDistance) { CmdNavigateDestination(position, stoppingDistance); }
    void CancelAction();
    void SitWithoutCmd();
    void StopCharacterMoving();
    void BlockCharacterSkills(float duration);
    bool IsCharacterSkillsBlocked();
    void UseSkillCommand(const std::string& commandId);
    void MadenKontrol();
    bool isMovingOnServer() const;
    bool IsMovingLocal() const;

    // --- predicates (the request ones consume their name) ---
    bool EventDied() const;
    bool EventTargetDisappeared() const;
    bool EventTargetDied() const;
    bool EventSkillRequest() const;
    bool EventSkillDamageFinished() const;
    bool EventSkillFinished() const;
    bool EventMoveStart() const;
    bool EventMoveEnd() const;
    bool Consume(const char* request);

    // Registers the command bodies under the player's fixed call ids.
    static void RegisterRemoteCalls();

    Player& player() const;
    PlayerMover* mover() const;

private:
    bool ActiveServer(const char* method) const;
    void ResetSkillRequest();
    StateEnum Die();
    StateEnum StartCast(bool fromIdle);
    void WalkOrder(NetworkConnection* conn, Vector3 destination, float stoppingDistance);
    void WalkOrderToObservers(Vector3 destination, float stoppingDistance);
    Vector3 StepTowardsTarget(Vector3 destination) const;
    bool ApproachRule() const;
    bool CanCastAnywayWhenFar(const Skill& s) const;
    void ApplyAtDamageTime(const Skill& s);
    template <class Body> StateEnum Guarded(StateEnum onFault, Body&& body);

    Player* player_ = nullptr;
    mutable CachedComponent<PlayerMover> mover_;
};

// The text of a state value, "" outside the enumeration.
const char* StateName(int32_t state);

// Registers every command of the player's play features (state requests,
// skill use, buff cancel, self kill) and the projectile spawner.
void RegisterPlayerPlayCalls();

