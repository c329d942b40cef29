#pragma once
// Movement of server-driven walkers (monsters, NPCs, pets): the server sends
// the position in tenths with the agent's speed, and for pets the path
// destination or the velocity; clients let their agents follow.
#include "net/network_behaviour.h"

class NavMeshAgent;

class NetworkNavMeshAgent : public NetworkBehaviour {
public:
    NetworkNavMeshAgent() = default;
    NetworkNavMeshAgent(const NetworkNavMeshAgent& other) : NetworkBehaviour(other) {}  // a clone looks its kind up again

    Vector3 requiredVelocity;
    Vector3 lastSerializedDestination;
    Vector3 lastSerializedVelocity;
    bool hadPath = false;
    float interval = 0;

    void Update() override;
    void OnSerialize(NetworkWriter& w, bool initialState) override;
    void OnDeserialize(NetworkReader& r, bool initialState) override;

private:
    NavMeshAgent* agent() const;
    bool IsMonsterOrNpc() const;
    void Face(Vector3 point);
    mutable int8_t monsterOrNpc_ = -1;  // unknown until an entity is found
    // The agent the last state was read from: a state pass writes many objects whose component
    // lists are cold, and a search of one costs a miss per component.
    Handle<NavMeshAgent> writtenAgent_;
};
