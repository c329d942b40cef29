#pragma once
// Server-side skill effects named by a short text id: the four cast commands
// of command-skill definitions and the named effects that buffs carry.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/random.h"
#include "platform/math/vector.h"

class Entity;
class Player;
struct Buff;

// Player.TeleportPlayer of the travel feature; unset, the player is put there.
struct CommandSkillHooks {
    std::function<void(Player&, Vector3)> TeleportPlayer;
    static CommandSkillHooks& Current();
    static void ResetForTests();
};

namespace CommandSkills {

void Skill_Ulas(Player& caster);
void Skill_TP(Player& caster);
void Skill_Debuff(Player& caster);
void Skill_PtDebuff(Player& caster);
// Player.UseCommandSkillWithTarget: runs inside its caller's fault catch.
void UseCommandSkillWithTarget(Player& caster, const std::string& commandId, Entity* target, const Buff& buff);

// Cleanse of a player: the delete flags cleared, then every debuff removed.
void Cleanse(Player& p);
// Players on the "Player" layer around the point that the caster may attack
// and that share its observer zone.
std::vector<Entity*> PlayerLayerScan(Player& caster, Vector3 centre, float radius);

}  // namespace CommandSkills

// The skill bar shuffle of a confused client: Fisher-Yates on the engine's
// random source.
template <class T> void Shuffle(std::vector<T>& a) {
    for (size_t i = a.size(); i-- > 1;) {
        auto k = static_cast<size_t>(Random::Range(0, static_cast<int>(i) + 1));
        std::swap(a[i], a[k]);
    }
}
