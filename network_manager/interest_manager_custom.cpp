#include "network_manager/interest_manager_custom.h"

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

GridCellObservers& Grid2D::Make(GridCell cell) {
    auto [it, fresh] = cells_.try_emplace(cell);
    if (fresh) {
        it->second.entries.reserve(128);
        it->second.cell = cell;
    }
    return it->second;
}

void Grid2D::Add(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags) {
    if (!Contains(cell, conn)) AddNew(cell, conn, flags);
}

void Grid2D::AddNew(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags) {
    CellObserver entry = flags;
    entry.conn = conn;
    Make(cell).entries.push_back(entry);
}

void Grid2D::RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn) {
    GridCellObservers& c = Make(cell);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        if (c.entries[i].conn != conn) continue;
        c.entries[i] = c.entries.back();
        c.entries.pop_back();
        return;
    }
}

void Grid2D::GetWithNeighbours(GridCell cell, ObserverSet& result) const {
    result.Clear();
    if (const GridCellObservers* c = Cell(cell))
        for (const CellObserver& e : c->entries) result.Add(e.conn);
}

const GridCellObservers* Grid2D::Cell(GridCell cell) const {
    auto it = cells_.find(cell);
    return it == cells_.end() ? nullptr : &it->second;
}

GridCellObservers* Grid2D::MutableCell(GridCell cell) {
    auto it = cells_.find(cell);
    return it == cells_.end() ? nullptr : &it->second;
}

bool Grid2D::Contains(GridCell cell, NetworkConnectionToClient* conn) const {
    if (const GridCellObservers* c = Cell(cell))
        for (const CellObserver& e : c->entries)
            if (e.conn == conn) return true;
    return false;
}

InterestManagerCustom::InterestManagerCustom(NetworkServer& server) : server_(server) {}

const std::vector<GridCell>& InterestManagerCustom::neighbourOffsets() {
    static const std::vector<GridCell> offsets = [] {
        std::vector<GridCell> v;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy) v.push_back({dx, dy});
        return v;
    }();
    return offsets;
}

namespace {
int32_t TruncateToInt(float v) {
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return v < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(v);
}

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL; }

uint32_t GuildHash(const std::string& name) {
    return name.empty() ? 0 : static_cast<uint32_t>(std::hash<std::string>()(name));
}

// Whether a cell lies in the 5 x 5 neighbourhood of another.
bool Near(GridCell a, GridCell centre) {
    return std::abs(int64_t{a.x} - centre.x) <= 2 && std::abs(int64_t{a.y} - centre.y) <= 2;
}
}  // namespace

GridCell InterestManagerCustom::ProjectToGrid(Vector3 position) const {
    int32_t res = resolution() > 0 ? resolution() : 1;
    int32_t a = TruncateToInt(position.x);
    int32_t b = TruncateToInt(checkMethod == CheckMethod::XZ_FOR_3D ? position.z : position.y);
    return {a / res, b / res};
}

CellObserver InterestManagerCustom::ReadObserver(NetworkConnectionToClient& conn, const CellObserver* known) {
    CellObserver o;
    o.conn = &conn;
    NetworkIdentity* id = conn.identity;
    if (!id) return o;
    o.netId = id->netId();
    o.zone = id->observerZone;
    // The player of the same object is taken from what was read before (net ids are not reused).
    o.player = known && known->netId == o.netId && known->player ? known->player : id->GetComponent<Player>();
    if (!o.player) return o;
    const Player& p = *o.player;
    o.flags = CellObserver::HasPlayer;
    if (p.ForceBlind) o.flags |= CellObserver::Blind;
    if (p.state() == StateEnum::PAZAR) o.flags |= CellObserver::AtStall;
    if (p.GM.Get() == 2) o.flags |= CellObserver::GameMaster;
    if (p.SeeInvisibles) o.flags |= CellObserver::SeesInvisibles;
    o.nation = p.nation.Get();
    o.guild = GuildHash(p.guildName.Get());
    return o;
}

