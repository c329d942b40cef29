/*
 * Runs one map server: it holds a zone and channel in the database under a lease, logs accounts
 * in, serves the character lobby, saves players and manages realms. StartServer opens the
 * database, listens, takes the instance, then registers handlers and repeating jobs; Update keeps
 * the lease and finishes logins frame by frame. A login passes from LoginChecks through the
 * credential queue to LoginAfterCredentials, which enters the account in lobby, where the handlers
 * for creating, deleting and choosing a nation look it up. Saves that fail at a disconnect wait in
 * pendingSaves_ for RetryPendingSaves.
 */
#include "network_manager/network_manager_mmo.h"

#include "platform/engine/job_pool.h"

#include "entities/player_death.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <regex>
#include <thread>

#include <unistd.h>

#include "events/event_settings.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "foundation/components.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "network_manager/feature_wiring.h"
#include "network_manager/interest_manager_custom.h"
#include "network_manager/login_road_calls.h"
#include "network_manager/player_life_cycle.h"
#include "network_manager/player_records.h"
#include "network_manager/remote_call_table.h"
#include "network_manager/small_components.h"
#include "platform/engine/application.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "server/db/ini_file.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
#include "world/spawning/spawning.h"
#include "world/travel/travel.h"

namespace {
// Set by Awake and cleared by the destructor, but only while it still points at the object being
// destroyed, so a manager that woke later keeps its place.
NetworkManagerMMO* gSingleton = nullptr;

// Accepts a text only if all of it is one number: from_chars stops at the first foreign character,
// so "80x" is caught by comparing the end. Empty text and values beyond 32 bits come back as
// errors. A minus sign is allowed, so callers test the range themselves.
std::optional<int32_t> ParseWholeInt(const std::string& v) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return n;
}

// Compiled once, on first use, because building a std::regex is slow. The "+" also refuses an
// empty name.
const std::regex& NameRule() {
    static const std::regex r("^[a-zA-Z0-9_]+$");
    return r;
}
}  // namespace

NetworkManagerMMO* NetworkManagerMMO::singleton() { return gSingleton; }

// Each member serves as its own default, so a key missing from the settings leaves the value from
// the class declaration in force.
NetworkManagerMMO::NetworkManagerMMO(const nlohmann::json& j) : settingsJson_(j) {
    port = Json::GetInt(j, "port", port);
    HOST = Json::GetBool(j, "HOST", HOST);
    PVP = Json::GetBool(j, "PVP", PVP);
    SplitNations = Json::GetBool(j, "SplitNations", SplitNations);
    MapNation = Json::GetInt(j, "MapNation", MapNation);
    characterLimit = Json::GetInt(j, "characterLimit", characterLimit);
    benchmarkTestAllowed = Json::GetBool(j, "benchmarkTestAllowed", benchmarkTestAllowed);
    refusedGrace = Json::GetFloat(j, "refusedGrace", refusedGrace);
    lobbyMessagesPerSecond = Json::GetInt(j, "lobbyMessagesPerSecond", lobbyMessagesPerSecond);
    maxConnections = Json::GetInt(j, "maxConnections", maxConnections);
    maxConnectionsPerAddress = Json::GetInt(j, "maxConnectionsPerAddress", maxConnectionsPerAddress);
    exemptLoopbackFromAddressCap = Json::GetBool(j, "exemptLoopbackFromAddressCap", exemptLoopbackFromAddressCap);
    loginTimeout = Json::GetFloat(j, "loginTimeout", loginTimeout);
    idleTimeout = Json::GetFloat(j, "idleTimeout", idleTimeout);
    messagesPerSecond = Json::GetInt(j, "messagesPerSecond", messagesPerSecond);
    databaseLockWaitMilliseconds = Json::GetInt(j, "databaseLockWaitMilliseconds", databaseLockWaitMilliseconds);
    // The time one Run of the queue may spend, 4 ms if the settings name none.
    credentials_.budget = std::chrono::microseconds(Json::GetInt(j, "loginHashBudgetMicroseconds", 4000));
    loginHashThreads = Json::GetInt(j, "loginHashThreads", loginHashThreads);
    jobThreads = Json::GetInt(j, "jobThreads", jobThreads);
    throttle_.accountFailures = Json::GetInt(j, "loginFailuresPerAccount", throttle_.accountFailures);
    throttle_.addressFailures = Json::GetInt(j, "loginFailuresPerAddress", throttle_.addressFailures);
    throttle_.window = Json::GetFloat(j, "loginFailureWindow", static_cast<float>(throttle_.window));
    GetPlayerClasses = Json::GetStrings(j, "playerClasses");
    // The order matters: a new character's classIndex is a position in this list, and
    // OnServerCharacterCreate picks the starting items by the same position.
    if (GetPlayerClasses.empty()) GetPlayerClasses = {"Warrior", "Rogue", "Mage", "Priest"};
    if (const auto* p = Json::Find(j, "StartPosition"); p && p->is_array() && p->size() == 3)
        StartPosition = Vector3{(*p)[0].get<float>(), (*p)[1].get<float>(), (*p)[2].get<float>()};
    // Both callbacks hold this, so the destructor has to take them back.
    server_.OnConnected = [this](NetworkConnectionToClient& c) { OnServerConnect(c); };
    server_.OnDisconnected = [this](NetworkConnectionToClient& c) { OnServerDisconnect(c); };
}

NetworkManagerMMO::~NetworkManagerMMO() {
    if (gSingleton == this) gSingleton = nullptr;
    // The callbacks capture this and the server holds interest_ as a bare pointer. All three are
    // cut here, so nothing that happens while the members are destroyed can call back into this
    // object.
    server_.OnConnected = nullptr;
    server_.OnDisconnected = nullptr;
    server_.SetInterestManager(nullptr);
}

void NetworkManagerMMO::Awake() { gSingleton = this; }

// ---------------------------------------------------------------- start-up

void NetworkManagerMMO::Start() {
    GameEnterance = true;
    // Without this switch the process does not listen, and the rest of Start runs as on a client.
    SERVER = Application::HasArg("-doruvida");
    if (SERVER && !StartServer()) {
        Log::Error("the map server did not start");
        Application::Quit(1);
        // StartSetted stays unset, since the process is already on its way out.
        return;
    }
    if (Scene::activeSceneName() != "serverSec") OyunIci = true;
    StartSetted = true;
}

