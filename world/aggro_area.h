#pragma once
// The trigger child through which a monster, NPC or pet notices the players that come
// near: a player's collider entering it hands the player to the owner's OnAggro.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/engine/scene_object.h"
#include "platform/physics/collider.h"

class Entity;
class Player;

class AggroArea : public Component, public PhysicsMessages {
public:
    AggroArea() = default;
    explicit AggroArea(const nlohmann::json& settings);

    // Whether it reports players; a monster sets it at start from the monster switches.
    bool ObserverAggro = true;

    // The entity it belongs to: on the object above the trigger.
    Entity* owner() const;

    // Its trigger touches only colliders on the layer "Player" (where every player's body
    // is): a crowd of monsters' areas is not tested against each other or their bodies.
    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // Hands the nearest player still inside to the owner's OnAggro: a player who entered
    // while the owner could not take it (busy, or the player out of reach) is noticed later
    // without having to walk out and in again.
    void RecheckOccupants();

private:
    std::vector<Handle<Player>> inside_;
};

// The name of a monster's aggro child: last among the children, so that a search for the
// monster's own collider finds that one first.
inline constexpr const char* kAggroAreaName = "AggroArea[Last in Hierarchy so that pelvis Collider is found first]";
