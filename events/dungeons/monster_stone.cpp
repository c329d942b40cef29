/*
 * Runs one private room per player on the server: entry fills a fresh observer zone with monsters,
 * the last death among them brings a boss, and the next kill report after that finishes the room.
 * Rooms live in MonsterStoneRooms under the owner's name, and kill reports, the one-second clock
 * and closing all look them up there. The clock shortens when a room is finished or timed out, and
 * its next zero sends the owner home and erases the room. On a client the same tick counts down
 * the remaining-time panel.
 */
#include "events/dungeons/monster_stone.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "entities/call_trace.h"
#include "entities/entity_services.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/scene_points.h"
#include "foundation/dil.h"
#include "items/inventory.h"
#include "items/item_services.h"
#include "net/network_identity.h"
#include "platform/engine/fault.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "server/db/database.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {

constexpr const char* kKey = "gorev_CursedValleyKey";
constexpr const char* kStone = "gorev_CursedStone";
constexpr const char* kOrange = "crack_orange_taki";

// Casting an out-of-range double to an integer is undefined, so large stats are clamped first:
// damage 60000000 times 40 is 2400000000 and becomes 2147483647. NaN fails the self-comparison and
// gives 0.
std::int32_t ToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A level outside the table yields 0, so a short experience table means no reward rather than a
// read past its end.
std::int64_t At(const std::vector<std::int64_t>& table, std::int32_t level) {
    return level >= 0 && static_cast<std::size_t>(level) < table.size() ? table[level] : 0;
}

// Accepts null because callers pass room.Player.Get(), which can be empty once the owner's object
// is gone.
void Sync(Player* p, std::int32_t seconds, bool finished) {
    if (!p) return;
    CallTrace::Record(p->entityName(), [&] {
        return "TargetMonsterStoneTimeSync(" + std::to_string(seconds) + ", " + (finished ? "true" : "false") + ")";
    });
    PlayerCalls::Send(*p, PlayerComp::Player, "TargetMonsterStoneTimeSync", seconds, finished);
}

}  // namespace

MonsterStone::MonsterStone(const nlohmann::json& j) {
    spawnloc = Points::Read(j, "spawnloc");
    mobLocationsParent = Points::Text(j, "mobLocationsParent");
    MobLocations = Points::List(j, "MobLocations");
    Monsters = Points::Strings(j, "Monsters");
    Boss = Points::Text(j, "Boss");
    BossStartup = Points::Read(j, "BossStartup");
}

MonsterStone* MonsterStone::Find() { return Scene::FindComponent<MonsterStone>(); }

void MonsterStone::Start() {
    // The scene parent's children replace the configured MobLocations; when the parent is not
    // found, the configured list stays in use.
    if (!mobLocationsParent.empty())
        if (SceneObject* parent = Scene::Find(mobLocationsParent)) {
            MobLocations.clear();
            for (Transform* c : parent->transform().children()) MobLocations.push_back(c->position());
        }
    // Registered on server and client alike; the callback picks its branch by
    // NetSide::serverActive.
    Repeat(1.0f, 1.0f, [this] { DecraseMonsterStoneTime(); }, "DecraseMonsterStoneTime");
}

// Level 47 is band 4 and gives {12, 15}, so templates 12 to 14. Levels 60 to 80 share 18 to 20,
// negative levels count as 0, and above 80 only template 0 is left.
std::pair<std::int32_t, std::int32_t> MonsterStone::TemplateBand(std::int32_t level) {
    if (level > 80) return {0, 1};
    if (level >= 60) return {18, 21};
    if (level < 0) level = 0;
    const std::int32_t band = level / 10;
    return {band * 3, band * 3 + 3};
}

// The divisor grows with the level and the division drops the remainder: a table entry of 33000 at
// level 62 gives 33000 / 33 = 1000. Past 65 the entry for 65 is used, so the reward stops
// following the level.
std::int64_t MonsterStone::MonsterExperience(std::int32_t level, const std::vector<std::int64_t>& t) {
    if (level <= 40) return At(t, level) / 5;
    if (level <= 50) return At(t, level) / 8;
    if (level <= 60) return At(t, level) / 15;
    if (level <= 65) return At(t, level) / 33;
    return At(t, 65) / 60;
}

