#pragma once

// Registers the scene components of this library with the scene loader
// ("ItemManager", "KatsayiManager", "MobManager", "DropChancesManager",
// "PopupManager", "LateLoadPanels", "ContentFitterRefresh", "DontDestroy",
// "GetATip").
void RegisterFoundationComponents();
