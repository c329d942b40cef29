#pragma once
// GM mode of a game master: speed and invincibility while GMMode is on, and whether other
// players may pick the GM as a target. Both flags are set by the GM and sheriff command words on
// the server and reach every observer; the state is applied every 51st frame.
#include <cstdint>

#include "net/network_behaviour.h"
#include "net/sync_var.h"

class Player;

class GMEffectSpawn : public NetworkBehaviour {
public:
    GMEffectSpawn() { SyncFields({&GMMode, &Targetable}); }
    GMEffectSpawn(const GMEffectSpawn& other)
        : NetworkBehaviour(other), GMMode(other.GMMode), Targetable(other.Targetable), gmSpeed(other.gmSpeed) {
        SyncFields({&GMMode, &Targetable});
    }

    Player* myPlayer = nullptr;
    SyncVar<bool> GMMode;
    SyncVar<bool> Targetable;
    int32_t i = 0;
    int32_t gmSpeed = 35;

    void Start() override;
    void Update() override;
    // Client: a game master's player gets the GM effect object, any other player loses it.
    void OnStartClient() override;
    void CheckGMMode();

    static GMEffectSpawn* Of(Player& p);
    // Removes the player's GM effect object, when it has one ("+noeffect").
    static void DestroyGMEffect(Player& p);
};
