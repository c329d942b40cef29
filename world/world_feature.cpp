/*
 * Passes the folder's registration on to MonsterBehaviour, which registers its own calls.
 */
#include "world/world_feature.h"

#include "world/monster_behaviour.h"

void RegisterWorldFeature() { MonsterBehaviour::RegisterRemoteCalls(); }
