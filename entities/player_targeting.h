#pragma once
// The target choice of a player: the server bodies of CmdSetTarget and CmdClearTarget.
class Player;
class NetworkIdentity;

namespace PlayerTargeting {

// A new target only in IDLE or MOVING and only an object whose observers include the player's
// connection (a changed client cannot pick what it does not see); clearing in any state; a
// commander never keeps a boss as its target.
void CmdSetTarget(Player& p, NetworkIdentity* target);
void CmdClearTarget(Player& p);
void RegisterRemoteCalls();

}  // namespace PlayerTargeting
