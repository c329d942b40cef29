/*
 * Keeps boxes by id and finds those that a box or a ray may touch. Each id sits in one list: a
 * cell of the grid level that suits its size, picked by the box's centre, or a short list for
 * boxes that fit no level. Insert and Update choose the place with PlaceOf and change the lists
 * through Link and Unlink, while the id's entry remembers its list and position. Because a box can
 * stick out of its cell, queries widen their range by the level's reach, the largest half size
 * linked there. Box queries test each entry exactly; ray queries return candidates.
 */
#include "platform/physics/broadphase.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

float Axis(Vector3 v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Widens a cell range past what rounding of a centre or a half size can move: a few float
// steps of the largest magnitude involved.
float Slack(float lo, float hi, float reach, float size) {
    // A range from 1000 to 1010 with reach 1 and size 2 is widened by about 0.002, while
    // neighbouring floats near 1000 lie about 0.00006 apart.
    return (std::fabs(lo) + std::fabs(hi) + 2.0f * reach + size) * 1e-6f;
}

}  // namespace

// Each level's cells are twice as wide as those of the level before. The negated test also rejects
// NaN.
UniformGrid::UniformGrid(float cellSize) : cellSize_(cellSize) {
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize)) throw std::invalid_argument("grid cell size must be positive");
    float size = cellSize;
    for (Level& l : levels_) {
        l.size = size;
        size *= 2.0f;
    }
}

std::uint64_t UniformGrid::Key(const Cell& c) {
    // 21 bits per axis cover a million cells each way around the origin
    auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v) & 0x1FFFFFu); };
    // Negative cells wrap within their 21 bits, so -1 becomes 0x1FFFFF. Keys stay unique because
    // CellOf limits cells to a million either way, and those 2,000,001 values fit in the 2,097,152
    // available.
    return (u(c.x) << 42) | (u(c.y) << 21) | u(c.z);
}

// Rounds down rather than toward zero, so -0.5 with size 2 falls in cell -1. The negated first
// test sends NaN to the lowest cell, as converting it to int would be undefined. Positions beyond
// the limit share the outermost cell, for entries and queries alike.
int UniformGrid::CellOf(float v, float size) {
    float c = std::floor(v / size);
    if (!(c > -1.0e6f)) return -1000000;
    if (!(c < 1.0e6f)) return 1000000;
    return static_cast<int>(c);
}

