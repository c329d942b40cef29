#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/item.h"

// The database's text form of a list of item slots: one 33-character entry plus "," per
// occupied slot, "0," per empty one (character inventory + equipment, account and clan banks).
namespace ItemString {

constexpr std::size_t kInventoryEntries = 52;  // entries before the equipment part
constexpr std::size_t kBankSlots = 168;

// Appends one slot. Throws std::invalid_argument for values the layout cannot hold (the text
// would shift every later field): arti > 999, an "IT" amount > 9999, a flag > 9, an id of
// the wrong length.
void AppendSlot(std::string& out, const ItemSlot& slot);
std::string Write(const std::vector<ItemSlot>& slots);
// The save's form: a slot that the layout cannot hold is written empty and reported in full
// as a fault (owner, list, index and every value of the slot), so that the rest of the list
// is stored and the slot can be restored by hand.
std::string WriteKeeping(const std::vector<ItemSlot>& slots, const std::string& owner, const char* list,
                         std::size_t firstIndex = 0);
void AppendSlotKeeping(std::string& out, const ItemSlot& slot, const std::string& owner, const char* list,
                       std::size_t index);
// The full text of a slot for fault reports.
std::string Describe(const ItemSlot& slot);

// A start kit for one new character: every upgradable item gets its own random 7-letter
// identifier in place; every other character of the text stays as it is.
std::string WithFreshIdentifiers(const std::string& text);

// The loaders: each appends its empty slots to the (empty) list, then reads the text.
void LoadInventory(std::vector<ItemSlot>& inventory, std::size_t inventorySize, const std::string& inventoryText);
void LoadEquipment(std::vector<ItemSlot>& equipment, std::size_t equipmentCount, const std::string& inventoryText);
// Returns the text to keep as the player's bank string (nullopt for no text).
std::optional<std::string> LoadBank(std::vector<ItemSlot>& bank, const std::optional<std::string>& bankText);
// Reads (or creates) the clan's bank row; returns its money.
std::int64_t LoadClanBank(std::vector<ItemSlot>& clanBank, const std::string& clanName);

}  // namespace ItemString