CellObserver InterestManagerCustom::CurrentObserver(NetworkConnectionToClient& conn, const CellObserver& entry) {
    if (conn.identity && conn.identity->netId() == entry.netId && (entry.flags & CellObserver::HasPlayer)) return entry;
    return ReadObserver(conn);
}

bool InterestManagerCustom::OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) {
    if (!newObserver.identity) return false;
    GridCell a = ProjectToGrid(identity.transform().position());
    GridCell b = ProjectToGrid(newObserver.identity->transform().position());
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy < 3;
}

InterestManagerCustom::ObjectKey InterestManagerCustom::KeyOf(NetworkIdentity& identity, Entity* e, Player* p,
                                                              const PlayerScripts* ps) const {
    ObjectKey k;
    k.cell = ProjectToGrid(identity.transform().position());
    k.zone = identity.observerZone;
    k.owner = identity.connectionToClient();
    if (!e) return k;
    k.flags = (e->ForceHidden ? kHidden : 0u) | (e->isNpc && e->CanSeenAnyZone ? kAnyZone : 0u);
    if (!p) return k;
    const auto type = ps ? ps->pvpType() : PVPTYPE::NOPVP;
    k.flags |= kIsPlayer | (p->isInvisible ? kInvisible : 0u) | (static_cast<uint32_t>(type) << 8) |
               (static_cast<uint32_t>(p->nation.Get()) << 16);
    if (p->isInvisible && type == PVPTYPE::CLAN) k.guild = GuildHash(p->guildName.Get());
    if (k.owner && p->InParty()) {
        k.flags |= kInParty;
        k.partyHash = Mix(0, partyEpoch_);
        for (const std::string& m : p->PartyMembers()) k.partyHash = Mix(k.partyHash, std::hash<std::string>()(m));
    }
    return k;
}

bool InterestManagerCustom::GridRule(const ObjectKey& k, const Player* self, const CellObserver& o) {
    if (!(o.flags & CellObserver::HasPlayer)) return false;  // its player has left
    if ((k.flags & kIsPlayer) && (o.flags & CellObserver::GameMaster)) return true;
    if (k.flags & kAnyZone) return true;
    if (o.flags & (CellObserver::Blind | CellObserver::AtStall)) return false;
    if (o.zone != k.zone) return false;
    if (!(k.flags & kInvisible)) return true;
    const auto type = static_cast<PVPTYPE>((k.flags >> 8) & 0xff);
    bool other;
    if (type == PVPTYPE::NATION) {
        other = ((k.flags >> 16) & 0xff) != o.nation;
    } else if (type == PVPTYPE::CLAN) {
        // Names with different hashes differ; equal hashes are told apart by the names.
        other = k.guild != o.guild || (self && o.player && self->guildName.Get() != o.player->guildName.Get());
    } else {
        return true;
    }
    return !other || (o.flags & CellObserver::SeesInvisibles);
}

void InterestManagerCustom::OnRebuildObservers(NetworkIdentity& identity, ObserverSet& newObservers) {
    Entity* e = identity.GetComponent<Entity>();
    Player* self = e ? e->As<Player>() : nullptr;
    const PlayerScripts* ps = self ? self->GetComponent<PlayerScripts>() : nullptr;
    const ObjectKey k = KeyOf(identity, e, self, ps);
    if (!RecordOf(identity)) unindexed_.push_back(identity.netId());

    if (NetworkConnectionToClient* owner = k.owner) {
        if (k.flags & kInParty) {
            for (const std::string& member : self->PartyMembers()) {
                Player* m = Player::FindOnline(member);
                if (!m) continue;
                NetworkIdentity* mid = m->GetComponent<NetworkIdentity>();
                if (mid && mid->observerZone == identity.observerZone && mid->connectionToClient())
                    newObservers.Add(mid->connectionToClient());
            }
        }
        newObservers.Add(owner);
    }
    if (k.flags & kHidden) return;
    const GridCellObservers* neighbours = grid.Cell(k.cell);
    if (!neighbours) return;
    // Within the manager's update every entry with a player was read again at its start, so the
    // entries alone answer, without a look at each observer's connection and player.
    const std::vector<CellObserver>& entries = neighbours->entries;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size()) {
            // Its mark here, and its readiness and id, which the server reads after.
            ObserverSet::Prefetch(entries[i + kAhead].conn);
            __builtin_prefetch(entries[i + kAhead].conn);
        }
        const CellObserver& entry = entries[i];
        const bool sees = refreshed_ && (entry.flags & CellObserver::HasPlayer)
                              ? GridRule(k, self, entry)
                              : GridRule(k, self, CurrentObserver(*entry.conn, entry));
        if (sees) newObservers.Add(entry.conn);
    }
}

