#pragma once
// The chat server module: whispers, clan lines, global and king lines between players on
// different map servers. A connection speaks only under the character that a map server signed
// for it; paid lines need a one-time permit.
#include <cstdint>
#include <map>
#include <optional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_modules.h"

namespace Halvex {

class HalvexNetworkMessage;

class ChatServer : public HalvexModule {
public:
    ChatServer() = default;
    explicit ChatServer(const nlohmann::json& settings);
    std::string FullName() const override { return "Halvex.ChatServer"; }

    // The shared key of the map servers ("chat_key"); never logged.
    std::string chatKey;
    // Lines a connection may send in a burst, and how many more it earns per second.
    double lineBudget = 20;
    double lineBudgetPerSecond = 2;
    static constexpr std::size_t kMaxLineUnits = 8000;

    HalvexServer* server = nullptr;
    std::map<int, std::string> ConnectedPlayers;
    std::map<std::string, int> ConnectedPlayersConnIdFromNick;
    std::map<int, std::string> PlayersClan;
    std::map<std::string, std::vector<int>> Clans;
    std::vector<int> ElfPlayers, OrkPlayers;
    std::map<int, bool> IsChatBlocked;
    // When each registration's token runs out (Unix seconds).
    std::map<int, std::int64_t> RegistrationExpiry;
    // The token each registration stands on, as the revocations left it.
    std::map<int, ChatToken> Registrations;
    // Used permits and revocations live here (written whole, atomically) so that a restart within
    // their lifetime forgets neither; empty: in memory only.
    std::string statePath;

    void Initialize(HalvexServer& server, ModuleManager& manager) override;

    void HandlePM(HalvexNetworkMessage& msg);
    void SetupCharacter(HalvexNetworkMessage& msg);
    void RegisterCharacter(HalvexNetworkMessage& msg);
    void HandlePMBlock(HalvexNetworkMessage& msg);
    void HandleClanMessage(HalvexNetworkMessage& msg);
    void HandleGlobalMessage(HalvexNetworkMessage& msg);
    void HandleGlobalKingMessage(HalvexNetworkMessage& msg);
    void HandlePermittedGlobalMessage(HalvexNetworkMessage& msg);
    void HandlePermittedGlobalKingMessage(HalvexNetworkMessage& msg);
    void HandleRevokeCharacter(HalvexNetworkMessage& msg);

    // Reads `statePath` (a missing file is an empty state); false with the reason logged when it
    // cannot be read.
    bool LoadState();
    // Applies a revocation to the registrations and keeps it for the tokens still to come.
    void Revoke(const ChatRevocation& r);

    // A lost connection: only the entries that point to it go.
    void ForgetConnection(int connectionId);
    // Drops registrations whose token ran out and permits past their use.
    void ExpireRegistrations();
    // No "<", ">" or "#", at most 8,000 UTF-16 units.
    static bool LineAllowed(const std::string& text);

private:
    std::int64_t Now() const;
    // The registered name of a connection that may send one more line now, else nullptr.
    const std::string* Speaker(int connectionId);
    // The permit of a paid line when it is good, of this kind and sender, and not used before.
    std::optional<ChatPermit> UsePermit(int connectionId, const std::string& sender, const std::string& permit,
                                        const std::string& line, PermitKind kind);
    // The token as the kept revocations leave it; nullopt when one voids it.
    std::optional<ChatToken> Revised(ChatToken token) const;
    bool Muted(int connectionId) const;
    void SaveState();

    struct Budget {
        double tokens = 0;
        double at = 0;
        bool warned = false;
    };
    std::map<int, Budget> budgets_;
    std::map<std::string, std::int64_t> usedPermits_;
    std::vector<ChatRevocation> revocations_;
};

void RegisterChatServerComponents();

}  // namespace Halvex
