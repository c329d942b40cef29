/*
 * Answers nearest-point, path and ray queries on the active scene's navigation mesh, and serves
 * the agents' path requests from a queue spread over frames. NavMesh::Current() finds or builds
 * the mesh on demand and remembers it; the direct queries start there, snap their points with
 * NavQuery::Nearest and then ask Detour. Queued requests carry their own mesh instead, and a frame
 * hook advances the front one with the mesh's sliced query, apart from the query that direct calls
 * use. Both path routes turn a polygon corridor into corner points through NavQuery::Corners.
 * State lives in two process-wide objects without locks, so calls must not overlap.
 */
#include "platform/nav/navmesh.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include "platform/engine/frame_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/path_queue.h"

namespace {

// Limit on the corridor's length in polygons. A longer one is cut off, so its last polygon is not
// the goal's and the path counts as partial.
constexpr int kMaxPathPolys = 2048;
constexpr int kMaxCorners = 256;
// How far a path's ends may lie from the mesh and still count as on it.
constexpr float kEndTolerance = 1.0f;

struct NavState {
    std::string sceneName;
    // True when sceneName and mesh hold the current answer. That answer may be a null mesh, so a
    // scene without ground is not examined again on every query.
    bool valid = false;
    std::shared_ptr<NavMeshData> mesh;
    struct Cached {
        std::uint64_t fingerprint;
        std::shared_ptr<NavMeshData> mesh;
    };
    std::map<std::string, Cached> cache;
    int builds = 0;
    int iterations = 100;
};

// Allocated once and not freed, so it stays usable while other static objects are destroyed at
// exit.
NavState& State() {
    static NavState* s = new NavState();
    return *s;
}

// A polygon passes when its flags share a bit with the mask. The low 16 bits are kept, enough for
// areas 0 to 15: -1 becomes 0xFFFF and admits any of them.
dtQueryFilter MakeFilter(int areaMask) {
    dtQueryFilter f;
    f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned>(areaMask) & 0xFFFFu));
    f.setExcludeFlags(0);
    return f;
}

// Every polygon in the box, keeping the one whose nearest point is closest in 3D.
class NearestQuery : public dtPolyQuery {
public:
    NearestQuery(const dtNavMeshQuery& q, const float* p) : q_(q), p_(p) {}
    // Detour may hand over the polygons in several batches, so the best result is kept in members
    // across calls. On equal distances the first polygon seen stays.
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            float c[3];
            bool over = false;
            if (dtStatusFailed(q_.closestPointOnPoly(refs[i], p_, c, &over))) continue;
            float dx = c[0] - p_[0], dy = c[1] - p_[1], dz = c[2] - p_[2];
            float d = dx * dx + dy * dy + dz * dz;
            if (d < best) {
                best = d;
                ref = refs[i];
                std::copy(c, c + 3, point);
            }
        }
    }
    const dtNavMeshQuery& q_;
    const float* p_;
    // Squared distance, so callers must compare it with a squared range.
    float best = std::numeric_limits<float>::infinity();
    dtPolyRef ref = 0;
    float point[3] = {0, 0, 0};
};

}  // namespace

