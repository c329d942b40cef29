// The Ancient Desert war: 5400 s of clan PvP on the desert map around a monument whose
// destroyer's clan becomes its owner; an owned monument that stands 600 s ends the war.
#include <exception>

#include <nlohmann/json.hpp>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "entities/player_states.h"
#include "events/map_events/map_events.h"
#include "events/map_events/map_events_common.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "world/monster_behaviour.h"
#include "world/spawning/spawning.h"
#include "world/travel/travel.h"

using namespace MapEventsDetail;

namespace {

constexpr float kArrivalCheck = 0.25f;

void NoticeEveryone(const std::string& text) {
    if (!Player::onlinePlayersList().empty()) NoticeOnServer(text);
}

// Walks a copy of the online list, so a change to that list while SetPvp runs cannot break the
// loop.
void PvpEveryone(PVPTYPE type) {
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p) SetPvp(*p, type);
}

// Returns null when the template is missing; ControlEvent then leaves its spawn time alone and so
// tries again at the next check. The owner is written before the object goes onto the network.
SceneObject* SpawnMonument(const AncientDesert& d, const std::string& owner) {
    if (!Scene::TemplateExists(d.Monument)) {
        Log::Error("no monument template \"" + d.Monument + "\"");
        return nullptr;
    }
    SceneObject& o = Scene::Instantiate(d.Monument, d.MonumentPosition, Quaternion::identity);
    o.SetName(d.Monument);
    if (auto* s = o.GetComponent<DesertSoulProperties>()) s->LastOwner = owner;
    SpawnNetworked(o);
    return &o;
}

void PlaceAtStart(AncientDesert& d, Player& p) {
    PlayerStates& s = PlayerStates::Of(p);
    s.start = d.StartPosition;
    s.startSet = true;
    Travel::TownNoCmd(p);
}

}  // namespace

AncientDesert::AncientDesert(const nlohmann::json& j) {
    StartPosition = ReadPoint(j, "StartPosition");
    MonumentPosition = ReadPoint(j, "MonumentPosition");
    Monument = Json::GetString(j, "Monument", Monument);
}

AncientDesert* AncientDesert::Find() {
    auto all = Scene::FindComponents<AncientDesert>(false);
    return all.empty() ? nullptr : all.front();
}

void AncientDesert::Update() {
    if (!NetSide::serverActive) return;
    arrivalCheck_ += Time::deltaTime();
    if (arrivalCheck_ < kArrivalCheck) return;
    arrivalCheck_ = 0;
    // Each character that came online on this map is placed once.
    std::set<std::string> online;
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList())) {
        if (!p) continue;
        online.insert(p->entityName());
        // The insert reports true only for a name not yet in the set, so a player is placed once
        // per stay, not at each scan.
        if (arrived_.insert(p->entityName()).second) PlayerEnteredTheMap(*p);
    }
    // Names no longer online are forgotten, so a player who comes back later is placed again.
    for (auto it = arrived_.begin(); it != arrived_.end();) it = online.count(*it) ? std::next(it) : arrived_.erase(it);
}

void AncientDesert::StartClanWar() {
    isWarActive = true;
    WarEndTime = Time::time() + kWarSeconds;
    currentMonumentOwner.clear();
    // FinishEvent stops this check by its name, so the two strings must match.
    Repeat(kCheckPeriod, kCheckPeriod, [this] { ControlEvent(); }, "desertCheck");
    NoticeEveryone("CLAN WAR STARDED");
    PvpEveryone(PVPTYPE::CLAN);
}

// One time, monumentLastSpawnTime, drives both rules here: how long a living monument has stood
// and when a missing one may be replaced.
void AncientDesert::ControlEvent() {
    const float now = Time::time();
    if (now >= WarEndTime) FinishEvent("");
    SceneObject* current = currentMonument.Get();
    auto* standing = current ? current->GetComponent<MonsterBehaviour>() : nullptr;
    // A monument with no health left but whose object still exists meets neither this test nor the
    // respawn test below; the check waits until the object is gone.
    if (now - monumentLastSpawnTime > kOwnedStandSeconds && standing && standing->health() > 0) {
        // With an owned monument spawned at 1000 s, the first check after 1600 s ends the war.
        if (!currentMonumentOwner.empty()) {
            FinishEvent(currentMonumentOwner);
            return;
        }
        // Nobody owns it yet, so only its clock starts again; the same object stays standing.
        NoticeEveryone("Kimse ele geçirmedi, yenilendi.");
        monumentLastSpawnTime = now;
    }
    // The wait is counted from the last spawn, not from the kill, so a monument that stood longer
    // than this is replaced at the first check after its object is gone.
    if (now - monumentLastSpawnTime > kRespawnAfter && !current) {
        if (SceneObject* o = SpawnMonument(*this, currentMonumentOwner)) {
            currentMonument = Handle<SceneObject>(*o);
            monumentLastSpawnTime = now;
            NoticeEveryone("MONUMENT SPAWNED");
        }
    }
}

// PvP ends for everyone online and the map keeps a monument without an owner: the standing one
// loses its LastOwner, or a new one is spawned with none.
void AncientDesert::FinishEvent(const std::string&) {
    Cancel("desertCheck");
    isWarActive = false;
    PvpEveryone(PVPTYPE::NOPVP);
    if (SceneObject* o = currentMonument.Get()) {
        if (auto* s = o->GetComponent<DesertSoulProperties>()) s->LastOwner = std::string();
    } else {
        SpawnMonument(*this, "");
    }
}

void AncientDesert::PlayerEnteredTheMap(Player& p) {
    if (isWarActive) {
        AddPlayerToEvent(p);
        return;
    }
    SetPvp(p, PVPTYPE::NOPVP);
    PlaceAtStart(*this, p);
}

// A player without a clan is sent away before any PvP mode or score is set.
void AncientDesert::AddPlayerToEvent(Player& p) {
    if (p.guildName.Get().empty()) {
        Travel::TeleportDizedaro(p);
        return;
    }
    SetPvp(p, PVPTYPE::CLAN);
    PlaceAtStart(*this, p);
    const float now = Time::time();
    // Times go out as durations, so the client needs no server clock: a war ending at 5500 s, seen
    // at 1600 s, is sent as 3900.
    PlayerCalls::Send(p, PlayerComp::PlayerScripts, "TargetSyncAncientDesertScores", WarEndTime - now,
                      now - monumentLastSpawnTime, currentMonumentOwner);
}

void AncientDesert::SyncTimeAndOwner() {
    const float now = Time::time();
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList()))
        if (p)
            PlayerCalls::Send(*p, PlayerComp::PlayerScripts, "TargetSyncAncientDesertScores", WarEndTime - now,
                              now - monumentLastSpawnTime, currentMonumentOwner);
}

void AncientDesert::MonumentKilled(Player& killer) {
    // The owner must change before SyncTimeAndOwner, which sends this field to everyone.
    currentMonumentOwner = killer.guildName.Get();
    monumentLastDeadTime = Time::time();
    SyncTimeAndOwner();
    NoticeEveryone("DESERT SOUL DESTROYED");
}

// The owning clan may not hit its own monument. Before the first kill the owner is empty, so a
// member of any clan may.
bool AncientDesert::MayHitMonument(const Player& attacker) const {
    if (!isWarActive) return false;
    const std::string& clan = attacker.guildName.Get();
    return !clan.empty() && clan != currentMonumentOwner;
}
