#pragma once
// The item workshop's registration: every command and client call of the anvil, the item
// break, crafting, the element change, the symbol market, the summon item and the item lock.
void RegisterWorkshopFeature();