bool NetworkManagerMMO::StartServer() {
    // A second call changes nothing. started_ is set only once the port is bound and the instance
    // taken, so after a failed start StopServer and Update return at once.
    if (started_) return true;
    GameEnterance = false;
    // Channel and port from the command line; the channel stays in this process.
    const auto& args = Application::GetCommandLineArgs();
    int32_t listenPort = port;
    if (auto p = Application::ArgValue("-port")) {
        auto v = ParseWholeInt(*p);
        if (!v || *v < 0 || *v > 65535) {
            Log::Error("\"-port\" must be followed by a port number");
            return false;
        }
        listenPort = *v;
    }
    // Noted before the channel is added: port 0 asks the system for a free port, and with "-ch 3"
    // the sum would otherwise ask for port 3. A fixed port moves with the channel, for example
    // 7000 with "-ch 2" listens on 7002.
    bool anyPort = listenPort == 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "-ch") continue;
        std::optional<int32_t> n = i + 1 < args.size() ? ParseWholeInt(args[i + 1]) : std::nullopt;
        if (!n) {
            Log::Error("\"-ch\" must be followed by a channel number");
            return false;
        }
        listenPort += *n;
        channel = *n;
    }
    if (anyPort) listenPort = 0;
    // Tested again after the sum: 65535 is a valid port, but with channel 1 it becomes 65536,
    // which the cast to 16 bits would turn into 0.
    if (listenPort < 0 || listenPort > 65535) {
        Log::Error("listening port " + std::to_string(listenPort) + " is out of range");
        return false;
    }

    try {
        // The database comes before the network, so a database that does not open ends the start
        // before a client can connect. One that is already open is used as it is.
        if (!Database::IsOpen()) Database::Open(Application::dataPath());
        Database::SetLockWait(std::chrono::milliseconds(std::max(0, databaseLockWaitMilliseconds)));
        if (Scene::activeSceneName() == "event") {
            if (std::optional<int32_t> other = EventMapChannel::OtherRunning(channel)) {
                Log::Error("the event map runs on one channel: channel " + std::to_string(*other) +
                           " is running, so channel " + std::to_string(channel) + " does not start");
                return false;
            }
            EventMapChannel::Hold(channel);
        }
    } catch (const std::exception& e) {
        Log::Error(std::string("database: ") + e.what());
        return false;
    }

    interest_ = std::make_unique<InterestManagerCustom>(server_);
    server_.SetInterestManager(interest_.get());
    Log::Info("STARTING SERVER");
    try {
        TransportGuards transport;
        // Negative settings become 0 before the cast; as an unsigned size, -1 would be an enormous
        // limit.
        transport.maxConnections = static_cast<std::size_t>(std::max(0, maxConnections));
        transport.maxConnectionsPerAddress = static_cast<std::size_t>(std::max(0, maxConnectionsPerAddress));
        transport.exemptLoopback = exemptLoopbackFromAddressCap;
        // Set before Listen, so the limits already hold for the first connection.
        server_.SetGuards(transport, ConnectionGuards{loginTimeout, idleTimeout, messagesPerSecond});
        // One address of a host with several (empty: every interface).
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        server_.Listen(static_cast<uint16_t>(listenPort), ini.Read("listen_address"));
        int threads = loginHashThreads;
        // A negative setting means choose by machine: two cores are left free and the result is
        // kept from 2 to 8. So 2 cores give 2 threads, 6 give 4 and 16 give 8.
        if (threads < 0) threads = std::clamp(static_cast<int>(JobPool::UsableCores()) - 2, 2, 8);
        credentials_.SetThreads(threads);
        if (jobThreads > 0) JobPool::SetSharedThreads(jobThreads);
        UnknownAccountHash();  // made now rather than in a login's frame
    } catch (const std::exception& e) {
        Log::Error("cannot listen on port " + std::to_string(listenPort) + ": " + e.what());
        return false;
    }
    // Comes after Listen because the instance row records the port really bound, which is unknown
    // before when the system chose it. If the zone and channel are taken, the port is given up
    // again. Handlers are registered only after this succeeds, so no login is handled for a server
    // without a claim.
    if (!TakeInstance()) {
        server_.Shutdown();
        return false;
    }
    started_ = true;
    RegisterHandlers();
    if (!HOST) {
        // Rounded rather than cut off, since a fixed step of 0.02 has no exact binary form and its
        // inverse could fall just under 50.
        int rate = static_cast<int>(std::nearbyint(1.0 / Time::fixedDeltaTime()));
        Application::SetTargetFrameRate(rate);
        Log::Info("server tick rate set to: " + std::to_string(rate) + " (one frame per fixed time step)");
    }
    server_.AttachToFrameLoop();
    Log::Info("listening on port " + std::to_string(server_.port()) + " for channel " + std::to_string(channel));

    // The treasuries from the start, not only from the first periodic save.
    try {
        // A failure is only logged: the server starts all the same.
        GetKingInfos(settings);
    } catch (const std::exception& e) {
        Log::Error(std::string("king treasury load: ") + e.what());
    }
    Repeat(10, 10, [this] { SaveKingInfos(settings); }, "SaveKingInfos");
    SettingsContext ctx;
    ctx.channel = [this] { return channel; };
    ctx.sceneName = Scene::activeSceneName();
    // A scene without EventSettings leaves both callbacks empty, so whoever uses the context has
    // to test them.
    if (EventSettings* events = EventSettings::Find()) {
        ctx.clearEvents = [events] { events->ClearEvents(); };
        ctx.scheduleEvent = [events](const GameEvent& e) {
            events->ScheduleEvent(e.EventCode, e.EventTriggerTimeHour, e.EventTriggerTimeMinute, e.EventTriggerSecond,
                                  e.EventTriggerDay);
        };
    }
    NetSide::serverActive = true;
    NetSide::sceneName = Scene::activeSceneName();
    // The item stat and class coefficient tables of the scene (object tagged "ItemManager").
    ItemStatSource::UseSceneTables();
    SetCoefficient(settings, ctx);
    CopyEntitySettings();
    // Kept so that RefreshSettings can load the settings again later with the same callbacks and
    // scene name.
    settingsContext_ = ctx;
    Repeat(5, 5, [this] { SetRealmOnlineCounts(); }, "SetRealmOnlineCounts");
    // Works with the same settings object that logins read, so a channel opened or closed in the
    // database takes effect at the next check, within about two seconds and without a restart.
    channelCheck_ = std::make_unique<ChannelOpenCheck>(settings, ctx);
    Repeat(2, 2,
           [this] {
               channelCheck_->Run();
               CopyEntitySettings();
               if (settings.isChannelOpen != lastChannelOpen_) {
                   lastChannelOpen_ = settings.isChannelOpen;
                   Log::Info("channel " + std::to_string(channel) + (lastChannelOpen_ ? " is open" : " is closed"));
               }
           },
           "LookupIsChannelOpen");
    try {
        Database::ResetClanUpdate();
    } catch (const std::exception& e) {
        Log::Warning(std::string("clan updates: ") + e.what());
    }
    Repeat(kSaveRetryPeriod, kSaveRetryPeriod, [this] { RetryPendingSaves(); }, "RetryPendingSaves");

    // Calls without a body do not stop the start; they are named in the log, grouped by feature.
    std::vector<std::string> missing = RegisterAllRemoteCalls();
    for (const std::string& line : MissingCallLines(missing)) Log::Info(line);
    WireFeaturesForServer(*this);
    if (Application::HasArg("-openEnterance")) {
        OpenEnterance();
        Log::Info("entrance open: every character may enter");
    } else {
        Log::Info("entrance closed: only characters of GM level 2 enter until it opens (game -openEnterance -zone " +
                  Scene::activeSceneName() + ", or start with -doruvida -openEnterance)");
    }
    return true;
}

