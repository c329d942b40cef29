#pragma once
// Per-player quest settings, kept on the player's object.
#include <cstdint>

#include "platform/engine/scene_object.h"

class Player;

class PlayerQuestState : public Component {
public:
    int32_t activeQuestLimit = 10;  // most open quests at once

    static PlayerQuestState& Of(Player& player);
    static int32_t LimitOf(const Player& player);
};
