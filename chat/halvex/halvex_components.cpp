/*
 * Gathers the component registration of all Halvex modules into one call for the host program.
 */
#include "chat/halvex/halvex_components.h"

#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_server.h"
#include "chat/halvex/game_registry.h"
#include "chat/halvex/master_login.h"
#include "chat/halvex/master_spawner.h"
#include "chat/halvex/matchmaking.h"
#include "chat/halvex/process_spawner.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"

namespace Halvex {
// Nothing here discovers modules by itself: a new one needs its own Register function and a line
// here.
void RegisterHalvexComponents() {
    RegisterHalvexNetworkComponents();
    RegisterHalvexModuleComponents();
    RegisterChatServerComponents();
    RegisterChatClientComponents();
    RegisterMasterLoginComponents();
    RegisterMasterSpawnerComponents();
    RegisterGameRegistryComponents();
    RegisterMatchMakingComponents();
    RegisterProcessSpawnerComponents();
}
}  // namespace Halvex
