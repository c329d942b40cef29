#pragma once
// The server's timers of a player in the world: the client preparation, the abilities, the
// duplicate-login check, the worn-item expiry and the periodic save.
#include <string>

#include "platform/engine/scene_object.h"

class Player;

class PlayerServerLife : public Component {
public:
    // Seconds after start of the set-up, and the timer periods.
    static constexpr float kSetupDelay = 0.5f;
    static constexpr float kSavePeriod = 300.0f;
    static constexpr float kDuperPeriod = 4.0f;
    static constexpr float kAbilityDelay = 15.0f;

    void Start() override;
    void SetupServer();
    // Database.CharacterSave with online true, this server's channel and the login marker kept.
    void SaveMe();
    // The account's claim must still name this server instance; anything else is a second
    // login of the account: ban it, log "DUPE TRY" and disconnect.
    void ControlDuper();
    // 3 s after set-up: the owner's clock, skill tree, commander charges, premium and preparation.
    void LoadPlayerToClient();

private:
    Player* player() const;
};
