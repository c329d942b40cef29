#include "platform/physics/broadphase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

UniformGrid::UniformGrid(float cellSize, int maxCellsPerEntry) : cellSize_(cellSize), maxCells_(maxCellsPerEntry) {
    if (!(cellSize > 0.0f)) throw std::invalid_argument("grid cell size must be positive");
}

std::int64_t UniformGrid::Key(int x, int y, int z) {
    // 21 bits per axis cover a million cells each way around the origin
    auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v) & 0x1FFFFFu); };
    return static_cast<std::int64_t>((u(x) << 42) | (u(y) << 21) | u(z));
}

int UniformGrid::CellOf(float v) const {
    float c = std::floor(v / cellSize_);
    if (!(c > -1.0e6f)) return -1000000;
    if (!(c < 1.0e6f)) return 1000000;
    return static_cast<int>(c);
}

UniformGrid::CellRange UniformGrid::RangeOf(const Bounds& b) const {
    Vector3 mn = b.min(), mx = b.max();
    return {CellOf(mn.x), CellOf(mn.y), CellOf(mn.z), CellOf(mx.x), CellOf(mx.y), CellOf(mx.z)};
}

void UniformGrid::Insert(int id, const Bounds& b) {
    if (id < 0) throw std::invalid_argument("grid id must not be negative");
    if (static_cast<std::size_t>(id) >= entries_.size()) {
        entries_.resize(id + 1);
        corners_.resize(id + 1);
        stamp_.resize(id + 1, 0);
    }
    if (entries_[id].present) Unlink(id);
    Entry& e = entries_[id];
    e.present = true;
    e.bounds = b;
    corners_[id] = {b.min(), b.max()};
    Link(id);
}

void UniformGrid::Update(int id, const Bounds& b) {
    if (!Contains(id)) {
        Insert(id, b);
        return;
    }
    Entry& e = entries_[id];
    CellRange r = RangeOf(b);
    bool sameCells = !e.big && r.x0 == e.cells.x0 && r.y0 == e.cells.y0 && r.z0 == e.cells.z0 &&
                     r.x1 == e.cells.x1 && r.y1 == e.cells.y1 && r.z1 == e.cells.z1;
    e.bounds = b;
    corners_[id] = {b.min(), b.max()};
    if (sameCells) {
        occupied_.Encapsulate(b);
        return;
    }
    Unlink(id);
    e.present = true;
    Link(id);
}

void UniformGrid::Remove(int id) {
    if (!Contains(id)) return;
    Unlink(id);
}

bool UniformGrid::Contains(int id) const {
    return id >= 0 && static_cast<std::size_t>(id) < entries_.size() && entries_[id].present;
}

void UniformGrid::Clear() {
    entries_.clear();
    corners_.clear();
    cellIndex_.Clear();
    cells_.clear();
    big_.clear();
    stamp_.clear();
    haveOccupied_ = false;
}

std::size_t UniformGrid::size() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.present; }));
}

void UniformGrid::Link(int id) {
    Entry& e = entries_[id];
    CellRange r = RangeOf(e.bounds);
    long long n = static_cast<long long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) * (r.z1 - r.z0 + 1);
    e.cells = r;
    if (n > maxCells_) {
        e.big = true;
        big_.push_back(id);
        return;
    }
    e.big = false;
    for (int x = r.x0; x <= r.x1; ++x)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int z = r.z0; z <= r.z1; ++z) {
                auto key = static_cast<std::uint64_t>(Key(x, y, z));
                int cell = cellIndex_.Find(key);
                if (cell < 0) {
                    cell = static_cast<int>(cells_.size());
                    cells_.emplace_back();
                    cellIndex_.Set(key, cell);
                }
                cells_[static_cast<std::size_t>(cell)].push_back(id);
            }
    if (haveOccupied_) occupied_.Encapsulate(e.bounds);
    else { occupied_ = e.bounds; haveOccupied_ = true; }
}

void UniformGrid::Unlink(int id) {
    Entry& e = entries_[id];
    e.present = false;
    if (e.big) {
        big_.erase(std::remove(big_.begin(), big_.end(), id), big_.end());
        return;
    }
    const CellRange& r = e.cells;
    for (int x = r.x0; x <= r.x1; ++x)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int z = r.z0; z <= r.z1; ++z) {
                int cell = cellIndex_.Find(static_cast<std::uint64_t>(Key(x, y, z)));
                if (cell < 0) continue;
                auto& v = cells_[static_cast<std::size_t>(cell)];
                auto at = std::find(v.begin(), v.end(), id);
                if (at == v.end()) continue;
                // An id sits once in a cell, and the order within a cell does not matter.
                *at = v.back();
                v.pop_back();
            }
}