void NetworkManagerMMO::StopServer() {
    // Makes the stop safe to repeat: OnDestroy, OnApplicationQuit and SaveAndDisconnectAll all end
    // here, and only the first one does the work.
    if (!started_) return;
    Log::Info("OnStopServer");
    Cancel("SavePlayers");
    Cancel("RetryPendingSaves");
    // The disconnects come first, because each runs DisconnectSave and may add to pendingSaves_.
    // The retry below has to see those, and EndInstance has to come after it, as the saves are
    // written under the claims that it gives up.
    server_.Shutdown();
    server_.DetachFromFrameLoop();
    // The last chance for the kept saves: each is tried, however recently the database was held.
    heldUntil_ = -1;
    RetryPendingSaves();
    for (const PendingSave& k : pendingSaves_)
        Log::Error("save of " + k.record.name + " could not be written before the stop: " + k.fault);
    // Stays true while this process has an instance row to end, also after the lease was lost.
    if (instanceTaken_) {
        try {
            Database::EndInstance();
        } catch (const std::exception& e) {
            Log::Warning(std::string("the claims of this server stay until its lease runs out: ") + e.what());
        }
        instanceTaken_ = false;
    }
    started_ = false;
    NetSide::serverActive = false;
    if (SpawnServer() == &server_) SpawnServer() = nullptr;
    if (Scene::activeSceneName() == "event") {
        try {
            EventMapChannel::Release(channel);
        } catch (const std::exception& e) {
            Log::Warning(std::string("event map channel mark: ") + e.what());
        }
    }
}

void NetworkManagerMMO::CopyEntitySettings() {
    // The entity, combat and item settings of the features follow every load.
    ReloadFeatureSettings(settings, realmCount);
    EntitySettings::Current().SplitNations = SplitNations;
}

void NetworkManagerMMO::OnDestroy() { StopServer(); }

void NetworkManagerMMO::OnApplicationQuit() {
    // The players are counted before the stop, since afterwards no connection is left to count.
    if (!started_) return;
    // Every player in the world is saved and marked offline before the process ends.
    std::size_t players = 0;
    for (const NetworkConnectionToClient& c : server_.connections())
        if (c.identity) ++players;
    StopServer();
    Log::Info("saved and marked offline " + std::to_string(players) + " player(s)");
}

// Gives the zone number under which this server's instance is entered in the database, or -1 for a
// scene that is not listed. Servers sharing a database have to agree on these numbers, so an
// existing one must not be given to another scene.
int32_t NetworkManagerMMO::MapZoneNumber() const {
    static const std::map<std::string, int32_t> zones = {{"rizador", 0}, {"cz", 1},      {"zerararo", 2},
                                                         {"emc", 3},     {"vuvoda", 5},  {"event", 6},
                                                         {"dungeons", 7}, {"desert", 8}};
    auto it = zones.find(Scene::activeSceneName());
    return it == zones.end() ? -1 : it->second;
}

// Claims this zone and channel for the process. It returns false if the lease setting is out of
// range, the database fails or another live instance holds the place; StartServer then shuts the
// listener down.
bool NetworkManagerMMO::TakeInstance() {
    try {
        MyProg::IniFile ini(Application::dataPath() + "/server.ini");
        ini.EXE = MyProg::IniFile::kProgramSection;
        // An absent or empty entry keeps the default. Other values have to be whole numbers from 2
        // to 3600, and a bad one stops the start rather than being replaced in silence.
        if (std::string text = ini.Read("claim_lease_seconds"); !text.empty()) {
            auto v = ParseWholeInt(text);
            if (!v || *v < 2 || *v > 3600) {
                Log::Error("server.ini: \"claim_lease_seconds\" must be a number of seconds from 2 to 3600");
                return false;
            }
            claimLeaseSeconds = *v;
        }
        char host[256] = {};
        // The array starts zeroed and its last byte is withheld, so a name that is cut short still
        // ends in a null.
        if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
        Database::SetClaimInstance(Database::NewInstanceId(), MapZoneNumber(), channel);
        std::optional<Database::ServerInstance> other =
            Database::RegisterInstance(host, server_.port(), claimLeaseSeconds * 1000);
        if (other) {
            // Takes back the identity set above, so that later statements of this process do not
            // pass as the holder's.
            Database::SetClaimInstance("", -1, 0);
            // The remaining time is divided down to seconds and one is added, so 2500 ms is shown
            // as 3 s and the message does not ask for a wait of 0 s.
            Log::Error("zone " + Scene::activeSceneName() + " channel " + std::to_string(channel) +
                       " already runs on this database: instance " + other->instance + " on host " + other->host +
                       ", port " + std::to_string(other->port) + " (its lease runs out in " +
                       std::to_string(std::max<std::int64_t>(0, other->leaseLeftMs) / 1000 + 1) + " s)");
            return false;
        }
        instanceTaken_ = true;
        Log::Info("instance " + Database::ClaimInstance() + " holds zone " + Scene::activeSceneName() + " channel " +
                  std::to_string(channel) + " (lease " + std::to_string(claimLeaseSeconds) + " s)");
        // Done once the instance is registered, so the characters an earlier run left online can
        // log in again.
        int32_t cleared = Database::ClearDeadClaims();
        if (cleared > 0)
            Log::Warning("marked " + std::to_string(cleared) + " character(s) offline left online by an earlier run");
    } catch (const std::exception& e) {
        Log::Error(std::string("database: ") + e.what());
        return false;
    }
    // The clock is read again at the first frame: it stands still while the start-up loads.
    leaseRenewedAt_ = -1;
    return true;
}

void NetworkManagerMMO::KeepLease() {
    // Runs every frame but asks the database only when a renewal is due. With a lease of 30 s it
    // renews every 5 s, sends players away after 15 s without success if renewals fail, and after
    // 27 s if the process merely stalled.
    if (!instanceTaken_) return;
    const double now = Time::unscaledTimeAsDouble();
    // A negative time means the first frame after the start: the lease counts from here, and the
    // first renewal is one interval away.
    if (leaseRenewedAt_ < 0) {
        leaseRenewedAt_ = now;
        nextLeaseRenew_ = now + std::max(0.5, claimLeaseSeconds / 6.0);
    }
    // Judged before renewing. While renewals fail (the database out of reach), players go at half
    // the lease, before another server may take their accounts. A frame that merely stalled keeps
    // them until the lease itself is nearly out: nobody else could claim them before.
    const double margin = renewalFailing_ ? claimLeaseSeconds / 2.0 : claimLeaseSeconds * 0.9;
    if (!leaseLost_ && now - leaseRenewedAt_ > margin) {
        // Set before the disconnects, because DisconnectSave reads it: with the lease lost it
        // skips the database and keeps the record for later.
        leaseLost_ = true;
        Log::Error("the lease of this map server was not renewed for " +
                   std::to_string(static_cast<int>(now - leaseRenewedAt_)) +
                   " s: it admits nobody and sends its players away; their saves are kept");
        for (NetworkConnectionToClient& c : server_.connections())
            if (c.identity || lobby.count(c.connectionId)) c.Disconnect();
    }
    if (now < nextLeaseRenew_) return;
    // Moved on before the attempt, so a database that fails is asked again at the normal pace and
    // not in every frame. The floor of 0.5 s matters for short leases: 2 s divided by 6 would be
    // 0.33 s.
    nextLeaseRenew_ = now + std::max(0.5, claimLeaseSeconds / 6.0);
    try {
        if (!Database::RenewInstance(claimLeaseSeconds * 1000)) {
            // Another start took the row over: this instance's claims are gone for good.
            if (!leaseLost_) Log::Error("another map server took over this zone and channel; this one admits nobody");
            leaseLost_ = true;
            leaseRenewedAt_ = -1e9;
            return;
        }
        leaseRenewedAt_ = now;
        renewalFailing_ = false;
        // Admitting again only once the players sent away are gone: none of them may be judged
        // or saved as if this server still held their accounts.
        bool playersLeft = false;
        for (const NetworkConnectionToClient& c : server_.connections()) playersLeft |= c.identity != nullptr;
        if (leaseLost_ && !playersLeft) {
            leaseLost_ = false;
            Log::Info("the lease of this map server is renewed; it admits players again");
        }
    } catch (const std::exception& e) {
        // Shortens the margin from nine tenths of the lease to half of it from the next frame on,
        // until a renewal succeeds.
        renewalFailing_ = true;
        Log::Warning(std::string("lease renewal failed: ") + e.what());
    }
}

