/*
 * Feeds scene objects into the navigation mesh and moves agents over it. Ground and obstacle
 * components read their shape from JSON and append it, in world space, to a shared NavGeometry. An
 * agent attaches to the current mesh, asks PathQueue for a path and receives it later under a
 * ticket; each Update then follows that path, applies a velocity set from outside or coasts to a
 * halt. The agent's own position_ lies on the mesh, while its transform sits baseOffset_ higher,
 * and Place() keeps the two together. The polygon reference belongs to one particular mesh, so a
 * change of mesh forces a new attach before any further move.
 */
#include "platform/nav/nav_components.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/engine/json.h"
#include "platform/engine/time.h"
#include "platform/math/mathf.h"
#include "platform/nav/path_queue.h"

namespace {

// Checks the whole array before writing, so out is untouched when the result is false.
bool ReadVector(const nlohmann::json& v, Vector3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (const auto& e : v)
        if (!e.is_number()) return false;
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    return true;
}

// A missing or malformed value quietly becomes the fallback, whereas a bad mesh vertex in
// NavMeshGround throws.
Vector3 VectorOr(const nlohmann::json& j, const char* key, Vector3 fallback) {
    const auto* v = Json::Find(j, key);
    Vector3 out;
    return v && ReadVector(*v, out) ? out : fallback;
}

// Convex outline (x, z pairs, counter-clockwise) of the points seen from above.
std::vector<float> Hull(std::vector<Vector3> pts) {
    // Monotone chain: with the points sorted by x, then z, one pass builds one side of the outline
    // and a second pass back builds the other. Needs at least one point.
    std::sort(pts.begin(), pts.end(), [](Vector3 a, Vector3 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    // Positive when o, a, b turn counter-clockwise in the x, z plane. The loops drop a point at 0
    // or less, which also removes duplicates and points in the middle of a straight edge.
    auto cross = [](Vector3 o, Vector3 a, Vector3 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); };
    std::vector<Vector3> h(pts.size() * 2);
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0.0f) --k;
        h[k++] = pts[i];
    }
    // The return pass starts at the last point but one, as the last is already in h. t keeps it
    // from popping points that belong to the first pass.
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i]) <= 0.0f) --k;
        h[k++] = pts[i];
    }
    std::vector<float> out;
    // The return pass ends on the starting point again, so the last entry is left out. A unit
    // square fills five entries and yields four corners, eight floats.
    for (std::size_t i = 0; i + 1 < k; ++i) {
        out.push_back(h[i].x);
        out.push_back(h[i].z);
    }
    return out;
}

}  // namespace

// An unknown shape, bad mesh data or an area out of range throws, while a plane or box size of the
// wrong form keeps a default. Settings absent from the JSON keep the values settings_ already
// holds.
NavMeshGround::NavMeshGround(const nlohmann::json& j) {
    std::string s = Json::GetString(j, "shape", "plane");
    if (s == "plane") {
        shape = Shape::Plane;
        // A plane takes two numbers, x and z: [20, 10] becomes (20, 0, 10), which AppendTo()
        // spreads over -10..10 and -5..5 around the object.
        const auto* v = Json::Find(j, "size");
        if (v && v->is_array() && v->size() == 2 && (*v)[0].is_number() && (*v)[1].is_number())
            size = {(*v)[0].get<float>(), 0.0f, (*v)[1].get<float>()};
    } else if (s == "box") {
        shape = Shape::Box;
        size = VectorOr(j, "size", Vector3::one);
    } else if (s == "mesh") {
        shape = Shape::Mesh;
        const auto* v = Json::Find(j, "vertices");
        if (v && v->is_array())
            for (const auto& e : *v) {
                Vector3 p;
                if (!ReadVector(e, p)) throw std::invalid_argument("NavMeshGround: a vertex is not three numbers");
                vertices.push_back(p);
            }
        const auto* t = Json::Find(j, "triangles");
        if (t && t->is_array())
            for (const auto& e : *t) {
                if (!e.is_number_integer()) throw std::invalid_argument("NavMeshGround: a triangle index is not an integer");
                triangles.push_back(e.get<int>());
            }
        if (triangles.size() % 3 != 0) throw std::invalid_argument("NavMeshGround: triangle indices not a multiple of 3");
        // Runs after both lists are read, since the indices can only be checked against the full
        // vertex count. AppendTo() indexes vertices without a test of its own and depends on this
        // one.
        for (int i : triangles)
            if (i < 0 || i >= static_cast<int>(vertices.size()))
                throw std::invalid_argument("NavMeshGround: triangle index out of range");
    } else {
        throw std::invalid_argument("NavMeshGround: unknown shape " + s);
    }
    area = Json::GetInt(j, "area", 0);
    if (area < 0 || area > 15) throw std::invalid_argument("NavMeshGround: area must be 0..15");
    settings_.agentRadius = Json::GetFloat(j, "agentRadius", settings_.agentRadius);
    settings_.agentHeight = Json::GetFloat(j, "agentHeight", settings_.agentHeight);
    settings_.maxClimb = Json::GetFloat(j, "maxClimb", settings_.maxClimb);
    settings_.maxSlope = Json::GetFloat(j, "maxSlope", settings_.maxSlope);
    settings_.cellSize = Json::GetFloat(j, "cellSize", settings_.cellSize);
    settings_.cellHeight = Json::GetFloat(j, "cellHeight", settings_.cellHeight);
    settings_.tileSize = Json::GetInt(j, "tileSize", settings_.tileSize);
    settings_.minRegionArea = Json::GetFloat(j, "minRegionArea", settings_.minRegionArea);
}

