#pragma once
namespace Halvex {
// Every Halvex scene component: transport, server, client, module manager, tick rate and the modules.
void RegisterHalvexComponents();
}  // namespace Halvex