// Same level steps as MonsterExperience with its own divisors: an entry of 100000 at level 45
// gives 100000 / 80 = 1250. Above 65 the result stays that of level 65.
std::int64_t MonsterStone::BossExperience(std::int32_t level, const std::vector<std::int64_t>& t) {
    if (level <= 40) return At(t, level) / 50;
    if (level <= 50) return At(t, level) / 80;
    if (level <= 60) return At(t, level) / 150;
    if (level <= 65) return At(t, level) / 333;
    return At(t, 65) / 333;
}

std::int32_t MonsterStone::FreeZone() const {
    // Another room's zone would let this room's end destroy that room's monsters.
    for (;;) {
        const std::int32_t z = Random::Range(100000, 999999);
        bool used = false;
        for (const auto& [name, room] : MonsterStoneRooms) used = used || room.ObservingZone == z;
        if (!used) return z;
    }
}

// The room is built in a local and stored under the owner's name only at the end, so lookups by
// name do not find it while its monsters are being made.
void MonsterStone::AddPlayerToDungeon(Player& p, std::int32_t) {
    const std::string name = p.entityName();
    p.isInMonsterStone = true;
    MonsterStoneTemplate room;
    room.PlayerName = name;
    room.Player = Handle<Player>(p);
    StartPointOf(p) = spawnloc;
    if (DungeonsManager* d = DungeonsManager::Find()) d->TeleportPlayerDelayed(p, spawnloc);
    room.ObservingZone = FreeZone();
    Travel::ChangeObserverZone(p, room.ObservingZone);
    room.remainTime = kRoomSeconds;
    const std::int32_t level = p.level.Get();
    const auto band = TemplateBand(level);
    const auto& table = EntitySettings::Current().ExpForLevel;
    for (Vector3 point : MobLocations) {
        const std::int32_t index = Random::Range(band.first, band.second);
        // Guards against a Monsters list shorter than the bands expect; that spawn point stays
        // empty and the rest are still filled.
        if (index < 0 || static_cast<std::size_t>(index) >= Monsters.size()) {
            Log::Error("Cursed Valley has no monster template " + std::to_string(index));
            continue;
        }
        bool found = false;
        Vector3 at = Dungeon::Snap(point, 500.0f, &found);
        // A failed snap is only logged; the monster is still made at the point Snap returned.
        if (!found) Log::Warning("yakın nokta bulunamadı");
        MonsterBehaviour* m = Dungeon::MakeMonster(Monsters[index], at, Quaternion::identity, room.ObservingZone);
        if (!m) continue;
        m->isMonsterStoneMonster = true;
        room.Monsters.emplace_back(m);
        m->healthRecovery = false;
        // A respawning monster would keep the room from ever counting as cleared, since the boss
        // waits for every listed monster to be dead.
        m->respawn = false;
        // Health and damage come from this component some seconds later, while the experience
        // below is fixed now from the level at entry.
        auto& ready = m->sceneObject().AddComponent<MonsterStoneBeReadyPlayer>();
        ready.monster = Handle<MonsterBehaviour>(m);
        ready.player = Handle<Player>(p);
        m->LootForEveryone = true;
        m->rewardExperience = MonsterExperience(level, table);
        Dungeon::Spawn(*m);
    }
    MonsterStoneRooms[name] = std::move(room);
}

