/*
 * Connects the feature modules to the scene loader, the remote calls and the running server. The
 * two Register functions come first: one gives Scene a way to build each component type, the other
 * registers the calls. Once the server runs, WireFeaturesForServer fills the process-wide hook
 * objects (the various Current() records) with functions that reach the manager, its interest
 * management and the database. It then copies the settings and only at the end spawns the objects
 * placed in the scene. Features thus reach the manager through hooks instead of depending on it.
 */
#include "network_manager/feature_wiring.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/chat_hooks.h"
#include "chat/voice/vivox_chat.h"
#include "entities/entities_feature.h"
#include "entities/entity_services.h"
#include "events/dungeons/dungeons.h"
#include "events/event_settings.h"
#include "events/rewards/rewards.h"
#include "events/wars/wars.h"
#include "events/map_events/arena_areas.h"
#include "events/map_events/map_events.h"
#include "entities/entity_settings.h"
#include "entities/entity_settings_load.h"
#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_combat.h"
#include "entities/player_states.h"
#include "entities/scriptable_skill.h"
#include "entities/usable_items.h"
#include "foundation/components.h"
#include "items/item_calls.h"
#include "items/item_mall.h"
#include "items/item_services.h"
#include "items/workshop/workshop_feature.h"
#include "moderation/moderation_feature.h"
#include "net/fast_sync.h"
#include "net/fixed_call_ids.h"
#include "network_manager/gm_server_words.h"
#include "network_manager/interest_manager_custom.h"
#include "network_manager/login_road_calls.h"
#include "network_manager/network_manager_mmo.h"
#include "world/spawning/spawning.h"
#include "movement/movement_calls.h"
#include "movement/network_nav_mesh_agent.h"
#include "movement/network_nav_mesh_agent_rubberbanding.h"
#include "movement/players_pool.h"
#include "net/network_reader.h"
#include "net/remote_calls.h"
#include "net/network_server.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/nav/nav_components.h"
#include "platform/nav/navmesh.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/presentation/presentation.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "world/feature/world_feature.h"
#include "social/pm_manager.h"
#include "social/social_feature.h"
#include "social/nation/nation.h"
#include "network_manager/player_records.h"
#include "trade/trade_feature.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

// The entity a collider belongs to: on its object or above it.
Entity* EntityOf(Collider& c) {
    if (Entity* e = c.GetComponent<Entity>()) return e;
    return c.GetComponentInParent<Entity>();
}

// An empty layer name searches all layers, while an unknown one finds nothing instead of widening
// the search. An entity is added once per collider returned, so one with two colliders in range
// can appear twice in the result.
std::vector<Entity*> OverlapEntities(Vector3 centre, float radius, const std::string& layer) {
    int mask = Physics::AllLayers;
    if (!layer.empty()) {
        int l = LayerMask::NameToLayer(layer);
        if (l < 0) return {};
        // The mask has one bit per layer: layer 3 gives 1 << 3 = 8.
        mask = 1 << l;
    }
    std::vector<Entity*> out;
    for (Collider* c : Physics::OverlapSphere(centre, radius, mask)) {
        // Aggro and observer triggers are volumes around an entity, not the entity.
        const std::string& name = c ? c->sceneObject().name() : std::string();
        // The match is on part of the name, so "AggroArea (1)" is skipped too. A null collider has
        // an empty name here, passes this test and is dropped by the null check on the next line.
        if (name.find("AggroArea") != std::string::npos || name.find("ObserverAggro") != std::string::npos) continue;
        if (Entity* e = c ? EntityOf(*c) : nullptr) out.push_back(e);
    }
    return out;
}

// Takes a copy, so the server's own record keeps its length. {1.5} becomes {1.5, 0}, an empty list
// becomes {0, 0}, and a list of two or more is returned unchanged.
std::vector<float> TwoNations(std::vector<float> v) {
    // The readers index these by nation - 1.
    if (v.size() < 2) v.resize(2, 0.0f);
    return v;
}

std::unique_ptr<Component> MakePlayer(const nlohmann::json& j) { return std::make_unique<Player>(j); }

std::unique_ptr<Component> MakePlayersPool(const nlohmann::json& j) {
    auto p = std::make_unique<PlayersPool>();
    // A factory only copies the template's fields into the new component; the Scene registry calls
    // it by the type name given in RegisterFeatureComponents.
    p->playerTemplate = Json::GetString(j, "playerTemplate");
    // Read as 64 bits and then narrowed, because an unsigned id such as 3000000000 does not fit a
    // signed 32-bit integer.
    p->assetId = static_cast<uint32_t>(Json::GetInt64(j, "assetId", 0));
    return p;
}

