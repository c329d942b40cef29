#pragma once
// The login road's remote calls (leaving the server, realms, the bank panel's save) and the
// realm choice. Part of the network manager's registration.
#include <cstdint>
#include <functional>
#include <string>


void RegisterLoginRoadFeature();


// Client side of the login road's calls (the client scenes set them).
struct LoginRoadClientHooks {
    static std::function<void(const std::string& key)>& ShowPopup();
    static std::function<void(int32_t realmCount, int32_t currentRealm)>& SetRealms();
};
