#pragma once
// Small helpers the map events share (not part of the feature's interface).
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/math/vector.h"

class Player;
class SceneObject;
class NpcBehaviour;
enum class PVPTYPE : std::int32_t;

namespace MapEventsDetail {

// A scene point "[x, y, z]"; the fallback when missing or not three numbers.
Vector3 ReadPoint(const nlohmann::json& j, const char* key, Vector3 fallback = {});

void NoticeOnServer(const std::string& text);
void NoticeOnlyChat(const std::string& text);
// Notice to the observers of that player (nothing when it has no chat).
void NoticeForObservers(Player& around, const std::string& text);
void Popup(Player& p, const std::string& text);
void LogLine(Player& p, const std::string& key);
void SetPvp(Player& p, PVPTYPE type);
std::int64_t Gold(const Player& p);
// Removes an object from the clients and the scene.
void DestroyNetworked(SceneObject& o);
// The player is alive and its target is a live NPC carrying the flag, within reach.
bool AtNpc(Player& p, bool (*flag)(const NpcBehaviour&));
// The name's character stands online on this map.
Player* Online(const std::string& name);

}  // namespace MapEventsDetail
