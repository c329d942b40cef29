#pragma once
#include <functional>

#include "server/db/database_characters.h"

class Player;

// Binds the server bodies of the player's inventory, loot and bank commands, and the
// client bodies of the monster-dead and bank calls, into the remote call table.
// `recordOf` gives the stored form of a live player, for the bank's one-transaction moves.
void RegisterItemCalls(std::function<CharacterRecord(const Player&)> recordOf = {});
