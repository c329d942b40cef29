#pragma once
// A player's quests: the predicates over the owner-synchronized quest list (the server and the
// owning client run the same ones), the kill count, and the five quest commands.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/quest.h"
#include "platform/engine/routine.h"

class Player;
class ScriptableQuest;
struct QuestProperty;

namespace PlayerQuests {

constexpr int32_t kDefaultActiveQuestLimit = 10;

// --- definitions ---
// The definition of that asset name, nullptr when none.
const ScriptableQuest* Definition(const std::string& questName);
// Every quest definition in a fixed order (by name): the server's full list.
const std::vector<const ScriptableQuest*>& AllQuests();
// The MonsterID of a definition's kill target (its monster object or template), empty when
// it has none; a target that names no monster is taken as the id itself.
std::string KillTargetId(const ScriptableQuest& q);

// --- predicates (the player's own list) ---
int32_t GetQuestIndexByName(const Player& p, const std::string& name);
bool HasQuest(const Player& p, const std::string& name);
bool HasActiveQuest(const Player& p, const std::string& name);
bool HasCompletedQuest(const Player& p, const std::string& name);
int32_t ActiveQuestCount(const Player& p);
// 0 not held, 1 completed, 2 active and completable now, 3 active otherwise.
int32_t QuestType(const Player& p, const std::string& name);
bool CanAcceptQuest(const Player& p, const ScriptableQuest& q);
bool CanCompleteQuest(const Player& p, const std::string& name);
// The quest names of an NPC's offer the player may accept or holds active.
std::vector<const ScriptableQuest*> QuestsVisibleFor(const Player& p, const std::vector<std::string>& npcQuests);
// The NPC marker: 0 none, 1 a quest to accept, 2 a quest to hand in (wins).
int32_t QuestMarker(const Player& p, const std::vector<std::string>& npcQuests);

// --- server ---
// One kill of that monster kind for every open quest that hunts it.
void IncreaseQuestKillCounterFor(Player& p, const std::string& monsterID);
// Waits 1 s, then drops the quest when forced or when it is open and not completable.
Routine DeclineQuest(Player& p, std::string questName, bool forceDecline);

void CmdAcceptQuest(Player& p, int32_t npcQuestIndex);
void CmdAcceptQuestWithoutNpc(Player& p, std::string questName);
void CmdDeclineQuest(Player& p, std::string questName);
void CmdCompleteQuest(Player& p, int32_t npcQuestIndex, int32_t rewardItemIndex);
void CmdCompleteQuestWithoutNpc(Player& p, std::string questName, int32_t rewardItemIndex);

// Binds the five commands and the kill hook.
void Register();
void ResetForTests();

}  // namespace PlayerQuests
