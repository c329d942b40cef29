// The character selection: load, online marker, nation, king, zone, placement and spawn.
#include "entities/player.h"
#include "entities/player_states.h"
#include "entities/player_scripts.h"
#include "network_manager/interest_manager_custom.h"
#include "network_manager/network_manager_mmo.h"
#include "network_manager/player_life_cycle.h"
#include "network_manager/player_records.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

namespace {
// Inventory entries of the item string and the player's equipment locations.
CharacterLoadSizes LoadSizes() { return CharacterLoadSizes{}; }
}  // namespace

// Searches only for the points still unset, so one that was not found is looked for again at the
// next entry, while one already found costs no further search.
void NetworkManagerMMO::FindPlacementPoints() {
    if (!Townforoptimisation) Townforoptimisation = Handle<SceneObject>(Scene::Find("SpawnPositionForOptimisation"));
    if (!Town) Town = Handle<SceneObject>(Scene::FindWithTag("Town"));
    if (!HumanTown) HumanTown = Handle<SceneObject>(Scene::FindWithTag("HumanTeleport"));
    if (!VazezTown) VazezTown = Handle<SceneObject>(Scene::FindWithTag("OrkTeleport"));
}

// Only x and z get a random offset, so characters sent to the same point do not stand on one spot;
// the height stays the point's own. Without a point the player is left where it is and the entry
// goes on with a warning.
void NetworkManagerMMO::WarpTo(Player& player, SceneObject* point) {
    if (!point) {
        Log::Warning("no placement point in scene " + Scene::activeSceneName() + " for " + player.sceneObject().name());
        return;
    }
    Vector3 p = point->transform().position();
    p.x += static_cast<float>(Random::Range(-4, 4));
    p.z += static_cast<float>(Random::Range(-4, 4));
    player.transform().SetPosition(p);
}

