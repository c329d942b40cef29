#pragma once
// The world feature's one registration: the scene components, remote-call bodies and hooks of
// NPCs, travel, spawning, pets, the tutorial and mining. Safe to call more than once.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

void RegisterWorldFeature();

// The objects the map server spawns at run time (ring monsters, bosses, summons, pets), by asset
// id: a client makes them from these templates.
const std::vector<std::pair<uint32_t, std::string>>& WorldSpawnTemplates();
