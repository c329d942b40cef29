#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/item.h"

class Player;

// Item definitions: one content asset per kind of item, read-only at run time.
// The asset name (`name`) is the key; Item values refer to it by its stable hash.
class ScriptableItem {
public:
    virtual ~ScriptableItem() = default;

    std::string name;  // asset name

    std::string ItemID;  // "I" + 8 digits (countable) or "IT" + 7 digits (timed)
    std::string itemName;
    int32_t maxStack = 1;
    int64_t buyPrice = 0;
    int64_t sellPrice = 0;
    int64_t itemMallPrice = 0;
    bool sellable = true;
    bool tradable = true;
    bool destroyable = true;
    bool unTradableWithBank = false;
    bool IsUpgradable = false;
    bool isCrackable = false;
    bool isCrackablePUSitem = false;
    std::vector<int32_t> itemQualityLevels;
    int32_t ItemClass = 0;
    bool isUnique = false;
    bool DropForAllPartyMembers = false;
    std::string toolTip;
    std::string image;
    bool CustomDragDrop = false;
    std::string DragDropID;

    virtual std::string ToolTip() const;

    // Registries keyed by the stable hash of the asset name / of ItemID,
    // built on first use from the bundle "items" when it is loaded, else from
    // the built-in resources. Kept for the process.
    using Registry = std::unordered_map<int32_t, const ScriptableItem*>;
    static const Registry& dict();
    static const Registry& dictById();

    // The definition under `hash`, else "newItem".
    static const ScriptableItem& GetItem(int32_t hash);
    static const ScriptableItem& GetItem(const std::string& itemName);
    // The definition with this ItemID, or nullptr.
    static const ScriptableItem* FindById(const std::string& itemId);

    // Every item definition among the built-in resources (loaded once).
    static const std::vector<const ScriptableItem*>& BuiltIn();

    // Builds a definition from its JSON form (the asset's "type" picks the
    // class). References to other items are resolved by Link afterwards.
    static std::unique_ptr<ScriptableItem> FromJson(const nlohmann::json& j);
    static bool IsItemType(const std::string& typeName);

    // Tests only: forget the registries so the next access builds them again.
    static void ResetForTests();

protected:
    virtual void Read(const nlohmann::json& j);
    friend class ItemDefinitionSet;
    virtual void Link(const std::unordered_map<std::string, const ScriptableItem*>&) {}
};

class UsableItem : public ScriptableItem {
public:
    int32_t minLevel = 0;

    std::string ToolTip() const override;

    // What using an item does lives with the Player code, which sits above
    // this library: it binds these hooks at start-up. Unbound, nothing can be
    // used and Use does nothing.
    struct Behaviours {
        std::function<bool(const UsableItem&, Player&, int32_t)> CanUse;
        std::function<void(const UsableItem&, Player&, int32_t)> Use;
    };
    static Behaviours& behaviours();

    virtual bool CanUse(Player& player, int32_t inventoryIndex) const;
    virtual void Use(Player& player, int32_t inventoryIndex) const;
    virtual void OnUsed(Player& player) const {}

protected:
    void Read(const nlohmann::json& j) override;
};

class EquipmentItem : public UsableItem {
public:
    std::string ItemKind;   // "SWORD", "HAMMER", "DAGGER", "SCYTHE", "SPEAR", "MACE", "AXE", "BOW", "SHIELD", "STAFF"
    std::string ItemType;   // "silah" for weapons
    std::string itemLevel;
    bool onlySagEl = false;
    bool onlySolEl = false;
    bool onlySagElNotBlockOtherHand = false;
    bool isCrossBow = false;
    std::string category;   // one category or several joined by ","
    bool kozmetik = false;
    float ExpBonus = 0;
    std::string modelPrefab;
    std::string modelPrefab_assasin;
    bool CanChangeElement = false;
    bool CanChangeElementWithoutDeleteElement = false;
    bool HaveDoubleElement = false;
    bool CanPoisonElement = false;
    int32_t AddionalDamage = 0;
    int32_t StatBonus = 0;
    int32_t MaxHP = 0;
    int32_t MaxMP = 0;
    int32_t DefenceAbility = 0;
    int32_t Resistance = 0;

protected:
    void Read(const nlohmann::json& j) override;
};

class PotionItem : public UsableItem {
public:
    int32_t usageHealth = 0;
    int32_t usageMana = 0;
    int32_t usageExperience = 0;
    int32_t usagePetHealth = 0;
    int32_t usageKummandMinutes = 0;
    bool UseBuff = false;
    std::string Buff;  // asset name of the buff skill definition (entities/), empty when none
    std::string CantUseIfBuffTypeActive;

    std::string ToolTip() const override;

protected:
    void Read(const nlohmann::json& j) override;
};

struct PackItemGift {
    const ScriptableItem* item = nullptr;
    int32_t amount = 0;
    int32_t arti = 0;
    int32_t duration = 0;  // days; 0 = no expiry
    uint8_t StatType = 0;  // becomes the item's bonus when not 0
};

class PackItem : public UsableItem {
public:
    std::vector<PackItemGift> PacketContents;
    bool IsLevelPack = false;

    std::string ToolTip() const override;

protected:
    void Read(const nlohmann::json& j) override;
    void Link(const std::unordered_map<std::string, const ScriptableItem*>& byName) override;

private:
    std::vector<std::string> contentNames_;
};

// An item whose use is a command of the client (LocalCommands): a panel or a request of its own.
class LocalUsingItem : public UsableItem {
public:
    std::string CommandName;

    void Use(Player&, int32_t) const override {}

protected:
    void Read(const nlohmann::json& j) override;
};

class PetItem : public UsableItem {
public:
    std::string petPrefab;  // pet template name

    bool CanUse(Player& player, int32_t inventoryIndex) const override { return false; }

protected:
    void Read(const nlohmann::json& j) override;
};

struct MonsterScrollSpawn {
    std::string monster;  // monster template name, empty when none
    int32_t amount = 0;
    float distanceMultiplier = 0;
};

class MonsterScrollItem : public UsableItem {
public:
    std::vector<MonsterScrollSpawn> spawns;

protected:
    void Read(const nlohmann::json& j) override;
};