bool InterestManagerCustom::PartySees(ObjectRecord& r, const NetworkConnectionToClient& conn) const {
    if (!(r.key.flags & kInParty) || !Live(r)) return false;
    for (const std::string& member : r.player->PartyMembers()) {
        Player* m = Player::FindOnline(member);
        if (!m) continue;
        NetworkIdentity* mid = m->GetComponent<NetworkIdentity>();
        if (mid && mid->observerZone == r.key.zone && mid->connectionToClient() == &conn) return true;
    }
    return false;
}

bool InterestManagerCustom::Live(ObjectRecord& r) const {
    // While it serves the server, every unspawn frees its record at once.
    if (attachedServer() == &server_) return r.netId != 0;
    // Nothing is unspawned while the manager runs: once asked in a run, the answer holds.
    if (r.liveRun == run_) return true;
    if (r.netId == 0 || server_.FindSpawned(r.netId) != r.identity) return false;
    r.liveRun = run_;
    return true;
}

// The record at an observed object's slot, when it is that object's.
InterestManagerCustom::ObjectRecord* InterestManagerCustom::RecordOf(const NetworkConnectionToClient::Observed& seen) {
    if (seen.stateSlot >= records_.size()) return nullptr;
    ObjectRecord& r = records_[seen.stateSlot];
    return r.identity == seen.identity && r.netId != 0 ? &r : nullptr;
}

InterestManagerCustom::ObjectRecord* InterestManagerCustom::RecordOf(NetworkIdentity& identity) {
    const uint32_t slot = identity.stateSlot();
    if (slot >= records_.size()) return nullptr;
    ObjectRecord& r = records_[slot];
    return r.identity == &identity && r.netId == identity.netId() && r.netId != 0 ? &r : nullptr;
}

// ---------------------------------------------------------------- object records

uint32_t InterestManagerCustom::NewRecord(NetworkIdentity& identity) {
    const uint32_t index = identity.stateSlot();
    if (index >= records_.size()) {
        records_.resize(index + 1);
        slotAt_.resize(index + 1, nullptr);
        slotSeenBeyond_.resize(index + 1, 0);
    }
    // A new object at a gone one's slot takes it over.
    if (records_[index].netId != 0) FreeRecord(index);
    ObjectRecord& r = records_[index];
    r = {};
    r.netId = identity.netId();
    r.identity = &identity;
    r.entity = identity.GetComponent<Entity>();
    r.player = r.entity ? r.entity->As<Player>() : nullptr;
    r.scripts = r.player ? r.player->GetComponent<PlayerScripts>() : nullptr;
    return index;
}

void InterestManagerCustom::FreeRecord(uint32_t index) {
    Unplace(index);
    records_[index] = {};
    slotSeenBeyond_[index] = 0;
}

// Out of its cell's list: the last one of the list takes its place.
void InterestManagerCustom::Unplace(uint32_t index) {
    ObjectRecord& r = records_[index];
    if (!r.at) return;
    std::vector<uint32_t>& list = r.at->objects;
    const uint32_t last = list.back();
    list[r.atIndex] = last;
    records_[last].atIndex = r.atIndex;
    list.pop_back();
    r.at = nullptr;
    slotAt_[index] = nullptr;
}

