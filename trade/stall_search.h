#pragma once
// The search over every stall of this map server: live stalls of players in PAZAR and the
// offline merchants. A search also blocks upgrading and breaking items until the next login.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/game_types.h"
#include "platform/math/vector.h"

class Player;

namespace StallSearch {

constexpr size_t kMaxHits = 30;
constexpr size_t kHalf = 15;
constexpr float kStallTolerance = 0.5f;  // metres between a requested point and a stall

// The hits for an item id, trimmed to the 15 cheapest and the 15 dearest past 30.
std::vector<MerchantScrollItems> Gather(const std::string& itemID, int32_t itemArti, bool searchForArti);
std::vector<MerchantScrollItems> Trim(std::vector<MerchantScrollItems> hits);

void CmdSearchPazar(Player& p, int32_t itemArti, bool searchForArti, std::string itemID);
// Moves the player only to an open stall within kStallTolerance of the point.
void CmdGetWeaponPos(Player& p, Vector3 position);

void Register();

}  // namespace StallSearch
