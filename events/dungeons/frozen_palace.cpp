/*
 * Runs a team battle between two nations in numbered rooms. StartEvent sorts the lobby into teams,
 * and AddPlayerToEvent moves each player in and creates the room on first use. From then on
 * ControlRooms watches the ice ladies and brings in the juggernaut, while ControlTime watches the
 * clock. Both endings, the juggernaut's death and the timeout, go through FinishRoomDelayed, then
 * FinishRoom and CloseRoom. State lives in maps keyed by the room's zone, and those maps stay
 * filled until ResetEvent clears them all.
 */
#include "events/dungeons/frozen_palace.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_scripts.h"
#include "events/dungeons/dungeon_common.h"
#include "events/dungeons/dungeons.h"
#include "events/event_settings.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "server/db/database.h"
#include "social/party.h"
#include "world/monster_behaviour.h"
#include "world/travel/travel.h"

FrozenPalace::FrozenPalace(const nlohmann::json& j) {
    TeamASpawn = Points::Read(j, "TeamASpawn");
    TeamBSpawn = Points::Read(j, "TeamBSpawn");
    JuggernautSpawn = Points::Read(j, "JuggernautSpawn");
    TeamAIceLadyPositions = Points::List(j, "TeamAIceLadyPositions");
    TeamBIceLadyPositions = Points::List(j, "TeamBIceLadyPositions");
    MonstersPositions = Points::Boxes(j, "MonstersPositions");
    Juggernaut = Points::Text(j, "Juggernaut");
    IceLady = Points::Text(j, "IceLady");
    IceCrap = Points::Text(j, "IceCrap");
}

FrozenPalace* FrozenPalace::Find() { return Scene::FindComponent<FrozenPalace>(); }

void FrozenPalace::Start() {
    // Only the server checks rooms; a client gets scores and doors through messages.
    if (!NetSide::serverActive) return;
    // InitializeMe: the room check from 2 s after the start, every 5 s.
    After(2.0f, [this] { Repeat(5.0f, 5.0f, [this] { ControlRooms(); }, "ControlRooms"); }, "InitializeMe");
}

void FrozenPalace::AddPlayerToLobby(Player& p) {
    InLobbyPlayer.emplace_back(p);
    Log::Info("Lobbye eklendi!");
}

// Splits the lobby by nation into teams of kRoomSize and makes each team a party. Both nations
// count their rooms from 0, so the first team of one meets the first team of the other.
void FrozenPalace::StartEvent() {
    Log::Info("FROZEN PALACE HAZIRLANIYOR");
    std::vector<Player*> waiting;
    // Handles of players who have left give null and are dropped, and someone who joined the lobby
    // twice is taken once.
    for (const auto& h : InLobbyPlayer)
        if (Player* p = h.Get(); p && std::find(waiting.begin(), waiting.end(), p) == waiting.end()) waiting.push_back(p);
    // Higher levels come first, so teams are filled by strength and the first member, who becomes
    // leader, has the highest level. Equal levels keep their lobby order.
    std::stable_sort(waiting.begin(), waiting.end(), [](Player* a, Player* b) { return a->level.Get() > b->level.Get(); });
    struct Side {
        // c counts the players in the team being filled, r is the index of its room.
        std::int32_t c = 0, r = 0;
        Player* leader = nullptr;
    } elf, ork;
    std::vector<Player*> leaders;
    for (Player* p : waiting) {
        Side& s = p->nation.Get() == 1 ? elf : ork;
        AddPlayerToEvent(*p, s.r);
        // The first player of a team gets a fresh party, which drops any earlier one. With a
        // kRoomSize of 5, the sixth player of a nation would start room 1 as its leader.
        if (s.c == 0) {
            s.leader = p;
            leaders.push_back(p);
            p->party = Party{};
            p->party.members = std::vector<std::string>{};
        }
        if (!s.leader->party.members) s.leader->party.members = std::vector<std::string>{};
        s.leader->party.members->push_back(p->entityName());
        if (++s.c == kRoomSize) {
            s.c = 0;
            ++s.r;
        }
    }
    // Sent after the loop, when the member lists are complete.
    for (Player* l : leaders) PartyOps::BroadcastParty(*l);
    Log::Info("ETKİNLİK BAŞLADI!");
}

