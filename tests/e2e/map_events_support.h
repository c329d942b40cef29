#pragma once
// What the map-event roads share: a player entering a given map, the GM's "/gm" line, and a
// walk up to a scene NPC that ends with it targeted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/chat.h"
#include "entities/player.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/play_client.h"
#include "world/npcs/npc_behaviour.h"

namespace map_events {

inline Player* Enter(std::unique_ptr<ClientConnection>& c, const std::string& map, const std::string& account,
                     const std::string& name, uint16_t port) {
    c = play::Connect(account, "pw " + account, port);
    play::LoadMapScene(*c, map);
    return play::EnterWorld(*c, name, 2, 1);
}

inline void Gm(Player& gm, const std::string& line) {
    Chat::Of(gm)->OnSubmit("/gm " + line);
    e2e::PumpUntil([] { return false; }, std::chrono::milliseconds(350));
}

// Walks to the scene NPC of that id (standing at `offset` from it) and targets it.
inline bool ToNpc(ClientConnection& c, Player& me, uint64_t sceneId, Vector3 offset = {-1.5f, 0, 0}) {
    NpcBehaviour* npc = nullptr;
    for (NpcBehaviour* n : Scene::FindComponents<NpcBehaviour>(true))
        if (auto* id = n->GetComponent<NetworkIdentity>(); id && id->sceneId == sceneId) npc = n;
    if (!npc) return false;
    if (!play::WalkTo(me, npc->transform().position() + offset, 4.0f, 0.3f, std::chrono::seconds(40))) return false;
    NetworkIdentity* id = nullptr;
    if (!e2e::PumpUntil([&] { return (id = play::SceneObjectOnClient(c, sceneId)) != nullptr; }, std::chrono::seconds(30)))
        return false;
    me.SendCommand(play::PlayerCall("CmdSetTarget"), "CmdSetTarget", id);
    return e2e::PumpUntil([&] { return me.target() == id->GetComponent<Entity>(); }, std::chrono::seconds(30));
}

}  // namespace map_events
