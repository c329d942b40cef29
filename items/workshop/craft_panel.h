#pragma once
// The craft windows of the client: `UICraft` lists the server's craft sets, shows one with what
// the player holds of each ingredient and asks for the craft; `UICrafting` is the crafting grid
// of up to six bag items sent as a recipe craft.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/scene_object.h"
#include "platform/ui/color.h"

class Button;
class Image;
class Player;
class UIText;
class UICraft;
class UIGetItemTooltip;

class UICraftListButton : public Component {
public:
    std::string CraftSetName;
    UIText* ItemName = nullptr;
    Image* ItemImage = nullptr;
    SceneObject* Seperator = nullptr;
    UICraft* uiCraft = nullptr;
    void PressButton();
};

class UICraftGatherItemSlot : public Component {
public:
    UIText* GatherItemText = nullptr;
    Image* GatherItemImage = nullptr;
    UIText* GatherAmountText = nullptr;
    UIGetItemTooltip* tooltip = nullptr;  // on the icon: a tap shows the ingredient
    bool had = false;
};

class UICraft : public Component {
public:
    Player* player = nullptr;
    SceneObject* CraftSetsParent = nullptr;
    std::vector<Handle<UICraftListButton>> uICraftListButtons;
    Image* RewardItem = nullptr;
    UIText* RewarItemName = nullptr;
    UIGetItemTooltip* rewardTooltip = nullptr;  // on RewardItem
    SceneObject* GatherItemsParent = nullptr;
    UIText* CraftFeeText = nullptr;
    Color HaveColor{0.4f, 1, 0.4f, 1}, NotHaveColor{1, 0.3f, 0.3f, 1};
    Button* CraftButton = nullptr;
    std::string bosSlot = "bosSlot";
    float lastCraftTime = 0;
    std::string lastLoadedCraft;

    static UICraft& Create(Transform& canvas);
    void Start() override;
    void LoadCraftSets(const std::vector<std::string>& names, const std::vector<std::string>& rewards);
    void ShowCraftSet(const std::string& name);
    void LoadCraftSet(const std::string& reward, const std::vector<std::string>& gathered, int64_t fee);
    void CraftNow();
    void CraftedSuccess();
    std::vector<UICraftListButton*> Buttons() const;
    std::vector<UICraftGatherItemSlot*> Rows() const;
};

// The crafting grid: tapping a bag cell lays its index in the first free place; tapping a place
// takes it out; the button sends the laid indices.
class UICrafting : public Component {
public:
    static constexpr int32_t kPlaces = 6;
    std::vector<int32_t> indices = std::vector<int32_t>(kPlaces, -1);
    SceneObject* bag = nullptr;
    std::vector<Image*> places;
    Button* craftButton = nullptr;

    static UICrafting& Create(Transform& canvas);
    void Update() override;
    void Lay(int32_t bagIndex);
    void TakeOut(int32_t place);
    void Craft();
};
