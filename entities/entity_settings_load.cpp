#include "entities/entity_settings_load.h"

void LoadEntitySettings(const ServerSettings& settings, EntitySettings& into) {
    into.SkillsTable.clear();
    for (const auto& [name, row] : settings.SkillsTable) into.SkillsTable.emplace(name, row);
    into.PlayerCoofients.clear();
    for (const auto& [pair, value] : settings.PlayerCoofients) into.PlayerCoofients.emplace(pair, value);
    into.GlobalDamage = settings.GlobalDamage;
    into.GlobalHealth = settings.GlobalHealth;
    into.GlobalMana = settings.GlobalMana;
    // Not loaded yet (the load stopped before it): keep the table in use.
    if (settings.ExpForLevel) into.ExpForLevel = *settings.ExpForLevel;
    into.MaxLevel = settings.MaxLevel;
    into.MaxOnePlusLevel = settings.MaxOnePlusLevel;
    // The stat getters index it by nation - 1: one entry per nation at least.
    into.KingCharEvents = settings.KingCharEvents;
    if (into.KingCharEvents.size() < 2) into.KingCharEvents.resize(2, 0.0f);
    into.IsAutoClickVerificationActive = settings.IsAutoClickVerificationActive ? 1 : 0;
    into.GlobalChatActive = settings.GlobalChatActive;
}