// Moves one player into a room and starts the event if none is running. The zone z serves both as
// the observer zone and as the key of every room map.
void FrozenPalace::AddPlayerToEvent(Player& p, std::int32_t ObsZone) {
    const std::int32_t z = ObserverZonePrefix + ObsZone;
    const float now = Time::time();
    // The first player to enter sets the common end time; later ones share it, whatever their
    // room.
    if (!isEventActive) {
        isEventActive = true;
        resetStarted = false;
        EventFinishTime = now + kRunSeconds;
        // The timer is repeated for good, so it is armed once and reused by later events.
        if (!controlTimeArmed) {
            controlTimeArmed = true;
            Repeat(5.0f, 5.0f, [this] { ControlTime(); }, "ControlTime");
        }
    }
    const bool elf = p.nation.Get() == 1;
    const Vector3 spawn = elf ? TeamASpawn : TeamBSpawn;
    StartPointOf(p) = spawn;
    Travel::TeleportPlayer(p, spawn);
    if (p.scripts) {
        p.scripts->isInFrozenPalace = true;
        p.scripts->FrozenPalaceTeamID = z;
    }
    (elf ? ElfTeams : OrkTeams)[z].emplace_back(p);
    Dungeon::SetPvp(p, PVPTYPE::NATION);
    Travel::ChangeObserverZone(p, z);
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetSyncFrozenPalaceRemainTime", EventFinishTime - now);
    Dungeon::Weather(p, 3);
    if (p.scripts) p.scripts->DontLossExp = true;
    // Called for every player, but it does its work only for the first one in the room.
    CreateRoom(z);
}

// Picks each axis separately between centre minus extent and centre plus extent: a centre of 10
// with an extent of 4 gives values from 6 to 14.
Vector3 FrozenPalace::RandomPointInBounds(const Points::Box& b) const {
    return {Random::Range(b.center.x - b.extents.x, b.center.x + b.extents.x),
            Random::Range(b.center.y - b.extents.y, b.center.y + b.extents.y),
            Random::Range(b.center.z - b.extents.z, b.center.z + b.extents.z)};
}

void FrozenPalace::CreateRoom(std::int32_t z) {
    // An entry in this map marks the room as built. It is made below even if no ice lady can be
    // created, so a room is not built twice before ResetEvent.
    if (OrkIceLadys.count(z)) return;
    ElfIceLadys[z];
    OrkIceLadys[z];
    StageElf[z] = StageOrk[z] = PointElf[z] = PointOrk[z] = 0;
    // Gives both nations a team entry, even when one of them has no players in this room.
    ElfTeams[z];
    OrkTeams[z];
    auto ladies = [&](const std::vector<Vector3>& points, Monsters& into) {
        for (Vector3 at : points)
            if (MonsterBehaviour* m = Dungeon::MakeMonster(IceLady, Dungeon::Snap(at, 20.0f), Quaternion::identity, z)) {
                Dungeon::Spawn(*m);
                into.emplace_back(m);
                allMonsters.emplace_back(m);
            }
    };
    ladies(TeamAIceLadyPositions, ElfIceLadys[z]);
    ladies(TeamBIceLadyPositions, OrkIceLadys[z]);
    for (const Points::Box& box : MonstersPositions)
        for (int i = 0; i < 10; ++i)
            if (MonsterBehaviour* m =
                    Dungeon::MakeMonster(IceCrap, Dungeon::Snap(RandomPointInBounds(box), 20.0f), Quaternion::identity, z)) {
                Dungeon::Spawn(*m);
                // These monsters are listed for the cleanup only; they do not count for the ice
                // lady check.
                allMonsters.emplace_back(m);
            }
    Log::Info("Oda kuruldu: " + std::to_string(z));
}

// Sends the scores to every room and then looks for sides that have cleared their ice ladies. A
// side's stage is 0 until then, 1 once its doors are open and 2 when the room is decided.
void FrozenPalace::ControlRooms() {
    auto each = [](const Team& t, auto fn) {
        for (const auto& h : t)
            if (Player* p = h.Get()) fn(*p);
    };
    // A set, so that a room with teams of both nations is handled once.
    std::set<std::int32_t> rooms;
    for (const auto& [z, t] : ElfTeams) rooms.insert(z);
    for (const auto& [z, t] : OrkTeams) rooms.insert(z);
    for (std::int32_t z : rooms) {
        auto scores = [&](Player& p) {
            PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetSyncFrozenPalaceScores", PointElf[z], PointOrk[z]);
        };
        each(ElfTeams[z], scores);
        each(OrkTeams[z], scores);
    }
    // A side has cleared when none of its ladies is present with health left. An empty list also
    // counts as cleared.
    auto cleared = [](const Monsters& ladies) {
        for (const auto& h : ladies)
            if (MonsterBehaviour* m = h.Get(); m && m->health() > 0) return false;
        return true;
    };
    for (std::int32_t z : rooms)
        for (std::int32_t nation : {1, 2}) {
            // A reference into the map, so that the assignment at the end of the loop changes the
            // stored stage.
            std::int32_t& stage = nation == 1 ? StageElf[z] : StageOrk[z];
            if (stage != 0 || !cleared((nation == 1 ? ElfIceLadys : OrkIceLadys)[z])) continue;
            const std::string side = nation == 1 ? "elves" : "orks";
            // One juggernaut serves both sides: the first side to get through brings it in, the
            // second just gets its doors. If both clear within the same tick, nation 1 is handled
            // first and gets the spawn message.
            if (Juggernauts.count(z) && Juggernauts[z].Get()) {
                SendMessageToRoom(z, side + "_pass_second_stage");
            } else {
                SendMessageToRoom(z, side + "_pass_second_stage_juggernaut_spawned");
                if (MonsterBehaviour* j =
                        Dungeon::MakeMonster(Juggernaut, Dungeon::Snap(JuggernautSpawn, 20.0f), Quaternion::identity, z)) {
                    Dungeon::Spawn(*j);
                    Juggernauts[z] = Handle<MonsterBehaviour>(j);
                    allMonsters.emplace_back(j);
                }
            }
            OpenDoors(z, nation);
            // Leaving stage 0 keeps the message, the doors and the spawn from being repeated at
            // the next check.
            stage = 1;
        }
}

