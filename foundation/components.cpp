#include "foundation/components.h"

#include "foundation/item_manager.h"
#include "foundation/katsayi_manager.h"
#include "foundation/mob_manager.h"
#include "platform/engine/scene.h"

void RegisterFoundationComponents() {
    Scene::RegisterComponent<ItemManager>("ItemManager");
    Scene::RegisterComponent<KatsayiManager>("KatsayiManager");
    Scene::RegisterComponent<MobManager>("MobManager");
    Scene::RegisterComponent<DropChancesManager>("DropChancesManager");
}
