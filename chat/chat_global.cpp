/*
 * Connects the game with a separate chat server and holds the code of both sides. On the server a
 * frame hook gives online players tokens made with Key(), and a global or king line gets a permit
 * for its exact text once the game's own checks have passed. On the client, tokens and permits go
 * to the ChatClient that ClientFor finds, and the hooks set by BindClient bring incoming lines
 * back into Chat and PMManager. WireForServer must have set the key before anything is issued.
 * ChatClientLoader creates the client after a web request has returned the address.
 */
#include "chat/chat_global.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/chat_hooks.h"
#include "chat/chat_server_link.h"
#include "chat/halvex/chat_client.h"
#include "chat/halvex/chat_server.h"
#include "chat/halvex/chat_signing.h"
#include "chat/halvex/halvex_modules.h"
#include "chat/halvex/halvex_network.h"
#include "chat/halvex/halvex_transport.h"
#include "entities/call_trace.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/dil.h"
#include "foundation/popup_manager.h"
#include "foundation/utils.h"
#include "platform/engine/application.h"
#include "platform/engine/frame_loop.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/text.h"
#include "platform/engine/time.h"
#include "platform/prefs/prefs.h"
#include "server/db/chat_revocations.h"
#include "server/db/database.h"
#include "server/db/ini_file.h"
#include "social/pm_manager.h"
#include "social/web_identity.h"
#include "social/whispers.h"

namespace ChatGlobal {

namespace {

// The signature text identifies the call. Sending and registering share these constants, so both
// ends have to be built with the same strings.
constexpr const char* kTokenSig = "void PlayerScripts::TargetChatToken(NetworkConnection*,std::string)";
constexpr const char* kPermitSig = "void PlayerScripts::TargetChatPermit(NetworkConnection*,std::string,std::string)";
constexpr const char* kKingPermitSig = "void PlayerScripts::CmdRequestKingMessagePermit(std::string)";

std::int64_t NowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow().time_since_epoch()).count();
}
// Goes into the token as its time of making, in milliseconds, while the expiry next to it is in
// seconds; the two must not be mixed.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Time::UtcNow().time_since_epoch()).count();
}

// Server state per player object, dropped when the player leaves the online list.
struct Issued {
    // Clan, name and muted hold what the last token said. IssueTokens compares them with the
    // player to see whether that token is out of date.
    std::string clan, name;
    bool muted = false;
    float at = 0;
    // The start value of -1000 lets a king's first request through soon after the clock starts, as
    // long as kKingPermitGap is below 1000 seconds.
    float lastGlobal = 0, lastKingPermit = -1000;
    // An entry can also be created by a global message or a king's request, so its existence does
    // not prove that a token went out.
    bool tokenSent = false;
};
// The pointer serves as a key and is not followed through this map, so an entry can be removed
// after its player object is gone.
std::map<const Player*, Issued>& State() {
    static std::map<const Player*, Issued> s;
    return s;
}

// Both are needed: the setting turns the feature on, and without a key no token or permit can be
// made.
bool ChatServerInUse() { return EntitySettings::Current().GlobalChatActive == 1 && !Key().empty(); }

// The chat texts' limit in UTF-16 units: 700, 8,000 for a GM of level 2.
std::size_t LineLimit(const Player& p) {
    // The const_cast is there because Chat::Of takes a non-const player; only maxLength is read.
    // The numbers below apply to a player without a Chat.
    if (Chat* chat = Chat::Of(const_cast<Player&>(p))) return static_cast<std::size_t>(chat->maxLength);
    return p.GM.Get() == 2 ? 8000 : 700;
}

