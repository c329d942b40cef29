/*
 * Keeps the process-wide registry of remote calls and derives the 16-bit ids that key it.
 * Registration stores an entry in an ordered map, which owns it, then rebuilds a flat index of
 * pointers into that map; lookups go through the index alone. Map and index must therefore change
 * together.
 */
#include "net/remote_calls.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/extensions.h"
#include "net/id_index.h"
#include "platform/engine/log.h"

namespace {
std::map<uint16_t, RemoteCallEntry>& Table() {
    static std::map<uint16_t, RemoteCallEntry> table;
    return table;
}
// Every received call is looked up: a flat index over the table's entries, which stay in place.
struct Lookup {
    // Map nodes do not move on insertion, so these pointers hold until the table is cleared.
    std::vector<const RemoteCallEntry*> entries;
    IdIndex index;
};
Lookup& Index() {
    static Lookup lookup;
    return lookup;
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
        // Registering the same call again also returns false, but without an error in the log.
        return false;
    }
    const RemoteCallEntry& added = table.emplace(entry.id, std::move(entry)).first->second;
    Lookup& lookup = Index();
    lookup.entries.push_back(&added);
    // The index yields positions in the entries list, so it is rebuilt after each addition.
    lookup.index.Rebuild(lookup.entries.size(), [&](std::size_t i) { return lookup.entries[i]->id; });
    return true;
}

const RemoteCallEntry* RemoteCalls::Find(uint16_t id) {
    const Lookup& lookup = Index();
    const std::size_t at = lookup.index.Find(id);
    return at == IdIndex::npos ? nullptr : lookup.entries[at];
}

const std::map<uint16_t, RemoteCallEntry>& RemoteCalls::All() { return Table(); }
void RemoteCalls::ResetForTests() {
    Table().clear();
    Index().entries.clear();
    Index().index.Clear();
}

uint16_t RemoteCalls::IdFromSignature(std::string_view signature) {
    return static_cast<uint16_t>(static_cast<uint32_t>(Extensions::GetStableHashCode(signature)) & 0xFFFF);
}

uint16_t RemoteCalls::IdFromSignature(const char* signature) {
    // ASCII text is its own UTF-16 units; anything else takes the full conversion.
    uint32_t h = 23;
    for (const char* c = signature; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) return IdFromSignature(std::string_view(signature));
        // Must match the stable hash, or senders and the table would disagree on ids. Unsigned
        // overflow wraps harmlessly; "A" gives 23 * 31 + 65 = 778.
        h = h * 31u + static_cast<unsigned char>(*c);
    }
    return static_cast<uint16_t>(h & 0xFFFF);
}

std::string DemangledTypeName(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter. On failure the
    // mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(mangled);
}
