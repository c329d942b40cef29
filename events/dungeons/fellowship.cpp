/*
 * Runs the clan dungeon from the paid entry to the reward. The entry commands claim the clan's
 * day, charge the members and teleport them; AddPlayerToEvent then puts each arrival into the room
 * of the clan, keyed by clan name. ControlRooms, called once a second, moves a room through its
 * waves and into the chest hunt, while the two gates take it from stage 2 to 3 and from there to
 * the payout. CloseRoom ends a room on either path, by reward or by timeout. Rooms, RoomPlayers
 * and the two monster lists share the clan name as key and are erased together.
 */
#include "events/dungeons/fellowship.h"

#include <climits>
#include <cstdint>
#include <exception>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/dungeons/path_of_truth.h"
#include "events/dungeons/scene_points.h"
#include "foundation/extensions.h"
#include "foundation/scriptable_item.h"
#include "foundation/utils.h"
#include "items/inventory.h"
#include "net/fast_sync.h"
#include "items/item_services.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "social/guild.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

namespace {
constexpr const char* kSymbol = "gorev_AverdGahSymbol";
constexpr const char* kPutridKey = "gorev_PutridKey";
// Checked and charged per member, the clan master included.
constexpr std::int32_t kSymbolsPerEntrant = 50;
}  // namespace

DungeonOfFellowship::DungeonOfFellowship(const nlohmann::json& j) {
    startPosition = Points::Read(j, "startPosition");
    monsterZoneCenter = Points::Read(j, "monsterZoneCenter");
    Stage1Positions = Points::List(j, "Stage1Positions");
    Stage1Monsters = Points::Strings(j, "Stage1Monsters");
    Stage1TreasureChest = Points::Text(j, "Stage1TreasureChest");
    Stage2PositionsRoot = Points::Text(j, "Stage2PositionsRoot");
    Stage2Positions = Points::List(j, "Stage2Positions");
    Stage2Chest = Points::Text(j, "Stage2Chest");
    doors = Points::Strings(j, "doors");
    bicaklar = Points::Strings(j, "bicaklar");
    scrool = Points::Text(j, "scrool");
}

// One entry per wave: how many steps it has and which indexes of Stage1Monsters appear in each
// step. An index listed twice spawns twice. With four gates, wave 0 brings 6 x 1 x 4 = 24 monsters
// and the last one 3 x 3 x 4 = 36. ControlRooms indexes this list with waves 0 to 5, so its length
// and the limit of 6 there must change together.
const std::vector<DungeonOfFellowship::WaveStep>& DungeonOfFellowship::Waves() {
    static const std::vector<WaveStep> w{{6, {0}}, {3, {0, 0}}, {2, {1, 0}}, {3, {0, 1}}, {2, {2}}, {3, {0, 1, 2}}};
    return w;
}

void DungeonOfFellowship::Start() {
    if (!Stage2PositionsRoot.empty())
        if (SceneObject* root = Scene::Find(Stage2PositionsRoot)) {
            // When the root object exists, its children replace the positions from the settings;
            // without it the configured list stays.
            Stage2Positions.clear();
            for (Transform* c : root->transform().children()) Stage2Positions.push_back(c->position());
        }
    doorOpen.assign(doors.size(), false);
    // The wave countdown notices rely on this one second interval.
    Repeat(1.0f, 1.0f, [this] { ControlRooms(); }, "ControlRooms");
    ShowNextBicak();
}

// The first member to arrive creates the room and starts its clocks; later members join it as it
// stands, with the time that is left.
void DungeonOfFellowship::AddPlayerToEvent(Player& p) {
    StartPointOf(p) = startPosition;
    Travel::TeleportPlayer(p, startPosition);
    Dungeon::SetPvp(p, PVPTYPE::NOPVP);
    const std::string clan = p.guildName.Get();
    // The zone is computed from the clan name alone, so members get the same zone whatever their
    // order of arrival.
    const std::int32_t zone = Extensions::GetStableHashCode(clan);
    Travel::ChangeObserverZone(p, zone);
    Log::Info("Karakter oyuna eklendi: " + std::to_string(zone));
    Dungeon::Popup(p, "welcome_to_dof");
    const float now = Time::time();
    auto it = Rooms.find(clan);
    if (it != Rooms.end()) {
        // The door messages went out when the doors opened, so someone who joins later has to be
        // sent them again.
        if (it->second.Stage1DoorOpened) PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDoFStage1Completed");
        if (it->second.Stage3DoorOpened) PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetDoFStage2Completed");
    } else {
        ClanRoom room;
        room.DungeonEndTime = now + kRoomSeconds;
        room.RoomZone = zone;
        // The first wave waits 60 seconds from the creation of the room, not from each arrival.
        room.Stage1NextWaveTime = room.Stage1NextInWaveTime = now + 60;
        it = Rooms.emplace(clan, room).first;
        Log::Info("Oda yaratıldı: " + std::to_string(zone));
    }
    Stage1MonstersList[clan];
    Stage2MonstersList[clan];
    RoomPlayers[clan].emplace_back(p);
    // The fraction is cut off: someone joining 100.5 seconds after the start is told 1499 of the
    // 1600 seconds.
    const std::int32_t left = static_cast<std::int32_t>(it->second.DungeonEndTime - now);
    PlayerCalls::Send(p, PlayerComp::Player, "TargetMonsterStoneTimeSync", left, false);
}

