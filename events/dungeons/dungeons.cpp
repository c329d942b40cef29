/*
 * Receives players arriving on the dungeon map and decides where each belongs: jail first, then
 * the area named by an entry row, then a room still running, and otherwise off the map. An area's
 * row is deleted once the player is handed over, except for the palace, whose reset does that. The
 * router looks up the area components itself and copes with missing ones. The jail fills its own
 * observer zone with weak monsters, and the panel sends the client's requests to enter.
 */
#include "events/dungeons/dungeons.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "entities/player_states.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/fellowship.h"
#include "events/dungeons/frozen_palace.h"
#include "events/dungeons/monster_stone.h"
#include "events/dungeons/path_of_truth.h"
#include "events/dungeons/scene_points.h"
#include "foundation/utils.h"
#include "entities/entity_settings.h"
#include "foundation/extensions.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/sql/value.h"
#include "platform/ui/widgets.h"
#include "server/db/database.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

// Returns a reference into the player's state, so assigning to the result moves the point the
// player is brought back to.
Vector3& StartPointOf(Player& player) { return PlayerStates::Of(player).start; }

// --- jail ---

JailManager::JailManager(const nlohmann::json& j) {
    center = Points::Read(j, "center");
    monsters = Points::Strings(j, "monsters");
}

void JailManager::Start() {
    // The map's network manager may start its server after this component starts: the spawn
    // itself checks that this is a server.
    After(10.0f, [this] { SpawnMonsters(); }, "SpawnMonsters");
}

// More than a question: when it returns true, the player has already been moved into the jail, its
// zone and its start point are set, and the caller must not route it further. When false, nothing
// was changed.
bool JailManager::IsInJail(Player& p) {
    if (!Database::IsPlayerInJail(p.entityName())) return false;
    p.zone = Dungeon::kZone;
    StartPointOf(p) = center;
    PlayerStates::Of(p).startSet = true;
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetPlayerIsInJail");
    Dungeon::SetPvp(p, PVPTYPE::NOPVP);
    if (p.scripts) p.scripts->KummandDeactivated = true;
    Travel::Teleport(p, Dungeon::Snap(center, 100.0f));
    Travel::ChangeObserverZone(p, Dungeon::kJailZone);
    return true;
}

MonsterBehaviour* JailManager::Spawn(const std::string& templateName, Vector3 position) {
    MonsterBehaviour* m = Dungeon::MakeMonster(templateName, position, Quaternion::identity, Dungeon::kJailZone);
    if (!m) return nullptr;
    // Prisoners earn their symbols on harmless monsters of fixed strength.
    m->KummandCalismasin = m->DontChangeMyAttibirutes = m->isDungeonMonster = true;
    m->YakindanVurulsun = m->DontAttackToPlayers = true;
    m->MobMaxHP = 200;
    m->YakindanVurulsunDamage = 10;
    // Comes after the flags and the fixed strength, so the monster is never in play with its
    // template's values.
    Dungeon::Spawn(*m);
    spawned.emplace_back(m);
    return m;
}

void JailManager::SpawnMonsters() {
    if (!NetSide::serverActive) return;
    // Ten of each template, scattered up to 45 units around the centre. The random offset also
    // changes the height, so each point is snapped to the navigation mesh. Three templates would
    // give up to 30 monsters; an unknown name adds none.
    for (const std::string& t : monsters)
        for (int i = 0; i < 10; ++i) Spawn(t, Dungeon::Snap(center + Random::insideUnitSphere() * 45.0f, 100.0f));
    Log::Info("the jail has " + std::to_string(spawned.size()) + " monster(s)");
}

// --- the router ---

DungeonsManager::DungeonsManager(const nlohmann::json& j) { LobbyPosition = Points::Read(j, "LobbyPosition"); }

DungeonsManager* DungeonsManager::Find() { return Scene::FindComponent<DungeonsManager>(); }

