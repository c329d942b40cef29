#pragma once
// What the map-event roads share: a player entering a given map, the GM's "/gm" line, and a
// walk up to a scene NPC that ends with it targeted.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/chat.h"
#include "entities/player.h"
#include "server/db/database.h"
#include "server/db/item_string.h"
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

// A map server whose game time runs `scale` times faster than real time, entrance open.
inline uint16_t StartScaled(e2e::GameProcess& p, const e2e::WorkFolder& folder, const std::string& map, int scale) {
    return e2e::StartServer(p, folder, map, 1, true, scale);
}

// Pieces of an item in the stored bag of a character, and the "GIFT" rows that wait for it.
inline std::pair<int, int> Kept(const e2e::WorkFolder& folder, const std::string& name, const std::string& item) {
    folder.OpenDatabase();
    std::pair<int, int> kept{0, 0};
    for (const sql::Row& r : Database::ExecuteReader("SELECT inventory FROM characters_new WHERE name=@n", {{"@n", name}})) {
        std::vector<ItemSlot> bag;
        ItemString::LoadInventory(bag, 52, r.at(0).AsText());
        for (const ItemSlot& s : bag) kept.first += s.amount > 0 && s.item.name() == item ? s.amount : 0;
    }
    kept.second = static_cast<int>(
        Database::ExecuteScalar("SELECT count(*) FROM TRADING_SHACK WHERE itemName='GIFT' AND ownerName=@n", {{"@n", name}})
            ->AsInt64());
    Database::Reset();
    return kept;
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
