#pragma once
// The magic anvil on the server: raising an item's level with a scroll (and a trina, and for
// jewellery two further copies), the stat bonus scrolls and the curse removal. Every command
// needs the player near the map's "MagicAnvil" NPC.
#include <cstdint>
#include <string>
#include <vector>

class Player;

namespace Anvil {

// The chance in thousandths of an upgrade of `arti` with the scroll kind (0 normal, 1 middle,
// 2 low); -1 when the table has no entry at that level. Jewellery ignores the trina.
int32_t Chance(const std::vector<int32_t>& table, int32_t arti, bool jewellery, bool trina, int32_t busType,
               int32_t itemClass);

void CmdArtiBas(Player& p, int32_t slot, bool trina, int32_t busType);
void CmdBonusBas(Player& p, int32_t slot, std::string bonusType);
void CmdCursedToNormalTaki(Player& p, int32_t slot);

// The answer to the owner's client.
void TargetUpgradeSonuc(Player& p, bool gecti, int32_t kaca);

}  // namespace Anvil