// The tests run from the cheapest to the most binding: lobby, ownership, arena, class, online
// marker, server state, jail. Nothing has to be undone before the marker is claimed. After a
// successful claim, each way out that does not put the player into the world must clear the marker
// again, as the maintenance, jail and catch branches do; a new exit in between has to do the same.
void NetworkManagerMMO::OnServerCharacterSelect(NetworkConnectionToClient& conn, CharacterSelectMsg& m) {
    if (!CountLobbyMessage(conn)) return;
    auto it = lobby.find(conn.connectionId);
    if (it == lobby.end()) {
        ClientSendPopup(conn, "AddPlayer: not in lobby", true);
        return;
    }
    if (conn.identity) {
        Log::Warning("connection " + std::to_string(conn.connectionId) + " selected a character twice; ignored");
        return;
    }
    // Copied, because the lobby entry is erased before the last log line still uses the account
    // name.
    const std::string account = it->second;
    auto ids = Database::CharactersForAccount(account);
    // m.index is a character id, not a place in the list, so it is searched among the account's
    // own ids. The nation in the message must equal the stored one, since from here on the
    // message's value decides town, king and observer zone.
    if (m.index < 0 || std::find(ids.begin(), ids.end(), m.index) == ids.end() ||
        m.nation != Database::AccountNation(account)) {
        ClientSendPopup(conn, "invalid character index", false);
        return;
    }
    // While the arena runs, an ordinary character on this map takes ArenaRoad with or without an
    // admission row; without one, ArenaRoad sends it to zone 0. A game master (value 2) without a
    // row falls through to the ordinary entry, and one with a row fights like the rest.
    if (Scene::activeSceneName() == "cz" && Database::GetEventIsActive("GLORY_ARENA") != 0) {
        bool gm = Database::GetAutoryFromIndex(m.index) == 2;
        std::optional<std::string> name = Database::GetPlayerNameFromIndex(m.index);
        bool admitted = name && !Database::GetEventEntering(*name, "GLORY_ARENA").empty();
        if (!gm || admitted) {
            ArenaRoad(conn, m);
            return;
        }
    }

    std::optional<CharacterRecord> c = Database::CharacterLoad(m.index, false, LoadSizes());
    if (!c) throw std::runtime_error("character " + std::to_string(m.index) + " cannot be loaded");
    // The class name is also the name of the template instantiated below, so an unknown one has to
    // stop here, before the marker is claimed.
    if (std::find(GetPlayerClasses.begin(), GetPlayerClasses.end(), c->className) == GetPlayerClasses.end()) {
        Log::Error("no player template for the class \"" + c->className + "\"");
        throw std::runtime_error("character " + c->name + " has no class template");
    }
    // The account's claim, taken at login, must still be this server's: the marker is written in
    // the statement that tests it.
    const int32_t zoneHere = MapZoneNumber();
    std::optional<std::string> marker = Database::ClaimCharacterOnline(c->CharacterID, c->account, channel, zoneHere);
    // No marker was obtained, so there is none to give back: unlike the later exits, this one must
    // not call CharacterSetOnline. The attempt is logged and the connection closed.
    if (!marker) {
        Log::Warning("DUPE TRY: account " + c->account + " selected " + c->name + " while it is online");
        conn.Disconnect();
        Database::InsertLog(c->name, "", "DUPE TRY", "", "", 0);
        return;
    }
    // While entry is closed only characters with GM equal to 2 pass. The marker was claimed a
    // moment ago and has to be cleared, or the refused account would stay marked online.
    if (!GameEnterance && c->GM != 2) {
        Database::CharacterSetOnline(c->CharacterID, false, channel);
        ClientSendPopup(conn, "server_is_under_maintance", true);
        return;
    }

    // The JAIL row decides where a jailed character plays: on any other map it is sent to the jail.
    if (MapZoneNumber() != 7 && Database::IsPlayerInJail(c->name)) {
        Log::Info(c->name + " is jailed: sent to the jail");
        // The marker is cleared before the order to travel goes out, because the client leaves
        // this server on a TeleportMsg and the character has to be claimed afresh on the jail's
        // map.
        Database::CharacterSetOnline(c->CharacterID, false, channel);
        conn.Send(TeleportMsg{7});
        return;
    }

    // From here an object exists besides the marker, so all that follows sits in the try block,
    // whose handler removes both.
    SceneObject& object = Scene::Instantiate(c->className);
    object.SetName(c->name);
    try {
        Player* p = object.GetComponent<Player>();
        NetworkIdentity* identity = object.GetComponent<NetworkIdentity>();
        if (!p || !identity) throw std::runtime_error("the template " + c->className + " is no networked player");
        // Applied first, so that the zone, marker and nation set below belong to this session and
        // are not overwritten by the stored record.
        PlayerRecords::Apply(*c, *p, true);
        // The row names the map the character is on: a login after this map server dies comes
        // back here, and the restart of this map server clears the marker.
        if (zoneHere >= 0) p->zone = zoneHere;
        p->OnlineString = *marker;
        p->nation = m.nation;
        identity->nation = m.nation;
        // A nation-PvP map puts every player under the nation rule.
        if (PVP)
            if (auto* scripts = object.GetComponent<PlayerScripts>()) scripts->PvpType = PVPTYPE::NATION;
        if (IsKingName(m.nation, c->name)) p->King = 1;
        // The observer zone takes the nation's number here; when EnterForRealm is set as well, the
        // realm chosen further down replaces it.
        if (SplitNations) identity->observerZone = m.nation;
        if (MapNation > 0 && m.nation != MapNation && c->GM != 2)
            Log::Warning(c->name + " entered the home map of the other nation; travel home has no body yet");
        FindPlacementPoints();
        const std::string scene = Scene::activeSceneName();
        // Nation 2 gets VazezTown, any other value HumanTown. The pointer may be null, which
        // WarpTo tolerates.
        SceneObject* nationTown = m.nation == 2 ? VazezTown.Get() : HumanTown.Get();
        // On this map the character is moved to the optimisation point whether or not it stands on
        // the nav mesh.
        if (scene == "rizador") WarpTo(*p, Townforoptimisation.Get());
        // A character already on the nav mesh keeps its place on most maps. One that is off it
        // goes to its nation's town on a PVP map and otherwise to Town, or to the optimisation
        // point on rizador. The event, dungeons and desert scenes are left out, so nobody is moved
        // there. On cz even a character standing on the mesh is moved, to its nation's town.
        if (!p->agent.isOnNavMesh && scene != "event" && scene != "dungeons" && scene != "desert") {
            if (!PVP)
                WarpTo(*p, scene == "rizador" ? Townforoptimisation.Get() : Town.Get());
            else
                WarpTo(*p, nationTown);
        } else if (scene == "cz") {
            WarpTo(*p, nationTown);
        }
        // The server's copy stands where it was placed: walks are measured from there, not from
        // the point it had when the template came up.
        if (auto* mover = object.GetComponent<PlayerMover>()) mover->myDestination = p->transform().position();
        if (EnterForRealm) identity->observerZone = BestRealmForEnter(m.nation);
        p->isPlayer = true;
        p->player = p;
        // Added only when the template does not bring one, so the object does not end up with two.
        if (!object.GetComponent<PlayerServerLife>()) object.AddComponent<PlayerServerLife>();
        // Comes after the last warp, so the interest manager gets the final position, and before
        // the player is added to the connection.
        interest_->UpdateObserverLocation(conn, p->transform().position());
        // A refusal is turned into an exception so that the handler below clears the marker and
        // removes the object.
        if (!server_.AddPlayerForConnection(conn, object)) throw std::runtime_error("the connection has a player");
        // In the world the connection is no longer in the lobby: it can no longer create,
        // delete or select characters.
        lobby.erase(conn.connectionId);
        Log::Info(c->name + " entered the world (account " + account + ", nation " + std::to_string(m.nation) + ")");
    } catch (...) {
        // A half-made entry must not leave the account marked online.
        Database::CharacterSetOnline(c->CharacterID, false, channel);
        // The server lets go of the object while it still exists; only then is it destroyed. The
        // exception is passed on afterwards, so the caller still learns of the failure.
        server_.UnSpawn(object);
        Scene::Destroy(object);
        throw;
    }
}