void InterestManagerCustom::Place(uint32_t index, GridCell cell) {
    ObjectRecord& r = records_[index];
    GridCellObservers& to = grid.Make(cell);
    if (r.at == &to) return;
    Unplace(index);
    r.at = &to;
    r.atIndex = static_cast<uint32_t>(to.objects.size());
    to.objects.push_back(index);
    slotAt_[index] = &to;
}

void InterestManagerCustom::ClearRecords() {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].netId != 0) FreeRecord(static_cast<uint32_t>(i));
    records_.clear();
    slotAt_.clear();
    slotSeenBeyond_.clear();
    indexed_ = false;
}

// ---------------------------------------------------------------- connections

void InterestManagerCustom::Queue(Registration& r) {
    if (r.queued || !r.conn) return;
    r.queued = true;
    queue_.push_back(r.conn->connectionId);
}

// A connection to be looked at whole (a newcomer, a change of flags) waits for the next pass:
// the objects it gets are then written once for all the connections of the interval, as the
// spawn of an object reuses its full state within a frame.
void InterestManagerCustom::QueueForPass(Registration& r) {
    if (r.queued || !r.conn) return;
    r.queued = true;
    waiting_.push_back(r.conn->connectionId);
}

void InterestManagerCustom::RefreshObservers() {
    // Each read goes connection -> its object -> the object's id and zone, all cold: the
    // connections are asked for two steps of several registrations ahead, their objects for one.
    constexpr std::size_t kConnAhead = 16, kObjectAhead = 8;
    const std::size_t count = registrations_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kConnAhead < count)
            if (const NetworkConnectionToClient* c = registrations_[i + kConnAhead].conn) __builtin_prefetch(&c->identity);
        if (i + kObjectAhead < count)
            if (const NetworkConnectionToClient* c = registrations_[i + kObjectAhead].conn)
                if (const NetworkIdentity* id = c->identity) {
                    const char* zone = reinterpret_cast<const char*>(&id->observerZone);
                    __builtin_prefetch(zone);
                    __builtin_prefetch(zone + 11);  // the net id, a few bytes on
                }
        Registration& r = registrations_[i];
        if (!r.registered || !r.conn) continue;
        CellObserver now = ReadObserver(*r.conn, &r.flags);
        if (now.SameFlags(r.flags)) continue;
        if (now.zone != r.flags.zone || now.netId != r.flags.netId) ++partyEpoch_;
        r.flags = now;
        for (GridCell cell : r.lastObservedGrids) {
            GridCellObservers* c = grid.MutableCell(cell);
            if (!c) continue;
            for (CellObserver& e : c->entries)
                if (e.conn == r.conn) e = now;
        }
        r.flagsChanged = true;
        QueueForPass(r);
    }
}

