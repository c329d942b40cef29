#pragma once
#include <cstdint>
#include <vector>

#include "platform/physics/flat_index.h"
#include "platform/physics/shapes.h"

// A loose grid over world space, in a few levels of doubling cell size. Each entry sits in
// exactly one cell: the cell of its centre, in the finest level whose cell is at least as
// big as the entry's largest half size. A query looks at the cells of each level that it
// touches once grown by the largest half size in that level. Entries too big (or not finite)
// for any level live in a short list that every query checks. A cell that empties is kept for
// the next entry that walks in: a moving crowd would otherwise free and make cells all day.
//
// A cell holds its entries' corners beside their ids, so a query tests a cell's entries in
// one read along memory and touches nothing else for those that miss; a move within the cell
// rewrites the one copy in place.
class UniformGrid {
public:
    explicit UniformGrid(float cellSize = 8.0f);

    // ids are small non-negative integers chosen by the caller
    void Insert(int id, const Bounds& b);
    void Update(int id, const Bounds& b);
    void Remove(int id);
    bool Contains(int id) const;
    void Clear();

    // Every id whose bounds intersect the box, each once, in no particular order.
    void Query(const Bounds& box, std::vector<int>& out) const;
    // Every id whose cells the ray passes within maxDistance (a superset of the hits), each once.
    void QueryRay(const Ray& ray, float maxDistance, std::vector<int>& out) const;

    float cellSize() const { return cellSize_; }
    std::size_t size() const { return static_cast<std::size_t>(count_); }

private:
    static constexpr int kLevels = 12;
    struct Item {
        Vector3 lo, hi;
        int id;
    };
    struct Cell {
        int x, y, z;
    };
    // Where an entry sits: a level (-1 for the list of big ones), a cell of it and the index there.
    struct Entry {
        bool present = false;
        int level = -1;
        int cell = -1;
        int index = -1;
        Cell where{};
    };
    struct Level {
        float size = 0.0f;
        float reach = 0.0f;  // the largest half size of its entries since it was last empty
        int count = 0;
        Cell lo{}, hi{};     // the cells that have held entries since then
        // cell key -> index in cells; most look-ups of a query find no cell, and stop sooner
        // in emptier slots
        FlatIndex index{50};
        std::vector<std::vector<Item>> cells;
        std::vector<Cell> coords;  // of each of cells
        // A box of cells around every cell there is, with the index of each (-1 for none), while
        // it stays small beside the number of cells: a query's look-up is then one read.
        bool dense = false;
        std::size_t retryAt = 0;  // the number of cells at which to try again when not dense
        Cell dlo{}, dhi{};
        std::vector<int> directory;
    };
    struct Place {
        int level;
        Cell cell;
        float half;
    };

    static std::uint64_t Key(const Cell& c);
    static int CellOf(float v, float size);
    Place PlaceOf(const Bounds& b) const;
    std::vector<Item>& ListOf(const Entry& e);
    void Link(int id, const Bounds& b, const Place& p);
    static void Enter(Level& l, const Cell& c, int cell);
    static std::size_t Offset(const Level& l, int x, int y, int z);
    void Unlink(int id);
    // Calls f with each cell list of the level the box (grown by the level's reach) touches.
    template <typename F> void ForCells(const Level& level, Vector3 lo, Vector3 hi, F&& f) const;

    float cellSize_;
    int count_ = 0;
    std::vector<Entry> entries_;
    Level levels_[kLevels];
    std::vector<Item> big_;
    mutable std::vector<std::uint32_t> stamp_;  // for rays, whose pieces overlap
    mutable std::uint32_t stampNow_ = 0;
};