void DungeonsManager::Awake() { FindAreas(); }

void DungeonsManager::Start() {
    FindAreas();
    bool found = false;
    Vector3 at = Dungeon::Snap(LobbyPosition, 100.0f, &found);
    // Snap gives the point back even when it finds no mesh, so the flag decides here.
    // LobbyPosition itself keeps the configured value.
    lobbyPositionAnchored = found ? at : Vector3{0, 0, 0};
}

// Fills only the pointers that are still null, so it can be called repeatedly. An area that was
// not there at Awake is picked up at Start or at the next arrival.
void DungeonsManager::FindAreas() {
    if (!monsterStone) monsterStone = Scene::FindComponent<MonsterStone>();
    if (!pathOfTruth) pathOfTruth = Scene::FindComponent<PathOfTruth>();
    if (!dungeonOfFellowship) dungeonOfFellowship = Scene::FindComponent<DungeonOfFellowship>();
    if (!frozenPalace) frozenPalace = Scene::FindComponent<FrozenPalace>();
    if (!jail) jail = Scene::FindComponent<JailManager>();
}

namespace {

bool IsDungeonCode(const std::string& code) {
    return code == Dungeon::kCursedValley || code == Dungeon::kPathOfTruth || code == Dungeon::kFellowship ||
           code == Dungeon::kFrozenPalace;
}

void SendAway(Player& p) {
    // A level-2 GM may stand anywhere on the map.
    if (p.GM.Get() != 2) Travel::TargetTeleportTo(p, 0);
}

}  // namespace

void DungeonsManager::RejoinCursedValley(Player& p) {
    // The lookup would create an empty room for an unknown name, so callers check HasRoom first.
    MonsterStoneTemplate& room = monsterStone->MonsterStoneRooms[p.entityName()];
    Travel::ChangeObserverZone(p, room.ObservingZone);
    // Points the room at the player object that has just arrived, in place of the one stored
    // before.
    room.Player = Handle<Player>(p);
    // Deaths and town returns bring the owner back into its room, as on the first entry.
    StartPointOf(p) = monsterStone->spawnloc;
    Dungeon::Weather(p, 0);
    p.isInMonsterStone = true;
}

