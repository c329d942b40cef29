#pragma once

// Registers the scene components of this library with the scene loader
// ("ItemManager", "KatsayiManager", "MobManager", "DropChancesManager").
void RegisterFoundationComponents();
