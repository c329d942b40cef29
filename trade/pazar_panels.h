#pragma once
// The client panels of the market stall: the set-up panel with its inventory cells and offer
// list, the close button, the sign boards over stalls within 3 m, and the stall viewer with its
// tooltips and buy dialog. No panel changes game state by itself; they send the stall commands.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Player;
class PazarSYNC;
class OfflineSlaveMerchant;
class Button;
class InputField;
class UIText;
class Image;

namespace PazarPanels {

constexpr float kBoardRange = 3.0f;      // boards show for stalls this close to the local player
constexpr float kBoardLift = 70.0f;      // pixels above the seller's name plate
constexpr float kNamePlateHeight = 2.2f; // metres above the feet
constexpr size_t kBoardCells = 4;
constexpr size_t kMaxOffers = 12;

// Player.UpdateClient's stall step (every 0.3 s): the stall prop under a player in PAZAR and the
// sign-board request when the local player is within 3 m.
void StallStep(Player& p, PazarSYNC& stall);
// The display text of a cell: "+" and arti + 1 for upgradable items, else the amount.
std::string CellText(const ItemSlot& slot);
// Prices with group separators ("#,##"; "" for 0).
std::string Price(int64_t value);
// The local log line (LogManager.addLog on the object tagged "LogScreen").
void AddLog(const std::string& text);

void Register();

}  // namespace PazarPanels

class PazarKurUI;

// One inventory cell of the set-up panel.
class PazarItem : public Component {
public:
    ItemSlot item;
    int32_t slot = -1;
    int32_t amount = 0;
    bool isTradeable = false, isUpgradable = false;
    PazarKurUI* panel = nullptr;
    SceneObject* mySlot = nullptr;  // the icon
    void toPazar();
};

// One offer in the set-up panel's list.
class PazardakiItem : public Component {
public:
    PazarItem* gelen = nullptr;
    void geriCek();
};

// The set-up panel: the local player's 28 bag slots, the price panel and the offer list.
class PazarKurUI : public Component {
public:
    Player* player = nullptr;
    std::vector<std::pair<int32_t, int64_t>> pazardakiItemler;  // slot -> price, in the order chosen
    bool IsSlaveMerchant = false;
    std::vector<PazarItem*> cells;
    SceneObject* pazaraKoyPanel = nullptr;
    InputField* pazarFiyat = nullptr;
    Button* pazarKoyButton = nullptr;
    Button* pazariAc = nullptr;
    SceneObject* OneSlaveMerchantOneMeter = nullptr;
    // The account already has an offline merchant: teleport to it or close it.
    SceneObject* AlreadySlaveMerchant = nullptr;
    Button* teleportToMerchant = nullptr;
    Button* closeMerchant = nullptr;
    SceneObject* offerList = nullptr;
    PazarItem* choosing = nullptr;
    // The anvil panel (the scene object "MagicAnvil"): this panel closes while it is open.
    Handle<SceneObject> magicAnvil;

    // Builds the panel on the canvas (once) and opens it.
    static PazarKurUI& Create(Transform& canvas);
    void Open();
    void Close();
    void Update() override;
    void pazaraKoy();
    void PazariAc();
    void Remove(PazarItem& cell, SceneObject& entry);
    void IsThereAlreayASlaveMerchant();
    void TeleportToMySlaveMerchant();
    void CloseMySlaveMerchant();
    // The answer to the panel that asked whether the account has an offline merchant.
    static void AnswerIsThereAnySlaveMerchant(bool isThere);

private:
    void Rebuild();
};

// Shows its button only while the local player's state is PAZAR; the button closes the stall.
class PazarKapatButton : public Component {
public:
    Button* myButton = nullptr;
    int32_t i = 0;
    static PazarKapatButton& Create(Transform& canvas);
    void Update() override;
};

class PazarUI;
class PazarGosterUI;
class PazarTooltip;
class PAZARSATINAL;

// The sign-board manager: one per scene, on the object tagged "PazarSection".
class PazarGosterici : public Component {
public:
    std::vector<std::string> eklenenler;
    std::map<std::string, bool> IsVisited;
    std::string orginalObj = "PazarSignBoard", orginalObjBuyPazar = "PazarSignBoardBuy";
    PazarGosterUI* viewer = nullptr;
    PazarTooltip* tooltip = nullptr;

