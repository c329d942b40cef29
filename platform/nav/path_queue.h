#pragma once
#include <cstdint>
#include <memory>

#include "platform/math/vector.h"
#include "platform/nav/navmesh.h"

class NavMeshAgent;

// The shared queue of the agents' path searches, worked off once per frame (early in the
// frame) within the iteration budget, oldest request first.
namespace PathQueue {
// A ticket (never 0) for the search from `from` to `to`; the result goes to the agent's
// ReceivePath with the ticket.
std::uint64_t Request(NavMeshAgent& agent, std::shared_ptr<NavMeshData> mesh, Vector3 from, Vector3 to, int areaMask);
void Cancel(std::uint64_t ticket);
// Works the queue with this frame's budget (the frame hook calls it).
void Process();
void AgentEnabled();
void AgentDisabled();
void Reset();
}  // namespace PathQueue

// Shared helpers of the queries.
namespace NavQuery {
// The nearest polygon point within maxDistance (a sphere); 0 when none.
std::uint64_t Nearest(const NavMeshData& m, Vector3 p, float maxDistance, int areaMask, Vector3& out);
float Height(const NavMeshData& m, std::uint64_t ref, Vector3 p);
// Straight path over a polygon corridor; the status is complete when `reached` is true.
void Corners(const NavMeshData& m, Vector3 from, Vector3 to, const std::uint64_t* polys, int count, bool reached,
             NavMeshPath& out);
}  // namespace NavQuery
