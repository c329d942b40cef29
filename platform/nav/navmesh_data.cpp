/*
 * Turns triangles and convex obstacle volumes into a tiled Detour navigation mesh. BuildNavMesh
 * checks the input, marks each triangle walkable or not by its slope, lays a grid of tiles over
 * the bounds and runs BuildTile on each one. BuildTile takes a tile through Recast's steps, from
 * voxels to regions, contours and polygons, and returns Detour's tile bytes, which are then handed
 * to the mesh. The finished mesh passes to a NavMeshData, which owns it along with two query
 * objects. Bad input and library failures leave as exceptions, while a tile without walkable
 * surface is simply left out.
 */
#include "platform/nav/navmesh_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

namespace {

// Detour accepts at most six vertices per polygon, so a larger value would make the tile creation
// fail.
constexpr int kMaxVertsPerPoly = 6;

// Frees a Recast object with its matching function at the end of the scope, so the early returns
// and throws in BuildTile release what was allocated. Copying is disabled because two owners would
// free the same object twice.
template <class T, void (*Free)(T*)> struct Owned {
    T* p;
    explicit Owned(T* x) : p(x) {
        if (!p) throw std::runtime_error("navigation mesh build: out of memory");
    }
    ~Owned() { Free(p); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T& operator*() const { return *p; }
};

// The smallest power of two not below v: 9 gives 16, while 0 and 1 give 1. The value must not
// exceed 2^31, or the shift would run out of bits and the loop would not end.
unsigned NextPow2(unsigned v) {
    unsigned r = 1;
    while (r < v) r <<= 1;
    return r;
}

// The base-two logarithm rounded down, with 0 giving 0. It is exact for the powers of two that
// NextPow2 returns.
unsigned Log2(unsigned v) {
    unsigned r = 0;
    while ((1u << (r + 1)) <= v) ++r;
    return r;
}

// The input that is the same for each tile, worked out once by BuildNavMesh. It holds references,
// so the geometry and settings must outlive it.
struct TileInput {
    const NavGeometry& g;
    const NavBuildSettings& s;
    // Triangle t keeps x at index t * 2 and z at t * 2 + 1.
    std::vector<float> triMin, triMax;  // per triangle, x and z only
    std::vector<unsigned char> walkArea;  // Recast area per triangle (0 = not walkable)
    // Height and climb count cells of cellHeight; radius and border count cells of cellSize.
    int walkableHeight, walkableClimb, walkableRadius, borderSize;
};

// One tile's polygon data; empty when the tile has no walkable surface.
std::vector<unsigned char> BuildTile(const TileInput& in, int tx, int tz, const float* gmin, const float* gmax) {
    const NavBuildSettings& s = in.s;
    const float tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    float bmin[3] = {gmin[0] + tx * tileWorld, gmin[1], gmin[2] + tz * tileWorld};
    float bmax[3] = {bmin[0] + tileWorld, gmax[1], bmin[2] + tileWorld};
    // The tile is voxelised with a margin of its neighbours' geometry, so that erosion and regions
    // at the seam see what lies beyond it. With the default settings the border is 5 cells: 1.25
    // units of padding on each side and a field of 74 by 74 cells.
    const float pad = static_cast<float>(in.borderSize) * s.cellSize;
    bmin[0] -= pad; bmin[2] -= pad;
    bmax[0] += pad; bmax[2] += pad;
    const int size = s.tileSize + in.borderSize * 2;

    rcContext ctx(false);
    Owned<rcHeightfield, rcFreeHeightField> hf(rcAllocHeightfield());
    if (!rcCreateHeightfield(&ctx, *hf, size, size, bmin, bmax, s.cellSize, s.cellHeight))
        throw std::runtime_error("navigation mesh build: heightfield");

    std::vector<int> tris;
    std::vector<unsigned char> areas;
    const int nt = static_cast<int>(in.g.tris.size() / 3);
    // Only triangles whose x and z extent meets the padded box are taken. Steep ones go in too,
    // with the null area, because they still block headroom and passage. The copied indices refer
    // to the whole vertex array, which is why that array is passed on uncut.
    for (int t = 0; t < nt; ++t) {
        if (in.triMax[t * 2] < bmin[0] || in.triMin[t * 2] > bmax[0] || in.triMax[t * 2 + 1] < bmin[2] ||
            in.triMin[t * 2 + 1] > bmax[2])
            continue;
        tris.insert(tris.end(), in.g.tris.begin() + t * 3, in.g.tris.begin() + t * 3 + 3);
        areas.push_back(in.walkArea[t]);
    }
    if (tris.empty()) return {};
    if (!rcRasterizeTriangles(&ctx, in.g.verts.data(), static_cast<int>(in.g.verts.size() / 3), tris.data(),
                              areas.data(), static_cast<int>(areas.size()), *hf, in.walkableClimb))
        throw std::runtime_error("navigation mesh build: rasterise");
    // The order matters: low steps an agent can climb over are made walkable first, and the next
    // two filters then take away ledges and spots with too little headroom, including any the
    // first one added.
    rcFilterLowHangingWalkableObstacles(&ctx, in.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, in.walkableHeight, in.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, in.walkableHeight, *hf);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!rcBuildCompactHeightfield(&ctx, in.walkableHeight, in.walkableClimb, *hf, *chf))
        throw std::runtime_error("navigation mesh build: compact heightfield");
    // Obstacles are cut out before the erosion so that the agent keeps its radius from them.
    for (const auto& o : in.g.obstacles) {
        std::vector<float> v;
        // The flat x, z pairs become 3D points, as Recast expects; a leftover single value at the
        // end is ignored.
        for (std::size_t i = 0; i + 1 < o.footprint.size(); i += 2) {
            v.push_back(o.footprint[i]);
            v.push_back(o.ymin);
            v.push_back(o.footprint[i + 1]);
        }
        // Nine floats are three corners, the fewest that enclose an area; smaller outlines cut
        // nothing.
        if (v.size() >= 9)
            rcMarkConvexPolyArea(&ctx, v.data(), static_cast<int>(v.size() / 3), o.ymin, o.ymax, RC_NULL_AREA, *chf);
    }
    // Shrinking the surface by the agent's radius lets path queries treat the agent as a point.
    if (!rcErodeWalkableArea(&ctx, in.walkableRadius, *chf)) throw std::runtime_error("navigation mesh build: erode");
    // The region step grows its regions from this distance field, so it has to be built first.
    if (!rcBuildDistanceField(&ctx, *chf)) throw std::runtime_error("navigation mesh build: distance field");
    // Converts square units to cells: 4.0 with cells of 0.25 gives 64. Regions below six times
    // that, here 384 cells, are merged into neighbours where possible.
    const int minArea = static_cast<int>(s.minRegionArea / (s.cellSize * s.cellSize));
    if (!rcBuildRegions(&ctx, *chf, in.borderSize, minArea, minArea * 6))
        throw std::runtime_error("navigation mesh build: regions");

    Owned<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    // Outlines may stray 1.3 cells from the voxel edge, and border edges are split at 12 world
    // units, which is 48 cells of 0.25.
    if (!rcBuildContours(&ctx, *chf, 1.3f, static_cast<int>(12.0f / s.cellSize), *cset))
        throw std::runtime_error("navigation mesh build: contours");
    if (cset.p->nconts == 0) return {};
    Owned<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!rcBuildPolyMesh(&ctx, *cset, kMaxVertsPerPoly, *pmesh)) throw std::runtime_error("navigation mesh build: polygons");
    if (pmesh.p->npolys == 0) return {};
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, s.cellSize * 6.0f, s.cellHeight, *dmesh))
        throw std::runtime_error("navigation mesh build: detail");

    // Recast areas are the scene's areas plus one (0 means "not walkable"); a polygon's
    // flag bit is its scene area, which the area masks of the queries select.
    for (int i = 0; i < pmesh.p->npolys; ++i) {
        // Scene area 2 is stored as 3 and gets flag 1 << 2, or 4. The highest, area 15, uses the
        // top bit of the 16-bit flag.
        unsigned char a = pmesh.p->areas[i];
        pmesh.p->flags[i] = a == RC_NULL_AREA ? 0 : static_cast<unsigned short>(1u << (a - 1));
    }

    dtNavMeshCreateParams p;
    // Zeroing also sets the count of off-mesh connections to 0, so the tile is built without any.
    std::memset(&p, 0, sizeof(p));
    p.verts = pmesh.p->verts;
    p.vertCount = pmesh.p->nverts;
    p.polys = pmesh.p->polys;
    p.polyAreas = pmesh.p->areas;
    p.polyFlags = pmesh.p->flags;
    p.polyCount = pmesh.p->npolys;
    p.nvp = pmesh.p->nvp;
    p.detailMeshes = dmesh.p->meshes;
    p.detailVerts = dmesh.p->verts;
    p.detailVertsCount = dmesh.p->nverts;
    p.detailTris = dmesh.p->tris;
    p.detailTriCount = dmesh.p->ntris;
    p.tileX = tx;
    // Detour's second tile axis is the world's z.
    p.tileY = tz;
    p.tileLayer = 0;
    // The contour step has already taken the border off these bounds, so they describe the bare
    // tile that Detour places in its grid.
    std::copy(pmesh.p->bmin, pmesh.p->bmin + 3, p.bmin);
    std::copy(pmesh.p->bmax, pmesh.p->bmax + 3, p.bmax);
    // Detour wants these three in world units, not in the cell counts used by the Recast calls.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.maxClimb;
    p.cs = s.cellSize;
    p.ch = s.cellHeight;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) throw std::runtime_error("navigation mesh build: tile data");
    std::vector<unsigned char> out(data, data + dataSize);
    dtFree(data);
    return out;
}

}  // namespace

