#pragma once
// Until models exist, entities are drawn as shapes: players and NPCs as capsules, players in
// their nation's colour, monsters sized from their body collider in a colour of their kind,
// pets as small spheres; each with its name above it (and the animator's state while it plays
// another than its first). Entities with a body renderer of their own are left to it; renderers
// under them (equipment at its mount points) are drawn as they are. Client only: a map server never registers it.
#include "platform/ui/color.h"

Color NationColor(int nation);
void RegisterEntityVisuals();
