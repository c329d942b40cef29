#pragma once
// The player's movement: the owning client walks and reports its position;
// the server accepts a report unless its own copy lags too far behind the last
// accepted point, in which case every observer is warped back to the server's
// position. Observing clients glide their copies toward the accepted point.
#include <cstdint>

#include "entities/player_states.h"
#include "platform/engine/component_cache.h"
#include "net/network_behaviour.h"

class Entity;
class NavMeshAgent;

class NetworkNavMeshAgentRubberbanding : public NetworkBehaviour, public PlayerMover {
public:
    NetworkNavMeshAgentRubberbanding() = default;
    NetworkNavMeshAgentRubberbanding(const NetworkNavMeshAgentRubberbanding& other)
        : NetworkBehaviour(other), PlayerMover() {}

    float lastSentTime = 0;
    float StopTime = 0;
    bool durdu = false;
    int32_t oldTokenClient = 0;
    // Server: a report of the owner has been accepted since the component was enabled.
    bool reportTaken = false;

    void OnEnable() override;
    void Update() override;
    void OnSerialize(NetworkWriter& w, bool initialState) override;
    void OnDeserialize(NetworkReader& r, bool initialState) override;

    // Server body of CmdMoved.
    void CmdMoved(Vector3 position, int32_t token);
    // Server senders.
    void TargetWarp(NetworkConnection* conn, Vector3 position);
    void TargetGoToDestination(NetworkConnection* conn, int32_t x10, int32_t y10, int32_t z10,
                               uint8_t stoppingDistance) override;
    // Owning client: reports the position at once.
    void SendCmdMoveLocal();
    // Owning client: the point of its walk the server last took (its own copy walks there).
    Vector3 acceptedDestination() const { return acceptedDestination_; }

    // Client bodies.
    void TargetWarpBody(NetworkConnection* conn, Vector3 position);
    void TargetGoToDestinationBody(NetworkConnection* conn, int32_t x10, int32_t y10, int32_t z10,
                                   uint8_t stoppingDistance);

    bool IsValidDestination() const;
    void LookAtY(Vector3 target);
    void MoveCharacterTo();
    // Server: gives the entity's agent the copy's motion since `before`.
    void FeedServerAgent(Vector3 before);
    // The agent's speed: the entity's movement speed on the server.
    float AgentSpeed() const;

    static void RegisterRemoteCalls();
    // Reports the server has refused since the process started (each warps every observer).
    static std::uint64_t refusedReports;

private:
    Vector3 acceptedDestination_{};
    Entity* entity() const;
    NavMeshAgent* navAgent() const;
    void Report();
    void SetUpAgent();

    mutable CachedComponent<Entity> entity_;
};

bool IsZeroVector(Vector3 v);
