/*
 * Defines the process-wide entity settings and network side flags; Skill returns a pointer into
 * the table, valid until that row is erased.
 */
#include "entities/entity_settings.h"

bool NetSide::serverActive = false;
bool NetSide::clientActive = false;
std::string NetSide::sceneName;

EntitySettings& EntitySettings::Current() {
    static EntitySettings s;
    return s;
}

void EntitySettings::ResetForTests() { Current() = EntitySettings{}; }

const SkillProperty* EntitySettings::Skill(const std::string& name) const {
    auto it = SkillsTable.find(name);
    return it == SkillsTable.end() ? nullptr : &it->second;
}
