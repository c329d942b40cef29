/*
 * Puts together server-side players for benchmarks and takes the server down afterwards. Spawning
 * builds the scene object, sets its fields, inserts a character row and puts the player online, so
 * the engine must be reset and the database opened beforehand. The teardown records the counters
 * first, then clears the online lists, the engine and the database.
 */
#pragma once
// Players for the server benchmarks: a stored row, a bag of 28 empty slots, online here.
#include <benchmark/benchmark.h>

#include <string>

#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/engine.h"
#include "entities/player_scripts.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"
#include "server/db/database.h"
#include "server/db/item_string.h"

inline Player& SpawnBenchPlayer(const std::string& name, int64_t gold) {
    SceneObject& o = SceneObject::Create(name);
    o.AddComponent<NetworkIdentity>();
    o.AddComponent<FastSync>();
    auto& own = o.AddComponent<OnlyOwnerSync>();
    for (size_t i = 0; i < ItemString::kInventoryEntries; ++i) own.inventory.Add(ItemSlot());
    own.gold = gold;
    auto& p = o.AddComponent<Player>();
    o.AddComponent<PlayerScripts>();
    for (int i = 0; i < 24; ++i) p.equipment.Add(ItemSlot());
    p.className = "Warrior";
    p.level = 35;
    p.healthMax = 1000;
    p.OnStartServer();
    p.SetHealth(1000);
    p.GhostMode = false;
    p.everyThingSetted = true;
    p.nation = 1;
    p.account = name;
    p.channel = 1;
    // The row must exist before GetCharacterID can look it up by name. It is stored with gold 0;
    // the gold passed in is set on the live player only.
    Database::ExecuteNonQuery(
        "INSERT INTO characters_new (name, account, class, online, ch, deleted, zone, gold, inventory) "
        "VALUES (@n, @n, 'warrior', '', 1, 0, 3, 0, '0')",
        {{"@n", name}});
    p.CharacterID = Database::GetCharacterID(name);
    Player::AddOnline(p);
    return p;
}

// Reports the measured frame shares and takes the bench server down again.
inline void EndFrameShareBench(benchmark::State& state, double sumShare, double worstShare) {
    // A run that was skipped can have no iterations, so the mean falls back to 0 instead of
    // dividing by zero.
    state.counters["frame_share_mean"] = state.iterations() ? sumShare / static_cast<double>(state.iterations()) : 0;
    state.counters["frame_share_worst"] = worstShare;
    Player::onlinePlayers().clear();
    Player::onlinePlayersList().clear();
    Engine::ResetForTests();
    NetSide::serverActive = false;
    Database::Reset();
}
