#pragma once
// The loot chest on the client: the chest shown on a dead monster for the players entitled to its
// loot, the collect button that takes everything in one action, and two small indicators of the
// bag window (the inventory-full notice, checked once a second, and a slot's overlay).
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Monster;
class Player;

struct LootChestHooks {
    // QuestNoticeUI.LookupQuests of the quest feature; unbound: nothing.
    std::function<void()> RefreshQuestNotices;
    static LootChestHooks& Current();
    static void ResetForTests();
};

// The chest state of a monster on this client (from its death to its revival).
class MonsterChest : public Component {
public:
    bool isChestHere = false;
    SceneObject* chestNow = nullptr;
    bool isChestLootedLocal = false;
    static MonsterChest& Of(Monster& m);
};

class UICollectButton : public Component {
public:
    static constexpr float kShownSeconds = 15.0f;
    static constexpr float kReach = 2.5f;  // the chest's trigger around the corpse

    Button* button = nullptr;
    Handle<Monster> target;
    SceneObject* chest = nullptr;  // the lid, "chest_ustkapak"
    float LastOpenTime = 0;
    bool CollectImmediately = false;
    bool lidOpen = false;

    static UICollectButton& Create(Transform& canvas);
    void Update() override;
    void Collect();
    // The chest's trigger: shown when the local player walks into it, hidden on leaving.
    void CollectButtonShow(Monster& m);
    void CollectButtonHide();
};

class UIInventoryFullNotification : public Component {
public:
    Player* player = nullptr;
    float nextControl = 0;
    SceneObject* InventoryFullNotification = nullptr;
    SceneObject* NormalImage = nullptr;
    void Update() override;
};

class UIInventorySlotOverlay : public Component {
public:
    Image* image = nullptr;
    Color normal = Color::white(), hide = Color::clear(), InteractCan{0, 1, 0, 0.5f}, InteractCanNot{1, 0, 0, 0.5f};
    std::string normalImage = "slotOverlay";
    bool Showed = false;
    void ShowOverlay(bool interactable, bool interactSuccess);
    void HideOverlay();
};

namespace LootChest {
// Puts the chest on the dead monster (the loot's ShowLootChest hook).
void Show(Monster& m);
void Register();
}  // namespace LootChest
