#pragma once
// The client windows of the element change and the symbol market: `UIElementalBonusPanel`
// (panel "AddElementPanel": an equipment item and an element scroll, the elements before and
// after, the request) and `UISymbolMarket` (the offers, the symbol count, a purchase).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Player;
class UIText;
class UIElementalBonusPanel;
class UISymbolMarket;

class UIElementalBonusSlot : public Component {
public:
    Image* image = nullptr;
    int32_t slot = 0;
    bool ElementalScroll = false;
    UIElementalBonusPanel* panel = nullptr;
    Color color{1, 1, 1, 1}, colorHide{1, 1, 1, 0};

    void SetSlot(int32_t itemSlot);
    void OnDragAndDrop_InventorySlot(const std::vector<int32_t>& indices);
};

class UIElementalBonusPanel : public Component {
public:
    int32_t selectedSlot = 0, selectedScrollSlot = 0;
    UIText *fromItem = nullptr, *toItem = nullptr;
    UIElementalBonusSlot *itemSlot = nullptr, *scrollSlot = nullptr;
    Button* sendButton = nullptr;
    Player* player = nullptr;

    static UIElementalBonusPanel& Create(Transform& canvas);
    void SetPanel(int32_t fromSlot, int32_t toSlot);
    void SendAddElementalRequest();
    void Reset();
    void Update() override;
    // A scroll dropped onto an equipment item in the bag: the scene's panel ("AddElementPanel",
    // late-loaded when the scene lists it, else made on the canvas once) opens with both.
    static void OpenByDrop(Player& p, int32_t scrollIndex, int32_t targetIndex);
};

class UISymbolMarketSlot : public Component {
public:
    Image* itemImage = nullptr;
    UIText *itemName = nullptr, *itemPrice = nullptr, *itemAmont = nullptr;
    UISymbolMarket* market = nullptr;
    std::string id;
    void SatinAl();
};

class UISymbolMarket : public Component {
public:
    SceneObject* MarketParent = nullptr;
    SceneObject* loading = nullptr;
    UIText* averdGahSymbolCount = nullptr;
    float nextUpdate = 0;
    Player* player = nullptr;

    static UISymbolMarket& Create(Transform& canvas);
    void Start() override;
    void Update() override;
    void ShowMarketItems(const std::vector<std::string>& offers);
    void BuyItem(const std::string& id);
    void DisableLoading();
    std::vector<UISymbolMarketSlot*> Offers() const;
};