// Called for each kill, and acts only when no listed monster is left alive. Stage then decides: 0
// brings the boss, 1 finishes the room.
void MonsterStone::PlayerKilledAMonster(Player& p) {
    const std::string name = p.entityName();
    auto it = MonsterStoneRooms.find(name);
    if (it == MonsterStoneRooms.end()) {
        Database::InsertLog(name, name, "MONSTER STONE", "HATA", "ODA YOK", 0);
        return;
    }
    MonsterStoneTemplate& room = it->second;
    // Monsters already removed from the scene count as dead. Dropping their empty handles first
    // also lets the loop below use Get() without a null check.
    std::erase_if(room.Monsters, [](const Handle<MonsterBehaviour>& h) { return h.Get() == nullptr; });
    for (const auto& h : room.Monsters)
        if (h.Get()->health() != 0) return;
    if (room.Stage == 0) {
        // The boss is kept in room.boss and not in room.Monsters, so the living check above does
        // not cover it.
        MonsterBehaviour* boss = Dungeon::MakeMonster(Boss, BossStartup, Quaternion::identity, room.ObservingZone);
        if (!boss) return;
        boss->respawn = false;
        boss->isMonsterStoneMonster = true;
        // The boss is scaled at once from the owner's stats at this moment. Damage 500 gives 500 *
        // 40 = 20000 health; health 6000 with defense 400 gives 6000 * 400 / 1200 = 2000 boss
        // damage.
        const double dmg = p.damage();
        boss->healthMax = ToInt(dmg * 40);
        boss->MobDamage = ToInt(static_cast<double>(p.healthMax.Get()) * p.defense() / 1200.0);
        boss->MobMaxHP = ToInt(dmg * 40);
        boss->m_sACAmount = ToInt(dmg * 40);
        // Must follow the healthMax assignment, because it fills the boss up to that value.
        boss->SetHealth(boss->healthMax.Get());
        boss->healthRecovery = false;
        boss->LootForEveryone = true;
        boss->rewardExperience = BossExperience(p.level.Get(), EntitySettings::Current().ExpForLevel);
        Dungeon::Spawn(*boss);
        room.boss = Handle<MonsterBehaviour>(boss);
        room.Stage = 1;
        return;
    }
    // Whatever time was left is replaced by 30 seconds, after which the clock sees Finished and
    // closes the room.
    room.remainTime = 30;
    Sync(room.Player.Get(), 30, true);
    room.Finished = true;
}

void MonsterStone::DecraseMonsterStoneTime() {
    if (NetSide::serverActive) {
        // Closing a room erases it from the map, which would break a loop running over the map
        // itself, so the names are copied first.
        std::vector<std::string> keys;
        for (const auto& [k, r] : MonsterStoneRooms) keys.push_back(k);
        for (const std::string& key : keys) {
            auto it = MonsterStoneRooms.find(key);
            if (it == MonsterStoneRooms.end()) continue;
            MonsterStoneTemplate& room = it->second;
            Player* owner = Player::FindOnline(room.PlayerName);
            // An absent owner does not stop the clock. At zero the room closes directly, without
            // the ten-second notice an online owner gets.
            if (!owner) {
                if (--room.remainTime <= 0) CloseMonsterStoneRoom(key);
                continue;
            }
            // The client is corrected every ten seconds; from a start of 1850 the first such
            // message is sent at 1840.
            if (room.remainTime % 10 == 0 && room.remainTime <= 1844) Sync(room.Player.Get(), room.remainTime, false);
            if (--room.remainTime > 0) continue;
            if (room.Finished) {
                CloseMonsterStoneRoom(key);  // sends the owner home
                continue;
            }
            // Time ran out with the room unfinished: its monsters go now, and Finished is set so
            // that the next zero, ten ticks later, takes the closing branch above.
            ClearMonsterFromObsZone(room.ObservingZone);
            room.remainTime = 10;
            Sync(room.Player.Get(), 10, true);
            room.Finished = true;
            for (const auto& h : room.Monsters)
                if (MonsterBehaviour* m = h.Get()) Dungeon::DestroyMonster(*m);
        }
        return;
    }
    // Between server messages the client counts down by itself, and only after ShowRemain has
    // switched the panel on.
    if (!remainPanelShown) return;
    --remainTimeInt;
    remainTime = std::to_string(remainTimeInt) + "s.";
    remainHeader = isFinishedForClient ? Dil::Get("battue_finished:") : Dil::Get("remain_time");
}

void MonsterStone::ShowRemain(std::int32_t seconds, bool finished) {
    remainPanelShown = true;
    remainTimeInt = seconds;
    isFinishedForClient = finished;
}

