#pragma once
// The movement folder's registration: the server-checked movement reports and their answers,
// and the warps the server orders (respawn, teleports).
void RegisterMovementFeature();

