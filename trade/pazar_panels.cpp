#include "trade/pazar_panels.h"

#include "entities/player.h"
#include "platform/engine/scene.h"
#include "trade/pazar.h"

namespace PazarPanels {

void StallStep(Player& p, PazarSYNC& stall) {}
void Register() {}

}  // namespace PazarPanels
