/*
 * Turns kills into counters, points and notices for one map server. A player kill goes through
 * CallPlayerKilledPvP, which counts it and passes it on to the wars the killer is in; points come
 * separately through IncreaseNP. A monster kill is sorted by monster ID, and the Elder Soul is
 * handled here in full: it leaves a nation and a time in `elderSoul`, which ElderSoulBonus reads
 * later. Other features are reached through EventHooks, whose entries may be unset and are tested
 * before each call.
 */
#include "events/pvp_kills.h"

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "entities/player_scripts.h"
#include "events/event_settings.h"
#include "items/item_services.h"
#include "platform/engine/json.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "world/monster_behaviour.h"
#include "world/spawning/spawning.h"

EventSettings::EventSettings(const nlohmann::json& j) {
    pk.PKEventActive = Json::GetBool(j, "PKEventActive", false);
    pk.PKSpawnBoss = Json::GetString(j, "PKSpawnBoss");
    pk.PKSpawnRadius = Json::GetInt(j, "PKSpawnRadius", 50);
    // The centre is taken only from an array of exactly three values; otherwise it keeps its
    // default.
    if (const Json::Value* c = Json::Find(j, "PKBowlCenter"); c && c->is_array() && c->size() == 3)
        pk.PKBowlCenter = {c->at(0).get<float>(), c->at(1).get<float>(), c->at(2).get<float>()};
}

namespace {

void Notice(const std::string& text) {
    // With nobody online the text is dropped and not even logged.
    if (Player::onlinePlayersList().empty()) return;
    if (auto& n = EventHooks::Current().NoticeOnServer) n(text);
    else Log::Info("notice: " + text);
}

}  // namespace

void EventSettings::IncreasePlayerCount(const std::string& player) { kills.PKPlayerKillCount.Add(player, 1); }

void EventSettings::IncreaseClanCount(const std::string& clan) {
    kills.PKClanKillCount.Add(clan, 1);
    kills.PKClanNPCount.Add(clan, kClanPointsPerKill);
}

// Counts the kill once for the player and once for the clan, if there is one. The war hooks apply
// independently, so one kill can score in several.
void EventSettings::CallPlayerKilledPvP(Player& killer, Player&) {
    EventHooks& h = EventHooks::Current();
    IncreasePlayerCount(killer.entityName());
    if (killer.inBDW && h.AddPointToTeam) h.AddPointToTeam(*this, killer.ObserverZone(), killer.nation.Get(), 15);
    if (killer.inLunarWar && h.LunarAddPointToTeam) h.LunarAddPointToTeam(*this, killer);
    if (!killer.guildName.Get().empty()) IncreaseClanCount(killer.guildName.Get());
    if (killer.scripts && killer.scripts->isInFrozenPalace && h.FrozenPalaceKill) h.FrozenPalaceKill(*this, killer);
}

// Credits the same points to the overall counter and to one nation's counter, where any nation
// other than 1 goes to the second. Level and class are overwritten at each credit, so rankings
// show the latest.
void EventSettings::IncreaseNP(const std::string& player, std::int32_t np, std::int32_t nation, std::int32_t level,
                               const std::string& classs) {
    try {
        kills.PKPlayerNPCount.Add(player, np);
        (nation == 1 ? kills.PKPlayerNPCountHuman : kills.PKPlayerNPCountVazez).Add(player, np);
        kills.PKPlayerInfos[player] = std::to_string(level) + "," + classs;
    } catch (const std::exception& e) {
        Log::Error(std::string("Increase NP Hata: ") + e.what());
    }
}

// Clears clan kills but leaves clan points and the player infos, so the two clan rankings can
// cover different spans.
void EventSettings::ResetPlayerCounts() {
    kills.PKPlayerKillCount.Clear();
    kills.PKClanKillCount.Clear();
    kills.PKPlayerNPCount.Clear();
    kills.PKPlayerNPCountHuman.Clear();
    kills.PKPlayerNPCountVazez.Clear();
}

