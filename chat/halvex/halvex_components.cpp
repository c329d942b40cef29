#include "chat/halvex/halvex_components.h"

#include "chat/halvex/chat_server.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"

namespace Halvex {
void RegisterHalvexComponents() {
    RegisterHalvexNetworkComponents();
    RegisterHalvexModuleComponents();
    RegisterChatServerComponents();
}
}  // namespace Halvex
