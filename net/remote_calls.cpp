#include "net/remote_calls.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "foundation/extensions.h"
#include "platform/engine/log.h"

namespace {
std::map<uint16_t, RemoteCallEntry>& Table() {
    static std::map<uint16_t, RemoteCallEntry> table;
    return table;
}
}  // namespace

bool RemoteCalls::Register(RemoteCallEntry entry) {
    auto& table = Table();
    auto it = table.find(entry.id);
    if (it != table.end()) {
        const auto& first = it->second;
        if (first.name != entry.name || first.componentType != entry.componentType)
            Log::Error("remote call id " + std::to_string(entry.id) + " of " + entry.componentType + "." + entry.name +
                       " is already taken by " + first.componentType + "." + first.name);
        return false;
    }
    table.emplace(entry.id, std::move(entry));
    return true;
}

const RemoteCallEntry* RemoteCalls::Find(uint16_t id) {
    auto& table = Table();
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

const std::map<uint16_t, RemoteCallEntry>& RemoteCalls::All() { return Table(); }
void RemoteCalls::ResetForTests() { Table().clear(); }

uint16_t RemoteCalls::IdFromSignature(std::string_view signature) {
    return static_cast<uint16_t>(static_cast<uint32_t>(Extensions::GetStableHashCode(signature)) & 0xFFFF);
}

std::string DemangledTypeName(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}
