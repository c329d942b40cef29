#pragma once
// Who observes what on a map server: a coarse grid in which every player's connection is
// registered in the 5 x 5 cells around its own, combined with observer zones (realms),
// parties, game masters, NPCs seen from every zone, blind players, market stalls and
// invisibility on nation and clan maps.
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "net/flat_id_map.h"
#include "net/interest_manager.h"
#include "net/network_connection.h"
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

// The connections registered in one cell, and the objects last seen in it (records of the
// manager). The marks belong to the connection being brought up to date.
struct GridCellObservers {
    std::vector<CellObserver> entries;
    std::vector<uint32_t> objects;
    uint64_t mark = 0, visit = 0;
    GridCell cell;  // its own place in the grid
};

// Cell -> connections. A cell's list is made on first use and kept.
class Grid2D {
public:
    Grid2D() { cells_.reserve(1024); }
    void Add(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags = {});
    // For a connection known not to be in the cell yet: no look for it first.
    void AddNew(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags);
    void RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn);
    // Only the one cell: each player sits in all 25 cells around it.
    void GetWithNeighbours(GridCell cell, ObserverSet& result) const;
    // The cell's connections in place (nullptr for a cell never used).
    const GridCellObservers* Cell(GridCell cell) const;
    GridCellObservers* MutableCell(GridCell cell);
    GridCellObservers& Make(GridCell cell);
    std::size_t cellCount() const { return cells_.size(); }
    bool Contains(GridCell cell, NetworkConnectionToClient* conn) const;

private:
    std::unordered_map<GridCell, GridCellObservers, GridCellHash> cells_;
};

enum class CheckMethod { XZ_FOR_3D = 0, XY_FOR_2D = 1 };

// Observer sets are kept by their changes: an object is rebuilt whole only when it changes cell
// or flags, while a connection that enters or leaves cells, or whose player's flags change, is
// brought up to date pair by pair against the objects of those cells alone.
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
    // Every frame: flags read again, a slice of the periodic pass, which looks at every object
    // once per interval's worth of frames and rebuilds one whose cell or flags changed, then the
    // connections that changed cells brought up to date (as many as the frame's share allows);
    // one to be looked at whole (a newcomer, a change of flags) waits for the next pass. Paced
    // by frames, so a slow frame makes no more work due.
    void Update() override;
    void OnReady(NetworkConnectionToClient& conn) override;
    bool CandidatesForReady(NetworkConnectionToClient& conn, std::vector<NetworkIdentity*>& out) override;
    void OnUnspawn(NetworkIdentity& identity) override;
    void OnAttached() override;
    void Reset();
    // Rebuilds an object's observers at once, from where it stands (the end of an invisibility).
    void RebuildObserversOf(NetworkIdentity& identity);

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
        int connectionId = 0;
        CellObserver flags;
        // Cells entered or left since the connection was last brought up to date; all of its
        // own cells when its flags changed.
        std::vector<GridCell> changedCells;
        bool flagsChanged = false, queued = false;
    };
    const Registration* RegistrationOf(int connectionId) const;
    // A closed connection leaves the grid at once (its pointer would dangle otherwise).
    void RemoveConnection(NetworkConnectionToClient& conn);
    // Objects rebuilt whole by the periodic pass since the start (the others were unchanged).
    uint64_t periodicRebuilds() const { return periodicRebuilds_; }
    // Connections brought up to date pair by pair since the start.
    uint64_t connectionUpdates() const { return connectionUpdates_; }
    // Pairs looked at per frame when bringing connections up to date (at least one connection).
    std::size_t pairsPerFrame = 60000;

    // The 25 offsets, dx outer and dy inner, from -2 to 2.
    static const std::vector<GridCell>& neighbourOffsets();

