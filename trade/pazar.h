#pragma once
// The market stall: a player in state PAZAR offers pieces of bag slots at unit prices; buyers
// pay the seller less the king's tax. The goods stay in the seller's bag until sold; the stall
// is three parallel synchronized lists that point into it.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "net/game_types.h"
#include "net/network_behaviour.h"
#include "net/sync_list.h"

class Player;

class PazarSYNC : public NetworkBehaviour {
public:
    PazarSYNC() { Bind(); }
    PazarSYNC(const PazarSYNC& other) : NetworkBehaviour(other), isBuyPazar(other.isBuyPazar) { Bind(); }

    static constexpr int32_t kMinLevel = 35;
    static constexpr float kPurchaseLock = 3.0f;

    SyncList<ItemSlot> pazarItems;       // the listed copies; amount = pieces left
    SyncList<float> pazarItemsFiyat;     // unit prices
    SyncList<int32_t> pazarItemsSlot;    // backing bag indexes 0..27
    bool isBuyPazar = false;             // only the sign board's look; nothing sets it

    // Client: the stall prop and the sign-board request of this player, every 0.3 s.
    void Update() override;

    static PazarSYNC* Of(const Player& p);

    // Number of offers (the shortest of the three lists).
    size_t Offers() const;
    bool AnyLeft() const;

private:
    void Bind() { SyncLists({&pazarItems, &pazarItemsFiyat, &pazarItemsSlot}); }
    float nextClientStep_ = 0;
};

namespace Pazar {

void PazarTemizle(Player& p);
void CmdPazarAc(Player& p, const std::vector<int32_t>& items, const std::vector<int64_t>& costs);
void CmdPazarKapat(Player& p);
void CmdItemSatinAl(Player& buyer, const std::string& playerName, int32_t slot, float fiyat, int32_t amount);

// Client: the set-up panel's offer list (slot -> price, in its own order) as the open command.
void acPazari(Player& local, const std::vector<std::pair<int32_t, int64_t>>& pazardakiItemler);
void kapatPazari(Player& local);

// The unit price x amount in the stall's single precision, and whether that can be charged.
float Total(float unitPrice, int32_t amount);
bool Chargeable(float total);

void Register();

}  // namespace Pazar
