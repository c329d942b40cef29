#pragma once
// The client's side of the paid items: the box and coupon buttons' checks, the premium
// indicator, the premium cash balance (polled from the web API), the PvP rental window, the
// local usable items that open a panel, and the web item mall panel with its buy dialog.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"
#include "platform/http/web_request.h"

class Button;
class Dropdown;
class Image;
class InputField;
class Player;
class UIText;

// The client's web API (social's WebApi.Post: the preference "server", the web identity added).
struct MallWebHooks {
    std::function<void(const std::string& path, WebForm form, std::function<void(bool, const std::string&)> done)> Post;
    static MallWebHooks& Current();
    static void ResetForTests();
};

namespace PremiumClient {
// The inventory's box buttons: popups before sending (type 3 is the globe chest).
void CrackPremiumItem(Player& local, int32_t itemType);
void CrackOldJeweleryCoupon(Player& local);
}  // namespace PremiumClient

class PremiumGosterge : public Component {
public:
    SceneObject* premium = nullptr;
    UIText* premiumTexT = nullptr;
    UIText* expire = nullptr;
    int32_t sayac = 0;
    Player* player = nullptr;
    void Update() override;
};

class UpdateCashText : public Component {
public:
    UIText* cash = nullptr;
    int32_t RefreshRate = 2;
    float lastTime = 0;
    void Update() override;
};

class RentalSystem : public Component {
public:
    SceneObject* window = nullptr;
    void RentalPvPPack(int32_t pack);
};

class LocalCommands : public Component {
public:
    SceneObject* NationChangePanel = nullptr;
    SceneObject* NameChangePanel = nullptr;
    SceneObject* ClassChangePanel = nullptr;
    SceneObject* HalvexGlobe = nullptr;
    InputField* NameChangeNewName = nullptr;
    Dropdown* ClassDropDown = nullptr;
    Player* player = nullptr;
    // "ClanNameChange": unbound, the scene's late-loaded panel of that name (none without one).
    std::function<void()> ShowClanNameChange;

    static LocalCommands& Create(Transform& canvas);
    void RunCommand(const std::string& command, Player* who, const std::string& itemName);
    // The skill bar's use of an item: a local-command item runs its command here (true); any
    // other item is the server's to use (false).
    bool UseItem(Player& local, const ItemSlot& slot);
    void NationChange();
    void NameChange();
    void ClassChange();
    void ClanNameChange() {}
    void ClanNameChangedWait() {}
};

// One row of the web mall.
class PusItem : public Component {
public:
    std::string id, isim, aciklama, fiyat, miktar, Icon;
    class PUS* PUS = nullptr;
    void ButtonBas();
};

class PusSatinAl : public Component {
public:
    std::string id;
    int32_t amount = 0;
    SceneObject* hata = nullptr;
    UIText* cikti = nullptr;
    SceneObject* loadingBlock = nullptr;
    Button* buton = nullptr;
    UIText *satinAlIsim = nullptr, *satinAlAciklama = nullptr, *satinAlMiktar = nullptr, *satinAlFiyat = nullptr,
           *satinAlToplam = nullptr;
    Image* satinAlIcon = nullptr;
    void satinAl();
    void Update() override;

private:
    float enableAt_ = -1;
};

class PUS : public Component {
public:
    UIText* KCText = nullptr;
    std::vector<UIText*> Ranks;
    SceneObject* ItemsParent = nullptr;
    std::map<std::string, PusItem*> ItemList;
    InputField* searchBar = nullptr;
    PusSatinAl* dialog = nullptr;
    SceneObject* panel = nullptr;

    static PUS& Create(Transform& canvas);
    void Show();
    void LoadItems();
    void LoadRanks();
    void LoadBalance();
    void Search();
    void Update() override;
    // The replies' parsers (the requests above hand them their text).
    void TakeItems(const std::string& reply);
    void TakeRanks(const std::string& reply);
    void TakeBalance(const std::string& reply);

private:
    float nextBalance_ = -1;
};

// One item of the in-game mall's current category.
class UIItemMallSlot : public Component {
public:
    Image* image = nullptr;
    UIText* nameText = nullptr;
    UIText* priceText = nullptr;
    Button* unlockButton = nullptr;
    int64_t price = 0;
};

// The in-game item mall: a button per category of the local player's offer (the current one not
// pressable), a row per item of it with its price and unlock button (a living player with the
// coins), the player's name, level and coins, the coupon entry after the risky-action wait and
// the purchase page (buyUrl, a setting).
class UIItemMall : public Component {
public:
    SceneObject* panel = nullptr;
    SceneObject* categoryContent = nullptr;
    SceneObject* itemContent = nullptr;
    UIText* nameText = nullptr;
    UIText* levelText = nullptr;
    UIText* currencyAmountText = nullptr;
    Button* buyButton = nullptr;
    InputField* couponInput = nullptr;
    Button* couponButton = nullptr;
    std::string buyUrl;
    int32_t currentCategory = 0;
    std::vector<Button*> categoryButtons;
    std::vector<UIItemMallSlot*> slots;

    static UIItemMall& Create(Transform& canvas);
    void Update() override;
    void SelectCategory(int32_t index);
    void Unlock(int32_t itemIndex);
    void EnterCoupon();
    void OpenBuyPage();

private:
    void Rebuild(Player& p);
    int32_t shownCategory_ = -1;
    size_t shownCount_ = 0;
};

namespace PremiumPanels {
void Register();
}