void DungeonsManager::IsInDungeon(Player& p) {
    FindAreas();
    // The respawn point is the map's town point before any area moves it.
    PlayerStates& states = PlayerStates::Of(p);
    // Cancels the delayed setup and runs it at once. Left pending, it could fire later and
    // overwrite the start point that the jail or an area sets below.
    states.Cancel("SetupRespawnPoint");
    states.SetupRespawnPoint();
    if (jail && jail->IsInJail(p)) return;

    const std::string name = p.entityName();
    // One flat list with five values per row. The second row starts at index 5, so its extra value
    // is at 6, its id at 8 and its event code at 9; the loop condition drops an incomplete last
    // row.
    const std::vector<sql::Value> rows = Database::GetEventEnteringOnlyPlayer(name);
    // Rows of other events (an arena ticket) are not this map's to route or consume.
    for (std::size_t i = 0; i + 4 < rows.size(); i += 5) {
        const std::string code = rows[i + 4].AsText();
        if (!IsDungeonCode(code)) continue;
        const std::int32_t id = rows[i + 3].AsInt32();
        const std::int32_t extra = rows[i + 1].AsInt32();
        if (code == Dungeon::kCursedValley) {
            // Leaves the loop, not the method: the row is kept, and the player may still be
            // matched to a running room below or is sent away.
            if (!monsterStone) break;
            if (monsterStone->HasRoom(name)) {
                // The running room is rejoined; the key the new entry took comes back with its row.
                Dungeon::GiveBackWithRow(p, "gorev_CursedValleyKey", 1, [id] { Database::DeleteEventEntering(id); });
                RejoinCursedValley(p);
                // Relies on RejoinCursedValley having just set the start point to the room's
                // entrance.
                TeleportPlayerDelayed(p, StartPointOf(p));
                Dungeon::PvPStatus(p, false, 0);
                return;
            }
            monsterStone->AddPlayerToDungeon(p, extra);
            Dungeon::Weather(p, 0);
        } else if (code == Dungeon::kPathOfTruth) {
            if (!pathOfTruth) break;
            pathOfTruth->AddPlayerToEvent(p);
            Dungeon::Weather(p, 1);
        } else if (code == Dungeon::kFellowship) {
            if (!dungeonOfFellowship) break;
            dungeonOfFellowship->AddPlayerToEvent(p);
            Dungeon::Weather(p, 2);
        } else {
            if (frozenPalace) frozenPalace->AddPlayerToLobby(p);
            AddPlayerToLobby(p);
            Dungeon::Weather(p, 2);
            Dungeon::PvPStatus(p, true, 1);
            return;  // the palace's reset deletes its rows
        }
        // Reached only after the area has taken the player. Just the first matching row is used
        // per arrival; further ones stay for a later visit.
        Database::DeleteEventEntering(id);
        Dungeon::PvPStatus(p, false, 0);
        return;
    }

    // No row led anywhere, as when a player comes back after its row was used up. A Cursed Valley
    // room is found by the player's name, a clan room by the clan's.
    if (monsterStone && monsterStone->HasRoom(name)) {
        RejoinCursedValley(p);
        return;
    }
    const std::string clan = p.guildName.Get();
    if (dungeonOfFellowship && !clan.empty() && dungeonOfFellowship->Rooms.count(clan)) {
        dungeonOfFellowship->AddPlayerToEvent(p);
        Dungeon::Weather(p, 2);
        return;
    }
    SendAway(p);
}

// Moves the player twice, now and again a second later. A failure of the first move is only
// logged, so the second one and the rest of the setup still follow.
void DungeonsManager::AddPlayerToLobby(Player& p) {
    try {
        Travel::Teleport(p, lobbyPositionAnchored);
    } catch (const std::exception& e) {
        Log::Warning("lobby move of " + p.entityName() + ": " + e.what());
    }
    TeleportPlayerDelayed(p, lobbyPositionAnchored);
    // The zone is made from the player's own name, so those waiting are not placed in one common
    // zone.
    Travel::ChangeObserverZone(p, Extensions::GetStableHashCode(p.entityName()));
    StartPointOf(p) = LobbyPosition;
    PlayerStates::Of(p).startSet = true;
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetMakeCollisionNotTrigger");
}

void DungeonsManager::TeleportPlayerDelayed(Player& p, Vector3 position) {
    // The player may be gone when the second is over. The handle then gives null and nothing
    // happens, where a captured reference would dangle.
    Handle<Player> h(p);
    After(1.0f, [h, position] {
        if (Player* q = h.Get()) Travel::Teleport(*q, position);
    });
}

// --- the dungeon panel (client) ---

void DungeonManagerUI::SelectTab(std::int32_t index) {
    for (std::int32_t i = 0; i < 3; ++i) {
        const bool on = i == index;
        if (i < static_cast<std::int32_t>(seperators.size()) && seperators[i])
            if (auto* img = seperators[i]->GetComponent<Image>()) img->SetEnabled(on);
        if (i < static_cast<std::int32_t>(Tabs.size()) && Tabs[i]) Tabs[i]->SetActive(on);
    }
}

void DungeonManagerUI::StartDungeon(std::int32_t index) {
    // The order is the meaning of index: 0 is the clan dungeon, 1 the Cursed Valley, 2 the Path of
    // Truth. A new entry also needs the bound below raised.
    static constexpr const char* kCommands[] = {"CmdTeleportClanDungeon", "CmdTeleportCursedValley",
                                                "CmdTeleportPathOfTruth"};
    if (index < 0 || index > 2) return;
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, kCommands[index]);
}
