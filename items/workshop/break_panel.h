#pragma once
// The item break window on the client (`ItemKirdir`), one per kind: 0 crack, 1 recycle, 2 cursed
// jewellery. The player taps a bag cell, puts the item in, watches the possible results roll
// by while the request is out and sees the result; with its pieces `KutuItem` (bag cell),
// `KutuKoyulanItem` (the placed item) and `KirilmisItem` (the result).
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Button;
class Image;
class Player;
class UIText;
class ItemKirdir;

class KutuItem : public Component {
public:
    int32_t slot = -1;
    Item item;
    bool isCrack = false, isUpgradable = false;
    int32_t amount = 0;
    UIText* amountText = nullptr;
    SceneObject* mySlot = nullptr;
    ItemKirdir* anvil = nullptr;

    void toAnvil();
    void Update() override;
};

class KutuKoyulanItem : public Component {
public:
    Handle<KutuItem> gelen;
    ItemKirdir* anvil = nullptr;
    Image* icon = nullptr;
    UIText* text = nullptr;
    void noUpgrade();
};

class KirilmisItem : public Component {
public:
    Image* img = nullptr;
    ItemSlot item;
    ItemKirdir* ik = nullptr;
    void GonderGeri();
};

class ItemKirdir : public Component {
public:
    int32_t Type = 0;
    int32_t ItemSlot = -1;
    bool itemBasildi = false, itemBasildiKilit = false, refreshed = true;
    ::ItemSlot nowItem;
    float basGecenZaman = 0;
    Player* player = nullptr;
    UIText* coin = nullptr;
    SceneObject* InventoryParent = nullptr;
    KutuKoyulanItem* itemArea = nullptr;
    KirilmisItem* newItemArea = nullptr;
    SceneObject* KoyulanALan = nullptr;
    SceneObject* ReqArea = nullptr;
    std::vector<UIText*> ReqRows;
    Button *putInButton = nullptr, *breakButton = nullptr;
    Handle<SceneObject> inventory;

    static ItemKirdir& Create(Transform& canvas, int32_t type);

    void OnEnable() override;
    void Update() override;
    void refresh();
    void itemBasKontrol();
    void itemKirdir();
    void itemKirildi(const std::string& itemName);
    // Whether the panel of this kind takes the item (the server's own test).
    bool Suits(const Item& item) const;
    std::vector<KutuItem*> Cells() const;

private:
    std::vector<std::string> Candidates() const;
};
