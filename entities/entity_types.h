#pragma once
#include <cstdint>

// Entity states; the server state machine's result, kept in FastSync.state.
enum class StateEnum : int32_t {
    IDLE = 0,
    MOVING = 1,
    CASTING = 2,
    TRADING = 3,
    DEAD = 4,
    PAZAR = 5,
    MINING = 6,
    SIT = 7,
    SITTING = 8,
    STENDUP = 9,
    GREETINGS1 = 10,
    GREETINGS2 = 11,
};

// Who counts as an enemy among players (PlayerScripts.PvpType).
enum class PVPTYPE : int32_t {
    NOPVP = 0,
    NATION = 1,
    PARTY = 2,
    CLAN = 3,
    EVERYONE = 4,
};
