/*
 * Carries a login from the stored preferences to a character in the world. The public fields are
 * filled first, by LoadFromPreferences or directly, because OnConnected builds the login from them
 * as soon as the connection stands. Connect registers how spawned objects are built and destroyed
 * before it opens the connection, and OnConnected registers the message handlers before it sends
 * anything. The answers then update the same fields, the preferences and the callbacks that the
 * scenes have set.
 */
#include "network_manager/client_connection.h"

#include <climits>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts_client.h"
#include "events/dungeons/dungeons.h"
#include "foundation/utils.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/remote_call_table.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/numbers.h"
#include "platform/engine/scene.h"
#include "platform/prefs/encrypted_prefs.h"
#include "platform/prefs/prefs.h"
#include "trade/trade_feature.h"
#include "world/feature/world_feature.h"

// Asked afresh at each call, so it follows a change of the local player; null while there is none
// or when its object carries no Player.
Player* ClientConnection::LocalPlayerOf::operator()() const {
    NetworkIdentity* id = connection->client_.localPlayer();
    return id ? id->GetComponent<Player>() : nullptr;
}

// The callbacks hold this pointer, so the object must stay at its address, and the destructor has
// to take them back.
ClientConnection::ClientConnection() {
    client_.OnConnected = [this] { OnConnected(); };
    client_.OnDisconnected = [this] { OnDisconnected(); };
    client_.AttachToFrameLoop();
}

// Hooks and callbacks are cleared before the final Disconnect, so closing the connection cannot
// call back into an object that is being destroyed. The quit hook is cleared only by the
// connection that set it.
ClientConnection::~ClientConnection() {
    if (ownsQuitHook_) PlayerClientHooks::Current().DisconnectAndQuit = nullptr;
    // Only while the hook still points here (a test may have set its own since).
    if (auto* h = Utils::ClientLocalPlayerHook().target<LocalPlayerOf>(); h && h->connection == this)
        Utils::ClientLocalPlayerHook() = nullptr;
    client_.OnConnected = nullptr;
    client_.OnDisconnected = nullptr;
    client_.DetachFromFrameLoop();
    client_.Disconnect();
}

// Returns true only when the stored port is usable. On false, port holds configuredPort, while
// host and the login fields have been filled all the same.
bool ClientConnection::LoadFromPreferences(uint16_t configuredPort, std::string& host, uint16_t& port) {
    account = EncryptedPrefs::GetString("username");
    password = EncryptedPrefs::GetString("pw");
    socialToken = EncryptedPrefs::GetString("socialLogintoken");
    loginWithSocial = Prefs::GetInt("loginWithSocial") == 1;
    selectedChr = EncryptedPrefs::GetInt("selectedChr");
    nation = EncryptedPrefs::GetInt("nation");
    host = EncryptedPrefs::GetString("serverIP");
    // An int32 key, as channel admission and the channel switch write it.
    std::optional<int32_t> serverPort;
    // INT32_MIN is the fallback that marks a value which cannot be read as a number; it is treated
    // like a missing key.
    if (EncryptedPrefs::HasKey("serverPort")) serverPort = EncryptedPrefs::GetInt("serverPort", INT32_MIN);
    if (!serverPort || *serverPort == INT32_MIN) {
        Log::Error("the preference serverPort holds no number");
        port = configuredPort;
        return false;
    }
    // With a configured port of 7000, a stored 21 gives 7000 and a stored 23 gives 7002. The sum
    // is kept in 32 bits so that the range test sees a negative or too large result before it is
    // narrowed.
    int32_t p = int32_t{configuredPort} + *serverPort - 21;
    if (p <= 0 || p > 65535) {
        Log::Error("the preference serverPort gives the port " + std::to_string(p));
        port = configuredPort;
        return false;
    }
    port = static_cast<uint16_t>(p);
    return true;
}

void ClientConnection::Connect(const std::string& host, uint16_t port) {
    RegisterAllRemoteCalls();
    // Templates and asset ids are paired by position; if one list is longer, its surplus is not
    // registered.
    for (std::size_t i = 0; i < playerTemplates.size() && i < playerAssetIds.size(); ++i) {
        std::string name = playerTemplates[i];
        client_.RegisterSpawnHandler(
            playerAssetIds[i],
            [name](const ObjectSpawnMessage& m) -> SceneObject* {
                return &Scene::Instantiate(name, m.position, m.rotation);
            },
            [](SceneObject& o) { Scene::Destroy(o); });
    }
    for (const auto& templates : {WorldSpawnTemplates(), TradeSpawnTemplates(), DungeonSpawnTemplates()})
      for (const auto& [assetId, name] : templates)
        client_.RegisterSpawnHandler(
            assetId, [name](const ObjectSpawnMessage& m) { return &Scene::Instantiate(name, m.position, m.rotation); },
            [](SceneObject& o) { Scene::Destroy(o); });
    // A realm's copies of the scene's monsters are built from the scene objects they copy.
    for (NetworkIdentity* original : Scene::FindComponents<NetworkIdentity>(true)) {
        // An id of 0 marks an object without realm copies, and it gets no handler.
        uint32_t asset = original ? RealmCopyAssetId(original->sceneId) : 0;
        if (!asset) continue;
        // The handler may run long after this loop, when the original could be gone. The handle
        // lets it notice that and return null instead of copying a dead object.
        Handle<SceneObject> from(&original->sceneObject());
        client_.RegisterSpawnHandler(
            asset,
            [from](const ObjectSpawnMessage&) -> SceneObject* {
                if (!from) return nullptr;
                SceneObject& copy = Scene::Instantiate(*from.Get());
                // The search takes in inactive originals as well, so the copy is switched on
                // explicitly.
                copy.SetActive(true);
                return &copy;
            },
            [](SceneObject& o) { Scene::Destroy(o); });
    }
    // The server's order to leave an idle game: disconnect and quit.
    if (!PlayerClientHooks::Current().DisconnectAndQuit) {
        ownsQuitHook_ = true;
        PlayerClientHooks::Current().DisconnectAndQuit = [this] {
            // Set before the disconnect, because OnDisconnected reads it to decide whether to show
            // the popup.
            DontShowPopUp = true;
            client_.Disconnect();
            Application::Quit();
        };
    }
    // The panels of the client ask for the local player; the first connection of the process
    // answers (tests with several clients in one process set their own).
    if (!Utils::ClientLocalPlayerHook()) Utils::ClientLocalPlayerHook() = LocalPlayerOf{this};
    client_.Connect(host, port);
}

