#pragma once
// The client's bank panel: the bag beside the personal or the clan bank (six pages of 28),
// moved by drag and drop through the slot drag component, and the gold transfer dialog. It
// shows the copies the server sends, closes itself when the player leaves the NPC or starts
// trading, mining or a stall, redraws its 196 slot views every 11th frame and asks for a save
// 7 s after its block page was hidden when no move happened meanwhile.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class BankMoneyTransfer;
class Button;
class Image;
class InputField;
class ItemTooltip;
class Player;
class UIDragAndDropable;
class UIText;

// The gold of a bank panel: digits grouped by threes with ",", "0" for nothing.
std::string BankGoldText(int64_t amount);

// One slot view (bag or bank); the object's name is its index, its tag the slot kind.
class UIBankSlot : public Component {
public:
    Button* button = nullptr;
    UIDragAndDropable* dragAndDropable = nullptr;
    Image* image = nullptr;
    SceneObject* amountOverlay = nullptr;
    UIText* amountText = nullptr;
    int32_t kategori = 0;  // tooltip category: 0 bag, 4 bank
};

class BankUI : public Component {
public:
    static constexpr int32_t kPages = 6;
    static constexpr int32_t kPerPage = 28;
    static constexpr float kBlockSeconds = 6.9f;

    bool ClanBank = false;
    SceneObject* panel = nullptr;
    std::array<SceneObject*, kPages> contents{};
    UIText* goldText = nullptr;
    ItemTooltip* iTooltip = nullptr;
    SceneObject* block = nullptr;
    Player* player = nullptr;
    UIText* sayfaText = nullptr;
    SceneObject* block2 = nullptr;
    SceneObject* contentInv = nullptr;
    UIText* goldTextInv = nullptr;
    SceneObject* PazarKurUI = nullptr;
    int32_t simdiSayfa = 0;
    int32_t sayac = 0;
    float lastCall = 0;
    BankMoneyTransfer* transfer = nullptr;

    // The window with its pages, the gold dialog and (optionally) a tooltip, under the canvas.
    static BankUI& Create(Transform& canvas);

    void Update() override;
    void OnDestroy() override;
    void ShowNormalBank();
    void ShowClanBank();
    void LeftButton();
    void RightButton();
    void ShowBlockPage();
    void HideBlockPage();
    void HideBlockPrivate();
    void SaveMe();
    void showTooltip(int32_t icopy, int32_t kategori);

    // The slot view of bag index i / bank index i (nullptr before the first draw).
    UIBankSlot* BagView(int32_t i) const;
    UIBankSlot* BankView(int32_t i) const;

private:
    void Redraw(Player& p);
    float hidePrivateAt_ = -1, saveAt_ = -1;
};

class BankMoneyTransfer : public Component {
public:
    bool invToBank = true;
    InputField* amount = nullptr;
    BankUI* bankUI = nullptr;
    SceneObject* dialog = nullptr;

    void SetTransfer(bool invToBankGelen);
    void TransferMoney();
};
