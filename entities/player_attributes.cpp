// Stat points: spending them one or ten at a time.
#include "entities/player.h"

// Derives the free points from the level and the current stats; no counter is stored, so a raise
// shrinks the result by itself. At level 10 the budget is 330, so stats summing to 325 leave 5.
int32_t Player::AttributesSpendable() const {
    return 3 * level.Get() + 300 - (strStat() + inttStat() + mpStat() + hpStat() + dexStat());
}

void Player::IncreaseStat(SyncVar<uint8_t>& stat, int32_t step) {
    if (!ServerOnly("void Player::IncreaseStat(int32_t)")) return;
    if (health() <= 0) return;
    if (AttributesSpendable() < step) return;
    // The sum is done in int32_t and refused whole, not clamped, because the stat is one byte: 245
    // plus 10 gives 255 and passes, 250 plus 10 gives 260 and changes nothing.
    if (static_cast<int32_t>(stat.Get()) + step > 255) return;
    stat = static_cast<uint8_t>(stat.Get() + step);
    UpdateAttributesServer();
    // Raised stats take effect at once.
    SetAbility();
}

#define GAME_STAT_COMMAND(NAME, FIELD, STEP) \
    void Player::NAME() {                    \
        if (!onlyOwnerSync) onlyOwnerSync = GetComponent<OnlyOwnerSync>(); \
        if (onlyOwnerSync) IncreaseStat(onlyOwnerSync->FIELD, STEP); \
    }
GAME_STAT_COMMAND(CmdIncreaseSTR, str, 1)
GAME_STAT_COMMAND(CmdIncreaseINT, intt, 1)
GAME_STAT_COMMAND(CmdIncreaseDEX, dex, 1)
GAME_STAT_COMMAND(CmdIncreaseHP, hp, 1)
GAME_STAT_COMMAND(CmdIncreaseMP, mp, 1)
GAME_STAT_COMMAND(CmdIncreaseSTR10, str, 10)
GAME_STAT_COMMAND(CmdIncreaseINT10, intt, 10)
GAME_STAT_COMMAND(CmdIncreaseDEX10, dex, 10)
GAME_STAT_COMMAND(CmdIncreaseHP10, hp, 10)
GAME_STAT_COMMAND(CmdIncreaseMP10, mp, 10)
#undef GAME_STAT_COMMAND

void Player::UpdateAttributesServer() {
    // The order is str, dex, hp, mp, intt, not that of the commands above.
    TargetUpdateAttributes(connectionToClient(), {static_cast<uint8_t>(strStat()), static_cast<uint8_t>(dexStat()),
                                                  static_cast<uint8_t>(hpStat()), static_cast<uint8_t>(mpStat()),
                                                  static_cast<uint8_t>(inttStat())});
}