void ClientConnection::Disconnect() { client_.Disconnect(); }

void ClientConnection::OnConnected() {
    NetSide::clientActive = true;
    client_.RegisterHandler<CharactersAvailableMsg>([this](CharactersAvailableMsg& m) { OnCharactersAvailable(m); });
    client_.RegisterHandler<ClientConnectMsg>([this](ClientConnectMsg& m) { ClientGameConnected(m); });
    client_.RegisterHandler<ErrorMsg>([this](ErrorMsg& m) { OnClientReceivePopup(m); });
    client_.RegisterHandler<TeleportMsg>([this](TeleportMsg& m) { OnClientTeleport(m); });
    client_.RegisterHandler<NationSelectedMsg>([this](NationSelectedMsg& m) { OnNationSelected(m); });
    // With 0, the ClientConnectMsg handler goes on to select selectedChr without a further step by
    // the user.
    int32_t charSelect = onCharacterSelect ? 1 : 0;
    if (loginWithSocial) {
        LoginMsgSocial m;
        m.account = account;
        m.platform = std::nullopt;
        m.token = socialToken;
        m.version = kVersion;
        m.isCharSelect = charSelect;
        client_.Send(m);
    } else {
        client_.Send(LoginMsg{account, password, "", kVersion, charSelect});
    }
    client_.Ready();
}

void ClientConnection::OnDisconnected() {
    ++disconnects;
    NetSide::clientActive = false;
    // A lost connection is announced only on the character-select scene; in a game scene only the
    // counter and the flag change.
    if (onCharacterSelect && !DontShowPopUp) Popup("Disconnected from server.");
}

void ClientConnection::CreateCharacter(const std::string& name, int32_t classIndex, int32_t slot) {
    CharacterCreateMsg m;
    m.name = name;
    m.classIndex = classIndex;
    m.slot = slot;
    client_.Send(m);
}

void ClientConnection::DeleteCharacter(int32_t characterId) { client_.Send(CharacterDeleteMsg{characterId}); }

void ClientConnection::selectNat(uint8_t n) { client_.Send(SelectNationMsg{n, account}); }

void ClientConnection::SelectCharacter(int32_t characterId, uint8_t n) {
    client_.Send(CharacterSelectMsg{characterId, n});
}

void ClientConnection::OnCharactersAvailable(CharactersAvailableMsg& m) {
    charactersAvailableMsg = m;
    isCharactersAvailableOnClient = true;
    // Rises with each list, so a reader that remembers the last number can tell a new list from
    // one it has already handled.
    ++lastCharactersAvailableMessage;
    // Nation 0 means the account has not chosen yet: the choice is shown, and the nation held here
    // and in the preferences stays as it was.
    if (m.nation != 0) {
        nation = m.nation;
        nationChoiceShown = false;
        if (storePreferences) {
            EncryptedPrefs::SetInt("nation", nation);
            EncryptedPrefs::Save();
        }
    } else {
        nationChoiceShown = true;
    }
}

void ClientConnection::OnNationSelected(NationSelectedMsg& m) {
    nation = m.nation;
    nationChoiceShown = false;
    if (storePreferences) {
        EncryptedPrefs::SetInt("nation", nation);
        EncryptedPrefs::Save();
    }
}

void ClientConnection::OnClientReceivePopup(ErrorMsg& m) {
    errors.push_back(m);
    // Without a ShowAccountSuspended callback the suspension falls back to the ordinary popup,
    // with its key as the text.
    if (m.text == "try_again_later_suspended" && ShowAccountSuspended)
        ShowAccountSuspended();
    else
        Popup(m.text);
    // Comes after the popup, so the reason is shown before the connection closes.
    if (m.causesDisconnect) client_.Disconnect();
}

// Leaves the server first and stores the zone before calling LoadZone, so the new scene can read
// it from the preferences. LoadZone comes last because it may replace the scene that holds this
// connection.
void ClientConnection::OnClientTeleport(TeleportMsg& m) {
    client_.Disconnect();
    teleportZone = m.zone;
    if (storePreferences) {
        EncryptedPrefs::SetInt("zone", m.zone);
        EncryptedPrefs::Save();
    }
    if (LoadZone) LoadZone(m.zone);
}

void ClientConnection::ClientGameConnected(ClientConnectMsg&) {
    clientConnectReceived = true;
    // The message carries the nation as one byte, so only the low eight bits are sent: 2 stays 2,
    // and 258 would also go out as 2.
    SelectCharacter(selectedChr, static_cast<uint8_t>(nation & 0xFF));
}

void ClientConnection::Popup(const std::string& text) {
    if (ShowPopup)
        ShowPopup(text);
    else
        Log::Info("popup: " + text);
}
