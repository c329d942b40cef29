#pragma once
// The process's one network manager. On a map server it opens the database, loads the settings,
// starts the repeating jobs, listens, and runs the login, the character lobby, the selection with
// placement and realms, and the disconnect save. It sits on the scene object tagged "Network".
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "network_manager/credential_check.h"
#include "network_manager/login_messages.h"
#include "net/network_server.h"
#include "platform/engine/scene_object.h"
#include "platform/math/vector.h"
#include "server/db/database_characters.h"
#include "server/db/server_settings.h"

class InterestManagerCustom;
class Player;
class ChannelOpenCheck;

struct ServerInfo {
    std::string name = "Local";
    std::string ip = "localhost";
    int32_t port = 4400;
};

class NetworkManagerMMO : public Component {
public:
    explicit NetworkManagerMMO(const nlohmann::json& settings);
    NetworkManagerMMO() : NetworkManagerMMO(nlohmann::json::object()) {}
    NetworkManagerMMO(const NetworkManagerMMO&) = delete;
    ~NetworkManagerMMO() override;

    // The running manager (nullptr when none).
    static NetworkManagerMMO* singleton();

    // --- fields of the login, character and realm rules ---
    std::map<int, std::string> lobby;  // connection id -> account
    bool SERVER = false;
    bool HOST = false;
    bool PVP = false;
    bool SplitNations = false;
    int32_t MapNation = 0;
    std::vector<ServerInfo> serverList{ServerInfo{}};
    int32_t characterLimit = 4;
    int32_t characterNameMaxLength = 21;
    int32_t accountMaxLength = 16;
    float saveInterval = 60;
    bool OyunIci = false;
    bool StartSetted = false;
    int32_t lastBench = 0;
    Vector3 StartPosition;
    bool GameEnterance = true;
    int32_t realmCount = 1;
    std::vector<int32_t> realmPlayerCounts;
    bool EnterForRealm = false;
    // Placement points, found once.
    Handle<SceneObject> HumanTown, VazezTown, Town, Townforoptimisation;
    // The class templates by class index (template names; the object name is the class).
    std::vector<std::string> GetPlayerClasses;

    // Settings and content tables loaded from the database.
    ServerSettings settings;
    // Whether the name is the king of that nation in the settings' list, which every reload rebuilds.
    bool IsKingName(int32_t nation, const std::string& name) const {
        const std::optional<std::string> king = settings.KingName(nation);
        return king && !king->empty() && *king == name;
    }
    // The channel this server runs: from "-ch", kept in this process only.
    int32_t channel = 0;
    // The configured port of the scene; the server listens on port + channel.
    int32_t port = 7770;
    // Off by default: the load test loads real characters and marks them online.
    bool benchmarkTestAllowed = false;
    // Seconds a refused connection may stay after an ErrorMsg that asks it to leave.
    float refusedGrace = 2.0f;
    // Lobby messages a connection may send per second before it is closed.
    int32_t lobbyMessagesPerSecond = 20;
    // Guards of the listening socket and its connections (0 turns one off).
    int32_t maxConnections = 3000;
    int32_t maxConnectionsPerAddress = 64;
    // Tests and benchmarks only: loopback peers are not held to the per-address cap.
    bool exemptLoopbackFromAddressCap = false;
    float loginTimeout = 30;
    float idleTimeout = 90;
    int32_t messagesPerSecond = 1000;
    // How long a statement waits for a SQLite file another process holds (then the save fails and
    // is retried on a later frame).
    int32_t databaseLockWaitMilliseconds = 20;
    // Threads that check passwords (-1: two fewer than the processors, 2 to 8; 0: on the frame).
    int32_t loginHashThreads = -1;
    // Threads of the frame's data-parallel phases (the frame thread among them); -1: the pool's
    // default, the cores less the transport's I/O thread.
    int32_t jobThreads = -1;
    // Seconds a claim of this server stays its own without a renewal (server.ini
    // "claim_lease_seconds"): a killed server's players may log in elsewhere after this.
    int32_t claimLeaseSeconds = 30;

    // --- life cycle ---
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    NetworkServer& server() { return server_; }
    InterestManagerCustom* interestManager() const { return interest_.get(); }
    bool serverActive() const { return server_.active(); }
    uint16_t listeningPort() const { return server_.port(); }

    // Start-up of a map server (Start calls it when SERVER): database, settings, jobs, listen.
    // Returns false (logged) when the server could not start.
    bool StartServer();
    void StopServer();
    void OpenEnterance() { GameEnterance = true; }
    void CloseEnterance() { GameEnterance = false; }
    // Saves every player in the world (online true); logs "saved N player(s)".
    void SavePlayers();
    // Saves and marks offline every player in the world, then stops (orderly shutdown).
    void SaveAndDisconnectAll();

    // --- login (server) ---
    static bool IsAllowedAccountName(const std::string& account, int32_t maxLength = 16);
    static bool IsAllowedCharacterName(const std::string& name, int32_t maxLength = 21);
    static bool VersionAccepted(const std::string& version);
    // The stored form an unknown account name is checked against.
    static const std::string& UnknownAccountHash();
    bool AccountLoggedIn(const std::string& account) const;
    void ClientSendPopup(NetworkConnectionToClient& conn, const std::string& error, bool disconnect);
    CharactersAvailableMsg MakeCharactersAvailableMessage(const std::string& account);

    // --- realms ---
    void SetRealmOnlineCounts();
    int32_t BestRealmForEnter(int32_t nation) const;
    void CreateRealm(int32_t count);
    void CreateRealmWithId(int32_t id);
    void CloseRealm(int32_t id);
    void ResetRealms();
    int32_t RealmZone(int32_t realm, int32_t nation) const;

