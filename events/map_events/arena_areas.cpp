/*
 * Turns trigger messages from area volumes into per-player state that other rules query. On the
 * server each entry and exit goes through Entered and Left, which keep a count per kind in the
 * player's ArenaAreaState and set the flags that follow from it. On a client the local player
 * takes EnteredLocal and LeftLocal instead, which touch buttons, a command or SafeArea but not the
 * counts. Once a second ArenaAreaState::Update compares the counts with the real positions and
 * releases stale ones through Left, so counts and flags are undone by the same code.
 */
#include "events/map_events/arena_areas.h"

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "net/network_identity.h"
#include "platform/engine/json.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "world/travel/travel.h"

namespace {

constexpr float kNpBonus = 0.15f;

// The kind comes from scene settings and later indexes the inside array, so it must be checked
// before the cast to ArenaKind.
bool ValidKind(std::int32_t k) { return k >= 0 && k < kArenaKindCount; }

// The player a collider stands for: the player's own collider or one of its children's,
// never its observer trigger.
Player* PlayerOf(Collider& c) {
    if (c.sceneObject().name() == "ObserverAggro") return nullptr;
    if (auto* p = c.GetComponent<Player>()) return p;
    // Looks one level up only; a collider nested deeper than a direct child stands for nobody.
    if (Transform* parent = c.sceneObject().transform().parent())
        return parent->sceneObject().GetComponent<Player>();
    return nullptr;
}

bool IsLocal(const Player& p) {
    auto* id = p.GetComponent<NetworkIdentity>();
    return id && id->isLocalPlayer();
}

void ShowButton(const std::string& name, bool on) {
    if (name.empty()) return;
    if (SceneObject* o = Scene::Find(name)) o->SetActive(on);
}

}  // namespace

ArenaEnter::ArenaEnter(const nlohmann::json& j) {
    area = Json::GetInt(j, "area", area);
    mineButton = Json::GetString(j, "mineButton", mineButton);
    VSSpectatorButton = Json::GetString(j, "VSSpectatorButton", VSSpectatorButton);
}

void ArenaEnter::OnTriggerEnter(Collider& other) {
    Player* p = PlayerOf(other);
    if (!p || !ValidKind(area)) return;
    // The server test comes first, so a process that is both server and client counts its own
    // local player like the others.
    if (NetSide::serverActive) ArenaAreas::Entered(*p, static_cast<ArenaKind>(area));
    else if (IsLocal(*p)) ArenaAreas::EnteredLocal(*p, *this);
    else ArenaAreas::Entered(*p, static_cast<ArenaKind>(area));
}

void ArenaEnter::OnTriggerExit(Collider& other) {
    Player* p = PlayerOf(other);
    if (!p || !ValidKind(area)) return;
    if (NetSide::serverActive) ArenaAreas::Left(*p, static_cast<ArenaKind>(area));
    else if (IsLocal(*p)) ArenaAreas::LeftLocal(*p, *this);
    else ArenaAreas::Left(*p, static_cast<ArenaKind>(area));
}

// Creates the component on first use, so it suits code that writes; the read-only queries use Find
// and treat null as standing nowhere.
ArenaAreaState& ArenaAreaState::Of(Player& p) {
    if (auto* s = p.GetComponent<ArenaAreaState>()) return *s;
    return p.sceneObject().AddComponent<ArenaAreaState>();
}
const ArenaAreaState* ArenaAreaState::Find(const Player& p) { return p.GetComponent<ArenaAreaState>(); }

void ArenaAreaState::Update() {
    if (!NetSide::serverActive) return;
    sinceCheck_ += Time::deltaTime();
    if (sinceCheck_ < 1.0f) return;
    sinceCheck_ = 0;
    Player* p = GetComponent<Player>();
    if (!p) return;
    std::array<bool, kArenaKindCount> standing{};
    const Vector3 at = p->transform().position();
    for (ArenaEnter* a : Scene::FindComponents<ArenaEnter>(false)) {
        if (!ValidKind(a->area)) continue;
        // The margin makes the edge lenient: a player 0.5 from the nearest point of the volume
        // still counts as inside, one 0.7 away does not.
        for (Collider* c : a->GetComponents<Collider>())
            if (c->isTrigger() && Vector3::Distance(c->ClosestPoint(at), at) < 0.6f) standing[static_cast<std::size_t>(a->area)] = true;
    }
    // Left takes one off the count per call, so a count of 2 needs two calls. Setting the count to
    // zero directly would leave the flags behind.
    for (std::int32_t k = 0; k < kArenaKindCount; ++k)
        while (inside[static_cast<std::size_t>(k)] > 0 && !standing[static_cast<std::size_t>(k)]) ArenaAreas::Left(*p, static_cast<ArenaKind>(k));
}