void Popup(Player& p, const char* key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

void SendPermit(Player& p, Halvex::PermitKind kind, const std::string& text) {
    if (!p.scripts) return;
    // Bound to the kind, the sender's name and nation, the text and the current time, so a permit
    // for one line does not fit another.
    std::string permit = Halvex::MakeChatPermit(Key(), kind, p.entityName(), p.nation, text, NowUnix());
    std::string kindText = kind == Halvex::PermitKind::King ? "king" : "global";
    // The trace names the kind only; the permit itself is not written to it.
    CallTrace::Record(p.entityName(), [&] { return "TargetChatPermit(" + kindText + ")"; });
    ComponentCalls::SendTarget(*p.scripts, p.connectionToClient(), kPermitSig, "TargetChatPermit", kindText, permit);
}

void SendToken(Player& p, Issued& s) {
    // Returns before the entry is touched, so tokenSent stays false and the next pass tries again.
    if (!p.scripts) return;
    // The entry is filled from the same values that go into the token. If they differed,
    // IssueTokens would see a change on each pass and send a token every second.
    s.clan = p.guildName.Get();
    s.name = p.entityName();
    s.muted = p.Muted != 0;
    s.at = Time::time();
    s.tokenSent = true;
    std::string token = Halvex::MakeChatToken(Key(), {p.entityName(), s.clan, p.nation,
                                                      NowUnix() + Halvex::kChatTokenLifetimeSeconds, p.account, NowMs(),
                                                      s.muted});
    CallTrace::Record(p.entityName(), [&] { return "TargetChatToken(" + s.clan + ")"; });
    ComponentCalls::SendTarget(*p.scripts, p.connectionToClient(), kTokenSig, "TargetChatToken", token);
}

// ---- client

std::string& PendingToken() {
    // Holds the latest token, because it can arrive before the ChatClient exists; BindClient hands
    // it over then. A newer token replaces it.
    static std::string t;
    return t;
}

// The token can come in the same batch as the spawn, before the scripts' Start has linked them
// to their player: the player is looked up on the object then.
Player* OwnPlayer(PlayerScripts& s) {
    Player* p = s.player ? s.player : s.GetComponent<Player>();
    return p && p->isLocalPlayer() ? p : nullptr;
}

void TargetChatTokenClient(PlayerScripts& s, std::string token) {
    Player* p = OwnPlayer(s);
    if (!p) return;
    // Stored even when a client takes it at once, so that a client created later starts with the
    // current token.
    PendingToken() = token;
    if (auto* c = ClientFor(p->entityName())) c->SetEt(token);
}

void TargetChatPermitClient(PlayerScripts& s, std::string kind, std::string permit) {
    Player* p = OwnPlayer(s);
    if (!p) return;
    // A permit is not kept the way a token is: with no client to take it, it is lost.
    if (auto* c = ClientFor(p->entityName())) c->TakePermit(kind, permit);
}

void TargetSendGlobalMessageClient(Player& p, std::string message) {
    if (!p.isLocalPlayer()) return;
    // The server sends the permit just before this call, so the client can already hold it when it
    // passes the line on.
    if (auto* c = ClientFor(p.entityName())) c->SendGlobalMessage(p.entityName(), message);
    // The warning about the fee comes with the first global message and not again while the
    // preference is kept. The mark is set whether or not there is a PopupManager to show it.
    if (Prefs::GetInt("globalMessageWarning", 0) == 0) {
        Prefs::SetInt("globalMessageWarning", 1);
        Prefs::Save();
        if (PopupManager* popup = PopupManager::Instance()) popup->ShowPopup("global_chat_50k_warning");
    }
}

}  // namespace

// Empty by default. When set, it picks a client by character name, which allows several characters
// in one process.
std::function<Halvex::ChatClient*(const std::string&)>& ClientLookup() {
    static std::function<Halvex::ChatClient*(const std::string&)> f;
    return f;
}

Halvex::ChatClient* ClientFor(const std::string& characterName) {
    auto& f = ClientLookup();
    // Can be null while no client has been created, which is why the callers test the result.
    return f ? f(characterName) : Halvex::ChatClient::instance;
}