private:
    static CellObserver ReadObserver(NetworkConnectionToClient& conn, const CellObserver* known = nullptr);
    // The entry as of now: read again when the connection's player changed since it was written.
    static CellObserver CurrentObserver(NetworkConnectionToClient& conn, const CellObserver& entry);
    // What decides an object's observers besides the grid: rebuilt whole when it changes.
    struct ObjectKey {
        GridCell cell;
        int32_t zone = 0;
        uint32_t flags = 0;
        uint32_t guild = 0;
        uint64_t partyHash = 0;
        NetworkConnectionToClient* owner = nullptr;
        bool operator==(const ObjectKey&) const = default;
    };
    enum : uint32_t { kHidden = 1, kAnyZone = 2, kInvisible = 4, kIsPlayer = 8, kInParty = 16 };
    // One per state slot of the server: the object last seen at that slot.
    struct ObjectRecord {
        uint32_t netId = 0;               // 0: a free record
        uint32_t atIndex = 0;             // its place in that cell's list
        NetworkIdentity* identity = nullptr;
        GridCellObservers* at = nullptr;  // the cell the object was last seen in
        uint64_t seen = 0;                // observed by the connection being brought up to date
        uint64_t liveRun = 0;             // found spawned in this run (asked only while not attached)
        ObjectKey key;
        Entity* entity = nullptr;
        Player* player = nullptr;
        const PlayerScripts* scripts = nullptr;
    };
    ObjectKey KeyOf(NetworkIdentity& identity, Entity* e, Player* p, const PlayerScripts* ps) const;
    // The rules for an observer registered around the object's cell.
    static bool GridRule(const ObjectKey& k, const Player* self, const CellObserver& o);
    bool PartySees(ObjectRecord& r, const NetworkConnectionToClient& conn) const;
    bool Live(ObjectRecord& r) const;
    ObjectRecord* RecordOf(const NetworkConnectionToClient::Observed& seen);
    ObjectRecord* RecordOf(NetworkIdentity& identity);
    uint32_t NewRecord(NetworkIdentity& identity);
    void FreeRecord(uint32_t index);
    void Place(uint32_t index, GridCell cell);
    void Unplace(uint32_t index);
    void ClearRecords();
    void Rebuild(uint32_t index, const ObjectKey& key);
    void Queue(Registration& r);
    void QueueForPass(Registration& r);
    // Brings the connection's pairs with the objects of its changed cells up to date; the pairs
    // looked at.
    std::size_t Reconcile(Registration& r);
    void RunPass();

    NetworkServer& server_;
    // Registrations in one dense array (walked every frame), found by connection id.
    std::vector<Registration> registrations_;
    FlatIdMap<uint32_t> registrationAt_;  // connection id + 1 -> index + 1
    Registration* FindRegistration(int connectionId);
    std::vector<ObjectRecord> records_;  // by state slot
    // The cell of each slot's record (nullptr: none), apart, so that a pass over a connection's
    // observed objects touches only the records in the cells it changed.
    std::vector<GridCellObservers*> slotAt_;
    // Beside it, whether the record's object has an owner or a party, the only ones seen from
    // outside the cells around it: any other one lying outside a connection's cells is not seen
    // by it, which the pass over its observed objects tells without reading the record.
    std::vector<uint8_t> slotSeenBeyond_;
    uint64_t run_ = 0;              // runs of Update, and of the readiness check
    // Spawned objects not yet looked at by a pass (net ids; some may have a record by now).
    std::vector<uint32_t> unindexed_;
    // A pass that started while the manager served the server has ended: every object spawned
    // since is either in a cell or in the list above.
    bool indexed_ = false, passServed_ = false;
    std::deque<int> queue_;  // connection ids waiting to be brought up to date, in order
    std::vector<int> waiting_;  // connection ids waiting for the next pass
    std::vector<NetworkIdentity*> added_;
    std::vector<uint32_t> dropped_;  // places in the connection's list, in descending order
    uint64_t stamp_ = 0;
    bool refreshed_ = false;  // inside Update, after every registered player's flags were read again
    // Moves when players come, go or change zone: party visibility depends on them all.
    uint32_t partyEpoch_ = 0;
    int nextRebuildFrame_ = 0;
    std::size_t perFrame_ = 0;
    uint64_t periodicRebuilds_ = 0, connectionUpdates_ = 0;
    // The pass in progress: net ids still to do, spread over the first half of the interval.
    std::vector<uint32_t> pending_;
    std::size_t done_ = 0;
};
