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
    if (fresh) it->second.entries.reserve(128);
    return it->second;
}

void Grid2D::Add(GridCell cell, NetworkConnectionToClient* conn, const CellObserver& flags) {
    GridCellObservers& c = Make(cell);
    for (CellObserver& e : c.entries)
        if (e.conn == conn) return;
    CellObserver entry = flags;
    entry.conn = conn;
    c.entries.push_back(entry);
    ++c.version;
}

void Grid2D::RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn) {
    GridCellObservers& c = Make(cell);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        if (c.entries[i].conn != conn) continue;
        c.entries[i] = c.entries.back();
        c.entries.pop_back();
        ++c.version;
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
    if (!p.guildName.Get().empty()) o.guild = static_cast<uint32_t>(std::hash<std::string>()(p.guildName.Get()));
    return o;
}

bool InterestManagerCustom::OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) {
    if (!newObserver.identity) return false;
    GridCell a = ProjectToGrid(identity.transform().position());
    GridCell b = ProjectToGrid(newObserver.identity->transform().position());
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy < 3;
}

void InterestManagerCustom::OnRebuildObservers(NetworkIdentity& identity, ObserverSet& newObservers) {
    GridCell cell = ProjectToGrid(identity.transform().position());
    Entity* e = identity.GetComponent<Entity>();
    Player* self = e ? dynamic_cast<Player*>(e) : nullptr;

    if (NetworkConnectionToClient* owner = identity.connectionToClient()) {
        if (self && self->InParty()) {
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
    if (e && e->ForceHidden) return;

    const PlayerScripts* ps = self ? self->GetComponent<PlayerScripts>() : nullptr;
    const PVPTYPE type = ps ? ps->pvpType() : PVPTYPE::NOPVP;
    const bool npcAnyZone = e && e->isNpc && e->CanSeenAnyZone;
    const bool hiddenFromOthers = self && self->isInvisible && (type == PVPTYPE::NATION || type == PVPTYPE::CLAN);
    const int32_t zone = identity.observerZone;
    GridCellObservers* neighbours = grid.MutableCell(cell);
    if (!neighbours) return;
    gone_.clear();
    for (CellObserver& o : neighbours->entries) {
        NetworkConnectionToClient* c = o.conn;
        // The flags were read from the connection's player as of the last refresh; a connection
        // whose player changed since is read again now.
        if (!c->identity) {
            gone_.push_back(c);
            continue;
        }
        if (c->identity->netId() != o.netId || !(o.flags & CellObserver::HasPlayer)) {
            o = ReadObserver(*c);
            ++neighbours->version;
            if (!(o.flags & CellObserver::HasPlayer)) {
                gone_.push_back(c);
                continue;
            }
        }
        const uint8_t f = o.flags;
        if (self && (f & CellObserver::GameMaster)) {
            newObservers.Add(c);
        } else if (npcAnyZone) {
            newObservers.Add(c);
        } else if (f & (CellObserver::Blind | CellObserver::AtStall)) {
            continue;
        } else if (o.zone != zone) {
            continue;
        } else if (hiddenFromOthers) {
            bool other = type == PVPTYPE::NATION ? self->nation.Get() != o.nation
                                                 : self->guildName.Get() != o.player->guildName.Get();
            if (!other || (f & CellObserver::SeesInvisibles)) newObservers.Add(c);
        } else {
            newObservers.Add(c);
        }
    }
    // A connection whose player has left is dropped from the cell it was found in.
    for (NetworkConnectionToClient* c : gone_) grid.RemoveConnectionFromGrid(cell, c);
}

InterestManagerCustom::ObjectKey InterestManagerCustom::KeyOf(NetworkIdentity& identity, const ObjectRecord& r) {
    ObjectKey k;
    k.cell = ProjectToGrid(identity.transform().position());
    k.zone = identity.observerZone;
    const GridCellObservers* c = grid.Cell(k.cell);
    k.cellVersion = c ? c->version : 0;
    k.owner = identity.connectionToClient();
    if (Entity* e = r.entity) {
        k.flags = (e->ForceHidden ? 1u : 0u) | (e->isNpc && e->CanSeenAnyZone ? 2u : 0u);
        if (Player* p = r.player) {
            const auto type = r.scripts ? r.scripts->pvpType() : PVPTYPE::NOPVP;
            k.flags |= (p->isInvisible ? 4u : 0u) | (static_cast<uint32_t>(type) << 8) |
                       (static_cast<uint32_t>(p->nation.Get()) << 16);
            if (p->isInvisible && type == PVPTYPE::CLAN) k.partyHash = std::hash<std::string>()(p->guildName.Get());
            if (k.owner && p->InParty()) {
                k.partyHash = Mix(k.partyHash, partyEpoch_);
                for (const std::string& m : p->PartyMembers()) k.partyHash = Mix(k.partyHash, std::hash<std::string>()(m));
            }
        }
    }
    return k;
}

void InterestManagerCustom::RefreshObservers() {
    for (auto& [id, r] : registrations_) {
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
            ++c->version;
        }
    }
}

// Every object is looked at once per interval's worth of frames, in equal slices over the
// first half of them, so no single frame carries the whole pass.
void InterestManagerCustom::Update() {
    if (!server_.active()) return;
    RefreshObservers();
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
        if (records_.size() > pending_.size())
            std::erase_if(records_, [this](const auto& kv) { return server_.FindSpawned(kv.first) == nullptr; });
        std::size_t slices = static_cast<std::size_t>(std::max(1, frames / 2));
        perFrame_ = (pending_.size() + slices - 1) / slices;
        done_ = 0;
    }
    std::size_t due = std::min(pending_.size(), done_ + std::max<std::size_t>(perFrame_, 1));
    for (; done_ < due; ++done_) {
        NetworkIdentity* identity = server_.FindSpawned(pending_[done_]);
        if (!identity) continue;
        auto [it, fresh] = records_.try_emplace(pending_[done_]);
        ObjectRecord& r = it->second;
        if (fresh) {
            r.entity = identity->GetComponent<Entity>();
            r.player = r.entity ? dynamic_cast<Player*>(r.entity) : nullptr;
            r.scripts = r.player ? r.player->GetComponent<PlayerScripts>() : nullptr;
        }
        if (r.known && KeyOf(*identity, r) == r.key) continue;
        server_.RebuildObservers(*identity);
        ++periodicRebuilds_;
        // Read after the rebuild: dropping a departed connection moves the cell's version.
        r.key = KeyOf(*identity, r);
        r.known = true;
    }
    if (done_ >= pending_.size()) pending_.clear();
}

