#pragma once
// The one way a feature binds a body to a remote call of the player's two networked components
// (`Player`, `PlayerScripts`) or of any other networked component. The call's id and kind come
// from the declaration (the fixed table for the player's two, the signature text for the rest);
// the binder applies the rules every body needs:
//  - a server body runs only on an active server, only when the sender owns the object (unless
//    the rule says otherwise), only in the states the rule allows, inside the fault report;
//  - a client body runs only on a client.
// Features call these from their folder's registration function.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "entities/entity_types.h"
#include "entities/player.h"
#include "entities/entity_settings.h"
#include "entities/player_scripts.h"
#include "platform/engine/fault.h"
#include "net/fixed_call_ids.h"
#include "net/network_behaviour.h"
#include "net/network_connection.h"
#include "net/remote_calls.h"

enum class PlayerComp { Player, PlayerScripts };

struct CallRule {
    bool requiresOwner = true;  // the sender must own the player object
    uint32_t states = 0;        // bit (1 << state) of each allowed state; 0 allows every state
    static CallRule InStates(std::initializer_list<StateEnum> s) {
        CallRule r;
        for (StateEnum e : s) r.states |= 1u << static_cast<uint32_t>(e);
        return r;
    }
    static CallRule AnyoneOnServer() {
        CallRule r;
        r.requiresOwner = false;
        return r;
    }
    bool Allows(StateEnum s) const { return states == 0 || (states & (1u << static_cast<uint32_t>(s))) != 0; }
};

namespace CallBinder {

// The fixed entry of a player call; throws when the table has none.
const FixedCallId& Fixed(PlayerComp c, const char* name);
const char* ComponentName(PlayerComp c);
bool MatchesComponent(PlayerComp c, NetworkBehaviour& b);
Player* PlayerOf(NetworkBehaviour& b);

// Runs a command body under the rule: server active, owner, state, fault report.
void RunCommand(NetworkBehaviour& b, NetworkConnection* sender, const CallRule& rule, const char* label,
                const std::function<void(Player&)>& body);
// True on a client (client bodies run there only).
bool OnClient();

// Registers a complete entry (the forms below build it).
void RegisterEntry(RemoteCallEntry e);

template <class A> using Arg = std::decay_t<A>;
template <class A> constexpr bool IsSender = std::is_same_v<Arg<A>, NetworkConnectionToClient*>;
template <class... A> struct FirstIsSender : std::false_type {};
template <class F, class... R> struct FirstIsSender<F, R...> : std::bool_constant<IsSender<F>> {};

}  // namespace CallBinder

