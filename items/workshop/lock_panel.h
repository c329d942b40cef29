#pragma once
// The item lock window on the client (`LockItemUI`): the bag as stall-style cells with their lock
// marks, the chosen item, the six-character pass code, the web check and the answer box.
#include <cstdint>
#include <string>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class InputField;
class Player;
class UIText;
class LockItemUI;

// A bag cell in lock mode: a tap chooses the item.
class LockItemCell : public Component {
public:
    int32_t slot = -1;
    Button* button = nullptr;
    Image* icon = nullptr;
    UIText* text = nullptr;
    SceneObject* Locked = nullptr;
    LockItemUI* lockItem = nullptr;
    void toPazar();
};

class LockItemUI : public Component {
public:
    Player* myPlayer = nullptr;
    SceneObject* InventoryParent = nullptr;
    Image* SellPanelItemIcon = nullptr;
    UIText* SellPanelItemName = nullptr;
    int32_t SellPanelSelectedInventoryID = -1;
    SceneObject* SellPanelResponse = nullptr;
    UIText* SellPanelResponseText = nullptr;
    Button* SellPanelResponseButton = nullptr;
    float NextUpdateTime = 0;
    Image* ButtonHover = nullptr;
    UIText* ButtonText = nullptr;
    Button* button = nullptr;
    Color lockColor{0.9f, 0.3f, 0.3f, 1}, unLockColor{0.3f, 0.9f, 0.3f, 1};
    InputField* passcode = nullptr;

    static LockItemUI& Create(Transform& canvas);
    void Start() override;
    void Update() override;
    void Rebuild();
    void LockItem();
    void Answered();  // TargetLockItemResponse
    LockItemCell* Cell(int32_t slot) const;
};
