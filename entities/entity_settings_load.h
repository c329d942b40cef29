#pragma once
// The entity code reads its settings from EntitySettings; the server loads them
// into its ServerSettings record. This copies the entity part across: call it
// after every settings load and every king rule refresh.
#include "entities/entity_settings.h"
#include "server/db/server_settings.h"

void LoadEntitySettings(const ServerSettings& settings, EntitySettings& into = EntitySettings::Current());