// Decides the rooms still open when time runs out. Nation 1 needs strictly more points: 4 to 3
// wins for it, while 3 to 3 goes to nation 2.
void FrozenPalace::ControlTime() {
    if (!isEventActive || EventFinishTime > Time::time()) return;
    for (const auto& [z, team] : ElfTeams)
        if (StageElf[z] != 2) FinishRoomDelayed(z, PointOrk[z] < PointElf[z] ? 1 : 2);
    // Rooms of nation 2 alone are decided by the clock as well.
    for (const auto& [z, team] : OrkTeams)
        if (StageOrk[z] != 2 && !ElfTeams.count(z)) FinishRoomDelayed(z, PointOrk[z] < PointElf[z] ? 1 : 2);
    // The team maps must outlive this call, because FinishRoom reads them 10 seconds later;
    // ResetEvent empties them after 30.
    ResetEvent();
}

// Goes by the zone a player is in now, not by the team lists, so someone who has moved to another
// zone is not addressed.
void FrozenPalace::SendMessageToRoom(std::int32_t room, const std::string& message) {
    for (Player* p : Player::onlinePlayersList())
        if (p && p->ObserverZone() == room) Dungeon::Notice(*p, message);
}

void FrozenPalace::OpenDoors(std::int32_t room, std::int32_t nation) {
    for (Player* p : Player::onlinePlayersList())
        if (p && p->ObserverZone() == room)
            PlayerCalls::Send(*p, PlayerComp::PlayerScripts, "TargetOpenFrozenPalaceDoor", nation);
}

void FrozenPalace::FinishRoomDelayed(std::int32_t room, std::int32_t winnerNation) {
    // A room is decided once: by the juggernaut or by the clock, whichever comes first.
    if (StageElf[room] == 2 && StageOrk[room] == 2) return;
    SendMessageToRoom(room, winnerNation == 1 ? "frozen_palace_event_end_winner_elves"
                                              : "frozen_palace_event_end_winner_orks");
    // Set before the delay, so that neither another kill nor the clock can decide the room during
    // the ten seconds.
    StageElf[room] = StageOrk[room] = 2;
    // Fighting between the teams stops at once, although gifts and the way home come later.
    for (auto* teams : {&ElfTeams, &OrkTeams})
        for (const auto& h : (*teams)[room])
            if (Player* p = h.Get()) Dungeon::SetPvp(*p, PVPTYPE::NOPVP);
    After(10.0f, [this, room, winnerNation] { FinishRoom(room, winnerNation); });
}

// Hands out the gifts and closes the room. Rows with onlyWinners 1 go to the winning team, the
// others to both. If the gifts fail, the error is logged and the players are still sent home.
void FrozenPalace::FinishRoom(std::int32_t room, std::int32_t winnerNation) {
    auto give = [](const Team& t, const EventGift& g) {
        for (const auto& h : t)
            if (Player* p = h.Get(); p && p->scripts) p->scripts->GiveItemWithName(g.gift, g.amount, 0);
    };
    try {
        for (const EventGift& g : Database::GetEventGifts(Dungeon::kFrozenPalace)) {
            if (g.onlyWinners == 1) {
                give(winnerNation == 2 ? OrkTeams[room] : ElfTeams[room], g);
            } else {
                give(ElfTeams[room], g);
                give(OrkTeams[room], g);
            }
        }
    } catch (const std::exception& e) {
        Log::Error("Frozen Palace gifts of room " + std::to_string(room) + ": " + e.what());
    }
    CloseRoom(room);
}

