#pragma once
// Small steps every area of the dungeon map shares: popups, weather, PvP type, navigation
// snaps, room monsters and the one-transaction entry of a character.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "entities/entity_types.h"
#include "platform/engine/scene_object.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"
#include "server/db/database_characters.h"

class MonsterBehaviour;
class Player;

namespace Dungeon {

constexpr std::int32_t kZone = 7;
constexpr std::int32_t kJailZone = 90001;
constexpr const char* kScene = "dungeons";
constexpr const char* kCursedValley = "CURSED_VALLEY";
constexpr const char* kPathOfTruth = "PATH_OF_TRUTH";
constexpr const char* kFellowship = "DUNGEON_OF_FELLOWSHIP";
constexpr const char* kFrozenPalace = "FROZEN_PALACE";

// What the feature needs of the server around it; set by the registration.
struct Hooks {
    std::function<CharacterRecord(const Player&)> RecordOf;
    std::function<void(bool)> SetMapPvp;  // client: the network manager's PvP flag
    static Hooks& Current();
};

void Popup(Player& p, const std::string& key);
// Whether the bag takes one piece of the named item; when not, the player is told and true
// is not returned. A trade asks before it takes what it is paid with.
bool RoomForOne(Player& p, const std::string& item);
void Weather(Player& p, std::int32_t preset);
void SetPvp(Player& p, PVPTYPE type);
void PvPStatus(Player& p, bool isPvP, std::int32_t style);
// A notice line in the player's chat (and the client's banner).
void Notice(Player& p, const std::string& key);
// The nearest navigation-mesh point within `within` (area mask 1), else the point.
Vector3 Snap(Vector3 at, float within, bool* found = nullptr);
// A copy of the monster template at the point in the zone, not yet spawned; nullptr when the
// template is missing.
MonsterBehaviour* MakeMonster(const std::string& templateName, Vector3 at, Quaternion rotation, std::int32_t zone);
void Spawn(MonsterBehaviour& m);
// Unspawns and destroys the monster's object.
void DestroyMonster(MonsterBehaviour& m);
// Every monster of the scene in that observer zone.
void ClearMonstersInZone(std::int32_t zone);
// The player's object still in the world (a handle's target), by name.
Player* Online(const std::string& name);

// Takes `amount` of the item, writes the entry row (and whatever `more` writes) and saves the
// character in one transaction; on a failure the bag is put back. False when refused.
bool EnterWithItem(Player& p, const std::string& item, std::int32_t amount, const std::string& event,
                   const std::function<void()>& more = {});
// Gives items back to a player and writes `more` with the character's save, in one transaction.
bool GiveBackWithRow(Player& p, const std::string& item, std::int32_t amount, const std::function<void()>& more);

}  // namespace Dungeon
