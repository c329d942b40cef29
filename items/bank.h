#pragma once
// The personal bank on the server: 168 slots and a gold balance per account, reached at a bank
// NPC. Every move between bag and bank is stored at once, bag and bank in one transaction, and
// the player changes in memory only after the commit. A command whose ClanBank flag is set is
// served by the clan bank (items/clan_bank.h).
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"
#include "server/db/database_characters.h"

class BankUI;
class Player;

struct BankHooks {
    // The player's target is a live bank NPC within the player's interactionRange. Unbound: no
    // NPC is ever in reach, so nothing moves.
    std::function<bool(Player&)> BankNpcInReach;
    // The character row of the live player (the network manager's copy). Unbound: moves refused.
    std::function<CharacterRecord(const Player&)> RecordOf;

    static BankHooks& Current();
    static void ResetForTests();
};

// Per-player state of the bank feature, on the player's object (server and client).
class PlayerBankState : public Component {
public:
    bool BankSet = false;              // sent to the client (server) or received (client)
    double lastSaveMe = -1.0e9;        // game time of the last save the client asked for
    BankUI* bankUI = nullptr;          // client: the bank panel that last drew itself

    static PlayerBankState& Of(Player& player);
};

namespace Bank {

constexpr int32_t kBankSlots = 168;
// A client may ask for a save at most this often.
constexpr double kSaveMeInterval = 5.0;

// Sends the whole personal bank and its balance to the owner.
void BankSync(Player& p);

// --- command bodies (server) ---
void CmdBankSetRequest(Player& p);
void CmdSwapInventoryBank(Player& p, int32_t fromIndex, int32_t toIndex, bool ClanBank);
void CmdSwapBankBank(Player& p, int32_t fromIndex, int32_t toIndex, bool ClanBank);
void CmdSwapBankInventory(Player& p, int32_t fromIndex, int32_t toIndex, bool ClanBank);
void CmdSwapMoneyInvToBank(Player& p, int32_t amount, bool ClanBank);
void CmdSwapMoneyBankToInv(Player& p, int32_t amount, bool ClanBank);

// True when a client's save request may run now (and records it): one per kSaveMeInterval.
bool SaveMeAllowed(Player& p);

// --- client bodies ---
void TargetBankSync(Player& p, std::vector<ItemSlot> bankComes);
void TargetBankMoneySync(Player& p, int64_t money);
void TargetClanBankSync(Player& p, std::vector<ItemSlot> bankComes);
void TargetClanBankMoneySync(Player& p, int64_t money);

// Binds the bank calls (called by the items registration).
void Register();

}  // namespace Bank