// Sends both teams home and takes back the palace flags of each player. The team lists and
// monsters remain for ResetEvent.
void FrozenPalace::CloseRoom(std::int32_t room) {
    for (auto* teams : {&ElfTeams, &OrkTeams})
        for (const auto& h : (*teams)[room])
            if (Player* p = h.Get()) {
                if (p->scripts) {
                    p->scripts->isInFrozenPalace = false;
                    p->scripts->DontLossExp = false;
                }
                Travel::TeleportHomeMap(*p);
            }
}

// Ends the event once. ControlTime keeps calling during the 30 second wait, and the flag turns
// those calls away until AddPlayerToEvent starts a new event.
void FrozenPalace::ResetEvent() {
    if (resetStarted) return;
    resetStarted = true;
    // The entry rows are reset right away, not with the delayed cleanup.
    Database::ResetEventEntering(Dungeon::kFrozenPalace);
    After(30.0f, [this] {
        for (const auto& h : allMonsters)
            if (MonsterBehaviour* m = h.Get()) Dungeon::DestroyMonster(*m);
        isEventActive = false;
        EventFinishTime = 0;
        ElfTeams.clear();
        OrkTeams.clear();
        ElfIceLadys.clear();
        OrkIceLadys.clear();
        Juggernauts.clear();
        StageElf.clear();
        StageOrk.clear();
        PointElf.clear();
        PointOrk.clear();
        allMonsters.clear();
        InLobbyPlayer.clear();
        Log::Info("ETKINLIK BITTI, TEMIZLENDI");
    }, "ResetEvent");
}

void FrozenPalace::OpenDoorLocal(std::int32_t nation) {
    if (nation == 1) ElfDoorsOpen = true;
    else if (nation == 2) OrkDoorsOpen = true;
}

// Scores a kill for the killer's nation in the room noted when the player entered. A missing score
// starts from zero.
void FrozenPalace::AddKill(Player& killer) {
    if (!killer.scripts) return;
    const std::int32_t z = killer.scripts->FrozenPalaceTeamID;
    if (killer.nation.Get() == 1) ++PointElf[z];
    else ++PointOrk[z];
}

// The killer's nation wins whatever the points say. The room is taken from the zone the killer
// stands in.
void FrozenPalace::JuggernautKilled(Player& killer) {
    const std::int32_t z = killer.ObserverZone();
    SendMessageToRoom(z, killer.entityName() + " has_killed_juggernaut");
    FinishRoomDelayed(z, killer.nation.Get());
}

// Players outside the palace are not held back. Inside, the way is open once the side has left
// stage 0; a room without a stage entry counts as closed.
bool FrozenPalace::SideOpen(const Player& p) const {
    if (!p.scripts || !p.scripts->isInFrozenPalace) return true;
    const auto& stages = p.nation.Get() == 1 ? StageElf : StageOrk;
    auto it = stages.find(p.scripts->FrozenPalaceTeamID);
    return it != stages.end() && it->second != 0;
}

namespace FrozenPalaceEvents {

// Opens the entry window for everyone online on this server and notes which event it is for.
// Without event settings nothing happens.
void FrozenPalaceStartEntering() {
    EventSettings* m = EventSettings::Find();
    if (!m) return;
    m->entering.LastEventEntering = Time::time() + FrozenPalaceEntry::kWindowSeconds;
    for (Player* p : Player::onlinePlayersList())
        if (p) FrozenPalaceEntry::ShowPanel(*p);
    m->entering.LastEnteringEvent = Dungeon::kFrozenPalace;
    // Only the server running the rizador map schedules the choice, so that it is not made again
    // by each server that shows the panel.
    if (Scene::activeSceneName() == "rizador") m->After(62.0f, [] { FrozenPalaceEnteringSelectWhoEnters(); });
}

// Takes equally many entrants from each nation, in the order of their rows. With five of nation 1
// and three of nation 2, the first three of each are chosen.
void FrozenPalaceEnteringSelectWhoEnters() {
    std::vector<std::string> nations[2];
    for (const sql::Row& r : Database::ExecuteReader(
             "SELECT extraData1, player FROM EVENT_ENTERING WHERE event=@event order by id", {{"@event", std::string(Dungeon::kFrozenPalace)}})) {
        // Rows with any other value here belong to neither nation and are passed over.
        const std::int32_t n = r.at(0).AsInt32();
        if (n == 1 || n == 2) nations[n - 1].push_back(r.at(1).AsText());
    }
    const std::size_t n = std::min(nations[0].size(), nations[1].size());
    for (std::size_t i = 0; i < n; ++i) {
        Database::SetEventEntering(nations[0][i], Dungeon::kFrozenPalace, 9, "");
        Database::SetEventEntering(nations[1][i], Dungeon::kFrozenPalace, 9, "");
    }
}

}  // namespace FrozenPalaceEvents
