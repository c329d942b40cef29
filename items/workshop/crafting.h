#pragma once
// Making items from items: the recipe craft of the crafting grid (`Player.CmdCraft`) and the
// craft sets of the server table (`PlayerScripts.CmdLoadCraftSets`, `CmdGetCraftSet`,
// `CmdCraft`).
#include <cstdint>
#include <string>
#include <vector>

class Player;
class ScriptableItem;
class ScriptableRecipe;

namespace Crafting {

// The first recipe, in name order, made of exactly these definitions; nullptr when none.
const ScriptableRecipe* FindRecipe(const std::vector<const ScriptableItem*>& items);

void CmdCraft(Player& p, std::vector<int32_t> indices);

void CmdLoadCraftSets(Player& p);
void CmdGetCraftSet(Player& p, std::string craftSet);
void CmdCraftSet(Player& p, std::string craftSet);

}  // namespace Crafting