// Enters the arena with a stock character built from the admission row instead of the saved
// record. The order is row, object, marker, placement, connection, and last the removal of the
// row.
void NetworkManagerMMO::ArenaRoad(NetworkConnectionToClient& conn, CharacterSelectMsg& m) {
    std::optional<std::string> name = Database::GetPlayerNameFromIndex(m.index);
    std::vector<sql::Value> row = name ? Database::GetEventEntering(*name, "GLORY_ARENA") : std::vector<sql::Value>{};
    // The row is read up to row[3], so fewer than four columns count as no admission. A character
    // without a name gives an empty row and ends here too, which is why *name can be used below
    // without a test.
    if (row.size() < 4) {
        conn.Send(TeleportMsg{0});
        return;
    }
    // The class fought with comes from the row, whatever the character's own class is; it is
    // checked because it indexes GetPlayerClasses.
    int32_t classIndex = row[1].AsInt32();
    if (classIndex < 0 || classIndex >= static_cast<int32_t>(GetPlayerClasses.size())) {
        Log::Error("arena admission of " + *name + " names the class index " + std::to_string(classIndex));
        conn.Send(TeleportMsg{0});
        return;
    }
    SceneObject* object = StockCharacterLoadForEvents(1, GetPlayerClasses[static_cast<std::size_t>(classIndex)],
                                                      classIndex, *name, m.index);
    if (!object) return;
    Player* p = object->GetComponent<Player>();
    // The claim needs the account, which the stock load has just put on the player. That is why
    // the object is built first and has to be destroyed when the claim is refused.
    std::optional<std::string> marker = Database::ClaimCharacterOnline(m.index, p->account, channel, MapZoneNumber());
    if (!marker) {
        conn.Disconnect();
        Scene::Destroy(*object);
        Database::InsertLog(*name, "", "DUPE TRY", "", "", 0);
        return;
    }
    p->OnlineString = *marker;
    p->nation = m.nation;
    object->GetComponent<NetworkIdentity>()->nation = m.nation;
    // The arena's fighters are under the map's nation rule like everyone else there.
    if (PVP)
        if (auto* scripts = object->GetComponent<PlayerScripts>()) scripts->PvpType = PVPTYPE::NATION;
    FindPlacementPoints();
    // The warp is unconditional here: a stock character has no earlier place worth keeping.
    WarpTo(*p, m.nation == 2 ? VazezTown.Get() : HumanTown.Get());
    if (auto* mover = object->GetComponent<PlayerMover>()) mover->myDestination = p->transform().position();
    object->AddComponent<PlayerServerLife>();
    interest_->UpdateObserverLocation(conn, p->transform().position());
    server_.AddPlayerForConnection(conn, *object);
    lobby.erase(conn.connectionId);
    // Removed last, so a refusal further up leaves the admission usable for another try, while a
    // completed entry uses it up.
    Database::DeleteEventEntering(row[3].AsInt32());
}

