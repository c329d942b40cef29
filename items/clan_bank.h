#pragma once
// The clan bank on the server: 168 slots and a gold balance per clan, changed only by the clan's
// master at a bank NPC. Each player holds a copy loaded on first request; every change is one
// transaction that reads the stored row, refuses (and re-sends the stored bank) when the slots or
// gold it moves differ from the player's copy, and writes the clan bank row, the character row
// and the log row together. The copy and the bag change after the commit.
#include <cstdint>
#include <functional>
#include <string>

#include "net/game_types.h"

class Player;

struct ClanBankHooks {
    // Guild.MasterName of a clan record (the social feature fills it). Unbound: nobody is master.
    std::function<std::string(const Guild&)> MasterName;

    static ClanBankHooks& Current();
    static void ResetForTests();
};

namespace ClanBankOps {

// Loads the clan bank into the player's empty copy and sends it with its balance.
void CmdSyncClanBank(Player& p);

// The clan halves of the bank commands (their ClanBank flag set).
void SwapInventoryBank(Player& p, int32_t fromIndex, int32_t toIndex);
void SwapBankBank(Player& p, int32_t fromIndex, int32_t toIndex);
void SwapBankInventory(Player& p, int32_t fromIndex, int32_t toIndex);
void MoneyIn(Player& p, int32_t amount);
void MoneyOut(Player& p, int32_t amount);

}  // namespace ClanBankOps
