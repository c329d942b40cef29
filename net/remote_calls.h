#pragma once
// The one table of remote calls for the whole process, keyed by call id. Each entry
// says what a peer may call and when: the component class, the kind, whether the
// caller must be ready and own the object, and the function that reads the
// arguments and runs the body.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include "net/network_connection.h"
#include "net/wire_types.h"

class NetworkBehaviour;
class NetworkConnection;
class NetworkConnectionToClient;

enum class RemoteCallKind { Command, TargetRpc, ClientRpc };

struct RemoteCallEntry {
    uint16_t id = 0;
    std::string name;           // "Player.CmdRespawn" or the full signature text
    std::string componentType;  // class the call belongs to
    RemoteCallKind kind = RemoteCallKind::Command;
    bool requiresReady = true;  // commands: the sender must have declared itself ready
    bool requiresOwner = true;  // commands: the sender must own the object
    bool (*matches)(NetworkBehaviour&) = nullptr;  // the component is of the declaring class
    // Reads the arguments and runs the body. The connection is the sender of a
    // command, or the receiving connection on a client.
    std::function<void(NetworkBehaviour&, NetworkReader&, NetworkConnection*)> invoke;
};

class RemoteCalls {
public:
    // Keeps the first entry for a taken id; logs both names when the two differ.
    static bool Register(RemoteCallEntry entry);
    static const RemoteCallEntry* Find(uint16_t id);
    static const std::map<uint16_t, RemoteCallEntry>& All();
    static void ResetForTests();

    // Low 16 bits of the stable hash of the call's full signature text.
    static uint16_t IdFromSignature(std::string_view signature);
    // The same, for the signature texts the senders hold (computed on every call they send).
    static uint16_t IdFromSignature(const char* signature);

    // Typed registration from a member function. A first parameter of connection
    // type is not read from the wire: it receives the sender (commands) or the
    // receiving connection (calls to one client).
    template <class T, class... Args>
    static bool Command(uint16_t id, std::string_view name, void (T::*fn)(Args...), bool requiresOwner = true) {
        return Register(Make<T>(id, name, RemoteCallKind::Command, requiresOwner, fn));
    }
    template <class T, class... Args>
    static bool TargetRpc(uint16_t id, std::string_view name, void (T::*fn)(Args...)) {
        return Register(Make<T>(id, name, RemoteCallKind::TargetRpc, false, fn));
    }
    template <class T, class... Args> static bool ClientRpc(uint16_t id, std::string_view name, void (T::*fn)(Args...)) {
        return Register(Make<T>(id, name, RemoteCallKind::ClientRpc, false, fn));
    }

    // The component is a T: the exact class is told by its type alone, a derived one needs the search.
    // (B is NetworkBehaviour, complete only where this is called.)
    template <class T, class B> static bool IsA(B& b) {
        return typeid(b) == typeid(T) || dynamic_cast<T*>(&b) != nullptr;
    }

private:
    template <class A> static constexpr bool IsConnection =
        std::is_pointer_v<std::decay_t<A>> &&
        std::is_base_of_v<NetworkConnection, std::remove_pointer_t<std::decay_t<A>>>;

    template <class T, class... Args>
    static RemoteCallEntry Make(uint16_t id, std::string_view name, RemoteCallKind kind, bool requiresOwner,
                                void (T::*fn)(Args...)) {
        RemoteCallEntry e;
        e.id = id;
        e.name = std::string(name);
        e.componentType = TypeName<T>();
        e.kind = kind;
        e.requiresOwner = requiresOwner;
        e.matches = [](NetworkBehaviour& b) { return IsA<T>(b); };
        e.invoke = [fn](NetworkBehaviour& b, NetworkReader& r, NetworkConnection* conn) {
            Invoke<T>(static_cast<T&>(b), r, conn, fn);
        };
        return e;
    }

    template <class T, class First, class... Rest>
    static void Invoke(T& self, NetworkReader& r, NetworkConnection* conn, void (T::*fn)(First, Rest...)) {
        if constexpr (IsConnection<First>) {
            using C = std::remove_pointer_t<std::decay_t<First>>;
            // Braced initialisation reads the arguments left to right.
            std::tuple<std::decay_t<Rest>...> args{WireType<std::decay_t<Rest>>::Read(r)...};
            std::apply([&](auto&... a) { (self.*fn)(dynamic_cast<C*>(conn), a...); }, args);
        } else {
            std::tuple<std::decay_t<First>, std::decay_t<Rest>...> args{
                WireType<std::decay_t<First>>::Read(r), WireType<std::decay_t<Rest>>::Read(r)...};
            std::apply([&](auto&... a) { (self.*fn)(a...); }, args);
        }
    }
    template <class T>
    static void Invoke(T& self, NetworkReader&, NetworkConnection*, void (T::*fn)()) {
        (self.*fn)();
    }

    template <class T> static std::string TypeName();
};

std::string DemangledTypeName(const char* mangled);
template <class T> std::string RemoteCalls::TypeName() { return DemangledTypeName(typeid(T).name()); }
