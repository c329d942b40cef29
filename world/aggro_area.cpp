#include "world/aggro_area.h"

#include "entities/entity.h"
#include "entities/entity_settings.h"
#include "entities/player.h"
#include "platform/engine/json.h"

AggroArea::AggroArea(const nlohmann::json& settings) {
    ObserverAggro = Json::GetBool(settings, "ObserverAggro", ObserverAggro);
}

Entity* AggroArea::owner() const { return GetComponentInParent<Entity>(); }

void AggroArea::OnTriggerEnter(Collider& other) {
    if (!NetSide::serverActive) return;
    // Another entity's own trigger volumes are not the entity.
    const std::string& name = other.sceneObject().name();
    if (name.find("ObserverAggro") != std::string::npos || name.find("AggroArea") != std::string::npos) return;
    Entity* entity = other.GetComponent<Entity>();
    if (!entity) entity = other.GetComponentInParent<Entity>();
    auto* player = dynamic_cast<Player*>(entity);
    if (!player || !ObserverAggro) return;
    if (Entity* o = owner(); o && o != player) o->OnAggro(*player);
}