UniformGrid::Place UniformGrid::PlaceOf(const Bounds& b) const {
    const Vector3 lo = b.min(), hi = b.max();
    // The longest side decides the level, so a long thin box is placed like a cube of that length.
    const float half = std::max({(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f});
    Place p{-1, {}, half};
    // Not finite, turned inside out, or bigger than the coarsest cell: the short list.
    if (!(half >= 0.0f && half <= levels_[kLevels - 1].size)) return p;
    int k = 0;
    while (half > levels_[k].size) ++k;
    // The first level whose cell size is at least the half size is used: with sizes 2, 4 and 8, a
    // half size of 3 goes to level 1. A box can thus be up to twice as wide as its cell.
    const float size = levels_[k].size;
    p.level = k;
    p.cell = {CellOf((lo.x + hi.x) * 0.5f, size), CellOf((lo.y + hi.y) * 0.5f, size), CellOf((lo.z + hi.z) * 0.5f, size)};
    return p;
}

// The reference holds only until Link adds a cell, which may move the lists in memory.
std::vector<UniformGrid::Item>& UniformGrid::ListOf(const Entry& e) {
    return e.level < 0 ? big_ : levels_[e.level].cells[static_cast<std::size_t>(e.cell)];
}

// Entries are indexed directly by id, so memory follows the largest id and not the number of
// boxes. Inserting an id that is present replaces its box.
void UniformGrid::Insert(int id, const Bounds& b) {
    if (id < 0) throw std::invalid_argument("grid id must not be negative");
    if (static_cast<std::size_t>(id) >= entries_.size()) {
        entries_.resize(static_cast<std::size_t>(id) + 1);
        stamp_.resize(static_cast<std::size_t>(id) + 1, 0);
    }
    if (entries_[id].present) Unlink(id);
    Link(id, b, PlaceOf(b));
}

void UniformGrid::Update(int id, const Bounds& b) {
    if (!Contains(id)) {
        Insert(id, b);
        return;
    }
    Entry& e = entries_[id];
    const Place p = PlaceOf(b);
    // A box that stays in its cell is overwritten in place, the cheap case for small movements.
    // Entries on the short list share one list, so their cells are not compared.
    if (p.level != e.level || (p.level >= 0 && Key(p.cell) != Key(e.where))) {
        Unlink(id);
        Link(id, b, p);
        return;
    }
    Item& it = ListOf(e)[static_cast<std::size_t>(e.index)];
    it.lo = b.min();
    it.hi = b.max();
    // Reach only grows here. A value that is too large costs some extra cells in a query, while
    // one that is too small would miss boxes.
    if (p.level >= 0) levels_[p.level].reach = std::max(levels_[p.level].reach, p.half);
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
    for (Level& l : levels_) {
        l.reach = 0.0f;
        l.count = 0;
        l.index.Clear();
        l.cells.clear();
        l.coords.clear();
        l.dense = false;
        l.retryAt = 0;
        l.directory.clear();
    }
    big_.clear();
    // The stamps go but the ray counter runs on: Insert brings stamps back as 0, which QueryRay
    // does not use as a current stamp.
    stamp_.clear();
    count_ = 0;
}

// Expects an id with an entry that is in no list; Insert and Update unlink it first where needed.
void UniformGrid::Link(int id, const Bounds& b, const Place& p) {
    Entry& e = entries_[id];
    e.present = true;
    e.level = p.level;
    e.where = p.cell;
    ++count_;
    const Item item{b.min(), b.max(), id};
    if (p.level < 0) {
        e.cell = -1;
        e.index = static_cast<int>(big_.size());
        big_.push_back(item);
        return;
    }
    Level& l = levels_[p.level];
    const std::uint64_t key = Key(p.cell);
    int cell = l.index.Find(key);
    if (cell < 0) {
        // The cell's number is its position in both cells and coords, so the two must grow
        // together. Cells that become empty stay until Clear and are reused when a box returns.
        cell = static_cast<int>(l.cells.size());
        l.cells.emplace_back();
        l.coords.push_back(p.cell);
        l.index.Set(key, cell);
        Enter(l, p.cell, cell);
    }
    auto& items = l.cells[static_cast<std::size_t>(cell)];
    e.cell = cell;
    e.index = static_cast<int>(items.size());
    items.push_back(item);
    // The first entry of an empty level starts reach and the occupied range afresh, dropping what
    // earlier entries left behind. After that both only widen.
    if (l.count++ == 0) {
        l.reach = p.half;
        l.lo = l.hi = p.cell;
    } else {
        l.reach = std::max(l.reach, p.half);
        l.lo = {std::min(l.lo.x, p.cell.x), std::min(l.lo.y, p.cell.y), std::min(l.lo.z, p.cell.z)};
        l.hi = {std::max(l.hi.x, p.cell.x), std::max(l.hi.y, p.cell.y), std::max(l.hi.z, p.cell.z)};
    }
}

// Numbers the directory's cells with z running fastest. In a box of 4 cells each way starting at
// 0, cell (1, 2, 3) is at (1 * 4 + 2) * 4 + 3 = 27. The cell must lie inside the box, as nothing
// is checked here.
std::size_t UniformGrid::Offset(const Level& l, int x, int y, int z) {
    const auto ny = static_cast<std::size_t>(l.dhi.y - l.dlo.y + 1), nz = static_cast<std::size_t>(l.dhi.z - l.dlo.z + 1);
    return (static_cast<std::size_t>(x - l.dlo.x) * ny + static_cast<std::size_t>(y - l.dlo.y)) * nz +
           static_cast<std::size_t>(z - l.dlo.z);
}

// Records a new cell in the directory, the flat array that spares ForCells the hash lookup. Link
// has already put the cell in coords and the index, so a rebuild below includes it, and without a
// directory it is still found.
void UniformGrid::Enter(Level& l, const Cell& c, int cell) {
    if (l.dense && c.x >= l.dlo.x && c.x <= l.dhi.x && c.y >= l.dlo.y && c.y <= l.dhi.y && c.z >= l.dlo.z && c.z <= l.dhi.z) {
        l.directory[Offset(l, c.x, c.y, c.z)] = cell;
        return;
    }
    // A new box around every cell, with room to grow by an eighth each way, or none when
    // that would be large beside the cells it holds (tried again once the cells double).
    if (!l.dense && l.coords.size() < l.retryAt) return;
    Cell lo = c, hi = c;
    for (const Cell& k : l.coords) {
        lo = {std::min(lo.x, k.x), std::min(lo.y, k.y), std::min(lo.z, k.z)};
        hi = {std::max(hi.x, k.x), std::max(hi.y, k.y), std::max(hi.z, k.z)};
    }
    long long volume = 1;
    int* axes[2][3] = {{&lo.x, &lo.y, &lo.z}, {&hi.x, &hi.y, &hi.z}};
    for (int i = 0; i < 3; ++i) {
        long long span = static_cast<long long>(*axes[1][i]) - *axes[0][i] + 1;
        // A span of 16 gets 3 extra cells on each side and becomes 22, while a span of 1 gets
        // none. The bounds stay within the range CellOf can return.
        long long room = span / 8 + (span > 1 ? 1 : 0);
        *axes[0][i] = static_cast<int>(std::max(static_cast<long long>(*axes[0][i]) - room, -1000000ll));
        *axes[1][i] = static_cast<int>(std::min(static_cast<long long>(*axes[1][i]) + room, 1000000ll));
        volume *= static_cast<long long>(*axes[1][i]) - *axes[0][i] + 1;
        // Already far above any limit below, so the remaining axes cannot change the outcome.
        if (volume > (1ll << 40)) break;
    }
    // Up to 64 slots per cell, but at least 4096 and at most 1,048,576: 10 cells allow 4096, 100
    // allow 6400.
    const long long limit = std::min(std::max(4096ll, 64ll * static_cast<long long>(l.coords.size())), 1ll << 20);
    l.directory.clear();
    l.dense = volume <= limit;
    if (!l.dense) {
        l.retryAt = 2 * l.coords.size();
        return;
    }
    l.dlo = lo;
    l.dhi = hi;
    // A slot of -1 means no cell there, the same negative answer ForCells expects from the index.
    l.directory.assign(static_cast<std::size_t>(volume), -1);
    for (std::size_t i = 0; i < l.coords.size(); ++i) {
        const Cell& k = l.coords[i];
        l.directory[Offset(l, k.x, k.y, k.z)] = static_cast<int>(i);
    }
}

void UniformGrid::Unlink(int id) {
    Entry& e = entries_[id];
    // The order within a cell does not matter: the last entry fills the hole.
    std::vector<Item>& items = ListOf(e);
    const Item last = items.back();
    items[static_cast<std::size_t>(e.index)] = last;
    // The moved entry must learn its new position before the removed one is reset below. When both
    // are the same entry, its index then still ends as -1.
    entries_[static_cast<std::size_t>(last.id)].index = e.index;
    items.pop_back();
    if (e.level >= 0 && --levels_[e.level].count == 0) levels_[e.level].reach = 0.0f;
    e.present = false;
    e.level = -1;
    e.cell = e.index = -1;
    --count_;
}

// Calls f with the list of each cell that may hold a box touching lo to hi. Lists can be empty or
// hold boxes that do not touch, so f has to test them, and it must not change the grid. The level
// needs at least one entry, or its occupied range means nothing.
template <typename F> void UniformGrid::ForCells(const Level& l, Vector3 lo, Vector3 hi, F&& f) const {
    int a[3], b[3];
    long long n = 1;
    for (int i = 0; i < 3; ++i) {
        const float qlo = Axis(lo, i), qhi = Axis(hi, i);
        const float grow = l.reach + Slack(qlo, qhi, l.reach, l.size);
        const int have0 = i == 0 ? l.lo.x : (i == 1 ? l.lo.y : l.lo.z);
        const int have1 = i == 0 ? l.hi.x : (i == 1 ? l.hi.y : l.hi.z);
        // A box that touches the query has its centre at most reach away. With size 2 and reach
        // 1.5, a query from 4 to 5 covers 2.5 to 6.5, so cells 1 to 3, cut to the occupied range.
        a[i] = std::max(CellOf(qlo - grow, l.size), have0);
        b[i] = std::min(CellOf(qhi + grow, l.size), have1);
        if (a[i] > b[i]) return;
        n *= b[i] - a[i] + 1;
    }
    if (n > static_cast<long long>(l.cells.size())) {
        // A query bigger than the populated cells: walking the cells there are is cheaper.
        for (const auto& items : l.cells) f(items);
        return;
    }
    // The cells are found first and their entries fetched together: one after another, each
    // cell's first read would wait for memory on its own.
    constexpr int kBatch = 32;
    const std::vector<Item>* found[kBatch];
    int nFound = 0;
    auto flush = [&] {
        for (int i = 0; i < nFound; ++i) f(*found[i]);
        nFound = 0;
    };
    for (int x = a[0]; x <= b[0]; ++x)
        for (int y = a[1]; y <= b[1]; ++y)
            for (int z = a[2]; z <= b[2]; ++z) {
                // The loops stay within the occupied range, which the directory's box encloses, so
                // Offset gets valid cells. Both lookups give the same cell number.
                int cell = l.dense ? l.directory[Offset(l, x, y, z)] : l.index.Find(Key({x, y, z}));
                if (cell < 0) continue;
                const std::vector<Item>& items = l.cells[static_cast<std::size_t>(cell)];
                const char* p = reinterpret_cast<const char*>(items.data());
                const char* end = reinterpret_cast<const char*>(items.data() + items.size());
                // Asks for at most the first 512 bytes of a list, in steps of 64; this is only a
                // hint to the processor.
                for (int line = 0; line < 8 && p < end; ++line, p += 64) __builtin_prefetch(p);
                found[nFound++] = &items;
                if (nFound == kBatch) flush();
            }
    // Hands over the last batch, which is rarely full.
    flush();
}

namespace {

// The same test as Bounds::Intersects, on corners worked out once. Without branches: a
// good share of a cell's entries touch, in no pattern a guess could learn, so the ids are
// written out unconditionally and only the count moves on a hit.
template <typename ItemT> void Touching(const std::vector<ItemT>& items, Vector3 lo, Vector3 hi, std::vector<int>& out) {
    // At most one id is written per entry looked at, so a chunk of 64 cannot overrun the buffer.
    constexpr std::size_t kChunk = 64;
    int hits[kChunk];
    const ItemT* it = items.data();
    for (std::size_t left = items.size(); left > 0;) {
        const std::size_t m = left < kChunk ? left : kChunk;
        std::size_t n = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const ItemT& e = it[i];
            // Boxes that only share a face count as touching. A NaN corner makes a comparison
            // false, so such a box is not reported.
            const bool touch = (e.lo.x <= hi.x) & (e.hi.x >= lo.x) & (e.lo.y <= hi.y) & (e.hi.y >= lo.y) &
                               (e.lo.z <= hi.z) & (e.hi.z >= lo.z);
            hits[n] = e.id;
            n += touch;
        }
        out.insert(out.end(), hits, hits + n);
        it += m;
        left -= m;
    }
}

}  // namespace