    // --- load test ---
    void BenchmarkTest(int32_t count);

    // Reloads every server setting and content table now (the GM's refresh).
    void RefreshSettings();

    // --- player glue ---
    // Saves one player (record built from the live object); the fault text, empty on success.
    // For a moment after a save met a database that another process holds, saves are not
    // tried (each would wait out the lock) and fail with that fault: their callers keep
    // and retry them as for any failed save.
    std::string SavePlayer(Player& player, bool online, bool forClanThings);
    // The periodic save of a player in the world; one that fails is retried with the kept saves.
    bool SaveOnlinePlayer(Player& player);
    static constexpr double kHeldDatabasePause = 1.0;
    // Logout saves that failed (database full, read-only, locked): kept with the player's
    // record and retried every few seconds until they land; the landing save clears the
    // online marker, so the account stays locked (and no older row is loaded) until then.
    struct PendingSave {
        CharacterRecord record;
        std::string fault;
    };
    const std::vector<PendingSave>& pendingSaves() const { return pendingSaves_; }
    // Tries every kept save once, and the failed periodic saves of players still in the world;
    // returns how many landed.
    int RetryPendingSaves();
    static constexpr float kSaveRetryPeriod = 5.0f;
    // The zone number of this map (0 rizador, 1 cz, ...; -1 for another scene).
    int32_t MapZoneNumber() const;

    // False while this server could not renew its lease in time: it admits nobody and has sent
    // its players away (their saves kept) until a renewal lands again.
    bool AdmitsPlayers() const { return !leaseLost_; }

    // Connections that were told to leave and must be gone by their deadline (tests read it).
    const std::map<int, double>& closingConnections() const { return closing_; }

private:
    void RegisterHandlers();
    // The settings the entity code reads, after every load.
    void CopyEntitySettings();
    void OnServerConnect(NetworkConnectionToClient& conn);
    void OnServerDisconnect(NetworkConnectionToClient& conn);
    bool CountLobbyMessage(NetworkConnectionToClient& conn);

    void OnServerLogin(NetworkConnectionToClient& conn, LoginMsg& msg);
    void OnServerLoginSocial(NetworkConnectionToClient& conn, LoginMsgSocial& msg);
    void LoginChecks(NetworkConnectionToClient& conn, const std::string& account, const std::string& version,
                     const std::string& secret, int32_t isCharSelect, bool social);
    void LoginAfterCredentials(int connectionId, const std::string& account, int32_t isCharSelect);
    void OnServerCharacterCreate(NetworkConnectionToClient& conn, CharacterCreateMsg& msg);
    void OnServerCharacterDelete(NetworkConnectionToClient& conn, CharacterDeleteMsg& msg);
    void OnServerSelectNation(NetworkConnectionToClient& conn, SelectNationMsg& msg);
    void OnServerCharacterSelect(NetworkConnectionToClient& conn, CharacterSelectMsg& msg);
    void ArenaRoad(NetworkConnectionToClient& conn, CharacterSelectMsg& msg);
    SceneObject* StockCharacterLoadForEvents(int32_t eventIndex, const std::string& classTemplate, int32_t classIndex,
                                             const std::string& name, int32_t id);
    void DisconnectSave(NetworkConnectionToClient& conn);
    // The row of this zone and channel with a fresh lease; false (logged) when another live
    // server holds it.
    bool TakeInstance();
    // Every frame: renews the lease every few seconds; sends everybody away when it is late.
    void KeepLease();
    void UpkeepObservers();

    void FindPlacementPoints();
    void WarpTo(Player& player, SceneObject* point);
    void CloseOverdueConnections();

    NetworkServer server_;
    std::unique_ptr<InterestManagerCustom> interest_;
    std::unique_ptr<ChannelOpenCheck> channelCheck_;
    SettingsContext settingsContext_;
    CredentialQueue credentials_;
    LoginThrottle throttle_;
    std::map<int, double> closing_;  // connection id -> deadline (unscaled time)
    std::vector<PendingSave> pendingSaves_;
    std::vector<int32_t> retryOnline_;  // players whose periodic save failed
    // Saves while the database is held elsewhere: until when none is tried, and the fault.
    double heldUntil_ = -1;
    std::string heldFault_;
    // Runs one save unless the database is held; the fault text, empty on success. `lost` tells
    // a save refused because another server holds the account now: retrying it is useless.
    std::string TrySave(const CharacterRecord& record, bool online, bool forClanThings, bool* lost = nullptr);
    std::string SavePlayer(Player& player, bool online, bool forClanThings, bool* lost);
    // The lease: renewal period and deadline in unscaled seconds; whether it was missed.
    double leaseRenewedAt_ = 0, nextLeaseRenew_ = 0;
    bool leaseLost_ = false, renewalFailing_ = false;
    bool instanceTaken_ = false;
    struct Rate {
        double windowStart = 0;
        int count = 0;
    };
    std::unordered_map<int, Rate> rates_;
    nlohmann::json settingsJson_;
    bool started_ = false;
    bool lastChannelOpen_ = false;
    double nextObserverUpkeep_ = 0;
};

// The asset id under which a realm's copy of a scene monster travels (0 when the scene id has no
// such form); a client builds the copy from its own scene object.
uint32_t RealmCopyAssetId(uint64_t sceneId);

// The scene components of the login road (manager, interest manager, networked pieces of the
// player templates); a type already registered by its owner is left alone.
void RegisterNetworkManagerComponents();