void UniformGrid::Mark(int id, std::vector<int>& out) const {
    if (stamp_[id] == stampNow_) return;
    stamp_[id] = stampNow_;
    out.push_back(id);
}

void UniformGrid::NextStamp() const {
    if (++stampNow_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        stampNow_ = 1;
    }
}

// The same test as Bounds::Intersects, on corners worked out once.
inline void UniformGrid::MarkIfTouching(int id, Vector3 lo, Vector3 hi, std::vector<int>& out) const {
    const Corners& e = corners_[static_cast<std::size_t>(id)];
    if (e.lo.x <= hi.x && e.hi.x >= lo.x && e.lo.y <= hi.y && e.hi.y >= lo.y && e.lo.z <= hi.z && e.hi.z >= lo.z)
        Mark(id, out);
}

void UniformGrid::Query(const Bounds& box, std::vector<int>& out) const {
    NextStamp();
    const Vector3 lo = box.min(), hi = box.max();
    for (int id : big_) MarkIfTouching(id, lo, hi, out);
    if (!haveOccupied_ || !occupied_.Intersects(box)) return;
    // Only the part of the box where entries can be: a flat map needs few layers of cells.
    Bounds clipped = Bounds::FromMinMax(Vector3::Max(box.min(), occupied_.min()), Vector3::Min(box.max(), occupied_.max()));
    CellRange r = RangeOf(clipped);
    long long n = static_cast<long long>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) * (r.z1 - r.z0 + 1);
    if (n > static_cast<long long>(cells_.size())) {
        // A query bigger than the populated cells: walking the cells there are is cheaper.
        for (const auto& ids : cells_)
            for (int id : ids) MarkIfTouching(id, lo, hi, out);
        return;
    }
    for (int x = r.x0; x <= r.x1; ++x)
        for (int y = r.y0; y <= r.y1; ++y)
            for (int z = r.z0; z <= r.z1; ++z) {
                int cell = cellIndex_.Find(static_cast<std::uint64_t>(Key(x, y, z)));
                if (cell < 0) continue;
                for (int id : cells_[static_cast<std::size_t>(cell)]) MarkIfTouching(id, lo, hi, out);
            }
}

void UniformGrid::QueryRay(const Ray& ray, float maxDistance, std::vector<int>& out) const {
    NextStamp();
    for (int id : big_) Mark(id, out);
    if (!haveOccupied_ || cells_.empty()) return;
    // Clip the ray to the occupied region so an unlimited ray walks a finite number of cells.
    Vector3 o = ray.origin, d = ray.direction;
    Vector3 mn = occupied_.min(), mx = occupied_.max();
    float t0 = 0.0f, t1 = maxDistance;
    for (int i = 0; i < 3; ++i) {
        float oi = i == 0 ? o.x : (i == 1 ? o.y : o.z);
        float di = i == 0 ? d.x : (i == 1 ? d.y : d.z);
        float lo = i == 0 ? mn.x : (i == 1 ? mn.y : mn.z);
        float hi = i == 0 ? mx.x : (i == 1 ? mx.y : mx.z);
        if (std::fabs(di) < 1e-9f) {
            if (oi < lo || oi > hi) return;
            continue;
        }
        float a = (lo - oi) / di, b = (hi - oi) / di;
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return;
    }
    Vector3 p = ray.GetPoint(t0);
    int c[3] = {CellOf(p.x), CellOf(p.y), CellOf(p.z)};
    int step[3];
    float tMax[3], tDelta[3];
    float dv[3] = {d.x, d.y, d.z}, pv[3] = {p.x, p.y, p.z};
    for (int i = 0; i < 3; ++i) {
        if (dv[i] > 0.0f) {
            step[i] = 1;
            tMax[i] = t0 + ((static_cast<float>(c[i]) + 1.0f) * cellSize_ - pv[i]) / dv[i];
            tDelta[i] = cellSize_ / dv[i];
        } else if (dv[i] < 0.0f) {
            step[i] = -1;
            tMax[i] = t0 + (static_cast<float>(c[i]) * cellSize_ - pv[i]) / dv[i];
            tDelta[i] = -cellSize_ / dv[i];
        } else {
            step[i] = 0;
            tMax[i] = INFINITY;
            tDelta[i] = INFINITY;
        }
    }
    float t = t0;
    for (int guard = 0; guard < 4000000 && t <= t1; ++guard) {
        int cell = cellIndex_.Find(static_cast<std::uint64_t>(Key(c[0], c[1], c[2])));
        if (cell >= 0)
            for (int id : cells_[static_cast<std::size_t>(cell)]) Mark(id, out);
        int k = tMax[0] < tMax[1] ? (tMax[0] < tMax[2] ? 0 : 2) : (tMax[1] < tMax[2] ? 1 : 2);
        t = tMax[k];
        c[k] += step[k];
        tMax[k] += tDelta[k];
    }
}