// Advances every room by one tick. Each pass works on a copy of the room and writes it back at the
// end, so a change made to the stored room in between must be merged or it is lost.
void DungeonOfFellowship::ControlRooms() {
    const float now = Time::time();
    // The names are copied first because CloseRoom erases from Rooms during the loop, which would
    // break an iterator over the map.
    std::vector<std::string> clans;
    for (const auto& [c, r] : Rooms) clans.push_back(c);
    for (const std::string& clan : clans) {
        auto it = Rooms.find(clan);
        if (it == Rooms.end()) continue;
        ClanRoom room = it->second;
        if (room.stage == 1) {
            auto& list = Stage1MonstersList[clan];
            // A monster leaves the count when its object is gone; a dead one whose object still
            // exists holds the wave open.
            std::erase_if(list, [](const Handle<MonsterBehaviour>& h) { return h.Get() == nullptr; });
            if (room.Stage1Wave < 6) {
                // Both clocks must have passed: the first is the pause before the wave, the second
                // the gap between its steps.
                if (now > room.Stage1NextWaveTime && room.Stage1NextInWaveTime < now) {
                    if (room.Stage1InWave == 0) NoticeRoomPlayers(clan, "next_wave_spawned");
                    const WaveStep& w = Waves()[room.Stage1Wave];
                    // While steps remain, a group is spawned whether or not the last one is dead.
                    // Only after the final step does the wave wait for the list to empty.
                    if (room.Stage1InWave < w.steps) {
                        for (std::int32_t t : w.templates)
                            if (t >= 0 && static_cast<std::size_t>(t) < Stage1Monsters.size())
                                SpawnMonsterAt4Gate(Stage1Monsters[t], room.RoomZone, clan, true);
                        ++room.Stage1InWave;
                    } else if (Stage1MonstersList[clan].empty()) {
                        EndWave(clan, room, now);
                    }
                    // Set after a spawn and also after a tick that found survivors, so the check
                    // for a cleared wave is repeated at intervals of at least five seconds as
                    // well.
                    room.Stage1NextInWaveTime = now + 5;
                } else if (now <= room.Stage1NextWaveTime) {
                    const float d = room.Stage1NextWaveTime - now;
                    // The window is one second wide like the tick, so no flag is needed to avoid
                    // repeats: a tick at 9.5 seconds sends the notice and the next at 8.5 does
                    // not. The 30 second notice belongs to the 60 second wait of a new room, since
                    // the pause set by EndWave is shorter than that.
                    if (d > 9 && d < 10) NoticeRoomPlayers(clan, "next_wave_in_10_sec");
                    if (d > 31 && d < 32) NoticeRoomPlayers(clan, "next_wave_in_30_sec");
                }
            } else if (Stage1MonstersList[clan].empty()) {
                Rooms[clan] = room;
                StartStage2(clan, room);
            }
        }
        // The notices may have set the door flags on the stored room.
        room.Stage1DoorOpened = room.Stage1DoorOpened || Rooms[clan].Stage1DoorOpened;
        room.Stage3DoorOpened = room.Stage3DoorOpened || Rooms[clan].Stage3DoorOpened;
        Rooms[clan] = room;
        // Closing has to come after the write back; the other way round, the assignment would
        // bring the erased room back.
        if (now > room.DungeonEndTime) CloseRoom(clan);
    }
}

// Changes the caller's copy of the room, which ControlRooms stores afterwards.
void DungeonOfFellowship::EndWave(const std::string& clan, ClanRoom& room, float now) {
    room.Stage1NextWaveTime = now + 20;
    room.Stage1InWave = 0;
    // Waves 0 to 4 leave treasure chests at the gates, the last one does not. The chests join the
    // same monster list, so the next wave cannot end until they are gone too.
    if (room.Stage1Wave < 5) {
        SpawnMonsterAt4Gate(Stage1TreasureChest, room.RoomZone, clan, false);
        NoticeRoomPlayers(clan, "next_wave_in_60_sec");
    }
    ++room.Stage1Wave;
}