// Adds the ids to out without clearing it, in no particular order.
void UniformGrid::Query(const Bounds& box, std::vector<int>& out) const {
    // Each entry sits in one list, so nothing is found twice.
    const Vector3 lo = box.min(), hi = box.max();
    Touching(big_, lo, hi, out);
    for (const Level& l : levels_)
        if (l.count > 0) ForCells(l, lo, hi, [&](const std::vector<Item>& items) { Touching(items, lo, hi, out); });
}

// Neighbouring pieces of the ray reach the same cells, so each id is stamped with this query's
// number and added once. The stamps are shared by all ray queries on the grid, so two must not run
// at the same time. When the counter wraps to 0, old stamps are wiped so that none matches by
// chance.
void UniformGrid::QueryRay(const Ray& ray, float maxDistance, std::vector<int>& out) const {
    if (++stampNow_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        stampNow_ = 1;
    }
    // Added without a test, like the cell entries below, so the caller has to check each id
    // against the ray.
    for (const Item& e : big_) out.push_back(e.id);
    const Vector3 o = ray.origin, d = ray.direction;
    for (const Level& l : levels_) {
        if (l.count == 0) continue;
        // Clip the ray to where this level's entries can be, so an unlimited ray walks a
        // finite way; then take it in pieces no longer than a cell, each looked up as a box.
        float t0 = 0.0f, t1 = maxDistance;
        bool miss = false;
        for (int i = 0; i < 3 && !miss; ++i) {
            const int c0 = i == 0 ? l.lo.x : (i == 1 ? l.lo.y : l.lo.z);
            const int c1 = i == 0 ? l.hi.x : (i == 1 ? l.hi.y : l.hi.z);
            float lo = static_cast<float>(c0) * l.size - l.reach, hi = static_cast<float>(c1 + 1) * l.size + l.reach;
            const float slack = Slack(lo, hi, l.reach, l.size) * 10.0f;
            lo -= slack;
            hi += slack;
            const float oi = Axis(o, i), di = Axis(d, i);
            // A ray almost parallel to this pair of planes would divide by nearly zero; it is
            // either between them all the way or misses.
            if (std::fabs(di) < 1e-9f) {
                if (oi < lo || oi > hi) miss = true;
                continue;
            }
            float a = (lo - oi) / di, b = (hi - oi) / di;
            // Going backwards, the far plane is met first: from 10 with direction -1, the range 0
            // to 4 gives 10 and 6, swapped to 6 and 10.
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (!(t0 <= t1)) miss = true;
        }
        if (miss) continue;
        auto mark = [&](const std::vector<Item>& items) {
            for (const Item& e : items) {
                std::uint32_t& s = stamp_[static_cast<std::size_t>(e.id)];
                if (s == stampNow_) continue;
                s = stampNow_;
                out.push_back(e.id);
            }
        };
        for (long long k = 0; k < 4000000; ++k) {
            // Computed from k each time, so rounding does not add up over a long ray. With size 2,
            // a stretch from 3 to 8 is taken as 3 to 5, 5 to 7 and 7 to 8.
            const float ta = t0 + static_cast<float>(k) * l.size;
            if (ta > t1) break;
            const float tb = std::min(ta + l.size, t1);
            const Vector3 pa = ray.GetPoint(ta), pb = ray.GetPoint(tb);
            Vector3 lo = Vector3::Min(pa, pb), hi = Vector3::Max(pa, pb);
            // The wider slack allows for rounding in the computed end points, which grows with
            // their distance from the origin.
            const float slack = Slack(std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z)}),
                                      std::max({std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)}), l.reach, l.size) * 10.0f;
            lo = lo - Vector3(slack, slack, slack);
            hi = hi + Vector3(slack, slack, slack);
            ForCells(l, lo, hi, mark);
            if (tb >= t1) break;
        }
    }
}
