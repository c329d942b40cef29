#pragma once
// The client's one item tooltip: the builder's rich text for an item of the bag, the equipment,
// the bank, a trade offer or a definition alone, with the expiry line and, for usable bag items,
// the pack contents, the untradable note and a use button; split into header and body at "|".
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"
#include "platform/ui/event_system.h"

class Button;
class Player;
class UIText;

class ItemTooltip : public Component {
public:
    SceneObject* tooltipPanel = nullptr;
    UIText* tooltipPanelText = nullptr;
    UIText* tooltipPanelHeader = nullptr;
    SceneObject* koruyucu = nullptr;
    Button* UseButton = nullptr;
    UIText* UseButtonText = nullptr;
    int32_t UseButtonIndex = -1;
    // What the use button sends; unset: the local player's remote command of that name.
    std::function<void(Player&, const std::string& command, int32_t index)> SendCommand;
    // Kategori 4: the bank on display in the bank panel (the clan bank there); unset: the
    // player's own bank.
    const std::vector<ItemSlot>* bankOnDisplay = nullptr;

    static ItemTooltip& Create(Transform& canvas);
    void showMyToolTip(int32_t itemSlot, int32_t kategori, SceneObject* sender, const ItemSlot& itemSlotItem);
    void ShowTooltipWithItemId(const std::string& itemName);
    void UseItemButton();

    // The text before the split (tests and the panels that show it inline).
    static std::string TextFor(const Player& local, const ItemSlot& slot, int32_t kategori, bool& usable,
                               std::string& useLabel);
    static void Split(const std::string& text, std::string& header, std::string& body);

private:
    void Show(const std::string& text);
};

// An icon that shows a definition's tooltip when tapped (craft rewards and ingredients, ...):
// the scene's tooltip, found on first use; an empty id does nothing.
class UIGetItemTooltip : public Component, public IPointerClickHandler {
public:
    std::string ITEMID;
    Handle<ItemTooltip> tooltip;
    void OnPointerClick(PointerEventData& e) override;
};
