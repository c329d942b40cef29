/*
 * Handles login on both ends of the master connection. The server part checks a login message
 * against the configured accounts and keeps one user entry per connection, which other modules
 * query by connection id. The client part sends the credentials, at each connection if they are
 * configured, and records the reply. Users and failure counts are dropped when their connection
 * closes.
 */
#include "chat/halvex/master_login.h"

#include <algorithm>

#include "chat/halvex/halvex_ids.h"
#include "chat/halvex/halvex_network.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"

namespace Halvex {

void ServerAuthentication::Initialize(HalvexServer& s, ModuleManager&) {
    server = &s;
    s.RegisterHandler<LoginMsg>([this](HalvexNetworkMessage& m) { HandleLoginMsg(m); });
    if (HalvexTransport* t = s.GetTransport()) t->OnServerDisconnected.Add([this](int id) { HandleDisconnect(id); });
}

void ServerAuthentication::HandleLoginMsg(HalvexNetworkMessage& msg) {
    auto m = msg.ReadMessage<LoginMsg>();
    const int conn = msg.connectionId();
    auto account = accounts.find(m.AccountName);
    // The order matters: account may only be read once it is known to exist, and an empty
    // verifySecret would throw if called. With no check installed, each login is refused.
    bool ok = account != accounts.end() && !m.AccountPassword.empty() && verifySecret &&
              verifySecret(m.AccountPassword, account->second.passwordHash);
    LoginResponseMsg answer;
    // An unknown name and a wrong password get the same answer, so the client cannot tell which of
    // them was the reason.
    if (!ok) {
        answer.Status = CallbackStatus::Error;
        msg.Reply(answer);
        Log::Warning("[ServerAuthentication] - login refused on connection " + std::to_string(conn));
        // A new connection counts from 0, so with the default of 3 the third refusal closes it. A
        // successful login in between clears the count.
        if (++failures_[conn] >= MaxFailedLogins) {
            Log::Warning("[ServerAuthentication] - closing connection " + std::to_string(conn) +
                         " after repeated failed logins");
            server->Disconnect(conn);
        }
        return;
    }
    failures_.erase(conn);
    auto user = std::find_if(registeredUsers.begin(), registeredUsers.end(),
                             [&](const UserContainer& u) { return u.connectionId == conn; });
    // A connection that is already logged in keeps its entry, so a repeated login returns the same
    // id.
    if (user == registeredUsers.end()) {
        registeredUsers.push_back({NewGuid(), m.AccountName, conn, account->second.service});
        // push_back may move the elements and invalidate user, so the iterator is taken again.
        user = registeredUsers.end() - 1;
    }
    UniqueId = user->uniqueId;
    answer.UniqueID = user->uniqueId;
    answer.Status = CallbackStatus::Success;
    msg.Reply(answer);
}

void ServerAuthentication::HandleDisconnect(int connectionId) {
    failures_.erase(connectionId);
    auto it = std::find_if(registeredUsers.begin(), registeredUsers.end(),
                           [&](const UserContainer& u) { return u.connectionId == connectionId; });
    if (it != registeredUsers.end()) registeredUsers.erase(it);
}

// Returns null for a connection without a login. The pointer leads into registeredUsers and must
// not be kept, since the next login or disconnect can invalidate it.
const UserContainer* ServerAuthentication::GetUserByConnection(int connectionId) const {
    for (const auto& u : registeredUsers)
        if (u.connectionId == connectionId) return &u;
    return nullptr;
}

bool ServerAuthentication::IsService(int connectionId) const {
    const UserContainer* u = GetUserByConnection(connectionId);
    return u && u->service;
}

void ClientAuthentication::Initialize(HalvexClient& c, ModuleManager&) {
    client = &c;
    if (HalvexTransport* t = c.GetTransport()) {
        // Runs at reconnects too, which is needed because the server forgets the user when the
        // connection closes. With an empty AccountName the caller has to send the login itself.
        t->OnClientConnected.Add([this] {
            if (!AccountName.empty()) SendLoginMsg(AccountName, AccountPassword);
        });
        t->OnClientDisconnected.Add([this] { loginSucessful = false; });
    }
}

void ClientAuthentication::SendLoginMsg(const std::string& username, const std::string& password) {
    LoginMsg m;
    m.AccountName = username;
    m.AccountPassword = password;
    // The reply arrives in a later frame, and null stands for a timeout. Only a Success reply sets
    // the flag and the id; the other outcomes leave both as they were.
    client->Send(m, [this](HalvexNetworkMessage* reply) {
        if (!reply) {
            Log::Error("[ClientAuthentication] - Callback Error: Login attempt timed out");
            return;
        }
        auto r = reply->ReadMessage<LoginResponseMsg>();
        switch (r.Status) {
            case CallbackStatus::Success:
                loginSucessful = true;
                uniqueID = r.UniqueID;
                loginResponse = "Login Successful!";
                Log::Info("[ClientAuthentication] - Login Successful!");
                OnLoginSuccess.Invoke();
                break;
            case CallbackStatus::Error: Log::Error("[ClientAuthentication] - Callback Error: Login error"); break;
            case CallbackStatus::Timeout:
                Log::Error("[ClientAuthentication] - Callback Error: Login attempt timed out");
                break;
            default: break;
        }
    });
}

void RegisterMasterLoginComponents() {
    Scene::RegisterComponent<ServerAuthentication>("ServerAuthentication");
    Scene::RegisterComponent<ClientAuthentication>("ClientAuthentication");
}

}  // namespace Halvex