void NavMeshGround::Start() { NavMesh::Current(); }

void NavMeshGround::AppendTo(NavGeometry& g) const {
    const Transform& t = transform();
    // Points go through the object's transform, so its position, rotation and scale are baked into
    // the geometry; moving the object afterwards does not alter triangles already added.
    auto W = [&t](Vector3 p) { return t.TransformPoint(p); };
    switch (shape) {
        case Shape::Plane: {
            float x = size.x * 0.5f, z = size.z * 0.5f;
            Vector3 a = W({-x, 0, -z}), b = W({-x, 0, z}), c = W({x, 0, z}), d = W({x, 0, -z});
            g.AddTriangle(a, b, c, area);
            g.AddTriangle(a, c, d, area);
            break;
        }
        case Shape::Box: {
            Vector3 h = size * 0.5f;
            Vector3 v[8];
            // Bits 0, 1 and 2 of the index choose the positive side in x, y and z: corner 5
            // (binary 101) is +x, -y, +z.
            for (int i = 0; i < 8; ++i) v[i] = W({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
            // Each row walks around one face, neighbouring corners differing in a single bit. That
            // order lets the two triangles split the face along the diagonal from f[0] to f[2];
            // another order could leave part of it uncovered.
            static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& f : faces) {
                g.AddTriangle(v[f[0]], v[f[1]], v[f[2]], area);
                g.AddTriangle(v[f[0]], v[f[2]], v[f[3]], area);
            }
            break;
        }
        case Shape::Mesh:
            for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
                g.AddTriangle(W(vertices[triangles[i]]), W(vertices[triangles[i + 1]]), W(vertices[triangles[i + 2]]), area);
            break;
    }
}

NavMeshObstacle::NavMeshObstacle(const nlohmann::json& j) {
    std::string s = Json::GetString(j, "shape", "box");
    if (s == "box") shape = Shape::Box;
    else if (s == "capsule") shape = Shape::Capsule;
    else throw std::invalid_argument("NavMeshObstacle: unknown shape " + s);
    center = VectorOr(j, "center", Vector3::zero);
    size = VectorOr(j, "size", Vector3::one);
    radius = Json::GetFloat(j, "radius", 0.5f);
    height = Json::GetFloat(j, "height", 2.0f);
}

// Reduces the obstacle to a world height range and an outline seen from above. A tilted box
// therefore blocks the whole upright prism around it, not just its own volume.
void NavMeshObstacle::AppendTo(NavGeometry& g) const {
    const Transform& t = transform();
    std::vector<Vector3> pts;
    if (shape == Shape::Box) {
        Vector3 h = size * 0.5f;
        for (int i = 0; i < 8; ++i)
            pts.push_back(t.TransformPoint(center + Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z)));
    } else {
        // A cylinder as a 12-sided prism.
        for (int i = 0; i < 12; ++i) {
            // Steps of 30 degrees. The corners lie on the circle, so the flat sides run slightly
            // inside it: about 0.483 from the centre for a radius of 0.5.
            float a = static_cast<float>(i) * (2.0f * Mathf::PI / 12.0f);
            Vector3 rim(std::cos(a) * radius, 0.0f, std::sin(a) * radius);
            pts.push_back(t.TransformPoint(center + rim + Vector3(0, -height * 0.5f, 0)));
            pts.push_back(t.TransformPoint(center + rim + Vector3(0, height * 0.5f, 0)));
        }
    }
    NavGeometry::Obstacle o;
    o.ymin = pts[0].y;
    o.ymax = pts[0].y;
    for (Vector3 p : pts) {
        o.ymin = std::min(o.ymin, p.y);
        o.ymax = std::max(o.ymax, p.y);
    }
    o.footprint = Hull(pts);
    // Six floats are three corners, the least that enclose an area. An obstacle flattened to a
    // line or point when seen from above is dropped.
    if (o.footprint.size() >= 6) g.obstacles.push_back(std::move(o));
}

