/*
 * Lets the event code send notices, read points and look up players without testing each optional
 * part itself. A hook that is not set, or a component that is not there, turns the call into no
 * action or a plain default.
 */
#include "events/map_events/map_events_common.h"

#include <nlohmann/json.hpp>

#include "chat/chat.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/event_settings.h"
#include "items/item_services.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/scene.h"
#include "world/npcs/npc_behaviour.h"

namespace MapEventsDetail {

// find also gives end() when j is not an object, so such settings yield the fallback. Whole
// numbers and fractions may be mixed, as in [1, 2.5, 3].
Vector3 ReadPoint(const nlohmann::json& j, const char* key, Vector3 fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 3) return fallback;
    for (const auto& v : *it)
        if (!v.is_number()) return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

void NoticeOnServer(const std::string& text) {
    if (auto& f = EventHooks::Current().NoticeOnServer) f(text);
}
void NoticeOnlyChat(const std::string& text) {
    if (auto& f = EventHooks::Current().NoticeOnlyChat) f(text);
}
void NoticeForObservers(Player& around, const std::string& text) {
    if (Chat* c = Chat::Of(around)) c->NoticeForObservers(text);
}

void Popup(Player& p, const std::string& text) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), text);
}
void LogLine(Player& p, const std::string& key) { ChatLogOnly(p, key); }

void SetPvp(Player& p, PVPTYPE type) {
    if (p.scripts) p.scripts->PvpType = type;
}

std::int64_t Gold(const Player& p) {
    auto* o = p.GetComponent<OnlyOwnerSync>();
    return o ? o->gold.Get() : 0;
}

void DestroyNetworked(SceneObject& o) {
    // An object with a server is destroyed through it, so the clients lose it too; the others
    // exist only in this scene.
    if (auto* id = o.GetComponent<NetworkIdentity>(); id && id->server()) {
        id->server()->Destroy(o);
        return;
    }
    Scene::Destroy(o);
}

bool AtNpc(Player& p, bool (*flag)(const NpcBehaviour&)) {
    // A dead player is refused before the search, and the flag is read only from an NPC that was
    // found.
    if (p.health() <= 0) return false;
    NpcBehaviour* n = NpcInReach(p);
    return n && flag(*n);
}

Player* Online(const std::string& name) { return name.empty() ? nullptr : Player::FindOnline(name); }

}  // namespace MapEventsDetail