namespace PlayerCalls {

// Server body of a command. The body is body(Player&, args...); a second parameter of type
// NetworkConnectionToClient* is not read from the wire: it receives the sender.
template <class... A>
void Command(PlayerComp c, const char* name, void (*body)(Player&, A...), CallRule rule = {}) {
    const FixedCallId& f = CallBinder::Fixed(c, name);
    if (f.kind != RemoteCallKind::Command) throw std::logic_error(std::string(name) + " is not a command");
    RemoteCallEntry e;
    e.id = f.id;
    e.name = std::string(CallBinder::ComponentName(c)) + "." + name;
    e.componentType = CallBinder::ComponentName(c);
    e.kind = RemoteCallKind::Command;
    e.requiresOwner = rule.requiresOwner;
    e.matches = c == PlayerComp::Player ? +[](NetworkBehaviour& b) { return CallBinder::MatchesComponent(PlayerComp::Player, b); }
                                        : +[](NetworkBehaviour& b) { return CallBinder::MatchesComponent(PlayerComp::PlayerScripts, b); };
    std::string label = e.name;
    e.invoke = [body, rule, label](NetworkBehaviour& b, NetworkReader& r, NetworkConnection* sender) {
        CallBinder::RunCommand(b, sender, rule, label.c_str(), [&](Player& p) {
            if constexpr (CallBinder::FirstIsSender<A...>::value) {
                [&]<class First, class... Rest>(void (*)(Player&, First, Rest...)) {
                    std::tuple<CallBinder::Arg<Rest>...> args{WireType<CallBinder::Arg<Rest>>::Read(r)...};
                    auto* conn = dynamic_cast<NetworkConnectionToClient*>(sender);
                    std::apply([&](auto&... a) { body(p, conn, a...); }, args);
                }(body);
            } else {
                // Braced initialisation reads the arguments left to right.
                std::tuple<CallBinder::Arg<A>...> args{WireType<CallBinder::Arg<A>>::Read(r)...};
                std::apply([&](auto&... a) { body(p, a...); }, args);
            }
        });
    };
    CallBinder::RegisterEntry(std::move(e));
}

// Client body of a call to one client or to every observer: body(Player& receiverObject, args...).
template <class... A>
void Client(PlayerComp c, const char* name, void (*body)(Player&, A...)) {
    const FixedCallId& f = CallBinder::Fixed(c, name);
    if (f.kind == RemoteCallKind::Command) throw std::logic_error(std::string(name) + " is a command");
    RemoteCallEntry e;
    e.id = f.id;
    e.name = std::string(CallBinder::ComponentName(c)) + "." + name;
    e.componentType = CallBinder::ComponentName(c);
    e.kind = f.kind;
    e.requiresOwner = false;
    e.matches = c == PlayerComp::Player ? +[](NetworkBehaviour& b) { return CallBinder::MatchesComponent(PlayerComp::Player, b); }
                                        : +[](NetworkBehaviour& b) { return CallBinder::MatchesComponent(PlayerComp::PlayerScripts, b); };
    e.invoke = [body](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) {
        std::tuple<CallBinder::Arg<A>...> args{WireType<CallBinder::Arg<A>>::Read(r)...};
        if (!CallBinder::OnClient()) return;
        Player* p = CallBinder::PlayerOf(b);
        if (!p) return;
        std::apply([&](auto&... a) { body(*p, a...); }, args);
    };
    CallBinder::RegisterEntry(std::move(e));
}

// Server side: sends a call to the player's own client (TargetRpc) or to every observer
// (ClientRpc), on the component the table names.
template <class... A>
void Send(Player& p, PlayerComp c, const char* name, const A&... args) {
    const FixedCallId& f = CallBinder::Fixed(c, name);
    NetworkBehaviour* b = c == PlayerComp::Player ? static_cast<NetworkBehaviour*>(&p)
                                                  : static_cast<NetworkBehaviour*>(p.scripts);
    if (!b || !b->isServer()) return;
    if (f.kind == RemoteCallKind::TargetRpc) {
        if (!b->connectionToClient()) return;
        b->SendTargetRpc(b->connectionToClient(), f.id, name, args...);
    } else if (f.kind == RemoteCallKind::ClientRpc) {
        b->SendRpc(f.id, name, args...);
    } else {
        throw std::logic_error(std::string(name) + " is a command");
    }
}

// Server side: a call to one client on this player's object, for a client other than the
// owner (a party member told about the killer's loot).
template <class... A>
void SendTo(Player& p, NetworkConnection* to, PlayerComp c, const char* name, const A&... args) {
    const FixedCallId& f = CallBinder::Fixed(c, name);
    if (f.kind != RemoteCallKind::TargetRpc) throw std::logic_error(std::string(name) + " is no call to one client");
    NetworkBehaviour* b = c == PlayerComp::Player ? static_cast<NetworkBehaviour*>(&p)
                                                  : static_cast<NetworkBehaviour*>(p.scripts);
    if (b && b->isServer() && to) b->SendTargetRpc(to, f.id, name, args...);
}

// Client side: sends a command of the local player.
template <class... A>
void SendCommand(Player& p, PlayerComp c, const char* name, const A&... args) {
    const FixedCallId& f = CallBinder::Fixed(c, name);
    NetworkBehaviour* b = c == PlayerComp::Player ? static_cast<NetworkBehaviour*>(&p)
                                                  : static_cast<NetworkBehaviour*>(p.scripts);
    if (b) b->SendCommand(f.id, name, args...);
}

}  // namespace PlayerCalls

