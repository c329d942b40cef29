/*
 * Registers the remote calls of entities, players, targeting and player scripts, then the usable
 * items, all in one call.
 */
#include "entities/entities_feature.h"

#include "entities/entity.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "entities/player_targeting.h"
#include "entities/usable_items.h"

void RegisterEntitiesFeature() {
    Entity::RegisterRemoteCalls();
    Player::RegisterRemoteCalls();
    PlayerTargeting::RegisterRemoteCalls();
    RegisterPlayerScriptsCalls();
    UsableItems::Register();
}
