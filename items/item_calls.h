#pragma once

// Binds the server bodies of the player's inventory and loot commands, and the
// client body of the monster-dead call, into the remote call table.
void RegisterItemCalls();