// Does nothing for an unknown name. An owner who is offline is simply not teleported; monsters and
// the room entry are removed all the same.
void MonsterStone::CloseMonsterStoneRoom(const std::string& name) {
    auto it = MonsterStoneRooms.find(name);
    if (it == MonsterStoneRooms.end()) return;
    try {
        MonsterStoneTemplate& room = it->second;
        ClearMonsterFromObsZone(room.ObservingZone);
        for (const auto& h : room.Monsters)
            if (MonsterBehaviour* m = h.Get()) Dungeon::DestroyMonster(*m);
        if (Player* p = Player::FindOnline(name)) {
            p->isInMonsterStone = false;
            Travel::TeleportHomeMap(*p);
        }
    } catch (const std::exception& e) {
        Log::Warning("closing the Cursed Valley room of " + name + ": " + e.what());
    }
    // Outside the try, so a failed cleanup cannot leave a room that the clock would close again
    // each second. References to the room are dead from here on, which is why the clock loop
    // continues right after closing.
    MonsterStoneRooms.erase(name);
}

void MonsterStone::ClearMonsterFromObsZone(std::int32_t zone) { Dungeon::ClearMonstersInZone(zone); }

// --- scaling ---

void MonsterStoneBeReadyPlayer::Start() {
    After(3.0f, [this] { BeReadyForMonster(); }, "BeReadyForMonster");
}

// Damage 500 gives 500 * 8 = 4000 health and 500 * 15 = 7500 m_sACAmount; health 6000 with defense
// 400 gives 6000 * 400 / 1500 = 1600 damage.
void MonsterStoneBeReadyPlayer::BeReadyForMonster() {
    MonsterBehaviour* m = monster.Get();
    Player* p = player.Get();
    if (m && p) {
        const double dmg = p->damage();
        m->healthMax = ToInt(dmg * 8);
        m->m_sACAmount = ToInt(dmg * 15);
        m->MobDamage = ToInt(static_cast<double>(p->healthMax.Get()) * p->defense() / 1500.0);
        m->MobMaxHP = ToInt(dmg * 8);
        // A monster killed before the scaling must keep zero health, or PlayerKilledAMonster would
        // count it as alive and hold back the boss.
        if (!m->HeisDead) m->SetHealth(m->healthMax.Get());
    }
    Scene::Destroy(*this);
}

// --- commands ---

namespace CursedValley {

void CmdTeleportCursedValley(Player& p) {
    if (ItemServices::Settings().CursedValleyActive != 1) return Dungeon::Popup(p, "not_active_atm");
    if (Scene::activeSceneName() == Dungeon::kScene) return Dungeon::Popup(p, "cannot_use_in_here");
    if (Inventory::InventoryCount(p, kKey) < 1) return Dungeon::Popup(p, "need_cursed_seal");
    // A refused entry ends here, before the player is sent to the dungeon zone.
    if (!Dungeon::EnterWithItem(p, kKey, 1, Dungeon::kCursedValley)) return;
    Travel::TargetTeleportTo(p, Dungeon::kZone);
}

void CmdGiveOrangeChestIfThereIsEnoughtStone(Player& p) {
    if (Inventory::InventoryCount(p, kStone) < 5) return Dungeon::Popup(p, "not_enought");
    // Bag space is checked before the stones are taken, so a full bag costs nothing; a failed
    // decrease below likewise gives no chest.
    if (!Dungeon::RoomForOne(p, kOrange)) return;
    if (!Inventory::InventoryDecrease(p, kStone, 5)) return;
    if (p.scripts) p.scripts->GiveItemWithName(kOrange, 1, 0);
    if (auto& log = EntityHooks::Current().ChatTargetAddLog) log(p, 0, kOrange, "");
}

// Sends the room's current clock immediately, without a delay of its own; a player without a room
// gets nothing.
void MonsterStoneTimeSyncAfterOneSecond(Player& p) {
    MonsterStone* s = MonsterStone::Find();
    if (!s) return;
    auto it = s->MonsterStoneRooms.find(p.entityName());
    if (it != s->MonsterStoneRooms.end()) Sync(&p, it->second.remainTime, it->second.Finished);
}

}  // namespace CursedValley
