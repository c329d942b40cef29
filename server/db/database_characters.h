#pragma once
// The character row of characters_new as a plain record. The live player object sits above
// this library: the network manager copies a loaded record into it and fills one from it to save.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/item.h"

struct CharacterRecord {
    std::int32_t CharacterID = 0;
    std::string name, account, className;
    std::int32_t x = 0, y = 0, z = 0;  // whole numbers: the caller truncates toward zero
    std::int32_t level = 1, health = 0, mana = 0;
    std::int64_t experience = 0, skillExperience = 0, gold = 0, nationalPoint = 0;
    std::int32_t slot = 0, zone = 0;
    std::uint8_t str = 0, dex = 0, hp = 0, mp = 0, intt = 0;
    std::uint8_t GM = 0;
    std::int32_t kummandLeft = 0;
    std::string InventoryString;  // the stored item string of inventory and equipment
    std::string buffs, quests;    // the stored buff and quest texts
    std::int32_t Muted = 0;
    std::array<std::int32_t, 4> SkillTree{};
    std::string guildName;
    std::int32_t guildRank = 0;
    std::int64_t nationalPointMounthly = 0;
    std::int32_t BankIndex = -1, accountID = 0;

    // Filled by the full load (and read by the save).
    std::vector<ItemSlot> inventory, equipment, bank;
    std::optional<std::string> BankString;
    std::int64_t bankMoney = 0;
    std::int32_t PremiumType = 0, PremiumExpire = 0;
    std::string OnlineString;  // the login marker written at selection
    bool dontSaveMe = false, isInGloryArena = false;
};

// Sizes of the slot lists the full load makes: those of every class template (52 inventory
// slots for the stored layout; 25 equipment locations, the bags in 23 and 24).
struct CharacterLoadSizes {
    std::size_t inventory = 52;
    std::size_t equipment = 25;
};
