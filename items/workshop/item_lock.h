#pragma once
// The item lock: a tradable item switches between free (cantTradable 0) and locked (2) once the
// web API confirms the pass code for the player's own account. The check runs while the frame
// goes on; its answer is applied only if the same item is still in the slot.
#include <cstdint>
#include <string>

class Player;
struct Item;

namespace ItemLock {

// The switched value: 0 -> 2, 2 -> 0; any other value (or an untradable definition) stays.
uint8_t Switched(const Item& item);
// Only the bare token counts as a confirmation.
bool Confirmed(const std::string& reply);

void CmdLockItem(Player& p, int32_t slot, std::string passcode);

}  // namespace ItemLock
