/*
 * Keeps the clients' copies of a walker in step with the server's agent. On the server, Update
 * compares the agent's destination or velocity with the values OnSerialize last stored and marks
 * the component dirty when they differ. OnDeserialize reads the fields in the order they were
 * written and either sends the client's agent along a path or leaves a velocity that the client's
 * Update applies each frame.
 */
#include "movement/network_nav_mesh_agent.h"

#include <array>

#include "entities/monster.h"
#include "entities/npc.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "net/network_reader.h"
#include "net/wire_error.h"
#include "net/network_writer.h"
#include "platform/engine/time.h"
#include "platform/nav/nav_components.h"

namespace {
// The bound is a squared length, so points about 0.00001 or more apart count as different.
bool Differ(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() >= 9.99999944e-11f; }
bool HasPath(const NavMeshAgent& a) { return a.hasPath() || a.pathPending(); }
}  // namespace

NavMeshAgent* NetworkNavMeshAgent::agent() const { return GetComponent<NavMeshAgent>(); }

bool NetworkNavMeshAgent::IsMonsterOrNpc() const {
    // An object's entity keeps its kind: looked up once, at the first state written.
    if (monsterOrNpc_ < 0) {
        // With no entity yet the answer is false but is not kept, so a later call searches again.
        Entity* e = GetComponent<Entity>();
        if (!e) return false;
        monsterOrNpc_ = e->kind() == EntityKind::Monster || e->kind() == EntityKind::Npc ? 1 : 0;
    }
    return monsterOrNpc_ == 1;
}

void NetworkNavMeshAgent::Face(Vector3 point) {
    Vector3 here = transform().position();
    Vector3 flat{point.x - here.x, 0.0f, point.z - here.z};
    if (!IsZeroVector(flat)) transform().SetRotation(Quaternion::LookRotation(flat));
}

void NetworkNavMeshAgent::Update() {
    if (isServer()) {
        if (!(Time::time() > interval)) return;
        NavMeshAgent* a = agent();
        if (!a) return;
        interval = Time::time() + 0.2f;
        bool hasPath = HasPath(*a);
        // The hadPath term reports the end of a path even when the velocity equals the last one
        // sent, as when a walker stops at zero.
        bool dirty = hasPath ? Differ(a->destination(), lastSerializedDestination)
                             : Differ(a->velocity(), lastSerializedVelocity) || hadPath;
        if (dirty) SetSyncVarDirtyBit(~uint64_t{0});
        hadPath = hasPath;
        return;
    }
    NavMeshAgent* a = agent();
    if (!a) return;
    // A path sent by the server clears requiredVelocity; were it left set, this branch would drop
    // that path on the next frame.
    if (isClient() && !IsZeroVector(requiredVelocity)) {
        a->SetIsStopped(true);
        a->ResetPath();
        a->SetVelocity(requiredVelocity);
        Face(transform().position() + requiredVelocity);
    }
}

void NetworkNavMeshAgent::OnSerialize(NetworkWriter& w, bool) {
    NavMeshAgent* a = writtenAgent_.Get();
    if (!a) {
        a = agent();
        writtenAgent_ = a;
    }
    Vector3 p = transform().position();
    // The cast cuts toward zero: 1.27 is sent as 12 and read back as 1.2.
    std::array<int32_t, 3> position{static_cast<int32_t>(p.x * 10.0f), static_cast<int32_t>(p.y * 10.0f),
                                    static_cast<int32_t>(p.z * 10.0f)};
    // The bytes of a three-element int array, without building one.
    w.WriteArrayCount(position.size(), WireType<int32_t>::Name);
    for (int32_t v : position) WireType<int32_t>::Write(w, v);
    WireType<float>::Write(w, a ? a->speed() : 0.0f);
    bool monsterOrNpc = IsMonsterOrNpc();
    WireType<bool>::Write(w, monsterOrNpc);
    // Returning here leaves the last serialized values untouched, so a walking monster still
    // compares as changed at the next check and its position keeps being sent.
    if (monsterOrNpc) return;
    bool hasPath = a && HasPath(*a);
    WireType<bool>::Write(w, hasPath);
    if (hasPath) {
        WireType<Vector3>::Write(w, a->destination());
        WireType<float>::Write(w, a->stoppingDistance());
        lastSerializedDestination = a->destination();
    } else {
        Vector3 v = a ? a->velocity() : Vector3{};
        WireType<Vector3>::Write(w, v);
        lastSerializedVelocity = v;
    }
}

void NetworkNavMeshAgent::OnDeserialize(NetworkReader& r, bool) {
    std::vector<int32_t> raw = WireType<std::vector<int32_t>>::Read(r);
    if (raw.size() != 3) throw WireReadError("agent position needs 3 values");
    Vector3 P{static_cast<float>(raw[0]) / 10.0f, static_cast<float>(raw[1]) / 10.0f,
              static_cast<float>(raw[2]) / 10.0f};
    float speed = WireType<float>::Read(r);
    NavMeshAgent* a = agent();
    if (a) a->SetSpeed(speed);
    bool monsterOrNpc = WireType<bool>::Read(r);
    Vector3 walkTarget = P;
    float stop = 0.1f;
    bool walk = true;
    if (!monsterOrNpc) {
        bool hasPath = WireType<bool>::Read(r);
        // This vector is a destination or a velocity depending on hasPath; a stopping distance
        // follows only a destination.
        Vector3 v = WireType<Vector3>::Read(r);
        if (!hasPath) {
            if (a) a->ResetPath();
            Face(transform().position() + v);
            requiredVelocity = v;
            walk = false;
        } else {
            stop = WireType<float>::Read(r);
            walkTarget = v;
        }
    }
    if (walk) {
        if (a && a->isOnNavMesh()) {
            a->SetStoppingDistance(stop);
            a->SetDestination(walkTarget);
            Face(walkTarget);
        }
        requiredVelocity = Vector3{};
    }
    // The limit is three seconds of travel: at speed 4, a copy more than 12 units off is warped,
    // and a nearer one walks.
    if (a && Vector3::Distance(transform().position(), P) > 3.0f * speed && a->isOnNavMesh()) a->Warp(P);
}