void NetworkManagerMMO::Update() {
    if (!started_) return;
    // The lease is judged before the credential queue runs, because Run calls back into
    // LoginAfterCredentials, which may admit a player in this same frame.
    KeepLease();
    credentials_.Run();
    CloseOverdueConnections();
    UpkeepObservers();
}

void NetworkManagerMMO::UpkeepObservers() {
    // Unscaled time is used, so the interval does not stretch or stop with the game's time scale.
    // Zones are refreshed about three times a second, which spares doing it for every player in
    // every frame.
    double now = Time::unscaledTimeAsDouble();
    if (now < nextObserverUpkeep_) return;
    nextObserverUpkeep_ = now + 0.3;
    for (NetworkConnectionToClient& c : server_.connections())
        if (c.identity) interest_->UpdateObserverLocation(c, c.identity->transform().position());
}

// ---------------------------------------------------------------- connections

void NetworkManagerMMO::RegisterHandlers() {
    server_.RegisterHandler<LoginMsg>([this](NetworkConnectionToClient& c, LoginMsg& m) { OnServerLogin(c, m); });
    server_.RegisterHandler<LoginMsgSocial>(
        [this](NetworkConnectionToClient& c, LoginMsgSocial& m) { OnServerLoginSocial(c, m); });
    server_.RegisterHandler<CharacterCreateMsg>(
        [this](NetworkConnectionToClient& c, CharacterCreateMsg& m) { OnServerCharacterCreate(c, m); });
    server_.RegisterHandler<CharacterDeleteMsg>(
        [this](NetworkConnectionToClient& c, CharacterDeleteMsg& m) { OnServerCharacterDelete(c, m); });
    server_.RegisterHandler<SelectNationMsg>(
        [this](NetworkConnectionToClient& c, SelectNationMsg& m) { OnServerSelectNation(c, m); });
    server_.RegisterHandler<CharacterSelectMsg>(
        [this](NetworkConnectionToClient& c, CharacterSelectMsg& m) { OnServerCharacterSelect(c, m); });
}

void NetworkManagerMMO::OnServerConnect(NetworkConnectionToClient& conn) {
    // Starts a fresh window, so nothing counted earlier under the same id carries over.
    rates_[conn.connectionId] = Rate{Time::unscaledTimeAsDouble(), 0};
}

void NetworkManagerMMO::OnServerDisconnect(NetworkConnectionToClient& conn) {
    // Cancelled first, so a password check still running cannot report for a connection that has
    // gone.
    credentials_.Cancel(static_cast<uint64_t>(conn.connectionId));
    rates_.erase(conn.connectionId);
    closing_.erase(conn.connectionId);
    DisconnectSave(conn);
    // A lobby that never entered the world hands its account back.
    if (auto it = lobby.find(conn.connectionId); it != lobby.end() && !conn.identity) {
        try {
            Database::ReleaseClaim(it->second);
        } catch (const std::exception& e) {
            Log::Warning("the claim of " + it->second + " stays until this server's lease runs out: " + e.what());
        }
    }
    lobby.erase(conn.connectionId);
    if (interest_) interest_->RemoveConnection(conn);
    // The layer then destroys the objects the connection owns, for every client.
}

void NetworkManagerMMO::DisconnectSave(NetworkConnectionToClient& conn) {
    // Writes the leaving player back, with three outcomes. A save that lands ends it; one refused
    // because the claim was lost is dropped; one that failed for another reason is kept as a
    // record in pendingSaves_. A connection still in the lobby has no player and returns here.
    Player* p = conn.identity ? conn.identity->GetComponent<Player>() : nullptr;
    if (!p) return;
    if (p->dontSaveMe) {
        // Nothing is written back (arena and load-test copies), but the account must not stay
        // locked: its online marker goes.
        try {
            Database::CharacterSetOnline(p->CharacterID, false, channel);
            Database::ReleaseClaim(p->account);
        } catch (const std::exception& e) {
            Log::Error("cannot mark " + p->sceneObject().name() + " offline: " + e.what());
        }
        return;
    }
    // A killed player who leaves before the next frame's state step would skip the death's
    // experience loss: the step runs here, before the save.
    if (p->health() <= 0 && p->state() != StateEnum::DEAD) PlayerDeath::OnDeath(*p);
    // Stands as the reason if the save is not even tried. As it is not empty and lost stays false,
    // the code below then goes straight to keeping the record.
    std::string fault = "this server's lease ran out";
    bool lost = false;
    // Without a lease the database may be out of reach: the save waits for the next renewal.
    if (!leaseLost_) fault = SavePlayer(*p, false, false, &lost);
    if (fault.empty()) return;
    // A fault with this mark gets one more try from StartPosition. SavePlayer builds the record
    // anew from the player, so the moved position is what gets written, and also what is kept
    // below if this try fails too.
    if (fault.find("(TDS)") != std::string::npos) {
        p->transform().SetPosition(StartPosition);
        if (!p->dontSaveMe) fault = SavePlayer(*p, false, false, &lost);
        Log::Warning("Kaydet 1 HATA MESAJI TDS GELDİ: SPAWN POSIZYONUNA GONDERILDI");
        if (fault.empty()) return;
    }
    if (lost) {
        // Another server holds the account and has read its rows since: this copy is not written.
        Log::Error("save of " + p->sceneObject().name() + " dropped: " + fault);
        return;
    }
    // The object goes with the connection; its record stays until the database takes it.
    try {
        // A whole record is stored rather than a pointer, because the player object is destroyed
        // right after the disconnect.
        pendingSaves_.push_back(PendingSave{PlayerRecords::FromPlayer(*p), fault});
        Log::Warning("save of " + p->sceneObject().name() + " kept; it is retried every " +
                     std::to_string(static_cast<int>(kSaveRetryPeriod)) + " s until it lands");
    } catch (const std::exception& e) {
        Log::Error("save of " + p->sceneObject().name() + " lost: " + e.what());
    }
}

