#pragma once
// Breaking items at the crack NPC (kind 0) and recycling at the recycler (kind 1 equipment,
// kind 2 three cursed jewellery with dusts and gold): one result drawn from a drop table of the
// map's drop-chance manager.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/item.h"

class Player;
struct ItemTypes;

namespace ItemBreak {

// The drop table a break of that kind draws from (-1: none, the command stops; -2: a recycle
// of a class the recycler refuses, "can_not").
int32_t TableFor(const ScriptableItem& def, int32_t kind);
// The first row, in stored order, whose probability is at least r; nullptr when none.
const ItemDropChance* ChooseRow(const ItemTypes& table, float r);
// The special results of item "I00000177" by the second roll.
std::string SpecialResult(const std::string& chosen, float r2);

void CmditemKirdir(Player& p, int32_t slot, int32_t type);
void TargetKirildiItem(Player& p, const std::string& itemName);

}  // namespace ItemBreak
