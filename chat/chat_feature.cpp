// The chat feature's one registration: its components, every remote call with its body, and the
// chat's bodies of the hooks that the entity, combat and item code call.
#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "chat/chat_global.h"
#include "chat/chat_hooks.h"
#include "chat/chat_wire.h"
#include "chat/community/community_feature.h"
#include "chat/reports/player_reports.h"
#include "chat/ui_chat.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player_calls.h"
#include "entities/player_combat.h"
#include "foundation/utils.h"
#include "items/item_services.h"
#include "platform/engine/application.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "social/clan_panels.h"

// Built on first use, so code in other files can bind hooks without depending on the order in
// which statics are initialised.
ChatHooks& ChatHooks::Current() {
    static ChatHooks h;
    return h;
}
// Assigns a fresh value to the same object, so references taken earlier stay valid while the bound
// functions are gone. That includes SendClanMessage and GlobalChatReady, which
// ChatGlobal::Register puts there, so they need binding again.
void ChatHooks::ResetForTests() { Current() = ChatHooks{}; }

ChatSettings& ChatSettings::Current() {
    static ChatSettings s;
    return s;
}
// Puts linesPerSecond back to its built-in default, dropping a value that WireChatForServer read
// from the database.
void ChatSettings::ResetForTests() { Current() = ChatSettings{}; }

