#pragma once
// The client panels of the market stall: the set-up panel with its inventory cells and offer
// list, the close button, the sign boards over stalls within 3 m, and the stall viewer with its
// tooltips and buy dialog. No panel changes game state by itself; they send the stall commands.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Player;
class PazarSYNC;

namespace PazarPanels {
// Player.UpdateClient's stall step (every 0.3 s): the stall prop under a player in PAZAR and the
// sign-board request when the local player is within 3 m.
void StallStep(Player& p, PazarSYNC& stall);
void Register();
}  // namespace PazarPanels