int NetworkManagerMMO::RetryPendingSaves() {
    // Counts the saves written in this pass, both of players still in the world and of those who
    // left.
    int landed = 0;
    // Without a lease nothing is tried: the renewal finds out first whether the database is back.
    if (leaseLost_) return 0;
    // Periodic saves that failed are tried again for players still in the world.
    std::erase_if(retryOnline_, [&](int32_t id) {
        for (Player* p : Player::onlinePlayersList())
            if (p && p->CharacterID == id && !p->dontSaveMe) {
                bool lost = false;
                // The value returned decides whether the id leaves the list: true for a lost
                // claim, false for a failure worth another try.
                if (!SavePlayer(*p, true, true, &lost).empty()) return lost;  // a lost claim is not retried
                ++landed;
                return true;
            }
        // The player is no longer in the world or must not be saved, so the id goes; a player who
        // left was handled by DisconnectSave.
        return true;
    });
    for (auto it = pendingSaves_.begin(); it != pendingSaves_.end();) {
        bool lost = false;
        // Uses the record taken at the disconnect and saves it as offline. The loop erases through
        // the iterator that erase returns, so landed and dropped saves can go while it runs.
        std::string fault = TrySave(it->record, false, false, &lost);
        if (fault.empty()) {
            Log::Info("kept save of " + it->record.name + " landed");
            it = pendingSaves_.erase(it);
            ++landed;
        } else if (lost) {
            Log::Error("kept save of " + it->record.name + " dropped: " + fault);
            it = pendingSaves_.erase(it);
        } else {
            // Logged only when the reason changes, since a long outage would otherwise repeat the
            // same line at every retry.
            if (it->fault != fault) Log::Warning("kept save of " + it->record.name + " still fails: " + fault);
            it->fault = fault;
            ++it;
        }
    }
    return landed;
}

std::string NetworkManagerMMO::TrySave(const CharacterRecord& record, bool online, bool forClanThings, bool* lost) {
    // Every statement that meets the lock waits for it a little: a pass over many saves
    // would add those waits up to a frozen frame.
    if (Time::unscaledTimeAsDouble() < heldUntil_) return heldFault_;
    // Turns the outcome into a text: empty means written, anything else is the reason. ClaimLost
    // is caught before the general case because it must not be retried, and it is passed on
    // through lost, which may be null.
    try {
        Database::CharacterSave(record, online, channel, forClanThings);
        return {};
    } catch (const Database::ClaimLost& e) {
        if (lost) *lost = true;
        return e.what();
    } catch (const std::exception& e) {
        // Only a database held by someone else starts the pause. Until it ends, other saves return
        // this same reason without a statement; a fault in one record does not hold back the
        // others.
        if (Database::IsHeldElsewhere(e)) {
            heldUntil_ = Time::unscaledTimeAsDouble() + kHeldDatabasePause;
            heldFault_ = e.what();
        }
        return e.what();
    }
}

std::string NetworkManagerMMO::SavePlayer(Player& player, bool online, bool forClanThings) {
    return SavePlayer(player, online, forClanThings, nullptr);
}

std::string NetworkManagerMMO::SavePlayer(Player& player, bool online, bool forClanThings, bool* lost) {
    std::string fault;
    // Building the record can throw as well, so it sits inside the try: the caller gets a reason
    // and not an exception, and a loop over many players goes on.
    try {
        fault = TrySave(PlayerRecords::FromPlayer(player), online, forClanThings, lost);
    } catch (const std::exception& e) {
        fault = e.what();
    }
    if (!fault.empty()) Log::Error("save of " + player.sceneObject().name() + " failed: " + fault);
    return fault;
}

bool NetworkManagerMMO::SaveOnlinePlayer(Player& player) {
    // Saves a player who stays in the world. A failure lists the character once for
    // RetryPendingSaves, and a later success takes it off again, so a periodic save that lands
    // spares the retry.
    if (SavePlayer(player, true, true).empty()) {
        std::erase(retryOnline_, player.CharacterID);
        return true;
    }
    if (std::find(retryOnline_.begin(), retryOnline_.end(), player.CharacterID) == retryOnline_.end())
        retryOnline_.push_back(player.CharacterID);
    return false;
}

void NetworkManagerMMO::SavePlayers() {
    int count = 0;
    // Goes through the connections, so load-test copies, which have none, are not reached. A
    // failed save does not end the pass.
    for (const NetworkConnectionToClient& c : server_.connections()) {
        Player* p = c.identity ? c.identity->GetComponent<Player>() : nullptr;
        if (!p) continue;
        if (SaveOnlinePlayer(*p)) ++count;
    }
    if (count > 0) Log::Info("saved " + std::to_string(count) + " player(s)");
}

void NetworkManagerMMO::SaveAndDisconnectAll() { StopServer(); }

void NetworkManagerMMO::ClientSendPopup(NetworkConnectionToClient& conn, const std::string& error, bool disconnect) {
    // The reason is sent before the deadline is set, and the connection stays open for
    // refusedGrace seconds so that the message can still arrive. Without the disconnect flag the
    // client stays and may try again.
    conn.Send(ErrorMsg{error, disconnect});
    // A client that does not leave by itself is closed after a short grace.
    if (disconnect) closing_[conn.connectionId] = Time::unscaledTimeAsDouble() + refusedGrace;
}

void NetworkManagerMMO::CloseOverdueConnections() {
    double now = Time::unscaledTimeAsDouble();
    for (auto it = closing_.begin(); it != closing_.end();) {
        if (it->second > now) {
            ++it;
            continue;
        }
        int id = it->first;
        // Erased before Disconnect, since that leads to OnServerDisconnect, which erases the same
        // id. In the other order the iterator could point at an entry already gone.
        it = closing_.erase(it);
        // The client may have left by itself, so the id is looked up again and a missing
        // connection is passed over.
        if (NetworkConnectionToClient* c = server_.FindConnection(id)) {
            Log::Info("closing refused connection " + std::to_string(id));
            c->Disconnect();
        }
    }
}

bool NetworkManagerMMO::CountLobbyMessage(NetworkConnectionToClient& conn) {
    // Counts in windows of one second: the first message after a full second opens a new one. With
    // a limit of 10, the tenth message in a window passes and the eleventh closes the connection.
    // On false the handler has to return without touching the message.
    Rate& r = rates_[conn.connectionId];
    double now = Time::unscaledTimeAsDouble();
    if (now - r.windowStart >= 1.0) {
        r.windowStart = now;
        r.count = 0;
    }
    if (++r.count <= lobbyMessagesPerSecond) return true;
    Log::Warning("connection " + std::to_string(conn.connectionId) + " floods lobby messages; closing it");
    conn.Disconnect();
    return false;
}

// ---------------------------------------------------------------- login

bool NetworkManagerMMO::VersionAccepted(const std::string& version) {
    // Only the part before the slash counts; without a slash find gives npos and substr takes the
    // whole text. That part is then looked for within the accepted version.
    std::string first = version.substr(0, version.find('/'));
    return std::string("1.08552").find(first) != std::string::npos;
}

const std::string& NetworkManagerMMO::UnknownAccountHash() {
    // Hashed once and kept, because HashSecret is slow by design. StartServer calls this early, so
    // the cost does not fall into the first login.
    static const std::string hash = Database::HashSecret("unknown account");
    return hash;
}

bool NetworkManagerMMO::IsAllowedAccountName(const std::string& account, int32_t maxLength) {
    // The length is in bytes and is tested first, so the regular expression meets only short
    // texts.
    return static_cast<int32_t>(account.size()) <= maxLength && std::regex_match(account, NameRule());
}

bool NetworkManagerMMO::IsAllowedCharacterName(const std::string& name, int32_t maxLength) {
    return static_cast<int32_t>(name.size()) <= maxLength && std::regex_match(name, NameRule());
}

