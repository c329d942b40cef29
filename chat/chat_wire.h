/*
 * Names the chat's remote calls and sends them, with ToClient for the server and Command for a
 * client. Both take the signature text, a short name and the arguments, note the call in the trace
 * and then hand the same arguments to the network layer. The signature decides which remote call
 * is meant, while the short name is what the trace shows.
 */
#pragma once
// The chat's remote calls on the wire: their signature texts (the ids come from them) and the
// two ways out. Every send is also noted in the call trace (a record tests may turn on).
#include <sstream>
#include <string>

#include "chat/chat.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "net/network_identity.h"
#include "net/remote_calls.h"

namespace ChatWire {

// Client to server.
inline constexpr const char* kCmdCommanderCommand = "void Chat::CmdCommanderCommand(std::string)";
// The id is derived from this exact text, parameter types included, so a changed type or an added
// space makes it a different call. Sender and registration must use the same spelling.
inline constexpr const char* kCmdKingCommand = "void Chat::CmdKingCommand(std::string)";
inline constexpr const char* kCmdKingGift = "void Chat::CmdKingGift(std::string,int64_t)";
inline constexpr const char* kCmdSaveChar = "void Chat::CmdSaveChar()";
inline constexpr const char* kCmdShout = "void Chat::CmdShout(std::string)";
inline constexpr const char* kCmdSheriffGameCommand = "void Chat::CmdSheriffGameCommand(std::string)";
inline constexpr const char* kCmdGmCommand = "void Chat::CmdGmCommand(std::string)";
inline constexpr const char* kCmdMsgLocal = "void Chat::CmdMsgLocal(std::string,bool)";
inline constexpr const char* kCmdMsgParty = "void Chat::CmdMsgParty(std::string)";
inline constexpr const char* kCmdMsgGuild = "void Chat::CmdMsgGuild(std::string)";
inline constexpr const char* kCmdMsgWhisper = "void Chat::CmdMsgWhisper(std::string,std::string)";

// Server to one client.
inline constexpr const char* kTargetMsgUpgradeSuccess =
    "void Chat::TargetMsgUpgradeSuccess(NetworkConnection*,std::string,std::string,int32_t)";
// The connection is part of the signature but not of the arguments given to ToClient, which takes
// it from the receiver's Chat.
inline constexpr const char* kTargetMsgUpgradeFailed =
    "void Chat::TargetMsgUpgradeFailed(NetworkConnection*,std::string,std::string,int32_t)";
inline constexpr const char* kTargetMsgUniqueItemEarn =
    "void Chat::TargetMsgUniqueItemEarn(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgWhisperFrom = "void Chat::TargetMsgWhisperFrom(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgWhisperTo = "void Chat::TargetMsgWhisperTo(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgLocal =
    "void Chat::TargetMsgLocal(NetworkConnection*,std::string,std::string,NetworkIdentity*)";
inline constexpr const char* kTargetMsgLocalFromGM =
    "void Chat::TargetMsgLocalFromGM(NetworkConnection*,std::string,std::string,NetworkIdentity*)";
inline constexpr const char* kTargetMsgGuild = "void Chat::TargetMsgGuild(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgParty = "void Chat::TargetMsgParty(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgInfo = "void Chat::TargetMsgInfo(NetworkConnection*,std::string)";
inline constexpr const char* kTargetMsgCommander = "void Chat::TargetMsgCommander(NetworkConnection*,std::string)";
inline constexpr const char* kTargetMsgShout = "void Chat::TargetMsgShout(NetworkConnection*,std::string,std::string)";
inline constexpr const char* kTargetMsgInfoNotNotice =
    "void Chat::TargetMsgInfoNotNotice(NetworkConnection*,std::string,bool,int32_t,int32_t)";
inline constexpr const char* kTargetAddLog = "void Chat::TargetAddLog(NetworkConnection*,int32_t,std::string,std::string)";
inline constexpr const char* kTargetAddLogOnlyMessage = "void Chat::TargetAddLogOnlyMessage(NetworkConnection*,std::string)";

inline void TraceArg(std::ostringstream& o, const std::string& v) { o << v; }
// Needed for string literals: without it the built-in conversion from pointer to bool would win
// over std::string, and "25" would be traced as "true".
inline void TraceArg(std::ostringstream& o, const char* v) { o << v; }
inline void TraceArg(std::ostringstream& o, bool v) { o << (v ? "true" : "false"); }
inline void TraceArg(std::ostringstream& o, int32_t v) { o << v; }
// Together with the 32-bit overload this covers signed numbers. A uint32_t argument would be
// ambiguous between the overloads and not compile.
inline void TraceArg(std::ostringstream& o, int64_t v) { o << v; }
// Traces the object's name instead of an address, so that expected texts stay the same from run to
// run.
inline void TraceArg(std::ostringstream& o, NetworkIdentity* v) { o << (v ? v->sceneObject().name() : "none"); }

// The fold runs from left to right, and the first argument gets no comma: 1, "25" and "Wolf" under
// TargetAddLog give "TargetAddLog(1,25,Wolf)", and no arguments give "()". Commas inside a text
// are not escaped.
template <class... A> std::string TraceText(const char* name, const A&... args) {
    std::ostringstream o;
    o << name << "(";
    bool first = true;
    ((o << (first ? "" : ","), TraceArg(o, args), first = false), ...);
    o << ")";
    return o.str();
}

// Server: a call to the receiver's own client, made on the receiver's own Chat.
template <class... A> void ToClient(Player& receiver, const char* signature, const char* name, const A&... args) {
    Chat* c = Chat::Of(receiver);
    // A player without a Chat, or a Chat that is not on the server, drops the call before the
    // trace, so what is traced has passed this test.
    if (!c || !c->isServer()) return;
    // Passed as a function so that the text need not be built when nothing is recorded. It
    // captures by reference, so it must run before Record returns.
    CallTrace::Record(receiver.entityName(), [&] { return TraceText(name, args...); });
    ComponentCalls::SendTarget(*c, c->connectionToClient(), signature, name, args...);
}

// Client: a command of the local player's Chat.
template <class... A> void Command(Chat& from, const char* signature, const char* name, const A&... args) {
    CallTrace::Record(from.sceneObject().name(), [&] { return TraceText(name, args...); });
    // The arguments go out with the types the caller gave them; nothing here checks them against
    // the signature. An amount declared int64_t should therefore be passed as int64_t, not as a
    // plain int literal.
    from.SendCommand(RemoteCalls::IdFromSignature(signature), name, args...);
}

}  // namespace ChatWire
