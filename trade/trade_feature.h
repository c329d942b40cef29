#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/db/database_characters.h"

class Player;

// Binds every call of the trade and market stall feature, the state machine's trade and stall
// hooks and the stall's components. recordOf gives the save record of a live player.
void RegisterTradeFeature(std::function<CharacterRecord(const Player&)> recordOf);

// The components that scenes and templates name (the auction-house service, offline merchants,
// the exchange panel); before a scene loads.
void RegisterTradeComponents();

// The templates of trade's networked objects a client spawns by asset id (the offline merchant).
const std::vector<std::pair<uint32_t, std::string>>& TradeSpawnTemplates();