namespace {

using namespace ChatWire;

// A command body runs only while the sender's flood budget has room.
template <auto Member, class... A> void Budgeted(Chat& c, A... args) {
    // The budget is taken before the body runs, so a command that its body then refuses has still
    // used up room. With no room left the call is dropped without a reply to the sender.
    if (c.TakeBudget()) (c.*Member)(args...);
}

// A client body: a fault (no panel yet, a bad number) loses the line, not the connection.
template <class F> void Shown(Chat& c, F&& body) {
    // The callers' lambdas capture their arguments by reference, so the body has to run before
    // this call returns.
    Fault::Guard(c.sceneObject().name(), NetSide::sceneName, std::forward<F>(body));
}

// The parameter list of each lambda is the payload in wire order and has to agree with what the
// sending side writes. The unary plus turns the lambda into a plain function pointer. A new
// command belongs inside Budgeted as well, or it would not count against the sender's flood
// budget.
void RegisterCommands() {
    using S = const std::string&;
    // Given to Budgeted explicitly: left to deduction, its parameters would be plain strings and
    // each text would be copied once more.
    ComponentCalls::Command<Chat>(kCmdCommanderCommand, "CmdCommanderCommand",
                                  +[](Chat& c, std::string m) { Budgeted<&Chat::CmdCommanderCommand, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdKingCommand, "CmdKingCommand",
                                  +[](Chat& c, std::string m) { Budgeted<&Chat::CmdKingCommand, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdKingGift, "CmdKingGift", +[](Chat& c, std::string name, int64_t amount) {
        Budgeted<&Chat::CmdKingGift, S, int64_t>(c, name, amount);
    });
    // Takes no text, but costs budget like a chat line.
    ComponentCalls::Command<Chat>(kCmdSaveChar, "CmdSaveChar", +[](Chat& c) { Budgeted<&Chat::CmdSaveChar>(c); });
    ComponentCalls::Command<Chat>(kCmdShout, "CmdShout", +[](Chat& c, std::string m) { Budgeted<&Chat::CmdShout, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdSheriffGameCommand, "CmdSheriffGameCommand",
                                  +[](Chat& c, std::string m) { Budgeted<&Chat::CmdSheriffGameCommand, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdGmCommand, "CmdGmCommand",
                                  +[](Chat& c, std::string m) { Budgeted<&Chat::CmdGmCommand, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdMsgLocal, "CmdMsgLocal",
                                  +[](Chat& c, std::string m, bool gm) { Budgeted<&Chat::CmdMsgLocal, S, bool>(c, m, gm); });
    ComponentCalls::Command<Chat>(kCmdMsgParty, "CmdMsgParty", +[](Chat& c, std::string m) { Budgeted<&Chat::CmdMsgParty, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdMsgGuild, "CmdMsgGuild", +[](Chat& c, std::string m) { Budgeted<&Chat::CmdMsgGuild, S>(c, m); });
    ComponentCalls::Command<Chat>(kCmdMsgWhisper, "CmdMsgWhisper", +[](Chat& c, std::string to, std::string m) {
        Budgeted<&Chat::CmdMsgWhisper, S, S>(c, to, m);
    });
}

// Each Chat receiver is wrapped in Shown, so the guard belongs to the registration and not to the
// Chat method. Code that calls such a method directly has to deal with the fault itself, as the
// clan hook in BindHooks does.
void RegisterClientBodies() {
    constexpr auto T = RemoteCallKind::TargetRpc;
    ComponentCalls::Client<Chat>(T, kTargetMsgUpgradeSuccess, "TargetMsgUpgradeSuccess",
                                 +[](Chat& c, std::string n, std::string id, int32_t k) {
                                     Shown(c, [&] { c.TargetMsgUpgradeSuccess(n, id, k); });
                                 });
    ComponentCalls::Client<Chat>(T, kTargetMsgUpgradeFailed, "TargetMsgUpgradeFailed",
                                 +[](Chat& c, std::string n, std::string id, int32_t k) {
                                     Shown(c, [&] { c.TargetMsgUpgradeFailed(n, id, k); });
                                 });
    ComponentCalls::Client<Chat>(T, kTargetMsgUniqueItemEarn, "TargetMsgUniqueItemEarn",
                                 +[](Chat& c, std::string n, std::string id) { Shown(c, [&] { c.TargetMsgUniqueItemEarn(n, id); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgWhisperFrom, "TargetMsgWhisperFrom",
                                 +[](Chat& c, std::string s, std::string m) { Shown(c, [&] { c.TargetMsgWhisperFrom(s, m); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgWhisperTo, "TargetMsgWhisperTo",
                                 +[](Chat& c, std::string r, std::string m) { Shown(c, [&] { c.TargetMsgWhisperTo(r, m); }); });
    // The identity is that of the speaker's object, not of the player whose client shows the line.
    ComponentCalls::Client<Chat>(T, kTargetMsgLocal, "TargetMsgLocal",
                                 +[](Chat& c, std::string s, std::string m, NetworkIdentity* o) {
                                     Shown(c, [&] { c.TargetMsgLocal(s, m, o); });
                                 });
    ComponentCalls::Client<Chat>(T, kTargetMsgLocalFromGM, "TargetMsgLocalFromGM",
                                 +[](Chat& c, std::string s, std::string m, NetworkIdentity* o) {
                                     Shown(c, [&] { c.TargetMsgLocalFromGM(s, m, o); });
                                 });
    ComponentCalls::Client<Chat>(T, kTargetMsgGuild, "TargetMsgGuild",
                                 +[](Chat& c, std::string s, std::string m) { Shown(c, [&] { c.TargetMsgGuild(s, m); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgParty, "TargetMsgParty",
                                 +[](Chat& c, std::string s, std::string m) { Shown(c, [&] { c.TargetMsgParty(s, m); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgInfo, "TargetMsgInfo",
                                 +[](Chat& c, std::string m) { Shown(c, [&] { c.TargetMsgInfo(m); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgCommander, "TargetMsgCommander",
                                 +[](Chat& c, std::string m) { Shown(c, [&] { c.TargetMsgCommander(m); }); });
    ComponentCalls::Client<Chat>(T, kTargetMsgShout, "TargetMsgShout",
                                 +[](Chat& c, std::string s, std::string m) { Shown(c, [&] { c.TargetMsgShout(s, m); }); });
    // The two numbers are a place on the ground: y here is the z that PvPKilledNotice is given,
    // not a height.
    ComponentCalls::Client<Chat>(T, kTargetMsgInfoNotNotice, "TargetMsgInfoNotNotice",
                                 +[](Chat& c, std::string m, bool killer, int32_t x, int32_t y) {
                                     Shown(c, [&] { c.TargetMsgInfoNotNotice(m, killer, x, y); });
                                 });
    // The type picks both the wording and the colour of the line. The order of kind, text and
    // target is the one in which the ChatTargetAddLog hook sends them.
    ComponentCalls::Client<Chat>(T, kTargetAddLog, "TargetAddLog", +[](Chat& c, int32_t type, std::string m, std::string target) {
        Shown(c, [&] { c.TargetAddLog(type, m, target); });
    });
    ComponentCalls::Client<Chat>(T, kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage",
                                 +[](Chat& c, std::string m) { Shown(c, [&] { c.TargetAddLogOnlyMessage(m); }); });
    // The chat-server switch of the clan channel, sent at game start.
    PlayerCalls::Client(PlayerComp::PlayerScripts, "TargetSyncGlobalChatActive", +[](Player& p, bool on) {
        // Without scripts the switch is dropped and not kept for later.
        if (p.scripts) p.scripts->isNewGlobalChatActive = on;
    });
}

// The entity, combat and item code reach the chat through these.
void BindHooks() {
    // The clan panels' chat lines on the client.
    ClanClientHooks::Current().AddLogOnlyMessage = [](const std::string& text) {
        // Looked up for each line, because the clan panels can have something to say before there
        // is a local player; such a line is not shown.
        Player* me = Utils::ClientLocalPlayer();
        Chat* chat = me ? Chat::Of(*me) : nullptr;
        // This runs inside the clan panels' own code and not in a remote call, so Shown is not
        // around it. The catch keeps a missing log screen from breaking the panel's action and
        // leaves a warning.
        try {
            if (chat) chat->AddLogOnlyMessage(text);
        } catch (const std::exception& ex) {
            Log::Warning(std::string("chat line not shown: ") + ex.what());
        }
    };
    EntityHooks& e = EntityHooks::Current();
    // The server's half of TargetAddLog: nothing is shown here, the line is sent to this player's
    // own client, where the registered body words it.
    e.ChatTargetAddLog = [](Player& p, int32_t kind, const std::string& text, const std::string& target) {
        ToClient(p, kTargetAddLog, "TargetAddLog", kind, text, target);
    };
    e.ChatTargetAddLogOnlyMessage = [](Player& p, const std::string& text) {
        ToClient(p, kTargetAddLogOnlyMessage, "TargetAddLogOnlyMessage", text);
    };
    CombatHooks& c = CombatHooks::Current();
    // The notice goes through the killer's Chat, found by name. If the killer is no longer online
    // or has no Chat, there is no notice; the victim is just a name and need not be online.
    c.ArenaKilledNotice = [](const std::string& who, const std::string& whoom) {
        if (Player* k = Player::FindOnline(who))
            if (Chat* chat = Chat::Of(*k)) chat->ArenaKilledNotice(who, whoom);
    };
    // Works like the arena notice, but passes on the place of the kill, which the client can mark
    // on the map.
    c.PvPKilledNotice = [](const std::string& who, const std::string& whoom, int32_t x, int32_t z) {
        if (Player* k = Player::FindOnline(who))
            if (Chat* chat = Chat::Of(*k)) chat->PvPKilledNotice(who, whoom, x, z);
    };
    // via supplies the Chat that the notice is sent through; with no Chat on that player the text
    // is dropped.
    ItemServices::Current().NoticeOnlyChat = [](Player& via, const std::string& text) {
        if (Chat* chat = Chat::Of(via)) chat->NoticeOnlyChat(text);
    };
}

}  // namespace

// Registers both directions at once, commands and client bodies, so the same call serves a server
// and a client. The IsRegistered tests skip a component whose name is already taken.
void RegisterChatFeature() {
    if (!Scene::IsRegistered("Chat")) Scene::RegisterComponent<Chat>("Chat");
    if (!Scene::IsRegistered("UIChat")) Scene::RegisterComponent<UIChat>("UIChat");
    if (!Scene::IsRegistered("UIChatEntry")) Scene::RegisterComponent<UIChatEntry>("UIChatEntry");
    RegisterCommands();
    RegisterClientBodies();
    BindHooks();
    ChatGlobal::Register();
    PlayerReports::Register();
    RegisterCommunityChat();
}

// The server's second step after RegisterChatFeature: it supplies what depends on the running map
// and reads the settings.
void WireChatForServer(std::function<int32_t()> mapNation, std::function<void()> reloadKingInfos) {
    ChatHooks& h = ChatHooks::Current();
    h.MapNation = std::move(mapNation);
    h.ReloadKingInfos = std::move(reloadKingInfos);
    // False means that GlobalChatActive is 1 without a key, or that the link to the chat server
    // could not be created. Either one ends the process with exit code 1.
    if (!ChatGlobal::WireForServer()) Application::Quit(1);
    try {
        auto budget = static_cast<int32_t>(Database::GetGlobalSettings("ChatLinesPerSecond"));
        // Zero or a negative setting keeps the built-in budget; taken literally, it would leave no
        // room for any command.
        if (budget > 0) ChatSettings::Current().linesPerSecond = budget;
    } catch (const std::exception& ex) {
        // Unlike a missing chat key, an unreadable budget does not stop the server: the default
        // stays and the log says which value is in force.
        Log::Warning(std::string("chat budget setting not read, keeping ") +
                     std::to_string(ChatSettings::Current().linesPerSecond) + ": " + ex.what());
    }
}
