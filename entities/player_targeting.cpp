/*
 * Lets a client pick or clear its player's target through two commands bound by name, where a pick
 * must pass the state and observer checks before it reaches the player.
 */
#include "entities/player_targeting.h"

#include "entities/monster.h"
#include "entities/player.h"
#include "entities/player_calls.h"
#include "net/fast_sync.h"
#include "net/network_identity.h"

namespace PlayerTargeting {

namespace {
bool Observes(Player& p, NetworkIdentity& target) {
    NetworkConnectionToClient* conn = p.connectionToClient();
    if (!conn) return true;  // no client (a bot or a test): nothing to fake
    return target.observers().count(conn->connectionId) != 0;
}
}  // namespace

void CmdSetTarget(Player& p, NetworkIdentity* ni) {
    if (!ni) return;
    if (p.state() == StateEnum::IDLE || p.state() == StateEnum::MOVING) {
        if (Entity* e = ni->GetComponent<Entity>(); e && Observes(p, *ni)) p.SetTarget(e);
    }
    // Runs after the pick and whatever the state, so a boss chosen a moment ago or held from
    // before is dropped as well.
    if (p.kummand.Get())
        if (auto* m = dynamic_cast<Monster*>(p.target()); m && m->BOSS) p.SetTarget(nullptr);
    if (p.fastSync) p.fastSync->currentSkill = -1;
    p.nextSkill = -1;
}

void CmdClearTarget(Player& p) { p.SetTarget(nullptr); }

void RegisterRemoteCalls() {
    PlayerCalls::Command(PlayerComp::Player, "CmdSetTarget", &CmdSetTarget);
    PlayerCalls::Command(PlayerComp::Player, "CmdClearTarget", &CmdClearTarget);
}

}  // namespace PlayerTargeting
