#include "movement/network_nav_mesh_agent_rubberbanding.h"

#include <cmath>

#include "entities/entity.h"
#include "entities/entity_settings.h"
#include "entities/player_calls.h"
#include "net/network_reader.h"
#include "net/network_writer.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"

namespace {
constexpr const char* kCmdMoved = "void NetworkNavMeshAgentRubberbanding::CmdMoved(Vector3,int32_t)";
constexpr const char* kTargetWarp = "void NetworkNavMeshAgentRubberbanding::TargetWarp(NetworkConnection*,Vector3)";
constexpr const char* kTargetGoTo =
    "void NetworkNavMeshAgentRubberbanding::TargetGoToDestination(NetworkConnection*,int32_t,int32_t,int32_t,uint8_t)";
}  // namespace

std::uint64_t NetworkNavMeshAgentRubberbanding::refusedReports = 0;

bool IsZeroVector(Vector3 v) { return v.sqrMagnitude() < 9.99999944e-11f; }

namespace {
// How far a reported point may lie from the mesh (the agent stands on it).
constexpr float kMeshTolerance = 1.0f;

// The mesh point under p; p itself in a scene without walkable geometry, where there is
// nothing to hold a report against.
bool OnMesh(Vector3 p, Vector3& onMesh) {
    onMesh = p;
    if (!NavMesh::Current()) return true;
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(p, hit, kMeshTolerance, NavMesh::AllAreas)) return false;
    onMesh = hit.position;
    return true;
}

// A walk from `from` to `to` that the mesh allows within `budget` metres, and no much longer
// than the straight line: a point behind a wall is not reached by a short step.
bool Walkable(Vector3 from, Vector3 to, float budget) {
    Vector3 a, b;
    if (!OnMesh(to, b)) return false;
    if (!NavMesh::Current() || !OnMesh(from, a)) return true;
    // A clear straight line is the shortest walk; only a blocked one needs a path search.
    NavMeshHit blocked;
    if (!NavMesh::Raycast(a, b, blocked, NavMesh::AllAreas)) return Vector3::Distance(a, b) <= budget;
    NavMeshPath path;
    if (!NavMesh::CalculatePath(a, b, NavMesh::AllAreas, path) || path.status != NavMeshPathStatus::PathComplete)
        return false;
    float length = 0;
    for (size_t i = 1; i < path.corners.size(); ++i) length += Vector3::Distance(path.corners[i - 1], path.corners[i]);
    return length <= budget && length <= 2.0f * Vector3::Distance(a, b) + kMeshTolerance;
}
}  // namespace

Entity* NetworkNavMeshAgentRubberbanding::entity() const { return entity_.Get(*this); }
NavMeshAgent* NetworkNavMeshAgentRubberbanding::navAgent() const { return GetComponent<NavMeshAgent>(); }

float NetworkNavMeshAgentRubberbanding::AgentSpeed() const {
    if (!NetSide::serverActive)
        if (NavMeshAgent* a = navAgent()) return a->speed();
    Entity* e = entity();
    return e ? e->agent.speed : 0.0f;
}

void NetworkNavMeshAgentRubberbanding::OnEnable() {
    myDestination = transform().position();
    reportTaken = false;
    After(0.5f, [this] { SetUpAgent(); }, "SetUpAgent");
}

void NetworkNavMeshAgentRubberbanding::SetUpAgent() {
    NavMeshAgent* a = navAgent();
    if (NetSide::serverActive) {
        // The server's copy is moved directly. A walk the owner reported since the spawn stays:
        // it was measured from this very point.
        if (!reportTaken) myDestination = transform().position();
        if (a) a->SetEnabled(false);
        if (Entity* e = entity()) {
            Vector3 ignored;
            e->agent.isOnNavMesh = OnMesh(myDestination, ignored);
        }
    } else if (a) {
        a->SetEnabled(isLocalPlayer());
    }
}