bool NetworkManagerMMO::AccountLoggedIn(const std::string& account) const {
    // Looks in the three places where this process can hold an account: the lobby, the world, and
    // the logout saves not yet written.
    for (const auto& [id, a] : lobby)
        if (a == account) return true;
    for (Player* p : Player::onlinePlayersList())
        if (p && p->account == account) return true;
    // A logout save still waiting holds the account here: a login now would load older rows.
    for (const PendingSave& k : pendingSaves_)
        if (k.record.account == account) return true;
    // Every other server: the claim the login takes in one statement (Database::ClaimAccount).
    return false;
}

void NetworkManagerMMO::OnServerLogin(NetworkConnectionToClient& conn, LoginMsg& m) {
    if (!CountLobbyMessage(conn)) return;
    LoginChecks(conn, m.account, m.version, m.password, m.isCharSelect, false);
}

void NetworkManagerMMO::OnServerLoginSocial(NetworkConnectionToClient& conn, LoginMsgSocial& m) {
    if (!CountLobbyMessage(conn)) return;
    // The token takes the password's place, and the last argument selects the social secret in the
    // database. Apart from that both logins share one path.
    LoginChecks(conn, m.account, m.version, m.token, m.isCharSelect, true);
}

void NetworkManagerMMO::LoginChecks(NetworkConnectionToClient& conn, const std::string& account,
                                    const std::string& version, const std::string& secret, int32_t isCharSelect,
                                    bool social) {
    // The checks run from cheap to costly: version, name and throttle need no database, then come
    // the stored secrets, and last the slow hash. Each refusal sends its reason and closes the
    // connection after the grace.
    if (!VersionAccepted(version)) {
        ClientSendPopup(conn, "please_update_your_game", true);
        return;
    }
    if (!IsAllowedAccountName(account, accountMaxLength)) {
        Log::Info("account name not allowed: " + Log::Quote(account));
        ClientSendPopup(conn, "dont_use_special_characters", true);
        return;
    }
    std::string address = conn.address();
    double now = Time::unscaledTimeAsDouble();
    // An empty secret is refused here without being counted as a failed login.
    if (secret.empty() || !throttle_.Allowed(account, address, now)) {
        ClientSendPopup(conn, "try_again_later", true);
        return;
    }
    // An unknown name is checked against a fixed hash of the same cost, so the answer's time does
    // not tell which names exist.
    std::optional<std::string> stored = Database::LoginSecret(account, social);
    bool known = stored.has_value();
    // A banned account is told so once it proves itself; a guess learns nothing of the ban.
    bool banned = false;
    // Asked only if the normal lookup found nothing. The assignment inside the condition also
    // leaves the banned account's hash in stored, to be checked like any other.
    if (!known && (stored = Database::BannedLoginSecret(account, social))) banned = true;
    if (!stored) stored = UnknownAccountHash();
    // The slow hash runs on the workers; the rest of the login follows its result.
    int id = conn.connectionId;
    // The result arrives in a later frame, so the callback keeps copies and the id, not the
    // connection: the reference may be dead by then. Another login on the same connection replaces
    // this entry.
    credentials_.Add(static_cast<uint64_t>(id), secret, *stored, [this, id, account, address, known, banned,
                                                                  isCharSelect](bool matched) {
        // A match alone is not enough, because for an unknown name it was made against the fixed
        // hash, which belongs to no account.
        bool ok = matched && (known || banned);
        if (!ok) throttle_.Failed(account, address, Time::unscaledTimeAsDouble());
        NetworkConnectionToClient* c = server_.FindConnection(id);
        if (!c || c->disconnecting()) return;
        if (!ok) {
            ClientSendPopup(*c, "try_again_later", true);
            return;
        }
        if (banned) {
            ClientSendPopup(*c, "account_banned", true);
            return;
        }
        LoginAfterCredentials(id, account, isCharSelect);
    });
}

void NetworkManagerMMO::LoginAfterCredentials(int connectionId, const std::string& account, int32_t isCharSelect) {
    NetworkConnectionToClient* c = server_.FindConnection(connectionId);
    if (!c) return;
    try {
        // A closed channel lets in only accounts whose AccountAutory is 2. This and the next test
        // come before the claim, so a login refused here has nothing to hand back.
        if (!settings.isChannelOpen && Database::AccountAutory(account) != 2) {
            ClientSendPopup(*c, "server_is_under_maintance", true);
            return;
        }
        if (!AdmitsPlayers()) {
            ClientSendPopup(*c, "server_is_under_maintance", true);
            return;
        }
        // The local test first (no statement), then the claim, which tests and takes at once.
        if (AccountLoggedIn(account) || !Database::ClaimAccount(account)) {
            ClientSendPopup(*c, "try_again_later_suspended", true);
            return;
        }
        // A second login on this connection for another account hands the first one back.
        if (auto old = lobby.find(connectionId); old != lobby.end() && old->second != account)
            Database::ReleaseClaim(old->second);
        // From here on the lobby handlers accept this connection, and they take the account name
        // from this entry.
        lobby[connectionId] = account;
        c->isAuthenticated = true;
        // With 0 the client gets only the go-ahead; with another value it gets its character list
        // at once.
        if (isCharSelect == 0)
            c->Send(ClientConnectMsg{});
        else
            c->Send(MakeCharactersAvailableMessage(account));
    } catch (const std::exception& e) {
        Log::Error("login of " + account + " failed: " + e.what());
        lobby.erase(connectionId);
        c->Disconnect();
    }
}

CharactersAvailableMsg NetworkManagerMMO::MakeCharactersAvailableMessage(const std::string& account) {
    CharactersAvailableMsg m;
    // Builds the list for the select screen from the database each time, so it shows a creation or
    // deletion just made. A character whose class is not in GetPlayerClasses is left out and
    // logged, yet it still counts towards characterLimit, which is tested on the ids.
    for (int32_t id : Database::CharactersForAccount(account)) {
        std::optional<CharacterRecord> c = Database::CharacterLoad(id, true);
        if (!c) continue;
        if (std::find(GetPlayerClasses.begin(), GetPlayerClasses.end(), c->className) == GetPlayerClasses.end()) {
            Log::Error("no player template for the class \"" + c->className + "\" of character " + c->name);
            continue;
        }
        m.characters.push_back(CharacterPreview{c->name, c->className, c->level, c->slot, c->zone, c->CharacterID,
                                                c->InventoryString});
    }
    m.nation = Database::AccountNation(account);
    return m;
}

// ---------------------------------------------------------------- character lobby