// Places the chests and hides the key in one of them. Like EndWave it works on the caller's copy,
// so stage 2 takes effect once ControlRooms has stored it.
void DungeonOfFellowship::StartStage2(const std::string& clan, ClanRoom& room) {
    NoticeRoomPlayers(clan, "next_stage");
    room.Stage1DoorOpened = true;
    const std::int32_t n = static_cast<std::int32_t>(Stage2Positions.size());
    // Without positions the index is -1 and the loop below does not run.
    const std::int32_t k = n > 0 ? Random::Range(0, n) : -1;
    for (std::int32_t i = 0; i < n; ++i) {
        MonsterBehaviour* chest =
            Dungeon::MakeMonster(Stage2Chest, Dungeon::Snap(Stage2Positions[i], 10.0f), Quaternion::identity, room.RoomZone);
        if (!chest) continue;
        chest->respawn = false;
        if (i == k) {
            const ScriptableItem& def = ScriptableItem::GetItem(kPutridKey);
            Item key(def);
            // A key that can stack gets the same fixed id each time, one that cannot gets a random
            // id.
            key.IdentifyID = def.maxStack > 1 ? "q" : Utils::RandomIdenfier(7);
            // Into the chest's loot, where its killer finds it.
            if (auto* loot = chest->onlyOwnerSync ? chest->onlyOwnerSync : chest->GetComponent<OnlyOwnerSync>())
                loot->inventory.Add(ItemSlot(key, 1));
            Log::Info(clan + " klanının keyi burada: " + std::to_string(i));
        }
        Stage2MonstersList[clan].emplace_back(chest);
        // The chest is spawned only after the key is in its loot and its handle is in the room's
        // list.
        Dungeon::Spawn(*chest);
    }
    room.stage = 2;
}

// Places one monster at each of the first four gate positions, or fewer if fewer are configured. A
// gate whose monster cannot be made is skipped and the others still get theirs. Every monster is
// listed under the clan, which the wave check and CloseRoom depend on.
void DungeonOfFellowship::SpawnMonsterAt4Gate(const std::string& templateName, std::int32_t zone,
                                              const std::string& clan, bool moveAtStart) {
    for (std::size_t i = 0; i < 4 && i < Stage1Positions.size(); ++i) {
        MonsterBehaviour* m =
            Dungeon::MakeMonster(templateName, Dungeon::Snap(Stage1Positions[i], 10.0f), Quaternion::identity, zone);
        if (!m) continue;
        m->respawn = false;
        // The home point is the middle of the zone, not the gate, and it is set before
        // MoveRandomly and Spawn so that it is in place when they run.
        m->startPosition = monsterZoneCenter;
        m->StartSet = true;
        m->moveDistance = 20;
        Stage1MonstersList[clan].emplace_back(m);
        if (moveAtStart) m->MoveRandomly();
        Dungeon::Spawn(*m);
    }
}

// Sends the notice to the members who are still there. Two keys also open a door: they set the
// flag in the stored room, for those who join later, and send the matching message to those
// present.
void DungeonOfFellowship::NoticeRoomPlayers(const std::string& clan, const std::string& key) {
    const bool stage1 = key == "next_stage", stage2 = key == "event_completed_goto_exit";
    auto room = Rooms.find(clan);
    if (room != Rooms.end()) {
        if (stage1) room->second.Stage1DoorOpened = true;
        if (stage2) room->second.Stage3DoorOpened = true;
    }
    for (const auto& h : RoomPlayers[clan]) {
        Player* p = h.Get();
        if (!p) continue;
        Dungeon::Notice(*p, key);
        if (stage1) PlayerCalls::Send(*p, PlayerComp::PlayerScripts, "TargetDoFStage1Completed");
        if (stage2) PlayerCalls::Send(*p, PlayerComp::PlayerScripts, "TargetDoFStage2Completed");
    }
}

// The room and its stage are checked before the key is taken, so a key is not used up in any other
// stage.
void DungeonOfFellowship::EnteredGate(Player& p) {
    const std::string clan = p.guildName.Get();
    auto it = Rooms.find(clan);
    // The key opens the way only while the clan hunts for it.
    if (clan.empty() || it == Rooms.end() || it->second.stage != 2) return;
    if (!Inventory::InventoryDecrease(p, kPutridKey, 1)) return;
    NoticeRoomPlayers(clan, "event_completed_goto_exit");
    // Stage 3 is what FinishDungeon asks for; it also makes a second pass through this gate return
    // before it takes another key.
    ++it->second.stage;
}

