#pragma once
// The magic anvil's window on the client (tag "MagicAnvilNpc"): the bag as a grid, the placed
// item and scrolls, the next level's stats, the chance text, the request and its answer. The
// result stays 3 s; a request without answer is given up after 13 s.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Player;
class UIText;
class MagicAnvil;

// One grid cell.
class MagicAnvilItem : public Component {
public:
    int32_t slot = -1;
    Item item;
    bool isUpgradable = false;
    int32_t amount = 0;
    UIText* amountText = nullptr;
    SceneObject* mySlot = nullptr;  // the visible child "0"
    MagicAnvil* anvil = nullptr;

    void toAnvil();
    void Update() override;
};

// A placed piece (the item, or a scroll when trina_bus is set).
class MagicAnvilUpgradeItem : public Component {
public:
    Handle<MagicAnvilItem> gelen;
    MagicAnvil* anvil = nullptr;
    bool trina_bus = false;
    Image* icon = nullptr;
    UIText* text = nullptr;

    void Show(MagicAnvilItem& from, const std::string& sprite, const std::string& caption);
    void noUpgrade();
};

// The result display.
class MagicAnvilUpgratedItem : public Component {
public:
    int32_t arti = 0;
    int32_t slot = -1;
    Handle<MagicAnvilItem> slotGO;
    UIText* artiTXT = nullptr;
    Image* img = nullptr;

    void GonderGeri();
};

class MagicAnvil : public Component {
public:
    Player* player = nullptr;
    int32_t ItemSlot = -1, busSlot = -1, jusSlot = -1, trinaSlot = -1, statSlot = -1, removeCursedSlot = -1;
    bool BusSet = false, JusSet = false, TrinaSet = false, statSet = false, removeCursed = false;
    int32_t UpgradeType = -1;
    bool itemBasildi = false;
    float basGecenZaman = 0;
    std::vector<int32_t> normalOrans, normalOransTaki;
    Handle<MagicAnvilItem> itemArea;
    std::string busName;  // name of the placed upgrade scroll

    SceneObject* grid = nullptr;
    SceneObject* preview = nullptr;
    UIText* coin = nullptr;
    SceneObject *busDeaktif = nullptr, *itemDeaktif = nullptr, *TrinaDeaktif = nullptr, *JusDeaktif = nullptr;
    SceneObject *ArkaEffect = nullptr, *OnEffect = nullptr, *Duman1 = nullptr, *Duman2 = nullptr;
    SceneObject* SealUpgrated = nullptr;
    Image* SealBG = nullptr;
    std::string SealUpgratedTXT = "seal_upgraded", SealNotUpgratedTXT = "seal_not_upgraded";
    Image* particle = nullptr;
    Color SuccessParticleColor{0.45f, 0.45f, 0.61f, 1}, FailedParticleColor{0.53f, 0.12f, 0.46f, 1};
    std::string BusImage = "itemicon_scroll_bus", MiddleScrollImage = "itemicon_scroll_bus_middle",
                LowScrollImage = "itemicon_scroll_bus_low";
    UIText *upgradeItemName = nullptr, *upgradeItemGecenName = nullptr, *upgradeItemProperties = nullptr,
           *upgradeItemGecenProperties = nullptr, *percent = nullptr;
    Image* previewIcon = nullptr;
    MagicAnvilUpgradeItem *anvilItem = nullptr, *busItem = nullptr, *jusItem = nullptr, *trinaItem = nullptr;
    MagicAnvilUpgratedItem* newItemArea = nullptr;
    Button* upgradeButton = nullptr;
    Handle<SceneObject> inventory;  // the main inventory window, hidden while the anvil is open

    // Builds the window under a canvas, with the tag "MagicAnvilNpc".
    static MagicAnvil& Create(Transform& canvas);

    void OnEnable() override;
    void Update() override;
    void refresh();
    void SetUpgradeItem(const Item& item);
    void ClearPreview();
    void itemBasKontrol();
    void ArtiSonuc(bool gecti, int32_t kaca);
    // The text of the chance line as it stands.
    std::string ChanceText() const;
    std::vector<MagicAnvilItem*> Cells() const;

private:
    void Reset();
    void Sent();
};
