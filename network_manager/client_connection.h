#pragma once
// The phone client's end of the login road: connects to a map server, sends the login, keeps the
// character list and nation, sends the lobby messages, shows refusals and follows a map change.
// The client scenes drive it; tests use it as the client.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "network_manager/login_messages.h"
#include "net/network_client.h"

class Player;

class ClientConnection {
public:
    // The client's panels find their player through the first connection of the process.
    struct LocalPlayerOf {
        ClientConnection* connection;
        Player* operator()() const;
    };
    ClientConnection();
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // What the login sends; LoadFromPreferences fills them from the stored preferences.
    std::string account, password, socialToken;
    bool loginWithSocial = false;
    // 1 on the character-select scene ("serverSec"); 0 in a game scene, which then selects
    // selectedChr with nation at once.
    bool onCharacterSelect = true;
    int32_t selectedChr = 0;
    int32_t nation = 0;
    bool DontShowPopUp = false;
    // Whether the nation and zone received are written to the preference store.
    bool storePreferences = true;
    static constexpr const char* kVersion = "1.08552/android";

    // The encrypted "username", "pw", "socialLogintoken", "selectedChr", "nation", "serverIP",
    // "serverPort" and the plain "loginWithSocial"; the port is configuredPort + serverPort - 21.
    bool LoadFromPreferences(uint16_t configuredPort, std::string& host, uint16_t& port);

    void Connect(const std::string& host, uint16_t port);
    void Disconnect();
    bool connected() const { return client_.isConnected(); }
    // Connected (or connecting) but not yet ready.
    bool IsConnecting() const { return client_.active() && !client_.ready(); }
    NetworkClient& client() { return client_; }

    // Lobby requests.
    void CreateCharacter(const std::string& name, int32_t classIndex, int32_t slot);
    void DeleteCharacter(int32_t characterId);
    void selectNat(uint8_t nation);
    void SelectCharacter(int32_t characterId, uint8_t nation);

    // What arrived.
    std::optional<CharactersAvailableMsg> charactersAvailableMsg;
    bool isCharactersAvailableOnClient = false;
    int32_t lastCharactersAvailableMessage = 0;
    bool nationChoiceShown = false;
    std::vector<ErrorMsg> errors;
    std::optional<int32_t> teleportZone;
    bool clientConnectReceived = false;
    int disconnects = 0;

    // The popup: the language key (or fixed text) to show; default logs it.
    std::function<void(const std::string& text)> ShowPopup;
    std::function<void()> ShowAccountSuspended;
    // A map change: the zone was stored; the scene "mainScene" loads it (default: stored only).
    std::function<void(int32_t zone)> LoadZone;
    // The player object templates the server spawns, by class index (registered at Connect).
    std::vector<std::string> playerTemplates{"Warrior", "Rogue", "Mage", "Priest"};
    std::vector<uint32_t> playerAssetIds{101, 102, 103, 104};

private:
    void OnConnected();
    void OnDisconnected();
    void OnCharactersAvailable(CharactersAvailableMsg& m);
    void OnNationSelected(NationSelectedMsg& m);
    void OnClientReceivePopup(ErrorMsg& m);
    void OnClientTeleport(TeleportMsg& m);
    void ClientGameConnected(ClientConnectMsg& m);
    void Popup(const std::string& text);

    NetworkClient client_;
    bool ownsQuitHook_ = false;  // the AFK quit hook points at this connection
};