void NetworkManagerMMO::OnServerCharacterCreate(NetworkConnectionToClient& conn, CharacterCreateMsg& m) {
    if (!CountLobbyMessage(conn)) return;
    auto it = lobby.find(conn.connectionId);
    if (it == lobby.end()) {
        ClientSendPopup(conn, "CharacterCreate: not in lobby", true);
        return;
    }
    // The account comes from the login and not from the message, so a client can create characters
    // only for itself.
    const std::string account = it->second;
    if (!IsAllowedCharacterName(m.name, characterNameMaxLength)) {
        // This refusal and those below leave the connection open, so the player can correct the
        // entry and send it again.
        ClientSendPopup(conn, "character_name_not_allowed", false);
        return;
    }
    if (Database::CharacterExists(m.name)) {
        ClientSendPopup(conn, "character_name_already_exists", false);
        return;
    }
    if (static_cast<int32_t>(Database::CharactersForAccount(account).size()) >= characterLimit) {
        ClientSendPopup(conn, "character_limit_reached", false);
        return;
    }
    if (m.classIndex < 0 || m.classIndex >= static_cast<int32_t>(GetPlayerClasses.size())) {
        ClientSendPopup(conn, "character invalid class", false);
        return;
    }
    // The select screen shows slots 0 to 2, one character each.
    if (m.slot < 0 || m.slot > 2 || std::ranges::any_of(Database::CharactersForAccount(account), [&](int32_t id) {
            std::optional<CharacterRecord> other = Database::CharacterLoad(id, true);
            return other && other->slot == m.slot;
        })) {
        ClientSendPopup(conn, "character invalid slot", false);
        return;
    }
    CharacterRecord c;
    c.name = m.name;
    c.account = account;
    c.className = GetPlayerClasses[static_cast<std::size_t>(m.classIndex)];
    c.slot = m.slot;
    c.str = c.dex = c.hp = c.intt = c.mp = 50;
    c.level = settings.CharacterCreateLevel;
    // Full health and mana of the class at that level, as the template computes them.
    c.health = c.mana = 100;
    try {
        // A temporary player of the class is made just to compute its maximum health and mana from
        // the record, and is destroyed at once, without being spawned for clients.
        SceneObject& probe = Scene::Instantiate(c.className);
        if (Player* p = probe.GetComponent<Player>()) {
            PlayerRecords::Apply(c, *p, true);
            c.health = p->healthMax.Get();
            c.mana = p->manaMax;
        }
        Scene::DestroyImmediate(probe);
    } catch (const std::exception& e) {
        Log::Warning("class template " + c.className + ": " + e.what());
    }
    std::optional<std::string> items;
    // The cases follow the default class order Warrior, Rogue, Mage, Priest. Another order in the
    // playerClasses setting would give a class the items of a different one.
    switch (m.classIndex) {
        case 0: items = settings.WarriorItems; break;
        case 1: items = settings.AsasItems; break;
        case 2: items = settings.MageItems; break;
        case 3: items = settings.PriestItems; break;
        default: break;
    }
    // Each character's own upgradable pieces: the kit's identifiers are fresh for every one.
    if (m.classIndex <= 3)
        Database::CharacterSaveOnCreate(c, ItemString::WithFreshIdentifiers(items.value_or("")), channel);
    conn.Send(MakeCharactersAvailableMessage(account));
}

void NetworkManagerMMO::OnServerCharacterDelete(NetworkConnectionToClient& conn, CharacterDeleteMsg& m) {
    if (!CountLobbyMessage(conn)) return;
    auto it = lobby.find(conn.connectionId);
    if (it == lobby.end()) {
        ClientSendPopup(conn, "CharacterDelete: not in lobby", true);
        return;
    }
    const std::string account = it->second;
    auto ids = Database::CharactersForAccount(account);
    // Despite its name, index is a character id and not a position in the list. It has to be among
    // the account's own ids, or a client could delete somebody else's character.
    if (m.index < 0 || std::find(ids.begin(), ids.end(), m.index) == ids.end()) {
        ClientSendPopup(conn, "invalid character index", false);
        return;
    }
    // With two deletions counted another one is still allowed; with three it is refused.
    if (Database::CountDeletedCharacter(account) > 2) {
        ClientSendPopup(conn, "you_reached_character_delete_limit", false);
        return;
    }
    Database::CharacterDelete(m.index);
    conn.Send(MakeCharactersAvailableMessage(account));
}

void NetworkManagerMMO::OnServerSelectNation(NetworkConnectionToClient& conn, SelectNationMsg& m) {
    if (!CountLobbyMessage(conn)) return;
    auto it = lobby.find(conn.connectionId);
    // A message from outside the lobby, for another account or with a nation other than 1 or 2 is
    // dropped without an answer.
    if (it == lobby.end() || m.userName != it->second || (m.nation != 1 && m.nation != 2)) return;
    // Only the first choice: a nation change in play has its own rules.
    if (Database::AccountNation(it->second) != 0) {
        Log::Warning("account " + it->second + " already has a nation; nation choice ignored");
        return;
    }
    Database::SelectNation(it->second, m.nation, "");
    conn.Send(NationSelectedMsg{m.nation});
}

// ---------------------------------------------------------------- realms

int32_t NetworkManagerMMO::RealmZone(int32_t realm, int32_t nation) const {
    // Unsplit, realm and zone are the same number. Split, each realm takes two zones: realm 0 has
    // 1 and 2, realm 1 has 3 and 4, the odd one being nation 1's. Zone 0 then belongs to no realm.
    if (!SplitNations) return realm;
    return nation == 1 ? 2 * realm + 1 : 2 * realm + 2;
}

void NetworkManagerMMO::SetRealmOnlineCounts() {
    // With a single realm there is nothing to choose between, so nothing is counted.
    if (realmCount < 2) return;
    // Counted afresh each time, so players who left or changed zone need no bookkeeping of their
    // own.
    realmPlayerCounts.assign(static_cast<std::size_t>(2 * realmCount), 0);
    for (Player* p : Player::onlinePlayersList()) {
        if (!p) continue;
        int32_t zone = p->ObserverZone();
        if (zone >= 0 && zone < static_cast<int32_t>(realmPlayerCounts.size()))
            ++realmPlayerCounts[static_cast<std::size_t>(zone)];
    }
}

int32_t NetworkManagerMMO::BestRealmForEnter(int32_t nation) const {
    if (realmCount <= 0) return 0;
    int32_t best = 0;
    // Gives nothing for a zone outside the table, which tells "not counted yet" from a realm with
    // no players.
    auto count = [this](int32_t zone) -> std::optional<int32_t> {
        if (zone < 0 || zone >= static_cast<int32_t>(realmPlayerCounts.size())) return std::nullopt;
        return realmPlayerCounts[static_cast<std::size_t>(zone)];
    };
    for (int32_t j = 0; j < realmCount; ++j) {
        if (SplitNations && (nation == 1 ? j % 2 != 0 : j % 2 == 0)) continue;
        auto cj = count(j), cb = count(best);
        if (!cj || !cb) return best;  // no counts yet
        // Strictly fewer, so on equal counts the lower realm is kept: 5, 2, 2 gives realm 1.
        if (*cj < *cb) best = j;
    }
    return best;
}

void NetworkManagerMMO::CreateRealm(int32_t n) {
    // New ids continue after the present ones: with 1 realm and n = 2 it makes 1 and 2, and the
    // count becomes 3. The count is raised only after the copies exist.
    for (int32_t id = realmCount; id < realmCount + n; ++id) CreateRealmWithId(id);
    realmCount += n;
    EntitySettings::Current().realmCount = realmCount;
    Log::Info("SON REALM COUNT: " + std::to_string(realmCount));
}