namespace NavQuery {

// Returns the nearest polygon admitted by areaMask within maxDistance of p, or 0 when there is
// none. The snapped point goes to out, which is written on success alone.
std::uint64_t Nearest(const NavMeshData& m, Vector3 p, float maxDistance, int areaMask, Vector3& out) {
    // The negated comparison also turns away a NaN distance, which a plain "less than zero" test
    // would let through.
    if (!(maxDistance >= 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return 0;
    // The cap keeps an infinite range from producing infinite or NaN box values below.
    float md = std::min(maxDistance, 1.0e6f);
    float c[3] = {p.x, p.y, p.z};
    // Search the part of the sphere's box that overlaps the mesh: a wide search then
    // walks only the tiles that exist.
    float lo[3] = {std::max(p.x - md, m.boundsMin.x), std::max(p.y - md, m.boundsMin.y), std::max(p.z - md, m.boundsMin.z)};
    float hi[3] = {std::min(p.x + md, m.boundsMax.x), std::min(p.y + md, m.boundsMax.y), std::min(p.z + md, m.boundsMax.z)};
    // The search box misses the mesh's bounds on some axis, so nothing can be in range.
    if (lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2]) return 0;
    float mid[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float ext[3] = {(hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f};
    dtQueryFilter f = MakeFilter(areaMask);
    NearestQuery nq(*m.query(), c);
    m.query()->queryPolygons(mid, ext, &f, &nq);
    // The box reaches further than the sphere at its corners. With a range of 5, a point offset by
    // (4, 4, 0) lies in the box, but its squared distance 32 exceeds 25 and it is refused.
    if (!nq.ref || nq.best > md * md) return 0;
    out = {nq.point[0], nq.point[1], nq.point[2]};
    return nq.ref;
}

// Height of the mesh surface under p on the given polygon; p's own height comes back when Detour
// cannot tell, for instance when p is not over that polygon.
float Height(const NavMeshData& m, std::uint64_t ref, Vector3 p) {
    float c[3] = {p.x, p.y, p.z};
    float h = p.y;
    if (dtStatusFailed(m.query()->getPolyHeight(static_cast<dtPolyRef>(ref), c, &h))) return p.y;
    return h;
}

// Pulls a polygon corridor, ordered from start to end, into a list of corners. When reached is
// false, the caller passes the real target as to, and the path ends as near to it as the last
// polygon allows.
void Corners(const NavMeshData& m, Vector3 from, Vector3 to, const std::uint64_t* polys, int count, bool reached,
             NavMeshPath& out) {
    out.corners.clear();
    if (count <= 0) {
        out.status = NavMeshPathStatus::PathInvalid;
        return;
    }
    std::vector<dtPolyRef> refs(polys, polys + count);
    float s[3] = {from.x, from.y, from.z};
    float e[3] = {to.x, to.y, to.z};
    if (!reached) {
        // End at the point of the last reachable polygon nearest to the target.
        float c[3];
        if (dtStatusSucceed(m.query()->closestPointOnPoly(refs.back(), e, c, nullptr))) std::copy(c, c + 3, e);
    }
    std::vector<float> pts(kMaxCorners * 3);
    int n = 0;
    // Writes at most kMaxCorners points and puts their number in n; the two null arguments decline
    // the per-corner flags and polygon refs.
    m.query()->findStraightPath(s, e, refs.data(), count, pts.data(), nullptr, nullptr, &n, kMaxCorners);
    for (int i = 0; i < n; ++i) out.corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    out.status = reached ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
}

}  // namespace NavQuery

bool NavMesh::SamplePosition(Vector3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    auto m = Current();
    if (!m) return false;
    Vector3 p;
    std::uint64_t ref = NavQuery::Nearest(*m, source, maxDistance, areaMask, p);
    // A failed search reports infinite position and distance, so the result cannot be taken for a
    // real point. Without a mesh, hit keeps its default values instead.
    if (!ref) {
        const float inf = std::numeric_limits<float>::infinity();
        hit.position = {inf, inf, inf};
        hit.distance = inf;
        return false;
    }
    unsigned char area = 0;
    m->mesh()->getPolyArea(static_cast<dtPolyRef>(ref), &area);
    hit.position = p;
    hit.distance = Vector3::Distance(source, p);
    // Stored areas are one higher than the public numbers, so stored 1 gives mask 1 and stored 3
    // gives 4. Stored 0 has no public area and gives an empty mask.
    hit.mask = area > 0 ? static_cast<int>(1u << (area - 1)) : 0;
    hit.hit = true;
    return true;
}

// Searches at once, outside the queue and its frame budget. True means that some path was found,
// possibly a partial one, so callers must also look at path.status.
bool NavMesh::CalculatePath(Vector3 source, Vector3 target, int areaMask, NavMeshPath& path) {
    path.ClearCorners();
    auto m = Current();
    if (!m) return false;
    Vector3 s, e;
    std::uint64_t startRef = NavQuery::Nearest(*m, source, kEndTolerance, areaMask, s);
    if (!startRef) return false;
    std::uint64_t endRef = NavQuery::Nearest(*m, target, kEndTolerance, areaMask, e);
    bool endOnMesh = endRef != 0;
    if (!endOnMesh) {
        // Head for the mesh point nearest the target; the path cannot be complete.
        endRef = NavQuery::Nearest(*m, target, 1.0e5f, areaMask, e);
        if (!endRef) return false;
    }
    dtQueryFilter f = MakeFilter(areaMask);
    // Kept between calls: a search must not allocate its corridor each time.
    static std::vector<dtPolyRef> polys(kMaxPathPolys);
    // Corners takes 64-bit refs while the width of dtPolyRef depends on how Detour is built, hence
    // a second buffer filled by an element-wise copy.
    static std::vector<std::uint64_t> refs(kMaxPathPolys);
    int n = 0;
    float sp[3] = {s.x, s.y, s.z}, ep[3] = {e.x, e.y, e.z};
    dtStatus st = m->query()->findPath(static_cast<dtPolyRef>(startRef), static_cast<dtPolyRef>(endRef), sp, ep, &f,
                                       polys.data(), &n, kMaxPathPolys);
    if (dtStatusFailed(st) || n == 0) return false;
    // Detour also succeeds when the goal cannot be reached, returning the corridor to the polygon
    // nearest to it. Comparing the last polygon with the goal's tells the two cases apart.
    bool reached = endOnMesh && polys[static_cast<std::size_t>(n - 1)] == endRef;
    std::copy(polys.begin(), polys.begin() + n, refs.begin());
    NavQuery::Corners(*m, s, reached ? e : target, refs.data(), n, reached, path);
    return true;
}

// True means blocked. The result is false when the way is open, and also when the scene has no
// mesh.
bool NavMesh::Raycast(Vector3 source, Vector3 target, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    auto m = Current();
    if (!m) return false;
    Vector3 s;
    std::uint64_t startRef = NavQuery::Nearest(*m, source, kEndTolerance, areaMask, s);
    hit.position = source;
    if (!startRef) {
        hit.hit = true;
        return true;
    }
    dtQueryFilter f = MakeFilter(areaMask);
    float sp[3] = {s.x, s.y, s.z}, ep[3] = {target.x, target.y, target.z}, normal[3] = {0, 0, 0};
    float t = 0;
    dtPolyRef visited[64];
    int n = 0;
    dtStatus st = m->query()->raycast(static_cast<dtPolyRef>(startRef), sp, ep, &f, &t, normal, visited, &n, 64);
    if (dtStatusFailed(st)) {
        hit.position = s;
        hit.hit = true;
        return true;
    }
    // Detour reports a very large t when the ray meets no wall; otherwise t is the fraction of the
    // way covered.
    if (t > 1.0f) {  // reached the end
        hit.position = target;
        hit.distance = Vector3::Distance(s, target);
        return false;
    }
    // For example, from x = -8 to x = 8 with t = 0.4 the hit is at -8 + 16 * 0.4 = -1.6, a
    // distance of 6.4.
    hit.position = s + (target - s) * t;
    hit.normal = Vector3(normal[0], normal[1], normal[2]);
    hit.distance = Vector3::Distance(s, hit.position);
    hit.hit = true;
    return true;
}

int NavMesh::pathfindingIterationsPerFrame() { return State().iterations; }
// At least 1, since with a budget of 0 the queue would not advance and agents would wait for their
// paths forever.
void NavMesh::SetPathfindingIterationsPerFrame(int iterations) { State().iterations = std::max(1, iterations); }

int NavMesh::GetAreaFromName(const std::string& name) {
    if (name == "Walkable") return 0;
    if (name == "Not Walkable") return 1;
    if (name == "Jump") return 2;
    return -1;
}

// Returns the active scene's mesh, or null. The remembered answer holds until the scene name
// changes or MarkSceneGeometryChanged() is called; then geometry is gathered anew and either
// matched with the cache or built.
std::shared_ptr<NavMeshData> NavMesh::Current() {
    NavState& st = State();
    const std::string& scene = Scene::activeSceneName();
    if (st.valid && st.sceneName == scene) return st.mesh;
    st.sceneName = scene;
    // Set before the outcome is known, so a missing ground or a failed build is remembered too,
    // and the error is logged once rather than on every query.
    st.valid = true;
    st.mesh.reset();
    auto grounds = Scene::FindComponents<NavMeshGround>();
    if (grounds.empty()) return nullptr;
    NavGeometry g;
    for (auto* gr : grounds) gr->AppendTo(g);
    for (auto* o : Scene::FindComponents<NavMeshObstacle>()) o->AppendTo(g);
    const NavBuildSettings& settings = grounds.front()->buildSettings();
    std::uint64_t fp = g.Fingerprint(settings);
    auto it = st.cache.find(scene);
    // The name alone is not enough: a scene whose fingerprint differs from the cached one gets a
    // new build, which replaces the old entry.
    if (it != st.cache.end() && it->second.fingerprint == fp) {
        st.mesh = it->second.mesh;
        return st.mesh;
    }
    try {
        st.mesh = BuildNavMesh(g, settings);
    } catch (const std::exception& e) {
        Log::Error("navigation mesh of scene " + scene + " not built: " + e.what());
        return nullptr;
    }
    ++st.builds;
    st.cache[scene] = {fp, st.mesh};
    return st.mesh;
}

// Drops just the remembered answer, not the cache, so an unchanged fingerprint at the next
// Current() costs no build.
void NavMesh::MarkSceneGeometryChanged() { State().valid = false; }

// Installs a mesh for the active scene directly, bypassing cache and build count. A null mesh is
// accepted and means that the scene has none.
void NavMesh::SetCurrent(std::shared_ptr<NavMeshData> mesh) {
    NavState& st = State();
    st.sceneName = Scene::activeSceneName();
    st.valid = true;
    st.mesh = std::move(mesh);
}

int NavMesh::cachedMeshCount() { return static_cast<int>(State().cache.size()); }
int NavMesh::meshBuildCount() { return State().builds; }

void NavMesh::RegisterComponents() {
    Scene::RegisterComponent<NavMeshGround>("NavMeshGround");
    Scene::RegisterComponent<NavMeshObstacle>("NavMeshObstacle");
    Scene::RegisterComponent<NavMeshAgent>("NavMeshAgent");
}

void NavMesh::ResetForTests() {
    NavState& st = State();
    st.cache.clear();
    st.mesh.reset();
    st.valid = false;
    st.sceneName.clear();
    st.builds = 0;
    st.iterations = 100;
    PathQueue::Reset();
}

namespace PathQueue {
namespace {

// One queued request. The handle lets the agent vanish while it waits, and the shared pointer
// keeps the mesh alive even if the scene moves on to another.
struct Search {
    std::uint64_t ticket = 0;
    Handle<NavMeshAgent> agent;
    std::shared_ptr<NavMeshData> mesh;
    Vector3 from, to;
    int areaMask = -1;
    bool started = false;
    std::uint64_t startRef = 0, endRef = 0;
    Vector3 start, end;
    bool endOnMesh = false;
    bool cancelled = false;
};

// Requests leave only from the front, so a ticket's place is its distance from the front's
// ticket and a cancel marks it there instead of searching and erasing.
struct Queue {
    // Tickets here are consecutive: Request() appends the next number and nothing is erased from
    // the middle. Cancel() relies on this.
    std::deque<Search> items;
    std::vector<dtPolyRef> polys = std::vector<dtPolyRef>(kMaxPathPolys);
    std::vector<std::uint64_t> refs = std::vector<std::uint64_t>(kMaxPathPolys);
    // Starts at 1 because a ticket of 0 means that an agent has no request pending.
    std::uint64_t nextTicket = 1;
    FrameLoop::HookId hook = 0;
    int agents = 0;
    dtQueryFilter filter;  // the running search's; Detour keeps a pointer to it
};

Queue& Q() {
    static Queue* q = new Queue();
    return *q;
}

// Delivers a result if the agent still exists. The ticket goes along so that the agent can tell an
// outdated answer from the one it awaits.
void Finish(Search& r, NavMeshPath path) {
    if (NavMeshAgent* a = r.agent.Get()) a->ReceivePath(r.ticket, std::move(path));
}

// Starts the search; false when it ended at once (result delivered).
bool Begin(Search& r) {
    r.started = true;
    NavMeshData& m = *r.mesh;
    r.startRef = NavQuery::Nearest(m, r.from, kEndTolerance, r.areaMask, r.start);
    if (!r.startRef) {
        Finish(r, NavMeshPath{});
        return false;
    }
    r.endRef = NavQuery::Nearest(m, r.to, kEndTolerance, r.areaMask, r.end);
    r.endOnMesh = r.endRef != 0;
    if (!r.endOnMesh) r.endRef = NavQuery::Nearest(m, r.to, 1.0e5f, r.areaMask, r.end);
    if (!r.endRef) {
        Finish(r, NavMeshPath{});
        return false;
    }
    // One shared filter is enough because only the front request runs, and it must stay unchanged
    // until that search ends.
    Q().filter = MakeFilter(r.areaMask);
    float s[3] = {r.start.x, r.start.y, r.start.z}, e[3] = {r.end.x, r.end.y, r.end.z};
    dtStatus st = m.slicedQuery()->initSlicedFindPath(static_cast<dtPolyRef>(r.startRef), static_cast<dtPolyRef>(r.endRef),
                                                     s, e, &Q().filter);
    if (dtStatusFailed(st)) {
        Finish(r, NavMeshPath{});
        return false;
    }
    return true;
}

}  // namespace

// Only queues the request; the search begins in a later Process(), so the caller gets a ticket and
// never an immediate path.
std::uint64_t Request(NavMeshAgent& agent, std::shared_ptr<NavMeshData> mesh, Vector3 from, Vector3 to, int areaMask) {
    Queue& q = Q();
    Search r;
    r.ticket = q.nextTicket++;
    r.agent = Handle<NavMeshAgent>(agent);
    r.mesh = std::move(mesh);
    r.from = from;
    r.to = to;
    r.areaMask = areaMask;
    q.items.push_back(std::move(r));
    return q.items.back().ticket;
}

void Cancel(std::uint64_t ticket) {
    auto& items = Q().items;
    if (items.empty() || ticket < items.front().ticket) return;
    // With ticket 7 at the front, ticket 9 is found at index 2. Tickets below the front's were
    // already served or dropped and are ignored above.
    std::uint64_t at = ticket - items.front().ticket;
    if (at >= items.size()) return;
    Search& r = items[static_cast<std::size_t>(at)];
    // A running search is left to finish; its result is then ignored by the agent.
    if (r.ticket == ticket && !r.started) {
        // The entry stays in place, since erasing it would shift the index of later tickets. Its
        // agent and mesh are released now rather than when it reaches the front.
        r.cancelled = true;
        r.agent.Reset();
        r.mesh.reset();
    }
}

// Runs requests in order until the frame's iterations are spent; an unfinished search stays at the
// front and resumes next frame. Cancelled, orphaned and immediately failing requests are removed
// without using budget.
void Process() {
    Queue& q = Q();
    int budget = NavMesh::pathfindingIterationsPerFrame();
    while (budget > 0 && !q.items.empty()) {
        Search& r = q.items.front();
        if (r.cancelled || !r.agent.Get()) {
            q.items.pop_front();
            continue;
        }
        if (!r.started && !Begin(r)) {
            q.items.pop_front();
            continue;
        }
        dtNavMeshQuery& dq = *r.mesh->slicedQuery();
        int done = 0;
        dtStatus st = dq.updateSlicedFindPath(budget, &done);
        // Charges at least 1 even if Detour reports no iterations, so a frame cannot finish more
        // searches than its budget: with a budget of 1, at most one.
        budget -= std::max(done, 1);
        if (dtStatusInProgress(st)) break;
        int n = 0;
        NavMeshPath path;
        // If the search failed, path keeps its default value and is still delivered below, so the
        // agent gets an answer.
        if (dtStatusSucceed(dq.finalizeSlicedFindPath(q.polys.data(), &n, kMaxPathPolys)) && n > 0) {
            bool reached = r.endOnMesh && q.polys[static_cast<std::size_t>(n - 1)] == r.endRef;
            std::copy(q.polys.begin(), q.polys.begin() + n, q.refs.begin());
            NavQuery::Corners(*r.mesh, r.start, reached ? r.end : r.to, q.refs.data(), n, reached, path);
        }
        // r refers to the front entry and would dangle after the pop, so it is moved out first.
        // Delivery comes last, when the queue is already consistent should the agent ask for a new
        // path.
        Search finished = std::move(r);
        q.items.pop_front();
        Finish(finished, std::move(path));
    }
}

void AgentEnabled() {
    Queue& q = Q();
    // (Re)installed when the first agent appears: a test reset drops every hook.
    if (++q.agents == 1) {
        // Removes the hook of an earlier first agent; otherwise Process() could run twice a frame
        // and spend the budget twice.
        if (q.hook) FrameLoop::RemoveHook(q.hook);
        q.hook = FrameLoop::AddHook(FramePhase::EarlyUpdate, [] { PathQueue::Process(); }, 900);
    }
}

// The hook stays installed at a count of zero, where it finds little or nothing to do. The guard
// keeps the count from going negative, which would upset the test for the first agent.
void AgentDisabled() {
    Queue& q = Q();
    if (q.agents > 0) --q.agents;
}

// Ticket numbers continue after a reset, so a ticket from before it can never match a newer
// request in Cancel(). The agent count and hook are kept as well.
void Reset() {
    Queue& q = Q();
    q.items.clear();
}

}  // namespace PathQueue
