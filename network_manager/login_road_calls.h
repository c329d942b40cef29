#pragma once
// The login road's remote calls (leaving the server, realms, the bank panel's save) and the
// player placement they use. Part of the network manager's registration.
#include <cstdint>
#include <functional>
#include <string>

class Player;

void RegisterLoginRoadFeature();

namespace PlayerPlacement {
// The player's observer zone becomes the zone (only players of that zone see it), then it
// leaves its party (the party feature's hook).
void ChangeObserverZone(Player& p, int32_t zone);
// Server: back to the map's start point without the town command's rules: the target goes,
// the action is cancelled and the player stands within 5 units of the point.
void TownNoCmd(Player& p);
}  // namespace PlayerPlacement

// Client side of the login road's calls (the client scenes set them).
struct LoginRoadClientHooks {
    static std::function<void(const std::string& key)>& ShowPopup();
    static std::function<void(int32_t realmCount, int32_t currentRealm)>& SetRealms();
};