// Each call adds three vertices of its own, even where triangles share corners, so the indices are
// simply the next three numbers.
void NavGeometry::AddTriangle(Vector3 a, Vector3 b, Vector3 c, int area) {
    int base = static_cast<int>(verts.size() / 3);
    for (Vector3 v : {a, b, c}) {
        verts.push_back(v.x);
        verts.push_back(v.y);
        verts.push_back(v.z);
    }
    tris.push_back(base);
    tris.push_back(base + 1);
    tris.push_back(base + 2);
    areas.push_back(static_cast<unsigned char>(area));
}

// An FNV-1a style hash over the raw bytes: each byte is xored in, then the value is multiplied.
// Order counts, so the same triangles added in another sequence give another value.
std::uint64_t NavGeometry::Fingerprint(const NavBuildSettings& s) const {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    };
    mix(verts.data(), verts.size() * sizeof(float));
    mix(tris.data(), tris.size() * sizeof(int));
    mix(areas.data(), areas.size());
    for (const auto& o : obstacles) {
        mix(o.footprint.data(), o.footprint.size() * sizeof(float));
        mix(&o.ymin, sizeof(float));
        mix(&o.ymax, sizeof(float));
    }
    // Every build setting has to be mixed in here or below; one left out would let builds with
    // different results share a fingerprint.
    float f[] = {s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.cellSize, s.cellHeight, s.minRegionArea};
    mix(f, sizeof(f));
    mix(&s.tileSize, sizeof(s.tileSize));
    return h;
}