// What the chat-server client hands to the game; lines before a local player exists are dropped.
void BindClient(Halvex::ChatClient& c, std::function<Player*()> local) {
    // With no function given, the game's own local player is used.
    if (!local) local = [] { return Utils::ClientLocalPlayer(); };
    // The player is looked up for each message and not once at binding, since the client can exist
    // before the player does. The lambdas copy local, so they outlive this call.
    auto LocalChat = [local]() -> Chat* {
        Player* me = local();
        return me ? Chat::Of(*me) : nullptr;
    };
    c.hooks.OnPM = [](const std::string& sender, const std::string& text) {
        if (PMManager* m = PMManager::Find()) m->PMAdd(sender, Dil::GetParcali(text));
    };
    c.hooks.OnClanMessage = [LocalChat](const std::string& sender, const std::string& text) {
        if (Chat* chat = LocalChat()) chat->MsgGuild(sender, text);
    };
    c.hooks.OnGlobalMessage = [LocalChat](const std::string& sender, const std::string& text) {
        if (Chat* chat = LocalChat()) chat->MsgGlobal(sender, text);
    };
    c.hooks.OnGlobalKingMessage = [LocalChat](const std::string& sender, const std::string& text) {
        if (Chat* chat = LocalChat()) chat->MsgGlobalKingMessage(sender, text);
    };
    // First leg of a king's message: the text goes to the game server, CmdRequestKingMessagePermit
    // checks it, and the permit comes back through TargetChatPermitClient.
    c.hooks.RequestKingPermit = [local](const std::string& text) {
        if (Player* me = local())
            if (me->scripts)
                ComponentCalls::SendCommand(*me->scripts, kKingPermitSig, "CmdRequestKingMessagePermit", text);
    };
    // Covers a token that arrived before this client was created.
    if (!PendingToken().empty()) c.SetEt(PendingToken());
}

// Empty until WireForServer has run, and still empty after it if no key is configured.
std::string& Key() {
    static std::string k;
    return k;
}

void ResetForTests() {
    State().clear();
    PendingToken().clear();
    ClientLookup() = nullptr;
    ChatRevocations::Sink() = nullptr;
}

bool WireForServer() {
    // server.ini wins; the database is asked only when the file has no chat_key. A failed query
    // counts as no key and leads to the test below.
    MyProg::IniFile ini(Application::dataPath() + "/server.ini");
    ini.EXE = MyProg::IniFile::kProgramSection;
    std::string key = ini.Read("chat_key");
    if (key.empty()) {
        try {
            key = Database::GetGlobalSettingsString("chat_key").value_or("");
        } catch (const std::exception& e) {
            Log::Warning(std::string("chat key setting not read: ") + e.what());
        }
    }
    Key() = key;
    // A key is required only when global chat is on. With any other setting the server starts
    // without one and issues nothing.
    if (EntitySettings::Current().GlobalChatActive == 1 && key.empty()) {
        Log::Error("GlobalChatActive is 1 but there is no \"chat_key\" (server.ini or GLOBAL_SETTINGS): stopping");
        return false;
    }
    const std::string chatServer = ini.Read("chat_server");
    if (!key.empty() && !chatServer.empty()) {
        // A link that is already in the scene is kept, so a repeated call does not open a second
        // one. Failure to create it makes the whole wiring fail.
        if (!Scene::FindComponent<ChatServerLink>() && !ChatServerLink::Create(chatServer)) return false;
    } else if (EntitySettings::Current().GlobalChatActive == 1) {
        Log::Warning("server.ini [game] has no chat_server: the chat server hears of clan kicks, mutes, renames and "
                     "bans only when the tokens run out");
    }
    // Static, so calling this again does not add a second hook and IssueTokens keeps its pace of
    // at most once a second.
    static FrameLoop::HookId hook = 0;
    static float next = 0;
    if (!hook)
        hook = FrameLoop::AddHook(FramePhase::Update, [] {
            if (!NetSide::serverActive || Time::time() < next) return;
            next = Time::time() + 1;
            IssueTokens();
        });
    return true;
}

