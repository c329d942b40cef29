/*
 * Ties the foundation's component types to the names the scene loader knows them by; each name is
 * spelled like its class, and unlike RegisterWarsFeature no check is made for names already
 * registered.
 */
#include "foundation/components.h"

#include "foundation/item_manager.h"
#include "foundation/katsayi_manager.h"
#include "foundation/mob_manager.h"
#include "foundation/panels.h"
#include "foundation/popup_manager.h"
#include "platform/engine/scene.h"

void RegisterFoundationComponents() {
    Scene::RegisterComponent<ItemManager>("ItemManager");
    Scene::RegisterComponent<KatsayiManager>("KatsayiManager");
    Scene::RegisterComponent<MobManager>("MobManager");
    Scene::RegisterComponent<DropChancesManager>("DropChancesManager");
    Scene::RegisterComponent<PopupManager>("PopupManager");
    Scene::RegisterComponent<LateLoadPanels>("LateLoadPanels");
    Scene::RegisterComponent<ContentFitterRefresh>("ContentFitterRefresh");
    Scene::RegisterComponent<DontDestroy>("DontDestroy");
    Scene::RegisterComponent<GetATip>("GetATip");
}