// Pays the clan and closes its room. Gifts with onlyWinners 0 go to every listed member still
// present, the others are rolled for the player who walked through the exit.
void DungeonOfFellowship::FinishDungeon(Player& p) {
    const std::string clan = p.guildName.Get();
    auto room = Rooms.find(clan);
    // The exit pays only once the key gate has opened the way.
    if (clan.empty() || room == Rooms.end() || room->second.stage != 3) return;
    Log::Info("Dungeon of Fellowship finished by " + p.entityName() + " of " + clan);
    auto list = RoomPlayers.find(clan);
    if (list != RoomPlayers.end()) {
        try {
            for (const EventGift& g : Database::GetEventGifts(Dungeon::kFellowship)) {
                if (g.onlyWinners == 0) {
                    for (const auto& h : list->second)
                        if (Player* m = h.Get(); m && m->scripts) m->scripts->GiveItemWithName(g.gift, g.amount, 0);
                    continue;
                }
                // INT32_MIN stands for a rank that is not a number; such a row is logged and
                // skipped while the rest are still handed out.
                const std::int32_t rank = Extensions::ToInt(g.rank, INT32_MIN);
                if (rank == INT32_MIN) {
                    Log::Error("gift row " + g.gift + " of " + Dungeon::kFellowship + " has rank \"" + g.rank + "\"");
                    continue;
                }
                // A higher rank means a smaller chance: at rank 700 a draw of 701 wins and 700
                // does not. A negative rank wins every time, one of 1000 or more never.
                if (Random::Range(0, 1000) > rank && p.scripts) p.scripts->GiveItemWithName(g.gift, g.amount, 0);
            }
        } catch (const std::exception& e) {
            Log::Error("Dungeon of Fellowship rewards of " + clan + ": " + e.what());
        }
    }
    // Runs even after a failed payout. With the room erased, the next member to reach the exit
    // finds none and is not paid again.
    CloseRoom(clan);
}

// Sends the players home, destroys the remaining monsters and chests, and forgets the room. The
// name must not be a reference to a key inside these maps, because the first erase would destroy
// it while the later ones still need it.
void DungeonOfFellowship::CloseRoom(const std::string& clan) {
    for (const auto& h : RoomPlayers[clan])
        if (Player* p = h.Get()) Travel::TeleportHomeMap(*p);
    for (auto* lists : {&Stage1MonstersList, &Stage2MonstersList})
        for (const auto& h : (*lists)[clan])
            if (MonsterBehaviour* m = h.Get()) Dungeon::DestroyMonster(*m);
    RoomPlayers.erase(clan);
    Stage1MonstersList.erase(clan);
    Stage2MonstersList.erase(clan);
    Rooms.erase(clan);
}

void DungeonOfFellowship::OpenDoor(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= doors.size()) return;
    // The flags are sized in Start, so this covers a call that comes before it.
    if (doorOpen.size() < doors.size()) doorOpen.resize(doors.size(), false);
    doorOpen[index] = true;
}

// Switches on one blade per call and schedules the next after a random delay below a second, so
// that the blades do not swing in step. The counter ends the chain after five calls, indexes 0 to
// 4; a blade missing from the list or the scene is passed over.
void DungeonOfFellowship::ShowNextBicak() {
    if (currentBicak < static_cast<std::int32_t>(bicaklar.size()))
        if (SceneObject* b = Scene::Find(bicaklar[currentBicak])) b->SetActive(true);
    ++currentBicak;
    if (currentBicak <= 4) After(Random::Range(0.0f, 0.99f), [this] { ShowNextBicak(); }, "ShowNextBicak");
}

// Runs on the client, which cannot kill the player itself and sends the server a command instead.
void DungeonOfFellowship::KillPlayer() {
    if (Player* p = Utils::ClientLocalPlayer()) PlayerCalls::SendCommand(*p, PlayerComp::Player, "CmdKillMySelf");
}

DoFStage2Gate::DoFStage2Gate(const nlohmann::json& j) {
    auto it = j.find("Stage3");
    // A missing or non-boolean value leaves false, which makes this the key gate.
    if (it != j.end() && it->is_boolean()) Stage3 = it->get<bool>();
}

