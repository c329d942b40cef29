#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/assets/assets.h"
#include "platform/engine/scene_object.h"

class ScriptableItem;
class EquipmentItem;
class Player;
struct Item;

// One row of the item stat table (JSON keys = field names).
struct ItemIdenty {
    std::string Num, Kind, strName, strDesc, IconID;
    int32_t Damage = 0, Ac = 0, BuyPrice = 0;
    int32_t ReqStr = 0, ReqDex = 0, ReqIntel = 0, ReqCha = 0;
    int32_t DaggerAc = 0, SwordAc = 0, MaceAc = 0, AxeAc = 0, SpearAc = 0, BowAc = 0;
    int32_t FireDamage = 0, IceDamage = 0, LightningDamage = 0, PoisonDamage = 0;
    int32_t HPDrain = 0, MPDamage = 0, MPDrain = 0, MirrorDamage = 0;
    int32_t StrB = 0, StaB = 0, DexB = 0, IntelB = 0, ChaB = 0;
    int32_t MaxHpB = 0, MaxMpB = 0;
    int32_t FireR = 0, ColdR = 0, LightningR = 0, MagicR = 0, PoisonR = 0, CurseR = 0;
    int32_t DamagePercent = 0;
};

struct Items {
    std::vector<ItemIdenty> items;
};

// The item stat table and its upgrade formulas; on the object tagged
// "ItemManager". Scene settings: "jsonList" (resource path of the fallback
// table text) and "ToolTipTemplate" (the equipment tooltip template).
class ItemManager : public Component {
public:
    ItemManager() = default;
    explicit ItemManager(const nlohmann::json& settings);

    std::string jsonList;         // resource path of the fallback table
    std::string ToolTipTemplate;
    Items ItemsList;
    Player* player = nullptr;     // the local player, taken on first use
    std::unordered_map<std::string, int32_t> ItemIndexs;
    std::unordered_map<std::string, const ScriptableItem*> ItemFromID;
    std::string LastCountableItem, LastCountableItemName, LastTimedItem, LastTimedItemName, LastQuest, LastQuestName;
    int32_t lastIT = 0, lastI = 0, lastQuest = 0;

    void Start() override;
    // Loads the table: "itemsWithTaki" of the bundle "items", else this text.
    void Load(const std::string& fallbackJson);

    int32_t ItemIndex(const std::string& id) const;
    int32_t GetItemIndexFromName(const std::string& name) const;

    int32_t GetItemDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemDefense(const std::string& id, int32_t arti) const;
    int32_t GetItemSTR(const std::string& id, int32_t arti) const;
    int32_t GetItemDEX(const std::string& id, int32_t arti) const;
    int32_t GetItemINT(const std::string& id, int32_t arti) const;
    int32_t GetItemHP(const std::string& id, int32_t arti) const;
    int32_t GetItemMP(const std::string& id, int32_t arti) const;
    int32_t GetItemMaxHP(const std::string& id, int32_t arti) const;
    int32_t GetItemMaxMP(const std::string& id, int32_t arti) const;
    int32_t GetItemBonusAmount(const std::string& id, int32_t arti) const;
    int32_t GetItemElementalDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemFlameDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemGlacierDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemLightDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemPosionDamage(const std::string& id, int32_t arti) const;
    int32_t GetItemFireR(const std::string& id, int32_t arti) const;
    int32_t GetItemGlacierR(const std::string& id, int32_t arti) const;
    int32_t GetItemLightR(const std::string& id, int32_t arti) const;
    int32_t GetItemPosionR(const std::string& id, int32_t arti) const;
    int32_t GetItemDaggerAc(const std::string& id, int32_t arti) const;
    int32_t GetItemSwordAc(const std::string& id, int32_t arti) const;
    int32_t GetItemMaceAc(const std::string& id, int32_t arti) const;
    int32_t GetItemAxeAc(const std::string& id, int32_t arti) const;
    int32_t GetItemSpearAc(const std::string& id, int32_t arti) const;
    int32_t GetItemBowAc(const std::string& id, int32_t arti) const;
    float GetItemDamagePercent(const std::string& id) const;
    // nullopt when absent.
    std::optional<std::vector<int32_t>> GetItemStockElementalDamageTypes(const std::string& id) const;
    int32_t GetItemPrice(const std::string& id) const;
    int32_t GetItemReqSTR(const std::string& id) const;
    int32_t GetItemReqDEX(const std::string& id) const;
    int32_t GetItemReqINT(const std::string& id) const;
    int32_t GetItemReqMP(const std::string& id) const;
    std::string GetItemName(const std::string& id, const std::string& normalName) const;
    // "Image/ItemIcons/itemicon_a_bbbb_cc_d" from the row's IconID; nullopt without a row.
    std::optional<std::string> GetItemImagePath(const std::string& id) const;
    std::optional<Asset> GetItemImage(const std::string& id) const;

    // The equipment tooltip; nullopt when the item has no row (callers then
    // show the definition's own tooltip).
    std::optional<std::string> GetItemToolTip(const std::string& id, int32_t arti, int32_t str, int32_t dex,
                                              int32_t intel, int32_t mp, int32_t itemClass,
                                              const ScriptableItem& itemData, const Item& itemReal);

    // What the tooltip reads of the local player. Player lives above this
    // library: the entity code binds the reader at start-up; unbound, the
    // player counts as not available.
    struct PlayerView {
        std::string className;
        int32_t level = 0;
    };
    static std::function<PlayerView(const Player&)>& ReadPlayer();

    // The map the process runs ("8" ids give no stats on "cz"); the active
    // scene unless set.
    std::optional<std::string> sceneNameOverride;

private:
    const ItemIdenty* Row(const std::string& id) const;
    bool NoStatsHere(const std::string& id) const;
    using RowValue = int32_t (*)(const ItemIdenty&);
    using TargetValue = int32_t (*)(const EquipmentItem&);
    int32_t FormulaB(const std::string& id, int32_t arti, RowValue value, TargetValue target, bool clamped,
                     bool unscaledForI = false) const;
    std::string OldItemToolTip(const ItemIdenty& row, const ScriptableItem& itemData, int32_t arti, int32_t str,
                               int32_t dex, int32_t intel, int32_t mp);
    void GetLastItem();
};

void from_json(const nlohmann::json& j, ItemIdenty& row);