void InterestManagerCustom::OnReady(NetworkConnectionToClient& conn) {
    // The quick check at readiness saw only the touching cells: the objects of its whole
    // neighbourhood are looked at again by the next pass.
    auto it = registrations_.find(conn.connectionId);
    if (it != registrations_.end()) BumpCells(it->second);
    ++partyEpoch_;
}

void InterestManagerCustom::BumpCells(const Registration& r) {
    for (GridCell cell : r.lastObservedGrids)
        if (GridCellObservers* c = grid.MutableCell(cell)) ++c->version;
}

void InterestManagerCustom::Reset() {
    if (server_.active()) {
        lastRebuildTime = 0;
        nextRebuildFrame_ = 0;
    }
    pending_.clear();
    records_.clear();
}

void InterestManagerCustom::UpdateObserverLocation(NetworkConnectionToClient& conn, Vector3 position) {
    Registration& r = registrations_[conn.connectionId];
    GridCell cell = ProjectToGrid(position);
    if (r.registered && cell == r.positionGridded) return;
    if (!r.registered) ++partyEpoch_;
    const bool moved = r.registered;
    const GridCell old = r.positionGridded;
    auto near = [](GridCell a, GridCell centre) {
        return std::abs(int64_t{a.x} - centre.x) <= 2 && std::abs(int64_t{a.y} - centre.y) <= 2;
    };
    r.registered = true;
    r.conn = &conn;
    // A move keeps the flags the cells hold; a change of them reaches all 25 at the next refresh.
    if (!moved) r.flags = ReadObserver(conn);
    r.positionGridded = cell;
    // The cells both neighbourhoods share keep the connection untouched, so only the objects of
    // the cells it left or entered are looked at again.
    for (GridCell c : r.lastObservedGrids)
        if (!near(c, cell)) RemoveFromGrid(c, &conn);
    r.lastObservedGrids.clear();
    for (GridCell off : neighbourOffsets()) {
        GridCell c{cell.x + off.x, cell.y + off.y};
        r.lastObservedGrids.push_back(c);
        if (!moved || !near(c, old)) grid.Add(c, &conn, r.flags);
    }
}

const InterestManagerCustom::Registration* InterestManagerCustom::RegistrationOf(int connectionId) const {
    auto it = registrations_.find(connectionId);
    return it == registrations_.end() ? nullptr : &it->second;
}

void InterestManagerCustom::RemoveConnection(NetworkConnectionToClient& conn) {
    auto it = registrations_.find(conn.connectionId);
    if (it == registrations_.end()) return;
    for (GridCell c : it->second.lastObservedGrids) RemoveFromGrid(c, &conn);
    registrations_.erase(it);
    ++partyEpoch_;
}
