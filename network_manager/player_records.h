#pragma once
// Between the database's character record and the live player object.
#include <string>

#include "server/db/database_characters.h"

class Player;

namespace PlayerRecords {

// Copies a loaded record into a player made from its class template (the preview part only,
// or everything the full load reads: stats, position, items, skills, buffs, quests, bank).
void Apply(const CharacterRecord& record, Player& player, bool full);
// The record the save writes, from the live player.
CharacterRecord FromPlayer(const Player& player);

// Buff text: "name/seconds|" per buff, seconds in the comma number format. A record that cannot
// be read (unknown skill, not a buff, bad number) is skipped.
void LoadBuffs(Player& player, const std::string& buffString);
std::string BuffText(const Player& player);
// Quest text: "name/killed/0|" per open quest, the questId alone per completed quest. A record
// that cannot be read is logged and skipped, so one bad record does not lock the player out.
void LoadQuests(Player& player, const std::string& questString);
std::string QuestText(const Player& player);
// One Skill per skill template of the player.
void LoadSkills(Player& player);

}  // namespace PlayerRecords