// The feature each call of the player's two components belongs to ("play", "trade", ...),
// and whether this build holds that feature: every call of a built feature has a body, and
// the start-up lists the calls still without one by feature.
namespace CallFeatures {
std::string_view Of(std::string_view component, std::string_view name);
bool IsBuilt(std::string_view feature);
}  // namespace CallFeatures

// Calls of other networked components (Npc, Pet, Monster, ...): the id is the low 16 bits of
// the stable hash of the signature text, e.g. "System.Void Npc::RpcX(System.Int32)" written in
// this code base's own form; the name is the call's short name.
namespace ComponentCalls {

template <class T, class... A>
void Command(const char* signature, const char* name, void (*body)(T&, A...), CallRule rule = {}) {
    RemoteCallEntry e;
    e.id = RemoteCalls::IdFromSignature(signature);
    e.name = signature;
    e.componentType = name;
    e.kind = RemoteCallKind::Command;
    e.requiresOwner = rule.requiresOwner;
    e.matches = [](NetworkBehaviour& b) { return RemoteCalls::IsA<T>(b); };
    std::string label = name;
    e.invoke = [body, label](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) {
        std::tuple<CallBinder::Arg<A>...> args{WireType<CallBinder::Arg<A>>::Read(r)...};
        if (CallBinder::OnClient()) return;
        Fault::Guard(label, NetSide::sceneName, [&] { std::apply([&](auto&... a) { body(static_cast<T&>(b), a...); }, args); });
    };
    CallBinder::RegisterEntry(std::move(e));
}

template <class T, class... A>
void Client(RemoteCallKind kind, const char* signature, const char* name, void (*body)(T&, A...)) {
    RemoteCallEntry e;
    e.id = RemoteCalls::IdFromSignature(signature);
    e.name = signature;
    e.componentType = name;
    e.kind = kind;
    e.requiresOwner = false;
    e.matches = [](NetworkBehaviour& b) { return RemoteCalls::IsA<T>(b); };
    e.invoke = [body](NetworkBehaviour& b, NetworkReader& r, NetworkConnection*) {
        std::tuple<CallBinder::Arg<A>...> args{WireType<CallBinder::Arg<A>>::Read(r)...};
        if (!CallBinder::OnClient()) return;
        std::apply([&](auto&... a) { body(static_cast<T&>(b), a...); }, args);
    };
    CallBinder::RegisterEntry(std::move(e));
}

// Client side: a command of a component of the local player's object.
template <class... A>
void SendCommand(NetworkBehaviour& b, const char* signature, const char* name, const A&... args) {
    b.SendCommand(RemoteCalls::IdFromSignature(signature), name, args...);
}

// Server side: a call to every observer of the component's object.
template <class... A> void SendRpc(NetworkBehaviour& b, const char* signature, const char* name, const A&... args) {
    if (b.isServer()) b.SendRpc(RemoteCalls::IdFromSignature(signature), name, args...);
}
// Server side: a call to one client.
template <class... A>
void SendTarget(NetworkBehaviour& b, NetworkConnection* to, const char* signature, const char* name, const A&... args) {
    if (b.isServer() && to) b.SendTargetRpc(to, RemoteCalls::IdFromSignature(signature), name, args...);
}
// Server side: the same call to one client, to each observer of the object in turn; the message
// is written once.
void SendTargetPayloadToObservers(NetworkBehaviour& b, uint16_t callId, std::string_view name,
                                  std::span<const uint8_t> payload);
template <class... A>
void SendTargetToObservers(NetworkBehaviour& b, const char* signature, const char* name, const A&... args) {
    if (!b.isServer()) return;
    auto w = NetworkWriterPool::Get();
    (WireType<A>::Write(*w, args), ...);
    SendTargetPayloadToObservers(b, RemoteCalls::IdFromSignature(signature), name, w->ToSpan());
}

}  // namespace ComponentCalls
