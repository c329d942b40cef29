#pragma once
// Binds the feature libraries (play, movement, monsters, items) into the process: their scene
// components, their remote calls, the hooks they leave for the start-up, and the settings they
// read. The network manager calls these; nothing else needs to.
#include <cstdint>

class NetworkManagerMMO;
class NetworkServer;
struct ServerSettings;

// Scene components of every feature (both sides), before any scene or template loads. The
// "Player" type is built here with its "skills" list (skill names) from the template.
void RegisterFeatureComponents();

// Remote calls of every feature (both sides, before they connect; client and server must
// know the same ids). Runs before the gaps of the player call table are filled.
void RegisterFeatureCalls();

// Server start-up, once the server listens: binds the hooks to the manager's interest
// management and database, copies the settings, and spawns the networked objects placed in
// the scene (the monsters) for their observers.
void WireFeaturesForServer(NetworkManagerMMO& manager);

// After every settings load: the entity, combat and item settings follow the server's record.
void ReloadFeatureSettings(ServerSettings& settings, int32_t realmCount);

// Spawns every networked object placed in the loaded scene (scene id set) that is not yet
// spawned; returns how many.
int SpawnSceneObjects(NetworkServer& server);