// --- agent ---

NavMeshAgent::NavMeshAgent(const nlohmann::json& j) {
    // Each member is passed as its own fallback, so a key absent from the JSON keeps the default
    // from the declaration.
    speed_ = Json::GetFloat(j, "speed", speed_);
    angularSpeed_ = Json::GetFloat(j, "angularSpeed", angularSpeed_);
    acceleration_ = Json::GetFloat(j, "acceleration", acceleration_);
    stoppingDistance_ = Json::GetFloat(j, "stoppingDistance", stoppingDistance_);
    radius_ = Json::GetFloat(j, "radius", radius_);
    height_ = Json::GetFloat(j, "height", height_);
    baseOffset_ = Json::GetFloat(j, "baseOffset", baseOffset_);
    autoBraking_ = Json::GetBool(j, "autoBraking", autoBraking_);
    areaMask_ = Json::GetInt(j, "areaMask", areaMask_);
}

// Copies the settings but not the running state: mesh, path, ticket and counted_ start at their
// declared defaults. A copied counted_ would make the destructor report an agent that was never
// counted, and a copied ticket would let one agent cancel the other's request.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& o)
    : Component(o), speed_(o.speed_), angularSpeed_(o.angularSpeed_), acceleration_(o.acceleration_),
      stoppingDistance_(o.stoppingDistance_), radius_(o.radius_), height_(o.height_), baseOffset_(o.baseOffset_),
      autoBraking_(o.autoBraking_), isStopped_(o.isStopped_), updatePosition_(o.updatePosition_),
      updateRotation_(o.updateRotation_), areaMask_(o.areaMask_) {}

// Balances AgentEnabled() for an agent destroyed while still enabled; after OnDisable() counted_
// is false and nothing is reported twice.
NavMeshAgent::~NavMeshAgent() {
    if (counted_) PathQueue::AgentDisabled();
}

void NavMeshAgent::OnEnable() {
    if (!counted_) {
        counted_ = true;
        PathQueue::AgentEnabled();
    }
    // The result is not needed here: an agent that finds no mesh nearby stays enabled, but
    // SetDestination() refuses until it is attached.
    Attach(transform().position());
}

void NavMeshAgent::OnDisable() {
    if (counted_) {
        counted_ = false;
        PathQueue::AgentDisabled();
    }
    ResetPath();
    velocity_ = Vector3::zero;
    speedNow_ = 0.0f;
    onMesh_ = false;
    mesh_.reset();
}

// Looks for the mesh below the object by taking baseOffset_ off first: with an offset of 1, an
// object at y = 1.2 searches around y = 0.2. On failure mesh_ may be set while onMesh_ is false,
// so test onMesh_ before using polyRef_. Update() then tries again only once the current mesh
// changes.
bool NavMeshAgent::Attach(Vector3 near) {
    mesh_ = NavMesh::Current();
    onMesh_ = false;
    polyRef_ = 0;
    if (!mesh_) return false;
    Vector3 p;
    std::uint64_t ref = NavQuery::Nearest(*mesh_, near - Vector3(0, baseOffset_, 0), std::max(height_, 2.0f), areaMask_, p);
    if (!ref) return false;
    polyRef_ = ref;
    onMesh_ = true;
    Place(p);
    return true;
}

void NavMeshAgent::Place(Vector3 p) {
    position_ = p;
    if (updatePosition_) {
        transform().SetPosition(p + Vector3(0, baseOffset_, 0));
        // Read back rather than taken from p, because Update() compares exactly: any rounding
        // inside the transform would otherwise look like a move made by other code.
        lastWritten_ = transform().position();
    }
}

// Everything is looked up before any member changes, so a failed warp leaves the agent walking its
// old path. A successful one drops path, pending request and speed.
bool NavMeshAgent::Warp(Vector3 p) {
    auto mesh = NavMesh::Current();
    if (!mesh) return false;
    Vector3 snapped;
    std::uint64_t ref = NavQuery::Nearest(*mesh, p - Vector3(0, baseOffset_, 0), std::max(height_, 2.0f), areaMask_, snapped);
    if (!ref) return false;
    ResetPath();
    velocity_ = Vector3::zero;
    speedNow_ = 0.0f;
    mesh_ = mesh;
    polyRef_ = ref;
    onMesh_ = true;
    Place(snapped);
    return true;
}

