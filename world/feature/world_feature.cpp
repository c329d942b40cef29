/*
 * Connects the world features to the rest of the server: one function registers their parts and
 * fills two hooks, so shop and skill code can call into the world through function pointers. The
 * other supplies the table of spawn ids and template names.
 */
#include "world/feature/world_feature.h"

#include "entities/command_skills.h"
#include "items/npc_shop.h"
#include "world/monster_behaviour.h"
#include "world/npcs/npc_behaviour.h"
#include "world/pets/pet_behaviour.h"
#include "world/quests/player_quests.h"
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
    PlayerQuests::Register();
    // The cast yields null for an Npc that is not an NpcBehaviour, so callers must handle a null
    // list.
    NpcShopHooks::Current().SaleItems = [](Npc& n) { auto* b = dynamic_cast<NpcBehaviour*>(&n); return b ? &b->saleItems : nullptr; };
    CommandSkillHooks::Current().TeleportPlayer = &Travel::TeleportPlayer;
}

const std::vector<std::pair<uint32_t, std::string>>& WorldSpawnTemplates() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::pair<uint32_t, std::string>> templates = {
        {201, "RingGoblin"}, {202, "SummonWolf"}, {203, "BossDragon"}, {301, "PetWolf"},
        {211, "KingBossTitan"}, {212, "KingBossHydra"}, {213, "KingBossGolem"}, {214, "KingBossWyvern"},
        {215, "KingBossLich"}, {216, "KingBossBehemoth"}, {217, "KingBossPhoenix"},
        {33001, "DesertSoul"}, {991450, "TempleGoblin"}};
    return templates;
}
