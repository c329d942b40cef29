#pragma once
// Who observes what on a map server: a coarse grid in which every player's connection is
// registered in the 5 x 5 cells around its own, combined with observer zones (realms),
// parties, game masters, NPCs seen from every zone, blind players, market stalls and
// invisibility on nation and clan maps.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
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

// Cell -> connections. A cell's set is made on first use and kept.
class Grid2D {
public:
    Grid2D() { cells_.reserve(1024); }
    void Add(GridCell cell, NetworkConnectionToClient* conn);
    void RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn);
    // Only the one cell: each player sits in all 25 cells around it.
    void GetWithNeighbours(GridCell cell, std::unordered_set<NetworkConnectionToClient*>& result) const;
    // The cell's connections without a copy (nullptr for a cell never used).
    const std::unordered_set<NetworkConnectionToClient*>* Cell(GridCell cell) const;
    std::size_t cellCount() const { return cells_.size(); }
    bool Contains(GridCell cell, NetworkConnectionToClient* conn) const;

private:
    std::unordered_map<GridCell, std::unordered_set<NetworkConnectionToClient*>, GridCellHash> cells_;
};

enum class CheckMethod { XZ_FOR_3D = 0, XY_FOR_2D = 1 };

class Player;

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
    void OnRebuildObservers(NetworkIdentity& identity,
                            std::unordered_set<NetworkConnectionToClient*>& newObservers) override;
    // Periodic rebuild paced by frames: every object once per interval's worth of frames, so a
    // slow frame makes no more work due.
    void Update() override;
    void Reset();

    void AddToGrid(GridCell cell, NetworkConnectionToClient* conn) { grid.Add(cell, conn); }
    void RemoveFromGrid(GridCell cell, NetworkConnectionToClient* conn) { grid.RemoveConnectionFromGrid(cell, conn); }

    // Keeps one player's registration current: re-registered only when its cell changed.
    void UpdateObserverLocation(NetworkConnectionToClient& conn, Vector3 position);
    // Registration state per connection (the player's own upkeep).
    struct Registration {
        bool registered = false;
        GridCell positionGridded;
        std::vector<GridCell> lastObservedGrids;
    };
    const Registration* RegistrationOf(int connectionId) const;
    // A closed connection leaves the grid at once (its pointer would dangle otherwise).
    void RemoveConnection(NetworkConnectionToClient& conn);

    // The 25 offsets, dx outer and dy inner, from -2 to 2.
    static const std::vector<GridCell>& neighbourOffsets();

private:
    NetworkServer& server_;
    std::unordered_map<int, Registration> registrations_;
    // The player of each observing connection, found once per spawn of it (checked by net id).
    struct SeenPlayer {
        uint32_t netId = 0;
        Player* player = nullptr;
    };
    Player* PlayerOf(NetworkConnectionToClient* conn);
    std::unordered_map<NetworkConnectionToClient*, SeenPlayer> players_;
    std::vector<NetworkConnectionToClient*> gone_;
    int nextRebuildFrame_ = 0;
    std::size_t perFrame_ = 0;
    // The rebuild in progress: net ids still to do, spread over the first half of the interval.
    std::vector<uint32_t> pending_;
    std::size_t done_ = 0;
};