bool NetworkNavMeshAgentRubberbanding::IsValidDestination() const {
    Entity* e = entity();
    if (!e || e->health() <= 0) return false;
    switch (e->state()) {
        case StateEnum::TRADING:
        case StateEnum::DEAD:
        case StateEnum::PAZAR:
        case StateEnum::MINING: return false;
        default: return true;
    }
}

void NetworkNavMeshAgentRubberbanding::LookAtY(Vector3 target) {
    Vector3 here = transform().position();
    Vector3 flat{target.x - here.x, 0.0f, target.z - here.z};
    if (IsZeroVector(target - here) || IsZeroVector(flat)) return;
    Quaternion wanted = Quaternion::LookRotation(flat);
    transform().SetRotation(Quaternion::Slerp(transform().rotation(), wanted, Time::deltaTime() * 25.0f));
}

void NetworkNavMeshAgentRubberbanding::MoveCharacterTo() {
    if (IsZeroVector(myDestination)) return;
    Vector3 here = transform().position();
    if (VerticalDistance(here, myDestination) <= 0.05f) {
        transform().SetPosition(myDestination);
        return;
    }
    float step = AgentSpeed() * Time::deltaTime();
    Vector3 d = myDestination - here;
    float len = d.magnitude();
    transform().SetPosition(len <= step ? myDestination : here + d / len * step);
    LookAtY(myDestination);
}

void NetworkNavMeshAgentRubberbanding::FeedServerAgent(Vector3 before) {
    Entity* e = entity();
    if (!e) return;
    Vector3 after = transform().position();
    float dt = Time::deltaTime();
    // The entity reads its movement from its agent: the state machine, the skill range
    // rules and the observers see a walking player as MOVING.
    e->agent.velocity = dt > 0 ? (after - before) / dt : Vector3::zero;
    e->agent.remainingDistance = IsZeroVector(myDestination) ? 0.0f : VerticalDistance(after, myDestination);
    e->agent.pathPending = false;
}

void NetworkNavMeshAgentRubberbanding::Update() {
    bool server = NetSide::serverActive;
    if (server && !NetSide::clientActive) {
        Vector3 before = transform().position();
        MoveCharacterTo();
        FeedServerAgent(before);
        return;
    }
    if (!NetSide::clientActive) return;
    if (isLocalPlayer()) {
        if (Time::time() < lastSentTime + syncInterval()) return;
        if (oldTokenClient > 5000) oldTokenClient = -1;
        lastSentTime = Time::time();
        NavMeshAgent* a = navAgent();
        float v = a ? a->velocity().magnitude() : 0.0f;
        if (v > 0) {
            durdu = false;
            Report();
        } else if (!durdu) {
            durdu = true;
            Report();
        }
        return;
    }
    if (VerticalDistance(transform().position(), myDestination) > 0.2f && !IsZeroVector(myDestination)) {
        StopTime = 0;
        isMoving = true;
        MoveCharacterTo();
    } else {
        if (StopTime == 0) StopTime = Time::time() + 0.05f;
        if (Time::time() >= StopTime) isMoving = false;
        MoveCharacterTo();
    }
}

void NetworkNavMeshAgentRubberbanding::Report() {
    ++oldTokenClient;
    ComponentCalls::SendCommand(*this, kCmdMoved, "CmdMoved", transform().position(), oldTokenClient);
}

void NetworkNavMeshAgentRubberbanding::SendCmdMoveLocal() { Report(); }