// True means the request was queued, not that the target can be reached. The old path is still
// followed until the answer arrives.
bool NavMeshAgent::SetDestination(Vector3 target) {
    if (!isActiveAndEnabled() || !onMesh_) return false;
    destination_ = target;
    RequestPath();
    return true;
}

void NavMeshAgent::RequestPath() {
    // Keeps at most one request pending per agent.
    if (ticket_) PathQueue::Cancel(ticket_);
    ticket_ = PathQueue::Request(*this, mesh_, position_, destination_, areaMask_);
}

void NavMeshAgent::ReceivePath(std::uint64_t ticket, NavMeshPath path) {
    // An answer to a request since replaced or cancelled no longer matches and must not overwrite
    // the newer state.
    if (ticket != ticket_) return;
    ticket_ = 0;
    path_ = std::move(path);
    hasPath_ = path_.status != NavMeshPathStatus::PathInvalid && !path_.corners.empty();
    if (!hasPath_) path_.ClearCorners();
    // legs_[i] is the length from corner i - 1 to corner i, so entry 0 is not used. Corners (0, 0,
    // 0), (3, 0, 4), (3, 0, 10) give legs of 5 and 6. The array must keep the size of
    // path_.corners, as remainingDistance() indexes both.
    legs_.resize(path_.corners.size());
    for (std::size_t i = 1; i < path_.corners.size(); ++i) legs_[i] = Vector3::Distance(path_.corners[i - 1], path_.corners[i]);
    SetNextCorner(1);
}

// Change nextCorner_ through here so that steer_ stays in step. Past the last corner steer_ keeps
// its old value, which is why its readers test nextCorner_ first.
void NavMeshAgent::SetNextCorner(std::size_t i) {
    nextCorner_ = i;
    if (i < path_.corners.size()) steer_ = path_.corners[i];
}

void NavMeshAgent::ResetPath() {
    if (ticket_) PathQueue::Cancel(ticket_);
    ticket_ = 0;
    hasPath_ = false;
    path_.ClearCorners();
    legs_.clear();
    SetNextCorner(1);
}

// Works from the agent's position but leaves its own path and destination alone.
bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) const {
    if (!onMesh_) {
        path.ClearCorners();
        return false;
    }
    return NavMesh::CalculatePath(position_, target, areaMask_, path);
}

// With legs of 5 and 6 and the agent 2 short of corner 1, the result is 2 + 6 = 8. It is also 0
// when there is no path, so 0 alone does not prove arrival.
float NavMeshAgent::remainingDistance() const {
    const std::size_t n = path_.corners.size();
    if (!hasPath_ || nextCorner_ >= n) return 0.0f;
    // Summed from here to the end in the order it was always summed in, so the result is the
    // same to the last bit; a chase's path has no leg past the next corner.
    float d = 0.0f;
    d += Vector3::Distance(position_, steer_);
    for (std::size_t i = nextCorner_ + 1; i < n; ++i) d += legs_[i];
    return d;
}

Vector3 NavMeshAgent::steeringTarget() const {
    if (hasPath_ && nextCorner_ < path_.corners.size()) return steer_;
    return position_;
}

// Drives a single Update(), which clears the flag. After that the agent follows its path or
// coasts, starting from the speed stored here.
void NavMeshAgent::SetVelocity(Vector3 v) {
    velocity_ = v;
    velocitySet_ = true;
    speedNow_ = v.Magnitude();
}

void NavMeshAgent::Update() {
    float dt = Time::deltaTime();
    // Something else moved the object: carry the agent along, onto the mesh.
    if (updatePosition_ && onMesh_ && !ExactlyEqual(transform().position(), lastWritten_)) {
        bool walking = hasPath_ || ticket_ != 0;
        if (Attach(transform().position()) && walking) RequestPath();
    }
    if (mesh_ != NavMesh::Current()) {
        // Must be read before ResetPath(), which clears both values. The old path belongs to the
        // old mesh, so a walking agent asks for a new one to the same destination.
        bool walking = hasPath_ || ticket_ != 0;
        ResetPath();
        if (Attach(transform().position()) && walking) RequestPath();
    }
    // With no time passing, a velocity set from outside loses its claim on the next frame instead
    // of being applied late.
    if (!onMesh_ || dt <= 0.0f) {
        velocitySet_ = false;
        return;
    }
    // A velocity set from outside outranks the path for this frame; the path itself is kept.
    if (velocitySet_) {
        velocitySet_ = false;
        Slide(velocity_ * dt);
    } else if (hasPath_ && !isStopped_) {
        Follow(dt);
    } else if (velocity_.SqrMagnitude() > 0.0f) {
        // No path (or stopped): coast to a halt.
        velocity_ = Vector3::MoveTowards(velocity_, Vector3::zero, acceleration_ * dt);
        speedNow_ = velocity_.Magnitude();
        Slide(velocity_ * dt);
    }
    Face(dt);
}