std::unique_ptr<Component> MakePlayersPoolNew(const nlohmann::json& j) {
    auto p = std::make_unique<PlayersPoolNew>();
    p->playerTemplate = Json::GetString(j, "playerTemplate");
    p->assetId = static_cast<uint32_t>(Json::GetInt64(j, "assetId", 0));
    p->isModActive = Json::GetBool(j, "isModActive", false);
    p->ModCharacterElf = Json::GetString(j, "ModCharacterElf");
    p->ModCharacterOrk = Json::GetString(j, "ModCharacterOrk");
    return p;
}

}  // namespace

void RegisterFeatureComponents() {
    Physics::RegisterComponents();
    NavMesh::RegisterComponents();
    RegisterUIComponents();
    RegisterPresentationComponents();
    // The presence of "ItemManager" stands for the whole foundation set: when it is already
    // registered, the set is not registered again.
    if (!Scene::IsRegistered("ItemManager")) RegisterFoundationComponents();
    RegisterWorldComponents();
    // The world, events, rewards, wars, dungeons and map events functions are also called from
    // RegisterFeatureCalls, so they have to bear a second run in the same process.
    RegisterWorldFeature();
    RegisterEventsFeature();
    RegisterNationComponents();
    RegisterRewardsFeature();
    RegisterWarsFeature();
    RegisterDungeonsFeature();
    RegisterMapEventsFeature();
    RegisterTradeComponents();
    RegisterPMComponents();  // every map scene holds the private-message area
    RegisterModerationComponents();
    Scene::RegisterComponent("Player", &MakePlayer);
    Scene::RegisterComponent<NetworkNavMeshAgent>("NetworkNavMeshAgent");
    Scene::RegisterComponent<NetworkNavMeshAgentRubberbanding>("NetworkNavMeshAgentRubberbanding");
    Scene::RegisterComponent("PlayersPool", &MakePlayersPool);
    Scene::RegisterComponent("PlayersPoolNew", &MakePlayersPoolNew);
}

void RegisterFeatureCalls() {
    RegisterEntitiesFeature();
    RegisterMovementFeature();
    RegisterWorldFeature();
    RegisterEventsFeature();
    RegisterItemCalls(&PlayerRecords::FromPlayer);
    RegisterWorkshopFeature();
    RegisterSocialFeature(&PlayerRecords::FromPlayer);
    // The manager is looked up when the list is asked for, not at registration, so the calls can
    // be registered before a manager exists. Without one the class list is empty.
    RegisterNationFeature(&PlayerRecords::FromPlayer, [] { auto* m = NetworkManagerMMO::singleton(); return m ? m->GetPlayerClasses : std::vector<std::string>{}; });
    RegisterTradeFeature(&PlayerRecords::FromPlayer);
    RegisterChatFeature();
    RegisterVoiceFeature();
    RegisterLoginRoadFeature();
    RegisterModerationFeature();
    RegisterRewardsFeature();
    RegisterWarsFeature();
    // This also looks the manager up at the time of the call; with no manager the PVP switch does
    // nothing.
    RegisterDungeonsFeature(&PlayerRecords::FromPlayer, [](bool on) {
        if (auto* m = NetworkManagerMMO::singleton()) m->PVP = on;
    });
    RegisterMapEventsFeature();
    // The wars read the quiz sides and the Lunar entries from the arena areas.
    WarHooks::Current().OXCevap = [](const Player& p) { return std::max(0, ArenaAreas::OXCevap(p)); };
    WarHooks::Current().isEnterLunarWar = &ArenaAreas::IsEnterLunarWar;
}

void ReloadFeatureSettings(ServerSettings& s, int32_t realmCount) {
    LoadEntitySettings(s);
    // The realm count comes from the caller and not from the settings record, and is set after the
    // load so that the load cannot replace it.
    EntitySettings::Current().realmCount = realmCount;
    CombatSettings& c = CombatSettings::Current();
    c.GlobalEXP = s.GlobalEXP;
    c.GlobalNP = s.GlobalNP;
    c.GlobalCoins = s.GlobalCoins;
    c.BloodySkullProbabilityPvP = s.BloodySkullProbabilityPvP;
    // The combat settings hold copies, so a later change to the server's record shows in them only
    // after another call of this function.
    c.KingExpEvents = TwoNations(s.KingExpEvents);
    c.KingBpEvents = TwoNations(s.KingBpEvents);
    c.KingCoinEvents = TwoNations(s.KingCoinEvents);
    c.KingDropEvents = TwoNations(s.KingDropEvents);
    // Passes the address of the record, not a copy: give this function a record that lives on, as
    // the start-up does with manager.settings.
    ItemServices::UseSettings(&s);
}