// Derives the asset id of a realm copy from the scene id by setting the top bit: scene id 5 gives
// 0x80000005. 0 means no copy is possible, either because the object has no scene id or because
// the id needs more than 31 bits and would run into the mark.
uint32_t RealmCopyAssetId(uint64_t sceneId) {
    return sceneId == 0 || sceneId > 0x7FFFFFFFu ? 0 : 0x80000000u | static_cast<uint32_t>(sceneId);
}

void NetworkManagerMMO::CreateRealmWithId(int32_t id) {
    Log::Info("REALM ID ICIN NPC'LER VE MONSTER'LAR KOPYALANDI: " + std::to_string(id));
    if (!server_.active()) return;
    // Every living monster of the map's base population gets a copy in the realm's zone;
    // clients build the copy from their own scene object of the same scene id.
    int32_t zone = SplitNations ? 2 * id + 1 : id;
    // Collected first and copied afterwards, because Spawn adds to the very collection being
    // walked here.
    std::vector<NetworkIdentity*> originals;
    for (auto& [netId, identity] : server_.spawned()) {
        Entity* e = identity->GetComponent<Entity>();
        if (e && e->isMonster && identity->observerZone == 0 && e->health() > 0 && RealmCopyAssetId(identity->sceneId))
            originals.push_back(identity);
    }
    for (NetworkIdentity* original : originals) {
        SceneObject& copy = Scene::Instantiate(original->sceneObject());
        NetworkIdentity* ci = copy.GetComponent<NetworkIdentity>();
        ci->assetId = RealmCopyAssetId(original->sceneId);
        // The copy must not pass for the scene's own object, so it drops the scene id and is known
        // by its asset id. These fields are set before Spawn, so that clients are told the final
        // values.
        ci->sceneId = 0;
        ci->observerZone = zone;
        server_.Spawn(copy);
    }
}

void NetworkManagerMMO::CloseRealm(int32_t id) {
    Log::Info("REALM ID ICIN NPC'LER VE MONSTER'LAR SİLİNDİ: " + std::to_string(id));
    // Gathered before destroying, for the same reason as in CreateRealmWithId: Destroy takes
    // entries out of the collection.
    std::vector<SceneObject*> doomed;
    for (auto& [netId, identity] : server_.spawned()) {
        Entity* e = identity->GetComponent<Entity>();
        if (e && e->isMonster && identity->observerZone == id) doomed.push_back(&identity->sceneObject());
    }
    for (SceneObject* o : doomed) server_.Destroy(*o);
    // Walks a copy of the list, so a change to it during the moves does no harm. Each player has a
    // try of its own: one who cannot be moved does not keep the others in the closed zone.
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList())) {
        try {
            NetworkIdentity* pid = p ? p->GetComponent<NetworkIdentity>() : nullptr;
            if (pid && pid->observerZone == id) Travel::ChangeObserverZone(*p, 0);
        } catch (const std::exception&) {
        }
    }
    // The closed id becomes the new count, so realms have to be closed from the highest down;
    // closing 1 while 2 is open would leave 2 outside the count.
    realmCount = id;
    EntitySettings::Current().realmCount = realmCount;
    Log::Info("SON REALM COUNT: " + std::to_string(realmCount));
}

void NetworkManagerMMO::ResetRealms() {
    // The start value is worked out once, before CloseRealm begins to lower realmCount. With 2
    // realms it closes 3, 2 and 1, leaving zone 0.
    for (int32_t id = 2 * realmCount - 1; id >= 1; --id) CloseRealm(id);
    realmCount = 1;
    EntitySettings::Current().realmCount = realmCount;
    Log::Info("SON REALM COUNT: " + std::to_string(realmCount));
}

// ---------------------------------------------------------------- load test

void NetworkManagerMMO::RefreshSettings() {
    // Loads the settings again with the context kept by StartServer, then passes them on, as the
    // features work from their own copies.
    SetCoefficient(settings, settingsContext_);
    CopyEntitySettings();
}

void NetworkManagerMMO::BenchmarkTest(int32_t count) {
    // Off unless the settings allow it, since the copies are made from the database's real
    // characters.
    if (!benchmarkTestAllowed) {
        Log::Warning("benchmarkTest refused: the load test is switched off in this server's settings");
        return;
    }
    if (count <= 0) return;
    try {
        // Starts after lastBench, so a further call goes on to later ids instead of loading the
        // same characters again.
        auto rows = Database::ExecuteReader(
            "SELECT id FROM characters_new where deleted=0 and id > 1 and id > @last ORDER BY id LIMIT @count",
            {{"@last", lastBench}, {"@count", count}});
        for (const auto& row : rows) {
            std::optional<CharacterRecord> c = Database::CharacterLoad(row.at(0).AsInt32(), false);
            // A character that does not load, or whose template has no Player, is passed over, so
            // fewer than count may appear.
            if (!c) continue;
            SceneObject& o = Scene::Instantiate(c->className);
            Player* p = o.GetComponent<Player>();
            if (!p) continue;
            PlayerRecords::Apply(*c, *p, true);
            p->dontSaveMe = true;  // load-test copies never write back
            p->nation = 1;
            if (IsKingName(1, c->name)) p->King = 1;
            if (SplitNations)
                if (auto* id = o.GetComponent<NetworkIdentity>()) id->observerZone = 1;
            WarpTo(*p, PVP ? HumanTown.Get() : Town.Get());
        }
        lastBench += count;
    } catch (const std::exception& e) {
        Log::Error(std::string("benchmarkTest: ") + e.what());
    }
}

// ---------------------------------------------------------------- registration

void RegisterNetworkManagerComponents() {
    // Makes the component types known to the scene loader under their names, and has to run before
    // a scene that uses them is loaded. Each test for an existing entry lets a feature or a test
    // register its own type first and makes a second call harmless.
    RegisterFeatureComponents();
    // "ItemManager" stands for the whole foundation set: if it is known, the set is taken as
    // registered.
    if (!Scene::IsRegistered("ItemManager")) RegisterFoundationComponents();
    if (!Scene::IsRegistered("NetworkManagerMMO")) Scene::RegisterComponent<NetworkManagerMMO>("NetworkManagerMMO");
    if (!Scene::IsRegistered("NetworkIdentity"))
        Scene::RegisterComponent("NetworkIdentity", [](const nlohmann::json& j) -> std::unique_ptr<Component> {
            auto id = std::make_unique<NetworkIdentity>();
            // Read as 64 bits and then narrowed, because asset ids above 0x7FFFFFFF do not fit a
            // signed 32-bit number.
            id->assetId = static_cast<uint32_t>(Json::GetInt64(j, "assetId", 0));
            id->sceneId = static_cast<uint64_t>(Json::GetInt64(j, "sceneId", 0));
            return id;
        });
    if (!Scene::IsRegistered("Player")) Scene::RegisterComponent<Player>("Player");
    if (!Scene::IsRegistered("PlayerScripts")) Scene::RegisterComponent<PlayerScripts>("PlayerScripts");
    if (!Scene::IsRegistered("FastSync")) Scene::RegisterComponent<FastSync>("FastSync");
    if (!Scene::IsRegistered("OnlyOwnerSync")) Scene::RegisterComponent<OnlyOwnerSync>("OnlyOwnerSync");
    if (!Scene::IsRegistered("PlayerServerLife")) Scene::RegisterComponent<PlayerServerLife>("PlayerServerLife");
    RegisterSmallNetworkComponents();
}