void IssueTokens() {
    auto& state = State();
    const auto& online = Player::onlinePlayersList();
    // Pruned before the test for the chat server, so entries of departed players go even while
    // global chat is off. erase returns the next iterator, which keeps the loop valid.
    for (auto it = state.begin(); it != state.end();)
        it = std::find(online.begin(), online.end(), it->first) == online.end() ? state.erase(it) : std::next(it);
    if (!ChatServerInUse()) return;
    float now = Time::time();
    for (Player* p : online) {
        Issued& s = state[p];
        // A new token goes out on the first pass and after a change of clan, name or mute, so a
        // mute reaches the token at the next pass, about a second later. Otherwise the token is
        // renewed once kTokenPeriod has passed.
        if (!s.tokenSent || s.clan != p->guildName.Get() || s.name != p->entityName() || s.muted != (p->Muted != 0) ||
            now >= s.at + kTokenPeriod)
            SendToken(*p, s);
    }
}

void CmdSendGlobalMessage(Player& p, std::string message) {
    // The order matters: all refusals come before the fee is taken, then follow the log entry, the
    // permit and the text.
    if (!ChatServerInUse()) {
        Popup(p, "not_active_atm");
        return;
    }
    if (p.Muted != 0 || NetSide::sceneName == "cz") return;
    // Tested before the fee: the chat server would refuse the line after it. The permit pays for
    // this text only, so the chat limit (700, 8,000 for a GM of level 2) holds on the way through.
    if (Text::Utf16Length(message) > LineLimit(p)) return;
    if (Chat* chat = Chat::Of(p); chat && chat->RefuseSpecialChars(message)) return;
    if (!p.onlyOwnerSync) return;
    Issued& s = State()[&p];
    float now = Time::time();
    int64_t gold = p.onlyOwnerSync->gold.Get();
    // Gold equal to kGlobalFee is enough, but the time must be past the gap: exactly kGlobalGap
    // after the last message is still refused. Both cases show the same popup.
    if (gold < kGlobalFee || !(now > s.lastGlobal + kGlobalGap) ) {
        Popup(p, "global_chat_50k_10sec");
        return;
    }
    s.lastGlobal = now;
    p.onlyOwnerSync->gold = gold - kGlobalFee;
    p.InsertLog(p.entityName(), p.entityName(), "GLOBALCHAT", message, "", 0);
    // Sent before the text, because the client passes the line to the chat server as soon as
    // TargetSendGlobalMessage arrives.
    SendPermit(p, Halvex::PermitKind::Global, message);
    CallTrace::Record(p.entityName(), [&] { return "TargetSendGlobalMessage(" + message + ")"; });
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetSendGlobalMessage", message);
}

void CmdRequestKingMessagePermit(Player& p, const std::string& text) {
    if (!ChatServerInUse() || p.King.Get() != 1) return;
    // Applies the chat server's own LineAllowed, so no permit is spent on a line that it would
    // turn down.
    if (Text::Utf16Length(text) > LineLimit(p) || !Halvex::ChatServer::LineAllowed(text)) return;
    Issued& s = State()[&p];
    float now = Time::time();
    // A request that comes too early is dropped without a reply and does not restart the gap,
    // since the time is stored only when a permit goes out.
    if (now < s.lastKingPermit + kKingPermitGap) return;
    s.lastKingPermit = now;
    SendPermit(p, Halvex::PermitKind::King, text);
}

// For king texts that start on the server, with no request from the client. It leaves
// lastKingPermit alone, so it does not delay a permit the client asks for.
void SendKingPermit(Player& p, const std::string& text) {
    if (ChatServerInUse() && p.King.Get() == 1) SendPermit(p, Halvex::PermitKind::King, text);
}

// Two places need the choice: the game server through the command, and the chat server through the
// client if there is one.
void ChangeWhisperAllow(Player& local, bool allow) {
    PlayerCalls::SendCommand(local, PlayerComp::Player, "CmdChangeWhisperAllow", allow);
    if (auto* c = ClientFor(local.entityName())) c->PMBlockChange(allow);
}

