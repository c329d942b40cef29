#include "network_manager/interest_manager_custom.h"

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/time.h"

#include <algorithm>
#include <cmath>

void Grid2D::Add(GridCell cell, NetworkConnectionToClient* conn) {
    auto [it, fresh] = cells_.try_emplace(cell);
    if (fresh) it->second.reserve(128);
    it->second.insert(conn);
}

void Grid2D::RemoveConnectionFromGrid(GridCell cell, NetworkConnectionToClient* conn) {
    auto [it, fresh] = cells_.try_emplace(cell);
    if (fresh) it->second.reserve(128);
    it->second.erase(conn);
}

void Grid2D::GetWithNeighbours(GridCell cell, std::unordered_set<NetworkConnectionToClient*>& result) const {
    result.clear();
    auto it = cells_.find(cell);
    if (it != cells_.end()) result.insert(it->second.begin(), it->second.end());
}

const std::unordered_set<NetworkConnectionToClient*>* Grid2D::Cell(GridCell cell) const {
    auto it = cells_.find(cell);
    return it == cells_.end() ? nullptr : &it->second;
}

bool Grid2D::Contains(GridCell cell, NetworkConnectionToClient* conn) const {
    auto it = cells_.find(cell);
    return it != cells_.end() && it->second.count(conn) != 0;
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
}  // namespace

Player* InterestManagerCustom::PlayerOf(NetworkConnectionToClient* c) {
    if (!c || !c->identity) return nullptr;
    SeenPlayer& seen = players_[c];
    if (seen.netId != c->identity->netId() || seen.netId == 0) {
        seen.netId = c->identity->netId();
        seen.player = c->identity->GetComponent<Player>();
    }
    return seen.player;
}

GridCell InterestManagerCustom::ProjectToGrid(Vector3 position) const {
    int32_t res = resolution() > 0 ? resolution() : 1;
    int32_t a = TruncateToInt(position.x);
    int32_t b = TruncateToInt(checkMethod == CheckMethod::XZ_FOR_3D ? position.z : position.y);
    return {a / res, b / res};
}

bool InterestManagerCustom::OnCheckObserver(NetworkIdentity& identity, NetworkConnectionToClient& newObserver) {
    if (!newObserver.identity) return false;
    GridCell a = ProjectToGrid(identity.transform().position());
    GridCell b = ProjectToGrid(newObserver.identity->transform().position());
    int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy < 3;
}

void InterestManagerCustom::OnRebuildObservers(NetworkIdentity& identity,
                                               std::unordered_set<NetworkConnectionToClient*>& newObservers) {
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
                    newObservers.insert(mid->connectionToClient());
            }
        }
        newObservers.insert(owner);
    }
    if (e && e->ForceHidden) return;

    const PlayerScripts* ps = self ? self->GetComponent<PlayerScripts>() : nullptr;
    const PVPTYPE type = ps ? ps->pvpType() : PVPTYPE::NOPVP;
    const auto* neighbours = grid.Cell(cell);
    if (!neighbours) return;
    gone_.clear();
    for (NetworkConnectionToClient* c : *neighbours) {
        Player* p = PlayerOf(c);
        if (!p) {
            gone_.push_back(c);
            continue;
        }
        NetworkIdentity* pid = c->identity;
        if (self && p->GM.Get() == 2) {
            newObservers.insert(c);
        } else if (e && e->isNpc && e->CanSeenAnyZone) {
            newObservers.insert(c);
        } else if (p->ForceBlind) {
            continue;
        } else if (p->state() == StateEnum::PAZAR) {
            continue;
        } else if (pid->observerZone != identity.observerZone) {
            continue;
        } else if (self) {
            if (type == PVPTYPE::NOPVP) {
                newObservers.insert(c);
            } else if (type == PVPTYPE::NATION && self->isInvisible && self->nation.Get() != p->nation.Get()) {
                if (p->SeeInvisibles) newObservers.insert(c);
            } else if (self->isInvisible && type == PVPTYPE::CLAN && self->guildName.Get() != p->guildName.Get()) {
                if (p->SeeInvisibles) newObservers.insert(c);
            } else {
                newObservers.insert(c);
            }
        } else {
            newObservers.insert(c);
        }
    }
    // A connection whose player has left is dropped from the cell it was found in.
    for (NetworkConnectionToClient* c : gone_) grid.RemoveConnectionFromGrid(cell, c);
}

// Every object is rebuilt once per interval's worth of frames, in equal slices over the first
// half of them, so no single frame carries the whole rebuild.
void InterestManagerCustom::Update() {
    if (!server_.active()) return;
    int frame = Time::frameCount();
    if (pending_.empty()) {
        if (frame < nextRebuildFrame_) return;
        float step = Time::fixedDeltaTime() > 0 ? Time::fixedDeltaTime() : 0.02f;
        int frames = std::max(1, static_cast<int>(std::lround(rebuildInterval / step)));
        nextRebuildFrame_ = frame + frames;
        lastRebuildTime = Time::unscaledTimeAsDouble();
        pending_.reserve(server_.spawned().size());
        for (auto& [netId, identity] : server_.spawned()) pending_.push_back(netId);
        std::size_t slices = static_cast<std::size_t>(std::max(1, frames / 2));
        perFrame_ = (pending_.size() + slices - 1) / slices;
        done_ = 0;
    }
    std::size_t due = std::min(pending_.size(), done_ + std::max<std::size_t>(perFrame_, 1));
    for (; done_ < due; ++done_)
        if (NetworkIdentity* identity = server_.FindSpawned(pending_[done_])) server_.RebuildObservers(*identity);
    if (done_ >= pending_.size()) pending_.clear();
}

void InterestManagerCustom::Reset() {
    if (server_.active()) {
        lastRebuildTime = 0;
        nextRebuildFrame_ = 0;
    }
    pending_.clear();
}

void InterestManagerCustom::UpdateObserverLocation(NetworkConnectionToClient& conn, Vector3 position) {
    Registration& r = registrations_[conn.connectionId];
    GridCell cell = ProjectToGrid(position);
    if (r.registered && cell == r.positionGridded) return;
    r.registered = true;
    r.positionGridded = cell;
    for (GridCell old : r.lastObservedGrids) RemoveFromGrid(old, &conn);
    r.lastObservedGrids.clear();
    for (GridCell off : neighbourOffsets()) {
        GridCell c{cell.x + off.x, cell.y + off.y};
        r.lastObservedGrids.push_back(c);
        AddToGrid(c, &conn);
    }
}

const InterestManagerCustom::Registration* InterestManagerCustom::RegistrationOf(int connectionId) const {
    auto it = registrations_.find(connectionId);
    return it == registrations_.end() ? nullptr : &it->second;
}

void InterestManagerCustom::RemoveConnection(NetworkConnectionToClient& conn) {
    players_.erase(&conn);
    auto it = registrations_.find(conn.connectionId);
    if (it == registrations_.end()) return;
    for (GridCell c : it->second.lastObservedGrids) RemoveFromGrid(c, &conn);
    registrations_.erase(it);
}