// Builds a character from fixed figures; only the account is looked up, by name. An eventIndex
// other than 1 stops at the plain level 70 character, and 1 adds the arena's items, stats and
// skill points. The object returned is not yet tied to a connection, so the caller must add or
// destroy it. On null the object has already been destroyed.
SceneObject* NetworkManagerMMO::StockCharacterLoadForEvents(int32_t eventIndex, const std::string& classTemplate,
                                                            int32_t classIndex, const std::string& name, int32_t id) {
    SceneObject& object = Scene::Instantiate(classTemplate);
    object.SetName(name);
    Player* p = object.GetComponent<Player>();
    if (!p) {
        Scene::Destroy(object);
        return nullptr;
    }
    CharacterRecord c;
    c.CharacterID = id;
    c.name = name;
    c.account = Database::GetAccountFromCharacterName(name).value_or("");
    c.className = classTemplate;
    c.level = 70;
    c.slot = c.zone = -5;
    c.str = c.dex = c.hp = c.mp = c.intt = 50;
    PlayerRecords::Apply(c, *p, false);
    p->SkillTree = {0, 0, 0, 0};
    PlayerRecords::LoadSkills(*p);
    if (eventIndex != 1) return &object;
    // The kits are kept warrior, rogue, priest, mage: found by the class, not by its index.
    const auto& lists = settings.ItemsForGloryArena;
    // By this order a Mage takes kit 3 and a Priest kit 2. Any name other than the first three
    // also falls to 3.
    const int32_t kit = classTemplate == "Warrior" ? 0 : classTemplate == "Rogue" ? 1 : classTemplate == "Priest" ? 2 : 3;
    // A list that is too short, or a kit without a value, gives an empty item string instead of a
    // read past the end.
    std::string items = ItemString::WithFreshIdentifiers(
        kit < static_cast<int32_t>(lists.size()) ? lists[static_cast<std::size_t>(kit)].value_or("") : "");
    Log::Info("arena items of class " + std::to_string(classIndex) + ": " + items);
    c.InventoryString = items;
    CharacterRecord withItems = c;
    // Both calls parse the same string, each filling its own list; the inventory then goes to the
    // owner's component and the equipment to the player.
    ItemString::LoadInventory(withItems.inventory, LoadSizes().inventory, items);
    ItemString::LoadEquipment(withItems.equipment, LoadSizes().equipment, items);
    if (auto* o = object.GetComponent<OnlyOwnerSync>()) {
        for (const ItemSlot& s : withItems.inventory) o->inventory.Add(s);
        o->str = o->dex = o->hp = o->mp = o->intt = 50;
        o->gold = 50000000;
    }
    for (const ItemSlot& s : withItems.equipment) p->equipment.Add(s);
    p->level = settings.MaxLevelForArenaOfGlory;
    // The object bears the id and name of a real character but a stock level, items and gold;
    // saved under that id, they would take the place of the real ones.
    p->dontSaveMe = true;
    p->nationalPoint = 50000;
    p->isInGloryArena = true;
    p->speedNorm *= 2;
    if (auto* s = object.GetComponent<PlayerScripts>()) {
        s->CooldownCoef = 0.25f;
        s->ManaUsageCoef = 0;
    }
    p->isPlayer = true;
    p->player = p;
    Log::Info("arena class " + classTemplate);
    // Each branch overwrites only the figures it names, and the others keep the 50 set above: a
    // Rogue ends with dex 255, hp 135 and 50 in str, mp and intt. In the same way, tree entries a
    // branch does not name are left as they were.
    OnlyOwnerSync* o = object.GetComponent<OnlyOwnerSync>();
    auto tree = [p](std::size_t i, int32_t v) { p->SkillTree[i] = v; };
    if (classTemplate == "Warrior") {
        if (o) o->str = 230, o->hp = 160;
        tree(0, 80), tree(2, 52), tree(3, 10);
    } else if (classTemplate == "Rogue") {
        if (o) o->dex = 255, o->hp = 135;
        tree(0, 80), tree(2, 61), tree(3, 1);
    } else if (classTemplate == "Mage") {
        if (o) o->intt = 160, o->hp = 158, o->mp = 122;
        tree(0, 80), tree(1, 60), tree(3, 2);
    } else if (classTemplate == "Priest") {
        if (o) o->str = 110, o->hp = 138, o->intt = 192;
        tree(0, 80), tree(1, 61), tree(3, 1);
    }
    return &object;
}
