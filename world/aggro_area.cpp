/*
 * Keeps a list of the players inside the trigger and reports them to the owning entity. Entering
 * adds a player and reports at once, leaving removes them, and RecheckOccupants later picks the
 * nearest living one from the same list. Handles are stored instead of pointers because a player
 * can vanish without an exit.
 */
#include "world/aggro_area.h"

#include <algorithm>

#include "entities/entity.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/json.h"
#include "platform/physics/layers.h"

AggroArea::AggroArea(const nlohmann::json& settings) {
    ObserverAggro = Json::GetBool(settings, "ObserverAggro", ObserverAggro);
}

void AggroArea::Awake() {
    static const int kPlayers = LayerMask::GetMask({"Player"});
    for (Collider* c : GetComponents<Collider>())
        if (c->isTrigger()) c->SetContactLayers(kPlayers);
}

Entity* AggroArea::owner() const { return GetComponentInParent<Entity>(); }

namespace {
Player* PlayerOf(Collider& other) {
    // Another entity's own trigger volumes are not the entity.
    const std::string& name = other.sceneObject().name();
    // A substring match, so the long kAggroAreaName is caught as well.
    if (name.find("ObserverAggro") != std::string::npos || name.find("AggroArea") != std::string::npos) return nullptr;
    Entity* entity = other.GetComponent<Entity>();
    // The collider may sit on a child object, with the entity further up.
    if (!entity) entity = other.GetComponentInParent<Entity>();
    return entity ? entity->As<Player>() : nullptr;
}
}  // namespace

void AggroArea::OnTriggerEnter(Collider& other) {
    if (!NetSide::serverActive) return;
    Player* player = PlayerOf(other);
    if (!player) return;
    // By id: resolving every handle on each crossing costs a lookup per player inside.
    const std::uint64_t id = player->GetInstanceID();
    const bool known = std::any_of(inside_.begin(), inside_.end(), [&](const Handle<Player>& h) { return h.id() == id; });
    // Recorded before the switch is tested, so players who entered while ObserverAggro was off are
    // found once it is on.
    if (!known) inside_.emplace_back(*player);
    if (!ObserverAggro) return;
    if (Entity* o = owner(); o && o != player) o->OnAggro(*player);
}

void AggroArea::OnTriggerExit(Collider& other) {
    Player* player = PlayerOf(other);
    if (!player) return;
    // Those who have gone meanwhile are dropped at the next recheck.
    const std::uint64_t id = player->GetInstanceID();
    std::erase_if(inside_, [&](const Handle<Player>& h) { return h.id() == id; });
}

void AggroArea::RecheckOccupants() {
    if (!NetSide::serverActive || !ObserverAggro) return;
    Entity* o = owner();
    if (!o) return;
    // Must come before the loop, which uses each resolved pointer without a null check.
    std::erase_if(inside_, [](const Handle<Player>& h) { return !h.Get(); });
    Player* nearest = nullptr;
    float best = 0;
    for (const Handle<Player>& h : inside_) {
        Player* p = h.Get();
        if (p == static_cast<Entity*>(o) || p->health() <= 0) continue;
        float d = Vector3::Distance(p->position(), o->position());
        // On equal distance the player who entered earlier is kept.
        if (!nearest || d < best) nearest = p, best = d;
    }
    if (nearest) o->OnAggro(*nearest);
}
