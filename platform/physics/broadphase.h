#pragma once
#include <cstdint>
#include <vector>

#include "platform/physics/flat_index.h"
#include "platform/physics/shapes.h"

// A uniform grid over world space: each entry sits in every cell its bounds cover, so a
// query looks only at entries near it. Entries that would cover too many cells (a big
// ground box) live in a short list that every query checks. A cell that empties is kept for
// the next entry that walks in: a moving crowd would otherwise free and make cells all day.
class UniformGrid {
public:
    explicit UniformGrid(float cellSize = 8.0f, int maxCellsPerEntry = 512);

    // ids are small non-negative integers chosen by the caller
    void Insert(int id, const Bounds& b);
    void Update(int id, const Bounds& b);
    void Remove(int id);
    bool Contains(int id) const;
    void Clear();

    // Every id whose bounds intersect the box, each once, in no particular order.
    void Query(const Bounds& box, std::vector<int>& out) const;
    // Every id whose cells the ray passes within maxDistance (a superset of the hits).
    void QueryRay(const Ray& ray, float maxDistance, std::vector<int>& out) const;

    float cellSize() const { return cellSize_; }
    std::size_t size() const;

private:
    struct CellRange { int x0, y0, z0, x1, y1, z1; };
    // An entry's corners, packed apart from the rest: a query reads only these.
    struct Corners {
        Vector3 lo, hi;
    };
    struct Entry {
        bool present = false;
        bool big = false;
        Bounds bounds;
        CellRange cells{};
    };

    static std::int64_t Key(int x, int y, int z);
    CellRange RangeOf(const Bounds& b) const;
    int CellOf(float v) const;
    void Unlink(int id);
    void Link(int id);
    void Mark(int id, std::vector<int>& out) const;
    void MarkIfTouching(int id, Vector3 lo, Vector3 hi, std::vector<int>& out) const;
    void NextStamp() const;

    float cellSize_;
    int maxCells_;
    std::vector<Entry> entries_;
    std::vector<Corners> corners_;
    FlatIndex cellIndex_;                  // cell key -> index in cells_
    std::vector<std::vector<int>> cells_;  // ids in each cell; emptied cells stay
    std::vector<int> big_;
    Bounds occupied_;  // union of every cell-stored entry's bounds
    bool haveOccupied_ = false;
    mutable std::vector<std::uint32_t> stamp_;
    mutable std::uint32_t stampNow_ = 0;
};
