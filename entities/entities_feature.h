#pragma once
// The entities folder's registration: the remote calls of the entity base, the player core
// and its companion, and the usable-item behaviours. Both sides run it before they connect.
void RegisterEntitiesFeature();