void NavMeshAgent::Follow(float dt) {
    float remaining = remainingDistance();
    float left = remaining - stoppingDistance_;
    // Arrival stops the agent but keeps the path, so hasPath_ stays true.
    if (left <= 1e-4f) {
        speedNow_ = 0.0f;
        velocity_ = Vector3::zero;
        return;
    }
    float desired = speed_;
    // The highest speed from which the agent can still stop within left, from v * v = 2 * a * d.
    // With acceleration 8 and 1 unit left that is 4; with 0.25 left it is 2.
    if (autoBraking_ && acceleration_ > 0.0f) desired = std::min(desired, std::sqrt(2.0f * acceleration_ * left));
    speedNow_ = Mathf::MoveTowards(speedNow_, desired, acceleration_ * dt);
    // Capped so that a long frame cannot carry the agent past the stopping distance.
    float step = std::min(speedNow_ * dt, left);
    Vector3 p = position_;
    Vector3 dir;
    // One step can pass several corners: with a step of 3 and the next corner 1 away, 2 units
    // remain for the following leg. A corner at the current point is skipped without dividing by
    // zero.
    while (step > 0.0f && nextCorner_ < path_.corners.size()) {
        Vector3 c = path_.corners[nextCorner_];
        float d = Vector3::Distance(p, c);
        if (d > 0.0f) dir = (c - p) / d;
        if (d <= step) {
            p = c;
            step -= d;
            SetNextCorner(nextCorner_ + 1);
        } else {
            p = p + dir * step;
            step = 0.0f;
        }
    }
    // Uses the direction of the last leg walked, so after a corner the agent already faces the new
    // way.
    velocity_ = dir * speedNow_;
    // Keep the polygon and the height in step with the move.
    float s[3] = {position_.x, position_.y, position_.z}, e[3] = {p.x, p.y, p.z}, out[3];
    dtPolyRef visited[16];
    int nv = 0;
    dtQueryFilter f;
    // Detour's filter flags are 16 bits wide. A mask of -1 becomes 0xFFFF and admits every flag.
    f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned>(areaMask_) & 0xFFFFu));
    // Only the polygon reached is taken from this call. The position stays the one computed along
    // the path, unlike in Slide(), which uses out.
    if (dtStatusSucceed(mesh_->query()->moveAlongSurface(static_cast<dtPolyRef>(polyRef_), s, e, &f, out, visited, &nv, 16)) &&
        nv > 0)
        polyRef_ = visited[nv - 1];
    // Corners are joined by straight lines, so the height is looked up again for the ground
    // between them.
    p.y = NavQuery::Height(*mesh_, polyRef_, p);
    Place(p);
}

// Moves without a path. Detour holds the move to the mesh surface, so a velocity aimed at an edge
// slides along it instead of leaving. If the query fails, the agent stays where it is.
void NavMeshAgent::Slide(Vector3 delta) {
    Vector3 target = position_ + delta;
    float s[3] = {position_.x, position_.y, position_.z}, e[3] = {target.x, target.y, target.z}, out[3];
    dtPolyRef visited[16];
    int nv = 0;
    dtQueryFilter f;
    f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned>(areaMask_) & 0xFFFFu));
    if (dtStatusFailed(mesh_->query()->moveAlongSurface(static_cast<dtPolyRef>(polyRef_), s, e, &f, out, visited, &nv, 16)))
        return;
    // Set before the height lookup, which needs the polygon under the new position.
    if (nv > 0) polyRef_ = visited[nv - 1];
    Vector3 p(out[0], out[1], out[2]);
    p.y = NavQuery::Height(*mesh_, polyRef_, p);
    Place(p);
}

// Turns towards the horizontal direction of travel, so slopes do not tilt the agent. Below a speed
// of 0.001 the rotation is left alone, as there is no reliable direction to face. At 120 degrees
// per second and a 0.02 s frame it turns at most 2.4 degrees.
void NavMeshAgent::Face(float dt) {
    if (!updateRotation_) return;
    Vector3 flat(velocity_.x, 0.0f, velocity_.z);
    if (flat.SqrMagnitude() < 1e-6f) return;
    Quaternion goal = Quaternion::LookRotation(flat);
    transform().SetRotation(Quaternion::RotateTowards(transform().rotation(), goal, angularSpeed_ * dt));
}
