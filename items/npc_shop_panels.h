#pragma once
// The shop windows of the client: the buy window (pick an item of the NPC's list, type the
// amount) and the selling panel, in which up to 16 bag slots are collected and sold at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"

class Button;
class Image;
class InputField;
class ItemManager;
class Player;
class UIText;

// Digits grouped by threes with "," as "#,##" writes them ("" for 0).
std::string GroupedDigits(int64_t value);

struct NpcShopClientCommands {
    std::function<void(Player&, int32_t index, int32_t amount)> NpcBuyItem;
    std::function<void(Player&, const std::vector<int32_t>&)> NpcSellItem;
    static NpcShopClientCommands& Current();
    static void ResetForTests();
};

class UINpcSell : public Component {
public:
    SceneObject* panel = nullptr;
    SceneObject* content = nullptr;
    UIText* sellCostsText = nullptr;
    Button* sellButton = nullptr;
    std::vector<int32_t> sellIndex;
    std::string itemSlot = "itemSlot";  // picture of a free place
    const ItemManager* itemManager = nullptr;
    std::vector<Image*> itemSlots;
    int64_t totalPrice = 0;

    static UINpcSell& Create(Transform& canvas);
    void Start() override;
    void Update() override;
    void AddSellIndex(int32_t index);
    void RemoveSellIndex(int32_t index);
    void Sell();
};

// The least of the buy window: the NPC's sale list as buttons, the typed amount and the buy button.
class UINpcTrading : public Component {
public:
    SceneObject* panel = nullptr;
    SceneObject* list = nullptr;
    InputField* amount = nullptr;
    Button* buyButton = nullptr;
    int32_t selectedIndex = -1;

    static UINpcTrading& Create(Transform& canvas);
    void Update() override;
    void Select(int32_t index) { selectedIndex = index; }
    void Buy();
    std::vector<Button*> Buttons() const;

private:
    size_t shownCount_ = 0;
};
