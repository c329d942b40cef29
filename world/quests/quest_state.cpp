/*
 * Finds a player's quest settings, adding the component in Of, while LimitOf only reads and falls
 * back to 10.
 */
#include "world/quests/quest_state.h"

#include "entities/player.h"

PlayerQuestState& PlayerQuestState::Of(Player& player) {
    if (auto* s = player.GetComponent<PlayerQuestState>()) return *s;
    return player.sceneObject().AddComponent<PlayerQuestState>();
}

int32_t PlayerQuestState::LimitOf(const Player& player) {
    const auto* s = player.GetComponent<PlayerQuestState>();
    return s ? s->activeQuestLimit : 10;
}