std::size_t InterestManagerCustom::Reconcile(Registration& r) {
    NetworkConnectionToClient& conn = *r.conn;
    r.queued = false;
    const bool flagsChanged = r.flagsChanged;
    r.flagsChanged = false;
    std::vector<GridCell> cells = std::move(r.changedCells);
    r.changedCells.clear();
    // A connection that is not ready observes nothing; readiness brings it up to date whole.
    if (!conn.isReady || conn.disconnecting()) return 1;
    ++connectionUpdates_;
    if (flagsChanged) cells.insert(cells.end(), r.lastObservedGrids.begin(), r.lastObservedGrids.end());
    const uint64_t stamp = ++stamp_;
    for (GridCell c : cells) grid.Make(c).mark = stamp;
    const CellObserver o = CurrentObserver(conn, r.flags);
    auto sees = [&](ObjectRecord& rec) {
        if (rec.key.owner == &conn) return true;
        if (r.registered && Near(rec.key.cell, r.positionGridded) && !(rec.key.flags & kHidden)) {
            // Only the clan rule of an invisible player reads the object's player itself.
            const bool readsPlayer = (rec.key.flags & kInvisible) && rec.key.guild == o.guild;
            if (GridRule(rec.key, readsPlayer && Live(rec) ? rec.player : nullptr, o)) return true;
        }
        return PartySees(rec, conn);
    };
    std::size_t work = conn.observing.size();
    // The objects it observes in those cells and should no longer, found first and dropped in a
    // row after: from the back, since a drop moves the last one, already looked at, into its place.
    // Only the records in those cells are read (and marked as observed, for the adds below). A
    // whole look reads them all: the quick check at readiness goes by where objects stand now,
    // which may lie outside the cells their records give.
    dropped_.clear();
    const auto& observing = conn.observing;
    const std::size_t slots = slotAt_.size();
    // While it serves the server, the record at an observed object's slot is that object's.
    const bool ownRecords = attachedServer() == &server_;
    for (std::size_t k = observing.size(); k-- > 0;) {
        const uint32_t slot = observing[k].stateSlot;
        const GridCellObservers* at = slot < slots ? slotAt_[slot] : nullptr;
        if (!at || (at->mark != stamp && !flagsChanged)) continue;
        // Outside its cells, and neither owned nor in a party: not seen. The adds below do not
        // look at that cell, so its record need not be marked.
        if (ownRecords && !slotSeenBeyond_[slot] && (!r.registered || !Near(at->cell, r.positionGridded))) {
            dropped_.push_back(static_cast<uint32_t>(k));
            continue;
        }
        ObjectRecord* found = RecordOf(observing[k]);
        if (!found) continue;  // not looked at yet: its first pass rebuilds it whole
        ObjectRecord& rec = *found;
        rec.seen = stamp;
        if (sees(rec)) continue;
        dropped_.push_back(static_cast<uint32_t>(k));
    }
    DropObserved(server_, conn, dropped_);
    // The objects of its own changed cells that it should now see.
    added_.clear();
    for (GridCell c : cells) {
        GridCellObservers& cell = grid.Make(c);
        if (cell.visit == stamp || !r.registered || !Near(c, r.positionGridded)) continue;
        cell.visit = stamp;
        work += cell.objects.size();
        // The records lie in the order their objects were spawned: asked for a few ahead.
        const std::vector<uint32_t>& objects = cell.objects;
        constexpr std::size_t kAhead = 8;
        for (std::size_t j = 0; j < objects.size(); ++j) {
            if (j + kAhead < objects.size()) {
                const ObjectRecord* next = &records_[objects[j + kAhead]];
                __builtin_prefetch(next);
                __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
            }
            ObjectRecord& rec = records_[objects[j]];
            if (rec.seen != stamp && sees(rec) && Live(rec)) added_.push_back(rec.identity);
        }
    }
    // In the order of the cells' lists: no object's spawn depends on another's.
    AddObserverPairs(server_, added_, conn);
    return work;
}

// ---------------------------------------------------------------- the frame

void InterestManagerCustom::Update() {
    if (!server_.active()) return;
    ++run_;
    if (server_.interestManager() != this) indexed_ = passServed_ = false;
    RefreshObservers();
    refreshed_ = true;
    RunPass();
    std::size_t work = 0;
    while (!queue_.empty() && work < pairsPerFrame) {
        const int id = queue_.front();
        queue_.pop_front();
        Registration* r = FindRegistration(id);
        if (r && r->queued) work += Reconcile(*r);
    }
    refreshed_ = false;
}

