#pragma once
// Client panels of the auction house, the stall search and the buy-stall picker. They talk to
// the server only through the commands of those features and show the answers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "net/game_types.h"
#include "platform/engine/scene_object.h"

class Button;
class InputField;
class Toggle;
class UIText;
class Image;
class ScriptableItem;
class TradingShackUI;
class MerchantScroll;

namespace AuctionPanels {
// Item definitions whose display name or localised text contains the typed text (3 or more
// characters), sellable ones only, in the registry's order.
std::vector<const ScriptableItem*> Suggestions(const std::string& typed, const std::map<std::string, std::string>& names);
void Register();
}  // namespace AuctionPanels

// One suggestion row of the search panels.
class MerchantScrollSlot1 : public Component {
public:
    std::string ItemCode, text, image;
    MerchantScroll* merchantScroll = nullptr;
    TradingShackUI* tradingShack = nullptr;
    SceneObject* searchBar = nullptr;
    void SelectItem();
};

// One result or own-rows row of the auction panel.
class TradingShackItemSlot : public Component {
public:
    UIText* itemName = nullptr;
    UIText* itemPrice = nullptr;
    UIText* itemOwner = nullptr;
    UIText* itemArtiOrAmount = nullptr;
    Button* buyButton = nullptr;
    std::string ItemID;
    ItemSlot item;
    int64_t itemPricet = 0;
    TradingShackUI* TradingShack = nullptr;
    void BuyItemShow();
    void TakeBack();
};

class TradingShackUI : public Component {
public:
    // search
    InputField* ItemName = nullptr;
    InputField* ItemArti = nullptr;
    Toggle* isArtiExactOrBigger = nullptr;
    SceneObject* searchBar = nullptr;
    std::vector<MerchantScrollSlot1*> suggestions;
    std::string selectedItemID;
    UIText* selectedItemName = nullptr;
    SceneObject* loading = nullptr;
    float nextSearchTime = 0;
    std::map<std::string, std::string> ItemNames;
    // results and buy dialog
    SceneObject* BuyItemContent = nullptr;
    std::vector<TradingShackItemSlot*> results;
    SceneObject* BuyItemPanel = nullptr;
    InputField* BuyItemPanelAmount = nullptr;
    UIText* BuyItemPanelPrice = nullptr;
    SceneObject* BuyItemPanelHata = nullptr;
    UIText* BuyItemPanelHataText = nullptr;
    Button* ButItemPanelButton = nullptr;
    Button* CloseTabButton = nullptr;
    std::string BuyPanelSelectedItemID;
    ItemSlot BuyPanelSelecteditem;
    int64_t BuyPanelPrice = 0;
    int32_t buySuccesfully = -1;
    // sell form
    std::vector<Button*> inventoryCells;
    InputField* SellPanelPrice = nullptr;
    UIText* SellPanelItemName = nullptr;
    int32_t SellPanelSelectedInventoryID = -1;
    SceneObject* SellPanelResponse = nullptr;
    UIText* SellPanelResponseText = nullptr;
    Button* SellPanelResponseButton = nullptr;
    Button* ListButton = nullptr;
    float sayac = 0;
    // own rows
    SceneObject* MyItemsContent = nullptr;
    std::vector<TradingShackItemSlot*> myRows;
    SceneObject* loadingMyItems = nullptr;
    SceneObject* Response = nullptr;
    UIText* responseText = nullptr;
    Button* responseButton = nullptr;

    static TradingShackUI* Find();
    static TradingShackUI& Create(Transform& canvas);
    void Start() override;
    void Update() override;
    void SearchItemName();
    void SearchItem();
    void ShowSearchResults(const std::vector<TradingShackItem>& items);
    void BuyItemShow(TradingShackItemSlot& row);
    void UpdatePriceDueAmount();
    void BuyItem();
    void CloseTab();
    void ShowSellPanel(int32_t inventoryID);
    void ListOnTradingShack();
    void SellPanelAnswer(const std::string& message);
    void RefreshMyListingsUI();
    void RefreshMyListing(const std::vector<TradingShackItem>& items);
    void TakeBackGiftRevenueOrETC(const std::string& id);
    void refreshSellingInventory();
};

// One hit row of the stall search.
class MerchantScrollSlot : public Component {
public:
    UIText* itemName = nullptr;
    UIText* itemPrice = nullptr;
    Vector3 itemLocation;
    SceneObject* MerchantScroll = nullptr;
    float lastSearch = -1000.0f;
    void GoToitemLocation();
};

class MerchantScroll : public Component {
public:
    std::vector<MerchantScrollItems> listedItems;
    InputField* itemName = nullptr;
    InputField* itemArti = nullptr;
    Toggle* isArtiExactOrBigger = nullptr;
    SceneObject* content = nullptr;
    std::vector<MerchantScrollSlot*> rows;
    SceneObject* SearchTimeObj = nullptr;
    UIText* SearchTimeTxt = nullptr;
    float lastSearch = 0;
    std::string selectedItemID;
    UIText* selectedItemName = nullptr;
    bool desc = false, desc2 = false;
    SceneObject* searchBar = nullptr;
    std::vector<MerchantScrollSlot1*> suggestions;
    std::map<std::string, std::string> ItemNames;
    Button* searchButton = nullptr;

    static MerchantScroll* Current();  // the panel the last search came from
    static MerchantScroll& Create(Transform& canvas);
    void Start() override;
    void Update() override;
    void SearchItems();
    void SearchItemName();
    void ShortByPrice();
    void ShortByName();
};

// The buy-stall picker: an item, a level and an amount; nothing sends its choice anywhere.
class BuyPazarKur : public Component {
public:
    InputField* itemName = nullptr;
    InputField* arti = nullptr;
    InputField* amont = nullptr;
    std::vector<MerchantScrollSlot1*> suggestions;
    std::string selectedItemID;
    const ScriptableItem* selecetdItem = nullptr;
    SceneObject* Upgradable = nullptr;
    SceneObject* Stackable = nullptr;
    SceneObject* searchBar = nullptr;
    static BuyPazarKur& Create(Transform& canvas);
    void SearchItemName();
    void Select(const ScriptableItem& def);
    void UpdateArtiAmont();
};
