#pragma once
// An offline merchant: a stall a player leaves on the map. Its goods left the owner's bag as
// auction listings when it was placed; it is a window onto those rows, and each purchase from it
// is an auction-house purchase. It lives only in this server's memory, on channel 0.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/item.h"
#include "net/network_behaviour.h"
#include "net/sync_list.h"
#include "net/sync_var.h"
#include "platform/engine/dates.h"

class Player;
class NetworkIdentity;

class OfflineSlaveMerchant : public NetworkBehaviour {
public:
    static constexpr const char* kTemplate = "AFKMerchant";
    static constexpr uint32_t kAssetId = 401;
    static constexpr float kExpiryCheck = 120.0f;
    static constexpr float kNearRadius = 2.0f;
    static constexpr size_t kMaxListings = 10;

    OfflineSlaveMerchant() { Bind(); }
    OfflineSlaveMerchant(const OfflineSlaveMerchant& other)
        : NetworkBehaviour(other), PazarOwner(other.PazarOwner), PazarOwnerAccount(other.PazarOwnerAccount),
          PazarOwnerCharID(other.PazarOwnerCharID) {
        Bind();
    }

    SyncVar<std::string> PazarOwner;
    SyncVar<std::string> PazarOwnerAccount;
    SyncVar<int32_t> PazarOwnerCharID;
    SyncList<ItemSlot> pazarItems;
    SyncList<float> pazarItemsFiyat;
    SyncList<int32_t> pazarItemsTradingShackID;
    SceneObject* MyMerchant = nullptr;  // client: the owner's marker
    Dates::Time lastTime{};             // server: expiry

    size_t Offers() const;
    bool AnyLeft() const;

    void OnStartServer() override;
    void OnStartClient() override;
    // Server: ends the merchant when its time is up.
    void ControlActive();
    // Server: unregisters and destroys it for all observers.
    void Close();

private:
    void Bind() {
        SyncLists({&pazarItems, &pazarItemsFiyat, &pazarItemsTradingShackID});
        SyncFields({&PazarOwner, &PazarOwnerAccount, &PazarOwnerCharID});
    }
};

namespace OfflineMerchant {
void CmdOpenSlaveMerchant(Player& p, const std::vector<int32_t>& items, const std::vector<int64_t>& costs);
void CmdSlaveMerchantItemSatinAl(Player& p, NetworkIdentity* identy, int32_t slot, float fiyat, int32_t amount);
void CmdCloseSlaveMerchant(Player& p);
void CmdGetIsThereAnySlaveMerchant(Player& p);
void CmdTeleportToMineSlaveMerchant(Player& p);

// Client: the set-up panel's offer list (slot -> price) as the placing command.
void SendOpen(Player& local, const std::vector<std::pair<int32_t, int64_t>>& offers);
// Client: an order of pieces of one offer of a merchant.
void SendBuy(Player& local, OfflineSlaveMerchant& m, int32_t slot, float fiyat, int32_t amount);

// Client: the merchants of the active scene (objects tagged "AFKMerchant").
std::vector<OfflineSlaveMerchant*> InScene();

void Register();
}  // namespace OfflineMerchant
