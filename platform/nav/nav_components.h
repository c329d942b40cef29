#pragma once
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/nav/navmesh.h"

// Walkable geometry of a scene, placed by its object's transform. Settings:
//   "shape": "plane" (default; "size" [x, z], default 10 x 10, the local XZ plane),
//            "box" ("size" [x, y, z]; its top is walked on) or
//            "mesh" ("vertices" [[x, y, z], ...] and "triangles" [i, j, k, ...], local);
//   "area": 0..15 (default 0, "Walkable").
// The first ground of a scene may also set how the mesh is built: "agentRadius",
// "agentHeight", "maxClimb", "maxSlope", "cellSize", "cellHeight", "tileSize",
// "minRegionArea" (see NavBuildSettings). Only grounds present when the mesh is built count:
// maps come with all their ground, so one added later (a test's) needs
// NavMesh::MarkSceneGeometryChanged() before the mesh is asked for again.
class NavMeshGround : public Component {
public:
    NavMeshGround() = default;
    explicit NavMeshGround(const nlohmann::json& j);

    void Start() override;  // builds the scene's mesh at the scene's first frame
    // Adds the world-space triangles to the geometry.
    void AppendTo(NavGeometry& g) const;
    const NavBuildSettings& buildSettings() const { return settings_; }

    enum class Shape { Plane, Box, Mesh };
    Shape shape = Shape::Plane;
    Vector3 size = {10.0f, 0.0f, 10.0f};  // plane: x and z
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    int area = 0;

private:
    NavBuildSettings settings_;
};

// A volume the scene's mesh keeps clear (with the agent radius around it). Only obstacles
// present when the mesh is built count. Settings: "shape": "box" (default; "center",
// "size") or "capsule" ("center", "radius", "height"), local to the object.
class NavMeshObstacle : public Component {
public:
    NavMeshObstacle() = default;
    explicit NavMeshObstacle(const nlohmann::json& j);
    void AppendTo(NavGeometry& g) const;

    enum class Shape { Box, Capsule };
    Shape shape = Shape::Box;
    Vector3 center;
    Vector3 size = Vector3::one;
    float radius = 0.5f;
    float height = 2.0f;
};

// Walks its object over the scene's mesh. Every frame (Update) it follows its path at up
// to `speed`, speeding up and slowing down by `acceleration`, and stops `stoppingDistance`
// short of the destination; paths are searched by a shared queue that spends at most
// NavMesh::pathfindingIterationsPerFrame iterations a frame, so a new destination is
// `pathPending` for at least one frame. Settings: "speed" (3.5), "angularSpeed" (120),
// "acceleration" (8), "stoppingDistance" (0), "radius" (0.5), "height" (2), "baseOffset"
// (0), "autoBraking" (true), "areaMask" (-1).
class NavMeshAgent : public Component {
public:
    NavMeshAgent() = default;
    explicit NavMeshAgent(const nlohmann::json& j);
    NavMeshAgent(const NavMeshAgent& other);
    ~NavMeshAgent() override;

    float speed() const { return speed_; }
    void SetSpeed(float v) { speed_ = v; }
    float angularSpeed() const { return angularSpeed_; }
    void SetAngularSpeed(float v) { angularSpeed_ = v; }
    float acceleration() const { return acceleration_; }
    void SetAcceleration(float v) { acceleration_ = v; }
    float stoppingDistance() const { return stoppingDistance_; }
    void SetStoppingDistance(float v) { stoppingDistance_ = v; }
    float radius() const { return radius_; }
    void SetRadius(float v) { radius_ = v; }
    float height() const { return height_; }
    void SetHeight(float v) { height_ = v; }
    float baseOffset() const { return baseOffset_; }
    void SetBaseOffset(float v) { baseOffset_ = v; }
    bool autoBraking() const { return autoBraking_; }
    void SetAutoBraking(bool on) { autoBraking_ = on; }
    int areaMask() const { return areaMask_; }
    void SetAreaMask(int m) { areaMask_ = m; }
    bool isStopped() const { return isStopped_; }
    void SetIsStopped(bool on) { isStopped_ = on; }
    bool updatePosition() const { return updatePosition_; }
    void SetUpdatePosition(bool on) { updatePosition_ = on; }
    bool updateRotation() const { return updateRotation_; }
    void SetUpdateRotation(bool on) { updateRotation_ = on; }

    // Asks for a path to the point; false when the agent is not on the mesh.
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    bool pathPending() const { return ticket_ != 0; }
    bool hasPath() const { return hasPath_; }
    NavMeshPathStatus pathStatus() const { return path_.status; }
    // The current path; its first corner is where the search started.
    const NavMeshPath& path() const { return path_; }
    // Along the rest of the path; 0 without a path.
    float remainingDistance() const;
    // The corner the agent walks to now (its position without a path).
    Vector3 steeringTarget() const;
    void ResetPath();
    bool CalculatePath(Vector3 target, NavMeshPath& path) const;

    // World-space velocity. A velocity set from outside moves the agent in its next
    // update (kept on the mesh) instead of its path steering.
    Vector3 velocity() const { return velocity_; }
    void SetVelocity(Vector3 v);

    bool isOnNavMesh() const { return onMesh_; }
    // The agent's own position on the mesh.
    Vector3 nextPosition() const { return position_; }
    // Puts the agent at the mesh point nearest to position (within its height, at least
    // 2 units) and clears its path; false, and nothing changes, when there is none.
    bool Warp(Vector3 position);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Called by the path queue.
    void ReceivePath(std::uint64_t ticket, NavMeshPath path);

private:
    bool Attach(Vector3 near);
    void RequestPath();
    void Follow(float dt);
    void Slide(Vector3 delta);
    void Place(Vector3 p);
    void Face(float dt);

    float speed_ = 3.5f, angularSpeed_ = 120.0f, acceleration_ = 8.0f, stoppingDistance_ = 0.0f;
    float radius_ = 0.5f, height_ = 2.0f, baseOffset_ = 0.0f;
    bool autoBraking_ = true, isStopped_ = false, updatePosition_ = true, updateRotation_ = true;
    int areaMask_ = NavMesh::AllAreas;

    std::shared_ptr<NavMeshData> mesh_;
    std::uint64_t polyRef_ = 0;
    bool onMesh_ = false;
    Vector3 position_;
    Vector3 lastWritten_;
    Vector3 destination_;
    Vector3 velocity_;
    bool velocitySet_ = false;
    float speedNow_ = 0.0f;
    bool hasPath_ = false;
    NavMeshPath path_;
    std::size_t nextCorner_ = 1;
    // Kept as the path advances, so that the rest of the path is not measured again on
    // every call: the corner it walks to and the length of each leg (legs_[i] ends at corner i).
    Vector3 steer_;
    std::vector<float> legs_;
    void SetNextCorner(std::size_t i);
    std::uint64_t ticket_ = 0;
    bool counted_ = false;  // counted among the live agents of the path queue
};
