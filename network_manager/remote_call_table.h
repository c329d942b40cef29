#pragma once
// The remote calls of the player's two networked components, all under their fixed ids. The
// features register their bodies first; every call still without a body gets an entry that
// refuses it with a warning, so a peer learns nothing and the connection stays.
#include <string>
#include <vector>

#include <cstdint>
#include <functional>

// Fills the gaps of the table; returns "Component.Call" of each call that has no body yet.
// The login road's own calls get their bodies here first: CmdDisconnectFromServer,
// CmdChangeRealm, TargetSetRealmCount and TargetShowPopupMessage.
std::vector<std::string> RegisterPlayerCallTable();

// Every feature's remote calls that this build holds, then the table's gaps; both sides call it
// before they connect, so client and server know the same ids.
std::vector<std::string> RegisterAllRemoteCalls();

// Client side of the login road's calls (the client scenes set them).
struct LoginRoadClientHooks {
    static std::function<void(const std::string& key)>& ShowPopup();
    static std::function<void(int32_t realmCount, int32_t currentRealm)>& SetRealms();
};
