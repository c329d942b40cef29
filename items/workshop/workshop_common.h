#pragma once
// Pieces every workshop service shares: the checked bag access (slots 0..27), the popup and the
// NPC of the map by its id, and the per-player state the services keep on the player's object.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/item.h"
#include "platform/engine/scene_object.h"

class Player;
class NpcBehaviour;
class ScriptableItem;
class EquipmentItem;
class ItemManager;
class MagicAnvil;
class ItemKirdir;
class UICraft;
class UIElementalBonusPanel;
class UISymbolMarket;
class LockItemUI;

// What the workshop keeps per player object: the anvil's chance tables and the craft spacing on
// the server, the panels that await an answer on the client.
class WorkshopState : public Component {
public:
    std::vector<int32_t> normalOrans;      // thousandths by level
    std::vector<int32_t> normalOransTaki;  // the same for jewellery
    float lastCraftTime = 0;               // game time before which a craft set is refused
    bool lockPending = false;              // a pass-code check is out for this player

    Handle<ItemKirdir> itemKirdir;
    Handle<LockItemUI> lockItemUI;
    Handle<UICraft> uiCraft;
    Handle<UIElementalBonusPanel> elementalBonusPanel;
    Handle<UISymbolMarket> symbolMarket;

    // The defaults join a short table (fewer than 3 entries / none) on first use.
    void FillDefaultChances();

    static WorkshopState& Of(Player& p);
};

namespace Workshop {

constexpr int32_t kBagSlots = 28;
constexpr int64_t kCurseFee = 30000000;
constexpr float kNpcReach = 10.0f;

// The bag slot, or nullptr for an index outside 0..27 or a player without a bag.
const ItemSlot* SlotAt(const Player& p, int32_t slot);
bool Filled(const Player& p, int32_t slot);
void SetSlot(Player& p, int32_t slot, const ItemSlot& s);
// Amount 0; the item values stay in the slot.
void EmptySlot(Player& p, int32_t slot);
int64_t Gold(const Player& p);
void SetGold(Player& p, int64_t gold);

void Popup(Player& p, const std::string& key);

// The map's NPC with that id in its NPC list, nullptr when the map has none.
NpcBehaviour* MapNpc(const std::string& id);
// The NPC within `kNpcReach` of the player (straight line; exactly the reach passes). Farther:
// the popup "too_far". Without the NPC on the map: nullptr, silently.
NpcBehaviour* NpcNear(Player& p, const std::string& id);

const EquipmentItem* AsEquipment(const ScriptableItem& def);
bool IsEquipment(const Item& item);
// The name with every "old_" taken out.
std::string WithoutOld(std::string name);
bool StartsWith(const std::string& s, const std::string& prefix);
bool Contains(const std::string& s, const std::string& part);

// The scene's item stat table (tag "ItemManager"), nullptr when none.
const ItemManager* Tables();

// Slots 0..27 holding that name at that level whose item is not locked (cantTradable 2),
// ascending.
std::vector<int32_t> UnlockedCopies(const Player& p, const std::string& name, std::optional<int32_t> arti);

// The bag and the gold as they stand, to put back when a step after the payment refuses.
struct BagSnapshot {
    std::vector<ItemSlot> slots;
    int64_t gold = 0;
    static BagSnapshot Of(const Player& p);
    void Restore(Player& p) const;
};

}  // namespace Workshop
