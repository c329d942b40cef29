#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "platform/nav/navmesh_data.h"

struct NavMeshHit {
    Vector3 position;
    Vector3 normal = Vector3::up;
    float distance = 0.0f;
    int mask = 0;  // the area bit of the polygon found
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    std::vector<Vector3> corners;
    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
};

// The navigation mesh of the active scene and the queries on it.
//
// The mesh is built from the scene's NavMeshGround and NavMeshObstacle components when
// the scene is loaded (at its first frame, or at the first query before that) and kept
// per scene name, so loading the same scene again reuses it unless its geometry changed.
// Areas are 0..15; an area mask has bit a set for area a (area 0, "Walkable", is mask 1).
class NavMesh {
public:
    static constexpr int AllAreas = -1;

    // The mesh point nearest to sourcePosition within maxDistance on an area of the mask.
    static bool SamplePosition(Vector3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
    // A path from source to target over the areas of the mask: PathComplete when it ends
    // at the target, PathPartial when it ends at the reachable point nearest to it.
    // False (and PathInvalid) when source is not on the mesh.
    static bool CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path);
    // Walks the straight line from source toward target over the mesh: false when it gets
    // there unblocked; true when an edge stops it (hit at the stop), or when source is not on
    // the mesh. No mesh: false.
    static bool Raycast(Vector3 source, Vector3 target, NavMeshHit& hit, int areaMask);

    // Path-search iterations that all agents together may spend per frame (default 100).
    static int pathfindingIterationsPerFrame();
    static void SetPathfindingIterationsPerFrame(int iterations);  // clamped to 1 or more

    // "Walkable" 0, "Not Walkable" 1, "Jump" 2; -1 for another name.
    static int GetAreaFromName(const std::string& name);

    // The mesh of the active scene (built now when needed); null when the scene has no
    // walkable geometry.
    static std::shared_ptr<NavMeshData> Current();
    // Drops the scene's mesh so that the next use gathers its geometry again.
    static void MarkSceneGeometryChanged();
    // Builds from geometry in hand and makes it the active scene's mesh (tools, tests).
    static void SetCurrent(std::shared_ptr<NavMeshData> mesh);
    static int cachedMeshCount();
    static int meshBuildCount();  // builds done by Current() so far

    // Registers "NavMeshGround", "NavMeshObstacle" and "NavMeshAgent" with the scene
    // loader. The program calls it once at start-up, before the first scene loads.
    static void RegisterComponents();
    static void ResetForTests();  // cache, counters and iteration budget
};
