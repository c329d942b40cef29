#pragma once
// The chat-server client of a phone client: registers the local character with the token its map
// server signed, sends whispers, clan lines and permitted paid lines, and hands what arrives to
// the game through its hooks. Map servers never create one.
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "chat/halvex/halvex_modules.h"

namespace Halvex {

class HalvexNetworkMessage;

struct ChatClientHooks {
    std::function<void(const std::string& sender, const std::string& message)> OnPM, OnClanMessage, OnGlobalMessage,
        OnGlobalKingMessage;
    // Asks the map server for a king permit for this text (the line waits for it).
    std::function<void(const std::string& text)> RequestKingPermit;
};

class ChatClient : public HalvexModule {
public:
    ChatClient() = default;
    explicit ChatClient(const nlohmann::json& settings);
    ~ChatClient() override;
    std::string FullName() const override { return "Halvex.ChatClient"; }

    static ChatClient* instance;
    static constexpr float kSetupPeriod = 120;

    HalvexClient* client = nullptr;
    ChatClientHooks hooks;
    float lastUpdateTime = 0;
    // The chat server acknowledged the current token on this connection.
    bool registered = false;

    void Awake() override;
    void Initialize(HalvexClient& client, ModuleManager& manager) override;
    void Update() override;

    // The map server's token: kept, and registered at once and at every connect.
    void SetEt(const std::string& token);
    void SendPM(const std::string& from, const std::string& to, const std::string& msg);
    void SendClanMessage(const std::string& characterName, const std::string& message);
    // Needs a global permit from the map server; without one the line is dropped.
    void SendGlobalMessage(const std::string& characterName, const std::string& message);
    // Without a king permit the line waits for the one it asks for.
    void SendGlobalKingMessage(const std::string& characterName, const std::string& message, int nation);
    void PMBlockChange(bool allow);
    // A one-time permit from the map server: kind "global" or "king".
    void TakePermit(const std::string& kind, const std::string& permit);

    const std::string& token() const { return token_; }

    void HandlePM(HalvexNetworkMessage& msg);
    void HandleClanMessage(HalvexNetworkMessage& msg);
    void HandleCharacterSetted(HalvexNetworkMessage& msg);
    void HandleGlobalMessage(HalvexNetworkMessage& msg);
    void HandleGlobalKingMessage(HalvexNetworkMessage& msg);

private:
    void Register();
    // Sends through the Halvex client; before Initialize has set it, the line is logged and dropped.
    template <class T> void Send(const T& message, const char* what);
    void SendKing(const std::string& name, const std::string& message, int nation, const std::string& permit);
    std::string token_;
    bool blocked_ = false;
    bool wasConnected_ = false;
    std::optional<std::string> globalPermit_;
    // King permits pushed by the map server (gift and boss confirmations) before their lines.
    std::vector<std::string> kingPermits_;
    struct KingLine {
        std::string name, message;
        int nation = 0;
    };
    std::vector<KingLine> waitingKingLines_;
};

void RegisterChatClientComponents();

}  // namespace Halvex