// Every object is looked at once per interval's worth of frames, in equal slices over the
// first half of them, so no single frame carries the whole pass.
void InterestManagerCustom::RunPass() {
    int frame = Time::frameCount();
    if (pending_.empty()) {
        if (frame < nextRebuildFrame_) return;
        float step = Time::fixedDeltaTime() > 0 ? Time::fixedDeltaTime() : 0.02f;
        int frames = std::max(1, static_cast<int>(std::lround(rebuildInterval / step)));
        nextRebuildFrame_ = frame + frames;
        lastRebuildTime = Time::unscaledTimeAsDouble();
        pending_.reserve(server_.spawned().size());
        for (auto& [netId, identity] : server_.spawned()) pending_.push_back(netId);
        // Records of objects that are gone go with the pass that no longer finds them.
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i].netId != 0 && !Live(records_[i])) FreeRecord(static_cast<uint32_t>(i));
        std::erase_if(unindexed_, [this](uint32_t netId) {
            NetworkIdentity* identity = server_.FindSpawned(netId);
            return !identity || RecordOf(*identity);
        });
        passServed_ = server_.interestManager() == this;
        queue_.insert(queue_.end(), waiting_.begin(), waiting_.end());
        waiting_.clear();
        std::size_t slices = static_cast<std::size_t>(std::max(1, frames / 2));
        perFrame_ = (pending_.size() + slices - 1) / slices;
        done_ = 0;
    }
    std::size_t due = std::min(pending_.size(), done_ + std::max<std::size_t>(perFrame_, 1));
    for (; done_ < due; ++done_) {
        NetworkIdentity* identity = server_.FindSpawned(pending_[done_]);
        if (!identity) continue;
        const bool fresh = !RecordOf(*identity);
        const uint32_t index = fresh ? NewRecord(*identity) : identity->stateSlot();
        ObjectRecord& r = records_[index];
        ObjectKey key = KeyOf(*identity, r.entity, r.player, r.scripts);
        if (!fresh && key == r.key) continue;
        Rebuild(index, key);
        ++periodicRebuilds_;
    }
    if (done_ >= pending_.size()) {
        pending_.clear();
        indexed_ = passServed_;
    }
}

void InterestManagerCustom::OnReady(NetworkConnectionToClient& conn) {
    // The quick check at readiness saw only the touching cells and no rule: the whole
    // neighbourhood is looked at again, and the parties, which see across cells.
    if (Registration* r = FindRegistration(conn.connectionId)) {
        r->flagsChanged = true;
        QueueForPass(*r);
    }
    ++partyEpoch_;
}

bool InterestManagerCustom::CandidatesForReady(NetworkConnectionToClient& conn, std::vector<NetworkIdentity*>& out) {
    // Without a player it observes nothing but what it owns.
    if (!conn.identity) return true;
    if (!indexed_) return false;
    ++run_;
    // One cell of margin around the touching ones: an object is placed in a cell once a pass,
    // and a walker crosses less than a cell in that time.
    const GridCell at = ProjectToGrid(conn.identity->transform().position());
    for (int64_t x = int64_t{at.x} - 2; x <= int64_t{at.x} + 2; ++x) {
        for (int64_t y = int64_t{at.y} - 2; y <= int64_t{at.y} + 2; ++y) {
            if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
            const GridCellObservers* cell = grid.Cell({static_cast<int32_t>(x), static_cast<int32_t>(y)});
            if (!cell) continue;
            for (uint32_t index : cell->objects)
                if (Live(records_[index])) out.push_back(records_[index].identity);
        }
    }
    for (uint32_t netId : unindexed_)
        if (NetworkIdentity* identity = server_.FindSpawned(netId)) out.push_back(identity);
    // A player is also found by its registration, which follows it at every change of cell: one
    // that jumped far since the last pass is found where it stands.
    for (const Registration& r : registrations_)
        if (r.registered && r.conn && r.conn->identity && Near(r.positionGridded, at)) out.push_back(r.conn->identity);
    return true;
}

// The record takes the key the rebuild goes by: the pass and the connections' updates then
// compare with what the pairs were made from.
void InterestManagerCustom::Rebuild(uint32_t index, const ObjectKey& key) {
    ObjectRecord& r = records_[index];
    r.key = key;
    slotSeenBeyond_[index] = key.owner || (key.flags & kInParty) ? 1 : 0;
    Place(index, key.cell);
    server_.RebuildObservers(*r.identity);
}

void InterestManagerCustom::RebuildObserversOf(NetworkIdentity& identity) {
    if (identity.server() != &server_) return;
    ObjectRecord* r = RecordOf(identity);
    if (!r || attachedServer() != &server_) {
        server_.RebuildObservers(identity);  // not looked at yet: its first pass rebuilds it whole
        return;
    }
    Rebuild(identity.stateSlot(), KeyOf(identity, r->entity, r->player, r->scripts));
}