void DoFStage2Gate::OnTriggerEnter(Collider& other) {
    if (!NetSide::serverActive) return;
    Player* p = PlayerOfCollider(other);
    if (!p) return;
    // Looked up at the first contact and kept for later ones.
    if (!Dof) Dof = Scene::FindComponent<DungeonOfFellowship>();
    if (!Dof) return;
    if (Stage3) Dof->FinishDungeon(*p);
    else Dof->EnteredGate(*p);
}

void DoFBlades::OnTriggerEnter(Collider& other) {
    Player* p = PlayerOfCollider(other);
    if (!p) return;
    if (!Dof) Dof = Scene::FindComponent<DungeonOfFellowship>();
    if (NetSide::serverActive) {
        // The swing is the client's; the server keeps no blade in its scene.
        if (Transform* parent = transform().parent()) Scene::Destroy(parent->sceneObject());
        return;
    }
    // Every client sees the collision, but just the one that owns the player reports it.
    if (Dof && p->isLocalPlayer()) Dof->KillPlayer();
}

namespace FellowshipCalls {

// Writes the clan's row first and asks questions only when that fails. If the row exists
// afterwards, the clan has already entered and the answer is false; otherwise the failure had
// another cause and is passed on.
bool ClaimClanDay(const std::string& clan) {
    // The unique index on (clan, dungeon) lets one server of several win the day.
    try {
        Database::SetDailyDungeon("", clan, Dungeon::kFellowship);
        return true;
    } catch (const std::exception& e) {
        // Only the other server's row is a refusal; any other failure is a fault.
        if (!Database::isDailyDungeonSetClan(clan, Dungeon::kFellowship)) throw;
        Log::Info("clan " + clan + " already entered the Dungeon of Fellowship today: " + e.what());
        return false;
    }
}

// Starts the dungeon for the whole clan at the master's request. All refusals that concern the
// master come before the first write, so they cost neither symbols nor the day. Members are then
// judged one by one: if the master holds 50 symbols and a clanmate 49, the master goes in, the
// clanmate gets a popup and the clan's day is used.
void CmdTeleportClanDungeon(Player& p) {
    if (ItemServices::Settings().ClanDungeonActive != 1) return Dungeon::Popup(p, "not_active_atm");
    if (!GuildOps::IsGuildMaster(p)) return Dungeon::Popup(p, "you_re_not_leader");
    if (Inventory::InventoryCount(p, kSymbol) < kSymbolsPerEntrant)
        return Dungeon::Popup(p, "dont_have_enough_averdgah_symbol");
    const std::string clan = p.guildName.Get();
    if (clan.empty()) return Dungeon::Popup(p, "dont_have_clan");
    // The read turns away the usual repeat without a write. The claim decides when two servers
    // pass the read at the same moment.
    if (Database::isDailyDungeonSetClan(clan, Dungeon::kFellowship) || !ClaimClanDay(clan))
        return Dungeon::Popup(p, "clan_already_entered_today");
    const std::vector<Player*> online = Player::onlinePlayersList();
    for (Player* m : online) {
        if (!m || m->guildName.Get() != clan) continue;
        // The member's limit is kept by account, so another character of the same account is
        // refused too.
        if (Database::isDailyDungeonSetPlayer(m->account, Dungeon::kFellowship)) {
            Dungeon::Popup(*m, "player_already_entered_today");
            continue;
        }
        if (Inventory::InventoryCount(*m, kSymbol) < kSymbolsPerEntrant) {
            Dungeon::Popup(*m, "dont_have_enough_averdgah_symbol");
            continue;
        }
        const std::string account = m->account;
        // The teleport depends on EnterWithItem reporting success. The callback holds the account
        // by reference and is therefore good only during this call.
        if (Dungeon::EnterWithItem(*m, kSymbol, kSymbolsPerEntrant, Dungeon::kFellowship,
                                   [&] { Database::SetDailyDungeon(account, "", Dungeon::kFellowship); }))
            Travel::TargetTeleportTo(*m, Dungeon::kZone);
    }
}

// Brings in the clan members online here without asking for symbols, rank or the daily limit; it
// just records the entry and teleports.
void TeleportClanDungeon(Player& p) {
    const std::string clan = p.guildName.Get();
    // Without a clan the call would gather every clanless player.
    if (clan.empty()) return;
    const std::vector<Player*> online = Player::onlinePlayersList();
    for (Player* m : online) {
        if (!m || m->guildName.Get() != clan) continue;
        Database::SetEventEntering(m->entityName(), Dungeon::kFellowship, 0, "");
        Travel::TargetTeleportTo(*m, Dungeon::kZone);
    }
}

}  // namespace FellowshipCalls
