#pragma once

// Binds every party, whisper, letter and web identity call of the player, the
// hooks lower code runs (party leave, destroy step, start on the server, the
// loot code's member removal, the mining wait) and the client components.
#include <functional>

#include "server/db/database_characters.h"

class Player;

// recordOf builds the saved row of a character (the clan commands save members).
void RegisterSocialFeature(std::function<CharacterRecord(const Player&)> recordOf = {});