void InterestManagerCustom::OnUnspawn(NetworkIdentity& identity) {
    if (RecordOf(identity)) FreeRecord(identity.stateSlot());
}

void InterestManagerCustom::OnAttached() {
    // Objects spawned while it served no server are in no cell and not listed as new: the
    // readiness check asks every object until a pass that starts from now has ended.
    indexed_ = passServed_ = false;
    // Records of objects unspawned while it served no server are let go now.
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const ObjectRecord& r = records_[i];
        if (r.netId != 0 && server_.FindSpawned(r.netId) != r.identity) FreeRecord(static_cast<uint32_t>(i));
    }
}

void InterestManagerCustom::Reset() {
    if (server_.active()) {
        lastRebuildTime = 0;
        nextRebuildFrame_ = 0;
    }
    pending_.clear();
    ClearRecords();
}

void InterestManagerCustom::UpdateObserverLocation(NetworkConnectionToClient& conn, Vector3 position) {
    Registration* found = FindRegistration(conn.connectionId);
    if (!found) {
        registrations_.emplace_back().connectionId = conn.connectionId;
        registrationAt_.Set(static_cast<uint32_t>(conn.connectionId) + 1, static_cast<uint32_t>(registrations_.size()));
        found = &registrations_.back();
    }
    Registration& r = *found;
    GridCell cell = ProjectToGrid(position);
    if (r.registered && cell == r.positionGridded) return;
    if (!r.registered) ++partyEpoch_;
    const bool moved = r.registered;
    const GridCell old = r.positionGridded;
    r.registered = true;
    r.conn = &conn;
    // A move keeps the flags the cells hold; a change of them reaches all 25 at the next refresh.
    if (!moved) {
        r.flags = ReadObserver(conn);
        r.flagsChanged = true;
    }
    r.positionGridded = cell;
    // The cells both neighbourhoods share keep the connection untouched, so only the objects of
    // the cells it left or entered are looked at again.
    for (GridCell c : r.lastObservedGrids) {
        if (moved && Near(c, cell)) continue;
        RemoveFromGrid(c, &conn);
        r.changedCells.push_back(c);
    }
    r.lastObservedGrids.clear();
    for (GridCell off : neighbourOffsets()) {
        GridCell c{cell.x + off.x, cell.y + off.y};
        r.lastObservedGrids.push_back(c);
        if (moved && Near(c, old)) continue;
        // Outside the neighbourhood it had (none, for a newcomer): not registered there.
        grid.AddNew(c, &conn, r.flags);
        r.changedCells.push_back(c);
    }
    // A connection that is not ready has no pairs; readiness brings it up to date whole.
    if (!conn.isReady) {
        r.changedCells.clear();
        return;
    }
    if (moved) Queue(r);
    else QueueForPass(r);
}

const InterestManagerCustom::Registration* InterestManagerCustom::RegistrationOf(int connectionId) const {
    return const_cast<InterestManagerCustom*>(this)->FindRegistration(connectionId);
}

InterestManagerCustom::Registration* InterestManagerCustom::FindRegistration(int connectionId) {
    const uint32_t at = registrationAt_.Find(static_cast<uint32_t>(connectionId) + 1);
    return at == 0 ? nullptr : &registrations_[at - 1];
}

void InterestManagerCustom::RemoveConnection(NetworkConnectionToClient& conn) {
    const uint32_t key = static_cast<uint32_t>(conn.connectionId) + 1;
    const uint32_t at = registrationAt_.Find(key);
    if (at == 0) return;
    Registration& r = registrations_[at - 1];
    for (GridCell c : r.lastObservedGrids) RemoveFromGrid(c, &conn);
    // The last one takes its place.
    if (at != registrations_.size()) {
        r = std::move(registrations_.back());
        registrationAt_.Set(static_cast<uint32_t>(r.connectionId) + 1, at);
    }
    registrations_.pop_back();
    registrationAt_.Erase(key);
    ++partyEpoch_;
}