int SpawnSceneObjects(NetworkServer& server) {
    int count = 0;
    for (NetworkIdentity* id : Scene::FindComponents<NetworkIdentity>(true)) {
        // Scene id 0 marks an object that was not placed in the scene. A net id other than 0 marks
        // one already spawned, so a repeated call neither spawns nor counts it again.
        if (!id || id->sceneId == 0 || id->netId() != 0) continue;
        server.Spawn(id->sceneObject());
        ++count;
    }
    return count;
}

// The functions stored below capture the manager by reference and stay in process-wide hooks after
// this returns, so the manager must outlive every use of them.
void WireFeaturesForServer(NetworkManagerMMO& manager) {
    NetworkServer& server = manager.server();
    SpawnServer() = &server;
    // Cheap to call often: the interest manager returns early while a registered connection stays
    // in its grid cell. A player without a connection has no view to update.
    PlayerStateHooks::Current().UpdateObserverLocation = [&manager](Player& p) {
        InterestManagerCustom* im = manager.interestManager();
        NetworkConnectionToClient* conn = p.connectionToClient();
        if (im && conn) im->UpdateObserverLocation(*conn, p.position());
    };
    EntityHooks& e = EntityHooks::Current();
    e.RebuildObservers = [&manager](Entity& entity) {
        NetworkIdentity* id = entity.GetComponent<NetworkIdentity>();
        if (!id || !id->server()) return;
        InterestManagerCustom* im = manager.interestManager();
        // Going through the custom manager also updates the object's record. A direct rebuild
        // would leave the old key there, and the next pass would see a difference and rebuild the
        // object again.
        if (im && id->server()->interestManager() == im) im->RebuildObserversOf(*id);
        else id->server()->RebuildObservers(*id);
    };
    e.OverlapSphere = &OverlapEntities;
    e.InsertLog = [](const std::string& actor, const std::string& other, const std::string& kind,
                     const std::string& itemId, const std::string& itemName, int64_t money) {
        // A failed log row is reported and dropped, so the game action that caused it carries on.
        try {
            Database::InsertLog(actor, other, kind, itemId, itemName, money);
        } catch (const std::exception& ex) {
            Log::Error(std::string("log row not written: ") + ex.what());
        }
    };
    e.GetEventIsActive = [](const std::string& code) { return Database::GetEventIsActive(code); };
    EventHooks& ev = EventHooks::Current();
    ev.OpenEnterance = [&manager] { manager.OpenEnterance(); };
    ev.CloseEnterance = [&manager] { manager.CloseEnterance(); };
    // Reads the manager's field at each call, so opening or closing the entrance shows at once;
    // the channel below works the same way.
    ev.IsEntranceOpen = [&manager] { return manager.GameEnterance; };
    ev.channel = [&manager] { return manager.channel; };
    ItemServices::Current().CanEquip = &UsableItems::CanEquip;
    WireChatForServer([&manager] { return manager.MapNation; }, [&manager] { GetKingInfos(manager.settings); });
    // A zone change (realms, events) leaves the party through the social feature.
    if (!TravelHooks::Current().PartyLeave)
        TravelHooks::Current().PartyLeave = [](Player& p) {
            // The social hook is read when a player leaves, so it may be bound after this point;
            // while it is empty nothing happens.
            if (auto& leave = SocialHooks::Current().PartyLeave) leave(p);
        };
    ChatHooks::Current().SaveAllPlayers = [&manager] { manager.SavePlayers(); };
    ChatHooks::Current().AccountVerified = [](const std::string& account) { return Database::IsPlayerActive(account); };
    RegisterServerGmWords(manager);
    // Web mall purchases left without an answer (a failed transfer, a stop mid-request).
    ItemMall::AskPendingAgain();
    manager.Repeat(ItemMall::kAskAgainEverySeconds, ItemMall::kAskAgainEverySeconds, [] { ItemMall::AskPendingAgain(); },
                   "ItemMallAskAgain");
    // Settings go in before the spawn below, so code that runs as an object spawns finds both
    // hooks and settings in place.
    ReloadFeatureSettings(manager.settings, manager.realmCount);
    int spawned = SpawnSceneObjects(server);
    if (spawned > 0) Log::Info("spawned " + std::to_string(spawned) + " scene object(s)");
}
