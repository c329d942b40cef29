/*
 * Carries out the small steps the dungeon areas share, and the trades in which a player's bag and
 * the database must agree. A trade copies the bag, changes it in memory, then saves the character
 * and the event rows in one transaction; if that throws, the copy goes back. Monsters are made and
 * put into play in two separate calls, so the caller can set them up in between.
 */
#include "events/dungeons/dungeon_common.h"

#include <stdexcept>

#include "chat/chat_wire.h"
#include "entities/call_trace.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "foundation/item.h"
#include "foundation/scriptable_item.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "net/network_server.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/nav/navmesh.h"
#include "platform/sql/connection.h"
#include "server/db/database.h"
#include "world/monster_behaviour.h"
#include "world/spawning/spawning.h"

namespace Dungeon {

// One instance for the whole program, created on first use. The functions in it start out empty,
// so code that calls one has to test it first.
Hooks& Hooks::Current() {
    static Hooks h;
    return h;
}

void Popup(Player& p, const std::string& key) {
    if (p.scripts) p.scripts->TargetShowPopupMessage(p.connectionToClient(), key);
}

void Weather(Player& p, std::int32_t preset) {
    if (p.scripts) p.scripts->TargetChangeWeather(nullptr, preset);
}

void SetPvp(Player& p, PVPTYPE type) {
    if (p.scripts) p.scripts->PvpType = type;
}

void PvPStatus(Player& p, bool isPvP, std::int32_t style) {
    CallTrace::Record(p.entityName(), [&] {
        return std::string("TargetUpdatePvPStatus(") + (isPvP ? "true" : "false") + ", " + std::to_string(style) + ")";
    });
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetUpdatePvPStatus", isPvP, style);
}

void Notice(Player& p, const std::string& key) {
    ChatWire::ToClient(p, ChatWire::kTargetMsgInfo, "TargetMsgInfo", key);
}

// The hit is read only on success. Since a failed search returns the point unchanged, a caller
// that must tell the two apart has to pass found.
Vector3 Snap(Vector3 at, float within, bool* found) {
    NavMeshHit hit;
    bool ok = NavMesh::SamplePosition(at, hit, within, 1);
    if (found) *found = ok;
    return ok ? hit.position : at;
}

MonsterBehaviour* MakeMonster(const std::string& templateName, Vector3 at, Quaternion rotation, std::int32_t zone) {
    if (templateName.empty() || !Scene::TemplateExists(templateName)) {
        Log::Error("no monster template \"" + templateName + "\" on the dungeon map");
        return nullptr;
    }
    SceneObject& o = Scene::Instantiate(templateName, at, rotation);
    o.SetName(templateName);
    auto* m = o.GetComponent<MonsterBehaviour>();
    if (!m) {
        // Nobody would hold this object once nullptr is returned, so it is destroyed here.
        Scene::Destroy(o);
        return nullptr;
    }
    m->ChangeObserverZone(zone);
    return m;
}

void Spawn(MonsterBehaviour& m) { SpawnNetworked(m.sceneObject()); }

// A monster that was made but never spawned has no server on its identity and is removed from the
// scene directly; a spawned one must go through the server.
void DestroyMonster(MonsterBehaviour& m) {
    auto* id = m.GetComponent<NetworkIdentity>();
    if (id && id->server()) id->server()->Destroy(m.sceneObject());
    else Scene::Destroy(m.sceneObject());
}

// Selects by zone number alone, so every monster sharing that number goes, whoever made it.
void ClearMonstersInZone(std::int32_t zone) {
    for (MonsterBehaviour* m : Scene::FindComponents<MonsterBehaviour>(true)) {
        auto* id = m ? m->GetComponent<NetworkIdentity>() : nullptr;
        if (id && id->observerZone == zone) DestroyMonster(*m);
    }
}

Player* Online(const std::string& name) { return Player::FindOnline(name); }

namespace {

// Returns a copy, which later changes to the bag cannot touch. Without the inventory component it
// is empty, and PutBack then has nothing to do either.
std::vector<ItemSlot> Bag(Player& p) {
    auto* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    return o ? o->inventory.Items() : std::vector<ItemSlot>{};
}

void PutBack(Player& p, const std::vector<ItemSlot>& before) {
    auto* o = p.onlyOwnerSync ? p.onlyOwnerSync : p.GetComponent<OnlyOwnerSync>();
    if (!o) return;
    // Writes only the slots that differ, and stops at the shorter of the two lists.
    for (std::size_t i = 0; i < before.size() && i < o->inventory.size(); ++i)
        if (!(o->inventory[i] == before[i])) o->inventory.Set(i, before[i]);
}

// The bag change is made, then the character row and the other rows land together; a failed
// write puts the bag back, so neither side moves.
bool SaveWith(Player& p, const std::vector<ItemSlot>& before, const std::function<void()>& rows) {
    auto& recordOf = Hooks::Current().RecordOf;
    try {
        // Declared inside the try block, so the transaction has already ended when the handler
        // restores the bag.
        sql::Transaction tx(Database::Connection());
        // With no RecordOf set, the character save is left out and the rows are still written.
        if (recordOf) Database::CharacterSave(recordOf(p), true, p.channel, true);
        if (rows) rows();
        tx.Commit();
        return true;
    } catch (const std::exception& e) {
        PutBack(p, before);
        Log::Error("dungeon entry of " + p.entityName() + " not written: " + e.what());
        return false;
    }
}

}  // namespace

bool RoomForOne(Player& p, const std::string& item) {
    if (p.InventoryCanAdd(Item(ScriptableItem::GetItem(item)), 1)) return true;
    Popup(p, "dont_have_space_inventory");
    return false;
}

bool EnterWithItem(Player& p, const std::string& item, std::int32_t amount, const std::string& event,
                   const std::function<void()>& more) {
    // Must be copied before the decrease: if a player with 50 pieces pays 50 and the write fails,
    // this copy is what brings them back. An amount of 0 skips the charge and still writes the
    // entry row.
    const std::vector<ItemSlot> before = Bag(p);
    if (amount > 0 && !Inventory::InventoryDecrease(p, item, amount)) return false;
    return SaveWith(p, before, [&] {
        Database::SetEventEntering(p.entityName(), event, 0, "");
        if (more) more();
    });
}

bool GiveBackWithRow(Player& p, const std::string& item, std::int32_t amount, const std::function<void()>& more) {
    const std::vector<ItemSlot> before = Bag(p);
    // The items go into the bag before the save, so the saved character already has them; a failed
    // write takes them out again.
    if (amount > 0 && p.scripts) p.scripts->GiveItemWithName(item, amount, 0);
    return SaveWith(p, before, more);
}

}  // namespace Dungeon
