#include "world/feature/world_feature.h"

#include "entities/command_skills.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/pets/pet_behaviour.h"
#include "world/spawning/spawning.h"
#include "world/tutorial/tutorial.h"
#include "world/travel/travel.h"

void RegisterWorldFeature() {
    MonsterBehaviour::RegisterRemoteCalls();
    RegisterNpcComponents();
    RegisterPetFeature();
    RegisterTravelFeature();
    RegisterSpawningFeature();
    RegisterTutorialFeature();
    CommandSkillHooks::Current().TeleportPlayer = &Travel::TeleportPlayer;
}
