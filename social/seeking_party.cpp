/*
 * Shows the player's level on an overlay line and moves that line between two spots remembered in
 * Start, depending on whether the guild text is empty.
 */
#include "social/seeking_party.h"

#include <nlohmann/json.hpp>

#include "entities/player.h"
#include "foundation/ui_utils.h"
#include "platform/engine/json.h"
#include "platform/ui/graphics.h"

SeekingParty::SeekingParty(const nlohmann::json& j) : guildPath_(Json::GetString(j, "guild")) {}

void SeekingParty::Start() {
    if (!guild && !guildPath_.empty()) guild = FindSceneReference(*this, guildPath_);
    ownPosition_ = transform().localPosition();
    if (SceneObject* g = guild.Get()) guildPosition_ = g->transform().localPosition();
}

void SeekingParty::Update() {
    // The counter is not reset, so this is a start delay and not an interval: the first 19 calls
    // return, and from the 20th on each call refreshes the line.
    if (++frames < 20) return;
    Player* p = GetComponentInParent<Player>();
    if (!p) return;
    if (auto* t = GetComponent<UIText>()) t->SetText("Level: " + std::to_string(p->level.Get()));
    bool hasGuild = false;
    if (SceneObject* g = guild.Get())
        if (Transform* line = g->transform().Find("GuildOverlay"))
            if (auto* t = line->sceneObject().GetComponent<UIText>()) hasGuild = !t->text().empty();
    transform().SetLocalPosition(hasGuild ? ownPosition_ : guildPosition_);
}