namespace ArenaAreas {

bool StandsIn(const Player& p, ArenaKind kind) {
    const ArenaAreaState* s = ArenaAreaState::Find(p);
    return s && s->inside[static_cast<std::size_t>(kind)] > 0;
}

// When areas overlap the lowest number wins: a player in kinds 2 and 7 gets 2.
std::int32_t KindAt(const Player& p) {
    const ArenaAreaState* s = ArenaAreaState::Find(p);
    if (!s) return -1;
    for (std::int32_t k = 0; k < kArenaKindCount; ++k)
        if (s->inside[static_cast<std::size_t>(k)] > 0) return k;
    return -1;
}

std::int32_t OXCevap(const Player& p) {
    const ArenaAreaState* s = ArenaAreaState::Find(p);
    return s ? s->OXCevap : -1;
}

bool IsEnterLunarWar(const Player& p) {
    const ArenaAreaState* s = ArenaAreaState::Find(p);
    return s && s->isEnterLunarWar;
}

void ResetOXCevap(Player& p) { ArenaAreaState::Of(p).OXCevap = -1; }

void Entered(Player& p, ArenaKind kind) {
    ArenaAreaState& s = ArenaAreaState::Of(p);
    ++s.inside[static_cast<std::size_t>(kind)];
    switch (kind) {
        case ArenaKind::FightingArena: p.inArena = true; break;
        case ArenaKind::Safe: p.SafeArea = true; break;
        // The side stepped on last wins, and Left does not clear it, so the answer stays until
        // ResetOXCevap.
        case ArenaKind::OxTrue: s.OXCevap = 1; break;
        case ArenaKind::OxFalse: s.OXCevap = 0; break;
        case ArenaKind::LunarEntry: s.isEnterLunarWar = true; break;
        case ArenaKind::NpBonus: PlayerCombat::Of(p).NpBonusArea = kNpBonus; break;
        case ArenaKind::TeleportSafe:
            // Only an arrival by the map's own teleport is safe; walking in is not.
            if (Travel::TeleportSafeArea(p)) p.SafeArea = true;
            // The permission is used up by this entry, so walking out and back in does not earn
            // SafeArea again.
            Travel::SetTeleportSafeArea(p, false);
            break;
        default: break;
    }
}

void Left(Player& p, ArenaKind kind) {
    ArenaAreaState& s = ArenaAreaState::Of(p);
    auto& n = s.inside[static_cast<std::size_t>(kind)];
    // An exit message can follow a release already made by Update. Without this floor the count
    // would fall to -1 and the next entry would bring it only to 0, which reads as outside.
    if (n > 0) --n;
    switch (kind) {
        // With two overlapping volumes, leaving one takes the count from 2 to 1 and the player
        // stays in the arena.
        case ArenaKind::FightingArena: p.inArena = n > 0; break;
        case ArenaKind::Safe: p.SafeArea = false; break;
        case ArenaKind::LunarEntry: s.isEnterLunarWar = n > 0; break;
        case ArenaKind::NpBonus:
            if (n == 0) PlayerCombat::Of(p).NpBonusArea = 0;
            break;
        case ArenaKind::TeleportSafe:
            p.SafeArea = false;
            Travel::SetTeleportSafeArea(p, false);
            break;
        default: break;
    }
}

void EnteredLocal(Player& p, const ArenaEnter& a) {
    switch (static_cast<ArenaKind>(a.area)) {
        case ArenaKind::FightingArena: PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdArenaGirdi", true); break;
        case ArenaKind::MiningButton: ShowButton(a.mineButton, true); break;
        case ArenaKind::Safe: p.SafeArea = true; break;
        case ArenaKind::VsSpectator: ShowButton(a.VSSpectatorButton, true); break;
        default: break;
    }
}

void LeftLocal(Player& p, const ArenaEnter& a) {
    switch (static_cast<ArenaKind>(a.area)) {
        case ArenaKind::FightingArena: PlayerCalls::SendCommand(p, PlayerComp::Player, "CmdArenaGirdi", false); break;
        case ArenaKind::MiningButton: ShowButton(a.mineButton, false); break;
        case ArenaKind::Safe: p.SafeArea = false; break;
        case ArenaKind::VsSpectator: ShowButton(a.VSSpectatorButton, false); break;
        default: break;
    }
}

void CmdArenaGirdi(Player&, bool) {}

void Register() {
    if (!Scene::IsRegistered("ArenaEnter")) Scene::RegisterComponent<ArenaEnter>("ArenaEnter");
    PlayerCalls::Command(PlayerComp::Player, "CmdArenaGirdi", &CmdArenaGirdi);
}

}  // namespace ArenaAreas
