#pragma once
// What happens to a player at death, and the small operations that keep its
// buff list in order: debuff removal, cancelling one of its own buffs, the
// invisibility marker on clients, killing oneself and the self-sacrifice blast.
#include <string>

#include "foundation/buff.h"
#include "platform/engine/scene_object.h"

class Player;

// Per-player state of these operations, kept on the player's object.
class PlayerDeathState : public Component {
public:
    static PlayerDeathState& Of(Player& player);
    Buff tempBuff;                     // the buff of the armed self-sacrifice skill
    bool IsVisibleFromCitizen = true;  // client only
};

namespace PlayerDeath {

// Server: once per death, from the state machine.
void OnDeath(Player& p);
// The experience a death costs now (0 where the map or event spares it).
int64_t ExperienceLoss(const Player& p);
void DeleteDeBuff(Player& p);
// Server body of CmdClearBuff.
void CmdClearBuff(Player& p, const std::string& buffName);
// Client: refreshes IsVisibleFromCitizen.
void ControlBuffs(Player& p);
void KillMyself(Player& p);
// Fires the armed self-sacrifice skill.
void Skill_Intihar(Player& p);

// Binds CmdClearBuff and CmdKillMySelf to the player's fixed call ids.
void RegisterRemoteCalls();

}  // namespace PlayerDeath
