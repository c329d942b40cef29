#pragma once
// The movement folder's registration: the server-checked movement reports and their answers,
// and the warps the server orders (respawn, teleports).
void RegisterMovementFeature();

class Player;
struct Vector3;

namespace PlayerMovement {
// Server: moves the player at once (position, the movement check's point, the agent) and tells
// every client, the owner included.
void Teleport(Player& p, Vector3 to);
}  // namespace PlayerMovement