bool ChatServerReady() {
    Player* me = Utils::ClientLocalPlayer();
    // Without a local player the single instance is asked, so the state can be read before a
    // character has spawned.
    auto* c = me ? ClientFor(me->entityName()) : Halvex::ChatClient::instance;
    return c && c->registered;
}

void Register() {
    if (!Scene::IsRegistered("ChatClientLoader")) Scene::RegisterComponent<ChatClientLoader>("ChatClientLoader");
    Halvex::RegisterChatClientComponents();
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kTokenSig, "PlayerScripts", &TargetChatTokenClient);
    ComponentCalls::Client(RemoteCallKind::TargetRpc, kPermitSig, "PlayerScripts", &TargetChatPermitClient);
    ComponentCalls::Command(kKingPermitSig, "PlayerScripts", +[](PlayerScripts& s, std::string text) {
        // Until the scripts are linked to their player, a request is dropped.
        if (s.player) CmdRequestKingMessagePermit(*s.player, text);
    });
    PlayerCalls::Command(PlayerComp::PlayerScripts, "CmdSendGlobalMessage", &CmdSendGlobalMessage);
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSendGlobalMessage", &TargetSendGlobalMessageClient);
    ChatHooks::Current().SendClanMessage = [](const std::string& name, const std::string& text) {
        if (auto* c = ClientFor(name)) c->SendClanMessage(name, text);
    };
    ChatHooks::Current().GlobalChatReady = &ChatServerReady;
    Whispers::Hooks::Current().SendPMThroughChat = [](Player& local, const std::string& to, const std::string& msg) {
        if (auto* c = ClientFor(local.entityName())) c->SendPM(local.entityName(), to, msg);
    };
}

}  // namespace ChatGlobal

ChatClientLoader::ChatClientLoader(const nlohmann::json& s) {
    // The value set in the class is passed as the fallback, so a scene without this field keeps
    // it.
    chatPort = static_cast<std::uint16_t>(Json::GetInt(s, "chatPort", chatPort));
    delay = static_cast<float>(Json::GetDouble(s, "delay", delay));
}

// Keeps only the capitals A to Z of the channel name: "North Gate 2" becomes "NG", and a name
// without capitals gives an empty field.
std::string ChatClientLoader::ServerField(const std::string& channelName) {
    std::string out;
    for (char ch : channelName)
        if (ch >= 'A' && ch <= 'Z') out += ch;
    return out;
}

void ChatClientLoader::Start() {
    After(delay, [this] {
        // Tested when the delay is over and not in Start, because the process may have become a
        // server in the meantime.
        if (NetSide::serverActive) return;
        WebForm form;
        form.AddField("server", ServerField(Prefs::GetString("channelName")));
        WebApi::Post("/getChatServer.php", std::move(form), [this](bool ok, const std::string& reply) {
            if (ok) Loaded(reply);
        });
    });
}

void ChatClientLoader::Loaded(const std::string& reply) {
    // Tested again, since the web reply comes later still. An existing client wins, so a second
    // reply does not create another connection.
    if (NetSide::serverActive || Halvex::ChatClient::instance) return;
    std::string address = reply;
    // These three bytes are the UTF-8 byte order mark, which a web page may put before its text;
    // left in, it would become part of the address.
    for (std::size_t at; (at = address.find("\xEF\xBB\xBF")) != std::string::npos;) address.erase(at, 3);
    SceneObject& o = SceneObject::Create("ChatClient");
    auto& t = o.AddComponent<Halvex::HalvexTransport>();
    t.port = chatPort;
    auto& client = o.AddComponent<Halvex::HalvexClient>();
    client.networkAddress = address;
    o.AddComponent<Halvex::ModuleManager>();
    auto& module = o.AddComponent<Halvex::ChatClient>();
    // Comes last, when the module exists: it sets the hooks and hands over a token that is already
    // waiting.
    ChatGlobal::BindClient(module);
}
