#pragma once
// Login on the master: only configured accounts, checked against their salted hashes; the
// matchmaking and registry modules take their users from here.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_transport.h"

namespace Halvex {

class HalvexNetworkMessage;

struct UserContainer {
    std::string uniqueId;
    std::string username;
    int connectionId = 0;
    bool service = false;  // a spawner or game server, allowed to register and report
};

// One accepted account: the stored salted hash and whether it is a service account.
struct MasterAccount {
    std::string passwordHash;
    bool service = false;
};

class ServerAuthentication : public HalvexModule {
public:
    std::string FullName() const override { return "Halvex.ServerAuthentication"; }
    // Always enforced: there is no open mode and no built-in account.
    std::map<std::string, MasterAccount> accounts;
    // Checks a password against a stored hash (filled by the program with the login road's check).
    std::function<bool(const std::string& password, const std::string& stored)> verifySecret;
    // Failed logins after which a connection is closed.
    int MaxFailedLogins = 3;

    HalvexServer* server = nullptr;
    std::vector<UserContainer> registeredUsers;
    std::string UniqueId;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;
    void HandleLoginMsg(HalvexNetworkMessage& msg);
    void HandleDisconnect(int connectionId);
    const UserContainer* GetUserByConnection(int connectionId) const;
    // A logged-in service account on this connection.
    bool IsService(int connectionId) const;

private:
    std::map<int, int> failures_;
};

class ClientAuthentication : public HalvexModule {
public:
    std::string FullName() const override { return "Halvex.ClientAuthentication"; }
    // When set, the module logs in with them at every connection.
    std::string AccountName, AccountPassword;

    HalvexClient* client = nullptr;
    std::string uniqueID;
    std::string loginResponse;
    bool loginSucessful = false;
    // Called after each successful login.
    TransportEventList<> OnLoginSuccess;

    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void SendLoginMsg(const std::string& username, const std::string& password);
};

void RegisterMasterLoginComponents();

}  // namespace Halvex