    static PazarGosterici* Find();
    // Makes the manager, its viewer, tooltip and buy dialog on the canvas.
    static PazarGosterici& Create(Transform& canvas);
    // A manager placed in a scene builds its panels on the canvas it sits under.
    void Start() override;
    void GostericiEkle(Player& seller, bool isBuyPazar);
    // Offline merchants: a board for each one within 3 m, looked for once a second.
    float NextLook = -1;
    void Update() override;
    void GostericiEkleAfkPazar(OfflineSlaveMerchant& merchant);
    void Forget(const std::string& key);
    void OpenViewer(Player& seller, PazarUI* board);
    void OpenMerchantViewer(OfflineSlaveMerchant& merchant, PazarUI* board);
    PazarUI* Board(const std::string& key) const;

private:
    void Build(Transform& canvas);
    // A board of the template under the manager, named by its key, its cells wired; `owner`
    // says whose stall it shows. Nothing when the key has one already.
    void AddBoard(const std::string& key, const std::string& templateName, const std::function<void(PazarUI&)>& owner);
};

// One sign board over a live stall.
class PazarUI : public Component {
public:
    Handle<Player> player;
    Handle<OfflineSlaveMerchant> afkMerchant;
    bool isAFKMerchant = false;
    std::string key;
    std::array<SceneObject*, PazarPanels::kBoardCells> slots{};
    PazarGosterici* pazarGosterici = nullptr;
    float lastRefresh = -1;
    void Update() override;
    void Refresh();
    void Dim(bool visited);
    void PazarGoster();
};

// One cell of a board.
class PazarUIItem : public Component {
public:
    int32_t slot = 0;
    PazarUI* pazarUI = nullptr;
    void goster();
};

class PazarTooltip : public Component {
public:
    UIText* header = nullptr;
    UIText* text = nullptr;
    SceneObject* koruyucu = nullptr;  // the blocker shown with it
    Handle<Player> player;
    PazarUI* pazarup = nullptr;
    PazarGosterici* pazargosterici = nullptr;
    void Show(Player& seller, PazarUI* board, const ItemSlot& item);
    void Hide();
    void PazariniAc();
};

// One offer cell of the viewer.
class SatisItem : public Component {
public:
    ItemSlot item;
    int32_t amount = 0;
    float fiyat = 0;
    int32_t fakeSlot = 0, SLOT = 0;
    bool isTradeable = false;
    PazarGosterUI* viewer = nullptr;
    void satinAl();
};

// The stall viewer: the local bag on the left, the stall's offers on the right; rebuilt when it
// opens and every 0.5 s.
class PazarGosterUI : public Component {
public:
    Handle<Player> player;
    Handle<OfflineSlaveMerchant> afkMerchant;
    bool isAfkMerchant = false;
    Button* afkMerchantClose = nullptr;  // shown to the owner's account only
    SceneObject* inventoryGrid = nullptr;
    SceneObject* offerGrid = nullptr;
    UIText* tooltipText = nullptr;  // the viewer's item tooltip, with the price
    PAZARSATINAL* buy = nullptr;
    float lastUpdate = 0;
    std::vector<SatisItem*> offers;
    void Open(Player& seller);
    void OpenMerchant(OfflineSlaveMerchant& merchant);
    void Close();
    void Update() override;
    void Rebuild();
};

// The buy dialog.
class PAZARSATINAL : public Component {
public:
    int32_t slot = -1;
    float fiyat = 0;
    ItemSlot item;
    int32_t amont = 0;
    Handle<Player> PazarPlayer;
    Handle<OfflineSlaveMerchant> afkMerchant;
    bool isAfkMerchant = false;
    float pazarSayac = 3;
    SceneObject* fiyatYeri = nullptr;
    SceneObject* satinAlYeri = nullptr;
    SceneObject* amountEntry = nullptr;
    InputField* amountText = nullptr;
    Button* satinAlButton = nullptr;
    Button* amountOkButton = nullptr;
    void Fill(const SatisItem& cell, Player& seller);
    void Fill(const SatisItem& cell, OfflineSlaveMerchant& merchant);
    void Update() override;
    void SatinAlBasla();
    void satinAl(int32_t amount);
};
