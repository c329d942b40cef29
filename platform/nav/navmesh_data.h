#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/vector.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

// How the walkable surface is carved out of the geometry.
struct NavBuildSettings {
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;   // degrees
    float cellSize = 0.25f;   // horizontal voxel size
    float cellHeight = 0.2f;
    int tileSize = 64;        // cells along a tile's side
    float minRegionArea = 4.0f;  // square units; smaller islands are dropped
};

// Walkable triangles (world space, any winding; faces are turned up) with their
// area (0..15), and obstacle volumes that are cut out of the walkable surface.
struct NavGeometry {
    std::vector<float> verts;  // x, y, z per vertex
    std::vector<int> tris;     // three vertex indices per triangle
    std::vector<unsigned char> areas;  // one per triangle
    struct Obstacle {
        std::vector<float> footprint;  // x, z pairs of a convex outline
        float ymin = 0.0f, ymax = 0.0f;
    };
    std::vector<Obstacle> obstacles;

    void AddTriangle(Vector3 a, Vector3 b, Vector3 c, int area);
    // A fingerprint of the content with the settings: equal inputs give equal values.
    std::uint64_t Fingerprint(const NavBuildSettings& s) const;
};

// A built navigation mesh with the query objects that read it.
class NavMeshData {
public:
    NavMeshData(dtNavMesh* mesh, const NavBuildSettings& settings);
    ~NavMeshData();
    NavMeshData(const NavMeshData&) = delete;
    NavMeshData& operator=(const NavMeshData&) = delete;

    dtNavMesh* mesh() const { return mesh_; }
    // For immediate queries (nearest point, whole paths).
    dtNavMeshQuery* query() const { return query_; }
    // For the per-frame sliced path searches of the agents.
    dtNavMeshQuery* slicedQuery() const { return sliced_; }
    const NavBuildSettings& settings() const { return settings_; }
    int polygonCount() const;
    // The box holding every tile (queries are clipped to it).
    Vector3 boundsMin, boundsMax;

private:
    dtNavMesh* mesh_;
    dtNavMeshQuery* query_;
    dtNavMeshQuery* sliced_;
    NavBuildSettings settings_;
};

// Builds a tiled mesh. Throws std::runtime_error when Recast or Detour fails; geometry
// with no walkable surface gives a mesh with no polygons.
std::shared_ptr<NavMeshData> BuildNavMesh(const NavGeometry& geometry, const NavBuildSettings& settings);