// Takes ownership of the mesh even on failure. A destructor does not run for an object whose
// constructor throws, so everything is freed here first, and the caller must not free the mesh
// again.
NavMeshData::NavMeshData(dtNavMesh* mesh, const NavBuildSettings& settings)
    : mesh_(mesh), query_(dtAllocNavMeshQuery()), sliced_(dtAllocNavMeshQuery()), settings_(settings) {
    if (!query_ || !sliced_ || dtStatusFailed(query_->init(mesh_, 4096)) || dtStatusFailed(sliced_->init(mesh_, 4096))) {
        dtFreeNavMeshQuery(query_);
        dtFreeNavMeshQuery(sliced_);
        dtFreeNavMesh(mesh_);
        throw std::runtime_error("navigation mesh: query set-up failed");
    }
}

// The queries point into the mesh, so they go first.
NavMeshData::~NavMeshData() {
    dtFreeNavMeshQuery(query_);
    dtFreeNavMeshQuery(sliced_);
    dtFreeNavMesh(mesh_);
}

int NavMeshData::polygonCount() const {
    int n = 0;
    // The const pointer selects Detour's public getTile; the non-const overload is private. Slots
    // without a header hold no tile.
    const dtNavMesh* m = mesh_;
    for (int i = 0; i < m->getMaxTiles(); ++i) {
        const dtMeshTile* t = m->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

std::shared_ptr<NavMeshData> BuildNavMesh(const NavGeometry& g, const NavBuildSettings& s) {
    // The negated comparisons also turn away NaN, which a plain "<= 0" test would let through.
    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f) || s.tileSize < 8 || s.tileSize > 1024 || !(s.agentRadius >= 0.0f) ||
        !(s.agentHeight > 0.0f))
        throw std::invalid_argument("navigation mesh build: bad settings");
    if (g.tris.size() % 3 != 0 || g.areas.size() != g.tris.size() / 3)
        throw std::invalid_argument("navigation mesh build: triangles and areas do not match");
    const int nv = static_cast<int>(g.verts.size() / 3);
    for (int i : g.tris)
        if (i < 0 || i >= nv) throw std::invalid_argument("navigation mesh build: triangle index out of range");

    TileInput in{g, s, {}, {}, {}, 0, 0, 0, 0};
    // Height and radius round up and climb rounds down, so voxel rounding does not grant the agent
    // more than the settings do. The defaults give 10, 2 and 2 cells, and a border of 5.
    in.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
    in.walkableClimb = static_cast<int>(std::floor(s.maxClimb / s.cellHeight));
    in.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
    in.borderSize = in.walkableRadius + 3;

    float gmin[3] = {0, 0, 0}, gmax[3] = {0, 0, 0};
    if (nv > 0) rcCalcBounds(g.verts.data(), nv, gmin, gmax);
    // Leaves room below the lowest face and headroom above the highest one inside the voxel field.
    gmin[1] -= 1.0f;
    gmax[1] += std::max(s.agentHeight, 1.0f);

    // Compared with the upward share of each face's normal. At 45 degrees the limit is about
    // 0.707: a face tilted by 30 degrees has 0.866 and is walkable, one tilted by 60 has 0.5 and
    // is not.
    const float cosSlope = std::cos(s.maxSlope / 180.0f * 3.14159265f);
    const int nt = static_cast<int>(g.tris.size() / 3);
    in.triMin.resize(nt * 2);
    in.triMax.resize(nt * 2);
    in.walkArea.resize(nt);
    for (int t = 0; t < nt; ++t) {
        const float* a = &g.verts[g.tris[t * 3] * 3];
        const float* b = &g.verts[g.tris[t * 3 + 1] * 3];
        const float* c = &g.verts[g.tris[t * 3 + 2] * 3];
        in.triMin[t * 2] = std::min({a[0], b[0], c[0]});
        in.triMax[t * 2] = std::max({a[0], b[0], c[0]});
        in.triMin[t * 2 + 1] = std::min({a[2], b[2], c[2]});
        in.triMax[t * 2 + 1] = std::max({a[2], b[2], c[2]});
        float e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Either winding counts: the upward side of a face is the one walked on.
        bool walkable = len > 0.0f && std::fabs(n[1]) / len > cosSlope;
        // Areas above 15 count as 15, and the added one keeps area 0 apart from Recast's null
        // area. Triangles without any surface have length 0 and are not walkable.
        in.walkArea[t] = walkable ? static_cast<unsigned char>(std::min<int>(g.areas[t], 15) + 1) : RC_NULL_AREA;
    }

    const float tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    // At least one tile each way, so that empty or flat geometry still gives a valid grid. With
    // tiles of 16 units, a width of 40 takes 3.
    const int tw = std::max(1, static_cast<int>(std::ceil((gmax[0] - gmin[0]) / tileWorld)));
    const int th = std::max(1, static_cast<int>(std::ceil((gmax[2] - gmin[2]) / tileWorld)));
    // Multiplied as long long, since the int product used below could overflow before this check.
    if (static_cast<long long>(tw) * th > (1 << 20)) throw std::invalid_argument("navigation mesh build: area too large");
    // Detour packs tile, polygon and a salt into one reference; with 32-bit references, 22 bits
    // for the first two leave the 10 salt bits its init demands. Nine tiles round up to 16, giving
    // 4 tile bits and 18 polygon bits.
    const unsigned tileBits = std::min(Log2(NextPow2(static_cast<unsigned>(tw * th))), 20u);
    const unsigned polyBits = 22 - std::min(tileBits, 14u);

    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    std::copy(gmin, gmin + 3, params.orig);
    params.tileWidth = tileWorld;
    params.tileHeight = tileWorld;
    params.maxTiles = 1 << std::min(tileBits, 14u);
    params.maxPolys = 1 << polyBits;
    if (tw * th > params.maxTiles) throw std::invalid_argument("navigation mesh build: too many tiles");
    dtNavMesh* mesh = dtAllocNavMesh();
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        dtFreeNavMesh(mesh);
        throw std::runtime_error("navigation mesh build: mesh set-up failed");
    }
    // Until NavMeshData takes over, nothing else owns the mesh, so any throw has to free it here,
    // together with the tiles already added.
    try {
        if (nv > 0) {
            for (int z = 0; z < th; ++z)
                for (int x = 0; x < tw; ++x) {
                    std::vector<unsigned char> tile = BuildTile(in, x, z, gmin, gmax);
                    if (tile.empty()) continue;
                    // DT_TILE_FREE_DATA makes the mesh release this block with dtFree, so it must
                    // come from dtAlloc. If addTile fails, the block still belongs to this code.
                    auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(tile.size()), DT_ALLOC_PERM));
                    if (!data) throw std::runtime_error("navigation mesh build: out of memory");
                    std::memcpy(data, tile.data(), tile.size());
                    if (dtStatusFailed(mesh->addTile(data, static_cast<int>(tile.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
                        dtFree(data);
                        throw std::runtime_error("navigation mesh build: adding a tile failed");
                    }
                }
        }
    } catch (...) {
        dtFreeNavMesh(mesh);
        throw;
    }
    auto data = std::make_shared<NavMeshData>(mesh, s);
    data->boundsMin = {gmin[0], gmin[1], gmin[2]};
    // Rounded up to whole tiles: a width of 40 with tiles of 16 reaches 48 units from the minimum.
    data->boundsMax = {gmin[0] + tw * tileWorld, gmax[1], gmin[2] + th * tileWorld};
    return data;
}