void EventSettings::PlayerKilledAMonster(Player& player, MonsterBehaviour& monster) {
    EventHooks& h = EventHooks::Current();
    if (monster.MonsterID == kElderSoulId) PlayerKilledElderSoul(player, monster);
    else if (monster.MonsterID == kJuggernautId && h.JuggernautKilled) h.JuggernautKilled(*this, player, monster);
    else if (monster.MonsterID == kDesertMonumentId && h.DesertMonumentKilled) h.DesertMonumentKilled(*this, player, monster);
}

void EventSettings::PlayerKilledElderSoul(Player& mostDamager, Monster& soul) {
    const std::int32_t nation = mostDamager.nation.Get();
    if (nation == 2) Notice(mostDamager.entityName() + " elder_soul_ork_desc");
    else if (nation == 1) Notice(mostDamager.entityName() + " elder_soul_elven_desc");
    elderSoul.ElderSoulNation = nation;
    // Holds the moment the bonus begins, 600 s ahead, not the time of the kill.
    elderSoul.ElderSoulLastTime = Time::time() + 600.0f;
    const Vector3 at = soul.position();
    // Walks a copy, so a change to the online list during the loop cannot break the iteration.
    for (Player* p : std::vector<Player*>(Player::onlinePlayersList())) {
        if (!p || p->nation.Get() != nation || Vector3::Distance(p->position(), at) >= 35.0f) continue;
        p->nationalPoint += 200;
        p->nationalPointMounthly += 200;
        ChatLog(*p, 5, "200");
    }
    const ServerSettings& s = ItemServices::Settings();
    // The roll is 1 to 9, so a setting of 9 spawns bosses in 8 of 9 cases, 10 always and 1 never.
    if (Random::Range(1, 10) >= s.ElderSouldBossProbability) return;
    // The upper bound is exclusive, hence the + 1: with 2 and 2 the draw is Range(2, 3), which
    // gives 2.
    const std::int32_t n = Random::Range(s.ElderSouldMinBossCount, s.ElderSouldMaxBossCount + 1);
    BossManager* bosses = SceneBossManager();
    SpawnMobs* mobs = SceneSpawnMobs();
    // A boss manager with fewer than seven templates draws among those it has.
    const std::size_t choices = bosses ? std::min<std::size_t>(7, bosses->spawnables.size()) : 0;
    if (choices == 0 || !mobs) {
        Log::Warning("the Elder Soul's bosses have no templates here");
        return;
    }
    std::int32_t spawned = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        // Only x and z of the random offset are used below, so bosses land within 30 of the soul
        // at its own height.
        Vector3 u = Random::insideUnitSphere() * 30.0f;
        const std::string& t = bosses->spawnables[static_cast<std::size_t>(Random::Range(0, static_cast<int>(choices)))];
        // Only successful spawns are counted, so the notice can name fewer than n.
        if (mobs->SpawnBossForManager({at.x + u.x, at.y, at.z + u.z}, 0, t, false)) ++spawned;
    }
    Notice("Elder Arena Bölgesinde " + std::to_string(spawned) + " Adet Özel Yaratık Doğdu!");
}

bool EventSettings::ElderSoulBonus(const Player& player) const {
    // Zone 1 is the map the player is on (cz), not its observer zone.
    return elderSoul.ElderSoulNation != 0 && player.zone == 1 &&
           player.nation.Get() == elderSoul.ElderSoulNation && Time::time() > elderSoul.ElderSoulLastTime;
}

void EventSettings::StartBossTimer(std::int32_t minMinute, std::int32_t maxMinute) {
    if (BossManager* b = SceneBossManager()) b->StartBossTimer(minMinute, maxMinute);
}

void EventSettings::StopBossTimer() {
    if (BossManager* b = SceneBossManager()) b->StopBossTimer();
}