void NetworkNavMeshAgentRubberbanding::CmdMoved(Vector3 position, int32_t) {
    // Reports count from the spawn on: each is measured from the server's own copy, which
    // stands where the map placed the player, so a client that arrives and walks at once is
    // followed, and one that claims to be elsewhere is warped back to the arrival point.
    Entity* e = entity();
    if (!e) return;
    // A point that is not a number would poison the server's copy.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    Vector3 here = transform().position();
    const float budget = 4.0f * AgentSpeed();
    // The copy walks at the player's speed: more than 4 s of travel behind the last accepted
    // point means the client moved faster than it may. A player who may not walk (dead,
    // trading, at a stall, mining) stays; so does one whose point is off the mesh, farther
    // than that from the copy, or behind a wall.
    bool refused = Vector3::Distance(myDestination, here) > budget || !IsValidDestination();
    if (!refused && !IsZeroVector(position))
        refused = Vector3::Distance(here, position) > budget + kMeshTolerance ||
                  !Walkable(here, position, budget + kMeshTolerance);
    if (refused) {
        ++refusedReports;
        myDestination = here;
        NetworkIdentity* id = GetComponent<NetworkIdentity>();
        if (id && id->isServer()) {
            ComponentCalls::SendTargetToObservers(*this, kTargetWarp, "TargetWarp", here);
        } else {
            TargetWarp(nullptr, here);
        }
        return;
    }
    myDestination = position;
    reportTaken = true;
    e->agent.isOnNavMesh = true;
    if (!IsZeroVector(position)) SetSyncVarDirtyBit(~uint64_t{0});
}

void NetworkNavMeshAgentRubberbanding::TargetWarp(NetworkConnection* conn, Vector3 position) {
    ComponentCalls::SendTarget(*this, conn, kTargetWarp, "TargetWarp", position);
}

void NetworkNavMeshAgentRubberbanding::TargetGoToDestination(NetworkConnection* conn, int32_t x10, int32_t y10,
                                                             int32_t z10, uint8_t stop) {
    ComponentCalls::SendTarget(*this, conn, kTargetGoTo, "TargetGoToDestination", x10, y10, z10, stop);
}

void NetworkNavMeshAgentRubberbanding::TargetWarpBody(NetworkConnection*, Vector3 position) {
    if (NavMeshAgent* a = navAgent(); a && a->enabled()) a->Warp(position);
    else transform().SetPosition(position);
}

void NetworkNavMeshAgentRubberbanding::TargetGoToDestinationBody(NetworkConnection*, int32_t x10, int32_t y10,
                                                                 int32_t z10, uint8_t stop) {
    if (!isLocalPlayer()) return;
    NavMeshAgent* a = navAgent();
    if (!a) return;
    Vector3 d{static_cast<float>(x10) / 10.0f, static_cast<float>(y10) / 10.0f, static_cast<float>(z10) / 10.0f};
    a->SetStoppingDistance(static_cast<float>(stop));
    for (int i = 0; i < 2; ++i) {
        a->SetDestination(d);
        a->SetIsStopped(false);
    }
}

void NetworkNavMeshAgentRubberbanding::OnSerialize(NetworkWriter& w, bool) {
    WireType<Vector3>::Write(w, myDestination);
    WireType<float>::Write(w, AgentSpeed());
}

void NetworkNavMeshAgentRubberbanding::OnDeserialize(NetworkReader& r, bool) {
    Vector3 destination = WireType<Vector3>::Read(r);
    float speed = WireType<float>::Read(r);
    NavMeshAgent* a = navAgent();
    if (a) a->SetSpeed(speed);
    if (isLocalPlayer()) acceptedDestination_ = destination;
    if (!IsValidDestination() || IsZeroVector(destination) || isLocalPlayer()) return;
    myDestination = destination;
    float dist = Vector3::Distance(transform().position(), destination);
    if (dist > 8.0f * speed) {
        transform().SetPosition(destination);
        dist = 0;
    }
    if (a && dist > 3.0f * speed) a->SetSpeed(speed * 2.0f);
}

void NetworkNavMeshAgentRubberbanding::RegisterRemoteCalls() {
    using M = NetworkNavMeshAgentRubberbanding;
    ComponentCalls::Command(kCmdMoved, "CmdMoved", +[](M& m, Vector3 at, int32_t token) { m.CmdMoved(at, token); });
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kTargetWarp, "TargetWarp",
                           +[](M& m, Vector3 at) { m.TargetWarpBody(nullptr, at); });
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kTargetGoTo, "TargetGoToDestination",
                           +[](M& m, int32_t x10, int32_t y10, int32_t z10, uint8_t stop) {
                               m.TargetGoToDestinationBody(nullptr, x10, y10, z10, stop);
                           });
}
