#pragma once
// Who observes what on a map server: a coarse grid in which every player's connection is
// registered in the 5 x 5 cells around its own, combined with observer zones (realms),
// parties, game masters, NPCs seen from every zone, blind players, market stalls and
// invisibility on nation and clan maps.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "net/interest_manager.h"
#include "platform/math/vector.h"

class NetworkConnectionToClient;
class NetworkServer;

struct GridCell {
    int32_t x = 0, y = 0;
    bool operator==(const GridCell&) const = default;
};

struct GridCellHash {
    std::size_t operator()(const GridCell& c) const noexcept {
        return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(c.x)) << 32) |
                                     static_cast<uint32_t>(c.y));
    }
};

class Player;
class PlayerScripts;
class Entity;

// One registered connection in a cell, with its player's visibility flags packed beside it so
// that a rebuild reads one flat array and no object of the observer.
struct CellObserver {
    enum : uint8_t { HasPlayer = 1, Blind = 2, AtStall = 4, GameMaster = 8, SeesInvisibles = 16 };
    NetworkConnectionToClient* conn = nullptr;
    Player* player = nullptr;  // the player the flags were read from (valid while netId matches)
    uint32_t netId = 0;
    int32_t zone = 0;
    uint8_t flags = 0;
    uint8_t nation = 0;
    uint32_t guild = 0;  // a hash of the guild name: only its changes matter here
    bool SameFlags(const CellObserver& o) const {
        return player == o.player && netId == o.netId && zone == o.zone && flags == o.flags && nation == o.nation &&
               guild == o.guild;
    }
};

// The connections registered in one cell; the version moves with every change of the list or
// of a flag in it, which tells a rebuild whether anything it read has changed.
struct GridCellObservers {
    std::vector<CellObserver> entries;
    uint32_t version = 0;
};

// Cell -> connections. A cell's list is made on first use and kept.
class Grid2D {
public:
    Grid2D() { cells_.reserve(1024); }
    void Add(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags = {});
    void RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn);
    // Only the one cell: each player sits in all 25 cells around it.
    void GetWithNeighbours(GridCell cell, ObserverSet& result) const;
    // The cell's connections in place (nullptr for a cell never used).
    const GridCellObservers* Cell(GridCell cell) const;
    GridCellObservers* MutableCell(GridCell cell);
    std::size_t cellCount() const { return cells_.size(); }
    bool Contains(GridCell cell, NetworkConnectionToClient* conn) const;

private:
    GridCellObservers& Make(GridCell cell);
    std::unordered_map<GridCell, GridCellObservers, GridCellHash> cells_;
};

enum class CheckMethod { XZ_FOR_3D = 0, XY_FOR_2D = 1 };

class InterestManagerCustom : public InterestManager {
public:
    explicit InterestManagerCustom(NetworkServer& server);

    int32_t visRange = 40;
    float rebuildInterval = 0.5f;
    double lastRebuildTime = 0;
    CheckMethod checkMethod = CheckMethod::XZ_FOR_3D;
    Grid2D grid;

    int32_t resolution() const { return visRange / 2; }
    GridCell ProjectToGrid(Vector3 position) const;

    bool OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) override;
    void OnRebuildObservers(NetworkIdentity& identity, ObserverSet& newObservers) override;
    // Periodic rebuild paced by frames: every object is looked at once per interval's worth of
    // frames, so a slow frame makes no more work due, and rebuilt only when its cell, its flags
    // or an observer registered in its cell changed since its last rebuild.
    void Update() override;
    void OnReady(NetworkConnectionToClient& conn) override;
    void Reset();

    void AddToGrid(GridCell cell, NetworkConnectionToClient* conn) { grid.Add(cell, conn); }
    void RemoveFromGrid(GridCell cell, NetworkConnectionToClient* conn) { grid.RemoveConnectionFromGrid(cell, conn); }

    // Keeps one player's registration current: re-registered only when its cell changed.
    void UpdateObserverLocation(NetworkConnectionToClient& conn, Vector3 position);
    // Reads every registered player's visibility flags again; a change is written into its
    // cells. Runs every frame before the rebuilds; tests call it after changing a flag.
    void RefreshObservers();
    // Registration state per connection (the player's own upkeep).
    struct Registration {
        bool registered = false;
        GridCell positionGridded;
        std::vector<GridCell> lastObservedGrids;
        NetworkConnectionToClient* conn = nullptr;
        CellObserver flags;
    };
    const Registration* RegistrationOf(int connectionId) const;
    // A closed connection leaves the grid at once (its pointer would dangle otherwise).
    void RemoveConnection(NetworkConnectionToClient& conn);
    // Objects rebuilt by the periodic pass since the start (the others were found unchanged).
    uint64_t periodicRebuilds() const { return periodicRebuilds_; }

    // The 25 offsets, dx outer and dy inner, from -2 to 2.
    static const std::vector<GridCell>& neighbourOffsets();

private:
    static CellObserver ReadObserver(NetworkConnectionToClient& conn, const CellObserver* known = nullptr);
    void BumpCells(const Registration& r);
    // What a rebuild of one object read, to tell whether the next one can be skipped.
    struct ObjectKey {
        GridCell cell;
        int32_t zone = 0;
        uint32_t cellVersion = 0;
        uint32_t flags = 0;
        uint64_t partyHash = 0;
        NetworkConnectionToClient* owner = nullptr;
        bool operator==(const ObjectKey&) const = default;
    };
    struct ObjectRecord {
        Entity* entity = nullptr;
        Player* player = nullptr;
        const PlayerScripts* scripts = nullptr;
        bool known = false;
        ObjectKey key;
    };
    ObjectKey KeyOf(NetworkIdentity& identity, const ObjectRecord& r);

    NetworkServer& server_;
    std::unordered_map<int, Registration> registrations_;
    std::unordered_map<uint32_t, ObjectRecord> records_;
    std::vector<NetworkConnectionToClient*> gone_;
    // Moves when players come, go or change zone: party visibility depends on them all.
    uint32_t partyEpoch_ = 0;
    int nextRebuildFrame_ = 0;
    std::size_t perFrame_ = 0;
    uint64_t periodicRebuilds_ = 0;
    // The pass in progress: net ids still to do, spread over the first half of the interval.
    std::vector<uint32_t> pending_;
    std::size_t done_ = 0;
};
