/*
 * Fills the remote call table, so that each call id listed for the player's two components has an
 * entry. Feature bodies are registered first; ids still unbound then get a placeholder that logs a
 * warning and does nothing else. The labels of those placeholders are handed back and can be
 * turned into one report line per feature.
 */
#include "network_manager/remote_call_table.h"

#include <map>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "net/fixed_call_ids.h"
#include "net/remote_calls.h"
#include "network_manager/feature_wiring.h"
#include "platform/engine/log.h"

namespace {

void AddPlaceholders(std::span<const FixedCallId> calls, bool (*matches)(NetworkBehaviour&),
                     std::vector<std::string>& missing) {
    for (const FixedCallId& f : calls) {
        // An id that already has an entry keeps it, so real bodies must be registered before this
        // runs; a second run finds the placeholders and reports nothing.
        if (RemoteCalls::Find(f.id)) continue;
        RemoteCallEntry e;
        e.id = f.id;
        e.name = f.name;
        e.componentType = f.component;
        e.kind = f.kind;
        e.requiresOwner = f.kind == RemoteCallKind::Command;
        e.matches = matches;
        std::string label = std::string(f.component) + "." + f.name;
        // The label is captured by value because the entry outlives this loop pass.
        e.invoke = [label](NetworkBehaviour&, NetworkReader&, NetworkConnection*) {
            Log::Warning("remote call " + label + " refused: it has no body in this build");
        };
        RemoteCalls::Register(std::move(e));
        missing.push_back(label);
    }
}

}  // namespace

std::vector<std::string> RegisterPlayerCallTable() {
    std::vector<std::string> missing;
    AddPlaceholders(
        PlayerCallIds(), [](NetworkBehaviour& b) { return dynamic_cast<Player*>(&b) != nullptr; }, missing);
    AddPlaceholders(
        PlayerScriptsCallIds(), [](NetworkBehaviour& b) { return dynamic_cast<PlayerScripts*>(&b) != nullptr; },
        missing);
    return missing;
}

std::vector<std::string> RegisterAllRemoteCalls() {
    // Must come first: a placeholder would otherwise take the id of a call that has a body.
    RegisterFeatureCalls();
    return RegisterPlayerCallTable();
}

std::vector<std::string> MissingCallLines(const std::vector<std::string>& missing) {
    // The ordered map sorts the report lines by feature name; calls keep their incoming order
    // within a line.
    std::map<std::string, std::vector<std::string>> byFeature;
    for (const std::string& call : missing) {
        // "Player.CmdTradeRequestSend" splits into "Player" and "CmdTradeRequestSend"; a label
        // without a dot is listed under "unassigned".
        auto dot = call.find('.');
        std::string_view feature =
            dot == std::string::npos ? std::string_view{} : CallFeatures::Of(call.substr(0, dot), call.substr(dot + 1));
        byFeature[feature.empty() ? std::string("unassigned") : std::string(feature)].push_back(call);
    }
    std::vector<std::string> lines;
    for (const auto& [feature, calls] : byFeature) {
        std::string line = "remote calls without a body, " + feature + " (" + std::to_string(calls.size()) + "): ";
        for (std::size_t i = 0; i < calls.size(); ++i) line += (i ? ", " : "") + calls[i];
        lines.push_back(std::move(line));
    }
    return lines;
}
